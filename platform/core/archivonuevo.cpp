/*
 * Writes an output file so that its name leads to the earlier content or to the whole new one.
 * TDestino::Revisar resolves the path and notes the device and inode of the folder and of a file
 * already there. TArchivoNuevo opens that folder, compares it with the note and writes to a
 * temporary file in it; Confirmar compares the place again while putting the file in. Names in the
 * folder are reached through the descriptor m_dir, so a later change to the folder's path does not
 * redirect them. Failures in TArchivoNuevo go through fallar, which discards the temporary file
 * before raising.
 */
#include "platform/core/archivonuevo.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

// The default argument is evaluated at the call, so causa() must come before anything else that
// may change errno.
QString causa(int pError = errno) { return QString::fromLocal8Bit(std::strerror(pError)); }

QByteArray ruta8(const QString &pStRuta) { return QFile::encodeName(pStRuta); }

// Looks at the entry itself: a link put under the name shows up as a link, not as the file it
// leads to.
bool estado(int pDir, const QString &pStNombre, struct stat &pEstado)
{
    return ::fstatat(pDir, ruta8(pStNombre).constData(), &pEstado, AT_SYMLINK_NOFOLLOW) == 0;
}

// Inode numbers repeat from one device to another, so the pair is what identifies a file.
TNodoArchivo nodo(const struct stat &pEstado) { return {pEstado.st_dev, pEstado.st_ino}; }

// What now holds the place of a file that was expected there.
QString queHay(const struct stat &pEstado)
{
    if (S_ISLNK(pEstado.st_mode))
        return T("ahora es un enlace simbólico");
    if (S_ISREG(pEstado.st_mode))
        return T("ahora es otro archivo");
    return T("ahora es %1").arg(TipoDeArchivo(pEstado.st_mode));
}

// Errors by which renameat2 tells that the kernel or the file system lacks the requested flag;
// Confirmar then takes another way instead of failing.
bool sinIntercambio(int pError) { return pError == EINVAL || pError == ENOSYS || pError == ENOTSUP; }

} // namespace

QString TipoDeArchivo(mode_t pModo)
{
    if (S_ISREG(pModo))
        return T("un archivo");
    if (S_ISDIR(pModo))
        return T("una carpeta");
    if (S_ISLNK(pModo))
        return T("un enlace simbólico");
    if (S_ISCHR(pModo) || S_ISBLK(pModo))
        return T("un dispositivo");
    if (S_ISFIFO(pModo))
        return T("una tubería (FIFO)");
    if (S_ISSOCK(pModo))
        return T("un socket");
    return T("un archivo especial");
}

std::optional<TNodoArchivo> TNodoArchivo::De(const QString &pStRuta)
{
    struct stat st = {};
    if (::stat(ruta8(pStRuta).constData(), &st) != 0)
        return std::nullopt;
    return nodo(st);
}

