#pragma once

#include "library/gnarchivos.h"
#include "library/gnbanderas.h"
#include "library/gncalendario.h"
#include "library/gncronometro.h"
#include "library/gnformato.h"
#include "library/gnlimpieza.h"
#include "library/gnlog.h"
#include "library/gnredondeo.h"
#include "platform/sdatabase.h"

/// The general library data module: one instance per loaded module. Each
/// concern lives in a class of its own; this class gathers them so that
/// callers reach every published operation through DtmGnLibre. The log state
/// lives in TGnLog; the flags and the clean-up work on it.
class TDtmGnLibre : public TGnFormato,
                    public TGnRedondeo,
                    public TGnCalendario,
                    public TGnCronometro,
                    public TGnArchivos,
                    public TGnLog,
                    public TGnLimpieza,
                    public TGnBanderas
{
public:
    // The bases only keep the address of DBGnLibre while it is being built.
    TDtmGnLibre()
        : TGnLog(DBGnLibre), TGnLimpieza(static_cast<TGnLog &>(*this)),
          TGnBanderas(static_cast<TGnLog &>(*this), DBGnLibre)
    {
    }
    TDtmGnLibre(const TDtmGnLibre &) = delete;
    TDtmGnLibre &operator=(const TDtmGnLibre &) = delete;

    /// The library's own connection; not connected until a statement needs it.
    rtl::SDatabase DBGnLibre;
};
