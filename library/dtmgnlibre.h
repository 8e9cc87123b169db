#pragma once

#include "library/gncalendario.h"
#include "library/gncronometro.h"
#include "library/gnformato.h"
#include "library/gnredondeo.h"

/// The general library data module: one instance per loaded module. Each
/// concern lives in a class of its own; this class gathers them so that
/// callers reach every published operation through DtmGnLibre.
class TDtmGnLibre : public TGnFormato, public TGnRedondeo, public TGnCalendario, public TGnCronometro
{
public:
    TDtmGnLibre() = default;
    TDtmGnLibre(const TDtmGnLibre &) = delete;
    TDtmGnLibre &operator=(const TDtmGnLibre &) = delete;
};
