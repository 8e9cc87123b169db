#pragma once

#include "framework/aplicacion.h"
#include "framework/controles.h"
#include "framework/enlacedevista.h"
#include "framework/qmdbqbe.h"
#include "framework/qnotas.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/sdcomconnection.h"

#include <QList>
#include <QString>

#include <functional>

class IVistaReporte;
class TFrmFormaProcesos;

/// The remote connection of a process form: the class identifier and name of the
/// server it stands for.
class TDCOMConexion : public rtl::SDCOMConnection
{
public:
    QString ServerGUID;
    QString ServerName;
};

/// What a process form asks of the user: a save dialog, information, errors, and
/// the preview its reports show in. A window's dialogs or a batch command's answers.
class IDialogosProceso
{
public:
    virtual ~IDialogosProceso() = default;
    /// Shows the save dialog; true with pDialogo.FileName set when the user accepts.
    virtual bool Guardar(TDialogoGuardar &pDialogo) = 0;
    /// A plain information box.
    virtual void Informar(const QString &pStMensaje) = 0;
    /// The application's standard error display.
    virtual void MostrarError(const QString &pStMensaje) = 0;
    /// A Yes/No question; true for Yes. Without a way to ask, the answer is No.
    virtual bool Preguntar(const QString &) { return false; }
    /// Where reports show their pages; none: reports cannot be previewed.
    virtual IVistaReporte *VistaReporte() { return nullptr; }
};

/// A component whose reports show in the form's preview (DwAsignarRptPreview).
class IConReportes
{
public:
    virtual ~IConReportes() = default;
    virtual void AsignarRptPreview(IVistaReporte *pPreview) = 0;
};

/// What a process form looks like on some screen. The model calls it.
class IVistaFormaProcesos
{
public:
    virtual ~IVistaFormaProcesos() = default;
    /// The model attaches itself (nullptr: detaches).
    virtual void Enlazar(TFrmFormaProcesos *pModelo) = 0;
    virtual void Mostrar(const TFrmFormaProcesos &pModelo) = 0;
    virtual void Ocultar(const TFrmFormaProcesos &pModelo) = 0;
    /// The model's state has changed.
    virtual void Actualizar(const TFrmFormaProcesos &pModelo) = 0;
    /// Deliver pending messages: repaint and serve the window's controls.
    virtual void Procesar() = 0;
};

/// One company of the selector.
struct TEmpresaSelector
{
    qint16 Codigo = 0;
    QString Nombre;
};

/// The company selector: the user's companies and the one chosen.
class TSelectorEmpresa : public TObject
{
public:
    using TObject::TObject;
    QList<TEmpresaSelector> Items;
    int ItemIndex = -1;
    TNotifyEvent OnChange;
    /// The chosen company's code; 0 without a choice.
    qint16 Codigo() const { return ItemIndex >= 0 && ItemIndex < Items.size() ? Items[ItemIndex].Codigo : 0; }
};

/// The suite's base process form, as state and handlers: a top menu panel with the
/// notes and the company selector, a main panel with a scroll box, a button panel
/// with the record selection and the Accept button, a progress-bar panel and a
/// status panel; the remote connection and datasets, and a save dialog.
///
/// Derived forms bind their handlers in their constructor and run FormCreate at its
/// end. Views and batch commands act through the Pulsar/Elegir operations, which run
/// one handler at a time and show a failure on the dialogs' error display.
class TFrmFormaProcesos : public TObject
{
public:
    explicit TFrmFormaProcesos(TAplicacion &pApplication, QString pStName = {});
    ~TFrmFormaProcesos() override;

    TAplicacion &Application() const { return FApplication; }

    // Window.
    QString Caption;
    int ClientWidth = 800;
    int ClientHeight = 450;
    bool Visible() const { return FVisible; }
    /// The largest side a host may give the form: a window takes 4 bytes a pixel.
    static constexpr int TamanoMaximo = 8192;
    void Show();
    void Hide();

