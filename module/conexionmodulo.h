#pragma once

#include "platform/sql/sconnectionsettings.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"

#include <QString>

/// The database the host's parameters name, and the module's application server over
/// it, which the process form's DCOMCnction reaches through the application object.
class TConexionModulo
{
public:
    /// The protocol names the engine ("SQLite", or "PostgreSQL" also written "PG"), the
    /// alias the database (an SQLite file that must exist, or a PostgreSQL database),
    /// the server the PostgreSQL host as "host" or "host:port". Raises rtl::Exception
    /// for a protocol, alias or port that cannot be used.
    /// The protocol names the network application server (cnmpncor-servidor) instead of a
    /// database: "gRPC", any letter case. The server is then "HOST:PUERTO".
    static bool EsRed(const QString &pStProtocolo);

    static rtl::SConnectionSettings Ajustes(const QString &pStProtocolo, const QString &pStAlias,
                                            const QString &pStServidor, const QString &pStUsuario,
                                            const QString &pStClave);

    /// Connects; a failure raises with the driver's text, never the password. The
    /// server's calls work for the session `pSesion` gives at each of them.
    TConexionModulo(const rtl::SConnectionSettings &pAjustes, TFuenteSesion pSesion);
    TConexionModulo(const TConexionModulo &) = delete;
    TConexionModulo &operator=(const TConexionModulo &) = delete;

    rtl::SDatabase &Db() { return FDb; }
    TQNmPncorDmr &Servidor() { return FServidor; }

private:
    rtl::SDatabase FDb;
    TQNmPncorDmr FServidor;
};
