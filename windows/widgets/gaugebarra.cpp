#include "windows/widgets/gaugebarra.h"

#include <QPainter>

#include <algorithm>

TGaugeBarra::TGaugeBarra(QWidget *pPadre) : QWidget(pPadre)
{
    QFont letra(QStringLiteral("MS Serif"));
    letra.setPixelSize(9);
    setFont(letra);
}

void TGaugeBarra::Asignar(int pInMaximo, int pInValor, int pInPorcentaje, const QColor &pColor)
{
    if (pInMaximo == FMaximo && pInValor == FValor && pInPorcentaje == FPorcentaje && pColor == FColor)
        return;
    FMaximo = pInMaximo;
    FValor = pInValor;
    FPorcentaje = pInPorcentaje;
    FColor = pColor;
    update();
}

void TGaugeBarra::AsignarOcupado(int pInPaso, const QColor &pColor)
{
    FMaximo = -1;
    FValor = pInPaso;
    FColor = pColor;
    update();
}

QColor TGaugeBarra::DesdeEmpaquetado(int pInColor)
{
    // The lowest byte is red and the third is blue, so 0x0000FF gives pure red.
    return QColor(pInColor & 0xFF, (pInColor >> 8) & 0xFF, (pInColor >> 16) & 0xFF);
}

void TGaugeBarra::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (FMaximo < 0) {
        // Busy: a block that sweeps the bar and back.
        const int bloque = std::max(8, width() / 5);
        const int recorrido = std::max(1, width() - bloque);
        const int fase = (FValor * 12) % (2 * recorrido);
        p.fillRect(QRect(fase < recorrido ? fase : 2 * recorrido - fase, 0, bloque, height()), FColor);
        return;
    }
    const int ancho = FMaximo > 0 && FValor > 0 ? int(qint64(width()) * FValor / FMaximo) : 0;
    const QRect lleno(0, 0, ancho, height());
    p.fillRect(lleno, FColor);
    // Each part of the text in the colour that reads on what lies under it.
    const QString texto = QStringLiteral("%1%").arg(FPorcentaje);
    p.setClipRect(QRect(ancho, 0, width() - ancho, height()));
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter, texto);
    p.setClipRect(lleno);
    p.setPen(ColorDeTextoSobre(FColor));
    p.drawText(rect(), Qt::AlignCenter, texto);
}

QColor TGaugeBarra::ColorDeTextoSobre(const QColor &pFondo)
{
    // The colour's perceived brightness (ITU-R BT.601 weights): black on lime, yellow and
    // orange; white on red, blue and black, where black letters of a few pixels are lost.
    const int brillo = (pFondo.red() * 299 + pFondo.green() * 587 + pFondo.blue() * 114) / 1000;
    return brillo >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}
