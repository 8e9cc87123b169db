/*
 * Reaches the application server over gRPC: Ingresar obtains a session token, which OpenProvider
 * and Call require and send with each request, and Salir gives it up. Call is one request and one
 * answer. OpenProvider returns a cursor that reads rows from a stream in windows, keeps recent
 * packets in memory and opens a new stream when the rows wanted are not at hand. The cursor has
 * its own share of the channel and its own token and settings, so it does not need the object that
 * made it. Failures reach the caller as EDatabaseError.
 */
#include "platform/red/servidorremoto.h"

#include "platform/core/archivoacotado.h"

#include "platform/core/inifile.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/red/conversionred.h"
#include "platform/red/filascrudas.h"

#include "cnmpncor.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QFile>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace rtl {

// Held by shared_ptr in the server object and in every cursor, so the channel lasts until the last
// of them goes.
struct TServidorRemoto::TCanal
{
    std::shared_ptr<grpc::Channel> Canal;
    std::unique_ptr<cnmpncor::ServidorNmPncor::Stub> Stub;
};

namespace {

// Text kept out of the process's other strings, wiped when it goes.
void borrar(QByteArray &b)
{
    // Qt byte arrays share their storage. Detaching first means that the zeros do not reach
    // another holder of the same bytes, such as a cursor that copied the session's token.
    if (!b.isEmpty() && !b.isDetached())
        b.detach();
    std::fill(b.begin(), b.end(), '\0');
    b.clear();
}

// gRPC takes a deadline as a point in time, not a duration, so this is called anew for each
// request.
std::chrono::system_clock::time_point limite(std::chrono::milliseconds pPlazo)
{
    return std::chrono::system_clock::now() + pPlazo;
}

/// The failure of a call, as the client's caller sees it: what failed and why.
[[noreturn]] void fallo(const grpc::Status &s, const QString &pStDireccion, const QString &pStQue)
{
    const QString razon = QString::fromStdString(s.error_message());
    // Callers test for ok first; an OK status would fall to the default and be told as a refusal.
    switch (s.error_code()) {
    case grpc::StatusCode::UNAVAILABLE:
        throw EDatabaseError(T("Se perdió la conexión con el servidor de aplicaciones %1 (%2): %3").arg(pStDireccion, pStQue, razon));
    case grpc::StatusCode::DEADLINE_EXCEEDED:
        throw EDatabaseError(T("El servidor de aplicaciones %1 no respondió a tiempo (%2)").arg(pStDireccion, pStQue));
    case grpc::StatusCode::UNAUTHENTICATED:
        throw EDatabaseError(T("El servidor de aplicaciones %1 no acepta la sesión (%2): %3").arg(pStDireccion, pStQue, razon));
    case grpc::StatusCode::PERMISSION_DENIED:
        throw EDatabaseError(T("El servidor de aplicaciones %1 negó el acceso (%2): %3").arg(pStDireccion, pStQue, razon));
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
        throw EDatabaseError(T("El servidor de aplicaciones %1 está ocupado o el mensaje es muy grande (%2): %3").arg(pStDireccion, pStQue, razon));
    case grpc::StatusCode::CANCELLED:
        // The client's own stop raises EConsultaDetenida where it stops; this one is the server's.
        throw EDatabaseError(T("El servidor de aplicaciones %1 interrumpió %2: %3").arg(pStDireccion, pStQue, razon));
    case grpc::StatusCode::FAILED_PRECONDITION:
        // The server's own refusal, as it would read in process.
        throw EDatabaseError(razon);
    default:
        throw EDatabaseError(T("El servidor de aplicaciones %1 rechazó %2: %3").arg(pStDireccion, pStQue, razon));
    }
}

/// Rows of one provider request, read from a server stream as FetchRows or ReadRaw ask.
/// The packets read stay, as they came, from the first row kept to the last read.
class TCursorRemoto : public IProviderCursor
{
public:
    // Sends nothing yet: Abrir has to follow before there are fields, a row count or rows.
    TCursorRemoto(std::shared_ptr<TServidorRemoto::TCanal> pCanal, const TAjustesRed &pAjustes, QByteArray pToken,
                  cnmpncor::ProveedorPeticion pPeticion)
        : m_canal(std::move(pCanal)), m_ajustes(pAjustes), m_token(std::move(pToken)), m_peticion(std::move(pPeticion))
    {
        m_peticion.set_crudo(true);
    }
    ~TCursorRemoto() override
    {
        // The stream is cancelled and finished here, while the context and the reader both still
        // exist.
        cerrar();
        borrar(m_token);
    }

