/*
 * Makes the SQLite files of the benchmark, keeps them between runs and times the grouped query on
 * them. Making goes through Qt and measuring through SQLite's C API, each with its own connection
 * class. PrepararBaseSqlite builds the expected schema in memory, compares it with the file's, and
 * remakes the file when that or its data differ. A small mark file beside each database holds the
 * data's version and the insert's seconds; it is removed before a remake and written at its end,
 * so a half-made database is not taken for a good one.
 */
#include "basessqlite.h"

#include "datos.h"
#include "falla.h"

#include "db/ajustessqlite.h"
#include "db/bdesquema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <sqlite3.h>

namespace bench {

namespace {

using Reloj = std::chrono::steady_clock;

// Owns one connection of the C API, used for the timed reads. Statements prepared on it must be
// finalized before it is destroyed, because sqlite3_close refuses to close with any pending.
class TConexionSqlite
{
public:
    explicit TConexionSqlite(const QString &pStRuta)
    {
        // Without the create flag, a missing file is an error and not a new empty database.
        if (sqlite3_open_v2(pStRuta.toUtf8().constData(), &m_bd, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const QString m = QString::fromUtf8(sqlite3_errmsg(m_bd));
            // A failed open still leaves a handle to close, and the destructor does not run when
            // the constructor raises.
            sqlite3_close(m_bd);
            Fallar(QStringLiteral("No se puede abrir %1: %2").arg(pStRuta, m));
        }
    }
    ~TConexionSqlite() { sqlite3_close(m_bd); }
    TConexionSqlite(const TConexionSqlite &) = delete;
    TConexionSqlite &operator=(const TConexionSqlite &) = delete;

    void Ejecutar(const QString &pStSql)
    {
        char *error = nullptr;
        // There is no row callback, so what a statement returns is discarded. SQLite allocates the
        // message, which is copied before it is freed.
        if (sqlite3_exec(m_bd, pStSql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString m = QString::fromUtf8(error);
            sqlite3_free(error);
            Fallar(QStringLiteral("%1: %2").arg(pStSql, m));
        }
    }
    sqlite3 *Bd() const { return m_bd; }

private:
    sqlite3 *m_bd = nullptr;
};

TLectura leerAgrupada(TConexionSqlite &c)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(c.Bd(), SentenciaAgrupada().constData(), -1, &st, nullptr) != SQLITE_OK)
        Fallar(QStringLiteral("La consulta agrupada no se prepara: %1").arg(QString::fromUtf8(sqlite3_errmsg(c.Bd()))));
    // SQLite keeps the pointer without copying the text, so FechaBd must stay in place until the
    // statement is finalized.
    sqlite3_bind_text(st, 1, FechaBd, -1, SQLITE_STATIC);
    TLectura l;
    const int columnas = sqlite3_column_count(st);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int j = 0; j < columnas; ++j) {
            // Asked for each value and not once per column, because in SQLite the type belongs to
            // the value and may change from row to row.
            switch (sqlite3_column_type(st, j)) {
            case SQLITE_INTEGER:
                // The sum is unsigned, so negative values and overflow wrap around in a defined
                // way.
                l.Control += quint64(sqlite3_column_int64(st, j));
                break;
            case SQLITE_FLOAT:
                // Rounded to hundredths as an integer, 1.25 adding 125, so that the total does not
                // depend on the order in which decimals are added.
                l.Control += quint64(std::llround(sqlite3_column_double(st, j) * 100));
                break;
            case SQLITE_TEXT: {
                // The text is asked for before its size, so that the size is that of the UTF-8
                // form. "N" adds 1 + 78 = 79.
                const unsigned char *t = sqlite3_column_text(st, j);
                const int n = sqlite3_column_bytes(st, j);
                l.Control += quint64(n) + (n ? t[n - 1] : 0);
                break;
            }
            default:
                ++l.Control;
                break;
            }
        }
        ++l.Filas;
    }
    // Copied before finalizing, and the result is judged afterwards, so that a failure does not
    // leave the statement open.
    const QString error = QString::fromUtf8(sqlite3_errmsg(c.Bd()));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        Fallar(QStringLiteral("La consulta agrupada falla: %1").arg(error));
    return l;
}

// --- Making the databases, through Qt as the product's schema is made.

