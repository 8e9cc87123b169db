#pragma once

#include "windows/ivistaprogress.h"
#include "windows/ritmoderedibujo.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

/// Progress window on screen. Passive: it shows the attached model, forwards the
/// "Cancelar" button and answers the model's confirmation with a message box.
/// It has no title-bar buttons, so the user cannot close it. Redraws at most once
/// per interval (a trailing timer draws the last state); Procesar delivers the
/// pending events, which is when a running loop lets the user click. The window
/// hides when its model detaches (is released).
class TVistaQtProgress : public QWidget, public IVistaProgress
{
    Q_OBJECT
public:
    explicit TVistaQtProgress(QWidget *pPadre = nullptr, int pInIntervaloMs = 40);
    ~TVistaQtProgress() override;

    void Enlazar(TFrmProgress *pModelo) override;
    void Mostrar(const TFrmProgress &pModelo) override;
    void Ocultar(const TFrmProgress &pModelo) override;
    void Actualizar(const TFrmProgress &pModelo) override;
    void Procesar() override;
    bool Preguntar(const QString &pStMensaje, const QString &pStTitulo) override;

protected:
    void closeEvent(QCloseEvent *pEvento) override;

private:
    void Redibujar(const TFrmProgress &pModelo);
    void Pendiente();

    TFrmProgress *FModelo = nullptr;
    TRitmoDeRedibujo FRitmo;
    QTimer FTemporizador;
    bool FSucio = false;

    QLabel *ImgLogo;
    QLabel *lblMensaje;
    QLabel *lblSubMensaje;
    QLabel *LblRelacion;
    QProgressBar *ProgressBar1;
    QPushButton *BtnCancel;
};
