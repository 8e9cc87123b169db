/*
 * Builds the module's tables in PostgreSQL and sets up or checks the role that reads them. Crear
 * holds one transaction around the whole path: lock, look for existing tables, drop, create, fill,
 * grant, commit. Statements that must succeed go through Ejecutar, which throws; role steps that
 * the user may lack the right to take go through Intentar, which returns the reason instead.
 * OtorgarRolProveedores and RevisarRolProveedores share the same catalog checks, the first to
 * decide what to change and to confirm it, the second to report problems without changing
 * anything.
 */
#include "db/bdpostgres.h"

#include "db/bdesquema.h"
#include "db/ebdesquemaexistente.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

using rtl::T;

// Without values the text runs directly; with values it is prepared and they are bound to the "?"
// marks in list order. The query comes back placed before its first row, so callers must call
// next(). A failure throws, and inside a transaction PostgreSQL then refuses further statements
// until a rollback.
QSqlQuery Ejecutar(QSqlDatabase &pBd, const QString &pStSql, const QVariantList &pValores = {})
{
    QSqlQuery q(pBd);
    // The server prepares no DDL.
    bool ok = pValores.isEmpty() ? q.exec(pStSql) : q.prepare(pStSql);
    if (!pValores.isEmpty()) {
        for (const QVariant &v : pValores)
            q.addBindValue(v);
        // When prepare failed, exec is skipped, so lastError still holds the reason of the
        // prepare.
        ok = ok && q.exec();
    }
    if (!ok)
        throw rtl::Exception(T("Falló una consulta a la base de datos: %1").arg(q.lastError().text()));
    return q;
}

// First column of the first row. An invalid QVariant means that no row came back: RolExiste and
// ParametrosFueraDelLog take that as "does not exist", and toBool() on it gives false, which is
// how Lee answers for a missing table.
QVariant Valor(QSqlDatabase &pBd, const QString &pStSql, const QVariantList &pValores = {})
{
    QSqlQuery q = Ejecutar(pBd, pStSql, pValores);
    return q.next() ? q.value(0) : QVariant();
}

QString EsquemaActual(QSqlDatabase &pBd)
{
    QSqlQuery q = Ejecutar(pBd, QStringLiteral("SELECT current_schema()"));
    // current_schema() is NULL when no schema of the search path exists; stopping here keeps an
    // empty name out of the GRANT statements and messages built from it.
    if (!q.next() || q.value(0).isNull())
        throw rtl::Exception(T("La base de datos no tiene un esquema donde crear las tablas: ningún esquema de su "
                               "search_path existe."));
    return q.value(0).toString();
}

