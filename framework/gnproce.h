#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Host parameter globals of the process framework. The load function writes them;
// the framework sets gStCodiUsua; the process form sets gStNombProg.
extern QString gStParSrv;
extern QString gStParUsu;
extern QString gStParPas;
extern QString gStParEmp;
/// The host parameter string; after SepararParametros only its filter condition.
extern QString gStParHpv;
extern QString gStAliasCnx;
extern QString gStProtocolo;
extern QString gStServerGUID;
extern QString gStServerName;
extern QString gStServerGUIDNet;
extern QString gStServerNameNet;
extern QString gStPublicKeyToken;
extern QString gStVersionCliente;
extern QString gStFechaCliente;
/// The items of the host parameter string, in order.
extern QStringList gSlParams;
/// Code of the logged-in user.
extern QString gStCodiUsua;
/// Program name of the running module.
extern QString gStNombProg;

/// The fixed identity of the module's servers. The texts are static and
/// null-terminated, so a caller may hand out their address.
struct TIdentidadServidor
{
    /// Class identifier and programmatic name of the remote data module server.
    static constexpr QStringView GUID = u"{2A97CDAF-0D6B-487C-BC80-9280CEEA0417}";
    static constexpr QStringView Nombre = u"QNmPncor.QNmPncorDmr";
    /// Class identifier, name and public key token of the .NET server component.
    static constexpr QStringView GUIDNet = u"{752AF887-DF22-4C81-982C-A30B593DBEE8}";
    static constexpr QStringView NombreNet = u"QNmPncorBD.QNmPncor";
    static constexpr QStringView PublicKeyToken = u"7e3a58d1c2f06b4a";
};
