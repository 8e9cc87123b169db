#pragma once

#include <QStringList>
#include <QTextStream>

/// `cnmpncor bd crear|demo|revisar --bd ARCHIVO [--reemplazar]`: creates an SQLite database
/// with the schema, with the demonstration data for `demo`, or reviews an existing one against
/// the schema for `revisar`. pArgumentos are the words after "bd". Returns the exit status:
/// 0 done (and for `revisar` nothing found), 1 `revisar` found problems, 2 the command could
/// not run (bad arguments, an existing file without --reemplazar, any failure).
int OrdenBd(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores);
