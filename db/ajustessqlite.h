#pragma once

#include <QStringList>

#include <sqlite3.h>

/// The SQLite settings of the application server's reading; a benchmark of the
/// bare query uses the same ones.
struct TAjustesSqlite
{
    /// Statements run on every connection the grouped movements are read on.
    static QStringList Lectura() { return {}; }

    /// Settings of the whole process, which only take before SQLite starts (the
    /// server applies them as its library loads). SQLite otherwise counts every
    /// allocation under one lock of the process, and parts reading at once queue on it.
    static bool Proceso() { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }
};
