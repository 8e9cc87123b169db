#pragma once

#include "app/quelma/mdlingreso.h"
#include "app/quelma/modulocargado.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

/// The host's main window as a model: the modules of its folder, the login, and the
/// modules open, one tab each. A module is open at most once.
class TMdlAnfitrion
{
public:
    /// pStVersion: the host's version, passed to the modules with the date of the day.
    TMdlAnfitrion(QString pStCarpeta, QString pStVersion);
    ~TMdlAnfitrion();

    TMdlIngreso Ingreso;

    const QString &Carpeta() const { return FCarpeta; }
    /// The module files of the folder (*.xmod), by name.
    QStringList Modulos() const;

    /// Loads the module pStNombre of the folder (file name, ".xmod" may be left out) with
    /// the login and returns its index among the open ones; pVentana receives the handle
    /// of its window. An open module gives its index and no new window (pVentana 0).
    /// Raises EAnfitrion with a message for the user; a module that failed is unloaded.
    int Abrir(const QString &pStNombre, quintptr &pVentana);
    int Cantidad() const { return int(FAbiertos.size()); }
    /// The name of the open module's file, without its folder and ".xmod".
    QString Nombre(int pInIndice) const;
    int IndiceDe(const QString &pStNombre) const;
    /// The size of the module's tab, for the module.
    void Redimensionar(int pInIndice, int pInAncho, int pInAlto);
    /// Unloads the module; the indices after it move down by one.
    void Cerrar(int pInIndice);

    /// The ninth load argument: version and date of the day joined by ";".
    QString VersionFecha() const;

private:
    QString archivo(const QString &pStNombre) const;

    QString FCarpeta;
    QString FVersion;
    std::vector<std::unique_ptr<TModuloCargado>> FAbiertos;
};
