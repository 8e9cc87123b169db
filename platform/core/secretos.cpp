/*
 * Keeps secrets out of core dumps and out of the environment. Both functions act on the whole
 * process.
 */
#include "platform/core/secretos.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>

extern char **environ;

namespace rtl {

void SinVolcadoDeMemoria()
{
    const rlimit ninguno{0, 0};
    if (setrlimit(RLIMIT_CORE, &ninguno) != 0 || prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        throw Exception(T("No se pudo impedir el volcado de memoria del proceso: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

QString TomarVariableSecreta(const char *pNombre)
{
    const char *valor = std::getenv(pNombre);
    if (!valor)
        return {};
    // Copied first, because the loop below zeroes the bytes valor points to.
    const QString r = QString::fromLocal8Bit(valor);
    // getenv points into the environment block itself: the bytes there are what /proc shows.
    const size_t largo = std::strlen(pNombre);
    // Runs through the whole block, so repeated entries are wiped too; the "=" test spares longer
    // names with the same beginning.
    for (char **e = environ; e && *e; ++e)
        if (std::strncmp(*e, pNombre, largo) == 0 && (*e)[largo] == '=')
            std::memset(*e + largo + 1, 0, std::strlen(*e + largo + 1));
    unsetenv(pNombre);
    return r;
}

} // namespace rtl
