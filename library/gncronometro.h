#pragma once

#include "platform/core/datetime.h"

#include <QChar>
#include <QString>

/// Numbered stopwatches 1 to 5, time-of-day addition and elapsed-time text.
///
/// The table of start moments is one for the whole process, starts with every
/// entry at day zero and is never cleared; it has no lock (user-interface thread only).
class TGnCronometro
{
public:
    /// Source of the current local date and time; rtl::Now unless replaced.
    using TReloj = rtl::TDateTime (*)();

    /// "I" starts stopwatch pByCronometro and returns the moment; "R" returns the time
    /// elapsed since its start (a never started one gives the current moment itself).
    /// Raises rtl::Exception for another action or for a number outside 1-5.
    static rtl::TDateTime Cronometro(quint8 pByCronometro, QChar pChAccion);
    static void IniciarCronometro(quint8 pByCronometro);
    static rtl::TDateTime GetTiempoCronometro(quint8 pByCronometro);

    /// Adds pSmCantidad hours ("H"), minutes ("M"), seconds ("S") or milliseconds ("L"),
    /// either case, to the time of day of pTDTiempo and returns the time of day alone;
    /// another unit adds nothing. A negative amount takes time away. Raises
    /// rtl::EConvertError when the result is not within the day.
    static rtl::TDateTime SumaATiempo(qint16 pSmCantidad, QChar pChUnidad, rtl::TDateTime pTDTiempo);

    /// "<d>D:<h>H:<m>M:<s>S." of the span, milliseconds cut off; parts are negative
    /// when the end comes before the start.
    static QString TimeEllapsed(rtl::TDateTime pDtHorInic, rtl::TDateTime pDtHorFina);

    /// Replaces the clock (nullptr puts rtl::Now back) and returns the one in use.
    static TReloj SetReloj(TReloj pReloj);
};
