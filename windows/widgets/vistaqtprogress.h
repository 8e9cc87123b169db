#pragma once

#include "framework/widgets/vistaqt.h"
#include "windows/ivistaprogress.h"

class QLabel;
class QProgressBar;
class QPushButton;

/// Progress window on screen. It forwards the "Cancelar" button to its model and
/// answers the model's confirmation with a message box. It has no title-bar
/// buttons, so the user cannot close it.
class TVistaQtProgress : public TVistaQt<TFrmProgress, IVistaProgress>
{
    Q_OBJECT
public:
    explicit TVistaQtProgress(QWidget *pPadre = nullptr, int pInIntervaloMs = 40);
    ~TVistaQtProgress() override;

    bool Preguntar(const QString &pStMensaje, const QString &pStTitulo) override;

protected:
    void closeEvent(QCloseEvent *pEvento) override;

private:
    void Pintar(const TFrmProgress &pModelo) override;

    QLabel *ImgLogo;
    QLabel *lblMensaje;
    QLabel *lblSubMensaje;
    QLabel *LblRelacion;
    QProgressBar *ProgressBar1;
    QPushButton *BtnCancel;
};
