#pragma once

#include "framework/widgets/vistaqt.h"
#include "windows/ivistainfop50.h"

class QFrame;
class QGroupBox;
class QLabel;
class QToolButton;
class TGaugeBarra;

/// Process information window on screen. It forwards the buttons and the title-bar
/// close to its model; during a run that close is the stop button.
class TVistaQtInfoP50 : public TVistaQt<TFrmInfoP50, IVistaInfoP50>
{
    Q_OBJECT
public:
    // An interval of 40 ms allows at most 25 paced redraws per second.
    explicit TVistaQtInfoP50(QWidget *pPadre = nullptr, int pInIntervaloMs = 40);
    ~TVistaQtInfoP50() override;

protected:
    void closeEvent(QCloseEvent *pEvento) override;

private:
    void Pintar(const TFrmInfoP50 &pModelo) override;

    // The constructor assigns all these pointers, and Qt's parent-child tree owns the widgets, so
    // the destructor deletes none of them.
    QFrame *PSuperior;
    QLabel *LNombreItemActual;
    QLabel *LItemActual;
    QLabel *LMensajeDelProceso;
    QLabel *LUltimoError;
    QLabel *LNumeroDeErroresProducidos;
    QGroupBox *GBTiempos;
    QFrame *PSuperior1;
    QLabel *LUltimoTiempo;
    QLabel *LTiempoTranscurrido;
    QFrame *PInferior1;
    TGaugeBarra *GBarraDeAvance;
    QFrame *PInferior;
    QToolButton *SBVerDetalles;
    QToolButton *BDetenerProceso;
    QToolButton *BSalir;
};
