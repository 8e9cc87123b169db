// The load and unload in process, over a demo database of its own.
#include "common/basedeprueba.h"
#include "db/bdesquema.h"
#include "db/bdpostgres.h"
#include "db/demo/bddemo.h"
#include "forms/frmnmpneps.h"
#include "framework/aplicacion.h"
#include "framework/gnproce.h"
#include "generator/dtmnmpncor.h"
#include "library/dtmgnlibre.h"
#include "module/conexionmodulo.h"
#include "module/ucrearproceso.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "server/qnmpncordmr.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture for tests that load the module into this very process. The folder and its demo database
// are made once per suite and shared by its tests, while the module's state sits in globals, so
// each test has to end unloaded. A suite on a derived fixture runs the same static setup again and
// gets a folder of its own.
class CargaModulo : public testing::Test
{
protected:
    // The order matters: Demo() reads Carpeta, so the folder comes first, and the tables must
    // exist before the demo rows go in. The two environment variables are set before any load, so
    // the paths they name lie inside the temporary folder.
    static void SetUpTestSuite()
    {
        Carpeta = std::make_unique<QTemporaryDir>();
        qputenv("QUELMA_WRK", Carpeta->filePath(QStringLiteral("wrk")).toLocal8Bit());
        qputenv("QUELMA_CONFIG", Carpeta->filePath(QStringLiteral("Textos.ini")).toLocal8Bit());
        rtl::SConnectionSettings a;
        a.Database = Demo();
        rtl::SDatabase db(a);
        db.Open();
        QSqlDatabase q = db.Connection();
        TBdEsquema::Crear(q);
        TBdDemo::Cargar(q);
    }
    // Destroying the QTemporaryDir deletes the folder with the database in it.
    static void TearDownTestSuite() { Carpeta.reset(); }
    // Runs even when an ASSERT has cut the test short, so a failed test does not leave a loaded
    // module that would make the next load be refused. Tests that have already unloaded rely on a
    // second unload doing nothing.
    void TearDown() override { DescargarModulo(); }

    static QString Demo() { return Carpeta->filePath(QStringLiteral("demo.db")); }

    // Builds a fresh set on each call, because CargarModulo empties Clave in the object it is
    // given. A test that loads twice asks for a second set instead of reusing the first.
    static TArgumentosCarga Argumentos()
    {
        TArgumentosCarga a;
        a.Valor = 7;
        a.Protocolo = QStringLiteral("SQLite");
        a.Alias = Demo();
        a.Servidor = QStringLiteral("servidor");
        a.Usuario = QStringLiteral("DEMO");
        a.Clave = QStringLiteral("secreta");
        a.Empresa = QStringLiteral("1");
        // The quoted part goes to gStParHpv without its quotes, and the words around it go to
        // gSlParams: here "uno" and "dos".
        a.Parametros = QStringLiteral("uno \"AND COD_CUEN = '5'\" dos");
        // Split at the semicolon into gStVersionCliente, "3.1.0", and gStFechaCliente,
        // "31/03/2022".
        a.VersionFecha = QStringLiteral("3.1.0;31/03/2022");
        return a;
    }

    static std::unique_ptr<QTemporaryDir> Carpeta;
};

std::unique_ptr<QTemporaryDir> CargaModulo::Carpeta;

