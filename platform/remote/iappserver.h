#pragma once

#include "platform/core/variant.h"
#include "platform/data/iprovidercursor.h"
#include "platform/data/params.h"

#include <QList>
#include <QString>

#include <memory>

namespace rtl {

/// The application server as its clients see it. Calls carry only values, so a
/// later implementation can put the server behind a network endpoint.
class IAppServer
{
public:
    virtual ~IAppServer() = default;

    /// Runs the request of provider `providerName` with the client's command
    /// text (empty when the provider has its own statement) and parameters.
    /// Raises when the provider does not exist or refuses the request.
    virtual std::unique_ptr<IProviderCursor> OpenProvider(const QString &providerName, const QString &commandText,
                                                          const TParams &params) = 0;

    /// Late-bound call of a server method by name. The arguments are passed by
    /// reference: the method may write any of them. Raises when there is no
    /// method of that name.
    virtual Variant Call(const QString &method, QList<Variant> &args) = 0;
};

} // namespace rtl
