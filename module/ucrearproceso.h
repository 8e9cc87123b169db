#pragma once

#include <QString>
#include <QWidget>

namespace rtl {
class IAppServer;
}
class TConexionModulo;
class TDtmGnLibre;
class TDtmNmPncor;
class TFrmFormaProcesos;
class TFrmNmPneps;

/// The module's three objects, each empty until a load makes it and again after the
/// unload has released it.
extern TDtmGnLibre *DtmGnLibre;
extern TDtmNmPncor *DtmNmPncor;
extern TFrmNmPneps *FrmNmPneps;
/// The process form as the framework's base form: the resize functions reach it here.
extern TFrmFormaProcesos *FrmFormaProcesos;

/// The nine arguments of a load, as the module's own copies.
struct TArgumentosCarga
{
    qint32 Valor = 0;
    QString Protocolo;
    QString Alias;
    QString Servidor;
    QString Usuario;
    QString Clave;
    QString Empresa;
    QString Parametros;
    QString VersionFecha;
};

/// The load: the arguments go to the host parameter globals and the host parameter
/// string is split; then the connection the parameters name is made (the password is
/// wiped from the globals and from pArgumentos once it is in the connection), the
/// library, the generator and the form are created through the application object, and
/// the form's window is made. Returns that window's handle. Raises on any failure; what
/// was made stays until DescargarModulo. Needs the host's QApplication and its thread;
/// refuses a second load before the unload, and one while an unload waits.
WId CargarModulo(TArgumentosCarga &pArgumentos);
/// Releases the form with its window, then the generator, the library and the
/// connection. Does nothing when nothing is loaded. While the form is inside one of its
/// handlers (a run, a dialog, an error message) the release waits for that handler to
/// end: the window leaves its parent and hides at once, and the rest goes as soon as the
/// GUI thread's event loop runs after the handler. GUI thread only.
void DescargarModulo();
/// An unload is waiting for the form's handler to end.
bool DescargaPendiente();

/// SepararParametros over gStParHpv and gSlParams.
void SepararParametros();
/// Creates the library, the generator and the form, in this order, through the application
/// object, over pServidor (the session, TSesionModulo).
void CrearFormas(rtl::IAppServer &pServidor);

/// The form's window while it exists; nullptr otherwise.
QWidget *VentanaForma();

/// The resize functions: nothing without a loaded form, or once it is being unloaded.
/// From a thread other than the GUI thread the change is queued to the form's window and
/// done when the GUI thread serves its events (dropped if the window goes first).
void CambiarAlturaForma(int pInAlto);
void CambiarTamanoForma(int pInAncho, int pInAlto);

/// The calling thread is the application's GUI thread, or there is no application.
bool EnHiloDeLaInterfaz();

/// Overwrites the text's characters, when no other copy shares them, and empties it.
void BorrarSecreto(QString &pStTexto);
