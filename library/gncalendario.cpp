/*
 * Adds units to dates and counts the days between them, in the actual calendar or in a commercial
 * one of 30-day months. Additions go through sumar, and its month and year steps end in
 * EncodeDateC, which carries months into the year and trims the day. Commercial counts go through
 * diasComerciales, which adjusts the date parts before applying the 360/30 formula. Units must be
 * checked before sumar is called, since it treats an unrecognised one as years.
 */
#include "library/gncalendario.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <cmath>

using rtl::TDateTime;

namespace {

// Low 16 bits of the whole part of v.
qint16 aSmallInt(double v, const char *funcion)
{
    if (!std::isfinite(v))
        throw rtl::EConvertError(rtl::T("Fecha no válida para la función %1").arg(QString::fromLatin1(funcion)));
    // fmod brings a huge value within 65535 of zero before the integer conversion, and the last
    // cast wraps it: 40000 becomes -25536.
    return qint16(qint64(std::fmod(std::trunc(v), 65536.0)));
}

QString errorUnidad() { return rtl::T("Unidad de Tiempo inválida para la función SumaAFecha"); }

bool esUnidadConocida(QChar u) { return u == u'D' || u == u'S' || u == u'M' || u == u'A' || u == u'Y'; }

// pChUnidad already upper-cased and known.
TDateTime sumar(qint16 n, QChar unidad, TDateTime d)
{
    if (unidad == u'D')
        return d + n;
    if (unidad == u'S')
        return d + 7.0 * n;
    quint16 a, m, dia;
    rtl::DecodeDate(d, a, m, dia);
    if (unidad == u'M')
        return TGnCalendario::EncodeDateC(qint16(a), qint16(m + n), qint16(dia));
    return TGnCalendario::EncodeDateC(qint16(a + n), qint16(m), qint16(dia));
}

QChar tipoCalendario(const QString &texto) { return texto.isEmpty() ? QChar() : texto.at(0); }

qint16 diasComerciales(TDateTime ini, TDateTime fin, bool consol)
{
    quint16 y1, m1, d1, y2, m2, d2;
    rtl::DecodeDate(ini, y1, m1, d1);
    rtl::DecodeDate(fin, y2, m2, d2);
    // A start on the last day of February with an end one day before the last of a February. The
    // end moves to the last day, which becomes 30 below, and the inclusive extra day is dropped:
    // in DiasEntre, 28/02/2023 to 28/02/2024 gives 360. The equalities need dates without time of
    // day.
    const bool finDeFebrero = m1 == 2 && m2 == 2 && ini == TGnCalendario::UltimoDiaDelMes(ini)
                              && fin + 1 == TGnCalendario::UltimoDiaDelMes(fin);
    int extremos = 1;
    if (finDeFebrero) {
        d2 = quint16(d2 + 1);
        extremos = 0;
    }
    // Without consol, a February start becomes 30 just in the case above. Otherwise it keeps its
    // day: 28/02/2023 to 31/03/2023 counts 30 + 2 + 1 = 33.
    if (consol)
        TGnCalendario::ValidarLimFecCalComInic(y1, m1, d1);
    else if (finDeFebrero || m1 != 2)
        TGnCalendario::ValidarLimFecCalCom(y1, m1, d1);
    TGnCalendario::ValidarLimFecCalCom(y2, m2, d2);
    // For 15/01 to 31/03 of one year the end is day 30 by now, so 60 + 15 + 1 = 76. Dates in
    // reverse order are not swapped, so the result can be negative.
    return qint16((int(y2) - int(y1)) * 360 + (int(m2) - int(m1)) * 30 + (int(d2) - int(d1)) + extremos);
}

} // namespace

quint16 TGnCalendario::Year(TDateTime pTDFecha)
{
    quint16 a, m, d;
    rtl::DecodeDate(pTDFecha, a, m, d);
    return a;
}

quint16 TGnCalendario::Month(TDateTime pTDFecha)
{
    quint16 a, m, d;
    rtl::DecodeDate(pTDFecha, a, m, d);
    return m;
}

quint16 TGnCalendario::Day(TDateTime pTDFecha)
{
    quint16 a, m, d;
    rtl::DecodeDate(pTDFecha, a, m, d);
    return d;
}

TDateTime TGnCalendario::EneroPrimero(TDateTime pDTFecha) { return rtl::EncodeDate(Year(pDTFecha), 1, 1); }

TDateTime TGnCalendario::DiciembreUltimo(TDateTime pDTFecha) { return rtl::EncodeDate(Year(pDTFecha), 12, 31); }

TDateTime TGnCalendario::PrimerDiaDelMes(TDateTime pDTFecha)
{
    quint16 a, m, d;
    rtl::DecodeDate(pDTFecha, a, m, d);
    return rtl::EncodeDate(a, m, 1);
}

TDateTime TGnCalendario::UltimoDiaDelMes(TDateTime pDTFecha)
{
    // Built directly rather than as "first of next month - 1", so December 9999 has a last day too.
    quint16 a, m, d;
    rtl::DecodeDate(pDTFecha, a, m, d);
    return rtl::EncodeDate(a, m, rtl::DaysInMonth(a, m));
}

bool TGnCalendario::EsBisiesto(quint16 Year) { return rtl::IsLeapYear(Year); }