/// A name written as an SQL identifier, whatever it holds.
QString Identificador(const QString &pStNombre)
{
    // Doubling the inner quotes keeps the name in one piece: a"b becomes "a""b".
    return QLatin1Char('"') + QString(pStNombre).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

const char *const SeccionDelManual = "PostgreSQL roles and grants";

// Table names as the server keeps those of the scripts.
QStringList EnMinusculas(const QStringList &pTablas)
{
    QStringList r;
    for (const QString &t : pTablas)
        r << t.toLower();
    return r;
}

// The module's tables less the access tables, in creation order. The comparison is exact, so both
// lists must spell a table alike: an access table spelled otherwise would land here and be granted
// SELECT.
QStringList TablasDeProveedores()
{
    QStringList r;
    const QStringList acceso = TBdEsquema::TablasDeAcceso();
    for (const QString &t : TBdEsquema::Tablas())
        if (!acceso.contains(t))
            r << t;
    return r;
}

/// Runs the statements under a savepoint; a refusal undoes them alone and leaves the
/// transaction usable. Returns the server's reason, or an empty text when they ran.
QString Intentar(QSqlDatabase &pBd, const QStringList &pSentencias)
{
    // PostgreSQL aborts the whole transaction on an error unless a savepoint stands before it. The
    // caller must therefore already have a transaction open.
    Ejecutar(pBd, QStringLiteral("SAVEPOINT cnmpncor_rol"));
    for (const QString &sentencia : pSentencias) {
        QSqlQuery q(pBd);
        // Run directly and not through Ejecutar, because a refusal here is an expected answer to
        // hand back, not an exception.
        if (!q.exec(sentencia)) {
            // Just the first line of the server's text is kept, without its severity: "ERROR:
            // permission denied" followed by detail lines becomes "permission denied".
            QString motivo = q.lastError().databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
            if (motivo.startsWith(u"ERROR:"))
                motivo = motivo.mid(6).trimmed();
            // An empty return means success to the caller, so a failure without server text falls
            // back to the fuller text of the error.
            if (motivo.isEmpty())
                motivo = q.lastError().text();
            // ROLLBACK TO undoes the statements but leaves the savepoint defined; the RELEASE
            // after it removes it, so repeated calls do not pile up savepoints of the same name.
            Ejecutar(pBd, QStringLiteral("ROLLBACK TO SAVEPOINT cnmpncor_rol"));
            Ejecutar(pBd, QStringLiteral("RELEASE SAVEPOINT cnmpncor_rol"));
            return motivo;
        }
    }
    Ejecutar(pBd, QStringLiteral("RELEASE SAVEPOINT cnmpncor_rol"));
    return QString();
}

bool RolExiste(QSqlDatabase &pBd, const QString &pStRol)
{
    return Valor(pBd, QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ?"), {pStRol}).isValid();
}

/// Whether pStUsuario (an SQL expression: current_user, session_user) may SET ROLE to pStRol.
bool PuedeTomarRol(QSqlDatabase &pBd, const QString &pStUsuario, const QString &pStRol)
{
    // Before 16 a member may always SET ROLE; from 16 the grant says so apart.
    return Valor(pBd,
                 QStringLiteral("SELECT pg_catalog.pg_has_role(%1, CAST(? AS name), CASE WHEN "
                                "current_setting('server_version_num')::int >= 160000 THEN 'SET' ELSE 'MEMBER' END)")
                     .arg(pStUsuario),
                 {pStRol})
        .toBool();
}

// Must be called for an existing role: has_schema_privilege raises an error for an unknown one,
// which would abort the caller's transaction. The cast to name tells the server which overload the
// untyped parameter belongs to.
bool UsaEsquema(QSqlDatabase &pBd, const QString &pStRol)
{
    return Valor(pBd, QStringLiteral("SELECT pg_catalog.has_schema_privilege(CAST(? AS name), current_schema(), 'USAGE')"),
                 {pStRol})
        .toBool();
}

/// Whether the role reads the table of the connection's schema: SELECT on the table, or with
/// pBoAlgunaColumna on any of its columns. False when there is no such table.
bool Lee(QSqlDatabase &pBd, const QString &pStRol, const QString &pStTabla, bool pBoAlgunaColumna)
{
    // The chosen function name is put into the text; role and table are bound. The answer covers
    // effective rights, including those that come through PUBLIC or an inherited role. Like
    // UsaEsquema, it needs a role that exists.
    return Valor(pBd,
                 QStringLiteral("SELECT pg_catalog.%1(CAST(? AS name), c.oid, 'SELECT') FROM pg_catalog.pg_class c"
                                " WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())"
                                " AND c.relname = ?")
                     .arg(pBoAlgunaColumna ? QStringLiteral("has_any_column_privilege") : QStringLiteral("has_table_privilege")),
                 {pStRol, pStTabla.toLower()})
        .toBool();
}

// Looks for the stored setting of the role itself, not the value in force, because ALTER ROLE ...
// SET reaches new sessions and not the current one. setdatabase = 0 limits the search to the entry
// for all databases, so a setting made for one database does not count.
bool ParametrosFueraDelLog(QSqlDatabase &pBd)
{
    return Valor(pBd, QStringLiteral("SELECT 1 FROM pg_catalog.pg_db_role_setting s JOIN pg_catalog.pg_roles r ON r.oid = s.setrole"
                                     " WHERE r.rolname = current_user AND s.setdatabase = 0"
                                     " AND 'log_parameter_max_length=0' = ANY (s.setconfig)"))
        .isValid();
}

// The reason can be empty even though the step did not take effect: PostgreSQL may answer a GRANT
// with a mere warning when the grantor lacks the grant option. The step is then named alone.
QString ConMotivo(const QString &pStPaso, const QString &pStMotivo)
{
    return pStMotivo.isEmpty() ? pStPaso : QStringLiteral("%1 (%2)").arg(pStPaso, pStMotivo);
}

} // namespace

QString TBdPostgres::RolProveedores()
{
    return QStringLiteral("cnmpncor_proveedor");
}

// Each step follows one pattern: check the catalog, try the change, check again, and note it as
// pending if the state is still wrong. The result of the second check decides, not the error of
// the attempt. Needs an open transaction, since Intentar sets savepoints.
QString TBdPostgres::OtorgarRolProveedores(QSqlDatabase &pBd)
{
    const QString rol = RolProveedores();
    // The quoted form goes into statements; the plain name in rol is what the catalog queries
    // compare with.
    const QString r = Identificador(rol);
    const QString esquema = EsquemaActual(pBd);
    const QString usuario = Valor(pBd, QStringLiteral("SELECT current_user")).toString();
    QStringList pendientes;

    // Each step is checked before and after: another run may have done it meanwhile.
    if (!RolExiste(pBd, rol)) {
        // If a concurrent run creates the role first, this statement fails but the next check
        // finds the role, and the reason is dropped.
        const QString motivo = Intentar(pBd, {QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(r)});
        if (!RolExiste(pBd, rol))
            pendientes << ConMotivo(T("crear el rol %1 (NOLOGIN)").arg(rol), motivo);
    }
    // Still empty at this point means that the role exists, which the privilege checks below
    // depend on.
    if (pendientes.isEmpty()) {
        if (!UsaEsquema(pBd, rol)) {
            const QString motivo = Intentar(pBd, {QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(Identificador(esquema), r)});
            if (!UsaEsquema(pBd, rol))
                pendientes << ConMotivo(T("dar a %1 el uso del esquema %2").arg(rol, esquema), motivo);
        }
        // Limiting the grants to tables that exist matters because one unknown name would make the
        // whole GRANT fail.
        const QStringList existentes = EnMinusculas(TablasExistentes(pBd));
        QStringList lectura;
        QStringList acceso;
        for (const QString &t : EnMinusculas(TablasDeProveedores()))
            if (existentes.contains(t))
                lectura << Identificador(esquema) + QLatin1Char('.') + Identificador(t);
        for (const QString &t : EnMinusculas(TBdEsquema::TablasDeAcceso()))
            if (existentes.contains(t))
                acceso << Identificador(esquema) + QLatin1Char('.') + Identificador(t);
        QStringList sentencias;
        if (!lectura.isEmpty())
            sentencias << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(lectura.join(QStringLiteral(", ")), r);
        // Default privileges of the schema may have given it more.
        if (!acceso.isEmpty())
            sentencias << QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(acceso.join(QStringLiteral(", ")), r);
        // GRANT and REVOKE share one savepoint: if the REVOKE is refused, the GRANT is undone with
        // it.
        const QString motivo = sentencias.isEmpty() ? QString() : Intentar(pBd, sentencias);
        // Tables are checked one by one in the scripts' spelling, so the note names just those the
        // role still cannot read; a table that was readable beforehand is not reported even if the
        // GRANT failed.
        QStringList sinLectura;
        for (const QString &t : TablasDeProveedores())
            if (existentes.contains(t.toLower()) && !Lee(pBd, rol, t, false))
                sinLectura << t;
        if (!sinLectura.isEmpty())
            pendientes << ConMotivo(T("dar a %1 la lectura de %2").arg(rol, sinLectura.join(QStringLiteral(", "))), motivo);

        // Membership is a separate step because having created the role does not by itself prove
        // that the user may SET ROLE to it.
        if (!PuedeTomarRol(pBd, QStringLiteral("current_user"), rol)) {
            const QString motivo = Intentar(pBd, {QStringLiteral("GRANT %1 TO CURRENT_USER").arg(r)});
            if (!PuedeTomarRol(pBd, QStringLiteral("current_user"), rol))
                pendientes << ConMotivo(T("dar a %1 el rol %2").arg(usuario, rol), motivo);
        }
    } else {
        // Nothing can be granted to a missing role, so these steps are listed without being tried;
        // "ese rol" refers to the failed creation listed just before.
        pendientes << T("dar a ese rol el uso del esquema %1 y la lectura de sus tablas, y a %2 el rol").arg(esquema, usuario);
    }
    // Independent of the role, so it is tried even when the role could not be created. Zero keeps
    // bound parameter values out of logged statements.
    if (!ParametrosFueraDelLog(pBd)) {
        const QString motivo = Intentar(pBd, {QStringLiteral("ALTER ROLE CURRENT_USER SET log_parameter_max_length = 0")});
        if (!ParametrosFueraDelLog(pBd))
            pendientes << ConMotivo(T("fijar log_parameter_max_length = 0 para %1").arg(usuario), motivo);
    }
    if (pendientes.isEmpty())
        return QString();
    return T("Aviso: el usuario %1 no pudo %2; lo demás quedó hecho. Un administrador puede hacerlo con el script de "
             "la sección «%3» del README.md.")
        .arg(usuario, pendientes.join(QStringLiteral("; ")), QLatin1String(SeccionDelManual));
}

// Gathers every problem before answering, so one run shows all that must be put right; the role is
// fit when the list ends empty.
TRevisionRolProveedores TBdPostgres::RevisarRolProveedores(QSqlDatabase &pBd)
{
    if (TBdEsquema::Dialecto(pBd) != TBdDialecto::PostgreSQL)
        throw rtl::Exception(T("El rol de los proveedores existe solo en PostgreSQL."));
    const QString rol = RolProveedores();
    const QString esquema = EsquemaActual(pBd);
    // session_user is the login role, and PostgreSQL judges SET ROLE by it; current_user would
    // change after a SET ROLE on this connection.
    const QString usuario = Valor(pBd, QStringLiteral("SELECT session_user")).toString();
    QStringList problemas;
    // The remaining checks are skipped for a missing role because the privilege functions raise an
    // error for one.
    if (!RolExiste(pBd, rol)) {
        problemas << T("el rol no existe");
    } else {
        if (!PuedeTomarRol(pBd, QStringLiteral("session_user"), rol))
            problemas << T("el usuario %1 no puede tomarlo (SET ROLE)").arg(usuario);
        if (!UsaEsquema(pBd, rol))
            problemas << T("no tiene el uso del esquema %1").arg(esquema);
        // Other missing tables are passed over; NM_NCMOV is the one whose absence is itself a
        // problem.
        const QStringList existentes = TablasExistentes(pBd);
        if (!existentes.contains(QStringLiteral("NM_NCMOV")))
            problemas << T("el esquema %1 no tiene la tabla NM_NCMOV").arg(esquema);
        QStringList sinLectura;
        QStringList leidas;
        for (const QString &t : existentes) {
            // The two tests are strict in opposite directions: an access table counts as readable
            // with SELECT on a single column, while any other table must be readable as a whole.
            // One granted column is thus a problem in both cases.
            const bool acceso = TBdEsquema::TablasDeAcceso().contains(t);
            if (acceso && Lee(pBd, rol, t, true))
                leidas << t;
            else if (!acceso && !Lee(pBd, rol, t, false))
                sinLectura << t;
        }
        if (!sinLectura.isEmpty())
            problemas << T("no puede leer %1").arg(sinLectura.join(QStringLiteral(", ")));
        if (!leidas.isEmpty())
            problemas << T("puede leer tablas de acceso: %1").arg(leidas.join(QStringLiteral(", ")));
    }
    TRevisionRolProveedores r;
    r.apta = problemas.isEmpty();
    r.mensaje = r.apta ? T("El usuario %1 puede tomar el rol %2, que lee las tablas del esquema %3 y ninguna tabla de "
                           "acceso (%4).")
                             .arg(usuario, rol, esquema, TBdEsquema::TablasDeAcceso().join(QStringLiteral(", ")))
                       : T("El rol %1 no sirve para las lecturas de los proveedores en el esquema %2: %3. Vea la sección "
                           "«%4» del README.md.")
                             .arg(rol, esquema, problemas.join(QStringLiteral("; ")), QLatin1String(SeccionDelManual));
    return r;
}

// Matches names in pg_class whatever the kind of object, so a view called like a table also
// counts. The answer follows the order of Tablas() and not that of the server's rows; Crear relies
// on this to drop in reverse.
QStringList TBdPostgres::TablasExistentes(QSqlDatabase &pBd)
{
    // The scripts leave the names unquoted: the server keeps them in small letters.
    QStringList marcas;
    QVariantList nombres;
    for (const QString &t : TBdEsquema::Tablas()) {
        // One mark per name, so the IN list and the bound values have the same length.
        marcas << QStringLiteral("?");
        nombres << t.toLower();
    }
    QSqlQuery q = Ejecutar(pBd,
                           QStringLiteral("SELECT relname FROM pg_catalog.pg_class WHERE relnamespace = "
                                          "(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema()) "
                                          "AND relname IN (%1)")
                               .arg(marcas.join(u", ")),
                           nombres);
    QStringList halladas;
    while (q.next())
        halladas << q.value(0).toString();
    QStringList tablas;
    for (const QString &t : TBdEsquema::Tablas())
        if (halladas.contains(t.toLower()))
            tablas << t;
    return tablas;
}

// Starts and ends its own transaction, so the caller must not have one open, and pLlenar must
// neither commit nor roll back. An exception from any step, pLlenar included, undoes the drops as
// well as the creation.
QString TBdPostgres::Crear(QSqlDatabase &pBd, const QString &pStNombre, bool pBoReemplazar, const TLlenado &pLlenar)
{
    if (TBdEsquema::Dialecto(pBd) != TBdDialecto::PostgreSQL)
        throw rtl::Exception(T("%1 no es una base de datos PostgreSQL.").arg(pStNombre));
    if (!pBd.transaction())
        throw rtl::Exception(T("No se pudo iniciar la transacción en %1: %2").arg(pStNombre, pBd.lastError().text()));
    try {
        // Comes before the lock on purpose: with no current schema the lock's key would be NULL,
        // and the function would return without locking anything.
        const QString esquema = EsquemaActual(pBd);
        // Held to the end of the transaction: a second run then sees the tables of the first.
        Ejecutar(pBd, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('cnmpncor bd ' || current_schema()))"));
        // Must be read after the lock is held; read earlier, it could miss tables that a run in
        // progress is about to commit.
        const QStringList existentes = TablasExistentes(pBd);
        if (!existentes.isEmpty() && !pBoReemplazar)
            throw EBdEsquemaExistente(T("El esquema %1 de %2 ya tiene tablas de la base de datos (%3); use --reemplazar "
                                        "para reemplazarlas.")
                                          .arg(esquema, pStNombre, existentes.join(QStringLiteral(", "))));
        // Dependants first; the names are the scripts' own.
        for (qsizetype i = existentes.size() - 1; i >= 0; --i)
            Ejecutar(pBd, QStringLiteral("DROP TABLE \"%1\"").arg(existentes[i].toLower()));
        TBdEsquema::CrearEnTransaccion(pBd);
        // An empty std::function means no rows to load; calling it would throw.
        if (pLlenar)
            pLlenar(pBd);
        // Last: a role created here is a row every other run on the cluster waits for until the commit.
        const QString aviso = OtorgarRolProveedores(pBd);
        if (!pBd.commit())
            throw rtl::Exception(T("No se pudo confirmar la creación en %1: %2").arg(pStNombre, pBd.lastError().text()));
        return aviso;
    } catch (...) {
        // Rolling back also clears the aborted state that a failed statement leaves on the
        // connection. The bare throw keeps the exception's type, so callers can still tell
        // EBdEsquemaExistente apart.
        pBd.rollback();
        throw;
    }
}
