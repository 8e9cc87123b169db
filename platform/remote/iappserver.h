#pragma once

#include "platform/core/variant.h"
#include "platform/data/iprovidercursor.h"
#include "platform/data/params.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace rtl {

/// The application server as its clients see it. Calls carry only values, so a
/// later implementation can put the server behind a network endpoint.
class IAppServer
{
public:
    /// Heard while a provider request opens and the server works on it: called
    /// from the caller's thread at least every few tenths of a second. Returning
    /// false asks the server to stop; OpenProvider then raises EConsultaDetenida.
    using TLatido = std::function<bool()>;

    virtual ~IAppServer() = default;

    /// Runs the request of provider `providerName` with the client's command
    /// text (empty when the provider has its own statement) and parameters.
    /// Raises when the provider does not exist or refuses the request. `latido`
    /// may be empty.
    virtual std::unique_ptr<IProviderCursor> OpenProvider(const QString &providerName, const QString &commandText,
                                                          const TParams &params, const TLatido &latido) = 0;

    /// Late-bound call of a server method by name. The arguments are passed by
    /// reference: the method may write any of them. Raises when there is no
    /// method of that name.
    virtual Variant Call(const QString &method, QList<Variant> &args) = 0;
};

} // namespace rtl
