#include "db/bdarchivo.h"

#include "db/ebdarchivoexistente.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

using rtl::T;

/// A named SQLite connection that is closed and removed when it goes out of scope.
class TConexionSqlite
{
public:
    explicit TConexionSqlite(const QString &pStRuta)
    {
        static QAtomicInteger<quint32> contador;
        m_nombre = QStringLiteral("cnm_bdarchivo_%1").arg(contador.fetchAndAddRelaxed(1));
        QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nombre);
        bd.setDatabaseName(pStRuta);
    }
    ~TConexionSqlite()
    {
        QSqlDatabase::database(m_nombre, false).close();
        QSqlDatabase::removeDatabase(m_nombre);
    }
    TConexionSqlite(const TConexionSqlite &) = delete;
    TConexionSqlite &operator=(const TConexionSqlite &) = delete;

    QSqlDatabase Bd() const { return QSqlDatabase::database(m_nombre, false); }

private:
    QString m_nombre;
};

QString MensajeExistente(const QString &pStRuta)
{
    return T("El archivo %1 ya existe; use --reemplazar para sobrescribirlo.").arg(QDir::toNativeSeparators(pStRuta));
}

} // namespace

void TBdArchivo::Crear(const QString &pStRuta, bool pBoReemplazar, const TLlenado &pLlenar)
{
    if (pStRuta.trimmed().isEmpty())
        throw rtl::Exception(T("Falta el nombre del archivo de la base de datos."));
    const QFileInfo destino(pStRuta);
    if (destino.isDir())
        throw rtl::Exception(T("%1 es una carpeta, no un archivo de base de datos.").arg(QDir::toNativeSeparators(pStRuta)));
    if (destino.exists() && !pBoReemplazar)
        throw EBdArchivoExistente(MensajeExistente(pStRuta));
    const QDir carpeta = destino.absoluteDir();
    if (!carpeta.exists())
        throw rtl::Exception(T("La carpeta %1 no existe.").arg(QDir::toNativeSeparators(carpeta.path())));

    QTemporaryFile temporal(carpeta.filePath(QStringLiteral(".%1.XXXXXX").arg(destino.fileName())));
    if (!temporal.open()) {
        throw rtl::Exception(T("No se pudo crear un archivo temporal en %1: %2")
                                 .arg(QDir::toNativeSeparators(carpeta.path()), temporal.errorString()));
    }
    const QString rutaTemporal = temporal.fileName();
    temporal.close();

    {
        TConexionSqlite conexion(rutaTemporal);
        QSqlDatabase bd = conexion.Bd();
        if (!bd.open())
            throw rtl::Exception(T("No se pudo abrir la base de datos %1: %2").arg(rutaTemporal, bd.lastError().text()));
        pLlenar(bd);
        bd.close();
    }

    // Checked again: the file may have appeared while the database was being filled.
    if (!pBoReemplazar && QFileInfo::exists(pStRuta))
        throw EBdArchivoExistente(MensajeExistente(pStRuta));
    // A replaced file keeps its permissions; a new one keeps the temporary file's (owner only).
    if (QFileInfo::exists(pStRuta))
        QFile::setPermissions(rutaTemporal, QFile::permissions(pStRuta));
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(rutaTemporal.toStdU16String()),
                            std::filesystem::path(destino.absoluteFilePath().toStdU16String()), error);
    if (error) {
        throw rtl::Exception(T("No se pudo dejar la base de datos en %1: %2")
                                 .arg(QDir::toNativeSeparators(pStRuta), QString::fromLocal8Bit(error.message())));
    }
    temporal.setAutoRemove(false);
}
