/*
 * Supplies the process-wide number and date conventions. The Spanish name tables are filled on the
 * first request, and later calls return the same modifiable object, so a change is seen by
 * whatever reads it afterwards.
 */
#include "platform/core/formatsettings.h"

#include "platform/core/text.h"

namespace rtl {

TFormatSettings TFormatSettings::espanolColombia()
{
    TFormatSettings f;
    f.LongMonthNames = T("enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre diciembre").split(u' ');
    f.ShortMonthNames = T("ene feb mar abr may jun jul ago sept oct nov dic").split(u' ');
    f.LongDayNames = T("domingo lunes martes miércoles jueves viernes sábado").split(u' ');
    f.ShortDayNames = T("dom lun mar mié jue vie sáb").split(u' ');
    return f;
}

TFormatSettings &FormatSettings()
{
    static TFormatSettings ajustes = TFormatSettings::espanolColombia();
    return ajustes;
}

} // namespace rtl
