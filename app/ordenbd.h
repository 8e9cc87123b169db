#pragma once

#include <QStringList>
#include <QTextStream>

/// `cnmpncor bd crear|demo --bd ARCHIVO [--reemplazar]`: creates an SQLite database with
/// the schema, and with the demonstration data for `demo`. pArgumentos are the words after
/// "bd". Returns the exit status: 0 done, 1 the database could not be made, 2 bad arguments
/// or an existing file without --reemplazar.
int OrdenBd(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores);
