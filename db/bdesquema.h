#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/// Database systems the schema is written for.
enum class TBdDialecto { SQLite, PostgreSQL };

/// The schema of every table the module reads or writes, one script per dialect
/// (Qt resources under ":/bd/sql").
class TBdEsquema
{
public:
    /// Dialect of an open connection: QSQLITE or QPSQL. Raises rtl::Exception for any other driver.
    static TBdDialecto Dialecto(const QSqlDatabase &pBd);

    /// The whole script of a dialect.
    static QString Script(TBdDialecto pDialecto);
    /// The script split into statements, comment lines removed, without the final semicolons.
    static QStringList Sentencias(TBdDialecto pDialecto);
    /// Table names in creation order, spelled as the scripts create them.
    static QStringList Tablas();
    /// The tables of the network server's users, grants, sessions and failures: read and
    /// written by the server alone, never by a provider's query.
    static QStringList TablasDeAcceso();

    /// Creates every table on an open, empty database in one transaction: all or nothing.
    /// Raises rtl::Exception with the database's message and the failing statement.
    static void Crear(QSqlDatabase &pBd);
    /// The same statements inside the caller's transaction, which a failure leaves to the caller.
    static void CrearEnTransaccion(QSqlDatabase &pBd);
};