TEST_F(CargaModulo, GuardaLosParametrosYCreaLosObjetos)
{
    TArgumentosCarga a = Argumentos();
    const WId ventana = CargarModulo(a);

    EXPECT_EQ(gStParSrv, QStringLiteral("servidor"));
    EXPECT_EQ(gStParUsu, QStringLiteral("DEMO"));
    EXPECT_EQ(gStParEmp, QStringLiteral("1"));
    EXPECT_EQ(gStAliasCnx, Demo());
    EXPECT_EQ(gStProtocolo, QStringLiteral("SQLite"));
    EXPECT_EQ(gSlParams, (QStringList{QStringLiteral("uno"), QStringLiteral("dos")}));
    EXPECT_EQ(gStParHpv, QStringLiteral("AND COD_CUEN = '5'"));
    EXPECT_EQ(gStServerGUID, QStringLiteral("{2A97CDAF-0D6B-487C-BC80-9280CEEA0417}"));
    EXPECT_EQ(gStServerName, QStringLiteral("QNmPncor.QNmPncorDmr"));
    EXPECT_EQ(gStServerGUIDNet, QStringLiteral("{752AF887-DF22-4C81-982C-A30B593DBEE8}"));
    EXPECT_EQ(gStServerNameNet, QStringLiteral("QNmPncorBD.QNmPncor"));
    EXPECT_EQ(gStPublicKeyToken, QStringLiteral("7e3a58d1c2f06b4a"));
    EXPECT_EQ(gStVersionCliente, QStringLiteral("3.1.0"));
    EXPECT_EQ(gStFechaCliente, QStringLiteral("31/03/2022"));
    // The password lives only in the connection.
    EXPECT_TRUE(gStParPas.isEmpty());
    EXPECT_TRUE(a.Clave.isEmpty());

    ASSERT_NE(DtmGnLibre, nullptr);
    ASSERT_NE(DtmNmPncor, nullptr);
    ASSERT_NE(FrmNmPneps, nullptr);
    // Two globals point to the one form, so an unload has to clear both.
    EXPECT_EQ(FrmFormaProcesos, FrmNmPneps);
    // Ownership is looked up by address alone; the casts give the three pointers the one type that
    // the list needs.
    for (const void *o : {static_cast<const void *>(DtmGnLibre), static_cast<const void *>(DtmNmPncor),
                          static_cast<const void *>(FrmNmPneps)})
        EXPECT_TRUE(Application().Owns(o));
    EXPECT_EQ(&FrmNmPneps->DtmGnLibre(), DtmGnLibre);
    EXPECT_EQ(&FrmNmPneps->DtmNmPncor(), DtmNmPncor);

    // The form reached the server over the connection: the company list comes from GN_EMPRE.
    EXPECT_NE(FrmNmPneps->DCOMCnction().AppServer(), nullptr);
    ASSERT_FALSE(FrmNmPneps->cmbEmpresa.Items.isEmpty());
    EXPECT_EQ(FrmNmPneps->cmbEmpresa.Codigo(), TBdDemo::CodigoEmpresa);
    EXPECT_EQ(Application().Tag(), TBdDemo::CodigoEmpresa);

    ASSERT_NE(VentanaForma(), nullptr);
    EXPECT_EQ(ventana, VentanaForma()->winId());
    // The identifier handed to the host must lead back to the real widget. QWidget::find does that
    // only for windows of this process.
    EXPECT_EQ(QWidget::find(ventana), VentanaForma());
    EXPECT_EQ(VentanaForma()->windowTitle(), FrmNmPneps->Caption);
}

