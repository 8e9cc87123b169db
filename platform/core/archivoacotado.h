#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace rtl {

/// The bytes of a small file that is read whole (settings, certificates): it must be a regular
/// file of at most `pInMaximo` bytes. A FIFO or a device is never waited on nor read from.
/// Empty when the file does not exist; raises EInOutError, naming `pStQue` and the path, otherwise.
std::optional<QByteArray> LeerArchivoAcotado(const QString &pStRuta, qint64 pInMaximo, const QString &pStQue);

} // namespace rtl
