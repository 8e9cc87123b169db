/*
 * Keeps one PostgreSQL schema per data size and times the grouped query on it. PrepararPg reuses a
 * schema when its mark, its movement count and its company agree with what is expected, and
 * otherwise drops it and loads it again. The mark table is written last, so it also tells a
 * finished load from an interrupted one. MedirConsultaPg needs that schema to be there already and
 * opens its own connection, whose cost is part of the time. Statements go straight through libpq,
 * except the role's permissions, which need a Qt connection.
 */
#include "basepg.h"

#include "datos.h"
#include "falla.h"

#include "db/bdesquema.h"
#include "db/bdpostgres.h"
#include "platform/sql/pgconninfo.h"
#include "platform/sql/sdatabase.h"

#include <QCryptographicHash>
#include <QSqlDatabase>

#include <chrono>
#include <cstdio>

#include <libpq-fe.h>

namespace bench {

namespace {

using Reloj = std::chrono::steady_clock;

// Owns one libpq connection from construction to destruction and turns server errors into
// failures. It cannot be copied, because two copies would finish the same connection.
class TConexionPg
{
public:
    /// pStEsquema, when given, is made the search path.
    TConexionPg(const QString &pStConexion, const QString &pStEsquema)
    {
        // libpq gives an object to release even when connecting fails. The destructor does not run
        // if the constructor raises, so PQfinish is called here, after copying the message that
        // belongs to the connection.
        m_pg = PQconnectdb(pStConexion.toUtf8().constData());
        if (PQstatus(m_pg) != CONNECTION_OK) {
            const QString m = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
            PQfinish(m_pg);
            Fallar(QStringLiteral("No se puede conectar al servidor PostgreSQL: %1").arg(m));
        }
        // Silences notices such as the one DROP SCHEMA IF EXISTS gives for a schema that is not
        // there.
        Ejecutar(QStringLiteral("SET client_min_messages TO warning"));
        if (!pStEsquema.isEmpty())
            Ejecutar(QStringLiteral("SET search_path TO %1").arg(pStEsquema));
    }
    ~TConexionPg() { PQfinish(m_pg); }
    TConexionPg(const TConexionPg &) = delete;
    TConexionPg &operator=(const TConexionPg &) = delete;

    void Ejecutar(const QString &pStSql) { Valor(pStSql); }
    /// The first column of the first row; empty when the statement gives no row.
    QString Valor(const QString &pStSql)
    {
        // The status, message and value are copied before PQclear, which frees the memory they
        // point to. A null value comes back as an empty string, just like a result without rows.
        PGresult *r = PQexec(m_pg, pStSql.toUtf8().constData());
        const ExecStatusType e = PQresultStatus(r);
        const bool ok = e == PGRES_COMMAND_OK || e == PGRES_TUPLES_OK;
        const QString m = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        const QString v = e == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
        PQclear(r);
        if (!ok)
            Fallar(QStringLiteral("%1: %2").arg(pStSql.left(300), m));
        return v;
    }
    // Lent for calls that need parameters; the object still finishes it.
    PGconn *Pg() const { return m_pg; }

private:
    PGconn *m_pg = nullptr;
};

// The data's version and the script the schema was made from.
QString marca()
{
    // Hashing the whole script makes any change in it invalidate the kept schemas. The mark is the
    // version, a space and 64 hexadecimal digits, so it fits in an SQL literal without escaping.
    const QByteArray script = TBdEsquema::Script(TBdDialecto::PostgreSQL).toUtf8();
    return QStringLiteral("%1 %2").arg(VersionDatos).arg(QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex()));
}

// The server's reads run as the providers' role, as `bd crear` leaves it: that role must read this schema.
void otorgarRol(const QString &pStConexion, const QString &pStEsquema)
{
    rtl::SDatabase db(rtl::PgConnInfo::Parse(pStConexion));
    // Set before Open, so that the permissions are given with the benchmark's schema as the search
    // path.
    db.AfterConnect = [pStEsquema](rtl::SDatabase &d) { d.ExecSQL(QStringLiteral("SET search_path TO %1").arg(pStEsquema)); };
    db.Open();
    QSqlDatabase c = db.Connection();
    if (!c.transaction())
        Fallar(QStringLiteral("No se pudo abrir una transacción en %1").arg(pStEsquema));
    const QString aviso = TBdPostgres::OtorgarRolProveedores(c);
    if (!c.commit())
        Fallar(QStringLiteral("No se pudieron dar los permisos del rol %1 en %2").arg(TBdPostgres::RolProveedores(), pStEsquema));
    // A notice is only printed; it does not stop the preparation.
    if (!aviso.isEmpty())
        std::printf("%s\n", qPrintable(aviso));
}

} // namespace

