/*
 * Keeps one pointer to the server in use, plus ownership when it was given as shared, and passes
 * requests on through it. Each request goes through servidor(), which connects when needed;
 * connecting only checks that a server is assigned and sets the flag.
 */
#include "platform/remote/sdcomconnection.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

namespace rtl {

SDCOMConnection::SDCOMConnection() = default;
SDCOMConnection::~SDCOMConnection() = default;

void SDCOMConnection::SetAppServer(IAppServer *server)
{
    // Disconnecting at each change of server means that a set flag implies an assigned server,
    // which servidor() relies on when it dereferences the pointer.
    Close();
    m_shared.reset();
    m_server = server;
}

void SDCOMConnection::SetAppServer(std::shared_ptr<IAppServer> server)
{
    Close();
    m_shared = std::move(server);
    m_server = m_shared.get();
}

void SDCOMConnection::Open()
{
    if (!m_server) {
        const QString quien = m_name.isEmpty() ? QString() : T("%1: ").arg(m_name);
        throw EDatabaseError(T("%1No hay conexión con el servidor de aplicaciones: no se ha asignado un servidor").arg(quien));
    }
    m_connected = true;
}

void SDCOMConnection::SetConnected(bool connected)
{
    if (connected)
        Open();
    else
        Close();
}

IAppServer &SDCOMConnection::servidor()
{
    if (!m_connected)
        Open();
    return *m_server;
}

std::unique_ptr<IProviderCursor> SDCOMConnection::OpenProvider(const QString &providerName, const QString &commandText,
                                                               const TParams &params, const IAppServer::TLatido &latido)
{
    return servidor().OpenProvider(providerName, commandText, params, latido);
}

Variant SDCOMConnection::Call(const QString &method, QList<Variant> &args) { return servidor().Call(method, args); }

Variant SDCOMConnection::Call(const QString &method)
{
    // Whatever the method writes to its arguments is dropped here.
    QList<Variant> ninguno;
    return Call(method, ninguno);
}

} // namespace rtl
