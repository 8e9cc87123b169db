#pragma once

#include "forms/frmnmpneps.h"
#include "forms/widgets/vistaqtvistaprevia.h"
#include "framework/widgets/vistaqtformaprocesos.h"

#include <QPointer>

#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class TVistaQtDBGrid;
class TVistaQtInfoP50;
class TVistaQtProgress;
class TVistaQtQmFecha;
class TVistaQtReporte;

/// The accounting-file process form on screen: the date box with its picker, the
/// accounting-code box, the count label and the grid of the selection, and the
/// Errores button beside Accept. It gives the model the Qt views of the windows a
/// run shows and of the error report's preview; the model pumps them between
/// records, so the form repaints and the stop button works during a run.
class TVistaQtNmPneps : public TVistaQtFormaProcesos
{
    Q_OBJECT
public:
    /// Attaches itself to pModelo (not owned), which must outlive it.
    explicit TVistaQtNmPneps(TFrmNmPneps &pModelo, QWidget *pPadre = nullptr);
    ~TVistaQtNmPneps() override;

    TVistaQtInfoP50 &VistaInfo() const { return *FVistaInfo; }
    TVistaQtProgress &VistaProgreso() const { return *FVistaProgreso; }
    TVistaQtReporte &VistaReporteQt() const { return *FVistaReporte; }
    TVistaQtDBGrid &Grilla() const { return *DBGNmNcmov; }
    /// The preview window of the last press of Vista previa; null before it.
    TVistaQtVistaPrevia *VentanaVistaPrevia() const { return FVentanaVistaPrevia; }

protected:
    void Pintar(const TFrmFormaProcesos &pModelo) override;

private:
    TFrmNmPneps &FForma;
    TVistaQtInfoP50 *FVistaInfo;
    TVistaQtProgress *FVistaProgreso;
    std::unique_ptr<TVistaQtReporte> FVistaReporte;
    QPointer<TVistaQtVistaPrevia> FVentanaVistaPrevia;

    QFrame *PnlFechas;
    QLabel *Label1;
    QLineEdit *EdtFecProc;
    TVistaQtQmFecha *QmFecProc;
    QLabel *Label2;
    QLineEdit *EdtCont;
    QLabel *LblCantRegi;
    TVistaQtDBGrid *DBGNmNcmov;
    QPushButton *BbtErrores;
    QPushButton *BbtVistaPrevia;
};
