/*
 * Fills four texts of the caller's TDtmGnLibre: title, definition and program code are fixed, the
 * user is given.
 */
#include "app/textosreporte.h"

#include "library/dtmgnlibre.h"
#include "platform/core/text.h"

void TextosDelReporte(TDtmGnLibre &pLib, const QString &pStUsuario)
{
    pLib.gStTituloRpt = rtl::T("Nómina - Plano Contable CORVENA");
    pLib.gStRptDefinicion = rtl::T("Reporte de errores.");
    pLib.gStCodUsua = pStUsuario;
    pLib.gStCodProg = QStringLiteral("QNmPncor");
}
