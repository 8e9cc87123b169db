/*
 * Splits a server text into host and port, leaving Port as it was when the text gives none.
 */
#include "platform/sql/sconnectionsettings.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

namespace rtl {

void SConnectionSettings::SetServidor(const QString &pStServidor)
{
    Server = Trim(pStServidor);
    // A single colon marks a port; "::1" has two and stays whole.
    qsizetype dosPuntos = Server.count(u':') == 1 ? Server.indexOf(u':') : -1;
    if (Server.startsWith(u'['))
        if (dosPuntos = Server.indexOf(QStringLiteral("]:")); dosPuntos >= 0)
            ++dosPuntos;
    if (dosPuntos >= 0) {
        bool ok = false;
        const QString puerto = Server.mid(dosPuntos + 1);
        Port = puerto.toInt(&ok);
        if (!ok || Port < 1 || Port > 65535)
            throw Exception(T("El puerto «%1» del servidor no es un número de 1 a 65535.").arg(puerto));
        Server.truncate(dosPuntos);
    }
    // From "[::1]:5432" the port is already cut, leaving "[::1]", stored as "::1".
    if (Server.startsWith(u'[') && Server.endsWith(u']'))
        Server = Server.mid(1, Server.size() - 2);
}

} // namespace rtl
