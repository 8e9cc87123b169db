#pragma once

#include "forms/vistaprevia.h"

#include <QDialog>

class QLabel;
class QTableView;
class QTableWidget;

/// The preview of the flat file on screen: the grouped lines with their totals and the balance
/// check above, and below the movements of the selection that make up the chosen line, with their sum.
class TVistaQtVistaPrevia : public QDialog
{
    Q_OBJECT
public:
    /// pModelo and pGen (not owned) must outlive it.
    TVistaQtVistaPrevia(const TModeloVistaPrevia &pModelo, TDtmNmPncor &pGen, QWidget *pPadre = nullptr);
    ~TVistaQtVistaPrevia() override;

    QTableView *Lineas() const { return FLineas; }
    QTableWidget *Movimientos() const { return FMovimientos; }
    QLabel *Totales() const { return FTotales; }
    QLabel *SumaMovimientos() const { return FSuma; }
    /// Shows the movements of line pInLinea.
    void MostrarMovimientos(int pInLinea);

private:
    const TModeloVistaPrevia &FModelo;
    TDtmNmPncor &FGen;
    QTableView *FLineas;
    QLabel *FTotales;
    QTableWidget *FMovimientos;
    QLabel *FSuma;
};
