#include "platform/sql/sentenciapg.h"

#include "platform/core/text.h"
#include "platform/sql/sqlvalues.h"
#include "platform/sql/topelectura.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <cstdlib>
#include <optional>
#include <utility>

namespace rtl {

namespace {

// Types by their pg_type.oid.
constexpr Oid OidBool = 16, OidBytea = 17, OidInt8 = 20, OidInt2 = 21, OidInt4 = 23, OidRegproc = 24, OidXid = 28,
              OidCid = 29, OidFloat4 = 700, OidFloat8 = 701, OidNumeric = 1700, OidDate = 1082, OidTime = 1083,
              OidTimetz = 1266, OidTimestamp = 1114, OidTimestamptz = 1184, OidBit = 1560, OidVarbit = 1562;

} // namespace

PGconn *ConexionPg(const QSqlDatabase &db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(h.constData());
}

QByteArray MarcasPg(const QString &pStTexto)
{
    QString r;
    r.reserve(pStTexto.size() + 16);
    int n = 0;
    for (qsizetype i = 0; i < pStTexto.size(); ++i) {
        const QChar c = pStTexto[i];
        const QChar sig = i + 1 < pStTexto.size() ? pStTexto[i + 1] : QChar();
        if (c == u'\'' || c == u'"') {
            const qsizetype fin = pStTexto.indexOf(c, i + 1);
            const qsizetype hasta = fin < 0 ? pStTexto.size() - 1 : fin;
            r += QStringView(pStTexto).mid(i, hasta - i + 1);
            i = hasta;
        } else if (c == u'-' && sig == u'-') {
            const qsizetype fin = pStTexto.indexOf(u'\n', i);
            const qsizetype hasta = fin < 0 ? pStTexto.size() - 1 : fin;
            r += QStringView(pStTexto).mid(i, hasta - i + 1);
            i = hasta;
        } else if (c == u'/' && sig == u'*') {
            const qsizetype fin = pStTexto.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype hasta = fin < 0 ? pStTexto.size() - 1 : fin + 1;
            r += QStringView(pStTexto).mid(i, hasta - i + 1);
            i = hasta;
        } else if (c == u'?') {
            r += u'$' + QString::number(++n);
        } else {
            r += c;
        }
    }
    return r.toUtf8();
}

QString ErrorPg(PGconn *c, const PGresult *r)
{
    const char *m = r ? PQresultErrorMessage(r) : PQerrorMessage(c);
    const QString texto = QString::fromUtf8(m && *m ? m : "error de PostgreSQL").trimmed();
    if (PQstatus(c) == CONNECTION_BAD)
        return T("Se perdió la conexión con la base de datos: %1").arg(texto);
    return texto;
}

// ---------------------------------------------------------------------------

QByteArray TParametrosPg::Texto(const QVariant &v)
{
    switch (v.metaType().id()) {
    // As Qt's driver wrote them: a boolean bound to a text column reads "true".
    case QMetaType::Bool: return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (qIsNaN(d))
            return QByteArrayLiteral("NaN");
        if (qIsInf(d))
            return d < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
        // The shortest text that reads back as the same double: a numeric or text column
        // then holds 0.1, not 0.10000000000000001.
        return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime: return v.toTime().toString(Qt::ISODateWithMs).toLatin1();
    case QMetaType::QDateTime: {
        // A calendar date and time (ToQDateTime) goes without a zone, as the timestamp columns hold it.
        const QDateTime t = v.toDateTime();
        return (t.timeSpec() == Qt::UTC ? t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) : t.toString(Qt::ISODateWithMs)).toLatin1();
    }
    default: return v.toString().toUtf8();
    }
}

TParametrosPg::TParametrosPg(const QList<const TParam *> &params)
{
    const size_t n = size_t(params.size());
    m_bytes.reserve(n);
    std::vector<bool> nulos;
    for (const TParam *par : params) {
        const QVariant v = ToSqlValue(*par, QStringLiteral("PG"));
        // A null goes untyped, as a NULL written in the text would.
        const bool bytes = !v.isNull() && v.metaType().id() == QMetaType::QByteArray;
        nulos.push_back(v.isNull());
        m_bytes.push_back(v.isNull() ? QByteArray() : bytes ? v.toByteArray() : Texto(v));
        m_tipos.push_back(bytes ? OidBytea : 0);
        m_formatos.push_back(bytes ? 1 : 0);
        m_largos.push_back(int(m_bytes.back().size()));
    }
    // The pointers are taken once every value is in place.
    for (size_t i = 0; i < n; ++i)
        m_valores.push_back(nulos[i] ? nullptr : m_bytes[i].constData());
}