TDestino TDestino::Revisar(const QString &pStRuta)
{
    const auto fallar = [&](const QString &pStPorque) -> TDestino {
        throw EInOutError(T("No se puede escribir el archivo %1: %2").arg(pStRuta, pStPorque));
    };
    if (pStRuta.isEmpty())
        return fallar(T("falta la ruta"));
    // Through a link the file it names is written, as the link stands now.
    QString final = QFileInfo(pStRuta).absoluteFilePath();
    // Follows up to 40 links one by one; a 41st raises, which also ends a loop of links. A link
    // whose target is missing still yields the target's path, so the new file is created there.
    for (int saltos = 0; QFileInfo(final).isSymLink(); ++saltos) {
        if (saltos == 40)
            return fallar(causa(ELOOP));
        final = QFileInfo(final).symLinkTarget();
    }
    const QFileInfo f(final);
    TDestino d;
    d.Ruta = pStRuta;
    d.Nombre = f.fileName();
    // canonicalPath is empty when the folder does not exist, which the test below relies on. Only
    // the folder is resolved this way, because the file itself may not exist yet.
    d.Carpeta = QDir(f.absolutePath()).canonicalPath();
    if (d.Nombre.isEmpty() || d.Nombre == u"." || d.Nombre == u"..")
        return fallar(T("no nombra un archivo"));
    struct stat st = {};
    if (d.Carpeta.isEmpty() || ::stat(ruta8(d.Carpeta).constData(), &st) != 0)
        return fallar(T("no existe la carpeta %1").arg(f.absolutePath()));
    d.NodoCarpeta = nodo(st);
    if (::lstat(ruta8(QDir(d.Carpeta).filePath(d.Nombre)).constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return fallar(T("es %1, no un archivo regular").arg(TipoDeArchivo(st.st_mode)));
        // Archivo stays empty when lstat gives ENOENT, and that is what makes Confirmar refuse to
        // replace anything at that name.
        d.Archivo = nodo(st);
    } else if (errno != ENOENT) {
        return fallar(causa());
    }
    return d;
}

TArchivoNuevo::TArchivoNuevo(const TDestino &pDestino) : m_destino(pDestino)
{
    m_dir = ::open(ruta8(m_destino.Carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // What is raised here leaves no destructor to close the folder.
    auto cerrar = qScopeGuard([this] {
        if (m_dir >= 0)
            ::close(m_dir);
    });
    struct stat st = {};
    if (m_dir < 0 || ::fstat(m_dir, &st) != 0)
        fallar(T("no se puede abrir la carpeta %1: %2").arg(m_destino.Carpeta, causa()));
    // The node comes from the open descriptor, so the folder compared is the very one used from
    // here on.
    if (nodo(st) != m_destino.NodoCarpeta)
        fallar(T("la carpeta %1 cambió después de revisarla").arg(m_destino.Carpeta));
    // Beside the file, so that it can take the file's place in one step; unnamed until then where
    // the file system allows, so that a process that dies leaves nothing behind.
    m_fd = ::openat(m_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // These four errors are taken as a lack of unnamed files, and a named one is tried instead;
    // any other error is final.
    if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        fallar(causa());
    if (m_fd < 0)
        nombrar(-1);
    // A replaced file keeps its permissions.
    if (m_destino.Archivo && estado(m_dir, m_destino.Nombre, st) && nodo(st) == *m_destino.Archivo)
        ::fchmod(m_fd, st.st_mode & 07777);
    // The object is complete, so its destructor now closes the folder; without this the guard
    // would leave m_dir naming a closed descriptor.
    cerrar.dismiss();
}

// Tries random names until one is free: for "datos.txt" and 0x2af, "datos.txt.0002af". Both ways
// of taking a name fail with EEXIST when it is in use, and the collision at attempt 100 is final.
// A name that is too long switches the base to ".cnm" once; if that is too long as well, it
// raises.
void TArchivoNuevo::nombrar(int pFd)
{
    QString base = m_destino.Nombre;
    const QByteArray propio = QByteArray("/proc/self/fd/") + QByteArray::number(pFd);
    for (int intento = 0; m_temporal.isEmpty(); ++intento) {
        const QString nombre = QStringLiteral("%1.%2").arg(base).arg(QRandomGenerator::global()->generate() % 0x1000000, 6, 16, QChar(u'0'));
        const QByteArray n = ruta8(nombre);
        bool hecho = false;
        if (pFd < 0) {
            m_fd = ::openat(m_dir, n.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            hecho = m_fd >= 0;
        } else {
            // The entry under /proc/self/fd is a link to the open file; AT_SYMLINK_FOLLOW makes
            // the new name refer to that file and not to the entry.
            hecho = ::linkat(AT_FDCWD, propio.constData(), m_dir, n.constData(), AT_SYMLINK_FOLLOW) == 0;
        }
        if (hecho)
            m_temporal = nombre;
        else if (errno == ENAMETOOLONG && base != u".cnm")
            base = QStringLiteral(".cnm");
        else if (errno != EEXIST || intento == 100)
            fallar(causa());
    }
}

TArchivoNuevo::~TArchivoNuevo()
{
    // Must come before the folder is closed, since unlinkat needs m_dir. After a successful
    // Confirmar there is nothing left to discard.
    descartar();
    if (m_dir >= 0)
        ::close(m_dir);
}

void TArchivoNuevo::descartar()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporal.isEmpty())
        ::unlinkat(m_dir, ruta8(m_temporal).constData(), 0);
    m_temporal.clear();
}

void TArchivoNuevo::fallar(const QString &pStCausa)
{
    // The cause arrives as finished text, so closing and unlinking here cannot alter the errno it
    // was made from.
    descartar();
    throw EInOutError(T("No se puede escribir el archivo %1: %2").arg(m_destino.Ruta, pStCausa));
}

void TArchivoNuevo::Escribir(const char *pDatos, qint64 pBytes)
{
    // write may take only part: with 4 of 10 bytes written, the next turn offers the other 6. An
    // interrupted call is repeated, and a result of 0, which sets no errno, is reported as EIO.
    while (pBytes > 0) {
        const ssize_t n = ::write(m_fd, pDatos, size_t(pBytes));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fallar(causa(n < 0 ? errno : EIO));
        pDatos += n;
        pBytes -= n;
    }
}

void TArchivoNuevo::Confirmar()
{
    if (m_fd < 0)
        fallar(T("el archivo ya se descartó"));
    // The content reaches the disk before the name does, so a crash in between cannot leave the
    // final name on a half-written file.
    if (::fsync(m_fd) != 0)
        fallar(causa());
    // A new file appears with all its lines at once, and only where the name is free.
    if (m_temporal.isEmpty() && !m_destino.Archivo) {
        const QByteArray propio = QByteArray("/proc/self/fd/") + QByteArray::number(m_fd);
        if (::linkat(AT_FDCWD, propio.constData(), m_dir, ruta8(m_destino.Nombre).constData(), AT_SYMLINK_FOLLOW) == 0) {
            // With m_temporal empty this only closes the descriptor; the file stays under the name
            // it has just been given.
            descartar();
            ::fsync(m_dir);
            return;
        }
        if (errno == EEXIST)
            fallar(T("cambió mientras se escribía (apareció otro archivo con ese nombre); no se reemplazó, y el archivo nuevo se descartó"));
    }
    // A rename needs a source name, so a file that is still unnamed gets one first.
    if (m_temporal.isEmpty())
        nombrar(m_fd);
    // Closing can report a late write error, so it is done while the place is still untouched.
    // m_fd is emptied first to keep descartar from closing it again.
    if (::close(std::exchange(m_fd, -1)) != 0)
        fallar(causa());
    const QByteArray temporal = ruta8(m_temporal), nombre = ruta8(m_destino.Nombre);
    const auto cambio = [&](const QString &pStQue) {
        fallar(T("cambió mientras se escribía (%1); no se reemplazó, y el archivo nuevo se descartó").arg(pStQue));
    };
    bool nuevo = !m_destino.Archivo;
    if (m_destino.Archivo) {
        // Swapped, the earlier file comes out under the temporary name, where it can be looked at;
        // anything else is swapped back, untouched.
        struct stat st = {};
        if (::renameat2(m_dir, temporal.constData(), m_dir, nombre.constData(), RENAME_EXCHANGE) == 0) {
            if (!estado(m_dir, m_temporal, st) || !S_ISREG(st.st_mode) || nodo(st) != *m_destino.Archivo) {
                // Once swapped back, the temporary name holds the new file again and cambio
                // removes it. If that fails, it holds somebody else's file, and clearing
                // m_temporal keeps that from being unlinked.
                const bool devuelto = ::renameat2(m_dir, temporal.constData(), m_dir, nombre.constData(), RENAME_EXCHANGE) == 0;
                if (!devuelto)
                    m_temporal.clear(); // the new file is in place: not removed
                cambio(devuelto ? queHay(st) : T("%1, y no se pudo devolver a su lugar: %2").arg(queHay(st), causa()));
            }
        } else if (errno == ENOENT) {
            nuevo = true; // the earlier file was removed: the place is free
        } else if (sinIntercambio(errno)) {
            // Without an exchange the place is compared before the rename, not after. The rename
            // uses up the temporary name, so m_temporal is then cleared.
            if (!estado(m_dir, m_destino.Nombre, st))
                nuevo = true;
            else if (!S_ISREG(st.st_mode) || nodo(st) != *m_destino.Archivo)
                cambio(queHay(st));
            else if (::renameat(m_dir, temporal.constData(), m_dir, nombre.constData()) != 0)
                fallar(causa());
            else
                m_temporal.clear();
        } else {
            fallar(causa());
        }
    }
    if (nuevo) {
        int error = 0;
        // A rename leaves no temporary name behind; a hard link leaves two names for one file, so
        // m_temporal stays set and the last step removes the spare one.
        if (::renameat2(m_dir, temporal.constData(), m_dir, nombre.constData(), RENAME_NOREPLACE) == 0) {
            m_temporal.clear();
        } else if (sinIntercambio(errno)) {
            // A hard link is made only where the name is free.
            if (::linkat(m_dir, temporal.constData(), m_dir, nombre.constData(), 0) != 0)
                error = errno;
        } else {
            error = errno;
        }
        if (error == EEXIST)
            cambio(T("apareció otro archivo con ese nombre"));
        if (error != 0)
            fallar(causa(error));
    }
    // The earlier file, or the temporary name of a hard-linked new one.
    if (!m_temporal.isEmpty())
        ::unlinkat(m_dir, temporal.constData(), 0);
    // Leaves the destructor nothing to unlink. The folder is then flushed so that the change of
    // name itself lasts through a power cut.
    m_temporal.clear();
    ::fsync(m_dir);
}

} // namespace rtl
