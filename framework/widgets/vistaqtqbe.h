#pragma once

#include "framework/qmdbqbe.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

/// The selection dialog: the user picks a field, an operator and a value and adds
/// the condition; the model checks it, and a refusal shows its reason in the dialog.
class TDlgQbe : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgQbe(TQMDBQbe &pQbe, QWidget *pPadre = nullptr);

    QComboBox *Campo;
    QComboBox *Operador;
    QLineEdit *Valor;
    QPushButton *Agregar;
    QListWidget *Lista;
    QPushButton *Quitar;
    QPushButton *Limpiar;
    QLabel *Aviso;
    QPushButton *Seleccionar;
    QPushButton *Cancelar;

    /// Adds the condition of the boxes; false (and the reason shown) when refused.
    bool AgregarCondicion();

private:
    void listar();

    TQMDBQbe &FQbe;
};

/// Shows the selection dialog of a record-selection component, modal over its parent.
class TVistaQtQbe : public IVistaQbe
{
public:
    explicit TVistaQtQbe(QWidget *pPadre = nullptr) : FPadre(pPadre) {}

    bool Ejecutar(TQMDBQbe &pQbe) override;
    /// Runs with the dialog just before it is shown (tests and screenshots use it).
    std::function<void(TDlgQbe &)> AlMostrar;

private:
    QWidget *FPadre;
};
