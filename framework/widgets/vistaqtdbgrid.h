#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>

class TDBGrid;

/// The rows of a data-aware grid's dataset for a Qt view; reads a row only when
/// the view paints it. A read that fails (rows another session deleted, a server
/// gone) leaves the cells empty and is told once through AlFallar, after the paint:
/// the grid reads nothing more until its data change.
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

    /// The message of a failed read; empty while the rows read well.
    const QString &Fallo() const { return FFallo; }
    std::function<void(const QString &)> AlFallar;

private:
    void fallar(const std::exception &pError) const;

    const TDBGrid &FGrilla;
    int FFilas = 0;
    mutable QString FFallo;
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
