#include "db/bdarchivo.h"

#include "db/bdconexionsqlite.h"
#include "db/ebdarchivoexistente.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

namespace {

using rtl::T;

const char *const MarcaDeTrabajo = ".cnmpncor-parcial-";

/// SQLite keeps these next to a database while it writes.
const char *const Acompanantes[] = {"-journal", "-wal", "-shm"};

/// The work file and what SQLite put next to it, removed unless the database was put in place.
class TArchivoDeTrabajo
{
public:
    explicit TArchivoDeTrabajo(QString pStRuta) : m_ruta(std::move(pStRuta)) {}
    ~TArchivoDeTrabajo()
    {
        if (!m_colocado)
            Borrar(m_ruta);
    }
    TArchivoDeTrabajo(const TArchivoDeTrabajo &) = delete;
    TArchivoDeTrabajo &operator=(const TArchivoDeTrabajo &) = delete;

    const QString &Ruta() const { return m_ruta; }
    void Colocado() { m_colocado = true; }

    static void Borrar(const QString &pStRuta)
    {
        QFile::remove(pStRuta);
        for (const char *a : Acompanantes)
            QFile::remove(pStRuta + QLatin1String(a));
    }

private:
    QString m_ruta;
    bool m_colocado = false;
};

QString MensajeExistente(const QString &pStRuta)
{
    return T("El archivo %1 ya existe; use --reemplazar para sobrescribirlo.").arg(QDir::toNativeSeparators(pStRuta));
}

QString TextoError(int pError)
{
    return QString::fromLocal8Bit(std::strerror(pError));
}

QString NombreEquipo()
{
    return QSysInfo::machineHostName();
}

bool ProcesoTerminado(qint64 pPid)
{
    if (pPid <= 0 || pPid != qint64(pid_t(pPid)))
        return false;
    return ::kill(pid_t(pPid), 0) != 0 && errno == ESRCH;
}

/// Removes the work files (and their SQLite companions) that a run on this computer left
/// in pCarpeta when it was killed. Files of a running process or of another computer stay.
void BorrarRestos(const QDir &pCarpeta)
{
    static const QRegularExpression trabajo(QStringLiteral("^.+\\.cnmpncor-parcial-(.*)-(\\d{1,10})-\\d{1,10}$"));
    const QString equipo = NombreEquipo();
    const QStringList nombres =
        pCarpeta.entryList({QStringLiteral("*") + QLatin1String(MarcaDeTrabajo) + QStringLiteral("*")},
                           QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &nombre : nombres) {
        QString base = nombre;
        for (const char *a : Acompanantes) {
            if (base.endsWith(QLatin1String(a)))
                base.chop(qsizetype(std::strlen(a)));
        }
        const QRegularExpressionMatch m = trabajo.match(base);
        if (m.hasMatch() && m.captured(1).compare(equipo, Qt::CaseInsensitive) == 0 &&
            ProcesoTerminado(m.captured(2).toLongLong()))
            QFile::remove(pCarpeta.filePath(nombre));
    }
}

/// Creates an empty work file for pDestino, readable by its owner only, with a name no other run uses.
QString CrearArchivoDeTrabajo(const QFileInfo &pDestino)
{
    static QAtomicInteger<int> contador;
    const QDir carpeta = pDestino.absoluteDir();
    for (int intento = 0;; ++intento) {
        const QString ruta = carpeta.filePath(
            TBdArchivo::NombreDeTrabajo(pDestino.fileName(), QCoreApplication::applicationPid(), contador.fetchAndAddRelaxed(1)));
        const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return ruta;
        }
        const int error = errno;
        // A name taken by a killed run whose process number came back to us: try the next one.
        if (error != EEXIST || intento >= 100) {
            throw rtl::Exception(T("No se pudo crear el archivo de trabajo %1: %2")
                                     .arg(QDir::toNativeSeparators(ruta), TextoError(error)));
        }
    }
}

} // namespace

QString TBdArchivo::NombreDeTrabajo(const QString &pStNombre, qint64 pPid, int pNumero)
{
    return pStNombre + QLatin1String(MarcaDeTrabajo) + NombreEquipo() + QStringLiteral("-%1-%2").arg(pPid).arg(pNumero);
}

