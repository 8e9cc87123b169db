#pragma once

#include "platform/sql/sconnectionsettings.h"

#include <QString>

/// What `--bd` names: an SQLite file, or a PostgreSQL connection written as libpq
/// reads it (a postgresql:// or postgres:// URI, or keyword=value pairs beginning
/// with a keyword libpq knows, as "host=... dbname=..."). Anything else is a file.
struct TBdOrden
{
    /// Raises rtl::Exception for a PostgreSQL connection that cannot be used, a
    /// password in it among them (see rtl::PgConnInfo::Parse).
    static TBdOrden Leer(const QString &pStValor);

    bool EsPostgres() const { return Ajustes.DriverName == u"PG"; }
    /// The SQLite file; empty for PostgreSQL.
    QString Archivo() const { return EsPostgres() ? QString() : Ajustes.Database; }
    /// For messages: the file, or the server and the database; never a password.
    QString Nombre() const;
    /// The description of `--bd` in the usage of the commands.
    static QString Ayuda();

    rtl::SConnectionSettings Ajustes;
};
