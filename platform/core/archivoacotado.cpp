/*
 * Reads a whole regular file into memory, up to a size the caller sets. A file that does not exist
 * gives nullopt, so callers can tell it from an empty one; other failures raise EInOutError with
 * the reason.
 */
#include "platform/core/archivoacotado.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

std::optional<QByteArray> LeerArchivoAcotado(const QString &pStRuta, qint64 pInMaximo, const QString &pStQue)
{
    // This lambda always raises; its return type only lets callers write it as a return.
    const auto fallar = [&](const QString &pStPorque) -> std::optional<QByteArray> {
        throw EInOutError(T("No se puede leer %1 %2: %3").arg(pStQue, pStRuta, pStPorque));
    };
    // Non-blocking, so that opening a FIFO with no writer does not wait.
    const int fd = ::open(QFile::encodeName(pStRuta).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return fallar(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct TCerrar
    {
        // Closes the descriptor on every way out, raises included.
        int Fd;
        ~TCerrar() { ::close(Fd); }
    } cerrar{fd};
    struct stat st = {};
    // Asks the open descriptor, not the path, so the checks apply to the very file that is read.
    if (::fstat(fd, &st) != 0)
        return fallar(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return fallar(S_ISDIR(st.st_mode) ? T("es una carpeta, no un archivo") : T("no es un archivo regular"));
    if (st.st_size > pInMaximo)
        return fallar(T("tiene %1 bytes, más de los %2 que admite").arg(st.st_size).arg(pInMaximo));
    // The file may grow while it is read: no more than the bound is taken.
    QByteArray b(qsizetype(pInMaximo) + 1, Qt::Uninitialized);
    qsizetype leidos = 0;
    for (;;) {
        // The buffer has one byte beyond the bound: with a maximum of 10, an eleventh byte read
        // proves the file too long, while a file of exactly 10 still has room for the read that
        // returns 0.
        const ssize_t n = ::read(fd, b.data() + leidos, size_t(b.size() - leidos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fallar(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        leidos += n;
        if (leidos > pInMaximo)
            return fallar(T("pasa de los %1 bytes que admite").arg(pInMaximo));
    }
    b.truncate(leidos);
    return b;
}

} // namespace rtl