    // Standard layout.
    TPanel PnlMenu{QStringLiteral("PnlMenu")};
    TQNotas NotasQuelma{QStringLiteral("NotasQuelma")};
    TSelectorEmpresa cmbEmpresa{QStringLiteral("cmbEmpresa")};
    TPanel PnlPrincipal{QStringLiteral("PnlPrincipal")};
    TPanel PnlBotones{QStringLiteral("PnlBotones")};
    TQMDBQbe QMDBQbe1{QStringLiteral("QMDBQbe1")};
    TBoton BitBtnAcepta{QStringLiteral("BitBtnAcepta"), QStringLiteral("&Aceptar")};
    TPanel PnlBarraProgreso{QStringLiteral("PnlBarraProgreso")};
    TPanel PnlEstado{QStringLiteral("PnlEstado")};
    TDialogoGuardar Exportar{QStringLiteral("Exportar")};

    // Remote connection and datasets.
    TDCOMConexion &DCOMCnction() { return FDCOMCnction; }
    rtl::SClientDataSet &CdsTemporal() { return FCdsTemporal; }
    /// The companies the selector lists.
    rtl::SClientDataSet QryGnUempr;
    /// The chosen company's record, reopened on every company change.
    rtl::SClientDataSet CdsGnEmpre;

    /// Connects DCOMCnction to the server the application object knows by its
    /// ServerName; fills the company selector from QryGnUempr (when the connection has
    /// a server) and chooses the company of gStParEmp, or the first, as a change would.
    virtual void FormCreate(TObject *Sender);
    /// Leaves the chosen company's code in the application object's tag and opens
    /// its record in CdsGnEmpre.
    virtual void cmbEmpresaChange(TObject *Sender);
    /// The first pInCantidad components get the form's report preview, now and
    /// whenever it changes.
    void DwAsignarRptPreview(const QList<IConReportes *> &pComponentes, int pInCantidad);
    /// The host's sizes for the embedded form; negative values count as 0, and each side
    /// is at most TamanoMaximo.
    void CambiarAltura(int pInAlto);
    void CambiarTamano(int pInAncho, int pInAlto);

    /// Not owned; nullptr detaches. A view must detach itself before it is destroyed.
    void AsignarVista(IVistaFormaProcesos *pVista);
    IVistaFormaProcesos *Vista() const { return FVista.Vista(); }
    /// Not owned. Without dialogs a save dialog counts as cancelled, information is
    /// dropped, and a failure reaches the caller of Pulsar/Elegir.
    void AsignarDialogos(IDialogosProceso *pDialogos);
    IDialogosProceso *Dialogos() const { return FDialogos; }

    /// A handler runs (a click, a choice, a run): the form takes no other action.
    bool Ocupada() const { return FOcupada; }
    /// The user's actions. Each runs its handler unless one is running; a failure
    /// goes to the error display. True when the handler ran to its end.
    bool Pulsar(TBoton &pBoton);
    bool PulsarSeleccion();
    bool ElegirEmpresa(int pInIndice);
    /// Runs pAccion as a user action (see Pulsar).
    bool Atender(const std::function<void()> &pAccion);
    /// A run is in progress: the views keep the form's controls disabled.
    bool EnProceso() const { return FEnProceso; }
    /// Inside Atender, its error display included: the form and its windows are on the
    /// stack and must not be freed.
    bool EnUso() const { return FEnUso > 0; }
    /// Called when the last Atender has ended (EnUso turns false), still inside it: it
    /// may only schedule what it has to do, and must not raise.
    std::function<void()> AlQuedarLibre;

protected:
    void SetEnProceso(bool Value);
    /// Tells the view that the state has changed.
    void Cambio();
    /// Lets the view deliver pending messages.
    void ProcesarMensajes();

private:
    void asignarPreview();

    TAplicacion &FApplication;
    TEnlaceDeVista<IVistaFormaProcesos> FVista;
    IDialogosProceso *FDialogos = nullptr;
    TDCOMConexion FDCOMCnction;
    rtl::SClientDataSet FCdsTemporal;
    QList<IConReportes *> FConReportes;
    bool FVisible = false;
    bool FOcupada = false;
    int FEnUso = 0;
    bool FEnProceso = false;
};
