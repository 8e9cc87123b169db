#pragma once

#include "framework/aplicacion.h"

#include <QString>

namespace rtl {
class SClientDataSet;
class SDCOMConnection;
} // namespace rtl
class IVistaInfoP50;
class IVistaProgress;

/// What the generator reads from, and shows on, the process form. The form
/// implements it; so does the batch command, which plays the form's part.
class IFrmNmPneps
{
public:
    virtual ~IFrmNmPneps() = default;

    /// The process date as typed in EdtFecProc.
    virtual QString EdtFecProc() const = 0;
    /// The accounting code typed in EdtCont.
    virtual QString EdtCont() const = 0;
    /// The file name chosen in the save dialog SvdGrabar.
    virtual QString SvdGrabarFileName() const = 0;
    /// Sets the caption of the count label LblCantRegi.
    virtual void SetLblCantRegi(const QString &pStCaption) = 0;

    /// The form's remote connection DCOMCnction to the application server.
    virtual rtl::SDCOMConnection &DCOMCnction() = 0;
    /// The base form's scratch remote dataset.
    virtual rtl::SClientDataSet &CdsTemporal() = 0;
    /// Code of the logged-in user.
    virtual QString CodiUsua() const = 0;
    /// The company selected in the form (the application object's tag).
    virtual qint16 CodigoEmpresa() const = 0;
    /// The Title of the form's application object: the caption of the windows a run shows.
    virtual QString TituloAplicacion() const { return Application().Title(); }

    /// Views to attach to the windows a run creates; none means no display.
    virtual IVistaInfoP50 *VistaInfo() { return nullptr; }
    virtual IVistaProgress *VistaProgress() { return nullptr; }
};
