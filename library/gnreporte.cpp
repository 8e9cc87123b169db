/*
 * Loads one session's rows of GN_DLOGE and gives them, with the log's in-memory list and the
 * caller's company dataset, to the error report. Showing, preparing and exporting all go through
 * llenar first, then differ in what they ask of the report. The report calls back
 * RptErroresGetValue for its texts, which are read from the log at that moment, so they must be
 * set before a report is started.
 */
#include "library/gnreporte.h"

#include "library/gnlog.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/core/variant.h"

using rtl::T;
using rtl::TFieldDef;
using F = rtl::TFieldType;

TGnReporte::TGnReporte(TGnLog &pLog) : m_log(pLog)
{
    QryGnDloge.SetName(T("QryGnDloge"));
    QryGnDloge.SetProviderName(T("DtsPGnDloge"));
    for (const TFieldDef &d : {TFieldDef(T("COD_EMPR"), F::ftSmallint, 0, true), TFieldDef(T("RMT_LOGP"), F::ftInteger, 0, true),
                               TFieldDef(T("COD_USUA"), F::ftFixedChar, 8, true), TFieldDef(T("COD_PROG"), F::ftFixedChar, 8, true),
                               TFieldDef(T("FEC_PROC"), F::ftDateTime, 0, true), TFieldDef(T("RMT_ERRO"), F::ftInteger, 0, true),
                               TFieldDef(T("TXT_ERRO"), F::ftMemo)})
        QryGnDloge.AddField(d);
    QryGnDloge.Params().CreateParam(F::ftSmallint, T("PSM_COD_EMPR"));
    QryGnDloge.Params().CreateParam(F::ftInteger, T("PIN_RMT_LOGP"));
    QryGnDloge.Params().CreateParam(F::ftString, T("PST_COD_PROG"));

    RptErrores.CdsRptErrores = &m_log.CdsRptErrores;
    RptErrores.QryGnDloge = &QryGnDloge;
    // The handler captures this object's address, and the report holds pointers to its members, so
    // a copy would still refer to the original.
    RptErrores.OnGetValue = [this](const QString &VarName, rtl::Variant &Value) { RptErroresGetValue(VarName, Value); };
}

void TGnReporte::llenar(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre)
{
    RptErrores.QryGnEmpre = &pQryGnEmpre;
    QryGnDloge.SetRemoteServer(pQryGnEmpre.RemoteServer());
    // Closed first so that Open reads again with the new values. The company comes from the log,
    // the session from the argument.
    QryGnDloge.Close();
    QryGnDloge.Params().ParamByName(T("PSM_COD_EMPR")).SetValue(m_log.gSmCodigoEmpresa);
    QryGnDloge.Params().ParamByName(T("PIN_RMT_LOGP")).SetValue(pInSessionID);
    QryGnDloge.Open();
}

void TGnReporte::GenerarRptError(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre, bool pBoCliente)
{
    Q_UNUSED(pBoCliente);
    // Tested before llenar, so a missing preview leaves the rows loaded earlier untouched.
    if (!RptErrores.Vista())
        throw rtl::Exception(T("No hay pantalla para la vista previa del reporte de errores."));
    llenar(pInSessionID, pQryGnEmpre);
    RptErrores.ShowReport();
}

void TGnReporte::PrepararRptError(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre)
{
    llenar(pInSessionID, pQryGnEmpre);
    RptErrores.PrepareReport();
}

void TGnReporte::ExportarRptError(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre, const QString &pStRutaPdf)
{
    // The path passes through Revisar before any data is read.
    ExportarRptError(pInSessionID, pQryGnEmpre, rtl::TDestino::Revisar(pStRutaPdf));
}

void TGnReporte::ExportarRptError(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre, const rtl::TDestino &pDestino)
{
    PrepararRptError(pInSessionID, pQryGnEmpre);
    RptErrores.ExportarPdf(pDestino);
}

void TGnReporte::RptErroresGetValue(const QString &VarName, rtl::Variant &Value)
{
    if (VarName == u"gStCodUsua")
        Value = m_log.gStCodUsua;
    else if (VarName == u"gStNomProg")
        Value = m_log.gStCodProg;
    else if (VarName == u"gStTituloReporte")
        Value = m_log.gStTituloRpt == u" " ? T("Reporte Errores") : m_log.gStTituloRpt;
    else if (VarName == u"gStRptDefinicion")
        Value = m_log.gStRptDefinicion;
}
