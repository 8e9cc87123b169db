/*
 * Runs the dependency checker as a separate process on small CMake projects and compares its exit
 * code and messages with what each case expects. A case is a set of changes over one project that
 * is in order; the merged files are written to a temporary folder, the checker gets that folder as
 * its argument, and its standard error is searched for the expected phrases. The last test points
 * the same checker at the real source tree, so a forbidden inclusion there fails the suite.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct TResultado
{
    // Stays at -1 when there is no exit code to report; the cases expect 0 or 1, so it can't pass
    // for a result.
    int estado = -1;
    QString salida;
    QString errores;
};

// Waits up to a minute for the checker. Its exit code counts only after a normal exit, because Qt
// doesn't define it for a process that crashed.
TResultado Revisar(const QString &pStRaiz)
{
    QProcess p;
    p.start(QStringLiteral(CNM_REVISAR_DEPENDENCIAS), {pStRaiz});
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

using TArchivos = std::vector<std::pair<const char *, const char *>>;

/// A small project in order: app includes library and, through library's PUBLIC link, platform.
/// Tests may include anything, even what does not exist.
const TArchivos Base = {
    {"CMakeLists.txt", "project(prueba)\n"},
    {"platform/CMakeLists.txt", "cnm_biblioteca(cnm_platform DEPENDE Qt6::Core)\n"},
    {"platform/texto.h", "#pragma once\n"},
    {"library/CMakeLists.txt", "cnm_biblioteca(cnm_library DEPENDE cnm::cnm_platform Qt6::Core)\n"},
    {"library/formato.h", "#pragma once\n#include \"platform/texto.h\"\n"},
    {"library/formato.cpp", "#include \"library/formato.h\"\n"},
    {"app/CMakeLists.txt", "add_executable(cnmpncor main.cpp)\ntarget_link_libraries(cnmpncor PRIVATE cnm::cnm_library)\n"},
    {"app/main.cpp", "#include \"library/formato.h\"\n#include \"platform/texto.h\"\n"},
    {"tests/prueba.cpp", "#include \"app/main.cpp\"\n#include \"server/no-existe.h\"\n"},
};

// One project to check. The phrases in dice are looked for anywhere in standard error, in no set
// order, and an empty list asks nothing of it.
struct TCaso
{
    const char *nombre;
    TArchivos cambios; ///< files added to Base or replacing its own
    int estado;
    std::vector<const char *> dice; ///< what standard error says
};

} // namespace

TEST(RevisarDependencias, CadaFallaSeNombraConSuArchivoYLaInclusion)
{
    const TCaso casos[] = {
        {"en orden", {}, 0, {}},
        {"dependencia sin declarar, la de un comentario no cuenta",
         {{"library/CMakeLists.txt", "# cnm_biblioteca(cnm_library DEPENDE cnm::cnm_platform)\n"
                                     "cnm_biblioteca(cnm_library DEPENDE Qt6::Core)\n"}},
         1,
         {"library/formato.h incluye platform/texto.h, pero cnm_library (library/CMakeLists.txt) no declara cnm_platform"}},
        {"lo que se enlaza PRIVATE no pasa a quien enlaza",
         {{"library/CMakeLists.txt", "add_library(cnm_library STATIC formato.h formato.cpp)\n"
                                     "add_library(cnm::cnm_library ALIAS cnm_library)\n"
                                     "target_link_libraries(cnm_library PRIVATE cnm::cnm_platform)\n"}},
         1,
         {"app/main.cpp incluye platform/texto.h, pero cnmpncor (app/CMakeLists.txt) no declara cnm_platform"}},
        {"las fuentes de un GLOB menos las quitadas",
         {{"app/CMakeLists.txt", "file(GLOB fuentes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)\n"
                                 "list(REMOVE_ITEM fuentes ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)\n"
                                 "add_library(cnm_app STATIC ${fuentes})\n"
                                 "add_executable(cnmpncor main.cpp)\n"
                                 "target_link_libraries(cnmpncor PRIVATE cnm_app cnm::cnm_library)\n"},
          {"app/orden.cpp", "#include \"library/formato.h\"\n"}},
         1,
         {"app/orden.cpp incluye library/formato.h, pero cnm_app (app/CMakeLists.txt) no declara cnm_library"}},
        {"ciclo entre carpetas, aun declarado",
         {{"platform/CMakeLists.txt", "cnm_biblioteca(cnm_platform DEPENDE cnm::cnm_library)\n"},
          {"platform/texto.h", "#pragma once\n#include \"library/formato.h\"\n"}},
         1,
         {"ciclo entre carpetas: library → platform → library", "platform → library: platform/texto.h incluye library/formato.h"}},
        {"ciclo entre las carpetas de una",
         {{"platform/CMakeLists.txt", "cnm_biblioteca(cnm_platform DEPENDE cnm::cnm_platform_core)\nadd_subdirectory(core)\n"},
          {"platform/texto.h", "#pragma once\n#include \"platform/core/fecha.h\"\n"},
          {"platform/core/CMakeLists.txt", "cnm_biblioteca(cnm_platform_core DEPENDE cnm::cnm_platform)\n"},
          {"platform/core/fecha.h", "#pragma once\n#include \"platform/texto.h\"\n"}},
         1,
         {"ciclo entre las carpetas de platform/: platform → platform/core → platform",
          "platform/core → platform: platform/core/fecha.h incluye platform/texto.h"}},
        {"un archivo que ningún objetivo tiene", {{"db/suelto.cpp", "#include \"platform/texto.h\"\n"}}, 1,
         {"db/suelto.cpp no es fuente de ningún objetivo de CMake"}},
        {"una inclusión que no existe", {{"app/main.cpp", "#include \"library/no-existe.h\"\n"}}, 1,
         {"app/main.cpp incluye library/no-existe.h, que no existe"}},
    };
    for (const TCaso &c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new folder for each case, deleted at the end of the turn, so no file of one case is
        // seen by the next.
        QTemporaryDir raiz;
        ASSERT_TRUE(raiz.isValid());
        // Keyed by path, so a change replaces the file of the same name. Base has to go in first.
        // The GLOB case, for example, replaces app/CMakeLists.txt and adds app/orden.cpp, which
        // makes 10 files from the 9 of Base.
        QMap<QString, QByteArray> archivos;
        for (const TArchivos *parte : {&Base, &c.cambios}) {
            for (const auto &[ruta, contenido] : *parte)
                archivos[QString::fromUtf8(ruta)] = QByteArray(contenido);
        }
        for (auto a = archivos.cbegin(); a != archivos.cend(); ++a) {
            const QString ruta = raiz.filePath(a.key());
            // Opening a file for writing doesn't create its folders, and paths such as
            // platform/core/fecha.h need two levels.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(ruta).absolutePath()));
            // Declared inside the loop so that its destructor closes and flushes each file before
            // the checker starts.
            QFile f(ruta);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(a.value());
        }

        const TResultado r = Revisar(raiz.path());
        EXPECT_EQ(r.estado, c.estado) << r.errores.toStdString();
        for (const char *texto : c.dice)
            EXPECT_TRUE(r.errores.contains(QString::fromUtf8(texto))) << texto << "\n" << r.errores.toStdString();
        // A clean exit isn't enough for the case in order: standard output must also say that no
        // cycles were found.
        if (c.estado == 0) {
            EXPECT_TRUE(r.salida.contains(QStringLiteral("sin ciclos"))) << r.salida.toStdString();
        }
    }
}

// Fails as soon as the source tree itself breaks a rule, and prints what the checker wrote to
// standard error, which names the file and the inclusion.
TEST(RevisarDependencias, ElProyectoEstaEnOrden)
{
    const TResultado r = Revisar(QStringLiteral(CNM_RAIZ));
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
}
