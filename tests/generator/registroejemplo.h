#pragma once

#include "generator/planocontable.h"

namespace prueba {

/// The record of the layout's worked example (3 March 2022, accounting code 7), of type pStTipo.
inline TRegistroAgrupado RegistroEjemplo(const QString &pStTipo = QStringLiteral("P"))
{
    TRegistroAgrupado r;
    r.TIP_CONT = pStTipo;
    r.COD_CUEN = QStringLiteral("51");
    r.CCO_RELA = QStringLiteral("1001");
    r.COD_TERC = 8001.0;
    r.NAT_TRAN = QStringLiteral("D");
    r.OBS_ERVA = QStringLiteral("NOMINA");
    r.VAL_TRAN = 12.5;
    return r;
}

} // namespace prueba