    // Starts a stream at pInDesde and reads up to its header, leaving the rows for leerPaquete. It
    // serves the first opening and each later one, whether to go on after the kept rows or to jump
    // elsewhere. pLatido is called for each heartbeat before the header, and returning false stops
    // the query.
    void Abrir(qint64 pInDesde, const IAppServer::TLatido &pLatido)
    {
        cerrar();
        // Reading on from the last row kept widens the window; anything else starts it again.
        const bool sigue = m_abierto && pInDesde == finGuardado();
        // With 1000 rows per window, reading straight on asks for 1000, 4000, 16000 and so on, so
        // a short look costs little and a full read needs few streams. The limit of 2^40 keeps the
        // product from overflowing. A setting of 0 means no windows.
        m_ventana = sigue && m_ventana > 0 ? std::min<qint64>(m_ventana * 4, qint64(1) << 40) : m_ajustes.FilasPorVentana;
        if (!sigue) {
            // Kept packets have to follow one another without gaps, so after a jump the old ones
            // cannot stay.
            m_guardados.clear();
            m_bytes = 0;
        }
        m_peticion.set_primera_fila(pInDesde);
        // The end is exclusive, and 0 asks for all rows to the last.
        m_peticion.set_hasta_fila(m_ventana > 0 ? pInDesde + m_ventana : 0);
        // A ClientContext serves a single call, so each stream gets a new one. It has to outlive
        // the reader made from it.
        m_contexto = std::make_unique<grpc::ClientContext>();
        m_contexto->set_deadline(limite(m_ajustes.PlazoFlujo));
        m_contexto->AddMetadata("authorization", "Bearer " + m_token.toStdString());
        m_lector = m_canal->Stub->AbrirProveedor(m_contexto.get(), m_peticion);
        cnmpncor::ProveedorMensaje m;
        for (;;) {
            if (!m_lector->Read(&m))
                terminar();
            if (m.has_latido()) {
                // Later openings pass an empty pLatido, so only the first can be stopped this way.
                if (pLatido && !pLatido()) {
                    m_contexto->TryCancel();
                    cerrar();
                    throw EConsultaDetenida(T("%1: consulta detenida por el usuario").arg(proveedor()));
                }
                continue;
            }
            if (!m.has_cabecera())
                protocolo(T("llegaron filas antes de la cabecera"));
            break;
        }
        QList<TFieldDef> campos;
        for (const cnmpncor::Campo &c : m.cabecera().campos())
            campos << TConversionRed::Decodificar(c);
        const qint64 total = m.cabecera().total();
        if (total < 0)
            protocolo(T("cuenta de filas negativa"));
        // A reopened stream has to describe the same rows as the first; otherwise kept packets and
        // new ones would be mixed from different results.
        if (m_abierto && (total != m_total || campos != m_campos))
            throw EDatabaseError(T("%1: las filas cambiaron en el servidor mientras se leían").arg(proveedor()));
        m_campos = campos;
        m_total = total;
        m_abierto = true;
        m_siguiente = pInDesde;
        // The last window may be short: with 2500 rows in all, a window of 4000 from row 1000 ends
        // at 2500. leerPaquete compares against this to tell a finished window from a cut stream.
        m_hasta = m_ventana > 0 ? std::min(m_total, pInDesde + m_ventana) : m_total;
        // When reading on, the oldest kept packet still sets the base.
        if (m_guardados.empty())
            m_base = pInDesde;
    }

    QList<TFieldDef> FieldDefs() const override { return m_campos; }
    qint64 RecordCount() const override { return m_total; }

