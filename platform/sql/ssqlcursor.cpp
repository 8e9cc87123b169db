/*
 * Keeps the rows of a query as packed bytes in one or more runs and gives back any range of them.
 * A row is written by reserving its largest possible size, filling it and closing it at its real
 * end; a run that outgrows its share of memory moves to a temporary file. As rows differ in
 * length, a run notes the byte position of one row in every MarkEvery, and reading starts from the
 * nearest mark at or before the row wanted. Rows are numbered across all the runs, with m_inicios
 * holding the first number of each. FetchRows and ReadRaw both walk the runs through recorrer,
 * under the same lock.
 */
#include "platform/sql/ssqlcursor.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/valorcrudo.h"
#include "platform/sql/escritortramo.h"
#include "platform/sql/motor.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/sqlvalues.h"

#include <QDir>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstring>

namespace rtl {

namespace {

// Rows between two marks. A larger step saves marks but makes a read pass over more rows, up to
// 255 with this one.
constexpr qint64 MarkEvery = 256;
constexpr qint64 Bloque = 1024 * 1024;
using Kind = Variant::Kind;

// Copies with memcpy because a payload follows a one-byte kind and so may start at any address,
// aligned or not. Moves p past the value.
template<typename T> T tomar(const char *&p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// A value in the spool: its kind, then its payload (8 bytes for numbers and
// dates, a byte length and UTF-8 for text), as TEscritorTramo writes it.

// `texto` and `n` are the bytes of the same column in the row before, whose
// value is `anterior`: sorted rows often repeat a text there, and then share it.
Variant leer(const char *&p, const Variant &anterior, const char *&texto, qint32 &n)
{
    // The kind alone tells how many bytes follow, so each case must consume exactly what was
    // written; one byte too many or too few would spoil every later value.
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
        // Compares the raw bytes, so a repeated text is not even decoded. The test on anterior
        // matters when a null comes between: after 'A', null, 'A', texto still points to the first
        // 'A', but the value before is null and cannot be returned.
        const bool igual = anterior.isString() && texto && n == largo && std::memcmp(texto, bytes, size_t(largo)) == 0;
        texto = bytes;
        n = largo;
        return igual ? anterior : Variant(QString::fromUtf8(bytes, largo));
    }
    // The narrower integers also take 8 bytes in the spool and are cut back here, so that the
    // value keeps its kind.
    case Kind::Byte: return Variant(quint8(tomar<qint64>(p)));
    case Kind::SmallInt: return Variant(qint16(tomar<qint64>(p)));
    case Kind::Word: return Variant(quint16(tomar<qint64>(p)));
    case Kind::Integer: return Variant(qint32(tomar<qint64>(p)));
    // Any kind without a case of its own is read as an 8-byte integer.
    default: return Variant(tomar<qint64>(p));
    }
}

} // namespace

// ---------------------------------------------------------------------------

SSqlCursor::TTramo::TTramo(qint64 pEnMemoria) : m_enMemoria(std::max<qint64>(pEnMemoria, 64 * 1024)) {}
// Destroying the QTemporaryFile also removes it from disk.
SSqlCursor::TTramo::~TTramo() = default;

// Returns room for a row of at most n bytes. The pointer holds only until the next reservation,
// which may move the buffer, and each call must be followed by cerrarFila before the next.
char *SSqlCursor::TTramo::reservar(qsizetype n)
{
    // Rows 0, 256, 512 and so on get a mark. It counts from the start of the whole run, bytes
    // already in the file included, so a later move to disk leaves it valid.
    if (m_filas % MarkEvery == 0)
        m_marcas.push_back(m_escritos + m_memoria.size());
    const qsizetype antes = m_memoria.size();
    // Doubling the capacity keeps the copying low as the rows come in one by one.
    if (m_memoria.capacity() < antes + n)
        m_memoria.reserve(std::max(2 * m_memoria.capacity(), antes + n));
    m_memoria.resize(antes + n);
    return m_memoria.data() + antes;
}

