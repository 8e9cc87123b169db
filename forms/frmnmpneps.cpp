/*
 * Runs the process form: it checks what the user typed, has the generator group the selected
 * movements, and sends the grouped lines to the flat file, to the table or to a preview. The date
 * and accounting code are kept as text; the selection binds the date to its query, and both are
 * parsed again before a run. Accept and the preview share the same checks, the same grouping step
 * and the same generator datasets, so each must close the grouped dataset and the information
 * window when it ends. The generator reaches back into the form through the interface bound in the
 * constructor, which therefore has to happen before any selection or run.
 */
#include "forms/frmnmpneps.h"

#include "forms/corrida.h"
#include "framework/gnproce.h"
#include "generator/dtmnmpncor.h"
#include "generator/planocontable.h"
#include "library/dtmgnlibre.h"
#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QDir>
#include <QScopeGuard>

#include <exception>

using rtl::T;

// Changes only on an Accept that gets past the checks, the re-export question and the save dialog;
// a press that ends earlier leaves the previous name here.
QString gStArchivoError;

TFrmNmPneps::TFrmNmPneps(TAplicacion &pApplication, TDtmGnLibre &pDtmGnLibre, TDtmNmPncor &pDtmNmPncor,
                         IRptErrores *pRptErrores)
    : TFrmFormaProcesos(pApplication, QStringLiteral("FrmNmPneps")), FDtmGnLibre(pDtmGnLibre), FDtmNmPncor(pDtmNmPncor),
      FRptGnLibre(pDtmGnLibre), FRptErrores(pRptErrores ? pRptErrores : &FRptGnLibre)
{
    Caption = T("GESTION ADMON. REC. HUMANOS - Nómina - Plano Contable Apoteosys Corvena");
    ClientWidth = 817;
    ClientHeight = 457;
    NotasQuelma.TituloForma = QStringLiteral("Plano Contable CORVENA");
    NotasQuelma.IdentificadorForma = QStringLiteral("FrmNmPncor");
    DCOMCnction().ServerGUID = TIdentidadServidor::GUID.toString();
    DCOMCnction().ServerName = TIdentidadServidor::Nombre.toString();

    BbtErrores.Font = {QStringLiteral("Arial"), 11, 0};
    BbtErrores.Glyph = QStringLiteral("error");
    BbtErrores.Enabled = false;
    PnlFechas.BevelInner = TBevelCut::bvLowered;
    PnlFechas.Width = 217;
    PnlFechas.Height = 65;
    QmFecProc.Flat = true;
    QmFecProc.Hint = QStringLiteral("Fecha");
    QmFecProc.ShowHint = true;

    DBGNmNcmov.DataSet = FDtmNmPncor.DtsNmNcmov.DataSet;
    DBGNmNcmov.FondoInformacion = true;
    DBGNmNcmov.TitleFont = {QStringLiteral("Arial"), 11, 0};
    // Pairs of field and column width, in the order the grid lists them. COD_TERC and TIP_REGI
    // have width 0 but still hold their places among the columns.
    const std::pair<const char16_t *, int> columnas[] = {
        {u"COD_CONT", 99}, {u"COD_CUEN", 84}, {u"TIP_CONT", 60}, {u"COD_TERC", 0}, {u"VAL_TRAN", 112},
        {u"NAT_TRAN", 61}, {u"CCO_RELA", 90}, {u"COD_CONC", 92}, {u"NRO_DOCU", 81}, {u"CAM_RELA", 126},
        {u"COD_IPRO", 85}, {u"TIP_REGI", 0},  {u"COD_CCOS", 64}, {u"FEC_DOCU", 64}, {u"EST_MOVI", 64}};
    for (const auto &[campo, ancho] : columnas)
        DBGNmNcmov.Columns << TColumnaGrilla{QString::fromUtf16(campo), ancho, {}};

    SvdGrabar.DefaultExt = QStringLiteral(".txt");
    SvdGrabar.FileName = QStringLiteral("QNmPncor");
    SvdGrabar.Filter = QStringLiteral("Archivo Texto (*.txt)|*.txt");

    QryError.SetName(QStringLiteral("QryError"));
    QryError.SetProviderName(QStringLiteral("DtsPError"));
    QryError.SetRemoteServer(&DCOMCnction());

    BitBtnAcepta.OnClick = [this](TObject *Sender) { BitBtnAceptaClick(Sender); };
    BbtErrores.OnClick = [this](TObject *Sender) { BbtErroresClick(Sender); };
    BbtVistaPrevia.OnClick = [this](TObject *Sender) { BbtVistaPreviaClick(Sender); };
    QmFecProc.OnClick = [this](TObject *Sender) { QmFecProcClick(Sender); };
    QMDBQbe1.OnClick = [this](TObject *Sender) { QMDBQbe1Click(Sender); };
    QMDBQbe1.OnSetupParametros = [this] { QMDBQbe1SetupParametros(); };

    // The generator's datasets work over this form's connection from now on.
    FDtmNmPncor.EnlazarForma(*this);
    // Comes last because it already uses the linked generator and the controls set above. Called
    // from a constructor, it runs this class's FormCreate even if a derived class overrides it.
    FormCreate(this);
}

