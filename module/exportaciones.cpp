// The module's exported functions; everything else of the module stays hidden.
#define CNM_CONSTRUYE_MODULO
#include "module/cnmpncor.h"

#include "framework/gnproce.h"
#include "module/parametroshost.h"
#include "module/ucrearproceso.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Copies the host's eight texts into strings of the module, so nothing kept points into the host's
// memory. pTexto is the reader for the caller's kind of text: TextoCom for a length-prefixed
// string, TextoW for a null-terminated one.
TArgumentosCarga Argumentos(qint32 pInValor, QString (*pTexto)(const char16_t *), const char16_t *pStProtocolo,
                            const char16_t *pStAlias, const char16_t *pStServidor, const char16_t *pStUsuario,
                            const char16_t *pStClave, const char16_t *pStEmpresa, const char16_t *pStParametros,
                            const char16_t *pStVersionFecha)
{
    TArgumentosCarga a;
    a.Valor = pInValor;
    a.Protocolo = pTexto(pStProtocolo);
    a.Alias = pTexto(pStAlias);
    a.Servidor = pTexto(pStServidor);
    a.Usuario = pTexto(pStUsuario);
    a.Clave = pTexto(pStClave);
    a.Empresa = pTexto(pStEmpresa);
    a.Parametros = pTexto(pStParametros);
    a.VersionFecha = pTexto(pStVersionFecha);
    return a;
}

CnmTextoCom NuevoTextoCom(QStringView pStTexto)
{
    return CnmCrearTextoCom(reinterpret_cast<const char16_t *>(pStTexto.utf16()), uint32_t(pStTexto.size()));
}

// The identity texts are static and null-terminated: the host may keep their address.
void TextoConstante(const char16_t **pTexto, QStringView pStTexto)
{
    if (pTexto)
        *pTexto = reinterpret_cast<const char16_t *>(pStTexto.utf16());
}

// The calling thread's last message. Plain characters: a thread-local with a destructor
// would keep the file loaded until the thread ends.
constexpr qsizetype LargoError = 1024;
// QOpUltimoErrorW hands out this buffer's address, so a text got there lasts until the next
// guarded call on the same thread.
thread_local char16_t tUltimoError[LargoError];

void AnotarError(const char *pNombre, const QString &pStMensaje)
{
    // One unit is kept for the terminator: a message of 2000 units is cut to 1023 and the null
    // goes at index 1023. The line on stderr carries the whole message.
    const qsizetype largo = std::min(pStMensaje.size(), LargoError - 1);
    std::copy_n(reinterpret_cast<const char16_t *>(pStMensaje.utf16()), largo, tUltimoError);
    tUltimoError[largo] = u'\0';
    std::fprintf(stderr, "CNmPncor: %s: %s\n", pNombre, pStMensaje.toUtf8().constData());
}

// Nothing raises through a function whose caller may not be C++: a failure becomes the
// thread's last message.
template <class F>
bool SinExcepcion(const char *pNombre, F &&pAccion)
{
    // Cleared before the action, so a call that succeeds leaves no message of an earlier failure.
    tUltimoError[0] = u'\0';
    try {
        pAccion();
        return true;
    } catch (const std::exception &e) {
        AnotarError(pNombre, rtl::MensajeDe(e));
    } catch (...) {
        AnotarError(pNombre, rtl::T("Falla desconocida."));
    }
    return false;
}

// Returns the window's handle, or 0 when anything raises, since ventana changes only after
// CargarModulo returns. The arguments are built inside the guard, so a failure while copying them
// is caught too.
template <class F>
CnmVentana Cargar(const char *pNombre, F &&pArgumentos)
{
    CnmVentana ventana = 0;
    SinExcepcion(pNombre, [&] {
        // A named variable, because CargarModulo takes it by reference and wipes its password.
        TArgumentosCarga a = pArgumentos();
        ventana = CnmVentana(CargarModulo(a));
    });
    return ventana;
}

// A host may unload the file as soon as QOpUnLoadDll returns; an unload that waits still
// needs the module's code, so the file stays until the process ends.
void FijarEnMemoria()
{
#if defined(_WIN32)
    HMODULE propio = nullptr;
    // The module is found by the address of one of its own functions, whatever its file is called.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&FijarEnMemoria), &propio);
#else
    // dladdr gives the path this code was loaded from. RTLD_NOLOAD only reaches the copy already
    // in memory, and RTLD_NODELETE makes that copy stay after the host's dlclose.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&FijarEnMemoria), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

// Takes texts so that CambiarTamanoW can quote what the host wrote even when it is no number. It
// raises, so the resize after it is not reached.
void RevisarTamano(const QString &pStAncho, const QString &pStAlto, bool pBoValido)
{
    if (!pBoValido)
        throw rtl::Exception(rtl::T("El tamaño «%1» x «%2» no sirve: el ancho y el alto son números enteros de 0 en "
                                    "adelante. El tamaño no cambia.")
                                 .arg(pStAncho, pStAlto));
}

} // namespace

