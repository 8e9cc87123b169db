/*
 * Chooses the work folder and finds usable names for work files, numbered in sequence or at
 * random. Both searches build a candidate, test whether it exists and, where reuse is allowed,
 * whether it can be locked through TBloqueoArchivo. That test lock is released before the name is
 * returned, so nothing reserves the name: the caller has to open and lock the file itself.
 */
#include "library/gnarchivos.h"

#include "library/bloqueoarchivo.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <limits>

using rtl::T;

namespace {

bool esSeparador(QChar c)
{
#ifdef Q_OS_WIN
    return c == u'\\' || c == u'/' || c == u':';
#else
    return c == u'/';
#endif
}

// Existing file that can be opened for writing (without truncating it) and is not locked.
bool reutilizable(const QString &pStArchivo)
{
    QFile f(pStArchivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Declared after f, so it is destroyed first and unlocks while the descriptor is still open.
    const TBloqueoArchivo bloqueo(f);
    return bloqueo.Tomado();
}

} // namespace

QString TGnArchivos::VariableCarpetaTrabajo() { return QStringLiteral("QUELMA_WRK"); }

QString TGnArchivos::CarpetaTrabajo()
{
    const QString propia = qEnvironmentVariable("QUELMA_WRK");
    if (!propia.isEmpty())
        return QDir::cleanPath(propia);
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Quelma\\Rera\\nm\\wrk");
#else
    QString datos = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an unset one, so the work folder does not depend on
    // the current directory.
    if (datos.isEmpty() || QDir::isRelativePath(datos))
        datos = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(datos + QStringLiteral("/quelma/nm/wrk"));
#endif
}

QString TGnArchivos::GenerarSecuenciaArchivo(const QString &pStFileName, bool pBoUseExist)
{
    qsizetype corte = pStFileName.size();
    // Splits after the last separator, so a point in a folder name is not taken for the extension:
    // "/tmp/a.b/nom.txt" gives corte 9 and the name "nom.txt".
    while (corte > 0 && !esSeparador(pStFileName.at(corte - 1)))
        --corte;
    const QString carpeta = pStFileName.left(corte);
    const QString nombre = pStFileName.mid(corte);
    const qsizetype punto = nombre.lastIndexOf(u'.');
    const QString extension = punto < 0 ? QString() : nombre.mid(punto);
    // Cuts at the first occurrence of the extension: "a.txt.txt" has extension ".txt" and base
    // "a", so the first candidate is "a_001.txt".
    const QString base = nombre.left(nombre.indexOf(extension));

    auto candidato = [&](int pInContador) {
        // The texts go in one arg call, so a "%1" inside the folder or base is not replaced in
        // turn. Three digits is a minimum width: 7 gives "007" and 1000 gives "1000".
        return T("%1%2_%3%4").arg(carpeta, base, QStringLiteral("%1").arg(pInContador, 3, 10, QLatin1Char('0')),
                                  extension);
    };
    int contador = 1;
    QString archivo = candidato(contador);
    if (!QFileInfo::exists(archivo))
        return archivo;
    for (;;) {
        if (pBoUseExist && !ArchivoenUso(archivo))
            return archivo;
        // Checked before the increment, so 32767 itself is still tried and the counter never
        // passes it.
        if (contador == std::numeric_limits<qint16>::max())
            throw rtl::EInOutError(
                T("No hay un nombre numerado libre para el archivo '%1': los números del 1 al %2 están ocupados")
                    .arg(pStFileName)
                    .arg(contador));
        archivo = candidato(++contador);
        if (!QFileInfo::exists(archivo))
            return archivo;
    }
}

void TGnArchivos::GenerarSecuenciaArchivo(const QString &pStFileName, const QString &pStFileExt,
                                          QString &pStArchivoError)
{
    QRandomGenerator azar{quint32(QDateTime::currentMSecsSinceEpoch())};
    for (int intento = 0; intento < IntentosAleatorios; ++intento) {
        // Draws can repeat, which is why the attempts far outnumber the 100 possible names.
        const int numero = int(azar.bounded(100));
        pStArchivoError = T("%1%2.%3").arg(pStFileName, QStringLiteral("%1").arg(numero, 3, 10, QLatin1Char('0')),
                                           pStFileExt);
        // The existence test must come first: reutilizable opens for writing, which would create a
        // missing file.
        if (!QFileInfo::exists(pStArchivoError) || reutilizable(pStArchivoError))
            return;
    }
    throw rtl::EInOutError(T("No se encontró un nombre libre para el archivo de trabajo '%1###.%2' después de %3 "
                             "intentos: todos los nombres existen y están en uso o protegidos contra escritura")
                               .arg(pStFileName, pStFileExt)
                               .arg(IntentosAleatorios));
}

bool TGnArchivos::ArchivoenUso(const QString &pStFileName) { return TBloqueoArchivo::EnUso(pStFileName); }
