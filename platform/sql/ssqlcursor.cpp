#include "platform/sql/ssqlcursor.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/paramscanner.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/sentenciapg.h"
#include "platform/sql/sqlvalues.h"
#include "platform/sql/topelectura.h"

#include <QDir>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <poll.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

namespace rtl {

namespace {

constexpr qint64 MarkEvery = 256;
constexpr qint64 Bloque = 1024 * 1024;
using Kind = Variant::Kind;

template<typename T> void poner(char *&p, T v)
{
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

template<typename T> T tomar(const char *&p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// A value in the spool: its kind, then its payload (8 bytes for numbers and
// dates, a byte length and UTF-8 for text).
void ponerTexto(char *&p, const char *utf8, qint32 n)
{
    *p++ = char(Kind::String);
    poner(p, n);
    std::memcpy(p, utf8, size_t(n));
    p += n;
}

constexpr qsizetype TamanoTexto = 1 + qsizetype(sizeof(qint32));
constexpr qsizetype TamanoNumero = 1 + 8;

qsizetype tamano(const Variant &v, const QByteArray &utf8)
{
    return v.isString() ? TamanoTexto + utf8.size() : TamanoNumero;
}

void escribir(char *&p, const Variant &v, const QByteArray &utf8)
{
    const auto tipo = v.kind();
    switch (tipo) {
    case Kind::Empty:
    case Kind::Null: *p++ = char(tipo); return;
    case Kind::Boolean:
        *p++ = char(tipo);
        *p++ = char(v.toBoolean());
        return;
    case Kind::Double:
    case Kind::Date:
        *p++ = char(tipo);
        poner(p, v.isDate() ? v.toDate() : v.toDouble());
        return;
    case Kind::String: ponerTexto(p, utf8.constData(), qint32(utf8.size())); return;
    case Kind::Array: throw EDatabaseError(T("Un proveedor no puede devolver un arreglo en una columna"));
    default:
        *p++ = char(tipo);
        poner(p, v.toInt64());
        return;
    }
}

// `texto` and `n` are the bytes of the same column in the row before, whose
// value is `anterior`: sorted rows often repeat a text there, and then share it.
Variant leer(const char *&p, const Variant &anterior, const char *&texto, qint32 &n)
{
    const auto tipo = Kind(*p++);
    switch (tipo) {
    case Kind::Empty: return {};
    case Kind::Null: return Variant::Null();
    case Kind::Boolean: return Variant(bool(*p++));
    case Kind::Double: return Variant(tomar<double>(p));
    case Kind::Date: return Variant::fromDate(tomar<double>(p));
    case Kind::String: {
        const auto largo = tomar<qint32>(p);
        const char *bytes = p;
        p += largo;
        const bool igual = anterior.isString() && texto && n == largo && std::memcmp(texto, bytes, size_t(largo)) == 0;
        texto = bytes;
        n = largo;
        return igual ? anterior : Variant(QString::fromUtf8(bytes, largo));
    }
    case Kind::Byte: return Variant(quint8(tomar<qint64>(p)));
    case Kind::SmallInt: return Variant(qint16(tomar<qint64>(p)));
    case Kind::Word: return Variant(quint16(tomar<qint64>(p)));
    case Kind::Integer: return Variant(qint32(tomar<qint64>(p)));
    default: return Variant(tomar<qint64>(p));
    }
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
        const char *declarado = sqlite3_column_decltype(st, j);
        const QString tipo = declarado ? QString::fromUtf8(declarado) : QString();
        TFieldDef d = DeclaredColumnDef(nombre, tipo);
        if (d.DataType == TFieldType::ftUnknown) {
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
            rc = sqlite3_bind_blob64(st, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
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
void leerCrudo(const char *&p, TValorCrudo &v)
{
    v.Tipo = Kind(*p++);
    switch (v.Tipo) {
    case Kind::Empty:
    case Kind::Null: return;
    case Kind::Boolean: v.Entero = *p++ != 0; return;
    case Kind::Double:
    case Kind::Date: v.Numero = tomar<double>(p); return;
    case Kind::String: {
        const auto largo = tomar<qint32>(p);
        v.Texto = QByteArrayView(p, largo);
        p += largo;
        return;
    }
    default:
        v.Entero = tomar<qint64>(p);
        v.Numero = double(v.Entero);
        return;
    }
}

// ---------------------------------------------------------------------------
// PostgreSQL through libpq: rows one by one as they come (single-row mode), the
// wait heard every tenth of a second and cancelled on the server when told to stop.

enum class TClasePg { Texto, Real, Entero, Otra };

TClasePg clasePg(Oid oid)
{
    switch (oid) {
    case 18:
    case 19:
    case 25:
    case 1042:
    case 1043: return TClasePg::Texto;
    case 700:
    case 701: return TClasePg::Real;
    case 20:
    case 21:
    case 23: return TClasePg::Entero;
    default: return TClasePg::Otra;
    }
}

// The column as Qt's PostgreSQL driver reports it.
TFieldDef columnaPg(const PGresult *r, int j)
{
    const Oid oid = PQftype(r, j);
    const TClasePg clase = clasePg(oid);
    QSqlField f(QString::fromUtf8(PQfname(r, j)), QMetaType(clase == TClasePg::Texto  ? QMetaType::QString
                                                            : clase == TClasePg::Real ? QMetaType::Double
                                                            : oid == 20               ? QMetaType::LongLong
                                                                                      : QMetaType::Int));
    f.setSqlType(int(oid));
    int largo = PQfsize(r, j);
    if (largo == -1 && PQfmod(r, j) >= 4)
        largo = PQfmod(r, j) - 4;
    f.setLength(largo);
    return ReportedColumnDef(f, QStringLiteral("PG"));
}

// Reads `pStSql` into `tramo`; false, with nothing read, when a column is of a
// type this reading does not take (the caller reads it through SDatabase). A row
// past `pInTope` bytes (0: no bound) ends the reading with the refusal.
bool leerPg(PGconn *c, const QString &pStSql, const TParams &pParams, QList<TFieldDef> &pDefs, const SSqlCursor::TLatido &latido,
            qint64 pInTope, const std::function<char *(qsizetype)> &reservar, const std::function<void(const char *)> &cerrar)
{
    const TParsedSql p = TParamScanner::Scan(pStSql);
    QList<const TParam *> enlazados;
    for (const QString &nombre : p.Occurrences) {
        const TParam *par = pParams.FindParam(nombre);
        if (!par)
            throw EDatabaseError(T("Parámetro '%1' no encontrado").arg(nombre));
        enlazados << par;
    }
    const TParametrosPg valores(enlazados);
    {
        TResultadoPg preparada(PQprepare(c, "", MarcasPg(p.Text).constData(), valores.Cuantos(), valores.Tipos()));
        if (PQresultStatus(preparada.R) != PGRES_COMMAND_OK)
            throw EDatabaseError(ErrorPg(c, preparada.R));
    }
    std::vector<TClasePg> clases;
    QList<TFieldDef> defs;
    {
        TResultadoPg descrita(PQdescribePrepared(c, ""));
        if (PQresultStatus(descrita.R) != PGRES_COMMAND_OK)
            throw EDatabaseError(ErrorPg(c, descrita.R));
        if (PQnfields(descrita.R) == 0)
            throw EDatabaseError(T("La sentencia no devuelve filas"));
        for (int j = 0; j < PQnfields(descrita.R); ++j) {
            clases.push_back(clasePg(PQftype(descrita.R, j)));
            if (clases.back() == TClasePg::Otra)
                return false;
            defs << columnaPg(descrita.R, j);
        }
    }
    pDefs = defs;
    if (latido && !latido())
        throw EConsultaDetenida(T("Consulta detenida por el usuario"));
    if (!PQsendQueryPrepared(c, "", valores.Cuantos(), valores.Valores(), valores.Largos(), valores.Formatos(), 0) ||
        !PQsetSingleRowMode(c))
        throw EDatabaseError(ErrorPg(c));

    using Reloj = std::chrono::steady_clock;
    auto proximo = Reloj::now() + std::chrono::milliseconds(100);
    bool detenida = false;
    QString fallo;
    std::exception_ptr falloPropio;
    const auto cancelar = [c] {
        if (PGcancel *k = PQgetCancel(c)) {
            char error[256];
            PQcancel(k, error, sizeof error);
            PQfreeCancel(k);
        }
    };
    const auto oir = [&] {
        if (detenida || !latido || Reloj::now() < proximo)
            return;
        proximo = Reloj::now() + std::chrono::milliseconds(100);
        bool seguir = false;
        try {
            seguir = latido();
        } catch (...) {
            falloPropio = std::current_exception();
        }
        if (seguir)
            return;
        detenida = true;
        cancelar();
    };
    const int n = int(clases.size());
    qint64 filas = 0;
    for (;;) {
        while (PQisBusy(c)) {
            pollfd espera{PQsocket(c), POLLIN, 0};
            ::poll(&espera, 1, 100);
            if (!PQconsumeInput(c))
                throw EDatabaseError(ErrorPg(c));
            oir();
        }
        TResultadoPg r(PQgetResult(c));
        if (!r.R)
            break;
        const ExecStatusType estado = PQresultStatus(r.R);
        if (estado == PGRES_SINGLE_TUPLE) {
            // Rows keep coming after a stop until the server hears the cancel.
            if (detenida || falloPropio || !fallo.isEmpty())
                continue;
            if (pInTope > 0) {
                fallo = FueraDelTopePg(r.R, 0, pInTope);
                if (!fallo.isEmpty()) {
                    cancelar();
                    continue;
                }
            }
            qsizetype maximo = 0;
            for (int j = 0; j < n; ++j)
                maximo += TamanoTexto + 8 + PQgetlength(r.R, 0, j);
            char *q = reservar(maximo);
            for (int j = 0; j < n; ++j) {
                if (PQgetisnull(r.R, 0, j)) {
                    *q++ = char(Kind::Null);
                    continue;
                }
                const char *v = PQgetvalue(r.R, 0, j);
                const int largo = PQgetlength(r.R, 0, j);
                switch (clases[size_t(j)]) {
                case TClasePg::Texto: ponerTexto(q, v, largo); break;
                case TClasePg::Real: {
                    const QByteArrayView t(v, largo);
                    double d = 0;
                    if (t == "Infinity")
                        d = qInf();
                    else if (t == "-Infinity")
                        d = -qInf();
                    else if (t == "NaN")
                        d = qQNaN();
                    else
                        d = QByteArray::fromRawData(v, largo).toDouble();
                    *q++ = char(Kind::Double);
                    poner(q, d);
                    break;
                }
                default:
                    *q++ = char(Kind::Int64);
                    poner(q, QByteArray::fromRawData(v, largo).toLongLong());
                    break;
                }
            }
            cerrar(q);
            if (++filas % 1024 == 0)
                oir();
        } else if (estado != PGRES_TUPLES_OK && fallo.isEmpty()) {
            fallo = ErrorPg(c, r.R);
        }
    }
    if (falloPropio)
        std::rethrow_exception(falloPropio);
    if (detenida)
        throw EConsultaDetenida(T("Consulta detenida por el usuario"));
    if (!fallo.isEmpty())
        throw EDatabaseError(fallo);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

SSqlCursor::TTramo::TTramo(qint64 pEnMemoria) : m_enMemoria(std::max<qint64>(pEnMemoria, 64 * 1024)) {}
SSqlCursor::TTramo::~TTramo() = default;

char *SSqlCursor::TTramo::reservar(qsizetype n)
{
    if (m_filas % MarkEvery == 0)
        m_marcas.push_back(m_escritos + m_memoria.size());
    const qsizetype antes = m_memoria.size();
    if (m_memoria.capacity() < antes + n)
        m_memoria.reserve(std::max(2 * m_memoria.capacity(), antes + n));
    m_memoria.resize(antes + n);
    return m_memoria.data() + antes;
}

void SSqlCursor::TTramo::cerrarFila(const char *fin)
{
    m_memoria.resize(fin - m_memoria.constData());
    ++m_filas;
    // Once in its file, the run writes in blocks of at most its share of memory.
    if (m_memoria.size() < (m_archivo ? std::min(Bloque, m_enMemoria) : m_enMemoria))
        return;
    if (!m_archivo) {
        m_archivo = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/cnmpncor-filas-XXXXXX"));
        if (!m_archivo->open())
            throw EDatabaseError(T("No se pudo crear el archivo temporal de filas: %1").arg(m_archivo->errorString()));
    }
    if (m_archivo->write(m_memoria) != m_memoria.size())
        throw EDatabaseError(T("No se pudo escribir el archivo temporal de filas: %1").arg(m_archivo->errorString()));
    m_escritos += m_memoria.size();
    m_memoria.clear();
}

void SSqlCursor::TTramo::terminar()
{
    if (m_archivo && !m_memoria.isEmpty()) {
        if (m_archivo->write(m_memoria) != m_memoria.size())
            throw EDatabaseError(T("No se pudo escribir el archivo temporal de filas: %1").arg(m_archivo->errorString()));
        m_escritos += m_memoria.size();
        m_memoria = QByteArray();
    }
    if (m_archivo)
        m_memoria = QByteArray();
    else
        m_memoria.squeeze();
    m_marcas.push_back(m_escritos + m_memoria.size());
}

const char *SSqlCursor::TTramo::leer(qint64 desde, qint64 hasta, qint64 &primera)
{
    const size_t marca = size_t(desde / MarkEvery);
    const size_t marcaFin = std::min(m_marcas.size() - 1, size_t((hasta + MarkEvery - 1) / MarkEvery));
    primera = qint64(marca) * MarkEvery;
    if (!m_archivo)
        return m_memoria.constData() + m_marcas[marca];
    m_leidos.resize(m_marcas[marcaFin] - m_marcas[marca]);
    if (!m_archivo->seek(m_marcas[marca]) || m_archivo->read(m_leidos.data(), m_leidos.size()) != m_leidos.size())
        throw EDatabaseError(T("No se pudo leer el archivo temporal de filas: %1").arg(m_archivo->errorString()));
    return m_leidos.constData();
}

// ---------------------------------------------------------------------------

SSqlCursor::TSentenciaSqlite::TSentenciaSqlite(sqlite3 *pDb, const QString &pStSql, const TParams &pParams) : m_db(pDb)
{
    const TParsedSql p = TParamScanner::Scan(pStSql);
    const QByteArray texto = p.Text.toUtf8();
    if (sqlite3_prepare_v2(m_db, texto.constData(), int(texto.size()), &m_st, nullptr) != SQLITE_OK || !m_st) {
        const QString motivo = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(m_st);
        m_st = nullptr;
        throw EDatabaseError(motivo.isEmpty() ? T("La sentencia está vacía") : motivo);
    }
    try {
        for (int i = 0; i < p.Occurrences.size(); ++i) {
            const TParam *par = pParams.FindParam(p.Occurrences[i]);
            if (!par)
                throw EDatabaseError(T("Parámetro '%1' no encontrado").arg(p.Occurrences[i]));
            enlazar(m_st, i + 1, ToSqlValue(*par, QStringLiteral("SQLITE")));
        }
    } catch (...) {
        sqlite3_finalize(m_st);
        throw;
    }
}

SSqlCursor::TSentenciaSqlite::~TSentenciaSqlite() { sqlite3_finalize(m_st); }

QList<TFieldDef> SSqlCursor::TSentenciaSqlite::Leer(TTramo &tramo, const TLatido &latido)
{
    if (sqlite3_column_count(m_st) == 0)
        throw EDatabaseError(T("La sentencia no devuelve filas"));
    // A stop asked before the statement starts is heard at once.
    if (latido && !latido())
        throw EConsultaDetenida(T("Consulta detenida por el usuario"));
    TVigia vigia{&latido, std::chrono::steady_clock::now() + std::chrono::milliseconds(100), {}};
    if (latido)
        sqlite3_progress_handler(m_db, 4000, &TVigia::llamar, &vigia);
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
    int rc = sqlite3_step(m_st);
    const QList<TFieldDef> defs = columnas(m_st, rc == SQLITE_ROW);
    const int n = int(defs.size());
    std::vector<char> rapido(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        rapido[size_t(j)] = esTexto(defs[j].DataType) ? 't' : defs[j].DataType == TFieldType::ftFloat ? 'f' : 'g';
    QList<Variant> general;
    QList<QVariant> crudos;
    QByteArray utf8;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(m_st)) {
        // Asking a number for its bytes would turn it into text: only text and blobs are measured.
        // SQLite refused each value past the limit; together they may still pass it.
        qsizetype maximo = 0;
        qint64 bytes = 0;
        for (int j = 0; j < n; ++j) {
            const int tipo = sqlite3_column_type(m_st, j);
            const qint64 b = tipo == SQLITE_TEXT || tipo == SQLITE_BLOB ? sqlite3_column_bytes(m_st, j) : tipo == SQLITE_NULL ? 0 : 8;
            maximo += tipo == SQLITE_TEXT || tipo == SQLITE_BLOB ? TamanoTexto + b : TamanoNumero;
            bytes += b;
        }
        if (bytes > tope)
            throw EDatabaseError(FilaDemasiadoGrande(bytes, tope));
        char *p = tramo.reservar(maximo);
        for (int j = 0; j < n; ++j) {
            const int tipo = sqlite3_column_type(m_st, j);
            const char r = rapido[size_t(j)];
            if (tipo == SQLITE_NULL) {
                *p++ = char(Kind::Null);
            } else if (r == 't' && tipo == SQLITE_TEXT) {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_st, j));
                ponerTexto(p, t, sqlite3_column_bytes(m_st, j));
            } else if (r == 'f' && (tipo == SQLITE_FLOAT || tipo == SQLITE_INTEGER)) {
                *p++ = char(Kind::Double);
                poner(p, sqlite3_column_double(m_st, j));
            } else {
                // The general conversion, with its messages, for every other value.
                crudos.clear();
                for (int k = 0; k < n; ++k)
                    crudos << valorQt(m_st, k);
                FromSqlValues(crudos, defs, general);
                if (general[j].isString())
                    utf8 = general[j].toString().toUtf8();
                // A number read as text may need more room than was reserved for it.
                const qsizetype hecho = p - tramo.m_memoria.constData();
                tramo.m_memoria.resize(tramo.m_memoria.size() + tamano(general[j], utf8));
                p = tramo.m_memoria.data() + hecho;
                escribir(p, general[j], utf8);
            }
        }
        tramo.cerrarFila(p);
    }
    if (rc != SQLITE_DONE) {
        if (vigia.Fallo)
            std::rethrow_exception(vigia.Fallo);
        if (rc == SQLITE_INTERRUPT)
            throw EConsultaDetenida(T("Consulta detenida por el usuario"));
        if (rc == SQLITE_TOOBIG)
            throw EDatabaseError(ValorGrandeSqlite(m_db));
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    tramo.terminar();
    return defs;
}

// ---------------------------------------------------------------------------

namespace {

PGconn *pgDe(SDatabase &database)
{
    if (Trim(database.DriverName()).toUpper() != u"PG")
        return nullptr;
    if (!database.Connected())
        database.Open();
    return ConexionPg(database.Connection());
}

} // namespace

sqlite3 *SSqlCursor::SqliteDe(SDatabase &database)
{
    const QString motor = Trim(database.DriverName()).toUpper();
    if (!motor.isEmpty() && motor != u"SQLITE")
        return nullptr;
    if (!database.Connected())
        database.Open();
    const QVariant h = database.Connection().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

SSqlCursor::SSqlCursor(SDatabase &database, const QString &sql, TParams params, const TLatido &latido)
{
    auto tramo = std::make_unique<TTramo>();
    TTramo &t = *tramo;
    if (sqlite3 *db = SqliteDe(database)) {
        TSentenciaSqlite st(db, sql, params);
        m_defs = st.Leer(*tramo, latido);
    } else if (PGconn *pg = pgDe(database);
               pg && leerPg(pg, sql, params, m_defs, latido, database.Settings().MaxRowBytes,
                            [&t](qsizetype n) { return t.reservar(n); }, [&t](const char *fin) { t.cerrarFila(fin); })) {
        tramo->terminar();
    } else {
        QSqlQuery q = database.Execute(sql, params);
        if (!q.isSelect())
            throw EDatabaseError(T("La sentencia no devuelve filas"));
        m_defs = ResultColumnDefs(q, database.DriverName());
        QList<Variant> fila(m_defs.size());
        qint64 leidas = 0;
        while (q.next()) {
            FromSqlRow(q, m_defs, fila);
            escribirFila(*tramo, fila);
            if (latido && ++leidas % 1024 == 0 && !latido())
                throw EConsultaDetenida(T("Consulta detenida por el usuario"));
        }
        // A row refused for its size, or a connection lost midway, ends the rows early: not a result.
        if (q.lastError().type() != QSqlError::NoError)
            throw EDatabaseError(q.lastError().text());
        tramo->terminar();
    }
    m_total = tramo->Filas();
    m_inicios.push_back(0);
    m_tramos.push_back(std::move(tramo));
}

SSqlCursor::SSqlCursor(QList<TFieldDef> pDefs, std::vector<std::unique_ptr<TTramo>> pTramos)
    : m_defs(std::move(pDefs)), m_tramos(std::move(pTramos))
{
    for (const auto &t : m_tramos) {
        m_inicios.push_back(m_total);
        m_total += t->Filas();
    }
}

SSqlCursor::~SSqlCursor() = default;

qint64 SSqlCursor::MemoryBytes() const
{
    qint64 r = 0;
    for (const auto &t : m_tramos)
        r += t->BytesEnMemoria();
    return r;
}

void SSqlCursor::escribirFila(TTramo &tramo, const QList<Variant> &fila)
{
    QList<QByteArray> textos(fila.size());
    qsizetype maximo = 0;
    for (qsizetype j = 0; j < fila.size(); ++j) {
        if (fila[j].isString())
            textos[j] = fila[j].toString().toUtf8();
        maximo += tamano(fila[j], textos[j]);
    }
    char *p = tramo.reservar(maximo);
    for (qsizetype j = 0; j < fila.size(); ++j)
        escribir(p, fila[j], textos[j]);
    tramo.cerrarFila(p);
}

template<typename PorFila> void SSqlCursor::recorrer(qint64 firstRow, qint64 hasta, PorFila porFila)
{
    size_t t = size_t(std::upper_bound(m_inicios.begin(), m_inicios.end(), firstRow) - m_inicios.begin()) - 1;
    for (qint64 desde = firstRow; desde < hasta; ++t) {
        TTramo &tramo = *m_tramos[t];
        const qint64 base = m_inicios[t];
        const qint64 fin = std::min(hasta, base + tramo.Filas());
        qint64 local = 0;
        const char *p = tramo.leer(desde - base, fin - base, local);
        // A run is read from its mark at or before the first row wanted: the rows before it are read and passed over.
        for (bool nueva = true; base + local < fin; ++local, nueva = false)
            if (!porFila(p, base + local >= desde, nueva))
                return;
        desde = fin;
    }
}

QList<QList<Variant>> SSqlCursor::FetchRows(qint64 firstRow, int maxRows)
{
    QList<QList<Variant>> r;
    if (firstRow < 0 || firstRow >= m_total || maxRows <= 0)
        return r;
    const qint64 hasta = std::min(m_total, firstRow + maxRows);
    r.reserve(hasta - firstRow);
    const int n = int(m_defs.size());
    const QList<Variant> ninguna(n);
    std::vector<const char *> textos(size_t(n), nullptr);
    std::vector<qint32> largos(size_t(n), 0);
    const QList<Variant> *previa = &ninguna;
    QList<Variant> saltada;
    recorrer(firstRow, hasta, [&](const char *&p, bool pedida, bool nueva) {
        if (nueva) { // texts are shared only within one run's bytes
            previa = &ninguna;
            std::fill(textos.begin(), textos.end(), nullptr);
        }
        QList<Variant> valores;
        valores.reserve(n);
        for (int j = 0; j < n; ++j)
            valores.append(leer(p, (*previa)[j], textos[size_t(j)], largos[size_t(j)]));
        if (pedida) {
            r.append(std::move(valores));
            previa = &r.constLast(); // r has its room reserved: the row stays where it is
        } else {
            saltada = std::move(valores);
            previa = &saltada;
        }
        return true;
    });
    return r;
}

bool SSqlCursor::ReadRaw(qint64 firstRow, int maxRows, const TLectorCrudo &fila)
{
    if (firstRow < 0 || firstRow >= m_total || maxRows <= 0)
        return true;
    std::vector<TValorCrudo> valores(m_defs.size());
    recorrer(firstRow, std::min(m_total, firstRow + maxRows), [&](const char *&p, bool pedida, bool) {
        for (TValorCrudo &v : valores)
            leerCrudo(p, v);
        return !pedida || fila(valores.data());
    });
    return true;
}

} // namespace rtl
