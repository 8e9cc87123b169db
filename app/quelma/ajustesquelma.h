#pragma once

#include "app/quelma/mdlingreso.h"

#include <QMap>
#include <QString>
#include <QStringList>

/// The host's command line.
struct TOpcionesQuelma
{
    /// Settings file; empty: TAjustesQuelma::ArchivoPorDefecto().
    QString Configuracion;
    /// Modules folder; empty: the settings file's, else the executable's folder.
    QString Modulos;
    /// Module to open once logged in (file name, with or without ".xmod").
    QString Abrir;
    bool SinDialogo = false;
    bool Ayuda = false;
    /// Login fields given, by their key in the settings file (Protocolo, Servidor, BaseDatos,
    /// Usuario, Empresa, Parametros).
    QMap<QString, QString> Ingreso;
};

/// The host's settings file and command line. The file is an INI file:
///   [Conexion] Protocolo, Servidor, BaseDatos, Usuario, Empresa, Clave
///   [Modulos]  Carpeta, Parametros
/// Clave is used only while the file can be read by its owner alone. The password is
/// never taken from the command line.
class TAjustesQuelma
{
public:
    static QString Uso();
    /// The arguments without the program's name. Raises EAnfitrion for an unknown option,
    /// a missing value and any option that would carry a password.
    static TOpcionesQuelma LeerLineaOrdenes(const QStringList &pArgumentos);
    /// $XDG_CONFIG_HOME/quelma/quelma.ini (~/.config/quelma/quelma.ini).
    static QString ArchivoPorDefecto();

    /// The settings file's values, then the command line's, into the login and the modules
    /// folder (pStCarpeta holds the default on entry). What the user should know, such as
    /// a password in a file that others can read, goes to pAvisos.
    static void Aplicar(const TOpcionesQuelma &pOpciones, TMdlIngreso &pIngreso, QString &pStCarpeta, QStringList &pAvisos);
    /// Keeps the login's fields, never the password, for the next start.
    static void Guardar(const QString &pStArchivo, const TDatosIngreso &pDatos);

    /// The file can be read by its owner alone.
    static bool EsPrivado(const QString &pStArchivo);
    /// The file is private and holds a password.
    static bool TieneClave(const QString &pStArchivo);
    /// Its password, or empty when it holds none or is not private.
    static QString LeerClave(const QString &pStArchivo);
};
