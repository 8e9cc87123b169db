/*
 * Runs a network server on loopback and checks what it serves, refuses and logs. Requests go out
 * in two ways: through TServidorRemoto, where the tests look at the rows and at the text of the
 * exception, and through the generated stub, where they look at the gRPC status. The fixture's own
 * database connection prepares data beforehand and afterwards shows whether a request had an
 * effect. A test that needs other options calls Iniciar with them before it makes its clients.
 * Tests that hold a read with SetAntesDeLeer must clear that static hook on leaving, or it would
 * act on the next test.
 */
#include "servidorreddeprueba.h"

#include "db/sentenciaagrupada.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/red/conversionred.h"
#include "platform/red/filascrudas.h"
#include "server/qnmpncordmr.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlQuery>

#include <atomic>
#include <future>
#include <thread>

using prueba::ClaveAna;
using prueba::Mensaje;
using prueba::FechaMuchas;
using prueba::Seleccion;
using rtl::TParams;
using rtl::Variant;

namespace {

const QString SelectNcmov = QStringLiteral("SELECT * FROM NM_NCMOV");
const QString ListaEmpresas = QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");
// Muchas numbers its rows here from 1, so row k holds k + 1. Row 10 reads 11.0, and a lost,
// repeated or misplaced row breaks the count.
constexpr int ColumnaValor = 10; // VAL_TRAN in SELECT * of NM_NCMOV

// Adds to the base fixture one log row that serves as a witness, a list of requests the server
// would serve, and a way to send them under different credentials.
class ServidorRed : public prueba::PruebaServidorRed
{
protected:
    void SetUp() override
    {
        PruebaServidorRed::SetUp();
        // A skip or a fatal failure in the base SetUp just returns from it. Without this check the
        // insert below would run on a fixture that was not fully prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        // These are the values BorradoLog names for company 1. A count of 1 in GN_LOGPR later
        // means that no deletion ran, and 0 that one did.
        db->ExecSQL(QStringLiteral("INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (1, 7, 'ANA', 'QNMPNCOR')"));
    }

    /// EjecutarSQL of the log's deletion for company pSmEmpresa: it would take GN_LOGPR's one row.
    static QList<Variant> BorradoLog(qint16 pSmEmpresa)
    {
        // The statement is taken by position from the module's own list, so its text matches
        // exactly. Reordering that list would pair another statement with the values below.
        const QString texto = TQNmPncorDmr::SentenciasEjecutables()[2];
        // The first argument packs the text with its four values. The other two are places for the
        // reply; the tests read the error text from index 2.
        return {Variant(QList<Variant>{texto, pSmEmpresa, qint32(7), QStringLiteral("ANA"), QStringLiteral("QNMPNCOR")}), Variant(),
                QString()};
    }

    /// Every provider with a request it would serve, and every method with its arguments.
    struct TPeticion
    {
        QString Nombre;
        // One of the two functions is set and the other left empty; Enviar tests this one to
        // choose the call. They build a new message each time, so a request can be sent
        // repeatedly.
        std::function<cnmpncor::ProveedorPeticion()> Proveedor;
        std::function<cnmpncor::MetodoPeticion()> Metodo;
    };