TFrmNmPneps::~TFrmNmPneps() = default;

void TFrmNmPneps::FormCreate(TObject *Sender)
{
    QMDBQbe1.SetDataset(&FDtmNmPncor.QryNmNcmov);
    gStNombProg = QStringLiteral("QNmPncor");
    TFrmFormaProcesos::FormCreate(Sender);
    BbtErrores.Enabled = false;
    BbtVistaPrevia.Enabled = FDtmNmPncor.Seleccionados() > 0;
    SvdGrabar.InitialDir = TDtmGnLibre::CarpetaTrabajo();
    DwAsignarRptPreview({FRptErrores}, 1);
    Cambio();
}

void TFrmNmPneps::QmFecProcClick(TObject *)
{
    // A picker left without a date keeps whatever the user had typed in the box.
    if (QmFecProc.Fecha() != TQmFecha::Desconocida)
        SetEdtFecProc(QmFecProc.Fecha());
}

void TFrmNmPneps::QMDBQbe1Click(TObject *)
{
    // The movements query takes the process date as its FECPROC parameter, so the selection is
    // refused until the box has some text. Whether that text is a date is not checked here.
    if (EdtFecProc().isEmpty())
        throw rtl::Exception(T("Debe ingresar la Fecha de Proceso antes de seleccionar Registros"));
}

void TFrmNmPneps::QMDBQbe1SetupParametros()
{
    rtl::TParam &fecha = FDtmNmPncor.QryNmNcmov.Params().ParamByName(QStringLiteral("FECPROC"));
    fecha.SetDataType(rtl::TFieldType::ftDateTime);
    // StrToDate raises on text that is not a date. With an empty box the parameter gets its type
    // but no new value.
    if (!EdtFecProc().isEmpty())
        fecha.SetValue(rtl::Variant::fromDate(rtl::StrToDate(EdtFecProc())));
}

// Reports the first problem by raising, so returning means the run may go on. The results of
// Preparar are dropped: it is called for the exceptions it raises on a date or code it cannot
// accept. Only the file run passes the code page, since the table run writes no encoded text file.
void TFrmNmPneps::ValidarDatos()
{
    rtl::TDateTime fecha = 0;
    if (!rtl::TryStrToDate(EdtFecProc(), fecha))
        throw rtl::Exception(T("Fecha inicial no es fecha válida"));
    const rtl::SClientDataSet &seleccion = FDtmNmPncor.QryNmNcmov;
    // Active is tested first, so IsEmpty is asked only of an open dataset.
    if (!seleccion.Active() || seleccion.IsEmpty())
        throw rtl::Exception(T("No existen registros seleccionados para procesar"));
    // The accounting code, as the run will write it, before the clerk picks a file.
    if (EnTabla)
        TDatosPlano::Preparar(EdtFecProc(), EdtCont());
    else
        TDatosPlano::Preparar(EdtFecProc(), EdtCont(), FDtmNmPncor.PaginaCodigos());
}

