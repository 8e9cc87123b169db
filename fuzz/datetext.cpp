// The date and time text readers under a few format settings: the first byte picks the settings.
// A date read back from its own short-date text must be the same date.
#include "fuzz.h"

#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/patternformat.h"

#include <cmath>

namespace {

// One row of format settings. Text and separators are applied together, so a separator must match
// the one written in the format for the date to read back.
struct TAjuste
{
    const char16_t *formato;
    char16_t separador;
    char16_t separadorHora;
    bool cuatroDigitos; ///< the year is written whole, so the short-date text reads back
};

constexpr TAjuste Ajustes[] = {
    {u"dd/MM/yyyy", u'/', u':', true}, // the defaults
    {u"yyyy-MM-dd", u'-', u':', true},
    {u"M/d/yyyy", u'/', u':', true},
    {u"d.M.yy", u'.', u'.', false},
    {u"yyyy/m/d", u'/', u'.', true},
};

} // namespace

// The picking byte does two jobs: 53 gives row 53 % 5 = 3, the "d.M.yy" one, and a century window
// of (53 >> 4) * 10 = 30.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    fuzz::TEntrada entrada(datos, n);
    const uint8_t eleccion = entrada.Byte();
    const TAjuste &a = Ajustes[eleccion % std::size(Ajustes)];
    rtl::TFormatSettings &fs = rtl::FormatSettings();
    // The settings are shared by the whole process, so they start from a full reset; otherwise one
    // input's result would depend on the inputs before it.
    fs = rtl::TFormatSettings::espanolColombia();
    fs.ShortDateFormat = QString::fromUtf16(a.formato);
    fs.DateSeparator = QChar(a.separador);
    fs.TimeSeparator = QChar(a.separadorHora);
    fs.TwoDigitYearCenturyWindow = (eleccion >> 4) * 10; // 0 to 150
    const QString texto = entrada.RestoUtf8();

    rtl::TDateTime fecha = 0;
    const bool esFecha = rtl::TryStrToDate(texto, fecha);
    bool lanzo = false;
    try {
        CNM_EXIGIR(rtl::StrToDate(texto) == fecha);
    } catch (const rtl::EConvertError &) {
        lanzo = true;
    }
    // StrToDate must throw exactly when TryStrToDate says no.
    CNM_EXIGIR(lanzo == !esFecha);
    if (esFecha) {
        CNM_EXIGIR(std::isfinite(fecha) && fecha == std::trunc(fecha));
        quint16 ano, mes, dia;
        rtl::DecodeDate(fecha, ano, mes, dia);
        CNM_EXIGIR(ano >= rtl::MinYear && ano <= rtl::MaxYear && mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31);
        // A two-digit year drops its century, so only formats with the whole year are held to the
        // round trip.
        if (a.cuatroDigitos) {
            rtl::TDateTime otra = 0;
            CNM_EXIGIR(rtl::TryStrToDate(rtl::DateToStr(fecha), otra) && otra == fecha);
        }
    }

    rtl::TDateTime hora = 0;
    if (rtl::TryStrToTime(texto, hora))
        CNM_EXIGIR(hora >= 0 && hora < 1);

    rtl::TDateTime fechaHora = 0;
    const bool esFechaHora = rtl::TryStrToDateTime(texto, fechaHora);
    // A text that is a plain date must also read as a date and time, with the same value.
    CNM_EXIGIR(!esFecha || (esFechaHora && fechaHora == fecha));
    try {
        CNM_EXIGIR(rtl::StrToDateTime(texto) == fechaHora);
        CNM_EXIGIR(esFechaHora);
    } catch (const rtl::EConvertError &) {
        CNM_EXIGIR(!esFechaHora);
    }
    if (esFechaHora)
        CNM_EXIGIR(std::isfinite(fechaHora));
    return 0;
}
