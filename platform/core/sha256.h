#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

namespace rtl {

/// SHA-256 of bytes given in pieces, by OpenSSL: with the processor's SHA instructions it keeps up
/// with a disk write, where Qt's own takes several times as long as the run that writes the file.
class TSha256
{
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256 &) = delete;
    TSha256 &operator=(const TSha256 &) = delete;

    void Agregar(QByteArrayView pBytes);
    /// The digest in small hexadecimal, of every byte given so far; nothing may be added after it.
    QString Hex();

private:
    struct TEstado;
    std::unique_ptr<TEstado> m_estado;
};

} // namespace rtl
