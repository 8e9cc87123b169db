#pragma once

#include "forms/irpterrores.h"
#include "library/dtmgnlibre.h"

/// The library data module's error report, as the form reaches it.
class TRptGnLibre : public IRptErrores
{
public:
    explicit TRptGnLibre(TDtmGnLibre &pDtmGnLibre) : FDtmGnLibre(pDtmGnLibre) {}

    void AsignarRptPreview(IVistaReporte *pPreview) override { FDtmGnLibre.RptErrores.SetVista(pPreview); }
    void GenerarRptError(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre, bool pBoCliente) override
    {
        FDtmGnLibre.GenerarRptError(pInSessionID, pQryGnEmpre, pBoCliente);
    }

private:
    TDtmGnLibre &FDtmGnLibre;
};