// fin is the end of the bytes really used; what was reserved beyond it is given back, so that rows
// lie next to each other without gaps.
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
    // A read in between may have moved the file's position.
    if (!m_archivo->seek(m_escritos) || m_archivo->write(m_memoria) != m_memoria.size())
        throw EDatabaseError(T("No se pudo escribir el archivo temporal de filas: %1").arg(m_archivo->errorString()));
    // Raised only after the whole block is written. m_escritos plus the buffer size is the same
    // before and after, which keeps the positions of the next marks right.
    m_escritos += m_memoria.size();
    m_memoria.clear();
}

// Ends the run: writes what is left if there is a file, frees the spare memory and adds a mark at
// the end. No row may follow, because the end mark would then stand where the mark of a later row
// belongs.
void SSqlCursor::TTramo::terminar()
{
    if (m_archivo && !m_memoria.isEmpty()) {
        if (!m_archivo->seek(m_escritos) || m_archivo->write(m_memoria) != m_memoria.size())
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

// Gives the bytes that hold rows desde to hasta - 1, widened to whole marks, and sets primera to
// the row they start with. Rows 300 to 309 use marks 1 and 2, so primera is 256. The pointer lasts
// until the next read or write of the run.
const char *SSqlCursor::TTramo::leer(qint64 desde, qint64 hasta, qint64 &primera)
{
    const size_t marca = size_t(desde / MarkEvery);
    const size_t marcaFin = size_t((hasta + MarkEvery - 1) / MarkEvery);
    primera = qint64(marca) * MarkEvery;
    const qint64 inicio = m_marcas[marca];
    // A run still written has no mark at its end yet.
    const qint64 fin = marcaFin < m_marcas.size() ? m_marcas[marcaFin] : m_escritos + m_memoria.size();
    // A run without a file is read in place, with no copy.
    if (!m_archivo)
        return m_memoria.constData() + inicio;
    m_leidos.resize(fin - inicio);
    // The range may lie partly in the file and partly in the buffer. With inicio 1000, fin 5000
    // and 4000 bytes written, 3000 come from the file and the last 1000 from the start of the
    // buffer. A range wholly in the buffer gives 0 here.
    const qint64 enArchivo = std::max<qint64>(0, std::min(fin, m_escritos) - inicio);
    if (enArchivo > 0 &&
        (!m_archivo->seek(inicio) || m_archivo->read(m_leidos.data(), enArchivo) != enArchivo))
        throw EDatabaseError(T("No se pudo leer el archivo temporal de filas: %1").arg(m_archivo->errorString()));
    if (fin > m_escritos) {
        const qint64 desdeMemoria = std::max(inicio, m_escritos);
        std::memcpy(m_leidos.data() + enArchivo, m_memoria.constData() + (desdeMemoria - m_escritos), size_t(fin - desdeMemoria));
    }
    return m_leidos.constData();
}

// ---------------------------------------------------------------------------

SSqlCursor::SSqlCursor(SDatabase &database, const QString &sql, TParams params, const TLatido &latido)
{
    // Stays local until the rows are complete, so an exception midway discards the run together
    // with its file.
    auto tramo = std::make_unique<TTramo>();
    // The engine's own read where it has one, else Qt's driver.
    const IMotor *motor = database.Motor();
    // When LeerCursor returns false, the same run is filled through Qt, so it must not have left
    // rows in it.
    if (!motor || !motor->LeerCursor(database, sql, params, *tramo, m_defs, latido)) {
        QSqlQuery q = database.Execute(sql, params);
        if (!q.isSelect())
            throw EDatabaseError(T("La sentencia no devuelve filas"));
        m_defs = ResultColumnDefs(q, database.DriverName());
        QList<Variant> fila(m_defs.size());
        qint64 leidas = 0;
        while (q.next()) {
            FromSqlRow(q, m_defs, fila);
            escribirFila(*tramo, fila);
            // Asked once every 1024 rows, so that the check costs little; a false answer ends the
            // read with an exception, not with a shorter result.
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
    // Lays the runs end to end in the order given: runs of 100, 0 and 50 rows start at 0, 100 and
    // 100, with a total of 150.
    for (const auto &t : m_tramos) {
        m_inicios.push_back(m_total);
        m_total += t->Filas();
    }
}

// Starts with one empty run, to be filled through Agregar.
SSqlCursor::SSqlCursor(QList<TFieldDef> pDefs, qint64 pEnMemoria) : m_defs(std::move(pDefs))
{
    m_inicios.push_back(0);
    m_tramos.push_back(std::make_unique<TTramo>(pEnMemoria));
}

SSqlCursor::~SSqlCursor() = default;

// Adds to the last run, so the starts of the others do not change. The total goes up only once the
// row is written.
void SSqlCursor::Agregar(const QList<Variant> &fila)
{
    escribirFila(*m_tramos.back(), fila);
    ++m_total;
}

qint64 SSqlCursor::MemoryBytes() const
{
    qint64 r = 0;
    for (const auto &t : m_tramos)
        r += t->BytesEnMemoria();
    return r;
}

void SSqlCursor::escribirFila(TTramo &tramo, const QList<Variant> &fila)
{
    // The UTF-8 of each text is kept from the measuring pass for the writing pass, so it is
    // encoded once.
    QList<QByteArray> textos(fila.size());
    qsizetype maximo = 0;
    for (qsizetype j = 0; j < fila.size(); ++j) {
        if (fila[j].isString())
            textos[j] = fila[j].toString().toUtf8();
        // The sum must not fall short of what PonerValor writes, since that writes through a bare
        // pointer; a surplus is given back when the row is closed.
        maximo += TEscritorTramo::Tamano(fila[j], textos[j]);
    }
    TEscritorTramo escritor(tramo);
    char *p = escritor.Reservar(maximo);
    for (qsizetype j = 0; j < fila.size(); ++j)
        TEscritorTramo::PonerValor(p, fila[j], textos[j]);
    escritor.CerrarFila(p);
}

// Calls porFila for each row from a mark onwards, with pedida false for those before firstRow and
// nueva true at the start of each run's bytes. porFila must move p past the whole row even when it
// is not wanted, because a row's length is not stored. firstRow must be an existing row.
template<typename PorFila> void SSqlCursor::recorrer(qint64 firstRow, qint64 hasta, PorFila porFila)
{
    // Finds the last run that starts at or before firstRow. With starts 0, 100 and 100, row 100
    // gives the third run, so the empty one is passed over.
    size_t t = size_t(std::upper_bound(m_inicios.begin(), m_inicios.end(), firstRow) - m_inicios.begin()) - 1;
    // With runs starting at 0 and 1000, rows 990 to 1009 take 990 to 999 from the first, read from
    // its mark at 768, and the rest from the second.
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
    // Reads share the run's buffer and the file's position, so two at once would mix their bytes.
    const std::lock_guard l(m_lectura);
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
            // A row that is passed over is kept until the next, because the first row wanted may
            // share its texts.
            saltada = std::move(valores);
            previa = &saltada;
        }
        return true;
    });
    return r;
}

// Hands over the rows without building Variants. A range outside the rows is not an error, and
// neither is fila stopping early: both return true.
bool SSqlCursor::ReadRaw(qint64 firstRow, int maxRows, const TLectorCrudo &fila)
{
    if (firstRow < 0 || firstRow >= m_total || maxRows <= 0)
        return true;
    // One set of values serves all the rows, so fila must take what it needs before it returns.
    std::vector<TValorCrudo> valores(m_defs.size());
    const std::lock_guard l(m_lectura);
    recorrer(firstRow, std::min(m_total, firstRow + maxRows), [&](const char *&p, bool pedida, bool) {
        for (TValorCrudo &v : valores)
            LeerValorCrudo(p, v);
        // Rows before the first wanted are decoded only to move p and are not passed to fila,
        // which runs with the lock held.
        return !pedida || fila(valores.data());
    });
    return true;
}

} // namespace rtl
