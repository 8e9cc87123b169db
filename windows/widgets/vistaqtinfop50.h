#pragma once

#include "windows/ivistainfop50.h"
#include "windows/ritmoderedibujo.h"

#include <QTimer>
#include <QWidget>

class QFrame;
class QGroupBox;
class QLabel;
class QToolButton;
class TGaugeBarra;

/// Process information window on screen. Passive: it shows the attached model and
/// forwards the buttons and the title-bar close to it. Redraws at most once per
/// interval (a trailing timer draws the last state); Procesar delivers the pending
/// events, which is when a running loop lets the user click. The window hides when
/// its model detaches (is released).
class TVistaQtInfoP50 : public QWidget, public IVistaInfoP50
{
    Q_OBJECT
public:
    explicit TVistaQtInfoP50(QWidget *pPadre = nullptr, int pInIntervaloMs = 40);
    ~TVistaQtInfoP50() override;

    void Enlazar(TFrmInfoP50 *pModelo) override;
    void Mostrar(const TFrmInfoP50 &pModelo) override;
    void Ocultar(const TFrmInfoP50 &pModelo) override;
    void Actualizar(const TFrmInfoP50 &pModelo) override;
    void Procesar() override;

protected:
    void closeEvent(QCloseEvent *pEvento) override;

private:
    void Redibujar(const TFrmInfoP50 &pModelo);
    void Pendiente();

    TFrmInfoP50 *FModelo = nullptr;
    TRitmoDeRedibujo FRitmo;
    QTimer FTemporizador;
    bool FSucio = false;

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
