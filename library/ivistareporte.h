#pragma once

class TRptErrores;

/// A preview window of a prepared report on some screen. The host or the form
/// attaches one to the report (not owned); the report shows its pages through it.
class IVistaReporte
{
public:
    virtual ~IVistaReporte() = default;

    /// Shows the pages the report has prepared and returns once the preview is closed.
    virtual void Mostrar(TRptErrores &pRpt) = 0;
};
