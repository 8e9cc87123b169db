/*
 * Runs SQLite through Qt's QSQLITE driver, but reads cursors directly on the sqlite3 handle that
 * driver holds. Preparar sets the file and options before the connection opens; TrasAbrir then
 * works on the open handle, registering SQL functions and setting limits. LeerCursor prepares and
 * binds a TSentenciaSqlite, whose Leer steps it row by row into the spool while a progress handler
 * lets the caller's heartbeat stop it. The other methods mostly ask the same handle about
 * failures, transactions and changes to the data.
 */
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/paramscanner.h"
#include "platform/sql/escritortramo.h"
#include "platform/sql/motor.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/sqlvalues.h"
#include "platform/sql/sumaestricta.h"
#include "platform/sql/topelectura.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>

// SQLite, embedded: a file (or ":memory:"), read through SQLite's own API.

namespace rtl {

// Declared ahead of its definition because SqliteDe needs it.
const IMotor &MotorSqlite();

namespace {

using Escritor = TEscritorTramo;

// CHR(n) as other engines have it: the character of code point n; NULL for NULL.
void funcionChr(sqlite3_context *contexto, int, sqlite3_value **argumentos)
{
    if (sqlite3_value_type(argumentos[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexto);
        return;
    }
    const sqlite3_int64 codigo = sqlite3_value_int64(argumentos[0]);
    // Surrogates and numbers past the last Unicode code point are no characters, so they end the
    // statement with an error. CHR(55296), which is 0xD800, fails; CHR(241) gives ñ, two bytes in
    // UTF-8.
    if (codigo < 0 || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF)) {
        sqlite3_result_error(contexto, "CHR: código de carácter fuera de rango", -1);
        return;
    }
    const char32_t caracter = char32_t(codigo);
    const QByteArray utf8 = QString::fromUcs4(&caracter, 1).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; utf8 is gone when this function
    // returns.
    sqlite3_result_text(contexto, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

sqlite3 *manejador(const QSqlDatabase &db)
{
    // The variant holds the sqlite3* itself, so its data is the address of a pointer and is
    // dereferenced once. The type name is checked first because the cast would misread another
    // driver's handle. Callers get null when there is no driver or no SQLite handle.
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

bool esTexto(TFieldType t) { return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftMemo; }

// The value as Qt's SQLite driver gives it, for the rare values that take the general conversion.
QVariant valorQt(sqlite3_stmt *st, int j)
{
    switch (sqlite3_column_type(st, j)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, j)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, j));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, j)), sqlite3_column_bytes(st, j)));
    case SQLITE_NULL: return QVariant();
    default:
        // SQLite gives the length in bytes and QString wants UTF-16 units: 10 bytes make 5. Asking
        // for UTF-16 also converts the value held by the statement, which matters to whoever reads
        // the same column afterwards.
        return QVariant(QString(static_cast<const QChar *>(sqlite3_column_text16(st, j)),
                                sqlite3_column_bytes16(st, j) / qsizetype(sizeof(QChar))));
    }
}

// The columns as Qt's SQLite driver reports them: the declared type, else the
// type of the first row's value.
QList<TFieldDef> columnas(sqlite3_stmt *st, bool hayFila)
{
    QList<TFieldDef> r;
    for (int j = 0, n = sqlite3_column_count(st); j < n; ++j) {
        const QString nombre = QString::fromUtf8(sqlite3_column_name(st, j));
        // Null for an expression such as count(*): SQLite knows a declared type only for a result
        // that comes straight from a table column.
        const char *declarado = sqlite3_column_decltype(st, j);
        const QString tipo = declarado ? QString::fromUtf8(declarado) : QString();
        TFieldDef d = DeclaredColumnDef(nombre, tipo);
        if (d.DataType == TFieldType::ftUnknown) {
            // Used only when DeclaredColumnDef does not know the type. A declared type is matched
            // in lower case, and one that matches nothing here counts as text. Without a declared
            // type the first row decides; if there is no row, or its value is NULL, the type stays
            // unknown.
            QMetaType::Type qt = QMetaType::UnknownType;
            const QString t = tipo.toLower();
            if (!t.isEmpty())
                qt = t == u"int" || t == u"integer" ? QMetaType::Int
                     : t == u"double" || t == u"float" || t == u"real" || t.startsWith(u"numeric") ? QMetaType::Double
                     : t == u"blob"                   ? QMetaType::QByteArray
                     : t == u"boolean" || t == u"bool" ? QMetaType::Bool
                                                       : QMetaType::QString;
            else if (hayFila)
                switch (sqlite3_column_type(st, j)) {
                case SQLITE_INTEGER: qt = QMetaType::Int; break;
                case SQLITE_FLOAT: qt = QMetaType::Double; break;
                case SQLITE_BLOB: qt = QMetaType::QByteArray; break;
                case SQLITE_TEXT: qt = QMetaType::QString; break;
                default: break;
                }
            d = ReportedColumnDef(QSqlField(nombre, QMetaType(qt)), QStringLiteral("SQLITE"));
        }
        r << d;
    }
    return r;
}