// The host's company is the session's: the module's selection holds its movements and no other's.
TEST_F(CargaModulo, LaEmpresaDelAnfitrionEsLaDeLasLecturas)
{
    // The expected count is read straight from the table, so it does not depend on the module's
    // own selection. The scope drops the query and its database object before the module loads;
    // only the number goes on.
    qint64 propios = 0;
    {
        rtl::SConnectionSettings ajustes;
        ajustes.Database = Demo();
        rtl::SDatabase db(ajustes);
        rtl::TParams p;
        p.CreateParam(rtl::TFieldType::ftSmallint, QStringLiteral("E")).SetValue(TBdDemo::CodigoSegundaEmpresa);
        QSqlQuery q = db.Execute(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = :E AND FEC_PROC = '2022-01-31 00:00:00'"), p);
        ASSERT_TRUE(q.next());
        propios = q.value(0).toLongLong();
    }
    // With no rows for this company the comparison below would hold as 0 equal to 0 and prove
    // nothing.
    ASSERT_GT(propios, 0);
    TArgumentosCarga a = Argumentos();
    // The second company differs from the one the form takes by default, so a load that ignored
    // Empresa would be noticed here.
    a.Empresa = QString::number(TBdDemo::CodigoSegundaEmpresa);
    CargarModulo(a);
    ASSERT_NE(FrmNmPneps, nullptr);
    ASSERT_EQ(Application().Tag(), TBdDemo::CodigoSegundaEmpresa);
    rtl::SClientDataSet &seleccion = DtmNmPncor->QryNmNcmov;
    seleccion.Params().ParamByName(QStringLiteral("FECPROC")).SetValue(rtl::Variant::fromDate(rtl::EncodeDate(2022, 1, 31)));
    seleccion.Open();
    EXPECT_EQ(seleccion.RecordCount(), propios);
    // Nothing is called on the form after Open, so the label shows that opening the dataset is
    // enough to refresh the count.
    EXPECT_EQ(FrmNmPneps->LblCantRegi.Caption, QStringLiteral("Registros seleccionados: %1").arg(propios));
    seleccion.Close();
}

// A company the host names and GN_EMPRE lacks fails the load, as the batch refuses it; the
// form would quietly work for the first one.
TEST_F(CargaModulo, UnaEmpresaQueNoEstaEnGnEmpreNoSeCarga)
{
    struct Caso
    {
        const char *empresa;
        const char *mensaje;
    };
    // " 0 " is trimmed and read as a number, so it fails as a company that does not exist. "uno"
    // and "1;2" fail earlier, as text that is no number; "1;2" must not pass as company 1.
    for (const Caso &c : {Caso{"99", "La empresa 99 no existe en la base de datos (GN_EMPRE)."},
                          Caso{" 0 ", "La empresa 0 no existe en la base de datos (GN_EMPRE)."},
                          Caso{"uno", "La empresa «uno» no es un código de empresa: se espera el número de una empresa de GN_EMPRE."},
                          Caso{"1;2", "La empresa «1;2» no es un código de empresa: se espera el número de una empresa de GN_EMPRE."}}) {
        SCOPED_TRACE(c.empresa);
        TArgumentosCarga a = Argumentos();
        a.Empresa = QString::fromUtf8(c.empresa);
        try {
            CargarModulo(a);
            // ADD_FAILURE does not leave the function, so the unload below still runs and the
            // remaining cases are tried.
            ADD_FAILURE() << "la carga no falló; empresa " << Application().Tag();
        } catch (const rtl::Exception &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.mensaje));
        }
        EXPECT_EQ(VentanaForma(), nullptr);
        // A load that fails may leave objects behind, and a load on top of a loaded module is
        // refused, so each round ends unloaded.
        DescargarModulo();
    }
    // Without a company the form takes the first one.
    TArgumentosCarga sin = Argumentos();
    sin.Empresa.clear();
    CargarModulo(sin);
    EXPECT_EQ(Application().Tag(), TBdDemo::CodigoEmpresa);
}

TEST_F(CargaModulo, UnaCadenaDeBlancosNoSeSepara)
{
    // The earlier value tells a list left alone from one that was emptied. Three blanks go whole
    // to gStParHpv and gSlParams keeps "de antes".
    gSlParams = QStringList{QStringLiteral("de antes")};
    TArgumentosCarga a = Argumentos();
    a.Parametros = QStringLiteral("   ");
    CargarModulo(a);
    EXPECT_EQ(gStParHpv, QStringLiteral("   "));
    EXPECT_EQ(gSlParams, QStringList{QStringLiteral("de antes")});
}

TEST_F(CargaModulo, LaDescargaLiberaTodoYUnaSegundaNoHaceNada)
{
    TArgumentosCarga a = Argumentos();
    CargarModulo(a);
    // The addresses are kept because the unload sets the globals to null. Afterwards they serve
    // only as keys for Owns and must not be dereferenced.
    const void *forma = FrmNmPneps;
    const void *generador = DtmNmPncor;
    const void *libreria = DtmGnLibre;
    // QPointer turns null when the widget is destroyed; a plain pointer would keep the old address
    // and could not show it.
    QPointer<QWidget> ventana = VentanaForma();

    DescargarModulo();
    EXPECT_FALSE(Application().Owns(forma));
    EXPECT_FALSE(Application().Owns(generador));
    EXPECT_FALSE(Application().Owns(libreria));
    EXPECT_TRUE(ventana.isNull());
    EXPECT_EQ(FrmNmPneps, nullptr);
    EXPECT_EQ(FrmFormaProcesos, nullptr);
    EXPECT_EQ(DtmNmPncor, nullptr);
    EXPECT_EQ(DtmGnLibre, nullptr);
    EXPECT_EQ(Application().Servidor(TQNmPncorDmr::NombreServidor()), nullptr);

    // With nothing loaded, the unload and both size calls must simply return. There is no value to
    // check: the test passes by getting through them.
    DescargarModulo();
    CambiarTamanoForma(900, 600);
    CambiarAlturaForma(500);

    // A new load makes new objects.
    TArgumentosCarga otra = Argumentos();
    // Another company than in the first load, so a value left over in gStParEmp would show.
    otra.Empresa = QStringLiteral("2");
    CargarModulo(otra);
    EXPECT_NE(FrmNmPneps, nullptr);
    EXPECT_EQ(gStParEmp, QStringLiteral("2"));
}