    QList<QList<Variant>> FetchRows(qint64 firstRow, int maxRows) override
    {
        QList<QList<Variant>> r;
        if (firstRow < 0 || maxRows <= 0 || firstRow >= m_total)
            return r;
        // The sum is done in 64 bits, and a request past the end is cut to the rows there are.
        const qint64 hasta = std::min(m_total, firstRow + maxRows);
        r.reserve(int(hasta - firstRow));
        // One row buffer is refilled for every row; the list takes its own copy, which a later
        // write does not change.
        QList<Variant> fila(m_campos.size());
        recorrer(firstRow, hasta, [&](const TValorCrudo *v) {
            for (qsizetype j = 0; j < fila.size(); ++j)
                fila[j] = TFilasCrudas::Variante(v[j]);
            r << fila;
            return true;
        });
        return r;
    }

    bool ReadRaw(qint64 firstRow, int maxRows, const TLectorCrudo &fila) override
    {
        if (firstRow < 0 || maxRows <= 0 || firstRow >= m_total)
            return true;
        // A false from `fila` ends the reading early, and the result is still true.
        recorrer(firstRow, std::min(m_total, firstRow + maxRows), fila);
        return true;
    }

private:
    /// One packet as it came: its first row, its bytes and where each row starts.
    struct TGuardado
    {
        qint64 Primera = 0;
        std::string Bytes;
        std::vector<qsizetype> Inicios;
        qint64 Fin() const { return Primera + qint64(Inicios.size()); }
    };

    // The row after the last one kept. With nothing kept it is m_base, so a stream that was opened
    // but gave no packet yet can be taken up again from its start.
    qint64 finGuardado() const { return m_guardados.empty() ? m_base : m_guardados.back().Fin(); }

    /// Calls `fila` for rows [desde, hasta), reading from the server what is not kept.
    template <typename PorFila> void recorrer(qint64 desde, qint64 hasta, PorFila &&fila)
    {
        // Far ahead or behind what is kept: a new stream from there costs less than reading through.
        const qint64 salto = qint64(m_ajustes.FilasPorPaquete) * 4;
        // With 500 rows per packet, a start up to 2000 rows past the kept ones is reached by
        // reading through; beyond that, or before m_base, a new stream begins there.
        if (desde < m_base || desde > finGuardado() + salto)
            Abrir(desde, {});
        // Overwritten for each row, so the pointer that `fila` receives holds that row only during
        // the call.
        std::vector<TValorCrudo> valores(size_t(m_campos.size()));
        qint64 k = desde;
        while (k < hasta) {
            // A loop and not a single call, because leerPaquete may return without a packet when a
            // window ends or a stream is cut. It gets desde, not k, so packets from the start of
            // the request are not dropped during it.
            while (finGuardado() <= k)
                leerPaquete(desde);
            // Finds the first packet that starts after k and steps back one. With packets starting
            // at 0, 100 and 200, k = 150 leads to the one at 100 and to its row 50. There is
            // always one before, since k is not below m_base.
            const auto g = std::upper_bound(m_guardados.begin(), m_guardados.end(), k,
                                            [](qint64 x, const TGuardado &p) { return x < p.Primera; }) - 1;
            for (qint64 i = k - g->Primera; i < qint64(g->Inicios.size()) && k < hasta; ++i, ++k) {
                // The stored offset leads straight to the row, without reading those before it.
                const char *p = g->Bytes.data() + g->Inicios[size_t(i)];
                for (TValorCrudo &v : valores)
                    TFilasCrudas::Leer(p, v);
                if (!fila(valores.data()))
                    return;
            }
        }
    }