namespace {

// Leaves a COPY the statement started, so that the connection serves the next one.
void terminarCopia(PGconn *c, ExecStatusType estado)
{
    if (estado == PGRES_COPY_IN || estado == PGRES_COPY_BOTH) {
        PQputCopyEnd(c, "COPY no se admite aquí");
    } else if (estado == PGRES_COPY_OUT) {
        char *fila = nullptr;
        while (PQgetCopyData(c, &fila, 0) > 0)
            PQfreemem(fila);
    }
    while (PGresult *r = PQgetResult(c))
        PQclear(r);
}

// A statement's whole answer: its result, or null with `fallo` told. A COPY is ended first: its
// rows do not travel in the statement.
PGresult *respuesta(PGconn *c, TResultadoPg &r, QString &fallo, QString *sqlstate)
{
    const ExecStatusType estado = r.R ? PQresultStatus(r.R) : PGRES_FATAL_ERROR;
    if (sqlstate) {
        const char *campo = r.R ? PQresultErrorField(r.R, PG_DIAG_SQLSTATE) : nullptr;
        *sqlstate = campo ? QString::fromLatin1(campo) : QString();
    }
    switch (estado) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK: return r.Soltar();
    case PGRES_EMPTY_QUERY: fallo = T("La sentencia está vacía"); return nullptr;
    case PGRES_COPY_IN:
    case PGRES_COPY_OUT:
    case PGRES_COPY_BOTH:
        terminarCopia(c, estado);
        fallo = T("COPY no se ejecuta por esta vía: sus filas no van en la sentencia");
        return nullptr;
    default: fallo = ErrorPg(c, r.R); return nullptr;
    }
}

} // namespace

PGresult *EjecutarPg(PGconn *c, const QByteArray &sql, const TParametrosPg &valores, QString &fallo, QString *sqlstate)
{
    TResultadoPg r(PQexecParams(c, sql.constData(), valores.Cuantos(), valores.Tipos(), valores.Valores(),
                                valores.Largos(), valores.Formatos(), 0));
    return respuesta(c, r, fallo, sqlstate);
}

PGresult *EnviarPgFilaAFila(PGconn *c, const QByteArray &sql, const TParametrosPg &valores, QString &fallo, QString *sqlstate)
{
    if (!PQsendQueryParams(c, sql.constData(), valores.Cuantos(), valores.Tipos(), valores.Valores(), valores.Largos(),
                           valores.Formatos(), 0)) {
        fallo = ErrorPg(c);
        if (sqlstate)
            sqlstate->clear();
        return nullptr;
    }
    PQsetSingleRowMode(c);
    TResultadoPg r(PQgetResult(c));
    const ExecStatusType estado = r.R ? PQresultStatus(r.R) : PGRES_FATAL_ERROR;
    if (estado == PGRES_SINGLE_TUPLE)
        return r.Soltar();
    // The whole answer has come: the command ends with a null result (a COPY's own way ends it).
    if (estado != PGRES_COPY_IN && estado != PGRES_COPY_OUT && estado != PGRES_COPY_BOTH)
        while (PGresult *resto = PQgetResult(c))
            PQclear(resto);
    return respuesta(c, r, fallo, sqlstate);
}

// ---------------------------------------------------------------------------
// The rows of a result as Qt's PostgreSQL driver reads them.

