#pragma once

#include "app/quelma/mdlingreso.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

/// The login dialog over TMdlIngreso: engine, server, database, user, password and
/// company. Accepting checks the data and the login (TMdlIngreso::Comprobar) and leaves
/// them, and a typed password, in the model; a refusal keeps the dialog, says why, and
/// empties only the password.
class TDlgIngreso : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgIngreso(TMdlIngreso &pModelo, QWidget *pPadre = nullptr);

    void accept() override;

    QComboBox *Protocolo;
    QLineEdit *Servidor;
    QLineEdit *BaseDatos;
    QToolButton *BuscarBase;
    QLineEdit *Usuario;
    QLineEdit *Clave;
    QLineEdit *Empresa;
    QLabel *Problema;

private:
    void pintarMotor();
    void buscarBase();
    void mostrarProblema(const QString &pStProblema);

    TMdlIngreso &FModelo;
};