    /// One more packet after the last kept; `pInEnUso` is the first row the caller still needs.
    void leerPaquete(qint64 pInEnUso)
    {
        // A null reader is the sign that the last stream has ended and been finished.
        if (!m_lector) {
            // The window read, or the stream cut at its deadline: on from the row that follows.
            Abrir(finGuardado(), {});
        }
        cnmpncor::ProveedorMensaje m;
        while (m_lector->Read(&m)) {
            if (m.has_latido())
                continue;
            cnmpncor::Paquete &q = *m.mutable_paquete();
            // A packet in compact form states its row count; one with a message per row is counted
            // by its messages.
            const qint64 cuantas = q.cuantas() > 0 ? q.cuantas() : q.filas_size();
            if (!m.has_paquete() || q.primera_fila() != m_siguiente || cuantas <= 0 || cuantas > m_total - m_siguiente)
                protocolo(T("paquete fuera de orden"));
            TGuardado g;
            g.Primera = m_siguiente;
            try {
                // A server that sends a message per value: its rows are kept in the same form.
                for (const cnmpncor::Fila &f : q.filas()) {
                    const QList<Variant> fila = TConversionRed::Decodificar(f);
                    if (fila.size() != m_campos.size())
                        throw EDatabaseError(T("una fila no tiene un valor por campo"));
                    TFilasCrudas::Poner(*q.mutable_crudo(), fila);
                }
                // This check is what lets recorrer call Leer without limits later on.
                g.Inicios = TFilasCrudas::Revisar(QByteArrayView(q.crudo()), cuantas, int(m_campos.size()));
            } catch (const EDatabaseError &e) {
                protocolo(e.message());
            }
            // Inicios holds offsets and not pointers, so moving the bytes does not spoil it.
            g.Bytes = std::move(*q.mutable_crudo());
            // A server that sends more than the window asked for: the stream then goes to the end.
            m_hasta = std::max(m_hasta, g.Primera + cuantas);
            m_siguiente = g.Fin();
            m_bytes += qint64(g.Bytes.size());
            m_guardados.push_back(std::move(g));
            // Within the bound, what was read stays; past it, the oldest not in use goes.
            while (m_bytes > m_ajustes.BytesGuardados && m_guardados.size() > 1 && m_guardados.front().Fin() <= pInEnUso) {
                // The size has to be subtracted before the packet is destroyed. The loop leaves at
                // least one packet, so front below is valid.
                m_bytes -= qint64(m_guardados.front().Bytes.size());
                m_guardados.pop_front();
                m_base = m_guardados.front().Primera;
            }
            // A packet arrived, so the single retry is available again: a long read can be cut
            // several times as long as each new stream brings something.
            m_reabierto = false;
            return;
        }
        // gRPC gives the final status only once Read has returned false.
        const grpc::Status s = m_lector->Finish();
        // With the reader gone, the next call opens a stream at finGuardado, so no row is lost or
        // read twice.
        m_lector.reset();
        m_contexto.reset();
        // The window's rows are all here: the next ones come in a new stream.
        if (s.ok() && m_siguiente == m_hasta && m_hasta < m_total)
            return;
        // A stream past its deadline, or past the server's longest call, goes on in a new one, once.
        if ((s.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED || s.error_code() == grpc::StatusCode::CANCELLED) && !m_reabierto) {
            // Returns without a packet; the loop in recorrer calls again. A second cut with no
            // packet in between goes to fallo.
            m_reabierto = true;
            return;
        }
        if (s.ok())
            protocolo(T("el flujo terminó antes de la última fila"));
        fallo(s, m_ajustes.Direccion, T("el proveedor %1").arg(proveedor()));
    }

    QString proveedor() const { return QString::fromStdString(m_peticion.proveedor()); }

    [[noreturn]] void protocolo(const QString &pStQue)
    {
        // After a message that does not fit, the rest of the stream has no known position, so it
        // is closed before throwing.
        cerrar();
        throw EDatabaseError(T("%1: respuesta del servidor de aplicaciones que no se entiende: %2").arg(proveedor(), pStQue));
    }

    // The end of the stream before its header: the status says why.
    [[noreturn]] void terminar()
    {
        const grpc::Status s = m_lector->Finish();
        m_lector.reset();
        m_contexto.reset();
        if (s.ok())
            protocolo(T("el flujo terminó antes de tiempo"));
        fallo(s, m_ajustes.Direccion, T("el proveedor %1").arg(proveedor()));
    }

    // May be called with no stream open, and then only resets the pointers.
    void cerrar()
    {
        if (m_lector) {
            // Tells the server to free what the stream holds.
            m_contexto->TryCancel();
            cnmpncor::ProveedorMensaje m;
            // Finish expects that nothing is left to read, so the messages still on their way are
            // read and dropped; the cancellation makes this end soon.
            while (m_lector->Read(&m)) {
            }
            (void)m_lector->Finish();
        }
        m_lector.reset();
        m_contexto.reset();
    }

