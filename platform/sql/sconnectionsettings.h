#pragma once

#include <QList>
#include <QtGlobal>
#include <QString>

#include <utility>

namespace rtl {

/// Where and how an SDatabase connects; given by the caller (configuration).
/// DriverName: "SQLITE" (Database is the file; ":memory:" for a private one),
/// "PG" (PostgreSQL server), "MSSQL" or "ORA" (through ODBC). For ODBC,
/// Database is a data source name or a whole ODBC connection string (it holds
/// "="), unless OdbcDriver names the ODBC driver: then the connection string is
/// built from Server, Port and Database.
struct SConnectionSettings
{
    QString DriverName = QStringLiteral("SQLITE");
    QString Server;
    int Port = 0;
    QString Database;
    QString User;
    /// Never logged nor shown, error messages included.
    QString Password;
    QString OdbcDriver;
    /// PG: further libpq parameters (keyword, value), e.g. ("sslmode", "require").
    QList<std::pair<QString, QString>> Options;
    /// Largest row a read on the connection builds, in bytes, text counted in UTF-8; a larger
    /// value or row is refused before it is built. 0: no bound (the engine's own).
    qint64 MaxRowBytes = 0;
    /// SQLITE: the file is opened for reading only, and its close merges no -wal into it (no
    /// checkpoint): the files stay byte for byte as they were. A statement that writes fails.
    bool ReadOnly = false;

    /// Server and Port from a host's "host", "host:port" or "[IPv6]:port" (an IPv6 address alone
    /// has more than one colon). Raises rtl::Exception for a port that is not 1 to 65535.
    void SetServidor(const QString &pStServidor);
};

} // namespace rtl
