#pragma once

#include <QByteArray>
#include <QString>

namespace bench {

/// Empty when the file is exactly pInLineas lines of 511 bytes, each followed by CR LF (and no CR
/// or LF inside); otherwise what is wrong with it.
QString RevisarPlano(const QString &pStRuta, qint64 pInLineas);

/// SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray Huella(const QString &pStRuta);

} // namespace bench
