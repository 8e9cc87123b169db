#pragma once

#include <QStringList>
#include <QTextStream>

/// `cnmpncor bd crear|demo|revisar --bd BASE [--reemplazar]`: creates a database with the
/// schema (an SQLite file, or the tables in a PostgreSQL schema; see TBdOrden), with the
/// demonstration data for `demo`, or reviews an existing SQLite file against the schema for
/// `revisar`. pArgumentos are the words after "bd". Returns the exit status:
/// 0 done (and for `revisar` nothing found), 1 `revisar` found problems, 2 the command could
/// not run (bad arguments, an existing file or tables without --reemplazar, any failure).
int OrdenBd(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores);
