/*
 * Shows a form's notes in a bold label: the constructor fixes the look once, and each Pintar call
 * replaces the title and tooltip.
 */
#include "framework/widgets/vistaqtqnotas.h"

#include "framework/qnotas.h"

TVistaQtQNotas::TVistaQtQNotas(QWidget *pPadre) : QLabel(pPadre)
{
    setObjectName(QStringLiteral("NotasQuelma"));
    setTextFormat(Qt::PlainText);
    QFont negrita = font();
    negrita.setBold(true);
    negrita.setPointSizeF(negrita.pointSizeF() * 1.25);
    setFont(negrita);
}

void TVistaQtQNotas::Pintar(const TQNotas &pNotas)
{
    setText(pNotas.TituloForma);
    setToolTip(pNotas.IdentificadorForma);
}
