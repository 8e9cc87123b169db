#pragma once

#include "platform/core/exception.h"

namespace rtl {

/// A dataset, connection or statement failed: missing field or parameter, wrong
/// state, refused statement, malformed data packet. The message names what failed.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
    EDatabaseError(QString message, QString codigo) : Exception(std::move(message)), m_codigo(std::move(codigo)) {}

    /// The engine's code of a failed statement: PostgreSQL's SQLSTATE, SQLite's extended result
    /// code in decimal; empty when the failure is not the engine's.
    const QString &Codigo() const noexcept { return m_codigo; }

private:
    QString m_codigo;
};

/// The user stopped a request while the server worked on it; nothing was returned.
class EConsultaDetenida : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

} // namespace rtl
