#pragma once
#include "db/bdesquema.h"
#include "platform/core/exception.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <chrono>
#include <optional>
namespace rtl { class SDatabase; }

/// Sign-in refused: wrong user or password, user locked or disabled. The message
/// never says which, and never carries the password.
class EAccesoNegado : public rtl::Exception { public: using rtl::Exception::Exception; };

/// A user-management request that cannot be done: a name or password against the
/// rules, an unknown user or company, a user that exists already.
class EUsuarioInvalido : public rtl::Exception { public: using rtl::Exception::Exception; };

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
        // Failed sign-ins from one address, any user names, before each attempt from it is slowed;
        // an address is never refused: behind a proxy every user has the proxy's.
        int FallosDeUnOrigenAntesDeFrenar = 20;
        std::chrono::seconds VentanaFallos{3600};    // a failure older than this, counted from the last one, is forgotten
    };
    /// Cost of the argon2id hash. Production always uses Interactivo(); a cheaper
    /// one exists only so that tests stay fast.
    struct TCostoClave
    {
        unsigned long long Operaciones;
        std::size_t Memoria; // bytes
        static TCostoClave Interactivo();
        static TCostoClave MinimoParaPruebas();
    };
    /// Names: 1 to LargoMaximoUsuario letters, digits, '.', '_' or '-', kept in capitals
    /// (the system compares user codes in capitals). Passwords: ClaveMinima to ClaveMaxima
    /// characters, no control characters.
    static constexpr int LargoMaximoUsuario = 8;
    static constexpr int ClaveMinima = 8;
    static constexpr int ClaveMaxima = 128;

    explicit TAcceso(rtl::SDatabase &pDb);
    TAcceso(rtl::SDatabase &pDb, TLimites pLimites);
    TAcceso(rtl::SDatabase &pDb, TLimites pLimites, TCostoClave pCosto);

    /// Checks the password against the stored argon2id hash; returns a new random
    /// session token (32 random bytes, base64url, shown only to the caller; the
    /// database keeps only its hash). Raises EAccesoNegado. `pStOrigen` (the peer's
    /// address) goes to the failure count with the user name.
    /// Each attempt counts as a failure of the user (or of the name, when it is
    /// no user) and of the address before the password is checked, and is taken
    /// back on success; a failed answer past FallosAntesDeFrenar sleeps Freno on
    /// the caller's thread, and so does every answer to an address past
    /// FallosDeUnOrigenAntesDeFrenar. Only a user or a name is ever locked. Runs its own short transactions: the connection must
    /// not be in one. Database errors raise rtl::EDatabaseError, never a token.
    QString Ingresar(const QString &pStUsuario, const QString &pStClave, const QString &pStOrigen);
    /// The same without sleeping: `pDemora` gets how long the answer, a token or EAccesoNegado,
    /// must wait before it goes out; the caller waits it without holding this connection.
    QString Ingresar(const QString &pStUsuario, const QString &pStClave, const QString &pStOrigen,
                     std::chrono::milliseconds &pDemora);
    /// The session of a token; empty for an unknown, expired, revoked or malformed one.
    std::optional<TSesionAcceso> Validar(const QString &pStToken);
    void Salir(const QString &pStToken);

    void CrearUsuario(const QString &pStUsuario, const QString &pStClave, const QList<qint16> &pEmpresas);
    void CambiarClave(const QString &pStUsuario, const QString &pStClave); // also ends the user's sessions
    void OtorgarEmpresa(const QString &pStUsuario, qint16 pSmEmpresa);
    void QuitarEmpresa(const QString &pStUsuario, qint16 pSmEmpresa);
    /// A disabled user cannot sign in; disabling also ends the user's sessions.
    void Activar(const QString &pStUsuario, bool pBoActivo);

    /// The name as stored, in capitals; raises EUsuarioInvalido when it breaks the rules.
    static QString NombreValido(const QString &pStUsuario);
    /// Raises EUsuarioInvalido, saying which rule, for a password against the rules.
    static void ValidarClave(const QString &pStClave);
    /// The peer address without its port ("ipv4:10.0.0.7:51234" counts as "ipv4:10.0.0.7"),
    /// so that each new connection of one host adds to the same count.
    static QString OrigenSinPuerto(const QString &pStOrigen);

    /// The tables these users, grants, sessions and failure counts live in. The
    /// providers' database role may not read them.
    static QStringList Tablas() { return TBdEsquema::TablasDeAcceso(); }
    /// Creates those tables on a database made before they existed; leaves existing ones alone.
    static void CrearTablas(rtl::SDatabase &pDb);

private:
    struct TConteo;
    QString hashDeRelleno() const;
    TConteo leerConteo(const QString &pStTipo, const QString &pStClave, qint64 pInAhora);
    void contarFallo(const QString &pStTipo, const QString &pStClave, int pInLimite, qint64 pInAhora);
    void purgar(qint64 pInAhora);
    QString hashClave(const QString &pStClave) const;
    void exigirUsuario(const QString &pStNombre);
    void exigirEmpresa(qint16 pSmEmpresa);
    void terminarSesiones(const QString &pStNombre);

    rtl::SDatabase &m_db;
    TLimites m_limites;
    TCostoClave m_costo;
};
