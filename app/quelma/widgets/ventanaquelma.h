#pragma once

#include "app/quelma/mdlanfitrion.h"

#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>

#include <functional>

class QLabel;
class QListWidget;
class QMessageBox;
class QPushButton;
class QTabWidget;

/// A tab's page: holds a module's window and tells the module the size it has.
class TPaginaModulo : public QScrollArea
{
    Q_OBJECT
public:
    explicit TPaginaModulo(QWidget *pPadre = nullptr);
    std::function<void(QSize)> AlCambiarTamano;

protected:
    void resizeEvent(QResizeEvent *pEvento) override;
};

/// The host's main window over TMdlAnfitrion: the modules of the folder on the left, the
/// open ones in tabs, each with the module's own window embedded. A tab closes once the
/// module's window agrees (it refuses during a run); then the module is unloaded.
class TVentanaQuelma : public QMainWindow
{
    Q_OBJECT
public:
    /// pStAjustes: the settings file where an accepted login is kept (empty: none).
    TVentanaQuelma(TMdlAnfitrion &pModelo, QString pStAjustes, QWidget *pPadre = nullptr);
    ~TVentanaQuelma() override;

    /// Shows the login dialog; true when accepted. Modules open on another login are closed
    /// and opened again with the new one once the user agrees (AlPreguntar); when the user
    /// does not, or a module is working, the login stays as it was and false is returned.
    bool Ingresar();
    /// Opens the module (asking for the login first when it is not complete) in a tab of
    /// its own, or shows its tab when it is open. False, after telling the user why, when
    /// it could not.
    bool AbrirModulo(const QString &pStNombre);
    /// Closes the tab and unloads its module; false when the module's window refuses, after
    /// a notice that holds nothing: a run goes on while it is up.
    bool CerrarPestana(int pInIndice);
    /// Reads the modules folder again.
    void ActualizarModulos();

    /// How the user is told of a failure; by default a message box.
    std::function<void(const QString &)> AlFallar;
    /// How the login is asked for; by default the dialog (true when accepted).
    std::function<bool(TMdlIngreso &)> AlPedirIngreso;
    /// How the user is asked to agree; by default a question box (true: yes).
    std::function<bool(const QString &)> AlPreguntar;

    QListWidget *ListaModulos;
    QPushButton *BtnAbrir;
    QTabWidget *Pestanas;

protected:
    void closeEvent(QCloseEvent *pEvento) override;

private:
    void fallar(const QString &pStMensaje);
    /// A box the user reads while the modules go on working; a second notice replaces the first.
    void avisar(const QString &pStTitulo, const QString &pStMensaje);
    /// Opens the modules again with the login just accepted; pAnterior is the one before.
    bool reabrirModulos(const TDatosIngreso &pAnterior);
    void quitarPestana(int pInPestana);
    void pintarEstado();
    int indicePagina(int pInPestana) const;

    TMdlAnfitrion &FModelo;
    QString FAjustes;
    QLabel *FIndicacion;
    QLabel *FEstado;
    QPointer<QMessageBox> FAviso;
    QList<TPaginaModulo *> FPaginas; // in the model's order
};
