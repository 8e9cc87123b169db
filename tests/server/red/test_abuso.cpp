// Callers that try to starve, lock out or outlast the others, over loopback.

#include "servidorreddeprueba.h"

#include "platform/core/text.h"
#include "platform/red/conversionred.h"
#include "server/qnmpncordmr.h"

#include <QScopeGuard>
#include <QSqlQuery>

#include <atomic>
#include <thread>
#include <vector>

using prueba::ClaveAna;
using prueba::Mensaje;
using rtl::Variant;

namespace {

class Abuso : public prueba::PruebaServidorRed
{
protected:
    /// A call that a token holder makes over and over, and that always answers the same bytes.
    grpc::Status DiviPol(cnmpncor::ServidorNmPncor::Stub &stub, const QString &pStToken, std::string &pRespuesta,
                         std::chrono::milliseconds pPlazo = std::chrono::seconds(10))
    {
        grpc::ClientContext c;
        c.set_deadline(std::chrono::system_clock::now() + pPlazo);
        c.AddMetadata("authorization", "Bearer " + pStToken.toStdString());
        cnmpncor::MetodoPeticion p;
        p.set_empresa(1);
        p.set_metodo("DiviPol");
        for (const Variant &a : QList<Variant>{Variant(QList<Variant>{qint32(169)}), Variant(), QString()})
            rtl::TConversionRed::Codificar(a, *p.add_argumentos());
        cnmpncor::MetodoRespuesta r;
        const grpc::Status s = stub.LlamarMetodo(&c, p, &r);
        pRespuesta = r.SerializeAsString();
        return s;
    }

    static grpc::Status Ingresar(cnmpncor::ServidorNmPncor::Stub &stub, const QString &pStUsuario, const QString &pStClave,
                                 const std::multimap<std::string, std::string> &pCabeceras = {},
                                 std::chrono::milliseconds pPlazo = std::chrono::seconds(30))
    {
        grpc::ClientContext c;
        c.set_deadline(std::chrono::system_clock::now() + pPlazo);
        for (const auto &[k, v] : pCabeceras)
            c.AddMetadata(k, v);
        cnmpncor::IngresarPeticion p;
        p.set_usuario(pStUsuario.toStdString());
        p.set_clave(pStClave.toStdString());
        cnmpncor::IngresarRespuesta r;
        return stub.Ingresar(&c, p, &r);
    }

    QStringList OrigenesFallidos()
    {
        QStringList r;
        rtl::TParams sin;
        QSqlQuery q = db->Execute(QStringLiteral("SELECT COD_FALL FROM GN_FALLO WHERE TIP_FALL = 'O' ORDER BY COD_FALL"), sin);
        while (q.next())
            r << q.value(0).toString();
        return r;
    }
};

// Sign-ins hash and wait out their brake apart from the calls: a flood of wrong passwords
// leaves a token holder its answers, the same bytes as on an idle server.
TEST_F(Abuso, UnaAvalanchaDeIngresosNoDejaSinRespuestaAQuienTieneSesion)
{
    const QString token = Token();
    auto stub = Stub();
    std::string enReposo;
    ASSERT_TRUE(DiviPol(*stub, token, enReposo).ok());

    std::atomic<bool> fin{false};
    std::atomic<int> rechazados{0};
    std::vector<std::jthread> avalancha;
    for (int i = 0; i < 24; ++i)
        avalancha.emplace_back([&, i] {
            auto propio = Stub();
            for (int n = 0; !fin; ++n)
                if (!Ingresar(*propio, QStringLiteral("n%1x%2").arg(i).arg(n), QStringLiteral("no-es-la-clave")).ok())
                    ++rechazados;
        });
    int llamadas = 0, atendidas = 0;
    const auto hasta = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < hasta) {
        std::string r;
        const grpc::Status s = DiviPol(*stub, token, r, std::chrono::seconds(2));
        ++llamadas;
        if (s.ok() && r == enReposo)
            ++atendidas;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    fin = true;
    avalancha.clear();
    EXPECT_GT(rechazados.load(), 24) << "the flood never got going";
    EXPECT_GE(atendidas * 100, llamadas * 95) << atendidas << " of " << llamadas;
}

// An address is slowed past its failures, never refused: behind one proxy every user shares it.
TEST_F(Abuso, VeinteIngresosFallidosConNombresInventadosNoNieganLaClaveDeOtro)
{
    TOpcionesServidorRed o = Opciones();
    o.Limites.Freno = std::chrono::milliseconds(50);
    Iniciar(o);
    auto stub = Stub();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Ingresar(*stub, QStringLiteral("inv%1").arg(i), QStringLiteral("cualquier-cosa")).error_code(),
                  grpc::StatusCode::UNAUTHENTICATED);
    const grpc::Status s = Ingresar(*stub, QStringLiteral("ana"), ClaveAna);
    EXPECT_TRUE(s.ok()) << s.error_message();
}