class TBaseQt
{
public:
    explicit TBaseQt(const QString &pStRuta)
    {
        // Qt finds connections by name, and adding a name already in use replaces the earlier one.
        // The counter keeps apart the objects alive at once; it is a plain integer, for use from
        // one thread.
        static int n = 0;
        m_nombre = QStringLiteral("bench_generar_%1").arg(++n);
        QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nombre);
        bd.setDatabaseName(pStRuta);
        if (!bd.open())
            Fallar(QStringLiteral("No se puede abrir %1: %2").arg(pStRuta, bd.lastError().text()));
    }
    ~TBaseQt()
    {
        // Queries and copies of the handle must be gone by now, or Qt warns that the connection is
        // still in use. Callers declare them after the TBaseQt, so they are destroyed first.
        QSqlDatabase::database(m_nombre, false).close();
        QSqlDatabase::removeDatabase(m_nombre);
    }
    TBaseQt(const TBaseQt &) = delete;
    TBaseQt &operator=(const TBaseQt &) = delete;

    // The false keeps Qt from reopening a closed connection.
    QSqlDatabase Bd() const { return QSqlDatabase::database(m_nombre, false); }

private:
    QString m_nombre;
};

// The query comes back placed before its first row, so callers must call next() before reading a
// value.
QSqlQuery ejecutar(const QSqlDatabase &pBd, const QString &pStSql)
{
    QSqlQuery q(pBd);
    if (!q.exec(pStSql))
        Fallar(QStringLiteral("%1\n%2").arg(pStSql, q.lastError().text()));
    return q;
}