    static std::vector<TPeticion> Todas()
    {
        std::vector<TPeticion> r;
        // The list comes from the module, so a provider added there enters the token checks
        // without a change here. Unless it gets a branch of its own below, it is sent the company
        // list as its text.
        for (const QString &p : TQNmPncorDmr::Proveedores()) {
            if (p == u"DtsPError" || p == u"DtsPNmPncorIns")
                continue; // they serve nothing
            // These two are asked for with parameters and no text.
            const bool propia = p == u"DtsGnEmpre" || p == u"DtsPGnDloge";
            r.push_back({p, [p, propia] {
                             cnmpncor::ProveedorPeticion x;
                             x.set_empresa(1);
                             x.set_proveedor(p.toStdString());
                             TParams params;
                             params.CreateParam(rtl::TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR")).SetValue(qint16(1));
                             if (p == u"DtsPNmNcmov")
                                 x.set_texto("SELECT * FROM NM_NCMOV");
                             else if (p == u"DtsPMovAgrupado")
                                 x.set_texto(TSentenciaAgrupada::Texto({}).toStdString());
                             else if (p == u"DtsPCdsTemporal")
                                 x.set_texto("SELECT MAX(NUM_PROC) AS NUM_PROC FROM NM_PNCOR WHERE COD_EMPR = :PSM_COD_EMPR");
                             else if (!propia)
                                 x.set_texto(ListaEmpresas.toStdString());
                             // 7 is the RMT_LOGP of the row that SetUp inserts.
                             if (p == u"DtsPGnDloge")
                                 params.CreateParam(rtl::TFieldType::ftInteger, QStringLiteral("PIN_RMT_LOGP")).SetValue(qint32(7));
                             // The company parameter is built for every provider but encoded for
                             // these three alone; the others go out with their text and no
                             // parameters.
                             if (propia || p == u"DtsPCdsTemporal")
                                 for (const rtl::TParam &q : params)
                                     rtl::TConversionRed::Codificar(q, *x.add_parametros());
                             return x;
                         },
                         {}});
        }
        // Methods come after the providers on purpose: EjecutarSQL really deletes the log row when
        // it is served, and by then DtsPGnDloge has already been asked for it.
        const std::vector<std::pair<QString, QList<Variant>>> metodos = {
            {QStringLiteral("EjecutarSQL"), BorradoLog(1)},
            {QStringLiteral("BuscarFechaServidor"), {}},
            {QStringLiteral("DiviPol"), {Variant(QList<Variant>{qint32(169)}), Variant(), QString()}},
            {QStringLiteral("IniciarTransaccion"), {QString()}},
            {QStringLiteral("ConfirmarTransaccion"), {QString()}},
            {QStringLiteral("DeshacerTransaccion"), {QString()}},
        };
        // Name and arguments are captured by copy because the functions are called after this loop
        // and its list are gone.
        for (const auto &[m, args] : metodos)
            r.push_back({m, {}, [m, args] {
                             cnmpncor::MetodoPeticion x;
                             x.set_empresa(1);
                             x.set_metodo(m.toStdString());
                             for (const Variant &a : args)
                                 rtl::TConversionRed::Codificar(a, *x.add_argumentos());
                             return x;
                         }});
        return r;
    }

    /// The status of a request with the given metadata; `pInMensajes` counts what a stream delivered.
    grpc::Status Enviar(const TPeticion &p, const std::optional<std::string> &pAutorizacion, int &pInMensajes)
    {
        auto stub = Stub();
        grpc::ClientContext c;
        c.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
        // nullopt sends no authorization entry at all, which is a different case from an entry
        // with an empty token.
        if (pAutorizacion)
            c.AddMetadata("authorization", *pAutorizacion);
        pInMensajes = 0;
        if (p.Proveedor) {
            auto lector = stub->AbrirProveedor(&c, p.Proveedor());
            cnmpncor::ProveedorMensaje m;
            // Heartbeats carry no data and are left out of the count. The stream is read until it
            // ends, and Finish then gives its final status.
            while (lector->Read(&m))
                if (!m.has_latido())
                    ++pInMensajes;
            return lector->Finish();
        }
        cnmpncor::MetodoRespuesta r;
        const grpc::Status s = stub->LlamarMetodo(&c, p.Metodo(), &r);
        // A refused call leaves the reply empty and so counts 0, while a served one counts its
        // arguments plus its result.
        pInMensajes = r.argumentos_size() + (r.has_resultado() ? 1 : 0);
        return s;
    }
};

// A wrong password, an unknown user and an empty password are all expected to give the same
// phrase, so the answer does not tell which user names exist.
TEST_F(ServidorRed, ElIngresoCorrectoDaSusEmpresasYElErradoSeRechazaSinRepetirLaClave)
{
    const auto cliente = Cliente();
    EXPECT_TRUE(cliente->Ingresado());
    EXPECT_EQ(cliente->Empresas(), QList<qint16>{TBdDemo::CodigoEmpresa});

    const struct
    {
        QString usuario, clave;
    } casos[] = {{QStringLiteral("ana"), QStringLiteral("otra-clave-de-ana")}, {QStringLiteral("nadie"), ClaveAna}, {QStringLiteral("ana"), QString()}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.usuario.toStdString());
        rtl::TServidorRemoto otro(AjustesCliente());
        // Mensaje gives the text of the exception thrown inside, or an empty string when nothing
        // is thrown.
        const QString m = Mensaje([&] { otro.Ingresar(c.usuario, c.clave); });
        EXPECT_TRUE(m.contains(QStringLiteral("no acepta la sesión"))) << m.toStdString();
        // An empty string is contained in any text, so with the empty password the check below
        // would fail whatever the message said.
        if (!c.clave.isEmpty()) {
            EXPECT_FALSE(m.contains(c.clave));
        }
        EXPECT_FALSE(otro.Ingresado());
        EXPECT_TRUE(Mensaje([&] { otro.Call(QStringLiteral("BuscarFechaServidor")); }).contains(QStringLiteral("no hay sesión")));
    }
}

TEST_F(ServidorRed, SinTokenConUnoVencidoOFalsificadoNadaSeSirveNiSeToca)
{
    const QString vencido = Token();
    // The update has no condition and expires every session made so far. The valid token must
    // therefore be requested after it.
    db->ExecSQL(QStringLiteral("UPDATE GN_SESIO SET FEC_EXPI = 1"));
    const QString valido = Token();
    // The near-valid entry keeps 42 characters and ends in B if the real token ends in A,
    // otherwise in A. With a token of 43 characters it differs in the last one alone, so a
    // comparison that stops early would let it through.
    const std::vector<std::pair<const char *, std::optional<std::string>>> autorizaciones = {
        {"sin token", std::nullopt},
        {"vacío", std::string("Bearer ")},
        {"sin Bearer", valido.toStdString()},
        {"vencido", "Bearer " + vencido.toStdString()},
        {"falsificado", std::string("Bearer AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")},
        {"casi el válido", "Bearer " + valido.left(42).toStdString() + (valido.endsWith(u'A') ? "B" : "A")},
        {"demasiado largo", "Bearer " + std::string(600, 'A')},
    };
    // Signing in writes a session, so the version is read after the last Token call. Read earlier,
    // it could differ without any refused request having written.
    const QString version = db->DataVersion();
    for (const TPeticion &p : Todas())
        for (const auto &[caso, autorizacion] : autorizaciones) {
            SCOPED_TRACE(p.Nombre.toStdString() + " " + caso);
            // Starts at -1 so that the 0 expected below has to come from Enviar and not from the
            // initial value.
            int mensajes = -1;
            const grpc::Status s = Enviar(p, autorizacion, mensajes);
            EXPECT_EQ(s.error_code(), grpc::StatusCode::UNAUTHENTICATED) << s.error_message();
            EXPECT_EQ(mensajes, 0);
        }
    EXPECT_EQ(Entero(QStringLiteral("SELECT COUNT(*) FROM GN_LOGPR")), 1);
    EXPECT_EQ(db->DataVersion(), version) << "a refused request changed the database";

    // The same requests with the valid token are served: the refusals were the token's.
    for (const TPeticion &p : Todas()) {
        SCOPED_TRACE(p.Nombre.toStdString());
        int mensajes = 0;
        const grpc::Status s = Enviar(p, "Bearer " + valido.toStdString(), mensajes);
        EXPECT_TRUE(s.ok()) << s.error_message();
        EXPECT_GT(mensajes, 0);
    }
    // The deletion refused above has now taken the row. This shows that the count of 1 before it
    // was due to the token and not to a statement that matches nothing.
    EXPECT_EQ(Entero(QStringLiteral("SELECT COUNT(*) FROM GN_LOGPR")), 0);
}

// A port already served is refused, never shared: the kernel would split the connections between the two.
TEST_F(ServidorRed, UnPuertoOcupadoPorOtroServidorSeRechaza)
{
    TOpcionesServidorRed o = Opciones();
    // Opciones may leave the port open; Direccion is where the running server really listens, so
    // the second one asks for a port in use.
    o.Escuchar = Direccion();
    std::unique_ptr<TServidorRed> segundo;
    // The constructor throws, so the assignment does not happen and segundo stays null for the
    // check below.
    const QString m = Mensaje([&] { segundo = std::make_unique<TServidorRed>(o, [](const QString &) {}); });
    EXPECT_TRUE(m.contains(QStringLiteral("No se puede escuchar en %1").arg(o.Escuchar))) << m.toStdString();
    EXPECT_EQ(segundo, nullptr);
    EXPECT_TRUE(Cliente()->Call(QStringLiteral("BuscarFechaServidor")).isDate()) << "the first server goes on";
}

// A signed-in user's own SQL, in the forms that slip past a checker of SQL text: none runs.
TEST_F(ServidorRed, UnTextoQueNoEsDelModuloSeRechazaYNadaCambia)
{
    auto ana = Cliente();
    // Joins every user with their hash in one string, so a changed hash, a new user or a missing
    // one shows in a single comparison.
    const QString hashes = QStringLiteral("SELECT group_concat(COD_USUA || HSH_CLAV, ',') FROM GN_USUAR");
    TParams sin;
    QSqlQuery q = db->Execute(hashes, sin);
    ASSERT_TRUE(q.next());
    const QString hashesAntes = q.value(0).toString();
    const QString version = db->DataVersion();
    const QStringList textos = {
        Seleccion + QStringLiteral(" --\r; UPDATE GN_USUAR SET HSH_CLAV = 'x'"),
        Seleccion + QStringLiteral(" /* /* */ ; DELETE FROM NM_NCMOV; /* */"),
        Seleccion + QStringLiteral(") x; COMMIT; DELETE FROM NM_NCMOV; SELECT * FROM (SELECT 1"),
        QStringLiteral("SELECT \"query_to_xml\"('SELECT * FROM gn_usuar', true, true, '')"),
        QStringLiteral("SELECT * FROM NM_NCMOV WHERE COD_EMPR = (SELECT COUNT(*) FROM GN_USEMP)"),
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"),
    };
    for (const QString &t : textos) {
        SCOPED_TRACE(t.toStdString());
        // The provider and the parameters are the ones a good request uses, so the text is the one
        // thing left to refuse.
        const QString m = Mensaje([&] { ana->OpenProvider(QStringLiteral("DtsPNmNcmov"), t, FechaMuchas(), {}); });
        EXPECT_TRUE(m.contains(QStringLiteral("no es una de las consultas del módulo"))) << m.toStdString();
    }
    QSqlQuery d = db->Execute(hashes, sin);
    ASSERT_TRUE(d.next());
    EXPECT_EQ(d.value(0).toString(), hashesAntes);
    EXPECT_EQ(db->DataVersion(), version) << "a refused request changed the database";
    EXPECT_TRUE(PoolLibre());
}

// No user takes the whole pool: past its bound of open streams a user's next one is refused, and
// another user's is served.
TEST_F(ServidorRed, UnUsuarioNoAbreMasConsultasQueLasQueLeTocan)
{
    TOpcionesServidorRed o = Opciones();
    // Three connections for one stream per user: when ana's second request is refused the pool
    // still has room, so the refusal comes from her own bound.
    o.Conexiones = 3;
    o.MaxFlujosPorUsuario = 1;
    Iniciar(o);
    // Company 1 is granted so that carla's request is not refused for access. The minimum cost
    // keeps the hashing of her password short.
    TAcceso(*db, TAcceso::TLimites{}, TAcceso::TCostoClave::MinimoParaPruebas()).CrearUsuario(QStringLiteral("carla"), ClaveAna, {1});
    // The first stream stays at work until it is let go.
    std::promise<void> trabajando, seguir;
    std::shared_future<void> dejar = seguir.get_future().share();
    std::atomic<bool> primero{true};
    TQNmPncorDmr::SetAntesDeLeer([&](const rtl::IAppServer::TLatido &) {
        // exchange lets the first read alone through to the wait. Later reads, carla's among them,
        // go straight on; a second set_value on the same promise would throw.
        if (primero.exchange(false)) {
            trabajando.set_value();
            dejar.wait();
        }
    });
    // The hook is static and refers to locals of this test, so it has to be removed on every way
    // out, failures included.
    const auto quitar = qScopeGuard([] { TQNmPncorDmr::SetAntesDeLeer({}); });
    auto ana = Cliente();
    // Opening blocks while the hook holds the read, so it runs on another thread. The future from
    // std::async also waits in its destructor until that thread is done.
    std::future<qint64> abierta = std::async(std::launch::async, [&] {
        return ana->OpenProvider(QStringLiteral("DtsPTemporal"), ListaEmpresas, {}, {})->RecordCount();
    });
    if (trabajando.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Must come before FAIL, which returns from the test: the destructor of abierta would
        // otherwise wait for a read that nobody lets go.
        seguir.set_value();
        FAIL() << "la primera consulta no llegó al servidor";
    }
    // A separate sign-in of the same user. Its refusal shows that the bound counts streams per
    // user and not per session or per client.
    auto otraDeAna = Cliente();
    const QString m = Mensaje([&] { otraDeAna->OpenProvider(QStringLiteral("DtsPTemporal"), ListaEmpresas, {}, {}); });
    EXPECT_TRUE(m.contains(QStringLiteral("ya tiene 1 consultas abiertas"))) << m.toStdString();
    auto carla = Cliente(QStringLiteral("carla"), ClaveAna);
    EXPECT_EQ(carla->OpenProvider(QStringLiteral("DtsPTemporal"), ListaEmpresas, {}, {})->RecordCount(), 1);
    seguir.set_value();
    EXPECT_EQ(abierta.get(), 1);
    // The stream that ended gives its place back, once the server has seen its end.
    qint64 filas = -1;
    // The client can see the end of its stream before the server has given the place back, so the
    // request is repeated every 20 ms for up to 10 s. Just the refusal for open streams is
    // tolerated; another error ends the test.
    for (QDeadlineTimer plazo(10000); filas < 0 && !plazo.hasExpired();) {
        try {
            filas = otraDeAna->OpenProvider(QStringLiteral("DtsPTemporal"), ListaEmpresas, {}, {})->RecordCount();
        } catch (const rtl::Exception &e) {
            ASSERT_TRUE(e.message().contains(QStringLiteral("ya tiene 1 consultas abiertas"))) << e.what();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(filas, 1);
}

TEST_F(ServidorRed, SalirTerminaLaSesion)
{
    auto cliente = Cliente();
    cliente->Call(QStringLiteral("BuscarFechaServidor"));
    const qint64 sesiones = Entero(QStringLiteral("SELECT COUNT(*) FROM GN_SESIO"));
    cliente->Salir();
    // Compared with the count taken before, since other sessions may exist. Leaving has to remove
    // one row, the caller's, and not empty the table.
    EXPECT_EQ(Entero(QStringLiteral("SELECT COUNT(*) FROM GN_SESIO")), sesiones - 1);
    EXPECT_FALSE(cliente->Ingresado());
}

TEST_F(ServidorRed, UnUsuarioSoloActuaEnSusEmpresas)
{
    auto ana = Cliente();
    struct Caso
    {
        const char *nombre;
        qint16 empresa;
        std::function<void(rtl::TServidorRemoto &)> pedir;
        // The default covers the requests refused for the company itself; a case that fails for
        // another reason gives its own text.
        const char *motivo = "negó el acceso";
    };
    const auto empresaParam = [](qint16 e) {
        TParams p;
        p.CreateParam(rtl::TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR")).SetValue(e);
        return p;
    };
    const std::vector<Caso> casos = {
        {"empresa no otorgada", 2, [](rtl::TServidorRemoto &c) { c.OpenProvider(QStringLiteral("DtsPTemporal"), SelectNcmov, {}, {}); }},
        {"método en empresa no otorgada", 2, [](rtl::TServidorRemoto &c) { c.Call(QStringLiteral("BuscarFechaServidor")); }},
        {"EjecutarSQL sobre otra empresa", 1,
         [](rtl::TServidorRemoto &c) {
             QList<Variant> args = BorradoLog(2);
             // EjecutarSQL reports a failure as a nonzero result with the text in argument 2.
             // Throwing it here lets Mensaje treat this case like the others.
             if (c.Call(QStringLiteral("EjecutarSQL"), args).toInteger() != 0)
                 throw rtl::EDatabaseError(VarToStr(args[2]));
         },
         "el parámetro PSM_COD_EMPR nombra otra empresa que la 1 de la sesión"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        // One client serves all the cases, so the company is set again for each. With company 1
        // the session itself is in order, and the refusal has to come from the parameter that
        // names 2.
        ana->SetEmpresa([e = c.empresa] { return e; });
        const QString m = Mensaje([&] { c.pedir(*ana); });
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.motivo))) << m.toStdString();
    }
    EXPECT_EQ(Entero(QStringLiteral("SELECT COUNT(*) FROM GN_LOGPR")), 1);
    // Another company's parameter finds nothing: the session's company is the server's condition.
    ana->SetEmpresa([] { return qint16(1); });
    TParams nulo = empresaParam(1);
    // A null company equals nothing in SQL. It must give no rows, like company 2, and not be taken
    // as a missing condition that gives them all.
    nulo[0].Clear();
    for (const TParams &p : {empresaParam(2), nulo})
        EXPECT_EQ(ana->OpenProvider(QStringLiteral("DtsGnEmpre"), {}, p, {})->RecordCount(), 0);
    EXPECT_EQ(ana->OpenProvider(QStringLiteral("DtsGnEmpre"), {}, empresaParam(1), {})->RecordCount(), 1);

    // A user with no companies can still sign in: the refusal comes with the first request for
    // data.
    auto beto = Cliente(QStringLiteral("beto"), prueba::ClaveBeto);
    EXPECT_TRUE(beto->Empresas().isEmpty());
    const QString m = Mensaje([&] { beto->OpenProvider(QStringLiteral("DtsPTemporal"), SelectNcmov, {}, {}); });
    EXPECT_TRUE(m.contains(QStringLiteral("no tiene acceso a la empresa"))) << m.toStdString();
}

TEST_F(ServidorRed, LasFilasLleganComoEnProcesoTambienAlLeerHaciaAtras)
{
    // The same module run in process on the test's own connection. Its rows and field definitions
    // are what the remote client has to reproduce.
    TQNmPncorDmr local(*db, TQNmPncorDmr::SesionFija(1, QStringLiteral("PRUEBA")));
    TParams p;
    p.CreateParam(rtl::TFieldType::ftDateTime, QStringLiteral("FECPROC")).SetValue(Variant::fromDate(rtl::EncodeDate(2022, 1, 31)));
    const QString sql = Seleccion;
    auto esperado = local.OpenProvider(QStringLiteral("DtsPNmNcmov"), sql, p, {});
    const qint64 total = esperado->RecordCount();
    ASSERT_GT(total, 10);
    const auto filas = esperado->FetchRows(0, int(total));
    const QList<rtl::TFieldDef> campos = esperado->FieldDefs();
    esperado.reset(); // its statement would keep the server's sign-in from writing

    rtl::TAjustesRed a = AjustesCliente();
    // Packets of 3 rows against reads of 4 make the reads cross packet borders: rows 0 to 3 need
    // the packet 0 to 2 and the first row of the next one.
    a.FilasPorPaquete = 3;
    rtl::TServidorRemoto cliente(a);
    cliente.Ingresar(QStringLiteral("ana"), ClaveAna);
    auto cursor = cliente.OpenProvider(QStringLiteral("DtsPNmNcmov"), sql, p, {});
    EXPECT_EQ(cursor->FieldDefs(), campos);
    EXPECT_EQ(cursor->RecordCount(), total);
    QList<QList<Variant>> leidas;
    // Steps of 4 need not divide the total. The last read then returns just the rows that are
    // left, and the joined list must still equal the local one.
    for (qint64 k = 0; k < total; k += 4)
        leidas += cursor->FetchRows(k, 4);
    EXPECT_EQ(leidas, filas);
    // Back to the start and a jump: the stream opens again from the row asked for.
    EXPECT_EQ(cursor->FetchRows(1, 2), filas.mid(1, 2));
    // Asking for 5 rows from the last one gives that single row, and asking from the total gives
    // an empty list. Neither is an error.
    EXPECT_EQ(cursor->FetchRows(total - 1, 5), filas.mid(int(total) - 1));
    EXPECT_TRUE(cursor->FetchRows(total, 5).isEmpty());
    cursor.reset();
    EXPECT_TRUE(PoolLibre());
}

TEST_F(ServidorRed, UnaSeleccionCruzaSoloLasFilasQueSeLeenYLasYaLeidasNoSePidenOtraVez)
{
    const int total = 100000;
    Muchas(total);
    // The log is read again at each call, because lines are still being added while the test
    // waits. The spaces around the name keep longer names out.
    const auto flujos = [this] { return Registro().filter(QStringLiteral(" DtsPNmNcmov ")); };
    {
        rtl::TAjustesRed a = AjustesCliente();
        a.FilasPorPaquete = 500;
        // The first stream asks for 2000 rows and each later window is four times as large, so a
        // short look costs little and a full read needs few streams.
        a.FilasPorVentana = 2000;
        rtl::TServidorRemoto cliente(a);
        cliente.Ingresar(QStringLiteral("ana"), ClaveAna);
        auto cursor = cliente.OpenProvider(QStringLiteral("DtsPNmNcmov"), Seleccion, FechaMuchas(), {});
        ASSERT_EQ(cursor->RecordCount(), total);
        ASSERT_EQ(cursor->FetchRows(0, 1000).size(), 1000);
        // Back among the rows already read: from what the cursor kept.
        EXPECT_EQ(cursor->FetchRows(10, 5)[0][ColumnaValor].toDouble(), 11.0);
        // The loop starts again at row 0 although 1000 rows were read already. Those must come
        // from what the cursor kept, or the log would show another stream.
        qint64 esperada = 1;
        for (qint64 k = 0; k < total; k += 1000)
            for (const QList<Variant> &fila : cursor->FetchRows(k, 1000))
                ASSERT_EQ(fila[ColumnaValor].toDouble(), double(esperada++));
        EXPECT_EQ(esperada, total + 1);
    }
    // Four streams, each four times the window of the one before, and none again from the start.
    for (QDeadlineTimer plazo(30000); !plazo.hasExpired() && flujos().size() < 4;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const QStringList f = flujos();
    ASSERT_EQ(f.size(), 4) << f.join(u'\n').toStdString();
    // 2000, 8000 and 32000 make 42000 rows. The fourth window would be 128000, but 58000 rows are
    // left of the 100000.
    const QStringList ventanas{QStringLiteral("filas=2000 "), QStringLiteral("filas=8000 "), QStringLiteral("filas=32000 "),
                               QStringLiteral("filas=58000 ")};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(f[i].contains(ventanas[i])) << f[i].toStdString();
    EXPECT_TRUE(PoolLibre());
}

// Compares four ways to the same rows: in process, one message per value, compact bytes, and the
// client's own cursor. It does so for a plain selection and a grouped one.
TEST_F(ServidorRed, LasFilasCompactasSonLasDeUnMensajePorValorYLasDelProceso)
{
    TParams fecha;
    fecha.CreateParam(rtl::TFieldType::ftDateTime, QStringLiteral("FECPROC")).SetValue(Variant::fromDate(rtl::EncodeDate(2022, 1, 31)));
    const QString agrupada = TSentenciaAgrupada::Lineas(QStringLiteral("WHERE FEC_PROC = :FECPROC")).join(u'\n');
    for (const auto &[proveedor, texto] : {std::pair{QStringLiteral("DtsPNmNcmov"), Seleccion}, std::pair{QStringLiteral("DtsPMovAgrupado"), agrupada}}) {
        SCOPED_TRACE(proveedor.toStdString());
        QList<QList<Variant>> esperadas;
        {
            TQNmPncorDmr local(*db, TQNmPncorDmr::SesionFija(1, QStringLiteral("PRUEBA")));
            auto c = local.OpenProvider(proveedor, texto, fecha, {});
            esperadas = c->FetchRows(0, int(c->RecordCount()));
        }
        // With packets of 2 rows, at least 4 rows make sure there is more than one packet, so the
        // position of a later packet is checked too.
        ASSERT_GT(esperadas.size(), 3);
        // As a client of an earlier version asks (a message per value) and as ours does.
        for (const bool crudo : {false, true}) {
            SCOPED_TRACE(crudo ? "compactas" : "un mensaje por valor");
            auto stub = Stub();
            grpc::ClientContext c;
            c.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
            c.AddMetadata("authorization", "Bearer " + Token().toStdString());
            cnmpncor::ProveedorPeticion p;
            p.set_empresa(1);
            p.set_proveedor(proveedor.toStdString());
            p.set_texto(texto.toStdString());
            p.set_filas_por_paquete(2);
            p.set_crudo(crudo);
            for (const rtl::TParam &x : fecha)
                rtl::TConversionRed::Codificar(x, *p.add_parametros());
            auto lector = stub->AbrirProveedor(&c, p);
            QList<QList<Variant>> leidas;
            int campos = 0;
            for (cnmpncor::ProveedorMensaje m; lector->Read(&m);) {
                // The raw bytes do not bring their number of columns to this reader. It is taken
                // from the header, which has to arrive before the first packet.
                if (m.has_cabecera())
                    campos = m.cabecera().campos_size();
                if (!m.has_paquete())
                    continue;
                // Packets must follow one another without gaps: the first starts at row 0, the
                // second at 2, matching the rows gathered so far.
                EXPECT_EQ(m.paquete().primera_fila(), leidas.size());
                // A packet carries its rows in one form or the other: a compact one has no Fila
                // messages, and the loop over them below then adds nothing.
                EXPECT_EQ(m.paquete().filas_size() > 0, !crudo);
                for (const cnmpncor::Fila &f : m.paquete().filas())
                    leidas << rtl::TConversionRed::Decodificar(f);
                if (!crudo)
                    continue;
                const std::string &b = m.paquete().crudo();
                std::vector<rtl::TValorCrudo> v(static_cast<size_t>(campos));
                // Revisar goes over the whole packet with the announced rows and columns and gives
                // the offset where each row starts. It comes first because Leer then walks the
                // bytes through a bare pointer.
                for (qsizetype inicio : rtl::TFilasCrudas::Revisar(QByteArrayView(b), m.paquete().cuantas(), campos)) {
                    const char *q = b.data() + inicio;
                    QList<Variant> fila;
                    for (rtl::TValorCrudo &x : v) {
                        // Leer moves q on to the next value, so the columns have to be read in
                        // order, one call for each.
                        rtl::TFilasCrudas::Leer(q, x);
                        fila << rtl::TFilasCrudas::Variante(x);
                    }
                    leidas << fila;
                }
            }
            ASSERT_TRUE(lector->Finish().ok());
            EXPECT_EQ(leidas, esperadas);
        }
        // Our client, through the fields and straight from its packets.
        auto cliente = Cliente();
        auto cursor = cliente->OpenProvider(proveedor, texto, fecha, {});
        EXPECT_EQ(cursor->FetchRows(0, int(esperadas.size())), esperadas);
        QList<QList<Variant>> crudas;
        EXPECT_TRUE(cursor->ReadRaw(0, int(esperadas.size()), [&](const rtl::TValorCrudo *v) {
            QList<Variant> fila;
            // The callback receives a pointer without a length. The width is taken from the first
            // expected row, which the size check above guarantees to exist.
            for (qsizetype j = 0; j < esperadas[0].size(); ++j)
                fila << rtl::TFilasCrudas::Variante(v[j]);
            crudas << fila;
            return true;
        }));
        EXPECT_EQ(crudas, esperadas);
    }
}

TEST_F(ServidorRed, UnaVentanaVaciaOAlRevesSeRechaza)
{
    auto stub = Stub();
    // The end is not part of the window: 5 to 5 asks for no rows, 5 to 2 runs backwards, and 0 to
    // -1 has a negative end, which must not be read as having no limit.
    for (const auto &[primera, hasta] : {std::pair<qint64, qint64>{5, 5}, {5, 2}, {0, -1}}) {
        SCOPED_TRACE(std::to_string(primera) + ".." + std::to_string(hasta));
        grpc::ClientContext c;
        c.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
        c.AddMetadata("authorization", "Bearer " + Token().toStdString());
        cnmpncor::ProveedorPeticion p;
        p.set_empresa(1);
        p.set_proveedor("DtsPNmNcmov");
        p.set_texto(Seleccion.toStdString());
        p.set_primera_fila(primera);
        p.set_hasta_fila(hasta);
        for (const rtl::TParam &x : FechaMuchas())
            rtl::TConversionRed::Codificar(x, *p.add_parametros());
        auto lector = stub->AbrirProveedor(&c, p);
        cnmpncor::ProveedorMensaje m;
        // The messages do not matter here; they are read to the end so that Finish can give the
        // status.
        while (lector->Read(&m)) {
        }
        EXPECT_EQ(lector->Finish().error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    }
}

TEST_F(ServidorRed, LosMetodosRespondenComoEnProcesoYElModoTablaSeRechazaConSuRazon)
{
    auto cliente = Cliente();
    EXPECT_TRUE(cliente->Call(QStringLiteral("BuscarFechaServidor")).isDate());

    QList<Variant> divipol{Variant(QList<Variant>{qint32(TBdDemo::CodigoColombia)}), Variant(), QString()};
    TQNmPncorDmr local(*db, TQNmPncorDmr::SesionFija(1, QStringLiteral("PRUEBA")));
    // Call writes its reply into the argument list, so each side gets its own copy. Comparing the
    // results and then the lists covers both parts of the answer.
    QList<Variant> divipolLocal = divipol;
    EXPECT_EQ(cliente->Call(QStringLiteral("DiviPol"), divipol), local.Call(QStringLiteral("DiviPol"), divipolLocal));
    EXPECT_EQ(divipol, divipolLocal);

    QList<Variant> fuera{Variant(QList<Variant>{QStringLiteral("DELETE FROM NM_NCMOV")}), Variant(), QString()};
    // A statement that is not the module's is answered with 1 and a text in argument 2, not with
    // an exception. An unknown method, further down, does throw.
    EXPECT_EQ(cliente->Call(QStringLiteral("EjecutarSQL"), fuera).toInteger(), 1);
    EXPECT_TRUE(fuera[2].toString().contains(QStringLiteral("solo ejecuta"))) << fuera[2].toString().toStdString();

    QList<Variant> borrado = BorradoLog(1);
    EXPECT_EQ(cliente->Call(QStringLiteral("EjecutarSQL"), borrado).toInteger(), 0) << VarToStr(borrado[2]).toStdString();
    EXPECT_EQ(Entero(QStringLiteral("SELECT COUNT(*) FROM GN_LOGPR")), 0);

    QList<Variant> t{QString()};
    // The transaction methods exist and can be called, but they answer 1 and put the reason in
    // their single argument.
    EXPECT_EQ(cliente->Call(QStringLiteral("IniciarTransaccion"), t).toInteger(), 1);
    EXPECT_TRUE(t[0].toString().contains(QStringLiteral("modo tabla"))) << t[0].toString().toStdString();

    const QString m = Mensaje([&] { cliente->Call(QStringLiteral("Borrar"), t); });
    EXPECT_TRUE(m.contains(QStringLiteral("no tiene el método 'Borrar'"))) << m.toStdString();
    const QString p = Mensaje([&] { cliente->OpenProvider(QStringLiteral("DtsOtro"), SelectNcmov, {}, {}); });
    EXPECT_TRUE(p.contains(QStringLiteral("no tiene el proveedor 'DtsOtro'"))) << p.toStdString();
    // Here the provider is known and the text is not, so the message has to speak of the query and
    // not of the provider.
    const QString e = Mensaje([&] { cliente->OpenProvider(QStringLiteral("DtsPTemporal"), QStringLiteral("DELETE FROM NM_NCMOV"), {}, {}); });
    EXPECT_TRUE(e.contains(QStringLiteral("no es una de las consultas del módulo"))) << e.toStdString();
}

TEST_F(ServidorRed, SinTlsNoHayConexionYOtraAutoridadNoSeAcepta)
{
    rtl::TAjustesRed plano = AjustesCliente();
    plano.SinTls = true;
    plano.Plazo = std::chrono::seconds(30);
    rtl::TServidorRemoto sinTls(plano);
    EXPECT_TRUE(Mensaje([&] { sinTls.Ingresar(QStringLiteral("ana"), ClaveAna); }).contains(QStringLiteral("Se perdió la conexión")));

    rtl::TAjustesRed otra = AjustesCliente();
    // An authority that did not sign the server's certificate. The handshake fails on the client's
    // side, so the password is not sent.
    otra.CertificadoCA = pki->OtraCa();
    otra.Plazo = std::chrono::seconds(30);
    rtl::TServidorRemoto falsa(otra);
    EXPECT_TRUE(Mensaje([&] { falsa.Ingresar(QStringLiteral("ana"), ClaveAna); }).contains(QStringLiteral("Se perdió la conexión")));
    EXPECT_FALSE(falsa.Ingresado());

    // A plain-text server does not talk to a TLS client either.
    TOpcionesServidorRed o = Opciones();
    // The certificate and key are cleared as well, so this server has nothing with which it could
    // answer a TLS handshake.
    o.SinTls = true;
    o.Certificado.clear();
    o.ClavePrivada.clear();
    Iniciar(o);
    rtl::TAjustesRed tls = AjustesCliente();
    tls.Plazo = std::chrono::seconds(30);
    rtl::TServidorRemoto conTls(tls);
    EXPECT_FALSE(Mensaje([&] { conTls.Ingresar(QStringLiteral("ana"), ClaveAna); }).isEmpty());
    rtl::TAjustesRed local = AjustesCliente();
    // The counterpart of the failures above: with both sides in plain text the same user signs in,
    // so it was the mismatch that failed.
    local.SinTls = true;
    rtl::TServidorRemoto sinTlsLocal(local);
    sinTlsLocal.Ingresar(QStringLiteral("ana"), ClaveAna);
    EXPECT_TRUE(sinTlsLocal.Ingresado());
}

// Server options and client settings are checked against the same table, since the password would
// cross the network in clear if either side allowed a remote address.
TEST_F(ServidorRed, SinTlsSoloEnUnaDireccionLocal)
{
    const struct
    {
        const char *direccion;
        bool acepta;
    } casos[] = {{"127.0.0.1:0", true}, {"localhost:5000", true}, {"[::1]:5000", true}, {"127.1.2.3:5000", true},
                 {"0.0.0.0:5000", false}, {"10.0.0.7:5000", false}, {"[::]:5000", false}, {"servidor.corvena:5000", false},
                 {"127.0.0.1.example.com:5000", false}, {"128.0.0.1:5000", false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.direccion);
        TOpcionesServidorRed o = Opciones();
        o.Escuchar = QString::fromLatin1(c.direccion);
        o.SinTls = true;
        // Revisar gives an empty text when the options are acceptable. It is called without
        // starting a server, so the ports named in the table are not opened.
        EXPECT_EQ(o.Revisar().isEmpty(), c.acepta) << o.Revisar().toStdString();
        rtl::TAjustesRed a;
        a.Direccion = o.Escuchar;
        a.SinTls = true;
        // The client's constructor applies the rule itself and throws, before there is a call or a
        // password to send.
        const QString m = Mensaje([&] { rtl::TServidorRemoto r(a); });
        EXPECT_EQ(m.isEmpty(), c.acepta) << m.toStdString();
    }
    TOpcionesServidorRed o = Opciones();
    o.Certificado.clear();
    EXPECT_TRUE(o.Revisar().contains(QStringLiteral("solo atiende con TLS")));
    o = Opciones();
    o.Escuchar = QStringLiteral("127.0.0.1");
    EXPECT_TRUE(o.Revisar().contains(QStringLiteral("no es HOST:PUERTO")));
}

TEST_F(ServidorRed, UnaPeticionMalFormadaODemasiadoGrandeSeRechazaYElServidorSigue)
{
    const std::string token = "Bearer " + Token().toStdString();
    // A request that would be served as it is. Each case spoils one thing in it, so the code that
    // comes back belongs to that one change.
    const auto base = [] {
        cnmpncor::ProveedorPeticion p;
        p.set_empresa(1);
        p.set_proveedor("DtsPTemporal");
        p.set_texto(ListaEmpresas.toStdString());
        return p;
    };
    struct Caso
    {
        const char *nombre;
        std::function<void(cnmpncor::ProveedorPeticion &)> cambiar;
        grpc::StatusCode codigo;
    };
    // The two long texts meet different limits: 300 KiB fits in a message and is refused by the
    // server, while 5 MiB is stopped by gRPC. Company 65537 is 65536 + 1 and would become company
    // 1 if it were cut to 16 bits, so it has to be refused before being narrowed.
    const std::vector<Caso> casos = {
        {"valor sin tipo", [](auto &p) { p.add_parametros()->set_nombre("X"); p.mutable_parametros(0)->mutable_valor(); }, grpc::StatusCode::INVALID_ARGUMENT},
        {"parámetro sin valor", [](auto &p) { p.add_parametros()->set_nombre("X"); }, grpc::StatusCode::INVALID_ARGUMENT},
        {"parámetro sin nombre", [](auto &p) { p.add_parametros()->mutable_valor()->set_nulo(true); }, grpc::StatusCode::INVALID_ARGUMENT},
        {"tipo desconocido",
         [](auto &p) {
             auto *x = p.add_parametros();
             x->set_nombre("X");
             // The type travels as a plain number, so a value that names no field type can arrive
             // and has to be refused.
             x->set_tipo(99);
             x->mutable_valor()->set_nulo(true);
         },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"smallint fuera de rango",
         [](auto &p) {
             auto *x = p.add_parametros();
             x->set_nombre("X");
             // The message field is wider than the type it stands for: 70000 fits on the wire but
             // is above 32767, the largest smallint.
             x->mutable_valor()->set_smallint(70000);
         },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"arreglo muy anidado",
         [](auto &p) {
             auto *x = p.add_parametros();
             x->set_nombre("X");
             cnmpncor::Valor *v = x->mutable_valor();
             // Wraps a null in 20 arrays, one inside the other. Decoding nested values needs a
             // bound on depth, and this goes past it.
             for (int i = 0; i < 20; ++i)
                 v = v->mutable_arreglo()->add_valores();
             v->set_nulo(true);
         },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"parámetro repetido",
         [](auto &p) {
             for (int i = 0; i < 2; ++i) {
                 auto *x = p.add_parametros();
                 // X and x count as the same name, so the second is a repetition even though its
                 // bytes differ.
                 x->set_nombre(i ? "x" : "X");
                 x->mutable_valor()->set_nulo(true);
             }
         },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"demasiados parámetros",
         [](auto &p) {
             for (int i = 0; i < 600; ++i) {
                 auto *x = p.add_parametros();
                 x->set_nombre("P" + std::to_string(i));
                 x->mutable_valor()->set_nulo(true);
             }
         },
         grpc::StatusCode::INVALID_ARGUMENT},
        {"texto demasiado largo", [](auto &p) { p.set_texto("SELECT '" + std::string(300 * 1024, 'x') + "'"); }, grpc::StatusCode::INVALID_ARGUMENT},
        {"mensaje mayor que el límite", [](auto &p) { p.set_texto(std::string(5 * 1024 * 1024, ' ')); }, grpc::StatusCode::RESOURCE_EXHAUSTED},
        {"primera fila negativa", [](auto &p) { p.set_primera_fila(-1); }, grpc::StatusCode::INVALID_ARGUMENT},
        {"proveedor desconocido", [](auto &p) { p.set_proveedor("DtsOtro"); }, grpc::StatusCode::FAILED_PRECONDITION},
        {"empresa fuera de rango", [](auto &p) { p.set_empresa(65537); }, grpc::StatusCode::PERMISSION_DENIED},
    };
    auto stub = Stub();
    // With a forged token the same requests are refused for the session, before anything of them is read.
    for (const std::string &autorizacion : {token, std::string("Bearer falsificado")}) {
        const bool valido = autorizacion == token;
        for (const Caso &c : casos) {
            SCOPED_TRACE(std::string(c.nombre) + (valido ? "" : " (token falso)"));
            cnmpncor::ProveedorPeticion p = base();
            c.cambiar(p);
            grpc::ClientContext ctx;
            ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
            ctx.AddMetadata("authorization", autorizacion);
            auto lector = stub->AbrirProveedor(&ctx, p);
            cnmpncor::ProveedorMensaje m;
            int mensajes = 0;
            while (lector->Read(&m))
                mensajes += m.has_latido() ? 0 : 1;
            const grpc::Status s = lector->Finish();
            const bool antesDelServidor = c.codigo == grpc::StatusCode::RESOURCE_EXHAUSTED; // gRPC's own message limit
            // With a false token the expected code becomes UNAUTHENTICATED, whatever is wrong in
            // the request. The oversized message keeps its own code, because gRPC refuses it
            // before the server looks at the token.
            EXPECT_EQ(s.error_code(), valido || antesDelServidor ? c.codigo : grpc::StatusCode::UNAUTHENTICATED) << s.error_message();
            EXPECT_EQ(mensajes, 0);
        }
        // Methods: an argument without type, too many arguments.
        for (int caso = 0; caso < 2; ++caso) {
            cnmpncor::MetodoPeticion p;
            p.set_empresa(1);
            p.set_metodo("DiviPol");
            // The first pass sends one argument with no type. The second sends 40, so that their
            // number is past the bound too.
            for (int i = 0; i < (caso ? 40 : 1); ++i)
                p.add_argumentos();
            grpc::ClientContext ctx;
            ctx.AddMetadata("authorization", autorizacion);
            cnmpncor::MetodoRespuesta r;
            EXPECT_EQ(stub->LlamarMetodo(&ctx, p, &r).error_code(),
                      valido ? grpc::StatusCode::INVALID_ARGUMENT : grpc::StatusCode::UNAUTHENTICATED);
        }
    }
    EXPECT_TRUE(PoolLibre());
    EXPECT_EQ(Cliente()->OpenProvider(QStringLiteral("DtsPTemporal"), ListaEmpresas, {}, {})->RecordCount(), 1);
}

TEST_F(ServidorRed, UnClienteQueSeVaEnMedioDelFlujoDevuelveLaConexionAlPool)
{
    // Far more rows than are read below, so the stream is still unfinished when the client leaves
    // it.
    Muchas(200000);
    auto cliente = Cliente();
    auto cursor = cliente->OpenProvider(QStringLiteral("DtsPNmNcmov"), Seleccion, FechaMuchas(), {});
    EXPECT_EQ(cursor->RecordCount(), 200000);
    EXPECT_EQ(cursor->FetchRows(0, 10).size(), 10);
    // Its rows are kept for it: the open stream holds no connection.
    EXPECT_TRUE(PoolLibre());
    cursor.reset();

    // Gone without a word: the call's context is simply dropped.
    {
        auto stub = Stub();
        auto ctx = std::make_unique<grpc::ClientContext>();
        ctx->AddMetadata("authorization", "Bearer " + Token().toStdString());
        cnmpncor::ProveedorPeticion p;
        p.set_empresa(1);
        p.set_proveedor("DtsPNmNcmov");
        p.set_texto(Seleccion.toStdString());
        for (const rtl::TParam &x : FechaMuchas())
            rtl::TConversionRed::Codificar(x, *p.add_parametros());
        auto lector = stub->AbrirProveedor(ctx.get(), p);
        cnmpncor::ProveedorMensaje m;
        ASSERT_TRUE(lector->Read(&m));
        // Cancelled after a first message has arrived, so the server is known to be at work on the
        // call. The context is declared before the reader and therefore outlives it, as gRPC
        // requires.
        ctx->TryCancel();
        while (lector->Read(&m)) {
        }
        (void)lector->Finish();
    }
    EXPECT_TRUE(PoolLibre());
}

TEST_F(ServidorRed, UnLatidoQueDiceBastaDetieneLaConsulta)
{
    // The server works until its latido tells it to stop.
    TQNmPncorDmr::SetAntesDeLeer([](const rtl::IAppServer::TLatido &latido) {
        // The wait has no limit of its own. It ends when latido returns false, so a stop that did
        // not reach the server would leave the connection taken and fail the pool check.
        while (latido())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    const auto quitar = qScopeGuard([] { TQNmPncorDmr::SetAntesDeLeer({}); });
    auto cliente = Cliente();
    std::atomic<int> latidos{0};
    EXPECT_THROW(cliente->OpenProvider(QStringLiteral("DtsPNmNcmov"), Seleccion, FechaMuchas(), [&] {
        ++latidos;
        // Returning false at the first beat asks for the stop. The count of 1 below shows that the
        // client does not ask again after that answer.
        return false;
    }),
                 rtl::EConsultaDetenida);
    EXPECT_EQ(latidos, 1);
    EXPECT_TRUE(PoolLibre(60));
    EXPECT_TRUE(Registro().join(u'\n').contains(QStringLiteral("estado=CANCELLED")));
}

TEST_F(ServidorRed, UnServidorQueSeDetieneEnMedioDelFlujoSeNombra)
{
    Muchas(200000);
    auto cliente = Cliente();
    auto cursor = cliente->OpenProvider(QStringLiteral("DtsPNmNcmov"), Seleccion, FechaMuchas(), {});
    ASSERT_EQ(cursor->FetchRows(0, 10).size(), 10);
    // Zero leaves the open calls no time to finish, so the stream is cut while rows are still
    // pending.
    servidor->Detener(std::chrono::milliseconds(0));
    const QString m = Mensaje([&] {
        // Rows that had already reached the client may still be delivered after the stop. The loop
        // goes on towards the end, and the error comes at the first read that needs the server.
        for (qint64 k = 10; k < 200000; k += 1000)
            cursor->FetchRows(k, 1000);
    });
    EXPECT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.contains(Direccion()) || m.contains(QStringLiteral("DtsPNmNcmov"))) << m.toStdString();
}

TEST_F(ServidorRed, UnFlujoQuePasaLaDuracionMaximaSigueEnOtroDesdeLaFilaQueFaltaba)
{
    TOpcionesServidorRed o = Opciones();
    // Short enough for the first stream to pass it during the test while the client holds back its
    // reading.
    o.PlazoMaximo = std::chrono::seconds(2);
    Iniciar(o);
    // One stream for all the rows, which the client holds open past the server's longest call.
    rtl::TAjustesRed a = AjustesCliente();
    // With no window the client keeps a single stream for all the rows, instead of ending one and
    // opening the next before the limit.
    a.FilasPorVentana = 0;
    auto cliente = std::make_unique<rtl::TServidorRemoto>(a);
    cliente->Ingresar(QStringLiteral("ana"), ClaveAna);
    const int total = 60000;
    Muchas(total);
    auto cursor = cliente->OpenProvider(QStringLiteral("DtsPNmNcmov"), Seleccion, FechaMuchas(), {});
    ASSERT_EQ(cursor->FetchRows(0, 10).size(), 10);
    // Until the server has cut the first stream at its longest call.
    const auto cortado = [this] { return Registro().join(u'\n').contains(QStringLiteral("DtsPNmNcmov estado=CANCELLED")); };
    for (QDeadlineTimer plazo(30000); !plazo.hasExpired() && !cortado();)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Without this the reads below could be served by the first stream, and the continuation would
    // not be tested.
    ASSERT_TRUE(cortado());
    // Rows 0 to 9 were read before the cut, so the next is row 10, which holds 11.
    qint64 esperada = 11;
    // Starts at 10, 5010 and so on up to 55010, where 4990 rows remain. A new stream that began
    // one row early or late would break the count at once.
    for (qint64 k = 10; k < total; k += 5000)
        for (const QList<Variant> &fila : cursor->FetchRows(k, 5000))
            ASSERT_EQ(fila[ColumnaValor].toDouble(), double(esperada++));
    EXPECT_EQ(esperada, total + 1);
}

TEST_F(ServidorRed, ElRegistroTieneUnaLineaPorLlamadaSinClavesNiTokens)
{
    const QString token = Token();
    auto cliente = Cliente();
    cliente->Call(QStringLiteral("BuscarFechaServidor"));
    cliente->OpenProvider(QStringLiteral("DtsPTemporal"), ListaEmpresas, {}, {})->FetchRows(0, 10);
    rtl::TServidorRemoto errado(AjustesCliente());
    (void)Mensaje([&] { errado.Ingresar(QStringLiteral("ana"), QStringLiteral("clave-equivocada-9")); });
    // Dropping the client signs it out, which writes the Salir line checked below. The log has to
    // be read after this.
    cliente.reset();
    const QString todo = Registro().join(u'\n');
    EXPECT_FALSE(todo.contains(ClaveAna));
    EXPECT_FALSE(todo.contains(QStringLiteral("clave-equivocada-9")));
    EXPECT_FALSE(todo.contains(token));
    EXPECT_TRUE(todo.contains(QStringLiteral("LlamarMetodo usuario=ANA empresa=1 BuscarFechaServidor estado=OK")));
    EXPECT_TRUE(todo.contains(QStringLiteral("AbrirProveedor usuario=ANA empresa=1 DtsPTemporal filas=1 estado=OK")));
    // A failed sign-in is logged with the name as it was typed and no company, while calls with a
    // session carry the stored name, ANA.
    EXPECT_TRUE(todo.contains(QStringLiteral("Ingresar usuario=ana empresa=- estado=UNAUTHENTICATED")));
    EXPECT_TRUE(todo.contains(QStringLiteral("Salir usuario=ANA")));
}

// Names a caller chooses cannot forge a field, a line or a terminal sequence of the log.
TEST_F(ServidorRed, LosNombresDelClienteLleganAlRegistroEscapados)
{
    // Holds a space with a false field, a line break followed by what looks like another entry, a
    // terminal sequence that clears the screen, the Unicode line separator and a backslash.
    const QString forjado = QStringLiteral("ana estado=OK\n2030-01-01 Ingresar usuario=admin\x1b[2J\u2028\\");
    rtl::TServidorRemoto errado(AjustesCliente());
    (void)Mensaje([&] { errado.Ingresar(forjado, QStringLiteral("clave-equivocada-9")); });
    auto cliente = Cliente();
    (void)Mensaje([&] { cliente->Call(QStringLiteral("Borrar\r\nOK")); });
    (void)Mensaje([&] { cliente->OpenProvider(QStringLiteral("Dts\tOtro"), SelectNcmov, {}, {}); });
    cliente.reset();
    const QStringList lineas = Registro();
    const QString todo = lineas.join(u'\n');
    // A space becomes \x20 and a line break \x0a; U+2028 does not fit in two digits and takes the
    // form with braces. The backslash is escaped as well, as \x5c, so a name cannot imitate an
    // escape that the log itself wrote.
    EXPECT_TRUE(todo.contains(QStringLiteral("Ingresar usuario=ana\\x20estado=OK\\x0a2030-01-01\\x20Ingresar\\x20usuario=admin"
                                             "\\x1b[2J\\u{2028}\\x5c empresa=-")))
        << todo.toStdString();
    EXPECT_TRUE(todo.contains(QStringLiteral("Borrar\\x0d\\x0aOK estado=")));
    EXPECT_TRUE(todo.contains(QStringLiteral("Dts\\x09Otro estado=")));
    for (const QString &l : lineas) {
        // Looks at the lines one by one, since the joined text has line breaks of its own. The
        // next check makes sure that the false date did not begin a line.
        EXPECT_FALSE(l.contains(u'\n') || l.contains(u'\r') || l.contains(QChar(0x1b)) || l.contains(QChar(0x2028))) << l.toStdString();
        EXPECT_FALSE(l.startsWith(u"2030")) << l.toStdString();
    }
}

} // namespace