void TFrmNmPneps::BitBtnAceptaClick(TObject *)
{
    // The outcome of the previous press is wiped before any check, so a press that fails
    // validation shows Fallido and a disabled Errores button rather than the last run's state.
    BbtErrores.Enabled = false;
    FResultado = TResultado::Fallido;
    Cambio();
    bool completo = false;
    // Keeps a failure until the window, the log and the grouped dataset are closed below; only
    // then is it raised again for the caller.
    std::exception_ptr fallo;
    try {
        ValidarDatos();
        SvdGrabar.FileName = QStringLiteral("QNmPncor");
        // Forgets the file checked on an earlier press. Afterwards a Destino is used only if its
        // path equals the chosen FileName; a dialog that fills in just FileName gets its path
        // checked by Revisar instead.
        SvdGrabar.Destino.reset();
        // Asked before the save dialog, so a user who declines never has to pick a file. A file
        // run with no dialogs attached counts as cancelled.
        const bool confirmada = confirmarReexportacion();
        if (confirmada && (EnTabla || (Dialogos() && Dialogos()->Guardar(SvdGrabar)))) {
            // The file is checked as it is chosen: its writer replaces nothing put there later.
            if (!EnTabla)
                FDtmNmPncor.SetDestino(SvdGrabar.Destino && SvdGrabar.Destino->Ruta == SvdGrabar.FileName
                                           ? *SvdGrabar.Destino
                                           : rtl::TDestino::Revisar(SvdGrabar.FileName));
            // The run writes no error file (its errors go to the in-memory list): it names one when a
            // name is free, and goes on without one when every name is in use.
            try {
                FDtmGnLibre.GenerarSecuenciaArchivo(QDir(TDtmGnLibre::CarpetaTrabajo()).filePath(QStringLiteral("QNmPnCor")),
                                                    QStringLiteral("err"), gStArchivoError);
            } catch (const rtl::EInOutError &) {
                // Prevents the name of an earlier run from passing for this one's. Other
                // exceptions are not caught here and end the run.
                gStArchivoError.clear();
            }
            FDtmGnLibre.InicLog();
            SetEnProceso(true);
            // The grouping may take a while: the form repaints where the dialog was first.
            ProcesarMensajes();
            // One information window for the grouping and the lines, on screen from one to the other.
            FDtmNmPncor.AbrirVentanaCorrida();
            // Must precede either Insertar call, which works through the lines grouped here.
            FDtmNmPncor.PrepararNmNcmovAgrupado();
            if (EnTabla)
                FDtmNmPncor.InsertarAgrupadosTabla();
            else
                FDtmNmPncor.InsertarAgrupados();
            // Also reached when the user stops the run, because stopping returns normally;
            // EstadoDeCorrida tells the two apart later.
            completo = true;
        } else {
            // A "no" to the re-export question gives Rehusado; a "yes", or no question at all,
            // followed by a cancelled save dialog gives Cancelado.
            FResultado = confirmada ? TResultado::Cancelado : TResultado::Rehusado;
        }
    } catch (...) {
        fallo = std::current_exception();
    }
    FDtmNmPncor.CerrarVentanaCorrida();
    SetEnProceso(false);
    // A log never opened closes harmlessly, so this runs in every outcome.
    rtl::TDateTime ahora = rtl::Now();
    FDtmGnLibre.CerrarLog(ahora, ahora);
    FDtmNmPncor.QryMovAgrupado.Close();
    if (fallo) {
        FResultado = TResultado::Fallido;
        std::rethrow_exception(fallo);
    }
    if (!completo)
        return;
    TResultadoCorrida corrida;
    corrida.Resumen = FDtmNmPncor.Resumen();
    corrida.Errores = FDtmNmPncor.Errores();
    corrida.Estado = EstadoDeCorrida(corrida.Resumen, FDtmGnLibre.gBoIndErro, EnTabla);
    // Both kinds of stop become Detenido for the form, but corrida keeps the exact state, which
    // MensajeFinal receives.
    switch (corrida.Estado) {
    case TEstadoCorrida::Detenida:
    case TEstadoCorrida::DetenidaAlAgrupar:
        FResultado = TResultado::Detenido;
        break;
    case TEstadoCorrida::ConErrores:
        FResultado = TResultado::ConErrores;
        break;
    default:
        FResultado = TResultado::Exitoso;
        break;
    }
    // A stopped run may have logged errors too: the report shows them.
    BbtErrores.Enabled = FDtmGnLibre.gBoIndErro;
    // The views are told of the new result before the end message is shown.
    Cambio();
    informar(MensajeFinal(corrida, EnTabla));
}

