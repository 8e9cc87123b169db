#pragma once

#include "platform/core/exception.h"

/// The database server's schema holds the module's tables already and replacing them was not asked for.
class EBdEsquemaExistente : public rtl::Exception
{
public:
    using rtl::Exception::Exception;
};
