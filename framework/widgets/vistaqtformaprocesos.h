#pragma once

#include "framework/frmformaprocesos.h"
#include "framework/widgets/vistaqt.h"
#include "framework/widgets/vistaqtqbe.h"

#include <QMap>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TVistaQtQNotas;

/// A process form on screen: the standard panels around a scroll box that the
/// derived view fills, and the dialogs the model asks for (save dialog, message
/// boxes). Buttons and the company selector go to the model's actions; while a run
/// is in progress they are disabled and the window does not close.
///
/// The most derived view calls Enganchar at the end of its constructor.
class TVistaQtFormaProcesos : public TVistaQt<TFrmFormaProcesos, IVistaFormaProcesos>, public IDialogosProceso
{
    Q_OBJECT
public:
    ~TVistaQtFormaProcesos() override;

    bool Guardar(TDialogoGuardar &pDialogo) override;
    void Informar(const QString &pStMensaje) override;
    void MostrarError(const QString &pStMensaje) override;
    bool Preguntar(const QString &pStPregunta) override;
    IVistaReporte *VistaReporte() override { return FVistaReporte; }

    /// The record selection's dialog.
    TVistaQtQbe &VistaQbe() { return FVistaQbe; }

    /// Shows a button as the model's state says; pBoEnProceso disables it.
    static void PintarBoton(QPushButton &pBoton, const TBoton &pModelo, bool pBoEnProceso);

protected:
    TVistaQtFormaProcesos(TFrmFormaProcesos &pModelo, QWidget *pPadre);

    /// Attaches the view, its dialogs and the selection's dialog to the model.
    void Enganchar();
    /// The scroll box's content, where the derived form places its controls.
    QWidget *Contenido() const { return FContenido; }
    /// A button of the button panel, after Accept.
    void AgregarBoton(QPushButton *pBoton);
    /// A button of the button panel, right after the selection.
    void AgregarBotonTrasSeleccion(QPushButton *pBoton);
    /// Tab order: pCampos, the selection, Accept, the added buttons, pDespues, the company
    /// selector. The first field takes the focus given to the form.
    void OrdenTabulacion(const QList<QWidget *> &pCampos, const QList<QWidget *> &pDespues);
    /// The preview the model's reports show in; set before Enganchar.
    void SetVistaReporte(IVistaReporte *pVista) { FVistaReporte = pVista; }

    void Pintar(const TFrmFormaProcesos &pModelo) override;
    bool event(QEvent *pEvento) override;
    void closeEvent(QCloseEvent *pEvento) override;

private:
    /// The status panel, shown only while the form is a window of its own.
    void pintarEstado();

    TFrmFormaProcesos &FForma;
    TVistaQtQbe FVistaQbe;
    IVistaReporte *FVistaReporte = nullptr;
    QSize FTamano;
    QStringList FEmpresas;
    QList<QPushButton *> FAgregados;
    QList<QPushButton *> FTrasSeleccion;
    /// Per save dialog, the folder of the last file chosen.
    QMap<QString, QString> FUltimasCarpetas;

    QFrame *PnlMenu;
    TVistaQtQNotas *NotasQuelma;
    QComboBox *cmbEmpresa;
    QLabel *ImgLogo;
    QFrame *PnlPrincipal;
    QScrollArea *ScbPrincipal;
    QWidget *FContenido;
    QFrame *PnlBotones;
    QHBoxLayout *FBotones;
    QPushButton *QMDBQbe1;
    QPushButton *BitBtnAcepta;
    QFrame *PnlBarraProgreso;
    QProgressBar *BarraProgreso;
    QLabel *PnlEstado;
};