void TFrmNmPneps::VistaPrevia(const TDtmNmPncor::TLineaPrevia &pLinea)
{
    const bool enTabla = EnTabla;
    // Set up before EnTabla changes, so the caller's value comes back and the process state is
    // undone even when ValidarDatos or the grouping raises.
    const auto terminar = qScopeGuard([&] {
        EnTabla = enTabla;
        FDtmNmPncor.CerrarVentanaCorrida();
        SetEnProceso(false);
        FDtmNmPncor.QryMovAgrupado.Close();
    });
    // The preview is of the file: its lines are checked as the file run checks them.
    EnTabla = false;
    ValidarDatos();
    SetEnProceso(true);
    ProcesarMensajes();
    FDtmNmPncor.AbrirVentanaCorrida();
    FDtmNmPncor.PrepararNmNcmovAgrupado();
    FDtmNmPncor.VistaPreviaAgrupados(pLinea);
}

void TFrmNmPneps::BbtVistaPreviaClick(TObject *)
{
    FVistaPrevia.Limpiar();
    VistaPrevia([this](const TRegistroAgrupado &r, const TImportesPlano &i) { FVistaPrevia.Agregar(r, i); });
    // The totals and errors come from the generator, which still holds them after VistaPrevia has
    // closed the grouped dataset.
    FVistaPrevia.Terminar(FDtmNmPncor.Resumen(), FDtmNmPncor.Errores());
    Cambio();
    if (FVistaPrevia.Detenida())
        informar(T("Vista previa detenida por el usuario: muestra solo las líneas leídas hasta la parada"));
    else if (MostrarVistaPrevia)
        MostrarVistaPrevia(FVistaPrevia);
}

bool TFrmNmPneps::confirmarReexportacion()
{
    // A confirmation is good for one press only: the flag is cleared here and set again only after
    // a new "yes".
    FDtmNmPncor.Reexportacion = false;
    FPreguntaReexportacion.clear();
    const std::optional<TExportacion> anterior = FDtmNmPncor.ExportacionAnterior();
    if (!anterior)
        return true;
    // Stored without the closing question, so that after a refusal it can be shown as a plain
    // statement.
    FPreguntaReexportacion = TextoReexportacion(CodigoEmpresa(), *anterior);
    // With no dialogs attached nobody can confirm, which counts as a "no".
    if (!Dialogos() || !Dialogos()->Preguntar(FPreguntaReexportacion + T("\n\n¿Exportar de nuevo?")))
        return false;
    FDtmNmPncor.Reexportacion = true;
    return true;
}

QString TFrmNmPneps::TextoReexportacion(qint16 pSmEmpresa, const TExportacion &pAnterior)
{
    // The company number is filled in first and the three texts in a single call, so a typed code
    // containing something like %4 is not itself taken for a placeholder.
    return T("La empresa %1, fecha %2 y contabilidad %3 ya se exportaron: %4.")
        .arg(pSmEmpresa)
        .arg(TExportacion::TextoFecha(pAnterior.FechaProceso, false), pAnterior.Contabilidad,
             pAnterior.Descripcion());
}

void TFrmNmPneps::TextosDelReporte()
{
    FDtmGnLibre.gStTituloRpt = T("Nómina - Plano Contable CORVENA");
    FDtmGnLibre.gStRptDefinicion = QStringLiteral("Reporte de errores.");
    FDtmGnLibre.gStCodUsua = CodiUsua();
    FDtmGnLibre.gStCodProg = QStringLiteral("QNmPncor");
}

