/*
 * Keeps the list of loaded modules behind the host's tabs and finds the module files in one
 * folder. Abrir checks the login, loads a module and appends it; the position in that list is the
 * index the other methods take. The list owns the modules, so removing an entry destroys its
 * TModuloCargado. Names are compared without case and with or without the extension.
 */
#include "app/quelma/mdlanfitrion.h"

#include "app/quelma/eanfitrion.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

const QString Extension = QStringLiteral(".xmod");

QString SinExtension(const QString &pStNombre)
{
    return pStNombre.endsWith(Extension, Qt::CaseInsensitive) ? pStNombre.chopped(Extension.size()) : pStNombre;
}

} // namespace

TMdlAnfitrion::TMdlAnfitrion(QString pStCarpeta, QString pStVersion)
    : FCarpeta(std::move(pStCarpeta)), FVersion(std::move(pStVersion))
{
}

// The loop sets the order explicitly, since the standard does not say in which order a vector
// destroys its elements.
TMdlAnfitrion::~TMdlAnfitrion()
{
    // The newest first, as they were opened.
    while (!FAbiertos.empty())
        FAbiertos.pop_back();
}

QStringList TMdlAnfitrion::Modulos() const
{
    QStringList nombres;
    const QFileInfoList archivos =
        QDir(FCarpeta).entryInfoList({QStringLiteral("*") + Extension}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &f : archivos)
        nombres << SinExtension(f.fileName());
    return nombres;
}

// Strips the extension before adding it, so "CNmPncor" and "CNmPncor.xmod" lead to the same path.
QString TMdlAnfitrion::archivo(const QString &pStNombre) const { return QDir(FCarpeta).filePath(SinExtension(pStNombre) + Extension); }

int TMdlAnfitrion::Abrir(const QString &pStNombre, quintptr &pVentana)
{
    pVentana = 0;
    // Comes before the login check, so a module that is already open is found even if the login
    // data is no longer valid.
    if (const int i = IndiceDe(pStNombre); i >= 0)
        return i;
    if (const QString problema = Ingreso.Revisar(); !problema.isEmpty())
        throw EAnfitrion(problema);
    // The module joins the list only after its Abrir succeeds. If that throws, the unique_ptr
    // destroys it, the list stays as it was and pVentana remains 0.
    auto modulo = std::make_unique<TModuloCargado>(archivo(pStNombre));
    pVentana = modulo->Abrir(Ingreso, VersionFecha());
    FAbiertos.push_back(std::move(modulo));
    return int(FAbiertos.size()) - 1;
}

// A bad index makes at() throw std::out_of_range, whereas Redimensionar and Cerrar ignore one.
QString TMdlAnfitrion::Nombre(int pInIndice) const
{
    return SinExtension(QFileInfo(FAbiertos.at(size_t(pInIndice))->Archivo()).fileName());
}

int TMdlAnfitrion::IndiceDe(const QString &pStNombre) const
{
    for (int i = 0; i < Cantidad(); ++i)
        if (Nombre(i).compare(SinExtension(pStNombre), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TMdlAnfitrion::Redimensionar(int pInIndice, int pInAncho, int pInAlto)
{
    if (pInIndice >= 0 && pInIndice < Cantidad())
        FAbiertos[size_t(pInIndice)]->CambiarTamano(pInAncho, pInAlto);
}

void TMdlAnfitrion::Cerrar(int pInIndice)
{
    if (pInIndice >= 0 && pInIndice < Cantidad())
        FAbiertos.erase(FAbiertos.begin() + pInIndice);
}

QString TMdlAnfitrion::VersionFecha() const
{
    return FVersion + u';' + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
}
