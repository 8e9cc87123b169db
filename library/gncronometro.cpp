/*
 * Keeps five start moments in a process-wide table and does arithmetic on times held as fractions
 * of a day. Starting and reading a stopwatch both go through Cronometro, which asks gReloj for the
 * moment, so SetReloj affects the starts and readings that follow it. SumaATiempo and TimeEllapsed
 * use neither the table nor the clock.
 */
#include "library/gncronometro.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <array>
#include <cmath>

using rtl::TDateTime;

namespace {

constexpr int NumCronometros = 5;

// Start moments of stopwatches 1..5, one table for the process.
std::array<TDateTime, NumCronometros> gDtInicioCronometro{};

TGnCronometro::TReloj gReloj = &rtl::Now;

// Floor division, so a negative amount borrows from the part above.
int acarrear(int &parte, int base)
{
    // Integer division truncates toward zero, so a negative remainder borrows one more unit: -70
    // on base 60 gives -1 with remainder -10, then -2 carried and 50 left.
    int arriba = parte / base;
    if (parte % base < 0)
        --arriba;
    parte -= arriba * base;
    return arriba;
}

} // namespace

TDateTime TGnCronometro::Cronometro(quint8 pByCronometro, QChar pChAccion)
{
    if (pByCronometro < 1 || pByCronometro > NumCronometros)
        throw rtl::Exception(rtl::T("Cronómetro %1 inválido para la función Cronometro: debe estar entre 1 y %2")
                                 .arg(pByCronometro)
                                 .arg(NumCronometros));
    TDateTime &inicio = gDtInicioCronometro[pByCronometro - 1];
    if (pChAccion == u'I') {
        inicio = gReloj();
        return inicio;
    }
    if (pChAccion == u'R')
        return gReloj() - inicio;
    throw rtl::Exception(rtl::T("Accion inválida para la función Cronometro"));
}

void TGnCronometro::IniciarCronometro(quint8 pByCronometro) { Cronometro(pByCronometro, u'I'); }

TDateTime TGnCronometro::GetTiempoCronometro(quint8 pByCronometro) { return Cronometro(pByCronometro, u'R'); }

TDateTime TGnCronometro::SumaATiempo(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo)
{
    quint16 h, m, s, ms;
    rtl::DecodeTime(pTDTiempo, h, m, s, ms);
    int horas = h, minutos = m, segundos = s, milis = ms;
    switch (pChUnidad.toUpper().unicode()) {
    case u'H':
        horas += pSmCantidad;
        break;
    case u'M':
        minutos += pSmCantidad;
        break;
    case u'S':
        segundos += pSmCantidad;
        break;
    case u'L':
        milis += pSmCantidad;
        break;
    default:
        break;
    }
    // Smallest unit first, so each carry is added before the next part is normalised: 10:00:00
    // less one second turns -1 into 59 with -1 carried, the minutes do the same, and the result is
    // 09:59:59. Hours are not wrapped.
    segundos += acarrear(milis, 1000);
    minutos += acarrear(segundos, 60);
    horas += acarrear(minutos, 60);
    return rtl::EncodeTime(horas, minutos, segundos, milis);
}

QString TGnCronometro::TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina)
{
    constexpr qint64 MsDia = rtl::MSecsPerDay, MsHora = 3600000, MsMinuto = 60000, MsSegundo = 1000;
    const double span = std::trunc((pDtHorFina - pDtHorInic) * double(MsDia));
    // The negated comparison also catches NaN; the bound keeps the cast to qint64 within range.
    if (!(std::fabs(span) < 9.2e18))
        throw rtl::EConvertError(rtl::T("Intervalo de tiempo no válido para la función TimeEllapsed"));
    const auto total = qint64(span);
    // Each part is taken from what the larger ones leave: 1.5 days is 129600000 ms, so 1 day, then
    // 43200000 ms, which is 12 hours.
    const qint64 dias = total / MsDia;
    const qint64 horas = (total - dias * MsDia) / MsHora;
    const qint64 minutos = (total - dias * MsDia - horas * MsHora) / MsMinuto;
    const qint64 segundos = (total - dias * MsDia - horas * MsHora - minutos * MsMinuto) / MsSegundo;
    return QStringLiteral("%1D:%2H:%3M:%4S.").arg(dias).arg(horas).arg(minutos).arg(segundos);
}

TGnCronometro::TReloj TGnCronometro::SetReloj(TReloj pReloj)
{
    const TReloj anterior = gReloj;
    gReloj = pReloj ? pReloj : &rtl::Now;
    return anterior;
}