    std::shared_ptr<TServidorRemoto::TCanal> m_canal;
    TAjustesRed m_ajustes;
    QByteArray m_token;
    cnmpncor::ProveedorPeticion m_peticion;
    // Declared before m_lector, which uses it, so that it is destroyed after it.
    std::unique_ptr<grpc::ClientContext> m_contexto;
    std::unique_ptr<grpc::ClientReader<cnmpncor::ProveedorMensaje>> m_lector;
    QList<TFieldDef> m_campos;
    qint64 m_total = 0;
    bool m_abierto = false;
    bool m_reabierto = false;
    // Rows asked for in the current stream; 0 before the first opening, or when the stream goes to
    // the end.
    qint64 m_ventana = 0;
    qint64 m_siguiente = 0; ///< the next row the stream gives
    qint64 m_hasta = 0;     ///< the stream ends before this row
    qint64 m_base = 0;      ///< the first row kept
    qint64 m_bytes = 0;
    // In row order and without gaps; the first starts at m_base.
    std::deque<TGuardado> m_guardados;
};

QString leerArchivo(const QString &pStRuta, const QString &pStQue)
{
    try {
        // Reads at most 1 MiB. A missing file comes back as no value and other failures as
        // EInOutError; both leave here as EDatabaseError, the type the rest of the class throws.
        const std::optional<QByteArray> b = LeerArchivoAcotado(pStRuta, 1024 * 1024, pStQue);
        if (!b)
            throw EDatabaseError(T("No se puede leer %1 «%2»: no existe").arg(pStQue, pStRuta));
        return QString::fromUtf8(*b);
    } catch (const EInOutError &e) {
        throw EDatabaseError(e.message());
    }
}

} // namespace

QString TAjustesRed::Host(const QString &pStDireccion)
{
    const QString d = Trim(pStDireccion);
    if (d.startsWith(u'[')) {
        // In `[::1]:5000` the mark is at 4, so the port is read from 6 and the host is the 3
        // characters from 1. Without the mark, or with nothing between the brackets, fin is at
        // most 1 and the result is empty.
        const qsizetype fin = d.indexOf(QStringLiteral("]:"));
        bool ok = false;
        const int puerto = d.mid(fin + 2).toInt(&ok);
        return fin > 1 && ok && puerto >= 0 && puerto <= 65535 ? d.mid(1, fin - 1) : QString();
    }
    const qsizetype dosPuntos = d.lastIndexOf(u':');
    // Exactly one colon, and not in first place: an IPv6 address without brackets is refused, as
    // its port could not be told apart.
    if (dosPuntos <= 0 || d.count(u':') != 1)
        return QString();
    bool ok = false;
    const int puerto = d.mid(dosPuntos + 1).toInt(&ok);
    // Port 0: a server that listens takes a free one.
    if (!ok || puerto < 0 || puerto > 65535 || d.mid(dosPuntos + 1).startsWith(u'+'))
        return QString();
    return d.left(dosPuntos);
}

// Judges by the text alone and resolves no name. A malformed address has an empty host, which
// matches none of the forms.
bool TAjustesRed::EsLoopback(const QString &pStDireccion)
{
    const QString host = Host(pStDireccion);
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == u"::1")
        return true;
    const QStringList partes = host.split(u'.');
    if (partes.size() != 4 || partes[0] != u"127")
        return false;
    // toInt would accept `+1`, so the sign is refused apart.
    return std::all_of(partes.begin(), partes.end(), [](const QString &x) {
        bool ok = false;
        const int n = x.toInt(&ok);
        return ok && n >= 0 && n <= 255 && !x.startsWith(u'+');
    });
}

