// The host's loader and main model over fake modules: what the user is told when a file is
// not a module or lacks a function, and that a failed load is unloaded once.
#include "app/quelma/eanfitrion.h"
#include "app/quelma/mdlanfitrion.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

QString Falsos() { return QStringLiteral(CNM_MODULOS_FALSOS); }

// A host whose sign-in has a database and a user, enough for Abrir to get past its check of the
// data and reach the module file.
struct TAnfitrion : TMdlAnfitrion
{
    explicit TAnfitrion(const QString &pStCarpeta) : TMdlAnfitrion(pStCarpeta, QStringLiteral("9.9"))
    {
        Ingreso.Datos.BaseDatos = QStringLiteral("demo.db");
        Ingreso.Datos.Usuario = QStringLiteral("DEMO");
    }
};

// Opens a module that must fail and returns the text of the exception. If it opens after all, the
// test is marked as failed and the text is empty.
QString Mensaje(TMdlAnfitrion &m, const QString &pStModulo)
{
    // Starts at a value other than 0, so the check in the catch proves that Abrir itself cleared
    // it on failure.
    quintptr ventana = 1;
    try {
        m.Abrir(pStModulo, ventana);
    } catch (const EAnfitrion &e) {
        EXPECT_EQ(ventana, 0u);
        return e.Mensaje();
    }
    ADD_FAILURE() << "se abrió " << pStModulo.toStdString();
    return {};
}

TEST(ModulosDelAnfitrion, ListaLosArchivosXmodDeSuCarpeta)
{
    QTemporaryDir carpeta;
    // Two names that belong in the list, written out of order, and two that don't: another
    // extension, and .xmod in the middle of the name. The result is sorted and has no extension.
    for (const char *n : {"b.xmod", "A.xmod", "c.so", "d.xmod.txt"}) {
        QFile f(carpeta.filePath(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder with the right extension must be left out as well.
    QDir().mkdir(carpeta.filePath(QStringLiteral("e.xmod")));
    EXPECT_EQ(TAnfitrion(carpeta.path()).Modulos(), (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
    // A folder that doesn't exist gives an empty list, not an exception.
    EXPECT_TRUE(TAnfitrion(carpeta.filePath(QStringLiteral("no-existe"))).Modulos().isEmpty());
}

TEST(ModulosDelAnfitrion, UnArchivoQueNoEsModuloSeNombra)
{
    QTemporaryDir carpeta;
    QFile f(carpeta.filePath(QStringLiteral("Roto.xmod")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no es una biblioteca");
    // Closing flushes the text to disk before the loader reads the file.
    f.close();
    TAnfitrion m(carpeta.path());
    const QString mensaje = Mensaje(m, QStringLiteral("Roto"));
    // What follows the colon isn't compared. The path is the full one, since fileName() returns
    // the name the QFile was built with.
    EXPECT_TRUE(mensaje.startsWith(QStringLiteral("No se pudo cargar el módulo «%1»:").arg(f.fileName()))) << mensaje.toStdString();
    EXPECT_TRUE(Mensaje(m, QStringLiteral("Falta")).startsWith(QStringLiteral("No existe el módulo «"))) << mensaje.toStdString();
    EXPECT_EQ(m.Cantidad(), 0);
}

TEST(ModulosDelAnfitrion, UnaFuncionQueFaltaSeNombraConElArchivo)
{
    TAnfitrion m(Falsos());
    // Here the name carries its extension, unlike in the other tests, and the path in the message
    // must not end in .xmod twice.
    EXPECT_EQ(Mensaje(m, QStringLiteral("ModuloSinCarga.xmod")),
              QStringLiteral("El módulo «%1» no tiene la función «QOpLoadDllW».").arg(QDir(Falsos()).filePath(QStringLiteral("ModuloSinCarga.xmod"))));
    EXPECT_EQ(m.Cantidad(), 0);
}

// A module that returns 0 and leaves its message, and one that raises it.
TEST(ModulosDelAnfitrion, UnaCargaQueFallaSeDescargaUnaVezYSeExplica)
{
    for (const char *falso : {"ModuloQueFalla", "ModuloQueLanza"}) {
        SCOPED_TRACE(falso);
        const QString archivo = QDir(Falsos()).filePath(QString::fromLatin1(falso) + QStringLiteral(".xmod"));
        // Held here too, so that its count outlives the host's unload.
        void *propio = dlopen(archivo.toLocal8Bit().constData(), RTLD_NOW);
        ASSERT_NE(propio, nullptr) << dlerror();
        // dlopen gives the same loaded library to everyone in the process, so this counter also
        // sees the unloads the host asks for.
        const auto descargas = reinterpret_cast<int (*)()>(dlsym(propio, "CuentaDescargas"));
        ASSERT_NE(descargas, nullptr);
        // The check is on the difference, so it doesn't depend on unloads counted earlier: from 0
        // it must go to 1, and a second unload would give 2.
        const int antes = descargas();

        TAnfitrion m(Falsos());
        m.Ingreso.SetClave(QStringLiteral("s3creta"));
        const QString mensaje = Mensaje(m, QString::fromLatin1(falso));
        // Both fakes must lead to the same text, whether the module returned 0 or threw.
        EXPECT_EQ(mensaje, QStringLiteral("El módulo «%1» no se pudo abrir: La base de datos no responde.").arg(archivo));
        EXPECT_EQ(descargas(), antes + 1);
        EXPECT_EQ(m.Cantidad(), 0);
        // The password went with the load.
        EXPECT_FALSE(m.Ingreso.TieneClave());
        dlclose(propio);
    }
}

TEST(ModulosDelAnfitrion, UnIngresoIncompletoNoCargaNada)
{
    // The plain model, without the data TAnfitrion fills in. ModuloQueFalla would give its own
    // error if it were loaded, so this message shows that the sign-in is checked first.
    TMdlAnfitrion m(Falsos(), QStringLiteral("9.9"));
    EXPECT_EQ(Mensaje(m, QStringLiteral("ModuloQueFalla")), QStringLiteral("Falta la base de datos."));
}

TEST(ModulosDelAnfitrion, LaVersionVaConLaFechaDelDia)
{
    const QString v = TMdlAnfitrion(Falsos(), QStringLiteral("9.9")).VersionFecha();
    EXPECT_EQ(v, QStringLiteral("9.9;") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
}

} // namespace
