/*
 * Signs users in and keeps their sessions, with users, failure counts and sessions held in the
 * database. A sign-in first counts the attempt as a failure and commits that, then checks the
 * password outside any transaction, and in a second transaction clears the user's count and stores
 * the session. The caller gets a random token and the database its hash, which later calls compute
 * again to find or delete the session's row. The administrative methods normalise the name first
 * and make their changes in one transaction; a new password or a disabling also ends the user's
 * sessions.
 */
#include "server/acceso/acceso.h"

#include "db/bdesquema.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/sdatabase.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sodium.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <semaphore>
#include <thread>
#include <utility>

using rtl::T;

namespace {

constexpr int BytesDelToken = 32;
// 32 bytes are 256 bits; at 6 bits a character they need 43 characters, with 2 bits to spare.
constexpr int LargoDelToken = 43; // base64url of 32 bytes, without padding
constexpr int LargoMaximoOrigen = 64;

// The same text for every refusal, so that it tells nothing about the cause.
const QString &MensajeNegado()
{
    static const QString m = T("Acceso negado: usuario o clave incorrectos, o el usuario no puede ingresar ahora.");
    return m;
}

void IniciarSodium()
{
    // sodium_init gives 1 when the library was already started, so only a negative result is a
    // failure. The result is kept: after a failure each later call raises again without another
    // try.
    static const int resultado = sodium_init();
    if (resultado < 0)
        throw rtl::Exception(T("No se pudo iniciar la biblioteca criptográfica (libsodium)."));
}

qint64 Ahora()
{
    // Milliseconds since the epoch, in UTC: the unit of the times this code stores in the FEC_
    // columns and compares in SQL.
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 Ms(std::chrono::milliseconds pDuracion)
{
    return qint64(pDuracion.count());
}

rtl::TParams Params(std::initializer_list<std::pair<const char *, rtl::Variant>> pValores)
{
    // The names go without the colon that marks them in the SQL text.
    rtl::TParams p;
    for (const auto &[nombre, valor] : pValores)
        p.CreateParam(rtl::TFieldType::ftUnknown, QString::fromLatin1(nombre)).SetValue(valor);
    return p;
}

// Each query is read to the end and finished before the next one runs: on
// PostgreSQL a forward-only query still open disturbs the next one's rows.
std::optional<QVariantList> Fila(rtl::SDatabase &pDb, const QString &pStSql, rtl::TParams pParams)
{
    QSqlQuery q = pDb.Execute(pStSql, pParams);
    // No row gives nullopt, which callers take for "does not exist"; a row whose columns are null
    // still comes back, with null values in it.
    if (!q.next())
        return std::nullopt;
    QVariantList fila;
    for (int i = 0; i < q.record().count(); ++i)
        fila << q.value(i);
    q.finish();
    return fila;
}

QVariantList Columna(rtl::SDatabase &pDb, const QString &pStSql, rtl::TParams pParams)
{
    QSqlQuery q = pDb.Execute(pStSql, pParams);
    QVariantList valores;
    while (q.next())
        valores << q.value(0);
    return valores;
}

/// Runs pAccion inside a write transaction, rolled back when it raises.
template <typename F>
auto EnTransaccion(rtl::SDatabase &pDb, F pAccion)
{
    pDb.StartWriteTransaction();
    try {
        // A void action has no result to hold across the commit, so it needs a branch of its own.
        // decltype looks at the type without running pAccion.
        if constexpr (std::is_void_v<decltype(pAccion())>) {
            pAccion();
            pDb.Commit();
        } else {
            // The result is held until the commit is done: when the commit raises, the caller gets
            // the exception and not a value for work that was not kept.
            auto r = pAccion();
            pDb.Commit();
            return r;
        }
    } catch (...) {
        // The exception may come from the commit itself, with the transaction already closed, so
        // the rollback depends on one still being open. The first exception then goes on to the
        // caller.
        if (pDb.InTransaction())
            pDb.Rollback();
        throw;
    }
}

/// Hex of the token's hash: what the database keeps of a session.
QString HashDelToken(const unsigned char (&pBytes)[BytesDelToken])
{
    // No key and no salt: the same token must give the same hash, because the session's row is
    // looked up by it. A fast hash is enough for 32 random bytes, which cannot be guessed as a
    // password can.
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, pBytes, sizeof pBytes, nullptr, 0);
    // Two hex digits for each byte and one place for the terminating zero.
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return QString::fromLatin1(hex);
}

/// The token's bytes; false for anything that is not 43 characters of base64url.
bool DecodificarToken(const QString &pStToken, unsigned char (&pBytes)[BytesDelToken])
{
    if (pStToken.size() != LargoDelToken)
        return false;
    const QByteArray texto = pStToken.toLatin1();
    for (char c : texto) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    }
    size_t largo = 0;
    // With no end pointer, sodium fails unless it reads the text to its end. It also refuses a
    // last character whose 2 spare bits are not zero, so a token has one spelling only.
    if (sodium_base642bin(pBytes, BytesDelToken, texto.constData(), size_t(texto.size()), nullptr, &largo, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return false;
    return largo == BytesDelToken;
}

QString CodificarToken(const unsigned char (&pBytes)[BytesDelToken])
{
    // The length macro already counts the terminating zero: 44 for the 43 characters.
    char texto[sodium_base64_ENCODED_LEN(BytesDelToken, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(texto, sizeof texto, pBytes, BytesDelToken, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return QString::fromLatin1(texto);
}

// Each hash takes its memory cost (64 MiB interactive) while it runs: a burst of
// sign-ins waits here rather than taking the server's memory.
std::counting_semaphore<4> &HashesALaVez()
{
    static std::counting_semaphore<4> s(4);
    return s;
}

// Holds one of the four places for as long as it lives, and gives it back when an exception leaves
// the scope too. A thread must not take a second one while it holds the first: four threads doing
// so would wait for each other for ever.
class TTurnoDeHash
{
public:
    TTurnoDeHash() { HashesALaVez().acquire(); }
    ~TTurnoDeHash() { HashesALaVez().release(); }
    TTurnoDeHash(const TTurnoDeHash &) = delete;
    TTurnoDeHash &operator=(const TTurnoDeHash &) = delete;
};

// The stored text carries its own salt and cost, so hashes made at an earlier cost still verify. A
// text that sodium cannot read as a hash counts as a wrong password.
bool ClaveCorrecta(const QByteArray &pHash, const QByteArray &pClave)
{
    const TTurnoDeHash turno;
    return crypto_pwhash_str_verify(pHash.constData(), pClave.constData(), quint64(pClave.size())) == 0;
}

/// The password's UTF-8 bytes, wiped when they go.
class TClaveEnMemoria
{
public:
    explicit TClaveEnMemoria(const QString &pStClave) : m_bytes(pStClave.toUtf8()) {}
    // data() detaches when another QByteArray shares the buffer, and then just the new copy is
    // wiped. Don't keep a copy of Bytes() beyond this object.
    ~TClaveEnMemoria() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    TClaveEnMemoria(const TClaveEnMemoria &) = delete;
    TClaveEnMemoria &operator=(const TClaveEnMemoria &) = delete;
    const QByteArray &Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Failure counts that are not a user's own: names that are no user, and peer addresses.
const QString FalloDeNombre = QStringLiteral("U");
const QString FalloDeOrigen = QStringLiteral("O");

} // namespace

// The defaults are the answer for a name or address that has no row: no failures and no block.
struct TAcceso::TConteo
{
    bool Existe = false;
    int Fallos = 0;      // within the window
    bool Bloqueado = false;
};

TAcceso::TCostoClave TAcceso::TCostoClave::Interactivo()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

TAcceso::TCostoClave TAcceso::TCostoClave::MinimoParaPruebas()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

TAcceso::TAcceso(rtl::SDatabase &pDb) : TAcceso(pDb, TLimites{}) {}

TAcceso::TAcceso(rtl::SDatabase &pDb, TLimites pLimites) : TAcceso(pDb, pLimites, TCostoClave::Interactivo()) {}

TAcceso::TAcceso(rtl::SDatabase &pDb, TLimites pLimites, TCostoClave pCosto)
    : m_db(pDb), m_limites(pLimites), m_costo(pCosto)
{
    // Has to come before the first hash or random bytes, and the filler hash made below needs
    // both.
    IniciarSodium();
    // Made now, so that no sign-in pays for it and tells by its time that the name was unknown.
    hashDeRelleno();
}

// Returns the name in upper case, the form stored and searched in COD_USUA, so "ana" and "ANA" are
// one user. The methods that take a user name pass it through here before they touch the database.
QString TAcceso::NombreValido(const QString &pStUsuario)
{
    if (pStUsuario.isEmpty())
        throw EUsuarioInvalido(T("Falta el nombre del usuario."));
    if (pStUsuario.size() > LargoMaximoUsuario)
        throw EUsuarioInvalido(
            T("El nombre del usuario tiene %1 caracteres; el máximo es %2.").arg(pStUsuario.size()).arg(LargoMaximoUsuario));
    // The loop goes by UTF-16 units: a letter beyond U+FFFF comes as two surrogates, neither of
    // which is a letter, and is refused.
    for (QChar c : pStUsuario) {
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-'))
            throw EUsuarioInvalido(T("El nombre del usuario solo admite letras, dígitos, '.', '_' y '-'; "
                                     "tiene el carácter %1.")
                                       .arg(rtl::CodigoUnicode(c.unicode())));
    }
    return pStUsuario.toUpper();
}

// Applied when a password is set, not at sign-in, where a password outside these rules is simply
// refused as wrong. Lengths are in UTF-16 units, not bytes.
void TAcceso::ValidarClave(const QString &pStClave)
{
    if (pStClave.isEmpty())
        throw EUsuarioInvalido(T("La clave no puede estar vacía."));
    if (pStClave.size() < ClaveMinima)
        throw EUsuarioInvalido(T("La clave debe tener al menos %1 caracteres.").arg(ClaveMinima));
    if (pStClave.size() > ClaveMaxima)
        throw EUsuarioInvalido(T("La clave puede tener a lo sumo %1 caracteres.").arg(ClaveMaxima));
    for (QChar c : pStClave) {
        if (c.category() == QChar::Other_Control)
            throw EUsuarioInvalido(T("La clave no puede tener caracteres de control."));
    }
}

QString TAcceso::OrigenSinPuerto(const QString &pStOrigen)
{
    // A client's port usually changes with each connection, so counts kept with it would not add
    // up. "ipv6:[X]:5000" becomes "ipv6:[X]"; text in another form is kept as it came, cut to 64
    // characters.
    static const QRegularExpression conPuerto(QStringLiteral("^(ipv4:[^:]+|ipv6:\\[[^\\]]*\\]):\\d+$"));
    const auto m = conPuerto.match(pStOrigen);
    return (m.hasMatch() ? m.captured(1) : pStOrigen).left(LargoMaximoOrigen);
}

void TAcceso::CrearTablas(rtl::SDatabase &pDb)
{
    if (!pDb.Connected())
        pDb.Open();
    // Probed first, outside any transaction: a user that may read and write the
    // tables but not create them in the schema still gets through when they exist.
    QStringList faltan;
    for (const QString &t : Tablas()) {
        try {
            rtl::TParams ninguno;
            // The condition is false for every row, so the probe reads no data and fails only if
            // the table cannot be queried. Any database error here marks the table as missing.
            pDb.Execute(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 1 = 0").arg(t), ninguno);
        } catch (const rtl::EDatabaseError &) {
            faltan << t;
        }
    }
    if (faltan.isEmpty())
        return;
    // Captures the kind of object, its name and, for an index, the table it is on. A statement
    // that does not begin this way is left out.
    static const QRegularExpression objeto(QStringLiteral("^CREATE (TABLE|INDEX) (\\w+)(?: ON (\\w+))?"));
    QStringList sentencias;
    for (QString s : TBdEsquema::Sentencias(TBdEsquema::Dialecto(pDb.Connection()))) {
        const auto m = objeto.match(s);
        // A table is matched by its own name and an index by its table's, so a missing table comes
        // back with its indexes. The text goes in right after the kind, "CREATE TABLE IF NOT
        // EXISTS X", so that another server creating the same table since the probe does no harm.
        if (m.hasMatch() && faltan.contains(m.captured(1) == u"TABLE" ? m.captured(2) : m.captured(3)))
            sentencias << s.insert(m.capturedEnd(1), QStringLiteral(" IF NOT EXISTS"));
    }
    EnTransaccion(pDb, [&] {
        for (const QString &s : sentencias)
            pDb.ExecSQL(s);
    });
}

QString TAcceso::hashClave(const QString &pStClave) const
{
    const TClaveEnMemoria clave(pStClave);
    char hash[crypto_pwhash_STRBYTES];
    // The place is taken just before the costly call and given back on return. Callers hash before
    // they open a transaction, so waiting for a place here holds up no writer.
    const TTurnoDeHash turno;
    // sodium draws a new salt for each call and writes it, with the cost, into the text. Hashing
    // one password twice gives two different texts, which is what lets Ingresar notice any change
    // of password by comparing hashes.
    if (crypto_pwhash_str(hash, clave.Bytes().constData(), quint64(clave.Bytes().size()), m_costo.Operaciones,
                          m_costo.Memoria) != 0)
        throw rtl::Exception(T("No hay memoria suficiente para calcular el hash de la clave."));
    return QString::fromLatin1(hash);
}

// A hash of the same cost as the real ones, checked for names that are no user,
// so that the answer takes as long whether the user exists or not.
QString TAcceso::hashDeRelleno() const
{
    static std::mutex cerrojo;
    static std::map<std::pair<unsigned long long, std::size_t>, QString> hechos;
    // Held while the hash is made, so that objects built at the same time with the same cost wait
    // for one hash instead of each making its own.
    const std::lock_guard bloqueo(cerrojo);
    QString &hash = hechos[{m_costo.Operaciones, m_costo.Memoria}];
    // If hashClave raises, the entry stays empty and the next call tries again.
    if (hash.isEmpty()) {
        unsigned char azar[16];
        randombytes_buf(azar, sizeof azar);
        // The random password is kept nowhere. Base64 turns its bytes into plain text that
        // hashClave can take as a QString.
        hash = hashClave(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(azar), sizeof azar).toBase64()));
    }
    return hash;
}

TAcceso::TConteo TAcceso::leerConteo(const QString &pStTipo, const QString &pStClave, qint64 pInAhora)
{
    // An empty type means the counts in the user's own row; otherwise the row in GN_FALLO for that
    // type and name or address.
    const bool usuario = pStTipo.isEmpty();
    const QString sql = usuario ? QStringLiteral("SELECT NUM_FALL, FEC_ULTI, FEC_BLOQ FROM GN_USUAR WHERE COD_USUA = :USUARIO")
                                : QStringLiteral("SELECT NUM_FALL, FEC_ULTI, FEC_BLOQ FROM GN_FALLO "
                                    "WHERE TIP_FALL = :TIPO AND COD_FALL = :USUARIO");
    const auto f = Fila(m_db, sql, usuario ? Params({{"USUARIO", pStClave}})
                                           : Params({{"TIPO", pStTipo}, {"USUARIO", pStClave}}));
    TConteo c;
    if (!f)
        return c;
    c.Existe = true;
    // The window runs from the last counted attempt, not the first. With a window of 10 minutes, 4
    // failures whose last was 11 minutes ago read as 0, and contarFallo then restarts the count at
    // 1. Both must use the same boundary.
    const bool reciente = !(*f)[1].isNull() && (*f)[1].toLongLong() >= pInAhora - Ms(m_limites.VentanaFallos);
    c.Fallos = reciente ? (*f)[0].toInt() : 0;
    // Judged apart from the window: a block lasts until its own time even when the failures behind
    // it no longer count.
    c.Bloqueado = !(*f)[2].isNull() && (*f)[2].toLongLong() > pInAhora;
    return c;
}

// Counted before the password is checked, in one statement, so that attempts
// made at the same time, here or on another server, all see each other.
void TAcceso::contarFallo(const QString &pStTipo, const QString &pStClave, int pInLimite, qint64 pInAhora)
{
    const qint64 ventana = pInAhora - Ms(m_limites.VentanaFallos);
    const qint64 hasta = pInAhora + Ms(m_limites.Bloqueo);
    if (pStTipo.isEmpty()) {
        // The CASE works on the value stored at that moment, not on one read earlier, so no
        // attempt is lost between a read and a write.
        m_db.ExecSQL(QStringLiteral("UPDATE GN_USUAR SET NUM_FALL = CASE WHEN FEC_ULTI IS NULL OR FEC_ULTI < :VENTANA THEN 1 "
                       "ELSE NUM_FALL + 1 END, FEC_ULTI = :AHORA WHERE COD_USUA = :USUARIO"),
                     Params({{"VENTANA", ventana}, {"AHORA", pInAhora}, {"USUARIO", pStClave}}));
        // Runs after the count and sees its result: with a limit of 5, the fifth attempt in the
        // window sets the block. That attempt is still judged by the state before it, so a right
        // password gets in and clears the block.
        m_db.ExecSQL(QStringLiteral("UPDATE GN_USUAR SET FEC_BLOQ = :HASTA WHERE COD_USUA = :USUARIO AND NUM_FALL >= :LIMITE"),
                     Params({{"HASTA", hasta}, {"USUARIO", pStClave}, {"LIMITE", qint32(pInLimite)}}));
        return;
    }
    // A name or address has no row until its first attempt, which inserts it with 1. On conflict,
    // the GN_FALLO prefix reads the stored row.
    m_db.ExecSQL(QStringLiteral("INSERT INTO GN_FALLO (TIP_FALL, COD_FALL, NUM_FALL, FEC_ULTI) VALUES (:TIPO, :CLAVE, 1, :AHORA) "
                   "ON CONFLICT (TIP_FALL, COD_FALL) DO UPDATE SET NUM_FALL = CASE WHEN GN_FALLO.FEC_ULTI < :VENTANA "
                   "THEN 1 ELSE GN_FALLO.NUM_FALL + 1 END, FEC_ULTI = :AHORA"),
                 Params({{"TIPO", pStTipo}, {"CLAVE", pStClave}, {"AHORA", pInAhora}, {"VENTANA", ventana}}));
    m_db.ExecSQL(QStringLiteral("UPDATE GN_FALLO SET FEC_BLOQ = :HASTA WHERE TIP_FALL = :TIPO AND COD_FALL = :CLAVE "
                   "AND NUM_FALL >= :LIMITE"),
                 Params({{"HASTA", hasta}, {"TIPO", pStTipo}, {"CLAVE", pStClave}, {"LIMITE", qint32(pInLimite)}}));
}

void TAcceso::purgar(qint64 pInAhora)
{
    m_db.ExecSQL(QStringLiteral("DELETE FROM GN_SESIO WHERE FEC_EXPI <= :AHORA"), Params({{"AHORA", pInAhora}}));
    // A row with a block still running stays although its window has passed; deleting it would end
    // the block early.
    m_db.ExecSQL(QStringLiteral("DELETE FROM GN_FALLO WHERE FEC_ULTI < :VENTANA AND (FEC_BLOQ IS NULL OR FEC_BLOQ <= :AHORA)"),
                 Params({{"VENTANA", pInAhora - Ms(m_limites.VentanaFallos)}, {"AHORA", pInAhora}}));
}

QString TAcceso::Ingresar(const QString &pStUsuario, const QString &pStClave, const QString &pStOrigen)
{
    // The other overload sets this before it returns or raises. The wait happens here, once its
    // transactions are closed, so a slowed sign-in keeps no one else from the database. Exceptions
    // other than EAccesoNegado go on without a wait.
    std::chrono::milliseconds demora{0};
    try {
        const QString token = Ingresar(pStUsuario, pStClave, pStOrigen, demora);
        std::this_thread::sleep_for(demora);
        return token;
    } catch (const EAccesoNegado &) {
        std::this_thread::sleep_for(demora);
        throw;
    }
}

QString TAcceso::Ingresar(const QString &pStUsuario, const QString &pStClave, const QString &pStOrigen,
                          std::chrono::milliseconds &pDemora)
{
    // An output also when the call raises EAccesoNegado: whoever calls this overload directly has
    // to do the waiting.
    pDemora = std::chrono::milliseconds(0);
    const qint64 ahora = Ahora();
    QString nombre;
    try {
        nombre = NombreValido(pStUsuario);
    } catch (const EUsuarioInvalido &) {
        // counted under the address only: such a name cannot be a user
    }
    const QString origen = OrigenSinPuerto(pStOrigen);

    struct TEstado
    {
        bool Existe = false;
        bool Activo = false;
        QByteArray Hash;
        int Previos = 0;
        bool Bloqueado = false;
        bool OrigenFrenado = false;
    };
    // Reads the state and then counts the attempt, so the state is the one before it. The refusal
    // is raised after this transaction, not inside it: raising here would roll the count back and
    // failures would never add up.
    const TEstado estado = EnTransaccion(m_db, [&] {
        purgar(ahora);
        TEstado e;
        TConteo delNombre;
        if (!nombre.isEmpty()) {
            const auto f = Fila(m_db, QStringLiteral("SELECT HSH_CLAV, IND_ACTI FROM GN_USUAR WHERE COD_USUA = :USUARIO"),
                                Params({{"USUARIO", nombre}}));
            if (f) {
                e.Existe = true;
                e.Hash = (*f)[0].toString().toLatin1();
                e.Activo = (*f)[1].toInt() == 1;
            }
            // A name that is no user is counted and blocked by the same limits, under its own type
            // in GN_FALLO, so its refusals follow the same pattern as a user's.
            delNombre = e.Existe ? leerConteo({}, nombre, ahora) : leerConteo(FalloDeNombre, nombre, ahora);
        }
        const TConteo delOrigen = origen.isEmpty() ? TConteo{} : leerConteo(FalloDeOrigen, origen, ahora);
        e.Previos = std::max(delNombre.Fallos, delOrigen.Fallos);
        e.Bloqueado = delNombre.Bloqueado;
        // Too many failures from an address slow it but do not refuse it, so users who share the
        // address can still sign in. Only the name's own block refuses.
        e.OrigenFrenado = delOrigen.Fallos >= m_limites.FallosDeUnOrigenAntesDeFrenar;
        // Attempts made during a block are not counted, so they don't push its end further away.
        if (!e.Bloqueado) {
            if (!nombre.isEmpty())
                contarFallo(e.Existe ? QString() : FalloDeNombre, nombre, m_limites.FallosAntesDeBloquear, ahora);
            if (!origen.isEmpty())
                contarFallo(FalloDeOrigen, origen, m_limites.FallosDeUnOrigenAntesDeFrenar, ahora);
        }
        return e;
    });

    // A password over the maximum cannot have been set, so it is replaced by an empty one, which
    // is refused below without the cost of a hash.
    const TClaveEnMemoria clave(pStClave.size() <= ClaveMaxima ? pStClave : QString());
    const bool correcta = !clave.Bytes().isEmpty() &&
                          ClaveCorrecta(estado.Existe ? estado.Hash : hashDeRelleno().toLatin1(), clave.Bytes());
    // Tested after the hash, so a disabled or blocked user costs the same time as a wrong
    // password.
    if (!(correcta && estado.Existe && estado.Activo && !estado.Bloqueado)) {
        // Previos leaves out the present attempt: with a limit of 3, the fourth failure in a row
        // is the first to wait.
        if (estado.OrigenFrenado || estado.Previos >= m_limites.FallosAntesDeFrenar)
            pDemora = m_limites.Freno;
        throw EAccesoNegado(MensajeNegado());
    }
    // A slowed address waits on success too, or a quick answer would give away a right password
    // before the others finish. The name's own failures slow refusals only.
    if (estado.OrigenFrenado)
        pDemora = m_limites.Freno;

    unsigned char bytes[BytesDelToken];
    randombytes_buf(bytes, sizeof bytes);
    const QString token = CodificarToken(bytes);
    const QString hashToken = HashDelToken(bytes);
    sodium_memzero(bytes, sizeof bytes);
    // True when the stored hash was made at another cost. This is the one moment when the password
    // is at hand to hash it again, and it is done before the transaction because it is slow.
    const bool rehacer = crypto_pwhash_str_needs_rehash(estado.Hash.constData(), m_costo.Operaciones, m_costo.Memoria) != 0;
    const QString nuevoHash = rehacer ? hashClave(pStClave) : QString();
    // The reset of the count and the new session are kept together or not at all. In the address's
    // update, both uses of NUM_FALL read the stored value: 20 with a limit of 20 becomes 19 and
    // loses its block.
    EnTransaccion(m_db, [&] {
        // Only while the password checked is still the user's and the user still enabled:
        // a new password or a disabling in between ended the sessions, and this one must not outlive them.
        const int vigente = m_db.ExecSQL(
            QStringLiteral("UPDATE GN_USUAR SET NUM_FALL = 0, FEC_ULTI = NULL, FEC_BLOQ = NULL, HSH_CLAV = :NUEVO "
              "WHERE COD_USUA = :USUARIO AND HSH_CLAV = :HASH AND IND_ACTI = 1"),
            Params({{"NUEVO", rehacer ? nuevoHash : QString::fromLatin1(estado.Hash)},
                    {"USUARIO", nombre},
                    {"HASH", QString::fromLatin1(estado.Hash)}}));
        // No row matched, so the user changed since the first transaction; raising rolls this one
        // back.
        if (vigente != 1)
            throw EAccesoNegado(MensajeNegado());
        // The attempt was counted against the address before the check; it was no failure.
        if (!origen.isEmpty())
            m_db.ExecSQL(QStringLiteral("UPDATE GN_FALLO SET NUM_FALL = NUM_FALL - 1, FEC_BLOQ = CASE WHEN NUM_FALL - 1 < :LIMITE "
                           "THEN NULL ELSE FEC_BLOQ END WHERE TIP_FALL = :TIPO AND COD_FALL = :CLAVE AND NUM_FALL > 0"),
                         Params({{"LIMITE", qint32(m_limites.FallosDeUnOrigenAntesDeFrenar)},
                                 {"TIPO", FalloDeOrigen},
                                 {"CLAVE", origen}}));
        // The lifetime runs from the start of the sign-in, so the time spent hashing is part of
        // it.
        m_db.ExecSQL(QStringLiteral("INSERT INTO GN_SESIO (HSH_SESI, COD_USUA, FEC_CREA, FEC_EXPI) VALUES (:HASH, :USUARIO, :AHORA, "
                       ":EXPIRA)"),
                     Params({{"HASH", hashToken},
                             {"USUARIO", nombre},
                             {"AHORA", ahora},
                             {"EXPIRA", ahora + Ms(m_limites.VidaSesion)}}));
    });
    return token;
}

std::optional<TSesionAcceso> TAcceso::Validar(const QString &pStToken)
{
    unsigned char bytes[BytesDelToken];
    // Malformed text is turned away before any query.
    if (!DecodificarToken(pStToken, bytes))
        return std::nullopt;
    const QString hash = HashDelToken(bytes);
    sodium_memzero(bytes, sizeof bytes);
    // The join leaves out the sessions of a disabled user, even if their rows were still there.
    const auto f = Fila(m_db,
                        QStringLiteral("SELECT S.HSH_SESI, S.COD_USUA, S.FEC_EXPI FROM GN_SESIO S JOIN GN_USUAR U "
                          "ON U.COD_USUA = S.COD_USUA WHERE S.HSH_SESI = :HASH AND U.IND_ACTI = 1"),
                        Params({{"HASH", hash}}));
    if (!f)
        return std::nullopt;
    const QByteArray guardado = (*f)[0].toString().toLatin1();
    const QByteArray buscado = hash.toLatin1();
    // The lengths are compared first because sodium_memcmp reads the same number of bytes from
    // both; its time does not depend on where they differ.
    if (guardado.size() != buscado.size() || sodium_memcmp(guardado.constData(), buscado.constData(), size_t(buscado.size())) != 0)
        return std::nullopt;
    const qint64 expira = (*f)[2].toLongLong();
    // Expired rows stay until a sign-in purges them, so the time has to be checked here as well. A
    // session is over at the very millisecond of its expiry.
    if (expira <= Ahora())
        return std::nullopt;
    TSesionAcceso sesion;
    sesion.Usuario = (*f)[1].toString();
    sesion.Expira = QDateTime::fromMSecsSinceEpoch(expira, Qt::UTC);
    // Read again at each validation, so a company granted or withdrawn counts from the next call
    // without a new sign-in. A user with none gets an empty list.
    for (const QVariant &e : Columna(m_db, QStringLiteral("SELECT COD_EMPR FROM GN_USEMP WHERE COD_USUA = :USUARIO ORDER BY COD_EMPR"),
                                     Params({{"USUARIO", sesion.Usuario}})))
        sesion.Empresas << qint16(e.toInt());
    return sesion;
}

// A malformed or unknown token is no error, so signing out twice does no harm.
void TAcceso::Salir(const QString &pStToken)
{
    unsigned char bytes[BytesDelToken];
    if (!DecodificarToken(pStToken, bytes))
        return;
    const QString hash = HashDelToken(bytes);
    sodium_memzero(bytes, sizeof bytes);
    m_db.ExecSQL(QStringLiteral("DELETE FROM GN_SESIO WHERE HSH_SESI = :HASH"), Params({{"HASH", hash}}));
}

// Expects the name as NombreValido returns it. Callers run it inside their transaction, before the
// change, because an UPDATE or DELETE that matches no row would pass in silence.
void TAcceso::exigirUsuario(const QString &pStNombre)
{
    if (!Fila(m_db, QStringLiteral("SELECT 1 FROM GN_USUAR WHERE COD_USUA = :USUARIO"), Params({{"USUARIO", pStNombre}})))
        throw EUsuarioInvalido(T("El usuario «%1» no existe.").arg(pStNombre));
}

void TAcceso::exigirEmpresa(qint16 pSmEmpresa)
{
    if (!Fila(m_db, QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = :EMPRESA"), Params({{"EMPRESA", pSmEmpresa}})))
        throw EUsuarioInvalido(T("La empresa %1 no existe.").arg(pSmEmpresa));
}

// Runs inside the caller's transaction, so the sessions end together with the change that ends
// them.
void TAcceso::terminarSesiones(const QString &pStNombre)
{
    m_db.ExecSQL(QStringLiteral("DELETE FROM GN_SESIO WHERE COD_USUA = :USUARIO"), Params({{"USUARIO", pStNombre}}));
}

void TAcceso::CrearUsuario(const QString &pStUsuario, const QString &pStClave, const QList<qint16> &pEmpresas)
{
    const QString nombre = NombreValido(pStUsuario);
    ValidarClave(pStClave);
    // Hashed before the transaction opens, so that the slow part does not hold up other writers.
    const QString hash = hashClave(pStClave);
    EnTransaccion(m_db, [&] {
        if (Fila(m_db, QStringLiteral("SELECT 1 FROM GN_USUAR WHERE COD_USUA = :USUARIO"), Params({{"USUARIO", nombre}})))
            throw EUsuarioInvalido(T("El usuario «%1» ya existe.").arg(nombre));
        // All the companies are checked before the first insert; an unknown one leaves no user
        // behind.
        for (qint16 empresa : pEmpresas)
            exigirEmpresa(empresa);
        m_db.ExecSQL(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, HSH_CLAV, IND_ACTI, NUM_FALL) VALUES (:USUARIO, :HASH, 1, 0)"),
                     Params({{"USUARIO", nombre}, {"HASH", hash}}));
        QList<qint16> puestas;
        for (qint16 empresa : pEmpresas) {
            // A repeated company is skipped: 1, 2, 1 inserts 1 and 2.
            if (puestas.contains(empresa))
                continue;
            puestas << empresa;
            m_db.ExecSQL(QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES (:USUARIO, :EMPRESA)"),
                         Params({{"USUARIO", nombre}, {"EMPRESA", empresa}}));
        }
    });
}

void TAcceso::CambiarClave(const QString &pStUsuario, const QString &pStClave)
{
    const QString nombre = NombreValido(pStUsuario);
    ValidarClave(pStClave);
    const QString hash = hashClave(pStClave);
    EnTransaccion(m_db, [&] {
        exigirUsuario(nombre);
        // Also lifts a block and clears the failures, but leaves IND_ACTI alone: a disabled user
        // stays disabled. A sign-in under way with the old password then finds another hash and is
        // refused.
        m_db.ExecSQL(QStringLiteral("UPDATE GN_USUAR SET HSH_CLAV = :HASH, NUM_FALL = 0, FEC_ULTI = NULL, FEC_BLOQ = NULL "
                       "WHERE COD_USUA = :USUARIO"),
                     Params({{"HASH", hash}, {"USUARIO", nombre}}));
        terminarSesiones(nombre);
    });
}

void TAcceso::OtorgarEmpresa(const QString &pStUsuario, qint16 pSmEmpresa)
{
    const QString nombre = NombreValido(pStUsuario);
    EnTransaccion(m_db, [&] {
        exigirUsuario(nombre);
        exigirEmpresa(pSmEmpresa);
        // Granting a company the user already has changes nothing and raises nothing.
        if (!Fila(m_db, QStringLiteral("SELECT 1 FROM GN_USEMP WHERE COD_USUA = :USUARIO AND COD_EMPR = :EMPRESA"),
                  Params({{"USUARIO", nombre}, {"EMPRESA", pSmEmpresa}})))
            m_db.ExecSQL(QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES (:USUARIO, :EMPRESA)"),
                         Params({{"USUARIO", nombre}, {"EMPRESA", pSmEmpresa}}));
    });
}

void TAcceso::QuitarEmpresa(const QString &pStUsuario, qint16 pSmEmpresa)
{
    const QString nombre = NombreValido(pStUsuario);
    EnTransaccion(m_db, [&] {
        exigirUsuario(nombre);
        // Withdrawing a company the user does not have deletes no row and is no error; the company
        // itself is not checked.
        m_db.ExecSQL(QStringLiteral("DELETE FROM GN_USEMP WHERE COD_USUA = :USUARIO AND COD_EMPR = :EMPRESA"),
                     Params({{"USUARIO", nombre}, {"EMPRESA", pSmEmpresa}}));
    });
}

void TAcceso::Activar(const QString &pStUsuario, bool pBoActivo)
{
    const QString nombre = NombreValido(pStUsuario);
    EnTransaccion(m_db, [&] {
        exigirUsuario(nombre);
        // Touches neither failures nor block, so enabling a user does not lift a block still
        // running.
        m_db.ExecSQL(QStringLiteral("UPDATE GN_USUAR SET IND_ACTI = :ACTIVO WHERE COD_USUA = :USUARIO"),
                     Params({{"ACTIVO", qint16(pBoActivo ? 1 : 0)}, {"USUARIO", nombre}}));
        // Deleted rather than just ignored while disabled, so that enabling the user again does
        // not bring old tokens back.
        if (!pBoActivo)
            terminarSesiones(nombre);
    });
}