void enlazar(sqlite3_stmt *st, int i, const QVariant &v)
{
    int rc = SQLITE_OK;
    // Tested before the type, so a null variant of whatever type is bound as SQL NULL.
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, i);
    } else {
        switch (v.metaType().id()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: rc = sqlite3_bind_int64(st, i, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: rc = sqlite3_bind_double(st, i, v.toDouble()); break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // The buffer is a local copy that dies with this block, while the statement runs
            // later, so SQLite must take its own copy. The text below follows the same rule.
            rc = sqlite3_bind_blob64(st, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        // Every type not named above, dates among them, is bound as the text its variant converts
        // to.
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw EDatabaseError(T("No se pudo enlazar el parámetro %1: %2").arg(i).arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

// Calls the heartbeat from SQLite's progress handler, at most every tenth of a second.
struct TVigia
{
    const SSqlCursor::TLatido *Latido;
    std::chrono::steady_clock::time_point Proximo;
    std::exception_ptr Fallo;

    // SQLite calls this during sqlite3_step. Returning 1 makes the step fail with
    // SQLITE_INTERRUPT; returning 0 lets it go on. An exception must not unwind through SQLite's C
    // code, so it is kept in Fallo and Leer throws it again once the step has returned.
    static int llamar(void *p)
    {
        auto &v = *static_cast<TVigia *>(p);
        const auto ahora = std::chrono::steady_clock::now();
        if (ahora < v.Proximo)
            return 0;
        v.Proximo = ahora + std::chrono::milliseconds(100);
        try {
            return (*v.Latido)() ? 0 : 1;
        } catch (...) {
            v.Fallo = std::current_exception();
            return 1;
        }
    }
};

// The value at `p` as it lies in the spool, without a variant.

} // namespace

// ---------------------------------------------------------------------------

SSqlCursor::TSentenciaSqlite::TSentenciaSqlite(sqlite3 *pDb, const QString &pStSql, const TParams &pParams) : m_db(pDb)
{
    const TParsedSql p = TParamScanner::Scan(pStSql);
    const QByteArray texto = p.Text.toUtf8();
    // An empty text or a lone comment prepares with SQLITE_OK but leaves m_st null, so both are
    // tested.
    if (sqlite3_prepare_v2(m_db, texto.constData(), int(texto.size()), &m_st, nullptr) != SQLITE_OK || !m_st) {
        const QString motivo = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(m_st);
        m_st = nullptr;
        throw EDatabaseError(motivo.isEmpty() ? T("La sentencia está vacía") : motivo);
    }
    // The destructor does not run for an object whose constructor throws, so a statement already
    // prepared has to be finalized here.
    try {
        for (int i = 0; i < p.Occurrences.size(); ++i) {
            const TParam *par = pParams.FindParam(p.Occurrences[i]);
            if (!par)
                throw EDatabaseError(T("Parámetro '%1' no encontrado").arg(p.Occurrences[i]));
            // SQLite numbers parameters from 1: entry 0 of Occurrences is bound to parameter 1.
            enlazar(m_st, i + 1, ToSqlValue(*par, QStringLiteral("SQLITE")));
        }
    } catch (...) {
        sqlite3_finalize(m_st);
        throw;
    }
}

SSqlCursor::TSentenciaSqlite::~TSentenciaSqlite() { sqlite3_finalize(m_st); }

// Steps the statement to its end, writing each row to the spool, and returns the column
// definitions. A failure at any point leaves by exception, with Terminar not called; rows closed
// before it may already have been written.
QList<TFieldDef> SSqlCursor::TSentenciaSqlite::Leer(TTramo &tramo, const TLatido &latido)
{
    // Checked before the first step, so an INSERT or UPDATE without RETURNING is refused without
    // having changed anything.
    if (sqlite3_column_count(m_st) == 0)
        throw EDatabaseError(T("La sentencia no devuelve filas"));
    // A stop asked before the statement starts is heard at once.
    if (latido && !latido())
        throw EConsultaDetenida(T("Consulta detenida por el usuario"));
    TVigia vigia{&latido, std::chrono::steady_clock::now() + std::chrono::milliseconds(100), {}};
    // SQLite calls the handler about every 4000 virtual machine instructions, even while a long
    // sort or scan yields no row. TVigia then holds the heartbeat to ten calls a second.
    if (latido)
        sqlite3_progress_handler(m_db, 4000, &TVigia::llamar, &vigia);
    // The handler points at vigia, a local of this call. Removing it on every way out, exceptions
    // included, keeps the connection from calling into a dead stack frame. It is declared after
    // vigia and so destroyed before it.
    struct TQuitar
    {
        sqlite3 *Db;
        bool Activo;
        ~TQuitar()
        {
            if (Activo)
                sqlite3_progress_handler(Db, 0, nullptr, nullptr);
        }
    } quitar{m_db, bool(latido)};

    const qint64 tope = LimiteSqlite(m_db);
    // The first step comes before columnas, which may need the first row's values to type a
    // column. If this step fails, the loop below is skipped and the error is reported after it.
    int rc = sqlite3_step(m_st);
    const QList<TFieldDef> defs = columnas(m_st, rc == SQLITE_ROW);
    const int n = int(defs.size());
    std::vector<char> rapido(static_cast<size_t>(n));
    Escritor escritor(tramo);
    // Decided once for each column: 't' text, 'f' floating point, 'g' everything else, integers
    // included. SQLite lets a value differ from its column's type, so the loop also checks the
    // type of each value before taking a fast path.
    for (int j = 0; j < n; ++j)
        rapido[size_t(j)] = esTexto(defs[j].DataType) ? 't' : defs[j].DataType == TFieldType::ftFloat ? 'f' : 'g';
    QList<Variant> general;
    QList<QVariant> crudos;
    QByteArray utf8;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(m_st)) {
        // Asking a number for its bytes would turn it into text: only text and blobs are measured.
        // SQLite refused each value past the limit; together they may still pass it.
        qsizetype maximo = 0;
        // Two sums: maximo is the room to reserve in the spool, bytes the size of the data held
        // against the limit. A row with a 5-byte text, an integer and a NULL counts 5 + 8 + 0 = 13
        // bytes, but reserves TamanoTexto + 5 and twice TamanoNumero.
        qint64 bytes = 0;
        for (int j = 0; j < n; ++j) {
            const int tipo = sqlite3_column_type(m_st, j);
            const qint64 b = tipo == SQLITE_TEXT || tipo == SQLITE_BLOB ? sqlite3_column_bytes(m_st, j) : tipo == SQLITE_NULL ? 0 : 8;
            maximo += tipo == SQLITE_TEXT || tipo == SQLITE_BLOB ? Escritor::TamanoTexto + b : Escritor::TamanoNumero;
            bytes += b;
        }
        if (bytes > tope)
            throw EDatabaseError(FilaDemasiadoGrande(bytes, tope));
        // Each write moves p past what it wrote, so the columns have to be written in order.
        char *p = escritor.Reservar(maximo);
        for (int j = 0; j < n; ++j) {
            const int tipo = sqlite3_column_type(m_st, j);
            const char r = rapido[size_t(j)];
            if (tipo == SQLITE_NULL) {
                Escritor::PonerNulo(p);
            } else if (r == 't' && tipo == SQLITE_TEXT) {
                // The text is asked for before its length. The general conversion of an earlier
                // column may have left this value in UTF-16; this call turns it back to UTF-8, and
                // the length must be that of the UTF-8 form.
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_st, j));
                Escritor::PonerTexto(p, t, sqlite3_column_bytes(m_st, j));
            } else if (r == 'f' && (tipo == SQLITE_FLOAT || tipo == SQLITE_INTEGER)) {
                // An integer stored in a floating-point column is converted by SQLite: 3 is
                // written as 3.0.
                Escritor::PonerReal(p, sqlite3_column_double(m_st, j));
            } else {
                // The general conversion, with its messages, for every other value.
                crudos.clear();
                // FromSqlValues converts a whole row at a time, so all n values are gathered
                // although only general[j] is written.
                for (int k = 0; k < n; ++k)
                    crudos << valorQt(m_st, k);
                FromSqlValues(crudos, defs, general);
                if (general[j].isString())
                    utf8 = general[j].toString().toUtf8();
                // A number read as text may need more room than was reserved for it.
                p = escritor.Ampliar(p, Escritor::Tamano(general[j], utf8));
                Escritor::PonerValor(p, general[j], utf8);
            }
        }
        escritor.CerrarFila(p);
    }
    if (rc != SQLITE_DONE) {
        // Must come before the SQLITE_INTERRUPT test: a heartbeat that threw also stops the step
        // with that code, and its own exception would be lost behind a message that the user
        // stopped the query.
        if (vigia.Fallo)
            std::rethrow_exception(vigia.Fallo);
        if (rc == SQLITE_INTERRUPT)
            throw EConsultaDetenida(T("Consulta detenida por el usuario"));
        // SQLite's answer to a single value longer than the connection's length limit, which
        // TrasAbrir may lower.
        if (rc == SQLITE_TOOBIG)
            throw EDatabaseError(ValorGrandeSqlite(m_db));
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    // Reached only after SQLITE_DONE, so the spool is completed only for a full read.
    escritor.Terminar();
    return defs;
}

// Null when the database belongs to another engine or its driver gives no SQLite handle. A closed
// database is opened on the way, so the call can fail as Open does.
sqlite3 *SSqlCursor::SqliteDe(SDatabase &database)
{
    if (database.Motor() != &MotorSqlite())
        return nullptr;
    if (!database.Connected())
        database.Open();
    return manejador(database.Connection());
}

// ---------------------------------------------------------------------------

namespace {

class TMotorSqlite : public IMotor
{
public:
    QStringList Nombres() const override { return {QStringLiteral("SQLITE")}; }
    QString DriverQt() const override { return QStringLiteral("QSQLITE"); }

    QString Descripcion(const SConnectionSettings &s) const override { return T("SQLITE %1").arg(s.Database); }

    QString Preparar(QSqlDatabase &pBd, const SConnectionSettings &s) const override
    {
        // SQLite would take an empty name as a request for a private temporary database and open
        // it without complaint.
        if (s.Database.isEmpty())
            return T("Falta el archivo de la base de datos SQLite");
        pBd.setDatabaseName(s.Database);
        // A statement that meets another connection's lock waits up to 5000 ms before it fails as
        // busy.
        pBd.setConnectOptions(s.ReadOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY")
                                         : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        return {};
    }

    // What is set here belongs to the connection and is not stored in the file, so each opening
    // needs it again. An empty result means success; any other text is the reason for the failure.
    // SQLite opens a file without reading it, so the schema_version query forces a first read, and
    // an interrupted transaction shows up here and not in the caller's first statement.
    QString TrasAbrir(QSqlDatabase &pBd, const SConnectionSettings &s, const QString &pStDescripcion,
                      std::optional<TNodoArchivo> &pNodo) const override
    {
        sqlite3 *h = manejador(pBd);
        if (!h || sqlite3_create_function(h, "CHR", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, funcionChr,
                                          nullptr, nullptr) != SQLITE_OK || !RegistrarSumaEstricta(h))
            return T("No se pudieron registrar las funciones CHR y SUM en %1").arg(pStDescripcion);
        // The last connection to close a WAL database would merge its -wal into it and remove it.
        if (s.ReadOnly && sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK)
            return T("No se pudo abrir %1 solo para lectura").arg(pStDescripcion);
        // A hot journal is rolled back by the first connection that may write, never by this one.
        if (s.ReadOnly && sqlite3_exec(h, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK &&
            sqlite3_extended_errcode(h) == SQLITE_READONLY_ROLLBACK)
            return T("La base de datos %1 tiene una transacción interrumpida (%1-journal), que solo se deshace al abrirla "
                     "para escribir: abierta solo para lectura no se puede leer")
                .arg(s.Database);
        // SQLite then refuses a longer value before it reads it.
        if (s.MaxRowBytes > 0)
            sqlite3_limit(h, SQLITE_LIMIT_LENGTH, int(std::min<qint64>(s.MaxRowBytes, INT_MAX)));
        // The name is empty for a database in memory or a temporary one; pNodo is then left as it
        // came.
        if (const char *archivo = sqlite3_db_filename(h, "main"); archivo && *archivo)
            pNodo = TNodoArchivo::De(QString::fromUtf8(archivo));
        return {};
    }

    // The handle keeps the code of its latest failed call, so this has to be asked before the
    // connection is used again. The extended code is returned as decimal text, such as 517 for
    // SQLITE_BUSY_SNAPSHOT.
    QString CodigoDeFallo(const QSqlDatabase &pBd) const override
    {
        sqlite3 *h = manejador(pBd);
        return h ? QString::number(sqlite3_extended_errcode(h)) : QString();
    }

    // SQLite says "readonly" when the file it has open is no longer at its name: say what happened.
    QString TextoDeFallo(const QSqlDatabase &pBd, const SConnectionSettings &s, const QString &pStTexto) const override
    {
        if (CodigoDeFallo(pBd) != QString::number(SQLITE_READONLY_DBMOVED))
            return pStTexto;
        return T("la base de datos %1 cambió durante el proceso: otro archivo ocupa su lugar (%2)").arg(s.Database, pStTexto);
    }

    // The write lock at once, waiting up to the busy timeout for other writers.
    QString InicioEscritura() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

    // Autocommit is off only between BEGIN and the end of the transaction, so a nonzero value
    // means none is open. Without a handle the answer is false, not lost, whereas SigueTransaccion
    // gives no answer.
    bool TransaccionPerdida(const QSqlDatabase &pBd) const override
    {
        sqlite3 *h = manejador(pBd);
        return h && sqlite3_get_autocommit(h) != 0;
    }

    // SQLite ends a transaction by itself after some errors and says so.
    std::optional<bool> SigueTransaccion(const QSqlDatabase &pBd) const override
    {
        // The same flag read the other way round. If a full disk makes SQLite roll back by itself,
        // this gives false and TransaccionPerdida gives true.
        if (sqlite3 *h = manejador(pBd))
            return sqlite3_get_autocommit(h) == 0;
        return std::nullopt;
    }

    bool FallaDeLaBase(const QSqlDatabase &, bool, const QString &pStCodigo) const override
    {
        if (pStCodigo.isEmpty())
            return false;
        // The low byte of an extended code is its primary code. 517 & 0xff is 5, SQLITE_BUSY, a
        // failure of the database; 2067, a UNIQUE violation, gives 19, SQLITE_CONSTRAINT, which is
        // not listed and so returns false.
        switch (pStCodigo.toInt() & 0xff) {
        case SQLITE_ABORT:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_READONLY:
        case SQLITE_INTERRUPT:
        case SQLITE_IOERR:
        case SQLITE_CORRUPT:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
        case SQLITE_PERM:
        case SQLITE_NOLFS:
        case SQLITE_NOTADB: return true;
        default: return false;
        }
    }

    QString DataVersion(QSqlDatabase &pBd) const override
    {
        sqlite3 *h = manejador(pBd);
        if (!h)
            return {};
        QSqlQuery q(pBd);
        if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
            return {};
        // data_version moves only when another connection commits, so this connection's own row
        // changes are added from its counter. From "7:12", one row inserted here gives "7:13".
        // Both numbers are relative to this connection, so compare only texts taken from the same
        // one.
        return QStringLiteral("%1:%2").arg(q.value(0).toLongLong()).arg(sqlite3_total_changes64(h));
    }

    bool LeerCursor(SDatabase &pDb, const QString &pStSql, const TParams &pParams, SSqlCursor::TTramo &pTramo,
                    QList<TFieldDef> &pDefs, const SSqlCursor::TLatido &pLatido) const override
    {
        sqlite3 *db = SSqlCursor::SqliteDe(pDb);
        if (!db)
            return false;
        SSqlCursor::TSentenciaSqlite st(db, pStSql, pParams);
        // pDefs is assigned only when the whole read succeeds; an exception leaves it as it was,
        // and st finalizes the statement on the way out.
        pDefs = st.Leer(pTramo, pLatido);
        return true;
    }

    TPartes LeePorPartes() const override { return TPartes::Archivo; }
    QString Esquema() const override { return QStringLiteral("sqlite"); }
};

} // namespace

// One instance for the whole program, built on the first call. SqliteDe recognises the engine by
// its address, so a second instance would not be taken for SQLite there.
const IMotor &MotorSqlite()
{
    static const TMotorSqlite motor;
    return motor;
}

} // namespace rtl
