#pragma once

#include "platform/core/exception.h"

/// The database file to create exists already and replacing it was not asked for.
class EBdArchivoExistente : public rtl::Exception
{
public:
    using rtl::Exception::Exception;
};
