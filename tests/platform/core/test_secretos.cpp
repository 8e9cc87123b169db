#include "platform/core/secretos.h"

#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(Secretos, LaVariableSeLeeUnaVezYQuedaBorrada)
{
    ASSERT_EQ(setenv("CNM_PRUEBA_SECRETO", "clave-de-prueba", 1), 0);
    char *dondeEstaba = std::getenv("CNM_PRUEBA_SECRETO");
    ASSERT_NE(dondeEstaba, nullptr);
    EXPECT_EQ(rtl::TomarVariableSecreta("CNM_PRUEBA_SECRETO"), QStringLiteral("clave-de-prueba"));
    EXPECT_EQ(std::getenv("CNM_PRUEBA_SECRETO"), nullptr);
    // setenv's copy stays allocated: its bytes are what a memory dump would show.
    EXPECT_EQ(std::strlen(dondeEstaba), 0u);
    EXPECT_TRUE(rtl::TomarVariableSecreta("CNM_PRUEBA_SECRETO").isEmpty());
}

// In a child of its own: the test program stays dumpable for its tools.
TEST(Secretos, SinVolcadoNoQuedaNiNucleoNiAcceso)
{
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        rtl::SinVolcadoDeMemoria();
        rlimit r{};
        const bool bien = getrlimit(RLIMIT_CORE, &r) == 0 && r.rlim_cur == 0 && r.rlim_max == 0 && prctl(PR_GET_DUMPABLE) == 0;
        _exit(bien ? 0 : 1);
    }
    int estado = 0;
    ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
}

} // namespace
