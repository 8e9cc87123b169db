#pragma once

#include <QAbstractTableModel>
#include <QTableView>

class TDBGrid;

/// The rows of a data-aware grid's dataset for a Qt view; reads a row only when
/// the view paints it.
class TModeloDBGrid : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TModeloDBGrid(const TDBGrid &pGrilla, QObject *pPadre = nullptr);

    /// Reads the dataset again (its rows or state changed).
    void Reiniciar();

    int rowCount(const QModelIndex &pPadre = {}) const override;
    int columnCount(const QModelIndex &pPadre = {}) const override;
    QVariant data(const QModelIndex &pIndice, int pInRol) const override;
    QVariant headerData(int pInSeccion, Qt::Orientation pOrientacion, int pInRol) const override;

private:
    const TDBGrid &FGrilla;
    int FFilas = 0;
};

/// Data-aware grid on screen: read only, the columns' widths and titles of the
/// model, rows selected whole.
class TVistaQtDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TVistaQtDBGrid(const TDBGrid &pGrilla, QWidget *pPadre = nullptr);

    /// Shows the grid's state; reads the rows again when its data changed.
    void Pintar();
    TModeloDBGrid &Modelo() const { return *FModelo; }

private:
    const TDBGrid &FGrilla;
    TModeloDBGrid *FModelo;
    int FVersion = -1;
};
