#pragma once

#include <QLabel>

class TQNotas;

/// The notes component on screen: the form's title, its identifier as the tip.
class TVistaQtQNotas : public QLabel
{
    Q_OBJECT
public:
    explicit TVistaQtQNotas(QWidget *pPadre = nullptr);
    void Pintar(const TQNotas &pNotas);
};
