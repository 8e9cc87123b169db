#pragma once

#include "library/gncalendario.h"
#include "library/gnconexion.h"
#include "library/gnconsultas.h"
#include "library/gncronometro.h"
#include "library/gndivipol.h"
#include "library/gnformato.h"
#include "library/gnredondeo.h"

/// The general library data module: one instance per loaded module. Each
/// concern lives in a class of its own; this class gathers them so that
/// callers reach every published operation through DtmGnLibre.
class TDtmGnLibre : public TGnFormato, public TGnRedondeo, public TGnCalendario, public TGnCronometro,
                    public TGnConexion, public TGnConsultas, public TGnDivipol
{
public:
    TDtmGnLibre() = default;
    TDtmGnLibre(const TDtmGnLibre &) = delete;
    TDtmGnLibre &operator=(const TDtmGnLibre &) = delete;
};
