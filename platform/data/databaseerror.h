#pragma once

#include "platform/core/exception.h"

namespace rtl {

/// A dataset, connection or statement failed: missing field or parameter, wrong
/// state, refused statement, malformed data packet. The message names what failed.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

/// The user stopped a request while the server worked on it; nothing was returned.
class EConsultaDetenida : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

} // namespace rtl