// For 200,000 movements the name is cnm_bench_200000, which needs no quotes in the statements that
// insert it as text.
QString EsquemaPg(qint64 pInMovimientos) { return QStringLiteral("cnm_bench_%1").arg(pInMovimientos); }

double PrepararPg(const QString &pStConexion, qint64 pInMovimientos, bool pBoRehacer)
{
    const QString esquema = EsquemaPg(pInMovimientos);
    TConexionPg c(pStConexion, QString());
    const QString m = marca();
    // Asked of the catalogue first, because selecting from a bench_marca that does not exist would
    // raise a failure instead of leading to a new load.
    const bool hay = !c.Valor(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = '%1' AND table_name = 'bench_marca'")
                                  .arg(esquema))
                          .isEmpty();
    if (hay && !pBoRehacer) {
        c.Ejecutar(QStringLiteral("SET search_path TO %1").arg(esquema));
        // The mark is compared first, so the movements are counted only when the version and
        // script agree.
        if (c.Valor(QStringLiteral("SELECT marca FROM bench_marca")) == m &&
            c.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV")).toLongLong() == pInMovimientos &&
            c.Valor(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = 1")) == u"1") {
            // Given again on a kept schema too, since the role's permissions are not part of what
            // the mark checks.
            otorgarRol(pStConexion, esquema);
            return c.Valor(QStringLiteral("SELECT segundos FROM bench_marca")).toDouble();
        }
    }
    std::printf("Creando el esquema %s en PostgreSQL ...\n", qPrintable(esquema));
    std::fflush(stdout);
    c.Ejecutar(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(esquema));
    c.Ejecutar(QStringLiteral("CREATE SCHEMA %1").arg(esquema));
    c.Ejecutar(QStringLiteral("SET search_path TO %1").arg(esquema));
    c.Ejecutar(QStringLiteral("BEGIN"));
    for (const QString &s : TBdEsquema::Sentencias(TBdDialecto::PostgreSQL))
        c.Ejecutar(s);
    c.Ejecutar(QString::fromLatin1(InsercionEmpresa));
    // The clock starts after the tables and the company are made, so only the movements and their
    // commit are timed.
    const auto t0 = Reloj::now();
    c.Ejecutar(SentenciaInsercion(QString::fromLatin1(SeriePostgres), pInMovimientos));
    // Inside the timed stretch because the commit is part of the insert's cost, and before VACUUM
    // because PostgreSQL refuses that inside a transaction.
    c.Ejecutar(QStringLiteral("COMMIT"));
    const double s = std::chrono::duration<double>(Reloj::now() - t0).count();
    // As autovacuum leaves a table that has stopped changing: statistics and visibility map made.
    c.Ejecutar(QStringLiteral("VACUUM ANALYZE NM_NCMOV"));
    // Created only after the load is committed: a run cut short before this leaves no mark, and
    // the next one starts over.
    c.Ejecutar(QStringLiteral("CREATE TABLE bench_marca (marca TEXT, segundos DOUBLE PRECISION)"));
    c.Ejecutar(QStringLiteral("INSERT INTO bench_marca VALUES ('%1', %2)").arg(m).arg(s, 0, 'f', 3));
    otorgarRol(pStConexion, esquema);
    return s;
}

double MedirConsultaPg(const QString &pStConexion, qint64 pInMovimientos, TLectura &pLectura)
{
    const auto t0 = Reloj::now();
    TConexionPg c(pStConexion, EsquemaPg(pInMovimientos));
    // libpq numbers its parameters while the shared query uses a question mark. One value is
    // bound, so the query must have just one parameter.
    const QByteArray sql = SentenciaAgrupada().replace('?', "$1");
    const char *valores[] = {FechaBd};
    PGresult *r = PQexecParams(c.Pg(), sql.constData(), 1, nullptr, valores, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const QString m = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        Fallar(QStringLiteral("La consulta agrupada falla en PostgreSQL: %1").arg(m));
    }
    TLectura l;
    const int filas = PQntuples(r);
    const int columnas = PQnfields(r);
    for (int i = 0; i < filas; ++i) {
        for (int j = 0; j < columnas; ++j) {
            // Asked apart because PQgetvalue gives an empty string for a null: a null adds 1 and
            // an empty text adds 0.
            if (PQgetisnull(r, i, j)) {
                ++l.Control;
                continue;
            }
            const char *v = PQgetvalue(r, i, j);
            const int n = PQgetlength(r, i, j);
            // Adds the length and the last byte: "12.50" gives 5 + 48 = 53. The sum is over text,
            // so it cannot be compared with SQLite's, which adds integers by value.
            l.Control += quint64(n) + (n ? quint8(v[n - 1]) : 0);
        }
    }
    l.Filas = filas;
    PQclear(r);
    // Assigned only after a complete read, so a failure leaves the caller's value as it was.
    pLectura = l;
    return std::chrono::duration<double>(Reloj::now() - t0).count();
}

} // namespace bench
