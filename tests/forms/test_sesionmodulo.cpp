// The session's object graph, as the module, the batch, the screenshot tool and the tests make it.
#include "common/basedeprueba.h"
#include "db/demo/bddemo.h"
#include "db/bdesquema.h"
#include "forms/frmnmpneps.h"
#include "forms/sesionmodulo.h"
#include "framework/aplicacion.h"
#include "framework/gnproce.h"
#include "generator/dtmnmpncor.h"
#include "library/dtmgnlibre.h"
#include "platform/core/exception.h"
#include "server/qnmpncordmr.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

// Builds the demo database and the server but not the session's pieces: each test calls Crear
// itself, because creating, failing and freeing are what is tested.
class SesionModulo : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both variables are set before any session is created, so work files and settings come
        // from the temporary folder and not from the machine running the tests.
        qputenv("QUELMA_WRK", m_carpeta.filePath(QStringLiteral("wrk")).toLocal8Bit());
        qputenv("QUELMA_CONFIG", Configuracion().toLocal8Bit());
        gStParEmp.clear();
        m_base = std::make_unique<prueba::BaseDePrueba>(QStringLiteral("SQLITE"));
        m_base->Db().Open();
        QSqlDatabase q = m_base->Db().Connection();
        TBdEsquema::Crear(q);
        TBdDemo::Cargar(q);
        // The server works for a fixed company, 1, and a fixed user.
        Servidor = std::make_unique<TQNmPncorDmr>(m_base->Db(), TQNmPncorDmr::SesionFija(1, QStringLiteral("PRUEBA")));
    }
    void TearDown() override
    {
        // The session is freed first, while the server and the database it works with still exist
        // and the variables are still set.
        Sesion.reset();
        qunsetenv("QUELMA_CONFIG");
        qunsetenv("QUELMA_WRK");
    }

    QString Configuracion() const { return m_carpeta.filePath(QStringLiteral("Textos.ini")); }
    // Replaces the whole settings file, so nothing of an earlier case remains; an empty text
    // leaves a file without settings. The file is closed on return, before a session reads it.
    void Configurar(const QByteArray &pTexto)
    {
        QFile f(Configuracion());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(pTexto);
    }
    static QString Nombre() { return TIdentidadServidor::Nombre.toString(); }

    // The order of these members matters: C++ destroys them in reverse, so the session goes before
    // the application, the server and the database, and the folder goes last.
    QTemporaryDir m_carpeta;
    std::unique_ptr<prueba::BaseDePrueba> m_base;
    std::unique_ptr<TQNmPncorDmr> Servidor;
    TAplicacion App;
    std::unique_ptr<TSesionModulo> Sesion = std::make_unique<TSesionModulo>(App);
};

} // namespace

TEST_F(SesionModulo, LasPiezasSonDeLaAplicacionYSeLiberanConElServidor)
{
    Sesion->Crear(*Servidor);
    TDtmGnLibre *lib = Sesion->DtmGnLibre();
    TDtmNmPncor *gen = Sesion->DtmNmPncor();
    TFrmNmPneps *forma = Sesion->FrmNmPneps();
    ASSERT_TRUE(lib && gen && forma);
    // The addresses are kept as plain pointers so that the application can be asked about them
    // again after Liberar; they are only compared, not followed.
    for (const void *o : {static_cast<const void *>(lib), static_cast<const void *>(gen), static_cast<const void *>(forma)})
        EXPECT_TRUE(App.Owns(o));
    EXPECT_EQ(&forma->DtmGnLibre(), lib);
    EXPECT_EQ(&forma->DtmNmPncor(), gen);
    // The form's connection reached the session's server: its company list is GN_EMPRE's.
    EXPECT_EQ(App.Servidor(Nombre()), Servidor.get());
    EXPECT_EQ(forma->DCOMCnction().AppServer(), Servidor.get());
    EXPECT_EQ(forma->cmbEmpresa.Codigo(), TBdDemo::CodigoEmpresa);

    // A session that is already made refuses a second Crear, and the refusal leaves the existing
    // form in place.
    EXPECT_THROW(Sesion->Crear(*Servidor), rtl::Exception);
    EXPECT_EQ(Sesion->FrmNmPneps(), forma);

    Sesion->Liberar();
    for (const void *o : {static_cast<const void *>(lib), static_cast<const void *>(gen), static_cast<const void *>(forma)})
        EXPECT_FALSE(App.Owns(o));
    EXPECT_EQ(Sesion->DtmGnLibre(), nullptr);
    EXPECT_EQ(Sesion->DtmNmPncor(), nullptr);
    EXPECT_EQ(Sesion->FrmNmPneps(), nullptr);
    EXPECT_EQ(App.Servidor(Nombre()), nullptr);
    // Freeing again with nothing left must do no harm, and the session can still be created
    // afterwards.
    Sesion->Liberar();

    Sesion->Crear(*Servidor);
    EXPECT_NE(Sesion->FrmNmPneps(), nullptr);
}