// X-Forwarded-For is the word of a trusted proxy only: anyone else could name any address.
TEST_F(Abuso, LaDireccionReenviadaSoloSeCreeDeUnProxyConfiable)
{
    const std::multimap<std::string, std::string> cabecera = {{"x-forwarded-for", "203.0.113.9, 10.0.0.5"}};
    const struct
    {
        const char *caso;
        QStringList proxies;
        QString origen;
    } casos[] = {
        {"sin proxies", {}, QStringLiteral("ipv4:127.0.0.1")},
        {"otro proxy", {QStringLiteral("192.0.2.1")}, QStringLiteral("ipv4:127.0.0.1")},
        {"el par", {QStringLiteral("127.0.0.1")}, QStringLiteral("ipv4:10.0.0.5")},
        {"el par y el balanceador", {QStringLiteral("127.0.0.0/8"), QStringLiteral("10.0.0.0/24")},
         QStringLiteral("ipv4:203.0.113.9")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        TOpcionesServidorRed o = Opciones();
        o.ProxiesConfiables = c.proxies;
        Iniciar(o);
        db->ExecSQL(QStringLiteral("DELETE FROM GN_FALLO"));
        auto stub = Stub();
        EXPECT_EQ(Ingresar(*stub, QStringLiteral("nadie"), QStringLiteral("cualquier-cosa"), cabecera).error_code(),
                  grpc::StatusCode::UNAUTHENTICATED);
        EXPECT_EQ(OrigenesFallidos(), QStringList{c.origen});
    }
    // What no proxy writes leaves the last address believed.
    TOpcionesServidorRed o = Opciones();
    o.ProxiesConfiables = {QStringLiteral("127.0.0.1")};
    Iniciar(o);
    db->ExecSQL(QStringLiteral("DELETE FROM GN_FALLO"));
    auto stub = Stub();
    Ingresar(*stub, QStringLiteral("nadie"), QStringLiteral("cualquier-cosa"), {{"x-forwarded-for", "no-es-una-direccion"}});
    EXPECT_EQ(OrigenesFallidos(), QStringList{QStringLiteral("ipv4:127.0.0.1")});
    o.ProxiesConfiables = {QStringLiteral("10.0.0.0/33")};
    EXPECT_TRUE(o.Revisar().contains(QStringLiteral("no es una dirección ni una red"))) << o.Revisar().toStdString();
}

// Past the sign-ins in course the next is refused at once, and a call with a token is still served.
TEST_F(Abuso, PasadosLosIngresosEnCursoElSiguienteSeRechazaYLasLlamadasSiguen)
{
    TOpcionesServidorRed o = Opciones();
    o.MaxIngresos = 1;
    o.Limites.FallosAntesDeFrenar = 0;
    o.Limites.Freno = std::chrono::milliseconds(3000);
    Iniciar(o);
    const QString token = Token();
    std::atomic<bool> fin{false};
    std::jthread frenado([&] {
        auto propio = Stub();
        while (!fin)
            Ingresar(*propio, QStringLiteral("ana"), QStringLiteral("no-es-la-clave"));
    });
    auto stub = Stub();
    grpc::Status s;
    const auto hasta = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.error_code() != grpc::StatusCode::RESOURCE_EXHAUSTED && std::chrono::steady_clock::now() < hasta)
        s = Ingresar(*stub, QStringLiteral("beto"), QStringLiteral("no-es-la-clave"));
    fin = true;
    EXPECT_EQ(s.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED) << s.error_message();
    EXPECT_TRUE(QString::fromStdString(s.error_message()).contains(QStringLiteral("todos los ingresos que admite")));
    std::string r;
    EXPECT_TRUE(DiviPol(*stub, token, r).ok());
}

