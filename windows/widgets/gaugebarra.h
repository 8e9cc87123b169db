#pragma once

#include <QColor>
#include <QWidget>

/// Horizontal bar gauge: a white track filled from the left in the foreground
/// colour, with the percentage done printed in the middle, black on the track and
/// in the colour that reads on the fill over it.
class TGaugeBarra : public QWidget
{
    Q_OBJECT
public:
    explicit TGaugeBarra(QWidget *pPadre = nullptr);

    /// pInValor within 0 and pInMaximo; pInPorcentaje is the text printed.
    void Asignar(int pInMaximo, int pInValor, int pInPorcentaje, const QColor &pColor);
    /// Busy: a block sweeps the bar, one step per call; no percentage.
    void AsignarOcupado(int pInPaso, const QColor &pColor);

    int Maximo() const { return FMaximo; }
    int Valor() const { return FValor; }
    int Porcentaje() const { return FPorcentaje; }
    QColor ColorFrente() const { return FColor; }

    /// A colour in the platform's packing: red + green * 256 + blue * 65536.
    static QColor DesdeEmpaquetado(int pInColor);
    /// Black or white, whichever reads on pFondo.
    static QColor ColorDeTextoSobre(const QColor &pFondo);

protected:
    void paintEvent(QPaintEvent *pEvento) override;

private:
    int FMaximo = 100;
    int FValor = 0;
    int FPorcentaje = 0;
    QColor FColor = Qt::green;
};
