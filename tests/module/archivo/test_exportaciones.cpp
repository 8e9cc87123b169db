// The module's file, loaded with dlopen as the host loads it: its exports, the texts it
// returns, and a load, resize and unload through them.
#include "module/cnmpncor.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

namespace {

// The full set of names the module may define. The export test compares it with what nm lists, so
// adding or dropping an export fails until this list follows.
const QStringList Exportaciones{
    QStringLiteral("QOpLoadDll"),        QStringLiteral("QOpLoadDllW"),       QStringLiteral("QOpUnLoadDll"),
    QStringLiteral("getServerGuidNet"),  QStringLiteral("getServerNameNet"),  QStringLiteral("getServerPublicT"),
    QStringLiteral("getServerGuidNetW"), QStringLiteral("getServerNameNetW"), QStringLiteral("getServerPublicTW"),
    QStringLiteral("CambiarAltura"),     QStringLiteral("CambiarTamano"),     QStringLiteral("CambiarTamanoW")};

// The result points into the QString's own buffer, so the string has to outlive the call that
// reads it.
const char16_t *U(const QString &s) { return reinterpret_cast<const char16_t *>(s.utf16()); }

class ArchivoDelModulo : public testing::Test
{
protected:
    // The environment is set before dlopen, so code that runs while the library loads already sees
    // it. The demo database comes from running the separate program. A failed ASSERT returns with
    // Biblioteca still null, and SetUp then skips the tests.
    static void SetUpTestSuite()
    {
        Carpeta = std::make_unique<QTemporaryDir>();
        qputenv("QUELMA_WRK", Carpeta->filePath(QStringLiteral("wrk")).toLocal8Bit());
        qputenv("QUELMA_CONFIG", Carpeta->filePath(QStringLiteral("Textos.ini")).toLocal8Bit());
        QProcess bd;
        bd.start(QStringLiteral(CNM_CNMPNCOR), {QStringLiteral("bd"), QStringLiteral("demo"), QStringLiteral("--bd"), Demo()});
        ASSERT_TRUE(bd.waitForFinished(60000));
        ASSERT_EQ(bd.exitCode(), 0) << bd.readAllStandardError().toStdString();
        Biblioteca = dlopen(CNM_MODULO, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Biblioteca, nullptr) << dlerror();
    }
    static void TearDownTestSuite()
    {
        // The library is closed before the folder goes, because the database it worked on is in
        // that folder.
        if (Biblioteca) {
            EXPECT_EQ(dlclose(Biblioteca), 0) << dlerror();
        }
        Biblioteca = nullptr;
        Carpeta.reset();
    }
    void SetUp() override
    {
        if (!Biblioteca)
            GTEST_SKIP() << "el módulo no se cargó";
    }
    // Runs after tests that already unloaded or never loaded, so it relies on repeated unloads
    // being harmless. gtest also calls it when SetUp skipped, hence the null check.
    void TearDown() override
    {
        if (Biblioteca)
            Funcion<TQOpUnLoadDll>("QOpUnLoadDll")();
    }

    // Looks the function up by its plain exported name. Nothing checks the cast, so F must be the
    // type that matches that export.
    template <class F>
    static F Funcion(const char *pNombre)
    {
        void *f = dlsym(Biblioteca, pNombre);
        EXPECT_NE(f, nullptr) << pNombre;
        return reinterpret_cast<F>(f);
    }

    static QString Demo() { return Carpeta->filePath(QStringLiteral("demo.db")); }

    // Loads over the demo database with fixed arguments, leaving the protocol open so that a test
    // can force a failure. The local alias keeps the path's buffer alive during the call.
    static CnmVentana CargarW(const QString &pStProtocolo = QStringLiteral("SQLite"))
    {
        const QString alias = Demo();
        return Funcion<TQOpLoadDllW>("QOpLoadDllW")(0, U(pStProtocolo), U(alias), u"", u"DEMO", u"clave", u"1", u"", u"1.0;31/03/2022");
    }

