/*
 * Keeps the state of a process form and runs its handlers, with or without a window. FormCreate
 * finds the server, fills the company selector and fires its change event, which publishes the
 * company code and reopens the company's record. User actions pass through Atender, which refuses
 * a second action while one runs and routes failures to the dialogs. State changes reach the view
 * through Cambio, so code that alters what the view shows has to end there.
 */
#include "framework/frmformaprocesos.h"

#include "framework/gnproce.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/field.h"

#include <QScopeGuard>

#include <algorithm>

using rtl::T;

TFrmFormaProcesos::TFrmFormaProcesos(TAplicacion &pApplication, QString pStName)
    : TObject(std::move(pStName)), FApplication(pApplication)
{
    PnlMenu.Height = 41;
    PnlBotones.Height = 41;
    PnlBarraProgreso.Height = 19;
    PnlBarraProgreso.Visible = false; // the runs of this suite show their own windows
    PnlEstado.Height = 19;
    PnlEstado.BevelOuter = TBevelCut::bvLowered;
    BitBtnAcepta.Glyph = QStringLiteral("aceptar");

    FDCOMCnction.SetName(QStringLiteral("DCOMCnction"));
    FCdsTemporal.SetName(QStringLiteral("CdsTemporal"));
    FCdsTemporal.SetProviderName(QStringLiteral("DtsPCdsTemporal"));
    FCdsTemporal.SetRemoteServer(&FDCOMCnction);
    QryGnUempr.SetName(QStringLiteral("QryGnUempr"));
    QryGnUempr.SetProviderName(QStringLiteral("DtsPTemporal"));
    // The order by code makes the selector's default, its first entry, the company with the lowest
    // code.
    QryGnUempr.SQL() = QStringList{QStringLiteral("SELECT COD_EMPR, NOM_EMPR"), QStringLiteral("FROM GN_EMPRE"),
                                   QStringLiteral("ORDER BY COD_EMPR")};
    QryGnUempr.SetRemoteServer(&FDCOMCnction);
    CdsGnEmpre.SetName(QStringLiteral("CdsGnEmpre"));
    CdsGnEmpre.SetProviderName(QStringLiteral("DtsGnEmpre"));
    // The parameter has to exist before cmbEmpresaChange looks it up by name.
    CdsGnEmpre.Params().CreateParam(rtl::TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"));
    CdsGnEmpre.SetRemoteServer(&FDCOMCnction);

    // The call is virtual, so a derived form's override is reached without binding the event
    // again.
    cmbEmpresa.OnChange = [this](TObject *Sender) { cmbEmpresaChange(Sender); };
}

TFrmFormaProcesos::~TFrmFormaProcesos() { FVista.Soltar(); }

void TFrmFormaProcesos::Show()
{
    // Recorded even without a view: one assigned later is shown at once if this is set.
    FVisible = true;
    if (FVista)
        FVista->Mostrar(*this);
}

void TFrmFormaProcesos::Hide()
{
    FVisible = false;
    if (FVista)
        FVista->Ocultar(*this);
}

void TFrmFormaProcesos::FormCreate(TObject *)
{
    // The logged-in user is the host's user; a caller without a host sets gStCodiUsua itself.
    if (!gStParUsu.trimmed().isEmpty())
        gStCodiUsua = gStParUsu.trimmed().toUpper();
    // A connection that already has a server keeps it. An unknown name leaves it without one, and
    // the selector then stays empty.
    if (!FDCOMCnction.AppServer())
        if (rtl::IAppServer *servidor = FApplication.Servidor(FDCOMCnction.ServerName))
            FDCOMCnction.SetAppServer(servidor);
    cmbEmpresa.Items.clear();
    cmbEmpresa.ItemIndex = -1;
    if (FDCOMCnction.AppServer()) {
        QryGnUempr.Close();
        QryGnUempr.Open();
        // Closes the query also when a field lookup or a read raises.
        const auto cerrar = qScopeGuard([this] { QryGnUempr.Close(); });
        const rtl::TField &codigo = QryGnUempr.FieldByName(QStringLiteral("COD_EMPR"));
        const rtl::TField &nombre = QryGnUempr.FieldByName(QStringLiteral("NOM_EMPR"));
        for (QryGnUempr.First(); !QryGnUempr.Eof(); QryGnUempr.Next())
            cmbEmpresa.Items << TEmpresaSelector{qint16(codigo.AsInteger()), nombre.AsString().trimmed()};
    }
    if (!cmbEmpresa.Items.isEmpty()) {
        // The host's company when it is one of the list, else the first.
        bool ok = false;
        // With companies 1, 2 and 5, " 5 " selects index 2. An empty, non-numeric or out-of-range
        // text clears ok, and a code not in the list finds no match; both leave index 0.
        const qint16 pedida = gStParEmp.trimmed().toShort(&ok);
        cmbEmpresa.ItemIndex = 0;
        for (int i = 0; ok && i < cmbEmpresa.Items.size(); ++i)
            if (cmbEmpresa.Items[i].Codigo == pedida)
                cmbEmpresa.ItemIndex = i;
        // Setting ItemIndex fires nothing by itself, so the handler is called here to load the
        // chosen company.
        if (cmbEmpresa.OnChange)
            cmbEmpresa.OnChange(&cmbEmpresa);
    }
    Cambio();
}

void TFrmFormaProcesos::cmbEmpresaChange(TObject *)
{
    const qint16 codigo = cmbEmpresa.Codigo();
    FApplication.SetTag(codigo);
    // Closed before the parameter changes, so that the Open below fetches the new company's
    // record.
    CdsGnEmpre.Close();
    CdsGnEmpre.Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(codigo);
    if (FDCOMCnction.AppServer())
        CdsGnEmpre.Open();
    const QString nombre = cmbEmpresa.ItemIndex >= 0 ? cmbEmpresa.Items[cmbEmpresa.ItemIndex].Nombre : QString();
    // The two texts go in with one arg call, so a "%3" inside a company name is not taken for the
    // user's place.
    PnlEstado.Caption = T("Empresa: %1 %2    Usuario: %3").arg(codigo).arg(nombre, gStCodiUsua);
    Cambio();
}

void TFrmFormaProcesos::DwAsignarRptPreview(const QList<IConReportes *> &pComponentes, int pInCantidad)
{
    // The list is cut before nulls are removed: with a count of 2 and a null second component,
    // only the first stays. The pointers are kept for later preview changes, so the components
    // must remain alive.
    FConReportes = pComponentes.mid(0, std::max(0, pInCantidad));
    FConReportes.removeAll(nullptr);
    asignarPreview();
}

void TFrmFormaProcesos::asignarPreview()
{
    // Without dialogs the components are handed nullptr, which replaces the preview they had.
    IVistaReporte *preview = FDialogos ? FDialogos->VistaReporte() : nullptr;
    for (IConReportes *c : std::as_const(FConReportes))
        c->AsignarRptPreview(preview);
}

void TFrmFormaProcesos::CambiarAltura(int pInAlto)
{
    ClientHeight = std::clamp(pInAlto, 0, TamanoMaximo);
    Cambio();
}

void TFrmFormaProcesos::CambiarTamano(int pInAncho, int pInAlto)
{
    ClientWidth = std::clamp(pInAncho, 0, TamanoMaximo);
    ClientHeight = std::clamp(pInAlto, 0, TamanoMaximo);
    Cambio();
}

void TFrmFormaProcesos::AsignarVista(IVistaFormaProcesos *pVista) { FVista.Asignar(*this, pVista); }

void TFrmFormaProcesos::AsignarDialogos(IDialogosProceso *pDialogos)
{
    // The preview comes from the dialogs, so a change of dialogs has to be passed on to the
    // components.
    FDialogos = pDialogos;
    asignarPreview();
}

bool TFrmFormaProcesos::Pulsar(TBoton &pBoton)
{
    return Atender([&pBoton] { pBoton.Click(); });
}

bool TFrmFormaProcesos::PulsarSeleccion()
{
    // The result of Click is dropped, so a cancelled selection still counts as a handler that ran
    // to its end.
    return Atender([this] {
        if (QMDBQbe1.Enabled)
            QMDBQbe1.Click();
    });
}

bool TFrmFormaProcesos::ElegirEmpresa(int pInIndice)
{
    return Atender([this, pInIndice] {
        if (pInIndice < 0 || pInIndice >= cmbEmpresa.Items.size() || pInIndice == cmbEmpresa.ItemIndex)
            return;
        // Set before the event, because cmbEmpresaChange reads the chosen code from the selector.
        cmbEmpresa.ItemIndex = pInIndice;
        if (cmbEmpresa.OnChange)
            cmbEmpresa.OnChange(&cmbEmpresa);
    });
}

bool TFrmFormaProcesos::Atender(const std::function<void()> &pAccion)
{
    if (FOcupada)
        return false; // a handler's message loop let a second click through
    FOcupada = true;
    // A count, not a flag: FOcupada is cleared before the error display, so another action may run
    // inside it. The count then goes to 2 and back to 1, and AlQuedarLibre waits for the outermost
    // call.
    ++FEnUso;
    const auto fin = qScopeGuard([this] {
        if (--FEnUso == 0 && AlQuedarLibre)
            AlQuedarLibre();
    });
    // Declared after fin, so it is destroyed first and the form is no longer busy when
    // AlQuedarLibre runs.
    auto libre = qScopeGuard([this] { FOcupada = false; });
    try {
        pAccion();
    } catch (const std::exception &e) {
        libre.dismiss();
        // Cleared before Cambio and the error display, so that the view already draws the form as
        // free while the message is shown.
        FOcupada = false;
        Cambio();
        if (!FDialogos)
            throw;
        FDialogos->MostrarError(rtl::MensajeDe(e));
        return false;
    }
    return true;
}

void TFrmFormaProcesos::SetEnProceso(bool Value)
{
    FEnProceso = Value;
    Cambio();
}

void TFrmFormaProcesos::Cambio()
{
    if (FVista)
        FVista->Actualizar(*this);
}

void TFrmFormaProcesos::ProcesarMensajes()
{
    // Clicks delivered here can reach Atender again; during an action they are refused there.
    if (FVista)
        FVista->Procesar();
}
