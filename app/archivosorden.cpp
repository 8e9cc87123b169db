/*
 * Checks the paths one command will read and write before they are opened, so that no file serves
 * two purposes. Each accepted path is stored in m_vistos with its device and inode, and each later
 * one is compared with those already stored. The order of calls matters to the user: when two
 * clash, the message asks for another path for the file checked last.
 */
#include "app/archivosorden.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using rtl::T;

namespace {

QString tipoDeArchivo(mode_t pModo)
{
    if (S_ISDIR(pModo))
        return T("una carpeta");
    if (S_ISCHR(pModo) || S_ISBLK(pModo))
        return T("un dispositivo");
    if (S_ISFIFO(pModo))
        return T("una tubería (FIFO)");
    if (S_ISSOCK(pModo))
        return T("un socket");
    return T("un archivo especial");
}

QString causa() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

void TArchivosOrden::revisarOtros(const QString &pStRuta, const QString &pStQue, dev_t pDispositivo, ino_t pNodo) const
{
    // Inode numbers repeat across devices, so both fields must match. Hard links to one file share
    // both.
    for (const TVisto &v : m_vistos)
        if (v.Dispositivo == pDispositivo && v.Nodo == pNodo)
            throw rtl::Exception(T("El archivo %1 es también %2 (%3): elija otra ruta para %4.").arg(pStRuta, v.Que, v.Ruta, pStQue));
}

void TArchivosOrden::Entrada(const QString &pStRuta, const QString &pStQue)
{
    struct stat st = {};
    // stat follows symbolic links, so the type and the node are those of the target.
    if (::stat(QFile::encodeName(pStRuta).constData(), &st) != 0) {
        if (errno == ENOENT)
            throw rtl::Exception(T("No existe %1 %2").arg(pStQue, pStRuta));
        throw rtl::Exception(T("No se puede leer %1 %2: %3").arg(pStQue, pStRuta, causa()));
    }
    if (!S_ISREG(st.st_mode))
        throw rtl::Exception(T("No se puede usar %1 %2: es %3, no un archivo.").arg(pStQue, pStRuta, tipoDeArchivo(st.st_mode)));
    revisarOtros(pStRuta, pStQue, st.st_dev, st.st_ino);
    m_vistos.append({pStRuta, pStQue, st.st_dev, st.st_ino});
}

void TArchivosOrden::Salida(const QString &pStRuta, const QString &pStQue)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(pStRuta).constData(), &st) != 0) {
        if (errno != ENOENT)
            throw rtl::Exception(T("No se puede revisar el archivo %1: %2").arg(pStRuta, causa()));
        // A new file: two outputs may still be given the same new path.
        const QString absoluta = QDir::cleanPath(QFileInfo(pStRuta).absoluteFilePath());
        // Neither file has to exist for this comparison: from /tmp, sal.txt and x/../sal.txt both
        // become /tmp/sal.txt.
        for (const TVisto &v : m_vistos)
            if (QDir::cleanPath(QFileInfo(v.Ruta).absoluteFilePath()) == absoluta)
                throw rtl::Exception(T("El archivo %1 es también %2: elija otra ruta para %3.").arg(pStRuta, v.Que, pStQue));
        // The new file has no device or inode yet; the entry is kept for its path, which the loop
        // above compares with later new outputs.
        m_vistos.append({pStRuta, pStQue, dev_t(-1), ino_t(0)});
        return;
    }
    if (!S_ISREG(st.st_mode))
        throw rtl::Exception(T("El archivo %1 es %2: %3 se escribe solo en un archivo regular.").arg(pStRuta, tipoDeArchivo(st.st_mode), pStQue));
    revisarOtros(pStRuta, pStQue, st.st_dev, st.st_ino);
    m_vistos.append({pStRuta, pStQue, st.st_dev, st.st_ino});
}