// A stream whose client never reads keeps its rows in its spool, not a database connection:
// four of them leave the pool free, a sign-in goes through and another user is served.
TEST_F(Abuso, CuatroFlujosQueNadieLeeNoRetienenConexiones)
{
    // The default pool, and room for a loaded machine while the four read their rows at once.
    TOpcionesServidorRed o = Opciones();
    o.Conexiones = TOpcionesServidorRed{}.Conexiones;
    o.EsperaConexion = std::chrono::seconds(30);
    Iniciar(o);
    Muchas(100000);
    const QString token = Token();
    TAcceso(*db, TAcceso::TLimites{}, TAcceso::TCostoClave::MinimoParaPruebas()).CrearUsuario(QStringLiteral("carla"), ClaveAna, {1});
    std::vector<std::unique_ptr<grpc::ClientContext>> contextos;
    std::vector<std::unique_ptr<grpc::ClientReader<cnmpncor::ProveedorMensaje>>> flujos;
    std::vector<std::unique_ptr<cnmpncor::ServidorNmPncor::Stub>> stubs;
    for (int i = 0; i < 4; ++i) {
        stubs.push_back(Stub());
        contextos.push_back(std::make_unique<grpc::ClientContext>());
        contextos.back()->AddMetadata("authorization", "Bearer " + token.toStdString());
        cnmpncor::ProveedorPeticion p;
        p.set_empresa(1);
        p.set_proveedor("DtsPNmNcmov");
        p.set_texto(prueba::Seleccion.toStdString());
        for (const rtl::TParam &x : prueba::FechaMuchas())
            rtl::TConversionRed::Codificar(x, *p.add_parametros());
        flujos.push_back(stubs.back()->AbrirProveedor(contextos.back().get(), p));
    }
    // Each stream has begun; once the pool is free again every one has read its rows.
    for (auto &f : flujos) {
        cnmpncor::ProveedorMensaje m;
        while (f->Read(&m) && m.has_latido()) {
        }
        ASSERT_TRUE(m.has_cabecera());
        EXPECT_EQ(m.cabecera().total(), 100000);
    }
    EXPECT_TRUE(PoolLibre(60));
    auto stub = Stub();
    const grpc::Status s = Ingresar(*stub, QStringLiteral("carla"), ClaveAna, {}, std::chrono::seconds(5));
    EXPECT_TRUE(s.ok()) << s.error_message();
    std::string r, enReposo;
    ASSERT_TRUE(DiviPol(*stub, token, enReposo).ok());
    auto carla = Cliente(QStringLiteral("carla"), ClaveAna);
    EXPECT_EQ(carla->OpenProvider(QStringLiteral("DtsPNmNcmov"), prueba::Seleccion, prueba::FechaMuchas(), {})->RecordCount(), 100000);
    for (auto &c : contextos)
        c->TryCancel();
}

// A read past --plazo-max is stopped in the engine, not only as a call: its connection is free again
// within two seconds of the limit and serves the next call.
TEST_F(Abuso, UnaLecturaQuePasaElPlazoMaximoSeDetieneEnLaBase)
{
    TOpcionesServidorRed o = Opciones();
    o.PlazoMaximo = std::chrono::seconds(1);
    Iniciar(o);
    Muchas(1000);
    const auto inicio = std::chrono::steady_clock::now();
    // The statement starts after the call's end: the engine's first check stops it.
    TQNmPncorDmr::SetAntesDeLeer([&](const rtl::IAppServer::TLatido &) { std::this_thread::sleep_until(inicio + std::chrono::milliseconds(2500)); });
    const auto quitar = qScopeGuard([] { TQNmPncorDmr::SetAntesDeLeer({}); });
    auto ana = Cliente();
    EXPECT_FALSE(Mensaje([&] { ana->OpenProvider(QStringLiteral("DtsPNmNcmov"), prueba::Seleccion, prueba::FechaMuchas(), {}); })
                     .isEmpty());
    TQNmPncorDmr::SetAntesDeLeer({});
    EXPECT_TRUE(PoolLibre(4));
    EXPECT_TRUE(Registro().join(u'\n').contains(QStringLiteral("DtsPNmNcmov estado=CANCELLED")));
    EXPECT_EQ(Cliente()->OpenProvider(QStringLiteral("DtsPNmNcmov"), prueba::Seleccion, prueba::FechaMuchas(), {})->RecordCount(), 1000);
}

} // namespace
