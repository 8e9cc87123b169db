#pragma once

#include "platform/sql/sconnectionsettings.h"

#include <QString>
#include <QStringList>

namespace rtl {

/// A PostgreSQL connection written as libpq reads it: a URI
/// ("postgresql://user@host:5432/db?sslmode=require", also "postgres://") or
/// keyword=value pairs separated by blanks ("host=h dbname=d", a value in
/// single quotes may hold blanks; a backslash takes the next character as it is).
///
/// A password is never taken from this text: libpq reads it from PGPASSWORD or
/// the password file (~/.pgpass, or the one PGPASSFILE names) when none is given.
class PgConnInfo
{
public:
    /// True when pText names a PostgreSQL connection rather than a file: it begins
    /// with "postgresql://" or "postgres://", or with KEYWORD= where KEYWORD is one
    /// libpq knows (letter case aside).
    static bool IsConnInfo(const QString &pText);

    /// Settings for SDatabase: driver "PG", host, port, dbname and user in their
    /// fields, every other keyword in Options. Raises Exception with a Spanish
    /// message, which never repeats a value of the text, for a text libpq would not
    /// read, an unknown or repeated keyword, a value with ';', and any password
    /// ("password", "sslpassword", "user:password@" in a URI).
    static SConnectionSettings Parse(const QString &pText);

    /// The keywords of libpq's connection parameters.
    static const QStringList &Keywords();

    /// Options as libpq's keyword='value' pairs, for the driver's connect options.
    static QString OptionsText(const QList<std::pair<QString, QString>> &pOptions);
};

} // namespace rtl