void TFrmNmPneps::BbtErroresClick(TObject *)
{
    TextosDelReporte();
    FRptErrores->GenerarRptError(0, FDtmNmPncor.QryGnEmpre, true);
}

void TFrmNmPneps::cmbEmpresaChange(TObject *Sender)
{
    TFrmFormaProcesos::cmbEmpresaChange(Sender);
    // The run's log, and so its report, is the chosen company's: the memory session sets none.
    FDtmGnLibre.gSmCodigoEmpresa = CodigoEmpresa();
    // The query is closed and reopened because its rows do not follow a parameter change by
    // themselves. The code comes from the application's tag, read after the base handler has run.
    rtl::SClientDataSet &empresa = FDtmNmPncor.QryGnEmpre;
    empresa.Close();
    empresa.Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(qint16(Application().Tag()));
    empresa.Open();
}

bool TFrmNmPneps::PulsarFecha()
{
    return Atender([this] {
        // The calendar opens on the box's date when it holds one.
        rtl::TDateTime fecha = 0;
        if (rtl::TryStrToDate(EdtFecProc(), fecha))
            QmFecProc.Date = fecha;
        QmFecProc.Click();
    });
}

bool TFrmNmPneps::ElegirEmpresaDeCodigo(qint16 pSmEmpresa)
{
    return Atender([this, pSmEmpresa] {
        int indice = -1;
        // Stops at the first entry with that code; indice stays -1 when there is none.
        for (int i = 0; i < cmbEmpresa.Items.size() && indice < 0; ++i)
            if (cmbEmpresa.Items[i].Codigo == pSmEmpresa)
                indice = i;
        // Choosing the company already selected does not run the change handler again.
        if (indice >= 0 && indice != cmbEmpresa.ItemIndex) {
            cmbEmpresa.ItemIndex = indice;
            if (cmbEmpresa.OnChange)
                cmbEmpresa.OnChange(&cmbEmpresa);
        }
        // Checked after the change, because the handler is what reloads QryGnEmpre. When the
        // record is missing, the selector has therefore already moved to that company.
        if (indice < 0 || FDtmNmPncor.QryGnEmpre.IsEmpty())
            throw rtl::Exception(T("La empresa %1 no existe en la base de datos (GN_EMPRE).").arg(pSmEmpresa));
    });
}

void TFrmNmPneps::SetEdtFecProc(const QString &Value)
{
    // Kept as typed, valid or not; it is parsed when the selection or a run needs it.
    FEdtFecProc = Value;
    Cambio();
}

void TFrmNmPneps::SetEdtCont(const QString &Value)
{
    FEdtCont = Value;
    Cambio();
}

void TFrmNmPneps::SetLblCantRegi(const QString &pStCaption)
{
    LblCantRegi.Caption = pStCaption;
    // A preview needs movements to group.
    BbtVistaPrevia.Enabled = FDtmNmPncor.Seleccionados() > 0;
    // The selection has just opened or closed: the grid reads it again.
    DBGNmNcmov.DatosCambiados();
    Cambio();
}

QString TFrmNmPneps::CodiUsua() const { return gStCodiUsua; }

qint16 TFrmNmPneps::CodigoEmpresa() const { return qint16(Application().Tag()); }

void TFrmNmPneps::AsignarVistasCorrida(IVistaInfoP50 *pVistaInfo, IVistaProgress *pVistaProgress)
{
    // The form only keeps the pointers and hands them to the generator, so a caller must replace
    // them, with nullptr if need be, before destroying its views.
    FVistaInfo = pVistaInfo;
    FVistaProgress = pVistaProgress;
}

void TFrmNmPneps::informar(const QString &pStMensaje)
{
    // Without dialogs the message is dropped; the outcome can still be read from Resultado.
    if (Dialogos())
        Dialogos()->Informar(pStMensaje);
}