// Quotes inside the name are doubled: a"b becomes "a""b".
QString citar(const QString &pStNombre) { return u'"' + QString(pStNombre).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

struct TIndice
{
    QString Nombre;
    QStringList Columnas;
    bool Parcial = false;
};

std::vector<TIndice> indicesDeMovimientos(const QSqlDatabase &pBd)
{
    std::vector<TIndice> r;
    QSqlQuery q = ejecutar(pBd, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'NM_NCMOV'"));
    while (q.next()) {
        // The indexes SQLite makes for constraints have no SQL text; the null reads as empty and
        // they count as complete.
        TIndice i{q.value(0).toString(), {}, q.value(1).toString().contains(QStringLiteral("WHERE"), Qt::CaseInsensitive)};
        QSqlQuery c = ejecutar(pBd, QStringLiteral("PRAGMA index_xinfo(%1)").arg(citar(i.Nombre)));
        while (c.next())
            if (c.value(5).toInt() == 1) // a key column, not the row id the index carries
                i.Columnas << (c.value(2).isNull() ? QStringLiteral("<expresión>") : c.value(2).toString());
        r.push_back(i);
    }
    return r;
}

// Returns what the first schema cannot take away from the current one's NM_NCMOV.
QString crearEsquema(QSqlDatabase &pBd, bool pBoPrimero)
{
    TBdEsquema::Crear(pBd);
    if (!pBoPrimero)
        return {};
    bool conFecha = false;
    QStringList fijos;
    // The list is complete before the loop begins, so no read of sqlite_master is open while
    // indexes are dropped.
    for (const TIndice &i : indicesDeMovimientos(pBd)) {
        // Keeps the first complete index on FEC_PROC alone, even one from a constraint; a second
        // one made by CREATE INDEX is dropped.
        if (!conFecha && !i.Parcial && i.Columnas == QStringList{QStringLiteral("FEC_PROC")})
            conFecha = true;
        else if (i.Nombre.startsWith(QStringLiteral("sqlite_autoindex_")))
            fijos << QStringLiteral("índice de una restricción sobre %1").arg(i.Columnas.join(u','));
        else
            ejecutar(pBd, QStringLiteral("DROP INDEX %1").arg(citar(i.Nombre)));
    }
    if (!conFecha)
        ejecutar(pBd, QStringLiteral("CREATE INDEX NM_NCMOV_FECHA ON NM_NCMOV (FEC_PROC)"));
    QSqlQuery t = ejecutar(pBd, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'NM_NCMOV'"));
    if (t.next() && t.value(0).toString().contains(QStringLiteral("WITHOUT ROWID"), Qt::CaseInsensitive))
        fijos << QStringLiteral("tabla WITHOUT ROWID");
    return fijos.join(QStringLiteral("; "));
}

QStringList esquemaDe(const QSqlDatabase &pBd)
{
    QStringList r;
    // Sorted by its text, so two schemas compare equal whatever order their objects were made in.
    // Without coalesce, an object with no SQL would turn its whole row null.
    QSqlQuery q = ejecutar(pBd, QStringLiteral("SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master ORDER BY 1"));
    while (q.next())
        r << q.value(0).toString();
    return r;
}

// The schema a file must have, made now on an empty database; and what the first one cannot drop.
QStringList esquemaEsperado(bool pBoPrimero, QString &pStAviso)
{
    // Each in-memory database is new and separate, and it disappears with the connection.
    TBaseQt m(QStringLiteral(":memory:"));
    QSqlDatabase bd = m.Bd();
    pStAviso = crearEsquema(bd, pBoPrimero);
    return esquemaDe(bd);
}

// Beside each file, the data's version and the insert's seconds: "1 5.712".
QString rutaMarca(const QString &pStRuta) { return pStRuta + QStringLiteral(".insercion"); }

std::optional<double> leerMarca(const QString &pStRuta)
{
    QFile f(rutaMarca(pStRuta));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList partes = QString::fromUtf8(f.readAll()).split(u' ', Qt::SkipEmptyParts);
    bool ok = false;
    // With the data at version 1, "1 5.712" gives 5.712. Another version, a missing part or a bad
    // number leaves ok false and counts as no mark.
    const double s = partes.size() == 2 && partes[0] == QString::number(VersionDatos) ? partes[1].toDouble(&ok) : 0;
    return ok ? std::optional<double>(s) : std::nullopt;
}

// Why a kept file cannot be used as it is; empty when it can.
QString motivoParaRehacer(const QString &pStRuta, qint64 pInMovimientos, const QStringList &pEsquema)
{
    // Goes from the cheapest test to the dearest. Existence has to come before the connection,
    // because opening through Qt would create the missing file.
    if (!QFileInfo::exists(pStRuta))
        return QStringLiteral("no existe");
    if (!leerMarca(pStRuta))
        return QStringLiteral("no es de esta versión de los datos");
    TBaseQt b(pStRuta);
    if (esquemaDe(b.Bd()) != pEsquema)
        return QStringLiteral("su esquema no es el de ahora");
    QSqlQuery q = ejecutar(b.Bd(), QStringLiteral("SELECT (SELECT COUNT(*) FROM NM_NCMOV), (SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = 1)"));
    q.next();
    if (q.value(0).toLongLong() != pInMovimientos)
        return QStringLiteral("tiene %1 movimientos").arg(q.value(0).toLongLong());
    if (q.value(1).toInt() != 1)
        return QStringLiteral("no tiene la empresa 1");
    return {};
}

} // namespace

double MedirConsultaSqlite(const QString &pStRuta, bool pBoAjustes, TLectura &pLectura)
{
    // Starts before opening, so the connection and any settings count in the time; closing falls
    // outside it.
    const auto t0 = Reloj::now();
    TConexionSqlite c(pStRuta);
    if (pBoAjustes) {
        sqlite3_busy_timeout(c.Bd(), 5000); // as the server's connection (QSQLITE_BUSY_TIMEOUT=5000)
        for (const QString &s : TAjustesSqlite::Lectura())
            c.Ejecutar(s);
    }
    pLectura = leerAgrupada(c);
    return std::chrono::duration<double>(Reloj::now() - t0).count();
}

TInsercion PrepararBaseSqlite(const QString &pStRuta, qint64 pInMovimientos, bool pBoPrimero, bool pBoRehacer)
{
    TInsercion r;
    // Made even when a remake was requested, because this call also fills in the notice.
    const QStringList esquema = esquemaEsperado(pBoPrimero, r.Aviso);
    const QString motivo = pBoRehacer ? QStringLiteral("se pidió --rehacer") : motivoParaRehacer(pStRuta, pInMovimientos, esquema);
    if (!motivo.isEmpty()) {
        std::printf("Creando %s (%s) ...\n", qPrintable(pStRuta), qPrintable(motivo));
        std::fflush(stdout);
        // The mark goes first: if the run stops at any later step, the file is left without one
        // and is made again.
        QFile::remove(rutaMarca(pStRuta));
        if (QFileInfo::exists(pStRuta) && !QFile::remove(pStRuta))
            Fallar(QStringLiteral("No se puede borrar %1").arg(pStRuta));
        double s = 0;
        {
            TBaseQt b(pStRuta);
            QSqlDatabase bd = b.Bd();
            crearEsquema(bd, pBoPrimero);
            ejecutar(bd, QString::fromLatin1(InsercionEmpresa));
            const auto t0 = Reloj::now();
            // No transaction is open around it, so SQLite commits at the end of the statement and
            // the commit is timed too.
            ejecutar(bd, SentenciaInsercion(QString::fromLatin1(SerieSqlite), pInMovimientos));
            s = std::chrono::duration<double>(Reloj::now() - t0).count();
        }
        QFile f(rutaMarca(pStRuta));
        const QByteArray marca = QStringLiteral("%1 %2").arg(VersionDatos).arg(s, 0, 'f', 3).toUtf8();
        // The flush brings out a write error, such as a full disk, while it can still be reported.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(marca) != marca.size() || !f.flush())
            Fallar(QStringLiteral("No se puede escribir %1").arg(f.fileName()));
    }
    // There is a mark on both paths: a kept file was accepted only with one, and a new file has
    // just had it written. Reading it back gives the same three decimals in each case.
    r.Segundos = *leerMarca(pStRuta);
    r.Bytes = QFileInfo(pStRuta).size();
    return r;
}

} // namespace bench
