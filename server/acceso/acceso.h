#pragma once
#include "platform/core/exception.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>
namespace rtl { class SDatabase; }

/// Sign-in refused: wrong user or password, user locked or disabled. The message
/// never says which, and never carries the password.
class EAccesoNegado : public rtl::Exception { public: using rtl::Exception::Exception; };

struct TSesionAcceso
{
    QString Usuario;
    QDateTime Expira;        // UTC
    QList<qint16> Empresas;  // companies granted to the user
};

/// Users, sessions and grants, kept in tables of the server's database so that
/// several servers over one PostgreSQL share them. Thread-safe per instance only
/// if each thread has its own SDatabase: the network server makes one TAcceso per
/// connection it uses.
class TAcceso
{
public:
    struct TLimites
    {
        int FallosAntesDeFrenar = 3;                 // failed sign-ins before each answer is slowed
        int FallosAntesDeBloquear = 5;               // failed sign-ins before the user is locked
        std::chrono::seconds Bloqueo{300};           // how long a lock lasts
        std::chrono::seconds VidaSesion{8 * 3600};   // token lifetime
        std::chrono::milliseconds Freno{1000};       // delay per failure once slowed
    };
    explicit TAcceso(rtl::SDatabase &pDb);
    TAcceso(rtl::SDatabase &pDb, TLimites pLimites);

    /// Checks the password against the stored argon2id hash; returns a new random
    /// session token (32 random bytes, base64url, shown only to the caller; the
    /// database keeps only its hash). Raises EAccesoNegado. `pStOrigen` (the peer's
    /// address) goes to the failure count with the user name.
    QString Ingresar(const QString &pStUsuario, const QString &pStClave, const QString &pStOrigen);
    /// The session of a token; empty for an unknown, expired, revoked or malformed one.
    std::optional<TSesionAcceso> Validar(const QString &pStToken);
    void Salir(const QString &pStToken);

    void CrearUsuario(const QString &pStUsuario, const QString &pStClave, const QList<qint16> &pEmpresas);
    void CambiarClave(const QString &pStUsuario, const QString &pStClave); // also ends the user's sessions
    void OtorgarEmpresa(const QString &pStUsuario, qint16 pSmEmpresa);
    void QuitarEmpresa(const QString &pStUsuario, qint16 pSmEmpresa);

private:
    rtl::SDatabase &m_db;
    TLimites m_limites;
};