void TBdArchivo::MoverSinReemplazar(const QString &pStOrigen, const QString &pStDestino, bool pBoSoloEnlace)
{
    const QByteArray origen = QFile::encodeName(pStOrigen);
    const QByteArray destino = QFile::encodeName(pStDestino);
    const auto fallar = [&](int pError) {
        throw rtl::Exception(T("No se pudo dejar la base de datos en %1: %2").arg(QDir::toNativeSeparators(pStDestino), TextoError(pError)));
    };
    if (!pBoSoloEnlace) {
        if (::renameat2(AT_FDCWD, origen.constData(), AT_FDCWD, destino.constData(), RENAME_NOREPLACE) == 0)
            return;
        const int error = errno;
        if (error == EEXIST)
            throw EBdArchivoExistente(MensajeExistente(pStDestino));
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
            fallar(error);
    }
    // A hard link is refused when the name exists, like the rename above.
    if (::link(origen.constData(), destino.constData()) != 0) {
        const int error = errno;
        if (error == EEXIST)
            throw EBdArchivoExistente(MensajeExistente(pStDestino));
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
            throw rtl::Exception(T("El sistema de archivos de %1 no permite crear la base de datos sin riesgo de "
                                   "sobrescribir otro archivo; use --reemplazar.")
                                     .arg(QDir::toNativeSeparators(pStDestino)));
        }
        fallar(error);
    }
    // The database is in place already; a work file left here goes with the next run.
    ::unlink(origen.constData());
}

void TBdArchivo::Crear(const QString &pStRuta, bool pBoReemplazar, const TLlenado &pLlenar)
{
    if (pStRuta.trimmed().isEmpty())
        throw rtl::Exception(T("Falta el nombre del archivo de la base de datos."));
    if (QFileInfo(pStRuta).isDir())
        throw rtl::Exception(T("%1 es una carpeta, no un archivo de base de datos.").arg(QDir::toNativeSeparators(pStRuta)));
    struct stat st = {};
    if (::stat(QFile::encodeName(pStRuta).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw rtl::Exception(T("%1 no es un archivo regular (es un dispositivo, una tubería o un socket): no se reemplaza con una base de datos.")
                                 .arg(QDir::toNativeSeparators(pStRuta)));
    // Through a link the file it names is replaced, not the link.
    const QString propia = QFileInfo(pStRuta).isSymLink() ? QFileInfo(pStRuta).canonicalFilePath() : QString();
    const QString ruta = propia.isEmpty() ? pStRuta : propia;
    const QFileInfo destino(ruta);
    if (destino.exists() && !pBoReemplazar)
        throw EBdArchivoExistente(MensajeExistente(ruta));
    const QDir carpeta = destino.absoluteDir();
    if (!carpeta.exists())
        throw rtl::Exception(T("La carpeta %1 no existe.").arg(QDir::toNativeSeparators(carpeta.path())));

    BorrarRestos(carpeta);
    TArchivoDeTrabajo trabajo(CrearArchivoDeTrabajo(destino));
    {
        TBdConexionSqlite conexion(trabajo.Ruta());
        QSqlDatabase bd = conexion.Bd();
        if (!bd.open())
            throw rtl::Exception(T("No se pudo abrir la base de datos %1: %2").arg(trabajo.Ruta(), bd.lastError().text()));
        pLlenar(bd);
        bd.close();
    }

    if (pBoReemplazar) {
        // A replaced file keeps its permissions; a new one keeps the work file's (owner only).
        if (QFileInfo::exists(ruta))
            QFile::setPermissions(trabajo.Ruta(), QFile::permissions(ruta));
        if (::rename(QFile::encodeName(trabajo.Ruta()).constData(), QFile::encodeName(ruta).constData()) != 0) {
            const int error = errno;
            throw rtl::Exception(T("No se pudo dejar la base de datos en %1: %2")
                                     .arg(QDir::toNativeSeparators(ruta), TextoError(error)));
        }
    } else {
        MoverSinReemplazar(trabajo.Ruta(), ruta);
    }
    trabajo.Colocado();
}
