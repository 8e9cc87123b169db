#include "server/red/servidorred.h"

#include "db/bdpostgres.h"
#include "platform/core/archivoacotado.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/red/conversionred.h"
#include "platform/red/filascrudas.h"
#include "platform/red/servidorremoto.h"
#include "platform/sql/sdatabase.h"
#include "server/cursorpasada.h"
#include "server/qnmpncordmr.h"
#include "server/red/puestos.h"
#include "server/red/volcado.h"

#include "cnmpncor.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/resource_quota.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QScopeGuard>
#include <QUrl>
#include <QSqlQuery>

#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>
#include <mutex>

using rtl::T;
using namespace std::chrono_literals;

namespace {

/// A refusal with its gRPC status, raised while serving and answered as that status.
struct ERechazo
{
    grpc::StatusCode Codigo;
    QString Mensaje;
};

[[noreturn]] void rechazar(grpc::StatusCode pCodigo, const QString &pStMensaje) { throw ERechazo{pCodigo, pStMensaje}; }

grpc::Status estado(const ERechazo &r) { return grpc::Status(r.Codigo, r.Mensaje.toStdString()); }

const char *nombreEstado(grpc::StatusCode c)
{
    switch (c) {
    case grpc::StatusCode::OK: return "OK";
    case grpc::StatusCode::CANCELLED: return "CANCELLED";
    case grpc::StatusCode::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
    case grpc::StatusCode::DEADLINE_EXCEEDED: return "DEADLINE_EXCEEDED";
    case grpc::StatusCode::PERMISSION_DENIED: return "PERMISSION_DENIED";
    case grpc::StatusCode::RESOURCE_EXHAUSTED: return "RESOURCE_EXHAUSTED";
    case grpc::StatusCode::FAILED_PRECONDITION: return "FAILED_PRECONDITION";
    case grpc::StatusCode::UNAUTHENTICATED: return "UNAUTHENTICATED";
    case grpc::StatusCode::UNAVAILABLE: return "UNAVAILABLE";
    case grpc::StatusCode::INTERNAL: return "INTERNAL";
    default: return "ERROR";
    }
}

QString leerPem(const QString &pStRuta, const QString &pStQue)
{
    const std::optional<QByteArray> leido = rtl::LeerArchivoAcotado(pStRuta, 1024 * 1024, pStQue);
    if (!leido)
        throw rtl::Exception(T("No se puede leer %1 «%2»: no existe").arg(pStQue, pStRuta));
    const QByteArray &b = *leido;
    if (!b.contains("-----BEGIN "))
        throw rtl::Exception(T("%1 «%2» no está en formato PEM").arg(pStQue, pStRuta));
    return QString::fromLatin1(b);
}

// A caller's name as a log field: no name forges a field, a line or a terminal sequence.
QString campoDeRegistro(const QString &pStTexto) { return rtl::Escapado(pStTexto, true); }

/// What a call knows of itself, for its line in the log.
struct TLinea
{
    explicit TLinea(QString pStMetodo) : Metodo(std::move(pStMetodo)) { Reloj.start(); }
    QString Metodo;
    QString Usuario = QStringLiteral("-");
    QString Empresa = QStringLiteral("-");
    QString Detalle;
    QElapsedTimer Reloj;
};

// Many clients on one SQLite file: in its rollback journal a stream's open read would hold
// every sign-in's write back until it ends; with the write-ahead log readers and the writer
// do not wait for each other. The mode stays with the file.
void modoWal(const rtl::SConnectionSettings &pAjustes)
{
    rtl::SDatabase db(pAjustes);
    db.Open();
    rtl::TParams sin;
    QSqlQuery q = db.Execute(QStringLiteral("PRAGMA journal_mode = WAL"), sin);
    if (!q.next() || q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
        throw rtl::Exception(T("La base de datos SQLite %1 no admite el registro de escritura anticipada (WAL), que el servidor "
                               "necesita para atender a varios clientes a la vez")
                                 .arg(pAjustes.Database));
}

// Many users share the server: it starts only when its reads can run as the role that sees the
// module's tables and not its users and sessions.
void rolDeLecturas(const rtl::SConnectionSettings &pAjustes)
{
    rtl::SDatabase db(pAjustes);
    db.Open();
    QSqlDatabase c = db.Connection();
    const TRevisionRolProveedores r = TBdPostgres::RevisarRolProveedores(c);
    if (!r.apta)
        throw rtl::Exception(T("El servidor no arranca: %1").arg(r.mensaje));
}

/// Work to run later, all on one thread: a sign-in's brake waits here without holding a thread of its own.
class TDemoras
{
public:
    TDemoras() : m_hilo([this](std::stop_token t) { correr(t); }) {}
    /// Runs what is still waiting at once, so that no call is left unanswered.
    ~TDemoras()
    {
        m_hilo.request_stop();
        m_hilo.join();
    }
    void Despues(std::chrono::milliseconds pDemora, std::function<void()> pTarea)
    {
        {
            std::lock_guard l(m_mutex);
            m_tareas.emplace(std::chrono::steady_clock::now() + pDemora, std::move(pTarea));
        }
        m_cambio.notify_one();
    }

private:
    void correr(std::stop_token pAlto)
    {
        std::unique_lock l(m_mutex);
        for (;;) {
            const bool alto = pAlto.stop_requested();
            if (alto && m_tareas.empty())
                return;
            if (!m_tareas.empty() && (alto || m_tareas.begin()->first <= std::chrono::steady_clock::now())) {
                auto tarea = std::move(m_tareas.begin()->second);
                m_tareas.erase(m_tareas.begin());
                l.unlock();
                tarea();
                l.lock();
                continue;
            }
            if (m_tareas.empty())
                m_cambio.wait(l, pAlto, [this] { return !m_tareas.empty(); });
            else
                m_cambio.wait_until(l, pAlto, m_tareas.begin()->first, [] { return false; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable_any m_cambio;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_tareas;
    std::jthread m_hilo;
};

/// The peer's address of a gRPC peer text ("ipv4:10.0.0.7:51234", "ipv6:[::1]:51234"); null when it is none.
QHostAddress direccionDe(const QString &pStPar)
{
    QString t = QUrl::fromPercentEncoding(pStPar.toLatin1());
    if (t.startsWith(u"ipv4:"))
        t = t.mid(5).section(u':', 0, 0);
    else if (t.startsWith(u"ipv6:"))
        t = t.mid(5).section(u']', 0, 0).remove(u'[');
    else
        return {};
    return QHostAddress(t);
}

using TRedes = QList<QPair<QHostAddress, int>>;

/// The networks of the proxies' setting; raises rtl::Exception naming the first that is none.
TRedes redesDe(const QStringList &pLista)
{
    TRedes r;
    for (const QString &e : pLista) {
        const QString t = rtl::Trim(e);
        QPair<QHostAddress, int> red = QHostAddress::parseSubnet(t);
        if (red.first.isNull()) {
            const QHostAddress una(t);
            if (una.isNull())
                throw rtl::Exception(T("«%1» de --proxies-confiables no es una dirección ni una red").arg(campoDeRegistro(t)));
            red = {una, una.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        r << red;
    }
    return r;
}

bool enRedes(const QHostAddress &pDir, const TRedes &pRedes)
{
    for (const auto &red : pRedes)
        if (pDir.isInSubnet(red))
            return true;
    return false;
}

/// Where a sign-in comes from: the peer, or, from a trusted proxy, the nearest address of
/// X-Forwarded-For that is no trusted proxy. Each proxy appends the address it saw, so only
/// the entries after the last untrusted one are the proxies' own word.
QString origenDe(const grpc::ServerContextBase &ctx, const TRedes &pProxies)
{
    const QString par = QString::fromStdString(ctx.peer());
    QHostAddress dir = direccionDe(par);
    if (pProxies.isEmpty() || dir.isNull() || !enRedes(dir, pProxies))
        return par;
    QStringList saltos;
    const auto rango = ctx.client_metadata().equal_range("x-forwarded-for");
    for (auto it = rango.first; it != rango.second; ++it)
        saltos << QString::fromLatin1(it->second.data(), qsizetype(it->second.size())).split(u',');
    for (qsizetype i = saltos.size() - 1; i >= 0 && enRedes(dir, pProxies); --i) {
        const QHostAddress anterior(rtl::Trim(saltos[i]));
        if (anterior.isNull())
            break; // what a proxy would not write: the last address believed stands
        dir = anterior;
    }
    return dir.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("ipv6:[%1]").arg(dir.toString())
                                                           : QStringLiteral("ipv4:%1").arg(dir.toString());
}

} // namespace

QString TOpcionesServidorRed::Revisar() const
{
    if (rtl::TAjustesRed::Host(Escuchar).isEmpty())
        return T("La dirección de --escuchar «%1» no es HOST:PUERTO").arg(Escuchar);
    if (SinTls && !rtl::TAjustesRed::EsLoopback(Escuchar))
        return T("--sin-tls solo se acepta para escuchar en una dirección local (127.0.0.1, ::1, localhost), no en %1: "
                 "fuera de ella el servidor exige TLS (--certificado y --clave-privada)")
            .arg(Escuchar);
    if (!SinTls && (rtl::Trim(Certificado).isEmpty() || rtl::Trim(ClavePrivada).isEmpty()))
        return T("Faltan --certificado y --clave-privada: el servidor solo atiende con TLS");
    if (Conexiones < 1 || ConexionesIngreso < 1 || MaxVolcado < 1 || MaxIngresos < 1 || MaxFlujos < 1 || MaxFlujosPorUsuario < 1 ||
        MaxMensaje < 1024 || PlazoMaximo.count() < 1)
        return T("Los límites del servidor deben ser positivos");
    try {
        redesDe(ProxiesConfiables);
    } catch (const rtl::Exception &e) {
        return e.message();
    }
    return QString();
}

// The sign-in is served by callback: it queues on the sign-in connections and its answer waits out
// its brake on a timer, so that neither a worker thread nor a connection of the calls is held.
class TServicio final : public cnmpncor::ServidorNmPncor::WithCallbackMethod_Ingresar<cnmpncor::ServidorNmPncor::Service>
{
public:
    TServicio(const TOpcionesServidorRed &pOpciones, TPuestos &pPuestos, TPuestos &pIngresos, TServidorRed::TRegistro pRegistro)
        : m_op(pOpciones), m_proxies(redesDe(pOpciones.ProxiesConfiables)), m_puestos(pPuestos), m_ingresos(pIngresos),
          m_registro(std::move(pRegistro))
    {
    }

    grpc::ServerUnaryReactor *Ingresar(grpc::CallbackServerContext *ctx, const cnmpncor::IngresarPeticion *p,
                                       cnmpncor::IngresarRespuesta *r) override
    {
        grpc::ServerUnaryReactor *reactor = ctx->DefaultReactor();
        auto linea = std::make_shared<TLinea>(QStringLiteral("Ingresar"));
        const auto responder = [this, reactor, linea](const grpc::Status &s) {
            registrar(*linea, s);
            reactor->Finish(s);
        };
        const grpc::Status admitida = estadoDe([&] {
            const QString usuario = QString::fromStdString(p->usuario());
            linea->Usuario = campoDeRegistro(usuario.left(64));
            if (usuario.size() > 128 || p->clave().size() > 1024)
                rechazar(grpc::StatusCode::INVALID_ARGUMENT, T("El usuario o la clave son demasiado largos"));
            if (m_ingresosEnCurso.fetch_add(1) >= m_op.MaxIngresos) {
                --m_ingresosEnCurso;
                rechazar(grpc::StatusCode::RESOURCE_EXHAUSTED,
                         T("El servidor atiende ya todos los ingresos que admite a la vez: intente de nuevo en un momento"));
            }
        });
        if (!admitida.ok()) {
            responder(admitida);
            return reactor;
        }
        const auto hasta = std::chrono::system_clock::now() + m_op.EsperaConexion;
        m_ingresos.PorTurno().Ejecutar([this, ctx, p, r, hasta, responder, origen = origenDe(*ctx, m_proxies)](TPuesto::TObjetos &o) {
            std::chrono::milliseconds demora{0};
            const grpc::Status s = estadoDe([&] {
                if (ctx->IsCancelled() || std::chrono::system_clock::now() > std::min(hasta, ctx->deadline()))
                    rechazar(grpc::StatusCode::RESOURCE_EXHAUSTED, T("El servidor está ocupado: el ingreso no se atendió a tiempo"));
                QString token;
                try {
                    token = o.Acceso.Ingresar(QString::fromStdString(p->usuario()), QString::fromStdString(p->clave()), origen,
                                              demora);
                } catch (const EAccesoNegado &e) {
                    rechazar(grpc::StatusCode::UNAUTHENTICATED, e.message());
                }
                const std::optional<TSesionAcceso> sesion = o.Acceso.Validar(token);
                if (!sesion)
                    rechazar(grpc::StatusCode::UNAUTHENTICATED, T("La sesión no quedó abierta"));
                r->set_token(token.toStdString());
                r->set_expira_ms(sesion->Expira.toMSecsSinceEpoch());
                for (qint16 e : sesion->Empresas)
                    r->add_empresas(e);
            });
            m_demoras.Despues(demora, [this, s, responder] {
                --m_ingresosEnCurso;
                responder(s);
            });
        });
        return reactor;
    }

    grpc::Status Salir(grpc::ServerContext *ctx, const cnmpncor::SalirPeticion *, cnmpncor::SalirRespuesta *) override
    {
        TLinea linea(QStringLiteral("Salir"));
        return servir(ctx, linea, [&] {
            const QString token = tokenDe(ctx);
            TPuestos::TReserva reserva = tomar(ctx);
            reserva.Puesto()
                .Ejecutar([&](TPuesto::TObjetos &o) {
                    const TSesionAcceso s = sesion(o, token, linea);
                    o.Acceso.Salir(token);
                })
                .get();
        });
    }

    grpc::Status LlamarMetodo(grpc::ServerContext *ctx, const cnmpncor::MetodoPeticion *p, cnmpncor::MetodoRespuesta *r) override
    {
        TLinea linea(QStringLiteral("LlamarMetodo"));
        return servir(ctx, linea, [&] {
            const QString metodo = QString::fromStdString(p->metodo());
            linea.Detalle = campoDeRegistro(metodo.left(64));
            const QString token = tokenDe(ctx);
            // The session first: nothing of a request is read for a caller without one.
            TPuestos::TReserva reserva = tomar(ctx);
            TSesionServidor s = sesionValida(reserva.Puesto(), token, p->empresa(), linea);
            s.Limite = limiteDe(ctx);
            if (metodo.size() > 64 || p->argumentos_size() > 16)
                rechazar(grpc::StatusCode::INVALID_ARGUMENT, T("Petición de método demasiado grande"));
            QList<rtl::Variant> args;
            try {
                for (const cnmpncor::Valor &v : p->argumentos())
                    args << rtl::TConversionRed::Decodificar(v);
            } catch (const rtl::Exception &e) {
                rechazar(grpc::StatusCode::INVALID_ARGUMENT, T("%1: %2").arg(metodo, e.message()));
            }
            for (const rtl::Variant &a : args)
                if (a.isArray() && a.toArray().size() > m_op.MaxParametros)
                    rechazar(grpc::StatusCode::INVALID_ARGUMENT, T("%1: demasiados valores en un argumento").arg(metodo));
            const rtl::Variant resultado =
                reserva.Puesto().Ejecutar([&](TPuesto::TObjetos &o) { return o.Dmr.Call(s, metodo, args); }).get();
            rtl::TConversionRed::Codificar(resultado, *r->mutable_resultado());
            for (const rtl::Variant &a : args)
                rtl::TConversionRed::Codificar(a, *r->add_argumentos());
        });
    }

    grpc::Status AbrirProveedor(grpc::ServerContext *ctx, const cnmpncor::ProveedorPeticion *p,
                                grpc::ServerWriter<cnmpncor::ProveedorMensaje> *escritor) override
    {
        TLinea linea(QStringLiteral("AbrirProveedor"));
        qint64 enviadas = 0;
        return servir(ctx, linea, [&] {
            const QString proveedor = QString::fromStdString(p->proveedor());
            linea.Detalle = campoDeRegistro(proveedor.left(64));
            const QString token = tokenDe(ctx);
            // The session first: nothing of a request is read for a caller without one.
            std::optional<TPuestos::TReserva> reserva = tomar(ctx);
            TPuesto &puesto = reserva->Puesto();
            TSesionServidor s = sesionValida(puesto, token, p->empresa(), linea);
            s.Limite = limiteDe(ctx);
            const TFlujoDeUsuario flujo(*this, s.Usuario);
            if (proveedor.size() > 64 || p->texto().size() > size_t(m_op.MaxTexto) || p->parametros_size() > m_op.MaxParametros)
                rechazar(grpc::StatusCode::INVALID_ARGUMENT, T("%1: petición demasiado grande").arg(proveedor));
            if (p->primera_fila() < 0)
                rechazar(grpc::StatusCode::INVALID_ARGUMENT, T("%1: primera fila negativa").arg(proveedor));
            if (p->hasta_fila() < 0 || (p->hasta_fila() > 0 && p->hasta_fila() <= p->primera_fila()))
                rechazar(grpc::StatusCode::INVALID_ARGUMENT, T("%1: ninguna fila entre la primera y la última pedidas").arg(proveedor));
            rtl::TParams params;
            try {
                params = rtl::TConversionRed::Parametros(p->parametros());
            } catch (const rtl::Exception &e) {
                rechazar(grpc::StatusCode::INVALID_ARGUMENT, T("%1: %2").arg(proveedor, e.message()));
            }
            const QString texto = QString::fromStdString(p->texto());
            const int porPaquete = std::clamp(p->filas_por_paquete() > 0 ? p->filas_por_paquete() : 500, 1, 65536);

            std::unique_ptr<rtl::IProviderCursor> cursor;
            // The cursor reads on the connection's thread and goes there.
            const auto soltarCursor = [&] {
                if (cursor)
                    puesto.Ejecutar([&](TPuesto::TObjetos &) { cursor.reset(); }).wait();
            };
            const auto soltar = qScopeGuard(soltarCursor);
            std::atomic<bool> detener{false};
            cnmpncor::ProveedorMensaje latido;
            latido.mutable_latido();
            // Heartbeats while the connection works; a client gone or stopping stops it.
            const auto esperar = [&](auto &futuro) {
                while (futuro.wait_for(100ms) == std::future_status::timeout)
                    if (ctx->IsCancelled() || !escritor->Write(latido))
                        detener = true;
                if (detener || ctx->IsCancelled())
                    rechazar(grpc::StatusCode::CANCELLED, T("%1: consulta detenida").arg(proveedor));
            };
            auto abierto = puesto.Ejecutar([&](TPuesto::TObjetos &o) {
                cursor = o.Dmr.OpenProvider(s, proveedor, texto, params, [&detener] { return !detener.load(); });
            });
            try {
                esperar(abierto);
                abierto.get();
            } catch (const rtl::EConsultaDetenida &) {
                rechazar(grpc::StatusCode::CANCELLED, T("%1: consulta detenida").arg(proveedor));
            }

            cnmpncor::ProveedorMensaje cabecera;
            for (const rtl::TFieldDef &c : cursor->FieldDefs())
                rtl::TConversionRed::Codificar(c, *cabecera.mutable_cabecera()->add_campos());
            const qint64 total = cursor->RecordCount();
            cabecera.mutable_cabecera()->set_total(total);
            const size_t tope = size_t(m_op.MaxMensaje) / 2; // packets stay well under the message limit
            const bool crudo = p->crudo();

            // Rows the grouping already holds go straight from its spool, on this thread and at the client's
            // pace: the connection goes back to the pool at once, and nothing more is kept for the stream.
            if (const std::shared_ptr<rtl::SSqlCursor> pasada = PasadaDe(*cursor)) {
                soltarCursor();
                reserva.reset();
                enviar(ctx, escritor, cabecera);
                // Packets are made a few at a time and sent after: the spool is not held while a client is slow.
                std::vector<cnmpncor::ProveedorMensaje> hechos;
                for (qint64 fila = p->primera_fila(); fila < total;) {
                    empaquetar(*pasada, fila, std::min(total, fila + porPaquete), porPaquete, tope, crudo, detener,
                               [&](cnmpncor::ProveedorMensaje &&m) { hechos.push_back(std::move(m)); });
                    if (hechos.empty())
                        break;
                    for (const cnmpncor::ProveedorMensaje &m : hechos) {
                        enviar(ctx, escritor, m);
                        const qint64 filas = crudo ? m.paquete().cuantas() : m.paquete().filas_size();
                        enviadas += filas;
                        fila += filas;
                    }
                    hechos.clear();
                }
                linea.Detalle += T(" filas=%1").arg(enviadas);
                return;
            }
            enviar(ctx, escritor, cabecera);

            // The connection's thread reads the rows at the database's pace into the spool, and this one
            // sends them at the client's: the connection goes back to the pool once they are read. A client
            // that asks for a window of rows makes the statement read no further.
            const qint64 hasta = p->hasta_fila() > 0 ? std::min<qint64>(total, p->hasta_fila()) : total;
            TVolcado volcado(m_op.MaxVolcado);
            // A stream reads each row once: a client going back asks for a new one.
            cursor->SoloHaciaAdelante();
            auto leido = puesto.Ejecutar([&](TPuesto::TObjetos &) {
                try {
                    empaquetar(*cursor, p->primera_fila(), hasta, porPaquete, tope, crudo, detener,
                               [&](cnmpncor::ProveedorMensaje &&m) { volcado.Agregar(std::move(m)); });
                    cursor.reset();
                    volcado.Terminar();
                } catch (...) {
                    cursor.reset();
                    volcado.Terminar(std::current_exception());
                }
                // Read: the connection serves other calls while the client takes its rows.
                reserva.reset();
            });
            const auto esperarLectura = qScopeGuard([&] {
                detener = true;
                leido.wait();
            });
            for (cnmpncor::ProveedorMensaje m;;) {
                const TVolcado::TTurno turno = volcado.Siguiente(m, 100ms);
                if (turno == TVolcado::TTurno::Fin)
                    break;
                if (turno == TVolcado::TTurno::Nada) {
                    enviar(ctx, escritor, latido);
                    continue;
                }
                enviar(ctx, escritor, m);
                enviadas += crudo ? m.paquete().cuantas() : m.paquete().filas_size();
            }
            if (const std::exception_ptr error = volcado.Error()) {
                try {
                    std::rethrow_exception(error);
                } catch (const EVolcadoLleno &e) {
                    rechazar(grpc::StatusCode::RESOURCE_EXHAUSTED, T("%1: %2").arg(proveedor, e.message()));
                }
            }
            linea.Detalle += T(" filas=%1").arg(enviadas);
        });
    }

private:
    // Rows [pInFila, pInHasta) in packets of up to `pInPorPaquete` rows and about `pInTope` bytes, each
    // to `pEmitir`, until the last or until `pDetener`: compact where the client asked so, and straight
    // from the cursor's own values where it keeps them. Raises as the cursor and `pEmitir` do.
    template <class Emitir>
    static void empaquetar(rtl::IProviderCursor &pCursor, qint64 pInFila, qint64 pInHasta, int pInPorPaquete, size_t pInTope,
                           bool pBoCrudo, const std::atomic<bool> &pDetener, Emitir &&pEmitir)
    {
        const int campos = int(pCursor.FieldDefs().size());
        qint64 fila = pInFila;
        cnmpncor::ProveedorMensaje m;
        int enPaquete = 0;
        size_t bytes = 0; // of the packet's rows, each with its tag and length
        const auto nuevo = [&] {
            m = cnmpncor::ProveedorMensaje();
            m.mutable_paquete()->set_primera_fila(fila);
            enPaquete = 0;
            bytes = 0;
        };
        const auto cerrar = [&] {
            if (enPaquete > 0) {
                if (pBoCrudo)
                    m.mutable_paquete()->set_cuantas(enPaquete);
                pEmitir(std::move(m));
            }
            nuevo();
        };
        const auto agregada = [&](size_t pInBytes) {
            ++fila;
            ++enPaquete;
            bytes = pInBytes;
            if (enPaquete >= pInPorPaquete || bytes > pInTope)
                cerrar();
        };
        nuevo();
        while (fila < pInHasta && !pDetener) {
            const qint64 antes = fila;
            const int n = int(std::min<qint64>(pInPorPaquete, pInHasta - fila));
            const bool crudas = pBoCrudo && pCursor.ReadRaw(fila, n, [&](const rtl::TValorCrudo *v) {
                std::string &b = *m.mutable_paquete()->mutable_crudo();
                rtl::TFilasCrudas::Poner(b, v, campos);
                agregada(b.size());
                return !pDetener;
            });
            if (!crudas) {
                for (const QList<rtl::Variant> &f : pCursor.FetchRows(fila, n)) {
                    if (pBoCrudo) {
                        std::string &b = *m.mutable_paquete()->mutable_crudo();
                        rtl::TFilasCrudas::Poner(b, f);
                        agregada(b.size());
                    } else {
                        cnmpncor::Fila *nueva = m.mutable_paquete()->add_filas();
                        rtl::TConversionRed::Codificar(f, *nueva);
                        agregada(bytes + nueva->ByteSizeLong() + 6);
                    }
                }
            }
            if (fila - antes < n)
                break; // past the last row
        }
        cerrar();
    }

    static void enviar(grpc::ServerContext *ctx, grpc::ServerWriter<cnmpncor::ProveedorMensaje> *escritor,
                       const cnmpncor::ProveedorMensaje &m)
    {
        if (ctx->IsCancelled() || !escritor->Write(m))
            rechazar(grpc::StatusCode::CANCELLED, T("el cliente se fue"));
    }

    template <class F>
    static grpc::Status estadoDe(F &&f)
    {
        try {
            f();
        } catch (const ERechazo &r) {
            return estado(r);
        } catch (const rtl::Exception &e) {
            // The in-process server's refusal, which the client raises as it reads.
            return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, e.message().toStdString());
        } catch (const std::exception &) {
            return grpc::Status(grpc::StatusCode::INTERNAL, "Error interno del servidor");
        }
        return grpc::Status::OK;
    }

    template <class F>
    grpc::Status servir(grpc::ServerContext *ctx, TLinea &linea, F &&f)
    {
        const TVigilado vigilado(*this, ctx);
        const grpc::Status s = estadoDe(std::forward<F>(f));
        registrar(linea, s);
        return s;
    }

    void registrar(const TLinea &l, const grpc::Status &s)
    {
        if (!m_registro)
            return;
        m_registro(QStringLiteral("%1 %2 usuario=%3 empresa=%4%5 estado=%6 ms=%7")
                       .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), l.Metodo, l.Usuario, l.Empresa,
                            l.Detalle.isEmpty() ? QString() : QStringLiteral(" ") + l.Detalle,
                            QString::fromLatin1(nombreEstado(s.error_code())))
                       .arg(l.Reloj.elapsed()));
    }

    TPuestos::TReserva tomar(grpc::ServerContext *ctx)
    {
        const auto hasta = std::min(ctx->deadline(), std::chrono::system_clock::now() + m_op.EsperaConexion);
        std::optional<TPuestos::TReserva> r = m_puestos.Tomar(hasta);
        if (!r)
            rechazar(grpc::StatusCode::RESOURCE_EXHAUSTED, T("El servidor está ocupado: ninguna conexión quedó libre a tiempo"));
        return std::move(*r);
    }

    static QString tokenDe(grpc::ServerContext *ctx)
    {
        const auto &m = ctx->client_metadata();
        const auto it = m.find("authorization");
        if (it == m.end())
            rechazar(grpc::StatusCode::UNAUTHENTICATED, T("Falta la sesión: ingrese primero"));
        const std::string_view v(it->second.data(), it->second.size());
        if (!v.starts_with("Bearer ") || v.size() > 512 || v.size() <= 7)
            rechazar(grpc::StatusCode::UNAUTHENTICATED, T("La sesión no es válida"));
        return QString::fromLatin1(v.substr(7).data(), qsizetype(v.size() - 7));
    }

    static TSesionAcceso sesion(TPuesto::TObjetos &o, const QString &pStToken, TLinea &linea)
    {
        std::optional<TSesionAcceso> s = o.Acceso.Validar(pStToken);
        if (!s)
            rechazar(grpc::StatusCode::UNAUTHENTICATED, T("La sesión no es válida o ya venció: ingrese de nuevo"));
        linea.Usuario = s->Usuario;
        return *s;
    }

    static qint16 empresaDe(qint32 pInEmpresa, const TSesionAcceso &s, TLinea &linea)
    {
        linea.Empresa = QString::number(pInEmpresa);
        if (pInEmpresa < -32768 || pInEmpresa > 32767 || !s.Empresas.contains(qint16(pInEmpresa)))
            rechazar(grpc::StatusCode::PERMISSION_DENIED,
                     T("El usuario %1 no tiene acceso a la empresa %2").arg(s.Usuario).arg(pInEmpresa));
        return qint16(pInEmpresa);
    }

    // One open stream of a user, counted while it lives; past the user's bound the call is refused.
    struct TFlujoDeUsuario
    {
        TFlujoDeUsuario(TServicio &pDe, const QString &pStUsuario) : De(pDe), Usuario(pStUsuario)
        {
            std::lock_guard l(De.m_flujosMutex);
            int &n = De.m_flujosDe[Usuario];
            if (n >= De.m_op.MaxFlujosPorUsuario) {
                rechazar(grpc::StatusCode::RESOURCE_EXHAUSTED,
                         T("El usuario %1 ya tiene %2 consultas abiertas, las que admite el servidor a la vez")
                             .arg(Usuario)
                             .arg(De.m_op.MaxFlujosPorUsuario));
            }
            ++n;
        }
        ~TFlujoDeUsuario()
        {
            std::lock_guard l(De.m_flujosMutex);
            if (--De.m_flujosDe[Usuario] == 0)
                De.m_flujosDe.erase(Usuario);
        }
        TFlujoDeUsuario(const TFlujoDeUsuario &) = delete;
        TFlujoDeUsuario &operator=(const TFlujoDeUsuario &) = delete;
        TServicio &De;
        QString Usuario;
    };

    // Where the call's statements stop: a second after the call itself ends, at the client's deadline
    // or at PlazoMaximo, so that the call is cut first and its statement does not outlive it.
    std::chrono::steady_clock::time_point limiteDe(grpc::ServerContext *ctx) const
    {
        const auto ahora = std::chrono::steady_clock::now();
        auto limite = ahora + m_op.PlazoMaximo;
        const auto plazoCliente = ctx->deadline();
        if (plazoCliente != std::chrono::system_clock::time_point::max())
            limite = std::min(limite, ahora + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  plazoCliente - std::chrono::system_clock::now()));
        return limite + 1s;
    }

    // The server's session of a call: the user's, on a company granted to the user.
    static TSesionServidor sesionValida(TPuesto &pPuesto, const QString &pStToken, qint32 pInEmpresa, TLinea &linea)
    {
        return pPuesto
            .Ejecutar([&](TPuesto::TObjetos &o) {
                const TSesionAcceso s = sesion(o, pStToken, linea);
                return TSesionServidor{empresaDe(pInEmpresa, s, linea), s.Usuario, s.Empresas, true};
            })
            .get();
    }

    // A call past PlazoMaximo is cancelled, whatever deadline its client set: a client that
    // stops reading would otherwise hold a connection of the pool for ever.
    struct TVigilado
    {
        TVigilado(TServicio &pDe, grpc::ServerContext *ctx) : De(pDe), Ctx(ctx)
        {
            std::lock_guard l(De.m_vigiaMutex);
            De.m_vigilados.emplace(Ctx, std::chrono::steady_clock::now() + De.m_op.PlazoMaximo);
        }
        ~TVigilado()
        {
            std::lock_guard l(De.m_vigiaMutex);
            De.m_vigilados.erase(Ctx);
        }
        TServicio &De;
        grpc::ServerContext *Ctx;
    };

    void vigilar(std::stop_token pAlto)
    {
        std::unique_lock l(m_vigiaMutex);
        while (!pAlto.stop_requested()) {
            const auto ahora = std::chrono::steady_clock::now();
            for (const auto &[ctx, limite] : m_vigilados)
                if (limite < ahora)
                    ctx->TryCancel();
            m_vigiaCv.wait_for(l, pAlto, 500ms, [] { return false; });
        }
    }

    const TOpcionesServidorRed &m_op;
    const TRedes m_proxies;
    TPuestos &m_puestos;
    TPuestos &m_ingresos;
    TServidorRed::TRegistro m_registro;
    std::atomic<int> m_ingresosEnCurso{0};
    std::mutex m_vigiaMutex;
    std::condition_variable_any m_vigiaCv;
    std::map<grpc::ServerContext *, std::chrono::steady_clock::time_point> m_vigilados;
    std::mutex m_flujosMutex;
    std::map<QString, int> m_flujosDe; // open provider streams by user
    std::jthread m_vigia{[this](std::stop_token t) { vigilar(t); }};
    TDemoras m_demoras;
};

struct TServidorRed::TImpl
{
    TOpcionesServidorRed Opciones;
    std::unique_ptr<TPuestos> Puestos;
    std::unique_ptr<TPuestos> Ingresos;
    std::unique_ptr<TServicio> Servicio;
    std::unique_ptr<grpc::Server> Servidor;
    int Puerto = 0;
    std::once_flag Detenido;
};

TServidorRed::TServidorRed(const TOpcionesServidorRed &pOpciones, TRegistro pRegistro) : m_impl(std::make_unique<TImpl>())
{
    m_impl->Opciones = pOpciones;
    const TOpcionesServidorRed &o = m_impl->Opciones;
    if (const QString problema = o.Revisar(); !problema.isEmpty())
        throw rtl::Exception(problema);
    std::shared_ptr<grpc::ServerCredentials> credenciales;
    if (o.SinTls) {
        credenciales = grpc::InsecureServerCredentials();
    } else {
        grpc::SslServerCredentialsOptions ssl(GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE);
        ssl.pem_key_cert_pairs.push_back({leerPem(o.ClavePrivada, T("la clave privada")).toStdString(),
                                          leerPem(o.Certificado, T("el certificado")).toStdString()});
        credenciales = grpc::SslServerCredentials(ssl);
    }
    if (rtl::Trim(o.Bd.DriverName).toUpper() == u"SQLITE")
        modoWal(o.Bd);
    else if (rtl::Trim(o.Bd.DriverName).toUpper() == u"PG")
        rolDeLecturas(o.Bd);
    // A read builds no row that its answer could not carry.
    rtl::SConnectionSettings bd = o.Bd;
    bd.MaxRowBytes = o.MaxMensaje;
    m_impl->Puestos = std::make_unique<TPuestos>(bd, o.Conexiones, o.Limites);
    m_impl->Ingresos = std::make_unique<TPuestos>(o.Bd, o.ConexionesIngreso, o.Limites);
    m_impl->Servicio = std::make_unique<TServicio>(o, *m_impl->Puestos, *m_impl->Ingresos, std::move(pRegistro));

    grpc::ServerBuilder b;
    b.AddListeningPort(rtl::Trim(o.Escuchar).toStdString(), credenciales, &m_impl->Puerto);
    b.RegisterService(m_impl->Servicio.get());
    b.SetMaxReceiveMessageSize(o.MaxMensaje);
    b.SetMaxSendMessageSize(o.MaxMensaje);
    b.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, o.MaxFlujos);
    b.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 20000);
    b.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10000);
    b.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 10000);
    // Without this a second server may bind the same port, and the kernel splits the connections between them.
    b.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    // Threads bound the calls served at once; a few more answer the refusals.
    grpc::ResourceQuota cuota("cnmpncor-servidor");
    cuota.SetMaxThreads(o.MaxFlujos + 4);
    b.SetResourceQuota(cuota);
    m_impl->Servidor = b.BuildAndStart();
    if (!m_impl->Servidor || m_impl->Puerto == 0)
        throw rtl::Exception(T("No se puede escuchar en %1").arg(o.Escuchar));
}

TServidorRed::~TServidorRed() { Detener(); }

int TServidorRed::Puerto() const { return m_impl->Puerto; }

void TServidorRed::Esperar() { m_impl->Servidor->Wait(); }

void TServidorRed::Detener(std::chrono::milliseconds pGracia)
{
    std::call_once(m_impl->Detenido, [&] { m_impl->Servidor->Shutdown(std::chrono::system_clock::now() + pGracia); });
}

int TServidorRed::ConexionesLibres() const { return m_impl->Puestos->Libres(); }