namespace {

// As Qt's driver maps them; every other type is text.
QMetaType tipoQt(Oid oid)
{
    switch (oid) {
    case OidBool: return QMetaType(QMetaType::Bool);
    case OidInt8: return QMetaType(QMetaType::LongLong);
    case OidInt2:
    case OidInt4:
    case OidRegproc:
    case OidXid:
    case OidCid: return QMetaType(QMetaType::Int);
    case OidFloat4:
    case OidFloat8:
    case OidNumeric: return QMetaType(QMetaType::Double);
    case OidDate: return QMetaType(QMetaType::QDate);
    case OidTime:
    case OidTimetz: return QMetaType(QMetaType::QTime);
    case OidTimestamp:
    case OidTimestamptz: return QMetaType(QMetaType::QDateTime);
    case OidBytea: return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
    }
}

std::optional<double> real(const char *v)
{
    if (qstricmp(v, "NaN") == 0)
        return qQNaN();
    if (qstricmp(v, "Infinity") == 0)
        return qInf();
    if (qstricmp(v, "-Infinity") == 0)
        return -qInf();
    bool ok = false;
    const double d = QByteArray::fromRawData(v, qstrlen(v)).toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

QVariant valor(const PGresult *r, int fila, int j, QSql::NumericalPrecisionPolicy politica)
{
    const Oid oid = PQftype(r, j);
    const QMetaType tipo = tipoQt(oid);
    if (PQgetisnull(r, fila, j))
        return QVariant(tipo);
    const char *v = PQgetvalue(r, fila, j);
    switch (tipo.id()) {
    case QMetaType::Bool: return v[0] == 't';
    case QMetaType::LongLong: return QByteArray::fromRawData(v, qstrlen(v)).toLongLong();
    case QMetaType::Int: return int(std::strtol(v, nullptr, 10));
    case QMetaType::Double: {
        if (oid == OidNumeric && politica == QSql::HighPrecision)
            return QString::fromLatin1(v);
        const std::optional<double> d = real(v);
        if (!d)
            return {};
        if (oid == OidNumeric && politica == QSql::LowPrecisionInt64)
            return qlonglong(*d);
        if (oid == OidNumeric && politica == QSql::LowPrecisionInt32)
            return int(*d);
        return *d;
    }
    case QMetaType::QDate: return QDate::fromString(QString::fromLatin1(v), Qt::ISODate);
    case QMetaType::QTime: return QTime::fromString(QString::fromLatin1(v), Qt::ISODate);
    case QMetaType::QDateTime: return QDateTime::fromString(QString::fromLatin1(v), Qt::ISODate).toLocalTime();
    case QMetaType::QByteArray: {
        size_t largo = 0;
        unsigned char *b = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &largo);
        const QByteArray bytes(reinterpret_cast<const char *>(b), qsizetype(largo));
        PQfreemem(b);
        return bytes;
    }
    default: return QString::fromUtf8(v, PQgetlength(r, fila, j));
    }
}

// The bytes of a value as it will be held: bytea comes as hex text, "\x" and two digits a byte.
qint64 bytesPg(const PGresult *r, int fila, int j)
{
    const qint64 n = PQgetisnull(r, fila, j) ? 0 : PQgetlength(r, fila, j);
    return PQftype(r, j) == OidBytea && n >= 2 ? (n - 2) / 2 : n;
}

QSqlField campo(const PGresult *r, int j)
{
    const Oid oid = PQftype(r, j);
    QSqlField f(QString::fromUtf8(PQfname(r, j)), tipoQt(oid));
    int largo = PQfsize(r, j);
    int precision = PQfmod(r, j);
    constexpr int Cabecera = 4; // the length word a type modifier counts in
    switch (oid) {
    case OidTimestamp:
    case OidTimestamptz: precision = 3; break;
    case OidNumeric:
        if (precision != -1) {
            largo = (precision - Cabecera) >> 16;
            precision = (precision - Cabecera) & 0xffff;
        }
        break;
    case OidBit:
    case OidVarbit:
        largo = precision;
        precision = -1;
        break;
    default:
        if (largo == -1 && precision >= Cabecera) {
            largo = precision - Cabecera;
            precision = -1;
        }
    }
    f.setLength(largo);
    f.setPrecision(precision);
    f.setSqlType(int(oid));
    return f;
}

class TResultadoQtPg final : public QSqlResult
{
public:
    /// With `fila`, `r` is the first row of a statement read a row at a time on `fila`.
    TResultadoQtPg(const QSqlDriver *driver, PGresult *r, const QString &sql, qint64 tope, PGconn *fila = nullptr)
        : QSqlResult(driver), m_r(r), m_tope(tope), m_fila(PQresultStatus(r) == PGRES_SINGLE_TUPLE ? fila : nullptr)
    {
        setQuery(sql);
        setForwardOnly(true);
        setSelect(PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_SINGLE_TUPLE);
        setActive(true);
        setAt(QSql::BeforeFirstRow);
        if (isSelect())
            for (int j = 0; j < PQnfields(r); ++j)
                m_campos.append(campo(r, j));
    }
    ~TResultadoQtPg() override
    {
        terminar();
        PQclear(m_r);
    }

protected:
    // Read a row at a time, m_r holds the current row alone.
    int filaDe(int i) const { return m_fila || m_terminada ? 0 : i; }
    QVariant data(int i) override
    {
        if (!m_r || i < 0 || i >= PQnfields(m_r) || at() < 0)
            return {};
        return valor(m_r, filaDe(at()), i, numericalPrecisionPolicy());
    }
    bool isNull(int i) override { return !m_r || PQgetisnull(m_r, filaDe(at()), i); }
    bool reset(const QString &) override
    {
        setLastError(QSqlError(T("Una consulta de SDatabase no vuelve a ejecutarse: use SDatabase::Execute"), {},
                               QSqlError::StatementError));
        return false;
    }
    bool fetch(int i) override
    {
        if (m_fila || m_terminada)
            return siguiente(i);
        if (!m_r || !isSelect() || i < 0 || i >= PQntuples(m_r))
            return false;
        if (m_tope > 0) {
            if (const QString fuera = FueraDelTopePg(m_r, i, m_tope); !fuera.isEmpty()) {
                setLastError(QSqlError(fuera, {}, QSqlError::StatementError));
                return false;
            }
        }
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return !m_fila && !m_terminada && m_r && fetch(PQntuples(m_r) - 1); }
    int size() override { return !m_fila && !m_terminada && m_r && isSelect() ? PQntuples(m_r) : -1; }
    int numRowsAffected() override { return m_r ? QByteArray(PQcmdTuples(m_r)).toInt() : -1; }
    QSqlRecord record() const override { return isActive() ? m_campos : QSqlRecord(); }
    QVariant lastInsertId() const override
    {
        const Oid id = m_r ? PQoidValue(m_r) : InvalidOid;
        return id == InvalidOid ? QVariant() : QVariant(id);
    }
    // The rows go as soon as the query is done with (finish()), not only with its last copy.
    void detachFromResultSet() override
    {
        terminar();
        PQclear(m_r);
        m_r = nullptr;
    }

private:
    // The next row of a statement read a row at a time: the first is there already.
    bool siguiente(int i)
    {
        if (i != at() + 1 || (!m_fila && i > 0) || !m_r)
            return false;
        if (i > 0) {
            PQclear(m_r);
            m_r = PQgetResult(m_fila);
            const ExecStatusType estado = m_r ? PQresultStatus(m_r) : PGRES_FATAL_ERROR;
            if (estado != PGRES_SINGLE_TUPLE) {
                // A statement cancelled at its deadline or a connection lost midway ends with an error, not early.
                if (estado != PGRES_TUPLES_OK)
                    setLastError(QSqlError(ErrorPg(m_fila, m_r), {}, QSqlError::StatementError));
                PQclear(m_r);
                m_r = nullptr;
                terminar();
                return false;
            }
        }
        if (m_tope > 0) {
            if (const QString fuera = FueraDelTopePg(m_r, 0, m_tope); !fuera.isEmpty()) {
                setLastError(QSqlError(fuera, {}, QSqlError::StatementError));
                terminar();
                return false;
            }
        }
        setAt(i);
        return true;
    }

