/*
 * Keeps a list of the files a command has named and refuses a new one that is the same file as an
 * earlier one. A path is reduced to two identities: the node stat finds behind it, and its
 * folder's node with the name there, which also works for a file not yet created. Entrada and
 * Salida compare before they append, while Protegido just appends, so a protected file must be
 * registered before the outputs it is to be kept from. The list lives in the object, so one object
 * has to see all the files of a command.
 */
#include "app/archivosorden.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using rtl::T;

namespace {

QString causa() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

std::optional<TArchivosOrden::TLugar> TArchivosOrden::lugarDe(const QString &pStRuta)
{
    // The folder is identified by its node, not its text: if /b is a link to /a, then /a/x.txt and
    // /b/x.txt give equal places. A folder that stat cannot reach gives no place.
    const QFileInfo f(pStRuta);
    struct stat st = {};
    if (::stat(QFile::encodeName(f.absolutePath()).constData(), &st) != 0)
        return std::nullopt;
    return TLugar{{st.st_dev, st.st_ino}, f.fileName()};
}

void TArchivosOrden::revisarOtros(const TVisto &pNuevo) const
{
    // An identity counts just when both sides have it, so two files that do not exist are not
    // taken for one because both lack a node.
    for (const TVisto &v : m_vistos) {
        const bool mismo = (v.Archivo && pNuevo.Archivo && *v.Archivo == *pNuevo.Archivo) ||
                           (v.Lugar && pNuevo.Lugar && *v.Lugar == *pNuevo.Lugar);
        if (mismo)
            throw rtl::Exception(T("El archivo %1 es también %2 (%3): elija otra ruta para %4.").arg(pNuevo.Ruta, v.Que, v.Ruta, pNuevo.Que));
    }
}

rtl::TNodoArchivo TArchivosOrden::Entrada(const QString &pStRuta, const QString &pStQue)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(pStRuta).constData(), &st) != 0) {
        if (errno == ENOENT)
            throw rtl::Exception(T("No existe %1 %2").arg(pStQue, pStRuta));
        throw rtl::Exception(T("No se puede leer %1 %2: %3").arg(pStQue, pStRuta, causa()));
    }
    if (!S_ISREG(st.st_mode))
        throw rtl::Exception(T("No se puede usar %1 %2: es %3, no un archivo.").arg(pStQue, pStRuta, rtl::TipoDeArchivo(st.st_mode)));
    const TVisto nuevo{pStRuta, pStQue, TNodo{st.st_dev, st.st_ino}, lugarDe(pStRuta)};
    revisarOtros(nuevo);
    m_vistos.append(nuevo);
    return *nuevo.Archivo;
}

rtl::TDestino TArchivosOrden::Salida(const QString &pStRuta, const QString &pStQue)
{
    struct stat st = {};
    std::optional<TNodo> archivo;
    if (::stat(QFile::encodeName(pStRuta).constData(), &st) != 0) {
        // ENOENT is the one failure let through: the output is new, archivo stays empty, and the
        // comparison rests on folder and name.
        if (errno != ENOENT)
            throw rtl::Exception(T("No se puede revisar el archivo %1: %2").arg(pStRuta, causa()));
    } else if (!S_ISREG(st.st_mode)) {
        throw rtl::Exception(T("El archivo %1 es %2: %3 se escribe solo en un archivo regular.").arg(pStRuta, rtl::TipoDeArchivo(st.st_mode), pStQue));
    } else {
        archivo = TNodo{st.st_dev, st.st_ino};
    }
    const TVisto nuevo{pStRuta, pStQue, archivo, lugarDe(pStRuta)};
    revisarOtros(nuevo);
    m_vistos.append(nuevo);
    return rtl::TDestino::Revisar(pStRuta);
}

void TArchivosOrden::Protegido(const QString &pStRuta, const QString &pStQue)
{
    struct stat st = {};
    std::optional<TNodo> archivo;
    // A failed stat is no error here: the file may appear later, and its place still protects it.
    if (::stat(QFile::encodeName(pStRuta).constData(), &st) == 0)
        archivo = TNodo{st.st_dev, st.st_ino};
    m_vistos.append({pStRuta, pStQue, archivo, lugarDe(pStRuta)});
}

rtl::TNodoArchivo TArchivosOrden::BaseSqlite(const QString &pStRuta, const QString &pStQue)
{
    const rtl::TNodoArchivo nodo = Entrada(pStRuta, pStQue);
    // SQLite names them after the path it opens, which may be a link's or the file's own.
    QStringList rutas{pStRuta};
    // canonicalFilePath is empty when the file does not exist. For a link /a/x.db to /b/y.db, six
    // names are protected, three beside each.
    if (const QString propia = QFileInfo(pStRuta).canonicalFilePath(); !propia.isEmpty() && propia != pStRuta)
        rutas << propia;
    for (const QString &r : rutas)
        for (const char *lado : {"-wal", "-shm", "-journal"})
            Protegido(r + QLatin1String(lado), T("un archivo de %1").arg(pStQue));
    return nodo;
}