    static std::unique_ptr<QTemporaryDir> Carpeta;
    static void *Biblioteca;
};

std::unique_ptr<QTemporaryDir> ArchivoDelModulo::Carpeta;
void *ArchivoDelModulo::Biblioteca = nullptr;

// With -D and --defined-only, nm lists the dynamic symbols the module defines itself and leaves
// out those it imports.
TEST_F(ArchivoDelModulo, ExportaLasDoceFuncionesYNadaMas)
{
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty())
        GTEST_SKIP() << "sin nm (binutils)";
    QProcess p;
    p.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(CNM_MODULO)});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QSet<QString> definidos;
    // The name is the last field: "0000000000001a20 T QOpLoadDll" gives "QOpLoadDll".
    const QString salida = QString::fromLocal8Bit(p.readAllStandardOutput());
    for (const QString &linea : salida.split(u'\n', Qt::SkipEmptyParts))
        definidos << linea.section(u' ', -1);
    // Comparing sets catches a missing name as well as an extra one, such as a C++ symbol that
    // became visible.
    EXPECT_EQ(definidos, QSet<QString>(Exportaciones.begin(), Exportaciones.end())) << salida.toStdString();
    // The set holds names without their kind, so this checks that each one is a global function
    // (T). The newline in the pattern keeps QOpLoadDll from matching the QOpLoadDllW line.
    for (const QString &e : Exportaciones)
        EXPECT_TRUE(QRegularExpression(QStringLiteral(" T %1\\n").arg(e)).match(salida).hasMatch()) << e.toStdString();
}

// Both strings are held at once before their addresses are compared: if the first were freed
// earlier, the second could get the same memory. The caller owns both and frees them.
TEST_F(ArchivoDelModulo, LosTextosComSonCopiasNuevasQueElAnfitrionLibera)
{
    const struct
    {
        const char *Funcion;
        const char16_t *Texto;
    } casos[] = {{"getServerGuidNet", u"{752AF887-DF22-4C81-982C-A30B593DBEE8}"},
                 {"getServerNameNet", u"QNmPncorBD.QNmPncor"},
                 {"getServerPublicT", u"7e3a58d1c2f06b4a"}};
    for (const auto &c : casos) {
        const TGetServerTexto f = Funcion<TGetServerTexto>(c.Funcion);
        const CnmTextoCom uno = f();
        const CnmTextoCom otro = f();
        ASSERT_NE(uno, nullptr) << c.Funcion;
        EXPECT_NE(uno, otro) << c.Funcion;
        EXPECT_EQ(QString::fromUtf16(uno, CnmLargoTextoCom(uno)), QString::fromUtf16(c.Texto)) << c.Funcion;
        EXPECT_EQ(uno[CnmLargoTextoCom(uno)], u'\0');
        CnmLiberarTextoCom(uno);
        CnmLiberarTextoCom(otro);
    }
}

// The W variants write a pointer through their argument. Two calls give the same address, so the
// text stays the module's and is not freed here.
TEST_F(ArchivoDelModulo, LosTextosWSonLosDelModulo)
{
    const struct
    {
        const char *Funcion;
        const char16_t *Texto;
    } casos[] = {{"getServerGuidNetW", u"{752AF887-DF22-4C81-982C-A30B593DBEE8}"},
                 {"getServerNameNetW", u"QNmPncorBD.QNmPncor"},
                 {"getServerPublicTW", u"7e3a58d1c2f06b4a"}};
    for (const auto &c : casos) {
        const TGetServerTextoW f = Funcion<TGetServerTextoW>(c.Funcion);
        const char16_t *uno = nullptr;
        const char16_t *otro = nullptr;
        f(&uno);
        f(&otro);
        ASSERT_NE(uno, nullptr) << c.Funcion;
        EXPECT_EQ(uno, otro) << c.Funcion;
        EXPECT_EQ(QString::fromUtf16(uno), QString::fromUtf16(c.Texto)) << c.Funcion;
    }
    // A null destination has to be accepted; reaching the end of the test is the check.
    Funcion<TGetServerTextoW>("getServerGuidNetW")(nullptr);
}

