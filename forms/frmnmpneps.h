#pragma once

#include "forms/rptgnlibre.h"
#include "framework/controles.h"
#include "framework/frmformaprocesos.h"
#include "framework/qmfecha.h"
#include "generator/dtmnmpncor.h"
#include "forms/vistaprevia.h"
#include "generator/ifrmnmpneps.h"

class TDtmGnLibre;

class TDtmNmPncor;
struct TExportacion;

/// Name of the last run's error file (module-level state); empty when every name of the
/// work folder was in use.
extern QString gStArchivoError;

/// The accounting-file process form: the user enters a process date, selects its
/// movements, enters the accounting code and presses Accept to write the flat file;
/// Errores opens the report of the last run's errors.
///
/// This is the form's state and handlers; views show it and forward the user's
/// actions through Pulsar (BitBtnAcepta, BbtErrores), PulsarSeleccion, PulsarFecha and
/// ElegirEmpresa; the dialogs (IDialogosProceso) answer its questions and show its
/// messages. Created after both data modules; runs FormCreate at the end of its
/// construction.
class TFrmNmPneps : public TFrmFormaProcesos, public IFrmNmPneps
{
public:
    /// How the last press of Accept ended; Detenido: the user stopped the run; Rehusado: the user
    /// did not confirm a second export.
    enum class TResultado { Ninguno, Fallido, Cancelado, Exitoso, ConErrores, Detenido, Rehusado };

    /// pRptErrores stands in for the library's error report (not owned); none: the library's.
    TFrmNmPneps(TAplicacion &pApplication, TDtmGnLibre &pDtmGnLibre, TDtmNmPncor &pDtmNmPncor,
                IRptErrores *pRptErrores = nullptr);
    ~TFrmNmPneps() override;

    // Own members, in their design order; the edit boxes are EdtFecProc and EdtCont below.
    TBoton BbtErrores{QStringLiteral("BbtErrores"), QStringLiteral("&Errores")};
    /// Beside the selection: the grouped lines before the file is written; enabled while the
    /// selection has movements.
    TBoton BbtVistaPrevia{QStringLiteral("BbtVistaPrevia"), QStringLiteral("&Vista previa")};
    TPanel PnlFechas{QStringLiteral("PnlFechas")};
    TQmFecha QmFecProc{QStringLiteral("QmFecProc")};
    TEtiqueta Label1{QStringLiteral("Label1"), QStringLiteral("&Fecha Proceso")};
    TDBGrid DBGNmNcmov{QStringLiteral("DBGNmNcmov")};
    TDialogoGuardar SvdGrabar{QStringLiteral("SvdGrabar")};
    TEtiqueta LblCantRegi{QStringLiteral("LblCantRegi"), QStringLiteral("Registros seleccionados: 0")};
    TEtiqueta Label2{QStringLiteral("Label2"), QStringLiteral("&Contabilidad")};
    /// Placed by the design; nothing uses it.
    rtl::SClientDataSet QryError;

    // Handlers.
    void FormCreate(TObject *Sender) override;
    void BitBtnAceptaClick(TObject *Sender);
    void BbtErroresClick(TObject *Sender);
    /// The preview of the lines the file run would write, nothing written.
    void BbtVistaPreviaClick(TObject *Sender);
    void cmbEmpresaChange(TObject *Sender) override;
    void QmFecProcClick(TObject *Sender);
    void QMDBQbe1Click(TObject *Sender);
    void QMDBQbe1SetupParametros();

    /// The date picker, as a user action.
    bool PulsarFecha();
    /// Chooses the company of that code in the selector, as a user action. Fails naming it
    /// when the selector does not list it or GN_EMPRE has no record of it: the form would
    /// quietly keep another.
    bool ElegirEmpresaDeCodigo(qint16 pSmEmpresa);

    // The edit boxes EdtFecProc (process date) and EdtCont (accounting code).
    QString EdtFecProc() const override { return FEdtFecProc; }
    void SetEdtFecProc(const QString &Value);
    QString EdtCont() const override { return FEdtCont; }
    void SetEdtCont(const QString &Value);

    // What the generator reads and shows here.
    QString SvdGrabarFileName() const override { return SvdGrabar.FileName; }
    void SetLblCantRegi(const QString &pStCaption) override;
    TDCOMConexion &DCOMCnction() override { return TFrmFormaProcesos::DCOMCnction(); }
    rtl::SClientDataSet &CdsTemporal() override { return TFrmFormaProcesos::CdsTemporal(); }
    /// gStCodiUsua.
    QString CodiUsua() const override;
    /// The company code in the application object's tag.
    qint16 CodigoEmpresa() const override;
    QString TituloAplicacion() const override { return Application().Title(); }
    IVistaInfoP50 *VistaInfo() override { return FVistaInfo; }
    IVistaProgress *VistaProgress() override { return FVistaProgress; }

    /// Views of the windows a run shows (not owned; nullptr: none).
    void AsignarVistasCorrida(IVistaInfoP50 *pVistaInfo, IVistaProgress *pVistaProgress);

    /// Accept writes the lines as rows of NM_PNCOR instead of the flat file, with no save
    /// dialog: the batch command's --tabla. The form's own Accept writes the file.
    bool EnTabla = false;
    /// The date, the selection and the accounting code checked as Accept checks them, then the
    /// grouped lines the file run would write, each to pLinea, through the same grouping; nothing
    /// is written and no error is logged. Totals and failures are the generator's Resumen and Errores.
    void VistaPrevia(const TDtmNmPncor::TLineaPrevia &pLinea);

    /// The last preview of BbtVistaPrevia.
    const TModeloVistaPrevia &ModeloVistaPrevia() const { return FVistaPrevia; }
    /// Shows a preview the button made (the view's window); none: the preview stays in ModeloVistaPrevia.
    std::function<void(const TModeloVistaPrevia &)> MostrarVistaPrevia;

    /// The texts the error report prints, as the Errores button sets them.
    void TextosDelReporte();

    TResultado Resultado() const { return FResultado; }
    /// What the last Accept's question said of the earlier export it found (Rehusado: answered No).
    const QString &PreguntaReexportacion() const { return FPreguntaReexportacion; }
    /// The question that names an earlier export of the same company, date and code.
    static QString TextoReexportacion(qint16 pSmEmpresa, const TExportacion &pAnterior);
    TDtmGnLibre &DtmGnLibre() const { return FDtmGnLibre; }
    TDtmNmPncor &DtmNmPncor() const { return FDtmNmPncor; }

private:
    void ValidarDatos();
    /// No earlier export, or the user confirms the new one.
    bool confirmarReexportacion();
    void informar(const QString &pStMensaje);

    TDtmGnLibre &FDtmGnLibre;
    TDtmNmPncor &FDtmNmPncor;
    TRptGnLibre FRptGnLibre;
    IRptErrores *FRptErrores;
    IVistaInfoP50 *FVistaInfo = nullptr;
    IVistaProgress *FVistaProgress = nullptr;
    QString FEdtFecProc;
    QString FEdtCont;
    TResultado FResultado = TResultado::Ninguno;
    TModeloVistaPrevia FVistaPrevia;
    QString FPreguntaReexportacion;
};
