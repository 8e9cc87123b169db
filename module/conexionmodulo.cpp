/*
 * Turns the host's texts into connection settings, and holds the database together with the
 * application server that works over it. Callers ask EsRed first, because Ajustes refuses gRPC as
 * an unknown protocol. The settings Ajustes returns then go to the constructor, which connects.
 */
#include "module/conexionmodulo.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QFileInfo>

using rtl::T;

bool TConexionModulo::EsRed(const QString &pStProtocolo)
{
    return rtl::UpperCase(rtl::Trim(pStProtocolo)) == u"GRPC";
}

rtl::SConnectionSettings TConexionModulo::Ajustes(const QString &pStProtocolo, const QString &pStAlias,
                                                  const QString &pStServidor, const QString &pStUsuario,
                                                  const QString &pStClave)
{
    const QString protocolo = rtl::UpperCase(rtl::Trim(pStProtocolo));
    const QString alias = rtl::Trim(pStAlias);
    rtl::SConnectionSettings a;
    if (alias.isEmpty())
        throw rtl::Exception(T("Falta la base de datos (alias de la conexión)."));
    if (protocolo == u"SQLITE") {
        // SQLite would make an empty database where none is.
        if (!QFileInfo(alias).isFile())
            throw rtl::Exception(T("La base de datos «%1» no existe.").arg(alias));
        a.DriverName = QStringLiteral("SQLITE");
        a.Database = alias;
        return a;
    }
    if (protocolo != u"POSTGRESQL" && protocolo != u"PG")
        throw rtl::Exception(T("El protocolo de conexión «%1» no se conoce: use SQLite, PostgreSQL o gRPC.").arg(rtl::Trim(pStProtocolo)));
    a.DriverName = QStringLiteral("PG");
    a.Database = alias;
    a.SetServidor(pStServidor);
    a.User = rtl::Trim(pStUsuario);
    // The password goes in untrimmed, unlike the user, since blanks may belong to it.
    a.Password = pStClave;
    return a;
}

// FDb is declared before FServidor, so it exists when the server is built over it and is destroyed
// after it.
TConexionModulo::TConexionModulo(const rtl::SConnectionSettings &pAjustes, TFuenteSesion pSesion)
    : FDb(pAjustes), FServidor(FDb, std::move(pSesion))
{
    FDb.Open();
}