TEST_F(CargaModulo, DescargarSinCargarNoHaceNada)
{
    DescargarModulo();
    EXPECT_EQ(FrmNmPneps, nullptr);
    EXPECT_EQ(VentanaForma(), nullptr);
}

TEST_F(CargaModulo, UnaSegundaCargaSinDescargarSeRechaza)
{
    TArgumentosCarga a = Argumentos();
    CargarModulo(a);
    const TFrmNmPneps *forma = FrmNmPneps;
    TArgumentosCarga otra = Argumentos();
    // The refusal must leave the first load as it was, hence the same form pointer below, and must
    // still wipe the password of the rejected arguments.
    EXPECT_THROW(CargarModulo(otra), rtl::Exception);
    EXPECT_EQ(FrmNmPneps, forma);
    EXPECT_TRUE(otra.Clave.isEmpty());
}

TEST_F(CargaModulo, ElTamanoLlegaALaForma)
{
    TArgumentosCarga a = Argumentos();
    CargarModulo(a);
    CambiarTamanoForma(1000, 640);
    EXPECT_EQ(FrmNmPneps->ClientWidth, 1000);
    EXPECT_EQ(FrmNmPneps->ClientHeight, 640);
    // Changes the height alone: 1000 x 640 becomes 1000 x 700, and the widget follows the form's
    // client size.
    CambiarAlturaForma(700);
    EXPECT_EQ(FrmNmPneps->ClientWidth, 1000);
    EXPECT_EQ(FrmNmPneps->ClientHeight, 700);
    EXPECT_EQ(VentanaForma()->size(), QSize(1000, 700));
}

struct CasoFallo
{
    // Becomes the end of the test's name, so it must be unique and hold only ASCII letters, digits
    // and underscores.
    const char *Nombre;
    const char16_t *Protocolo;
    const char16_t *Alias; // null: the demo database; empty: none
    // Only a part of the expected text, since the full message may carry the path of the temporary
    // folder, which changes with each run.
    const char16_t *Mensaje;
};

// The base is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in Test a second time.
class CargaQueFalla : public CargaModulo, public testing::WithParamInterface<CasoFallo>
{
};

TEST_P(CargaQueFalla, NoCreaNadaYBorraLaClave)
{
    TArgumentosCarga a = Argumentos();
    a.Protocolo = QString::fromUtf16(GetParam().Protocolo);
    // A null alias keeps the demo database from Argumentos(), an empty one clears it, and a name
    // becomes a path in the suite's folder.
    if (const char16_t *alias = GetParam().Alias)
        a.Alias = *alias ? Carpeta->filePath(QString::fromUtf16(alias)) : QString();
    try {
        CargarModulo(a);
        FAIL() << "la carga no falló";
    } catch (const rtl::Exception &e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf16(GetParam().Mensaje))) << e.what();
    }
    // These loads fail before the first object is made, so there is nothing to find even before
    // the unload.
    EXPECT_EQ(DtmGnLibre, nullptr);
    EXPECT_EQ(FrmNmPneps, nullptr);
    EXPECT_TRUE(gStParPas.isEmpty());
    EXPECT_TRUE(a.Clave.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Casos, CargaQueFalla,
                         testing::Values(CasoFallo{"protocolo_desconocido", u"Oracle", nullptr, u"«Oracle» no se conoce"},
                                         CasoFallo{"base_que_no_existe", u"SQLite", u"no-existe.db", u"no-existe.db» no existe"},
                                         CasoFallo{"sin_alias", u"SQLite", u"", u"Falta la base de datos"}),
                         [](const testing::TestParamInfo<CasoFallo> &i) { return std::string(i.param.Nombre); });

