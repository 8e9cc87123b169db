/*
 * Checks that a text file has the fixed layout of 511-byte lines ended by CR LF, and computes a
 * digest of a file's bytes.
 */
#include "archivos.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace bench {

QString RevisarPlano(const QString &pStRuta, qint64 pInLineas)
{
    QFile f(pStRuta);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("no se puede leer el plano %1").arg(pStRuta);
    constexpr qint64 Largo = 511 + 2;
    // The exact size is settled first, so every line's offset below is a multiple of 513: two
    // lines must be 1026 bytes.
    if (f.size() != pInLineas * Largo)
        return QStringLiteral("el plano tiene %1 bytes, y %2 líneas de 511 bytes más CR LF son %3")
            .arg(f.size())
            .arg(pInLineas)
            .arg(pInLineas * Largo);
    constexpr qint64 PorBloque = 2048;
    // Reads 2048 lines at a time, about 1 MB, so memory does not grow with the file.
    for (qint64 linea = 0; linea < pInLineas; linea += PorBloque) {
        const qint64 n = std::min(PorBloque, pInLineas - linea);
        const QByteArray b = f.read(n * Largo);
        if (b.size() != n * Largo)
            return QStringLiteral("el plano no se lee entero");
        for (qint64 i = 0; i < n; ++i) {
            const char *l = b.constData() + i * Largo;
            if (l[511] != '\r' || l[512] != '\n' || std::memchr(l, '\n', 511) || std::memchr(l, '\r', 511))
                return QStringLiteral("la línea %1 del plano no es de 511 bytes más CR LF").arg(linea + i + 1);
        }
    }
    return {};
}

QByteArray Huella(const QString &pStRuta)
{
    QFile f(pStRuta);
    // An empty result means the file did not open; a file of zero bytes still gives a 32-byte
    // digest.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

} // namespace bench
