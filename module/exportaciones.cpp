// The module's twelve exported functions; everything else of the module stays hidden.
#define CNM_CONSTRUYE_MODULO
#include "module/cnmpncor.h"

#include "framework/gnproce.h"
#include "module/parametroshost.h"
#include "module/ucrearproceso.h"

#include <QtGlobal>

#include <cstdio>

namespace {

// Shared by both load functions, which differ only in pTexto, the reader that turns each pointer
// into a QString. The eight texts have the same type, so a swapped pair would compile unnoticed:
// keep the order of the exported signatures.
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
    // size() counts UTF-16 code units, the unit CnmCrearTextoCom expects, and not bytes. The
    // result belongs to the caller and is null when memory is short.
    return CnmCrearTextoCom(reinterpret_cast<const char16_t *>(pStTexto.utf16()), uint32_t(pStTexto.size()));
}

// The identity texts are static and null-terminated: the host may keep their address.
void TextoConstante(const char16_t **pTexto, QStringView pStTexto)
{
    // A null destination is ignored, so the getServer...W functions accept one.
    if (pTexto)
        *pTexto = reinterpret_cast<const char16_t *>(pStTexto.utf16());
}

// Nothing raises through a function whose caller may not be C++.
template <class F>
void SinExcepcion(const char *pNombre, F &&pAccion)
{
    try {
        pAccion();
    } catch (const std::exception &e) {
        // The message goes to the error output and the call returns normally; the wrapped
        // functions return void, so the host gets no sign of the failure.
        std::fprintf(stderr, "CNmPncor: %s: %s\n", pNombre, e.what());
    }
}

} // namespace

extern "C" {

CNM_EXPORTA CnmVentana CNM_REGISTER QOpLoadDll(int32_t pInValor, const char16_t *pStProtocolo, const char16_t *pStAlias,
                                              const char16_t *pStServidor, const char16_t *pStUsuario,
                                              const char16_t *pStClave, const char16_t *pStEmpresa,
                                              const char16_t *pStParametros, const char16_t *pStVersionFecha)
{
    // Not wrapped in SinExcepcion: a failed load has to reach the host as an exception, because
    // the handle returned carries no message.
    TArgumentosCarga a = Argumentos(pInValor, TextoCom, pStProtocolo, pStAlias, pStServidor, pStUsuario, pStClave,
                                    pStEmpresa, pStParametros, pStVersionFecha);
    return CnmVentana(CargarModulo(a));
}

CNM_EXPORTA CnmVentana CNM_STDCALL QOpLoadDllW(int32_t pInValor, const char16_t *pStProtocolo, const char16_t *pStAlias,
                                              const char16_t *pStServidor, const char16_t *pStUsuario,
                                              const char16_t *pStClave, const char16_t *pStEmpresa,
                                              const char16_t *pStParametros, const char16_t *pStVersionFecha)
{
    // TextoW in place of TextoCom is the one difference from QOpLoadDll; here a text ends at its
    // first null and needs no length before it.
    TArgumentosCarga a = Argumentos(pInValor, TextoW, pStProtocolo, pStAlias, pStServidor, pStUsuario, pStClave,
                                    pStEmpresa, pStParametros, pStVersionFecha);
    return CnmVentana(CargarModulo(a));
}

CNM_EXPORTA void QOpUnLoadDll(void)
{
    SinExcepcion("QOpUnLoadDll", [] { DescargarModulo(); });
}

// Each call of these three makes a new string, which the caller has to free with
// CnmLiberarTextoCom.
CNM_EXPORTA CnmTextoCom CNM_REGISTER getServerGuidNet(void) { return NuevoTextoCom(TIdentidadServidor::GUIDNet); }
CNM_EXPORTA CnmTextoCom CNM_REGISTER getServerNameNet(void) { return NuevoTextoCom(TIdentidadServidor::NombreNet); }
CNM_EXPORTA CnmTextoCom CNM_REGISTER getServerPublicT(void) { return NuevoTextoCom(TIdentidadServidor::PublicKeyToken); }

// These three hand out the address of the module's own text instead of a copy, so the host must
// not free it or use it after the module is unloaded.
CNM_EXPORTA void CNM_STDCALL getServerGuidNetW(const char16_t **pTexto) { TextoConstante(pTexto, TIdentidadServidor::GUIDNet); }
CNM_EXPORTA void CNM_STDCALL getServerNameNetW(const char16_t **pTexto) { TextoConstante(pTexto, TIdentidadServidor::NombreNet); }
CNM_EXPORTA void CNM_STDCALL getServerPublicTW(const char16_t **pTexto)
{
    TextoConstante(pTexto, TIdentidadServidor::PublicKeyToken);
}

CNM_EXPORTA void CNM_REGISTER CambiarAltura(int32_t pInAlto)
{
    // The lambda captures by value and runs before the call returns.
    SinExcepcion("CambiarAltura", [=] { CambiarAlturaForma(pInAlto); });
}

CNM_EXPORTA void CNM_REGISTER CambiarTamano(int32_t pInAncho, int32_t pInAlto)
{
    SinExcepcion("CambiarTamano", [=] { CambiarTamanoForma(pInAncho, pInAlto); });
}

CNM_EXPORTA void CNM_STDCALL CambiarTamanoW(const char16_t *pStAncho, const char16_t *pStAlto)
{
    qint32 ancho = 0;
    qint32 alto = 0;
    // Both texts must be read before anything is resized, so "800" with "abc" leaves the form as
    // it was instead of changing only its width.
    if (!LeerEntero(pStAncho, ancho) || !LeerEntero(pStAlto, alto)) {
        qWarning("CNmPncor: CambiarTamanoW: el ancho y el alto deben ser números enteros; el tamaño no cambia.");
        return;
    }
    // From here on the path is the same as in CambiarTamano, with the numbers already read.
    SinExcepcion("CambiarTamanoW", [=] { CambiarTamanoForma(ancho, alto); });
}

} // extern "C"