TEST_F(CargaModulo, UnaFormaQueNoSeCreaDejaLoHechoHastaLaDescarga)
{
    // A database without the suite's tables: the form's company list cannot be read.
    const QString vacia = Carpeta->filePath(QStringLiteral("vacia.db"));
    {
        // SQLite takes a file of zero bytes as a valid empty database. The load therefore gets
        // past the connection and fails only when the form reads its tables, with the library and
        // the generator already created.
        QFile f(vacia);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TArgumentosCarga a = Argumentos();
    a.Alias = vacia;
    EXPECT_THROW(CargarModulo(a), std::exception);
    EXPECT_NE(DtmGnLibre, nullptr);
    EXPECT_NE(DtmNmPncor, nullptr);
    EXPECT_EQ(FrmNmPneps, nullptr);
    const void *libreria = DtmGnLibre;
    // The unload also has to cope with a half-made load; the good load that follows shows that
    // nothing of it stays in the way.
    DescargarModulo();
    EXPECT_FALSE(Application().Owns(libreria));
    EXPECT_EQ(DtmGnLibre, nullptr);

    TArgumentosCarga buena = Argumentos();
    CargarModulo(buena);
    EXPECT_NE(FrmNmPneps, nullptr);
}

struct CasoAjustes
{
    const char16_t *Protocolo;
    const char16_t *Servidor;
    const char *Motor;
    const char16_t *Host;
    // 0 stands for a server text that names no port.
    int Puerto;
};

class AjustesDeConexion : public testing::TestWithParam<CasoAjustes>
{
};

std::string NombreAjustes(const testing::TestParamInfo<CasoAjustes> &i)
{
    // Taken by position, so the names must keep the order and number of the cases in
    // INSTANTIATE_TEST_SUITE_P below. A case added without a name would read past the end of the
    // array.
    static const char *const nombres[] = {"servidor", "servidor_y_puerto", "local_en_mayusculas", "ipv6", "ipv6_y_puerto"};
    return nombres[i.index];
}

TEST_P(AjustesDeConexion, ElProtocoloEsElMotorYElServidorElHost)
{
    const CasoAjustes &c = GetParam();
    const rtl::SConnectionSettings a =
        TConexionModulo::Ajustes(QString::fromUtf16(c.Protocolo), QStringLiteral("nomina"), QString::fromUtf16(c.Servidor),
                                 QStringLiteral(" demo "), QStringLiteral("clave"));
    EXPECT_EQ(a.DriverName, QString::fromLatin1(c.Motor));
    EXPECT_EQ(a.Database, QStringLiteral("nomina"));
    EXPECT_EQ(a.Server, QString::fromUtf16(c.Host));
    EXPECT_EQ(a.Port, c.Puerto);
    EXPECT_EQ(a.User, QStringLiteral("demo"));
    EXPECT_EQ(a.Password, QStringLiteral("clave"));
}

// One colon separates host and port. "::1" has several and no brackets, so it is all host with
// port 0, while "[::1]:6000" loses its brackets and gives port 6000. The protocol is matched
// without regard to case or outer blanks, and an empty server stays empty.
INSTANTIATE_TEST_SUITE_P(Casos, AjustesDeConexion,
                         testing::Values(CasoAjustes{u"PostgreSQL", u"bd.corvena", "PG", u"bd.corvena", 0},
                                         CasoAjustes{u"pg", u"bd.corvena:5433", "PG", u"bd.corvena", 5433},
                                         CasoAjustes{u" POSTGRESQL ", u"", "PG", u"", 0},
                                         CasoAjustes{u"PostgreSQL", u"::1", "PG", u"::1", 0},
                                         CasoAjustes{u"PostgreSQL", u"[::1]:6000", "PG", u"::1", 6000}),
                         NombreAjustes);

// The parameterised cases register as Casos/AjustesDeConexion, so this plain TEST can share the
// name without mixing two fixtures in one suite.
TEST(AjustesDeConexion, SQLiteNoLlevaServidorNiClave)
{
    QTemporaryDir carpeta;
    const QString archivo = carpeta.filePath(QStringLiteral("b.db"));
    QFile f(archivo);
    // A load refuses a SQLite path where no file exists, so an empty one is created first.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const rtl::SConnectionSettings a =
        TConexionModulo::Ajustes(QStringLiteral("sqlite"), archivo, QStringLiteral("srv"), QStringLiteral("u"), QStringLiteral("c"));
    EXPECT_EQ(a.DriverName, QStringLiteral("SQLITE"));
    EXPECT_EQ(a.Database, archivo);
    EXPECT_TRUE(a.Server.isEmpty());
    EXPECT_TRUE(a.Password.isEmpty());
}

TEST(AjustesDeConexion, UnPuertoQueNoEsNumeroSeRechaza)
{
    // "abc" and "x" are not numbers, and 0 and 70000 lie outside the range of TCP ports. An
    // explicit 0 must not slip through as the 0 that means no port.
    for (const char16_t *servidor : {u"bd:abc", u"bd:0", u"bd:70000", u"[::1]:x"})
        EXPECT_THROW(TConexionModulo::Ajustes(QStringLiteral("PostgreSQL"), QStringLiteral("nomina"), QString::fromUtf16(servidor),
                                              QString(), QString()),
                     rtl::Exception)
            << QString::fromUtf16(servidor).toStdString();
}

} // namespace