extern "C" {

CNM_EXPORTA CnmVentana CNM_REGISTER QOpLoadDll(int32_t pInValor, const char16_t *pStProtocolo, const char16_t *pStAlias,
                                              const char16_t *pStServidor, const char16_t *pStUsuario,
                                              const char16_t *pStClave, const char16_t *pStEmpresa,
                                              const char16_t *pStParametros, const char16_t *pStVersionFecha)
{
    return Cargar("QOpLoadDll", [&] {
        return Argumentos(pInValor, TextoCom, pStProtocolo, pStAlias, pStServidor, pStUsuario, pStClave, pStEmpresa,
                          pStParametros, pStVersionFecha);
    });
}

CNM_EXPORTA CnmVentana CNM_STDCALL QOpLoadDllW(int32_t pInValor, const char16_t *pStProtocolo, const char16_t *pStAlias,
                                              const char16_t *pStServidor, const char16_t *pStUsuario,
                                              const char16_t *pStClave, const char16_t *pStEmpresa,
                                              const char16_t *pStParametros, const char16_t *pStVersionFecha)
{
    return Cargar("QOpLoadDllW", [&] {
        return Argumentos(pInValor, TextoW, pStProtocolo, pStAlias, pStServidor, pStUsuario, pStClave, pStEmpresa,
                          pStParametros, pStVersionFecha);
    });
}

CNM_EXPORTA void QOpUnLoadDll(void)
{
    SinExcepcion("QOpUnLoadDll", [] {
        // Off the GUI thread the unload is only queued, and its failure goes to stderr instead of
        // the last message. The file is pinned before queueing, because the host may unload it
        // right after the return. With no application EnHiloDeLaInterfaz answers true, so this
        // path is not taken.
        if (!EnHiloDeLaInterfaz()) {
            FijarEnMemoria();
            // The GUI thread's own last message is its caller's, not this one's.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
                try {
                    DescargarModulo();
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "CNmPncor: QOpUnLoadDll: %s\n", rtl::MensajeDe(e).toUtf8().constData());
                }
            }, Qt::QueuedConnection);
            return;
        }
        // With the form idle everything is released here and the file need not stay. With the form
        // inside a handler DescargarModulo only marks the unload as pending, and the code must
        // outlive this call.
        DescargarModulo();
        if (DescargaPendiente())
            FijarEnMemoria();
    });
}

// The view over the array ends at the first null, not at its 1024 units. Reading does not clear
// the message.
CNM_EXPORTA CnmTextoCom CNM_REGISTER QOpUltimoError(void) { return NuevoTextoCom(QStringView(tUltimoError)); }
CNM_EXPORTA void CNM_STDCALL QOpUltimoErrorW(const char16_t **pTexto)
{
    if (pTexto)
        *pTexto = tUltimoError;
}

// Each call makes a new COM string; the W forms below give the address of the static text instead.
CNM_EXPORTA CnmTextoCom CNM_REGISTER getServerGuidNet(void) { return NuevoTextoCom(TIdentidadServidor::GUIDNet); }
CNM_EXPORTA CnmTextoCom CNM_REGISTER getServerNameNet(void) { return NuevoTextoCom(TIdentidadServidor::NombreNet); }
CNM_EXPORTA CnmTextoCom CNM_REGISTER getServerPublicT(void) { return NuevoTextoCom(TIdentidadServidor::PublicKeyToken); }

CNM_EXPORTA void CNM_STDCALL getServerGuidNetW(const char16_t **pTexto) { TextoConstante(pTexto, TIdentidadServidor::GUIDNet); }
CNM_EXPORTA void CNM_STDCALL getServerNameNetW(const char16_t **pTexto) { TextoConstante(pTexto, TIdentidadServidor::NombreNet); }
CNM_EXPORTA void CNM_STDCALL getServerPublicTW(const char16_t **pTexto)
{
    TextoConstante(pTexto, TIdentidadServidor::PublicKeyToken);
}

CNM_EXPORTA void CNM_REGISTER CambiarAltura(int32_t pInAlto)
{
    // On the GUI thread a failure inside the form becomes the last message; from another thread
    // the change is queued and its failure only reaches stderr.
    SinExcepcion("CambiarAltura", [=] {
        if (pInAlto < 0)
            throw rtl::Exception(rtl::T("El alto %1 no sirve: es un número entero de 0 en adelante. El tamaño no cambia.").arg(pInAlto));
        CambiarAlturaForma(pInAlto);
    });
}

CNM_EXPORTA void CNM_REGISTER CambiarTamano(int32_t pInAncho, int32_t pInAlto)
{
    SinExcepcion("CambiarTamano", [=] {
        RevisarTamano(QString::number(pInAncho), QString::number(pInAlto), pInAncho >= 0 && pInAlto >= 0);
        CambiarTamanoForma(pInAncho, pInAlto);
    });
}

CNM_EXPORTA void CNM_STDCALL CambiarTamanoW(const char16_t *pStAncho, const char16_t *pStAlto)
{
    SinExcepcion("CambiarTamanoW", [=] {
        qint32 ancho = 0;
        qint32 alto = 0;
        // If the width is no integer the height is not read and stays 0, but enteros is then false
        // and nothing is resized. For "300" and "12x" the message quotes both texts.
        const bool enteros = LeerEntero(pStAncho, ancho) && LeerEntero(pStAlto, alto);
        RevisarTamano(TextoW(pStAncho), TextoW(pStAlto), enteros && ancho >= 0 && alto >= 0);
        CambiarTamanoForma(ancho, alto);
    });
}

} // extern "C"
