#pragma once

#include "library/rpterrores.h"
#include "platform/remote/sclientdataset.h"

#include <QString>

namespace rtl {
class Variant;
}
class TGnLog;

/// The error report of the library: the entries of the in-memory list and those
/// GN_DLOGE holds for one log session of the company, under the company's
/// header. The log owns the texts it prints (user, program, title, subtitle,
/// company) and the in-memory list.
class TGnReporte
{
public:
    /// `pLog` is not owned; it must outlive this object.
    explicit TGnReporte(TGnLog &pLog);
    TGnReporte(const TGnReporte &) = delete;
    TGnReporte &operator=(const TGnReporte &) = delete;

    /// The session's rows of GN_DLOGE, served by "DtsPGnDloge".
    rtl::SClientDataSet QryGnDloge;
    /// Reads "CdsRptErrores", "QryGnDloge" and "QryGnEmpre"; its variables are
    /// answered by RptErroresGetValue. The host attaches the preview with SetVista.
    TRptErrores RptErrores;

    /// Fills the report and shows it in the attached preview, clearing the pages
    /// prepared before. pBoCliente is accepted and not used. Raises
    /// rtl::Exception without reading anything when no preview is attached;
    /// errors of the datasets pass unchanged.
    void GenerarRptError(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre, bool pBoCliente);
    /// The same without showing: the pages are ready for RptErrores.ExportarPdf.
    void PrepararRptError(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre);
    /// Prepares the report and writes it as a PDF at `pStRutaPdf` (see TRptErrores::ExportarPdf).
    void ExportarRptError(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre, const QString &pStRutaPdf);
    void ExportarRptError(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre, const rtl::TDestino &pDestino);

    /// The value handler: sets Value for gStCodUsua, gStNomProg, gStTituloReporte
    /// (one blank reads "Reporte Errores") and gStRptDefinicion; any other name
    /// leaves it untouched.
    void RptErroresGetValue(const QString &VarName, rtl::Variant &Value);

private:
    void llenar(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre);

    TGnLog &m_log;
};