TDateTime TGnCalendario::EncodeDateC(qint16 pSmAno, qint16 pSmMes, qint16 pSmDia)
{
    int ano = pSmAno;
    int mes = pSmMes;
    if (mes > 12) {
        // Month 14 takes 13 / 12 = 1 step to February; month 24 also takes 1, to December.
        const int pasos = (mes - 1) / 12;
        ano += pasos;
        mes -= 12 * pasos;
    } else if (mes < 1) {
        // Month 0 takes 1 step back to December; month -12 takes 2, again to December.
        const int pasos = (12 - mes) / 12;
        ano -= pasos;
        mes += 12 * pasos;
    }
    const qint16 ano16 = qint16(ano); // the year is carried in 16 bits
    int dia = pSmDia;
    // Trimming follows the carry because the length of February depends on the final year. Days
    // such as 0 or 32 pass on untrimmed.
    if (mes == 2 && dia >= 29 && dia <= 31)
        dia = EsBisiesto(quint16(ano16)) ? 29 : 28;
    else if ((mes == 4 || mes == 6 || mes == 9 || mes == 11) && dia == 31)
        dia = 30;
    return rtl::EncodeDate(ano16, mes, dia);
}

TDateTime TGnCalendario::SumaAFecha(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia)
{
    const QChar unidad = pChUnidad.toUpper();
    if (!esUnidadConocida(unidad))
        throw rtl::Exception(errorUnidad());
    // The extra day comes before the units: 31 January plus 1 month is 1 March with it, and the
    // last day of February without it.
    const TDateTime d = pBoAjusteUnDia ? pTDFecha + 1 : pTDFecha;
    return sumar(pSmCantidad, unidad, d);
}

TDateTime TGnCalendario::SumaAFechaComerc(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDFecha,
                                          bool pBoAjusteUnDia, QChar pChTipoCalen)
{
    if (pChUnidad.toUpper() != u'D' || pChTipoCalen != u'C')
        return SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
    const TDateTime d = pBoAjusteUnDia ? pTDFecha + 1 : pTDFecha;
    int dias31 = 0;
    // Both ends are examined: 30 January plus 2 meets the 31st and gives 2 February. With a
    // negative count the loop does not run and nothing extra is added.
    for (int i = 0; i <= pSmCantidad; ++i)
        if (Day(d + i) == 31)
            ++dias31;
    return d + pSmCantidad + dias31;
}

void TGnCalendario::ValidarLimFecCalComInic(quint16 &pWoYear, quint16 &pWoMonth, quint16 &pWoDay)
{
    Q_UNUSED(pWoYear);
    Q_UNUSED(pWoMonth);
    if (pWoDay == 31)
        pWoDay = 30;
}

void TGnCalendario::ValidarLimFecCalCom(quint16 &pWoYear, quint16 &pWoMonth, quint16 &pWoDay)
{
    if (pWoMonth == 2) {
        if (pWoDay == (EsBisiesto(pWoYear) ? 29 : 28))
            pWoDay = 30;
    } else if (pWoDay == 31) {
        pWoDay = 30;
    }
}

qint16 TGnCalendario::DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString &pStTipoDeCalentario)
{
    const QChar tipo = tipoCalendario(pStTipoDeCalentario);
    // The 1 is added after truncation, so 1 to 31 January gives 31 in either order of the dates.
    if (tipo == u'A')
        return qint16(aSmallInt(std::fabs(pDTFechaFin - pDTFechaIni), "DiasEntre") + 1);
    if (tipo == u'C')
        return diasComerciales(pDTFechaIni, pDTFechaFin, false);
    return 0;
}

qint16 TGnCalendario::DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                                      const QString &pStTipoDeCalentario)
{
    const QChar tipo = tipoCalendario(pStTipoDeCalentario);
    // The 1 is added before truncation and the sign stays: 31 January back to 1 January gives -29.
    if (tipo == u'A')
        return aSmallInt(pDTFechaFin - pDTFechaIni + 1, "DiasEntreConsol");
    if (tipo == u'C')
        return diasComerciales(pDTFechaIni, pDTFechaFin, true);
    return 0;
}

TArrayVar TGnCalendario::IntersecRangNum(const rtl::Variant &pVrRango1Izq, const rtl::Variant &pVrRango1Der,
                                         const rtl::Variant &pVrRango2Izq, const rtl::Variant &pVrRango2Der)
{
    const TArrayVar vacia{rtl::Variant::Null(), rtl::Variant::Null()};
    const auto izq = rtl::VarCompare(pVrRango1Izq, pVrRango2Izq);
    const auto der = rtl::VarCompare(pVrRango1Der, pVrRango2Der);
    if (izq == std::partial_ordering::unordered || der == std::partial_ordering::unordered)
        return vacia;
    const rtl::Variant &inferior = izq > 0 ? pVrRango1Izq : pVrRango2Izq;
    const rtl::Variant &superior = der < 0 ? pVrRango1Der : pVrRango2Der;
    // [1, 5] and [3, 8] give [3, 5], and ranges touching at one value still meet there. If the two
    // chosen bounds do not compare with each other, the test is false and the empty pair is
    // returned.
    if (rtl::VarCompare(inferior, superior) <= 0)
        return {inferior, superior};
    return vacia;
}
