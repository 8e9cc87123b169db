#pragma once

#include "library/gnarchivos.h"
#include "library/gnbanderas.h"
#include "library/gncalendario.h"
#include "library/gnconexion.h"
#include "library/gnconsultas.h"
#include "library/gncronometro.h"
#include "library/gndivipol.h"
#include "library/gnformato.h"
#include "library/gnlimpieza.h"
#include "library/gnlog.h"
#include "library/gnredondeo.h"
#include "library/gnreporte.h"

/// The general library data module: one instance per loaded module. Each
/// concern lives in a class of its own; this class gathers them so that
/// callers reach every published operation through DtmGnLibre. The library's
/// connection DBGnLibre lives in TGnConexion, which comes before the classes
/// that use it; the log state lives in TGnLog, and the error report, the flags
/// and the clean-up work on it.
class TDtmGnLibre : public TGnFormato,
                    public TGnRedondeo,
                    public TGnCalendario,
                    public TGnCronometro,
                    public TGnConexion,
                    public TGnConsultas,
                    public TGnDivipol,
                    public TGnArchivos,
                    public TGnLog,
                    public TGnReporte,
                    public TGnLimpieza,
                    public TGnBanderas
{
public:
    TDtmGnLibre()
        : TGnLog(DBGnLibre), TGnReporte(static_cast<TGnLog &>(*this)), TGnLimpieza(static_cast<TGnLog &>(*this)),
          TGnBanderas(static_cast<TGnLog &>(*this), DBGnLibre)
    {
    }
    TDtmGnLibre(const TDtmGnLibre &) = delete;
    TDtmGnLibre &operator=(const TDtmGnLibre &) = delete;
};