TAjustesRed TAjustesRed::Leer(const QString &pStArchivo, const QString &pStDireccion)
{
    const TIniFile ini(pStArchivo);
    const QString red = QStringLiteral("Red");
    TAjustesRed a;
    a.Direccion = Trim(pStDireccion);
    a.CertificadoCA = ini.ReadString(red, QStringLiteral("CertificadoCA"), QString());
    a.NombreTls = ini.ReadString(red, QStringLiteral("NombreTls"), QString());
    // Out-of-range settings are brought to the nearest limit and not refused: 0 becomes 1 second
    // and 5000 becomes 3600.
    a.Plazo = std::chrono::seconds(std::clamp(ini.ReadInteger(red, QStringLiteral("PlazoSegundos"), 30), 1, 3600));
    a.PlazoFlujo = std::chrono::seconds(std::clamp(ini.ReadInteger(red, QStringLiteral("PlazoFlujoSegundos"), 900), 1, 86400));
    a.SinTls = ini.ReadInteger(red, QStringLiteral("SinTls"), 0) != 0;
    // The upper limit, 256 MiB, is 268435456 bytes and still fits in an int.
    a.MaxMensaje = std::clamp(ini.ReadInteger(red, QStringLiteral("MaxMensajeMB"), 16), 1, 256) * 1024 * 1024;
    return a;
}

TServidorRemoto::TServidorRemoto(TAjustesRed pAjustes) : m_ajustes(std::move(pAjustes))
{
    const QString host = TAjustesRed::Host(m_ajustes.Direccion);
    if (host.isEmpty())
        throw EDatabaseError(T("La dirección del servidor de aplicaciones «%1» no es HOST:PUERTO").arg(m_ajustes.Direccion));
    std::shared_ptr<grpc::ChannelCredentials> credenciales;
    if (m_ajustes.SinTls) {
        // Without TLS the password and the token travel in clear, so this is allowed only within
        // the same machine.
        if (!TAjustesRed::EsLoopback(m_ajustes.Direccion))
            throw EDatabaseError(T("Sin TLS solo se conecta a una dirección local (127.0.0.1, ::1, localhost), no a %1").arg(m_ajustes.Direccion));
        credenciales = grpc::InsecureChannelCredentials();
    } else {
        // With no certificate given, gRPC would fall back to its default roots, so an empty
        // setting is refused instead.
        if (Trim(m_ajustes.CertificadoCA).isEmpty())
            throw EDatabaseError(T("Falta el certificado de la autoridad que firma el del servidor de aplicaciones "
                                   "(CertificadoCA de [Red] en el archivo de configuración)"));
        grpc::SslCredentialsOptions o;
        o.pem_root_certs = leerArchivo(m_ajustes.CertificadoCA, T("el certificado de la autoridad")).toStdString();
        credenciales = grpc::SslCredentials(o);
    }
    grpc::ChannelArguments args;
    args.SetMaxReceiveMessageSize(m_ajustes.MaxMensaje);
    args.SetMaxSendMessageSize(m_ajustes.MaxMensaje);
    // A server that stops answering is noticed within seconds, not at the OS's TCP timeout.
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 20000);
    // Counted from the last activity, a dead connection shows after about 20 + 10 = 30 seconds.
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10000);
    if (!Trim(m_ajustes.NombreTls).isEmpty())
        args.SetSslTargetNameOverride(Trim(m_ajustes.NombreTls).toStdString());
    m_canal = std::make_shared<TCanal>();
    // Creating a channel does not wait for a connection, so an unreachable server shows only in
    // the first call.
    m_canal->Canal = grpc::CreateCustomChannel(Trim(m_ajustes.Direccion).toStdString(), credenciales, args);
    m_canal->Stub = cnmpncor::ServidorNmPncor::NewStub(m_canal->Canal);
}

TServidorRemoto::~TServidorRemoto()
{
    // An exception that left a destructor would end the program.
    try {
        Salir();
    } catch (...) {
        // the session expires on its own
    }
}

void TServidorRemoto::Ingresar(const QString &pStUsuario, const QString &pStClave)
{
    cnmpncor::IngresarPeticion p;
    p.set_usuario(pStUsuario.toStdString());
    p.set_clave(pStClave.toStdString());
    cnmpncor::IngresarRespuesta r;
    grpc::ClientContext c;
    c.set_deadline(limite(m_ajustes.Plazo));
    const grpc::Status s = m_canal->Stub->Ingresar(&c, p, &r);
    // Done before the status is looked at, so the password is wiped from the request also when the
    // login fails.
    std::fill(p.mutable_clave()->begin(), p.mutable_clave()->end(), '\0');
    if (!s.ok())
        fallo(s, m_ajustes.Direccion, T("el ingreso del usuario %1").arg(pStUsuario));
    // Reached only after a successful login; a failed one leaves the earlier token and companies
    // as they were.
    borrar(m_token);
    m_token = QByteArray::fromStdString(r.token());
    std::fill(r.mutable_token()->begin(), r.mutable_token()->end(), '\0');
    m_empresas.clear();
    for (qint32 e : r.empresas())
        m_empresas << qint16(e);
}

