#pragma once

#include <QStringList>

/// Statements the application server runs on every SQLite connection it reads
/// the grouped movements on; a benchmark of the bare query runs the same ones.
struct TAjustesSqlite
{
    static QStringList Lectura() { return {}; }
};
