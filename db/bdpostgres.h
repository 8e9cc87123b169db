#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

/// Creation of the module's tables in a PostgreSQL database, in the first schema
/// of the connection's search path, in one transaction with the rows that fill them.
class TBdPostgres
{
public:
    using TLlenado = std::function<void(QSqlDatabase &)>;

    /// On pBd (open, QPSQL): creates the schema's tables, then runs pLlenar, and commits;
    /// a failure leaves the database as it was. When one of the module's tables (or
    /// another object of its name) is already in the schema, raises EBdEsquemaExistente
    /// unless pBoReemplazar: then those tables are dropped first, in the same
    /// transaction; other tables of the schema stay, and a view over a dropped table
    /// makes the whole creation fail. Runs on one schema wait for one another, so of
    /// several without pBoReemplazar exactly one succeeds. pStNombre names the database
    /// in messages. Raises rtl::Exception with the database's message for any other failure.
    static void Crear(QSqlDatabase &pBd, const QString &pStNombre, bool pBoReemplazar, const TLlenado &pLlenar);

    /// The module's tables that the connection's schema holds, spelled as the scripts create them.
    static QStringList TablasExistentes(QSqlDatabase &pBd);
};
