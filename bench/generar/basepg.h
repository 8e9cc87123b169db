#pragma once

#include "basessqlite.h"

#include <QString>

namespace bench {

/// The schema that holds a size's data on the server, made the search path of every connection.
QString EsquemaPg(qint64 pInMovimientos);

/// Makes the schema of pInMovimientos movements from the current PostgreSQL script, unless it holds
/// them already from the same script and the data's version (pBoRehacer makes it in any case).
/// Returns the insert's seconds, timed when it was made. Raises TFalla, with the server's message.
double PrepararPg(const QString &pStConexion, qint64 pInMovimientos, bool pBoRehacer);

/// The grouped query through libpq, from connect to the last value: text results, every column of
/// every row read. Returns the seconds.
double MedirConsultaPg(const QString &pStConexion, qint64 pInMovimientos, TLectura &pLectura);

} // namespace bench
