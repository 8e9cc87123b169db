#pragma once

#include "platform/sql/sconnectionsettings.h"
#include "server/acceso/acceso.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

/// What the network server listens on, serves from, and how far it goes.
struct TOpcionesServidorRed
{
    rtl::SConnectionSettings Bd;
    /// "HOST:PORT"; port 0 takes a free one (see TServidorRed::Puerto).
    QString Escuchar;
    /// PEM files of the server's certificate (with its chain) and private key.
    QString Certificado;
    QString ClavePrivada;
    /// Plain text, for tests: refused unless Escuchar is a loopback address.
    bool SinTls = false;
    /// Largest request or answer, in bytes.
    int MaxMensaje = 4 * 1024 * 1024;
    /// What one provider stream may keep of its rows, in memory and then in a temporary file
    /// of QDir::tempPath(), while its client reads them.
    qint64 MaxVolcado = qint64(1024) * 1024 * 1024;
    /// Longest a call may last, whatever deadline the client gives.
    std::chrono::seconds PlazoMaximo{900};
    /// Calls served at once; more wait for a connection up to EsperaConexion.
    int MaxFlujos = 16;
    /// Provider streams one user may hold open at once: no user takes the whole pool.
    int MaxFlujosPorUsuario = 4;
    /// Database connections of the calls that carry a session.
    int Conexiones = 4;
    /// Sign-ins have connections of their own, so that a flood of them leaves the calls their pool,
    /// and a bound on those in course (hashing, or waiting out their brake); more are refused.
    int ConexionesIngreso = 2;
    int MaxIngresos = 64;
    /// Proxies (addresses, or ADDRESS/PREFIX networks) whose X-Forwarded-For names the client for the
    /// sign-in brake; the header of any other peer is not believed.
    QStringList ProxiesConfiables;
    std::chrono::milliseconds EsperaConexion{10000};
    /// Longest text of a provider request, in characters, and most parameters or arguments.
    int MaxTexto = 256 * 1024;
    int MaxParametros = 512;
    TAcceso::TLimites Limites;

    /// The first problem of the options, or empty.
    QString Revisar() const;
};

/// The module's application server over gRPC: sign-in and sign-out, the
/// providers of TQNmPncorDmr as server streams, and its methods. Every call
/// but the sign-in needs a valid session token and names a company granted to
/// the session's user, and TQNmPncorDmr holds it to that company and user. Each
/// call takes one of the pool's connections for its length, so nothing but the
/// sessions (in the database) outlives a call, and several servers over one
/// PostgreSQL serve the same clients.
///
/// The table run's write transaction is not offered: IniciarTransaccion answers
/// 1 with the reason, since a transaction would have to outlive one call on one
/// connection of one server.
///
/// `pRegistro` gets one line per call (method, user, company, status, time),
/// from the serving threads; never a password or a token.
class TServidorRed
{
public:
    using TRegistro = std::function<void(const QString &)>;

    /// Connects the pool and starts listening. Raises rtl::Exception with the reason.
    TServidorRed(const TOpcionesServidorRed &pOpciones, TRegistro pRegistro);
    /// Stops as Detener does.
    ~TServidorRed();
    TServidorRed(const TServidorRed &) = delete;
    TServidorRed &operator=(const TServidorRed &) = delete;

    /// The port listened on.
    int Puerto() const;
    /// Blocks until Detener.
    void Esperar();
    /// Refuses new calls and waits for the running ones up to `pGracia`, then cancels them.
    void Detener(std::chrono::milliseconds pGracia = std::chrono::milliseconds(5000));
    /// Pool connections no call holds now.
    int ConexionesLibres() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};
