#include "module/ucrearproceso.h"

#include "forms/frmnmpneps.h"
#include "forms/sesionmodulo.h"
#include "forms/widgets/vistaqtnmpneps.h"
#include "framework/aplicacion.h"
#include "framework/gnproce.h"
#include "generator/dtmnmpncor.h"
#include "library/dtmgnlibre.h"
#include "module/conexionmodulo.h"
#include "module/parametroshost.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/red/servidorremoto.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

using rtl::T;

TDtmGnLibre *DtmGnLibre = nullptr;
TDtmNmPncor *DtmNmPncor = nullptr;
TFrmNmPneps *FrmNmPneps = nullptr;
TFrmFormaProcesos *FrmFormaProcesos = nullptr;

namespace {

std::unique_ptr<TConexionModulo> gConexion;
std::unique_ptr<TSesionModulo> gSesion;
std::unique_ptr<rtl::TServidorRemoto> gRemoto;
QPointer<TVistaQtNmPneps> gVentana;
bool gDescargaPendiente = false;
// The form's window as other threads reach it: set and cleared on the GUI thread, under the lock.
std::mutex gCandadoReceptor;
QObject *gReceptor = nullptr;

void AsignarReceptor(QObject *pReceptor)
{
    const std::lock_guard bloqueo(gCandadoReceptor);
    gReceptor = pReceptor;
}

// What runs from the GUI thread's event loop has no caller to raise to.
template <class F>
void DesdeElLazo(const char *pNombre, F &&pAccion)
{
    try {
        pAccion();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "CNmPncor: %s: %s\n", pNombre, rtl::MensajeDe(e).toUtf8().constData());
    }
}

// The form's widgets belong to the GUI thread: another thread's call waits in the queue of
// the form's window, and goes with it when the window goes first.
template <class F>
void EnLaForma(const char *pNombre, F pAccion)
{
    const auto accion = [pNombre, pAccion] {
        if (FrmFormaProcesos && !gDescargaPendiente)
            DesdeElLazo(pNombre, [&] { pAccion(*FrmFormaProcesos); });
    };
    if (EnHiloDeLaInterfaz()) {
        if (FrmFormaProcesos && !gDescargaPendiente)
            pAccion(*FrmFormaProcesos);
        return;
    }
    const std::lock_guard bloqueo(gCandadoReceptor);
    if (gReceptor)
        QMetaObject::invokeMethod(gReceptor, accion, Qt::QueuedConnection);
}

// Made at the first load, after the application object, so that it goes before it when
// the library leaves the process.
struct TAlDescargarBiblioteca
{
    ~TAlDescargarBiblioteca()
    {
        if (QCoreApplication::instance())
            DescargarModulo();
        // Without the Qt application the window stays; the session's objects still go before the
        // application object that owns them.
        gSesion.reset();
        gStArchivoError.clear();
    }
};

// The company of the form's selector once it has one, the host's until then.
qint16 EmpresaDelAnfitrion()
{
    const qint32 elegida = Application().Tag();
    return elegida != 0 ? qint16(elegida) : gStParEmp.trimmed().toShort();
}

// The connection the host's parameters name; its server is the session's.
rtl::IAppServer &Conectar()
{
    QString clave = gStParPas;
    const auto borrar = qScopeGuard([&clave] {
        BorrarSecreto(clave);
        BorrarSecreto(gStParPas);
    });
    // A copy of its own, so that the globals' text can be wiped where it lies.
    clave.detach();
    if (TConexionModulo::EsRed(gStProtocolo)) {
        // The network server's session: the user's password goes to the sign-in and nowhere else.
        auto remoto = std::make_unique<rtl::TServidorRemoto>(rtl::TAjustesRed::Leer(TGnConexion::ArchivoConfiguracion(), gStParSrv));
        remoto->Ingresar(rtl::Trim(gStParUsu), clave);
        remoto->SetEmpresa(EmpresaDelAnfitrion);
        gRemoto = std::move(remoto);
        return *gRemoto;
    }
    rtl::SConnectionSettings ajustes = TConexionModulo::Ajustes(gStProtocolo, gStAliasCnx, gStParSrv, gStParUsu, clave);
    gConexion = std::make_unique<TConexionModulo>(ajustes, [] {
        return TSesionServidor{EmpresaDelAnfitrion(), rtl::Trim(gStParUsu).toUpper(), std::nullopt, false};
    });
    return gConexion->Servidor();
}

} // namespace

bool EnHiloDeLaInterfaz()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void BorrarSecreto(QString &pStTexto)
{
    // On a shared string data() would detach first, and the zeros would go to a fresh copy while
    // the old text stayed. Shared text is therefore only released.
    if (pStTexto.isDetached())
        std::fill(pStTexto.data(), pStTexto.data() + pStTexto.size(), QChar(0));
    pStTexto.clear();
}

