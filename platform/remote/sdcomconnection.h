#pragma once

#include "platform/remote/iappserver.h"

#include <QString>

#include <memory>

namespace rtl {

/// The client's connection to its application server. It holds the server
/// either borrowed (the caller keeps it alive) or shared, and forwards provider
/// requests and method calls to it, connecting first when needed. Without a
/// server every request raises EDatabaseError.
class SDCOMConnection
{
public:
    SDCOMConnection();
    ~SDCOMConnection();
    SDCOMConnection(const SDCOMConnection &) = delete;
    SDCOMConnection &operator=(const SDCOMConnection &) = delete;

    const QString &Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }

    /// Borrowed: `server` must outlive this connection's use of it. Closes first.
    void SetAppServer(IAppServer *server);
    void SetAppServer(std::shared_ptr<IAppServer> server);
    IAppServer *AppServer() const { return m_server; }

    /// Needs a server.
    void Open();
    void Close() { m_connected = false; }
    bool Connected() const { return m_connected; }
    void SetConnected(bool connected);

    std::unique_ptr<IProviderCursor> OpenProvider(const QString &providerName, const QString &commandText,
                                                  const TParams &params, const IAppServer::TLatido &latido = {});
    Variant Call(const QString &method, QList<Variant> &args);
    Variant Call(const QString &method);

private:
    IAppServer &servidor();

    QString m_name;
    IAppServer *m_server = nullptr;
    std::shared_ptr<IAppServer> m_shared;
    bool m_connected = false;
};

} // namespace rtl
