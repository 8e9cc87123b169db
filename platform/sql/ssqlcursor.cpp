/*
 * Runs a statement once, packs its rows into a byte spool and later decodes any requested range
 * from it. The constructor does all the writing: each row is appended to a memory buffer, which is
 * moved to a temporary file when it grows too large. Byte offsets noted at regular row intervals
 * let a fetch start near its first row instead of at the beginning. Writing and reading share one
 * unpadded format, so escribir and leer must change together.
 */
#include "platform/sql/ssqlcursor.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/sqlvalues.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstring>

namespace rtl {

namespace {

// Rows have varying lengths, so a fetch can start only at a marked row. This spacing means at most
// 255 rows are decoded and dropped before the first one wanted.
constexpr qint64 MarkEvery = 256;
// Once the file exists, the buffer is written out each time it reaches this size.
constexpr qint64 Bloque = 1024 * 1024;

// Bytes that escribir needs at most for `v`.
qsizetype tamano(const Variant &v)
{
    // A text of 3 characters needs 1 + 4 + 6 = 11 bytes. Everything else is counted at 9, though a
    // null takes 1 and a boolean 2. The result must never fall below what escribir writes, because
    // escribir does not check for room.
    if (v.isString())
        return 1 + qsizetype(sizeof(qint32)) + v.toString().size() * qsizetype(sizeof(QChar));
    return 1 + 8;
}

template<typename T> void poner(char *&p, T v)
{
    // Values are packed without padding, so p may be unaligned for T; memcpy is valid at any
    // address where a cast and assignment would not be.
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

// One value at `p`: its kind, then its payload (8 bytes for numbers and dates,
// a length and UTF-16 code units for text).
void escribir(char *&p, const Variant &v)
{
    const auto tipo = v.kind();
    *p++ = char(tipo);
    switch (tipo) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        return;
    case Variant::Kind::Boolean:
        *p++ = char(v.toBoolean());
        return;
    case Variant::Kind::Double:
    case Variant::Kind::Date:
        poner(p, v.isDate() ? v.toDate() : v.toDouble());
        return;
    case Variant::Kind::String: {
        const QString s = v.toString();
        poner(p, qint32(s.size()));
        std::memcpy(p, s.constData(), size_t(s.size()) * sizeof(QChar));
        p += s.size() * qsizetype(sizeof(QChar));
        return;
    }
    case Variant::Kind::Array:
        throw EDatabaseError(T("Un proveedor no puede devolver un arreglo en una columna"));
    default:
        // Integers of every width are stored in 8 bytes; the kind byte lets leer restore the
        // original width.
        poner(p, v.toInt64());
        return;
    }
}

template<typename T> T tomar(const char *&p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// `anterior` is the value of the same column in the row before: sorted rows
// often repeat a text there, and then share it instead of copying it again.
Variant leer(const char *&p, const Variant &anterior)
{
    // Each case must consume exactly the bytes escribir wrote for that kind. Nothing separates the
    // values, so one wrong length would misread everything after it.
    const auto tipo = Variant::Kind(*p++);
    switch (tipo) {
    case Variant::Kind::Empty: return {};
    case Variant::Kind::Null: return Variant::Null();
    case Variant::Kind::Boolean: return Variant(bool(*p++));
    case Variant::Kind::Double: return Variant(tomar<double>(p));
    case Variant::Kind::Date: return Variant::fromDate(tomar<double>(p));
    case Variant::Kind::String: {
        const auto n = tomar<qint32>(p);
        const auto *texto = reinterpret_cast<const QChar *>(p);
        p += n * qsizetype(sizeof(QChar));
        if (const QString *a = anterior.textIf(); a && a->size() == n && std::memcmp(a->constData(), texto, size_t(n) * sizeof(QChar)) == 0)
            return anterior;
        return Variant(QString(texto, n));
    }
    case Variant::Kind::Byte: return Variant(quint8(tomar<qint64>(p)));
    case Variant::Kind::SmallInt: return Variant(qint16(tomar<qint64>(p)));
    case Variant::Kind::Word: return Variant(quint16(tomar<qint64>(p)));
    case Variant::Kind::Integer: return Variant(qint32(tomar<qint64>(p)));
    default: return Variant(tomar<qint64>(p));
    }
}

} // namespace

SSqlCursor::SSqlCursor(SDatabase &database, const QString &sql, TParams params)
{
    QSqlQuery q = database.Execute(sql, params);
    if (!q.isSelect())
        throw EDatabaseError(T("La sentencia no devuelve filas"));
    m_defs = ResultColumnDefs(q, database.DriverName());
    const int n = int(m_defs.size());
    QList<Variant> fila(n);
    while (q.next()) {
        FromSqlRow(q, m_defs, fila);
        escribirFila(fila);
    }
    // After the move to a file, FetchRows takes its bytes from there alone, so the last partial
    // buffer must follow. Assigning a new array then gives up the memory.
    if (m_archivo) {
        vaciarAlArchivo();
        m_memoria = QByteArray();
    }
    // The closing mark bounds the last block: 600 rows leave marks for rows 0, 256 and 512, plus
    // the end.
    m_marcas.push_back(m_escritos + m_memoria.size());
}

SSqlCursor::~SSqlCursor() = default;

void SSqlCursor::escribirFila(const QList<Variant> &fila)
{
    // The mark is taken before the row is appended. Adding m_escritos makes it an offset into the
    // whole spool, wherever the bytes now are.
    if (m_total % MarkEvery == 0)
        m_marcas.push_back(m_escritos + m_memoria.size());
    qsizetype maximo = 0;
    for (const Variant &v : fila)
        maximo += tamano(v);
    const qsizetype antes = m_memoria.size();
    // Doubling the capacity keeps the number of reallocations low while many small rows are
    // appended.
    if (m_memoria.capacity() < antes + maximo)
        m_memoria.reserve(std::max(2 * m_memoria.capacity(), antes + maximo));
    m_memoria.resize(antes + maximo);
    char *p = m_memoria.data() + antes;
    for (const Variant &v : fila)
        escribir(p, v);
    // The row was given its upper bound; this cuts the buffer back to the bytes really written, so
    // the next row follows directly.
    m_memoria.resize(p - m_memoria.constData());
    ++m_total;
    if (m_archivo ? m_memoria.size() >= Bloque : m_memoria.size() >= SpoolInMemory) {
        if (!m_archivo) {
            m_archivo = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/cnmpncor-filas-XXXXXX"));
            if (!m_archivo->open())
                throw EDatabaseError(T("No se pudo crear el archivo temporal de filas: %1").arg(m_archivo->errorString()));
        }
        vaciarAlArchivo();
    }
}

void SSqlCursor::vaciarAlArchivo()
{
    // Writes rely on the file position being at the end, which holds because no fetch can seek
    // before the constructor finishes.
    if (m_archivo->write(m_memoria) != m_memoria.size())
        throw EDatabaseError(T("No se pudo escribir el archivo temporal de filas: %1").arg(m_archivo->errorString()));
    m_escritos += m_memoria.size();
    m_memoria.clear();
}

QList<QList<Variant>> SSqlCursor::FetchRows(qint64 firstRow, int maxRows)
{
    QList<QList<Variant>> r;
    if (firstRow < 0 || firstRow >= m_total || maxRows <= 0)
        return r;
    const qint64 hasta = std::min(m_total, firstRow + maxRows);
    r.reserve(hasta - firstRow);
    const size_t marca = size_t(firstRow / MarkEvery);
    // Rounds up to the mark that closes the last block needed. For firstRow 300 and maxRows 50,
    // hasta is 350, marca 1 and marcaFin 2, so the blocks' bytes span rows 256 to 511.
    const size_t marcaFin = std::min(m_marcas.size() - 1, size_t((hasta + MarkEvery - 1) / MarkEvery));
    const char *p = m_memoria.constData() + m_marcas[marca];
    if (m_archivo) {
        m_leidos.resize(m_marcas[marcaFin] - m_marcas[marca]);
        if (!m_archivo->seek(m_marcas[marca]) || m_archivo->read(m_leidos.data(), m_leidos.size()) != m_leidos.size())
            throw EDatabaseError(T("No se pudo leer el archivo temporal de filas: %1").arg(m_archivo->errorString()));
        p = m_leidos.constData();
    }
    const int n = int(m_defs.size());
    // Stands in as the row before for the first one decoded, which has no predecessor in this
    // fetch.
    const QList<Variant> ninguna(n);
    const QList<Variant> *previa = &ninguna;
    QList<Variant> saltada;
    // Starts at the marked row. Skipped rows must still be decoded, since that is what advances p
    // and supplies the previous values.
    for (qint64 fila = firstRow / MarkEvery * MarkEvery; fila < hasta; ++fila) {
        QList<Variant> valores;
        valores.reserve(n);
        for (int j = 0; j < n; ++j)
            valores.append(leer(p, (*previa)[j]));
        if (fila >= firstRow) {
            r.append(std::move(valores));
            previa = &r.constLast(); // r has its room reserved: the row stays where it is
        } else {
            saltada = std::move(valores);
            previa = &saltada;
        }
    }
    return r;
}

} // namespace rtl
