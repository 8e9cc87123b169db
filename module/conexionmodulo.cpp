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
    a.Server = rtl::Trim(pStServidor);
    // "host:port", "[IPv6]:port"; an IPv6 address alone has more than one colon.
    qsizetype dosPuntos = a.Server.count(u':') == 1 ? a.Server.indexOf(u':') : -1;
    if (a.Server.startsWith(u'['))
        if (dosPuntos = a.Server.indexOf(QStringLiteral("]:")); dosPuntos >= 0)
            ++dosPuntos;
    if (dosPuntos >= 0) {
        bool ok = false;
        const QString puerto = a.Server.mid(dosPuntos + 1);
        a.Port = puerto.toInt(&ok);
        if (!ok || a.Port < 1 || a.Port > 65535)
            throw rtl::Exception(T("El puerto «%1» del servidor no es un número de 1 a 65535.").arg(puerto));
        a.Server.truncate(dosPuntos);
    }
    if (a.Server.startsWith(u'[') && a.Server.endsWith(u']'))
        a.Server = a.Server.mid(1, a.Server.size() - 2);
    a.User = rtl::Trim(pStUsuario);
    a.Password = pStClave;
    return a;
}

TConexionModulo::TConexionModulo(const rtl::SConnectionSettings &pAjustes, TFuenteSesion pSesion)
    : FDb(pAjustes), FServidor(FDb, std::move(pSesion))
{
    FDb.Open();
}