void SepararParametros() { SepararParametros(gStParHpv, gSlParams); }

void CrearFormas(rtl::IAppServer &pServidor)
{
    gSesion = std::make_unique<TSesionModulo>(Application());
    // What a failure leaves made stays reachable until the unload.
    const auto publicar = qScopeGuard([] {
        DtmGnLibre = gSesion->DtmGnLibre();
        DtmNmPncor = gSesion->DtmNmPncor();
        FrmNmPneps = gSesion->FrmNmPneps();
        FrmFormaProcesos = FrmNmPneps;
    });
    gSesion->Crear(pServidor);
}

WId CargarModulo(TArgumentosCarga &a)
{
    const auto borrar = qScopeGuard([&a] { BorrarSecreto(a.Clave); });
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw rtl::Exception(T("El módulo CNmPncor necesita la aplicación Qt (QApplication) del programa anfitrión."));
    if (!EnHiloDeLaInterfaz())
        throw rtl::Exception(T("El módulo CNmPncor se carga desde el hilo de la interfaz del programa anfitrión, el de su QApplication."));
    if (gDescargaPendiente)
        throw rtl::Exception(T("El módulo CNmPncor se descargará cuando su forma termine lo que está haciendo: cárguelo después."));
    if (gSesion || gConexion || gRemoto)
        throw rtl::Exception(T("El módulo CNmPncor ya está cargado: descárguelo antes de cargarlo otra vez."));
    TAplicacion &app = Application();
    static TAlDescargarBiblioteca alDescargar;
    app.SetTitle(QGuiApplication::applicationDisplayName());

    gStParSrv = a.Servidor;
    gStParUsu = a.Usuario;
    gStParPas = a.Clave;
    gStParPas.detach();
    BorrarSecreto(a.Clave);
    gStParEmp = a.Empresa;
    gStParHpv = a.Parametros;
    gStAliasCnx = a.Alias;
    if (!rtl::Trim(gStParHpv).isEmpty())
        SepararParametros();
    gStProtocolo = a.Protocolo;
    gStServerGUID = TIdentidadServidor::GUID.toString();
    gStServerName = TIdentidadServidor::Nombre.toString();
    gStServerGUIDNet = TIdentidadServidor::GUIDNet.toString();
    gStServerNameNet = TIdentidadServidor::NombreNet.toString();
    gStPublicKeyToken = TIdentidadServidor::PublicKeyToken.toString();
    SepararVersionFecha(a.VersionFecha, gStVersionCliente, gStFechaCliente);

    TGnConexion::AplicarFormatoRegional();
    CrearFormas(Conectar());

    gVentana = new TVistaQtNmPneps(*FrmNmPneps);
    AsignarReceptor(gVentana.data());
    return gVentana->winId();
}

void DescargarModulo()
{
    if (FrmNmPneps && FrmNmPneps->EnUso()) {
        // Freeing now would pull the form from under its own handler.
        if (gDescargaPendiente)
            return;
        gDescargaPendiente = true;
        // The host may free its page, and what the page holds, once the unload returns.
        if (TVistaQtNmPneps *v = gVentana.data()) {
            v->hide();
            if (v->parentWidget())
                v->setParent(nullptr);
        }
        FrmNmPneps->AlQuedarLibre = [] {
            // Still inside the handler: the release waits for the event loop.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
                if (gDescargaPendiente)
                    DesdeElLazo("QOpUnLoadDll", [] { DescargarModulo(); });
            }, Qt::QueuedConnection);
        };
        return;
    }
    gDescargaPendiente = false;
    if (FrmNmPneps) {
        FrmNmPneps->AlQuedarLibre = nullptr;
        FrmNmPneps->Hide();
        AsignarReceptor(nullptr);
        delete gVentana.data();
    }
    // The session withdraws the server before the connection goes.
    gSesion.reset();
    FrmNmPneps = nullptr;
    FrmFormaProcesos = nullptr;
    DtmNmPncor = nullptr;
    DtmGnLibre = nullptr;
    gConexion.reset();
    gRemoto.reset();
}

bool DescargaPendiente() { return gDescargaPendiente; }

QWidget *VentanaForma() { return gVentana.data(); }

void CambiarAlturaForma(int pInAlto)
{
    EnLaForma("CambiarAltura", [pInAlto](TFrmFormaProcesos &f) { f.CambiarAltura(pInAlto); });
}

void CambiarTamanoForma(int pInAncho, int pInAlto)
{
    EnLaForma("CambiarTamano", [pInAncho, pInAlto](TFrmFormaProcesos &f) { f.CambiarTamano(pInAncho, pInAlto); });
}