TEST_F(ArchivoDelModulo, DescargarSinCargarYDosVecesNoHaceNada)
{
    const TQOpUnLoadDll descargar = Funcion<TQOpUnLoadDll>("QOpUnLoadDll");
    descargar();
    descargar();
    // Without a form the resize functions find nothing to resize.
    Funcion<TCambiarTamano>("CambiarTamano")(800, 600);
    Funcion<TCambiarAltura>("CambiarAltura")(600);
    Funcion<TCambiarTamanoW>("CambiarTamanoW")(u"800", u"600");
    const CnmVentana ventana = CargarW();
    descargar();
    descargar();
    EXPECT_EQ(QWidget::find(WId(ventana)), nullptr);
}

TEST_F(ArchivoDelModulo, LaCargaWDevuelveLaVentanaDeLaForma)
{
    const CnmVentana ventana = CargarW();
    // The id can be looked up from here because the module and the test share one Qt in this
    // process.
    QWidget *forma = QWidget::find(WId(ventana));
    ASSERT_NE(forma, nullptr);
    EXPECT_EQ(forma->windowTitle(), QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina - Plano Contable Apoteosys Corvena"));
    Funcion<TQOpUnLoadDll>("QOpUnLoadDll")();
    EXPECT_EQ(QWidget::find(WId(ventana)), nullptr);
    // A load after the unload makes a new window.
    EXPECT_NE(QWidget::find(WId(CargarW())), nullptr);
}

// Server, password and parameters go in as null COM strings, which the load must accept. The
// vector keeps the strings just to free them, so the order in which the arguments are evaluated
// does not matter.
TEST_F(ArchivoDelModulo, LaCargaConTextosComLeeSuLargo)
{
    const QString demo = Demo();
    std::vector<CnmTextoCom> textos;
    const auto com = [&textos](const QString &s) {
        textos.push_back(CnmCrearTextoCom(U(s), uint32_t(s.size())));
        return textos.back();
    };
    const CnmVentana ventana = Funcion<TQOpLoadDll>("QOpLoadDll")(0, com(QStringLiteral("SQLite")), com(demo), nullptr, com(QStringLiteral("DEMO")),
                                                                  nullptr, com(QStringLiteral("1")), nullptr, com(QStringLiteral("1.0;31/03/2022")));
    // Freed before the window is looked up: the form has to go on without the host's strings.
    for (CnmTextoCom t : textos)
        CnmLiberarTextoCom(t);
    EXPECT_NE(QWidget::find(WId(ventana)), nullptr);
}

// The exception crosses from the loaded library into its caller, so it is caught as
// std::exception, a type both sides know. The second load, with no unload between, shows that the
// refused one left nothing in its way.
TEST_F(ArchivoDelModulo, UnFalloDeLaCargaLlegaAlAnfitrionConSuMensaje)
{
    try {
        CargarW(QStringLiteral("Oracle"));
        FAIL() << "la carga no falló";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("«Oracle»"))) << e.what();
    }
    EXPECT_NE(QWidget::find(WId(CargarW())), nullptr);
}

TEST_F(ArchivoDelModulo, CambiarTamanoWRechazaLoQueNoEsUnEntero)
{
    QWidget *forma = QWidget::find(WId(CargarW()));
    ASSERT_NE(forma, nullptr);
    const TCambiarTamanoW cambiar = Funcion<TCambiarTamanoW>("CambiarTamanoW");
    // Blanks around a number are accepted.
    cambiar(u"1200", u" 800 ");
    EXPECT_EQ(forma->size(), QSize(1200, 800));
    // Each pair has one bad half: letters (the "8OO" has two letters O), nothing, null, a number
    // beyond 32 bits or an exponent. Where the good half differs from the current size, as 1300
    // does, applying it alone would show.
    const char16_t *malos[][2] = {{u"abc", u"800"}, {u"1300", u"8OO"}, {u"", u"900"}, {nullptr, u"900"},
                                  {u"1300", nullptr}, {u"99999999999", u"900"}, {u"1e3", u"900"}};
    for (const auto &m : malos) {
        cambiar(m[0], m[1]);
        EXPECT_EQ(forma->size(), QSize(1200, 800));
    }
    Funcion<TCambiarTamano>("CambiarTamano")(1100, 750);
    EXPECT_EQ(forma->size(), QSize(1100, 750));
    // Changing the height keeps the width of 1100 set just before.
    Funcion<TCambiarAltura>("CambiarAltura")(760);
    EXPECT_EQ(forma->size(), QSize(1100, 760));
}

} // namespace