// Every maker of a session takes the flat file's code page the same way: the one it is given, or
// the settings' [PlanoContable] PaginaCodigos.
TEST_F(SesionModulo, LaPaginaDeCodigosEsLaDadaOLaDeLaConfiguracion)
{
    // The third case has both sources, a configured ISO-8859-1 and a given ISO-8859-15, and shows
    // that the given one wins. With neither, windows-1252 is used.
    const struct
    {
        const char *nombre;
        QByteArray configuracion;
        std::optional<QString> dada;
        QString esperada;
    } casos[] = {
        {"sin_configuracion", {}, std::nullopt, QStringLiteral("windows-1252")},
        {"configurada", "[PlanoContable]\nPaginaCodigos=ISO-8859-1\n", std::nullopt, QStringLiteral("ISO-8859-1")},
        {"dada", "[PlanoContable]\nPaginaCodigos=ISO-8859-1\n", QStringLiteral("ISO-8859-15"), QStringLiteral("ISO-8859-15")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        Configurar(c.configuracion);
        // Needed from the second case on, since Crear throws while a session exists.
        Sesion->Liberar();
        TOpcionesSesion opciones;
        // When no page is given the option keeps its default, which makes Crear look at the
        // settings.
        if (c.dada)
            opciones.PaginaCodigos = rtl::TCodePage(*c.dada);
        Sesion->Crear(*Servidor, opciones);
        ASSERT_NE(Sesion->DtmNmPncor(), nullptr);
        EXPECT_EQ(Sesion->DtmNmPncor()->PaginaCodigos().name(), c.esperada);
    }
}

TEST_F(SesionModulo, UnaPaginaDeCodigosQueNoSirveNoCreaNada)
{
    Configurar("[PlanoContable]\nPaginaCodigos=no-existe\n");
    // Caught by hand rather than with EXPECT_THROW, because the message must also name the page
    // that was not accepted.
    try {
        Sesion->Crear(*Servidor);
        FAIL() << "la sesión se creó";
    } catch (const rtl::Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no-existe"))) << e.what();
    }
    // The page is checked before anything is made: there is no library and no registered server to
    // clean up.
    EXPECT_EQ(Sesion->DtmGnLibre(), nullptr);
    EXPECT_EQ(App.Servidor(Nombre()), nullptr);
    // Nothing is left half made: the next attempt starts anew.
    Configurar({});
    Sesion->Crear(*Servidor);
    EXPECT_NE(Sesion->FrmNmPneps(), nullptr);
}

// Unlike a bad code page, a failure in the form comes after the library and the generator exist;
// they stay until Liberar is called.
TEST_F(SesionModulo, UnaFormaQueNoSeCreaDejaLoHechoHastaLiberar)
{
    // A database without the suite's tables: the form's company list cannot be read.
    prueba::BaseDePrueba vacia(QStringLiteral("SQLITE"));
    vacia.Db().Open();
    // This server is local to the test, so the session has to be freed before the function ends
    // and the server goes away.
    TQNmPncorDmr servidor(vacia.Db(), TQNmPncorDmr::SesionFija(1, QStringLiteral("PRUEBA")));
    EXPECT_THROW(Sesion->Crear(servidor), std::exception);
    // Taken before freeing, because Liberar sets the session's own pointers to null and the
    // addresses are needed to ask the application afterwards.
    const void *lib = Sesion->DtmGnLibre();
    const void *gen = Sesion->DtmNmPncor();
    ASSERT_NE(lib, nullptr);
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(Sesion->FrmNmPneps(), nullptr);
    EXPECT_TRUE(App.Owns(lib));
    Sesion->Liberar();
    EXPECT_FALSE(App.Owns(lib));
    EXPECT_FALSE(App.Owns(gen));
    EXPECT_EQ(App.Servidor(Nombre()), nullptr);
}
