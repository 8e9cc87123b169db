#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

/// What TBdPostgres::RevisarRolProveedores found.
struct TRevisionRolProveedores
{
    bool apta = false; ///< the login role may take the role, which reads NM_NCMOV and no access table
    QString mensaje;   ///< in Spanish: what was checked, or every problem found
};

/// Creation of the module's tables in a PostgreSQL database, in the first schema
/// of the connection's search path, in one transaction with the rows that fill them,
/// and the role under which the application server's providers read them.
class TBdPostgres
{
public:
    using TLlenado = std::function<void(QSqlDatabase &)>;

    /// The cluster-wide NOLOGIN role of the providers' reads: USAGE on the schema and SELECT
    /// on every table of the module but TBdEsquema::TablasDeAcceso(), nothing more.
    static QString RolProveedores();

    /// On pBd (open, QPSQL): creates the schema's tables, then runs pLlenar, then sets up
    /// RolProveedores() (see OtorgarRolProveedores), and commits; a failure leaves the database
    /// as it was. When one of the module's tables (or another object of its name) is already in
    /// the schema, raises EBdEsquemaExistente unless pBoReemplazar: then those tables are dropped
    /// first, in the same transaction; other tables of the schema stay, and a view over a dropped
    /// table makes the whole creation fail. Runs on one schema wait for one another, so of
    /// several without pBoReemplazar exactly one succeeds. pStNombre names the database in
    /// messages. Raises rtl::Exception with the database's message for any other failure.
    /// Returns a note for the user naming what the connecting user was not allowed to do for
    /// the role (the creation went on without it), or an empty text.
    static QString Crear(QSqlDatabase &pBd, const QString &pStNombre, bool pBoReemplazar, const TLlenado &pLlenar);

    /// Inside the caller's transaction on pBd, for the module's tables of the connection's schema:
    /// creates RolProveedores() if missing, grants it USAGE on the schema and SELECT on each table
    /// but the access tables (revoking any right on those), makes the current user a member
    /// (so that it may SET ROLE to it) and sets log_parameter_max_length = 0 for the current user.
    /// A step the user may not take is undone alone (under a savepoint) and the others go on.
    /// Returns the note of what was not done, pointing to the README's script, or an empty text.
    static QString OtorgarRolProveedores(QSqlDatabase &pBd);

    /// For the application server, on its open connection (QPSQL), in the connection's schema:
    /// whether the login role (session_user) may SET ROLE to RolProveedores(), and that role
    /// exists, reads every module table but the access tables and reads none of those.
    /// Changes nothing. Raises rtl::Exception when the catalog cannot be queried.
    static TRevisionRolProveedores RevisarRolProveedores(QSqlDatabase &pBd);

    /// The module's tables that the connection's schema holds, spelled as the scripts create them.
    static QStringList TablasExistentes(QSqlDatabase &pBd);
};
