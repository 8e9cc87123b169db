#pragma once

#include <QStringList>

#include <sqlite3.h>

/// The SQLite settings of the application server's reading; a benchmark of the
/// bare query uses the same ones.
struct TAjustesSqlite
{
    /// Statements run on every connection the grouped movements are read on: where
    /// no index gives the groups in order (an older schema, a condition the index
    /// does not serve), the sort of the grouping runs on helper threads.
    static QStringList Lectura() { return {QStringLiteral("PRAGMA threads = 4")}; }

    /// Settings of the whole process, which only take before SQLite starts (the
    /// server applies them as its library loads). SQLite otherwise counts every
    /// allocation under one lock of the process, and parts reading at once queue on it.
    static bool Proceso() { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }
};
