#pragma once

#include "platform/core/datetime.h"
#include "platform/core/variant.h"

#include <QChar>
#include <QString>

#include <array>

/// Range bounds: element 0 the lower, element 1 the upper.
using TArrayVar = std::array<rtl::Variant, 2>;

/// Calendar arithmetic of the library: parts of dates, first and last days,
/// additions of days, weeks, months and years, and day counts in actual or
/// commercial (360-day year, 30-day month) calendars. Stateless.
///
/// Codes: units "D" days, "S" weeks, "M" months, "A"/"Y" years (either case);
/// calendars "A" actual, "C" commercial (upper case only).
/// Day counts and 16-bit sums keep the low 16 bits of the exact value.
class TGnCalendario
{
public:
    static quint16 Year(rtl::TDateTime pTDFecha);
    static quint16 Month(rtl::TDateTime pTDFecha);
    static quint16 Day(rtl::TDateTime pTDFecha);

    /// Dates without time of day.
    static rtl::TDateTime EneroPrimero(rtl::TDateTime pDTFecha);
    static rtl::TDateTime DiciembreUltimo(rtl::TDateTime pDTFecha);
    static rtl::TDateTime PrimerDiaDelMes(rtl::TDateTime pDTFecha);
    static rtl::TDateTime UltimoDiaDelMes(rtl::TDateTime pDTFecha);

    static bool EsBisiesto(quint16 Year);

    /// Builds a date carrying months outside 1-12 into the year and bringing a day
    /// past the end of the month back to its last day (31 to 30, 29-31 of February
    /// to 28 or 29). Raises rtl::EConvertError for a day still not valid or a year
    /// out of range.
    static rtl::TDateTime EncodeDateC(qint16 pSmAno, qint16 pSmMes, qint16 pSmDia);

    /// Adds pSmCantidad units; with pBoAjusteUnDia one day is added first. Days and
    /// weeks keep the time of day, months and years drop it. Raises rtl::Exception
    /// for an unknown unit.
    static rtl::TDateTime SumaAFecha(qint16 pSmCantidad, QChar pChUnidad, rtl::TDateTime pTDFecha,
                                     bool pBoAjusteUnDia);

    /// As SumaAFecha; for days in the commercial calendar ("C") every 31st met on
    /// the way (start and end included) adds one day more.
    static rtl::TDateTime SumaAFechaComerc(qint16 pSmCantidad, QChar pChUnidad, rtl::TDateTime pTDFecha,
                                           bool pBoAjusteUnDia, QChar pChTipoCalen);

    /// Day 31 becomes 30.
    static void ValidarLimFecCalComInic(quint16 &pWoYear, quint16 &pWoMonth, quint16 &pWoDay);
    /// Last day of February and day 31 of any month become 30.
    static void ValidarLimFecCalCom(quint16 &pWoYear, quint16 &pWoMonth, quint16 &pWoDay);

    /// Days from start to end, both included. "A": whole days of the absolute
    /// difference plus one; "C": commercial days. Any other type, or an empty text, gives 0.
    static qint16 DiasEntre(rtl::TDateTime pDTFechaIni, rtl::TDateTime pDTFechaFin,
                            const QString &pStTipoDeCalentario);
    /// As DiasEntre, but "A" keeps the sign and the time of day, and in "C" a
    /// start in February always keeps its day.
    static qint16 DiasEntreConsol(rtl::TDateTime pDTFechaIni, rtl::TDateTime pDTFechaFin,
                                  const QString &pStTipoDeCalentario);

    /// Intersection of the closed ranges [1Izq, 1Der] and [2Izq, 2Der] by the
    /// variant ordering. An empty intersection, or bounds that do not compare
    /// (Null among them), give (Null, Null).
    static TArrayVar IntersecRangNum(const rtl::Variant &pVrRango1Izq, const rtl::Variant &pVrRango1Der,
                                     const rtl::Variant &pVrRango2Izq, const rtl::Variant &pVrRango2Der);
};