namespace {

TEST(CargaModuloPg, ElProtocoloPostgreSQLUsaElServidorLaBaseYElUsuario)
{
    prueba::BaseDePrueba base(QStringLiteral("PG"));
    // Without a configured server the test is skipped rather than failed.
    if (!base.Disponible())
        GTEST_SKIP() << "sin servidor PostgreSQL: CNM_PRUEBA_PG no está definida";
    base.Db().Open();
    QSqlDatabase q = base.Db().Connection();
    TBdEsquema::Crear(q);
    ASSERT_TRUE(q.transaction());
    const QString aviso = TBdPostgres::OtorgarRolProveedores(q);
    // The commit comes before the check on the notice, so a notice does not leave the transaction
    // open.
    ASSERT_TRUE(q.commit());
    ASSERT_TRUE(aviso.isEmpty()) << aviso.toStdString();
    TBdDemo::Cargar(q);
    QSqlQuery esquema(QStringLiteral("SELECT current_schema()"), q);
    ASSERT_TRUE(esquema.next());
    // The module's connections find the test's schema through libpq's own options.
    const QByteArray opciones = qgetenv("PGOPTIONS");
    // libpq reads PGOPTIONS when it connects, so it must be set before CargarModulo; otherwise the
    // module would look for its tables in the default schema.
    qputenv("PGOPTIONS", "-c search_path=" + esquema.value(0).toString().toUtf8());
    const auto restaurar = qScopeGuard([&opciones] { qputenv("PGOPTIONS", opciones); });

    const rtl::SConnectionSettings &a = base.Ajustes();
    TArgumentosCarga c;
    c.Protocolo = QStringLiteral("PostgreSQL");
    c.Alias = a.Database;
    // The port is joined on only when there is one, since "host:0" would be rejected.
    c.Servidor = a.Port > 0 ? QStringLiteral("%1:%2").arg(a.Server).arg(a.Port) : a.Server;
    c.Usuario = a.User;
    c.Clave = a.Password;
    c.Empresa = QStringLiteral("1");
    CargarModulo(c);
    // This test has no fixture, so the guard does the work of TearDown. Guards run in reverse
    // order: the module is unloaded first, then PGOPTIONS is restored, and the test database goes
    // last.
    const auto descargar = qScopeGuard([] { DescargarModulo(); });
    ASSERT_NE(FrmNmPneps, nullptr);
    ASSERT_FALSE(FrmNmPneps->cmbEmpresa.Items.isEmpty());
    EXPECT_EQ(FrmNmPneps->cmbEmpresa.Codigo(), TBdDemo::CodigoEmpresa);
    EXPECT_TRUE(gStParPas.isEmpty());

    // The selection runs on the server's read connections, with the same settings.
    FrmNmPneps->SetEdtFecProc(QStringLiteral("31/03/2022"));
    FrmNmPneps->QMDBQbe1.Seleccionar();
    EXPECT_GT(DtmNmPncor->QryNmNcmov.RecordCount(), 0);
}

} // namespace