void TServidorRemoto::Salir()
{
    if (m_token.isEmpty())
        return;
    grpc::ClientContext c;
    // Waits five seconds at most, even with a longer Plazo, because the destructor also passes
    // through here.
    c.set_deadline(limite(std::min(m_ajustes.Plazo, std::chrono::milliseconds(5000))));
    c.AddMetadata("authorization", "Bearer " + m_token.toStdString());
    // The header already has its copy. Wiping now ends the session on this side whatever the
    // server answers, and a second Salir returns at once.
    borrar(m_token);
    cnmpncor::SalirRespuesta r;
    (void)m_canal->Stub->Salir(&c, cnmpncor::SalirPeticion(), &r);
}

// Asked at every request, so a change in what m_empresa returns takes effect from the next one.
// Without it the first company of the login is used, or 0 if there was none.
qint16 TServidorRemoto::empresa() const
{
    if (m_empresa)
        return m_empresa();
    return m_empresas.isEmpty() ? qint16(0) : m_empresas.first();
}

std::unique_ptr<IProviderCursor> TServidorRemoto::OpenProvider(const QString &providerName, const QString &commandText,
                                                               const TParams &params, const TLatido &latido)
{
    if (m_token.isEmpty())
        throw EDatabaseError(T("%1: no hay sesión con el servidor de aplicaciones %2").arg(providerName, m_ajustes.Direccion));
    cnmpncor::ProveedorPeticion p;
    p.set_empresa(empresa());
    p.set_proveedor(providerName.toStdString());
    p.set_texto(commandText.toStdString());
    for (const TParam &x : params)
        TConversionRed::Codificar(x, *p.add_parametros());
    p.set_filas_por_paquete(m_ajustes.FilasPorPaquete);
    auto cursor = std::make_unique<TCursorRemoto>(m_canal, m_ajustes, m_token, std::move(p));
    // Waits for the header before returning, so the fields and the row count are ready and a
    // refusal by the server is thrown here and not at the first read.
    cursor->Abrir(0, latido);
    return cursor;
}

// args goes both ways: its values are sent, and on success they are replaced by those the server
// returns.
Variant TServidorRemoto::Call(const QString &method, QList<Variant> &args)
{
    if (m_token.isEmpty())
        throw EDatabaseError(T("%1: no hay sesión con el servidor de aplicaciones %2").arg(method, m_ajustes.Direccion));
    cnmpncor::MetodoPeticion p;
    p.set_empresa(empresa());
    p.set_metodo(method.toStdString());
    for (const Variant &a : args)
        TConversionRed::Codificar(a, *p.add_argumentos());
    cnmpncor::MetodoRespuesta r;
    grpc::ClientContext c;
    c.set_deadline(limite(m_ajustes.Plazo));
    c.AddMetadata("authorization", "Bearer " + m_token.toStdString());
    const grpc::Status s = m_canal->Stub->LlamarMetodo(&c, p, &r);
    const QString que = T("el método %1").arg(method);
    if (!s.ok())
        fallo(s, m_ajustes.Direccion, que);
    if (r.argumentos_size() != args.size())
        throw EDatabaseError(T("%1: el servidor devolvió %2 argumentos en lugar de %3").arg(que).arg(r.argumentos_size()).arg(args.size()));
    try {
        // Everything is decoded aside first, so a bad value among the arguments or in the result
        // leaves the caller's args untouched.
        QList<Variant> vuelta;
        for (const cnmpncor::Valor &v : r.argumentos())
            vuelta << TConversionRed::Decodificar(v);
        const Variant resultado = TConversionRed::Decodificar(r.resultado());
        args = vuelta;
        return resultado;
    } catch (EDatabaseError &e) {
        e.setMessage(T("%1: %2").arg(que, e.message()));
        throw;
    }
}

} // namespace rtl