    // A statement left before its last row is cancelled; the connection is free once its results are read.
    void terminar()
    {
        if (!m_fila)
            return;
        PGconn *c = std::exchange(m_fila, nullptr);
        m_terminada = true;
        if (PQisBusy(c) || PQtransactionStatus(c) == PQTRANS_ACTIVE) {
            if (PGcancel *k = PQgetCancel(c)) {
                char error[256];
                PQcancel(k, error, sizeof error);
                PQfreeCancel(k);
            }
        }
        while (PGresult *r = PQgetResult(c))
            PQclear(r);
    }

    PGresult *m_r;
    qint64 m_tope;
    PGconn *m_fila;           // the connection of a statement read a row at a time, until it ends
    bool m_terminada = false; // read a row at a time, and ended
    QSqlRecord m_campos;
};

} // namespace

QString FueraDelTopePg(const PGresult *r, int fila, qint64 tope)
{
    qint64 total = 0;
    for (int j = 0; j < PQnfields(r); ++j) {
        const qint64 n = bytesPg(r, fila, j);
        if (n > tope)
            return ValorDemasiadoGrande(QString::fromUtf8(PQfname(r, j)), n, tope);
        total += n;
    }
    return total > tope ? FilaDemasiadoGrande(total, tope) : QString();
}

QSqlQuery ConsultaPgFilaAFila(const QSqlDriver *driver, PGconn *c, PGresult *primero, const QString &sql, qint64 tope)
{
    return QSqlQuery(new TResultadoQtPg(driver, primero, sql, tope, c));
}

QSqlQuery ConsultaPg(const QSqlDriver *driver, PGresult *r, const QString &sql, qint64 tope)
{
    return QSqlQuery(new TResultadoQtPg(driver, r, sql, tope));
}

} // namespace rtl
