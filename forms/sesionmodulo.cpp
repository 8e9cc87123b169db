#include "forms/sesionmodulo.h"

#include "forms/frmnmpneps.h"
#include "framework/aplicacion.h"
#include "framework/gnproce.h"
#include "generator/dtmnmpncor.h"
#include "library/dtmgnlibre.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

using rtl::T;

namespace {

qint16 empresaDelAnfitrion()
{
    bool ok = false;
    const qint16 codigo = gStParEmp.trimmed().toShort(&ok);
    if (!ok)
        throw rtl::Exception(T("La empresa «%1» no es un código de empresa: se espera el número de una empresa de GN_EMPRE.")
                                 .arg(gStParEmp.trimmed()));
    return codigo;
}

} // namespace

TSesionModulo::TSesionModulo(TAplicacion &pApp) : FApp(pApp) {}

TSesionModulo::~TSesionModulo() { Liberar(); }

void TSesionModulo::Crear(rtl::IAppServer &pServidor, const TOpcionesSesion &pOpciones)
{
    if (FServidor)
        throw rtl::Exception(T("La sesión de la forma ya está creada: libérela antes de crearla otra vez."));
    // A setting that cannot be used fails the session before anything is made.
    const rtl::TCodePage pagina = pOpciones.PaginaCodigos ? *pOpciones.PaginaCodigos
                                                          : rtl::TCodePage(TDtmNmPncor::PaginaCodigosConfigurada());
    const QString nombre = TIdentidadServidor::Nombre.toString();
    FApp.RegistrarServidor(nombre, &pServidor);
    FServidor = &pServidor;
    FDtmGnLibre = &FApp.CreateForm<TDtmGnLibre>();
    FDtmNmPncor = &FApp.CreateForm<TDtmNmPncor>(*FDtmGnLibre);
    FDtmNmPncor->SetPaginaCodigos(pagina);
    FFrmNmPneps = &FApp.CreateForm<TFrmNmPneps>(FApp, *FDtmGnLibre, *FDtmNmPncor, pOpciones.RptErrores);
    // The form falls back on the first company; one the host names must be in GN_EMPRE.
    if (!gStParEmp.trimmed().isEmpty())
        FFrmNmPneps->ElegirEmpresaDeCodigo(empresaDelAnfitrion());
}

void TSesionModulo::Liberar()
{
    // The form's and the generator's datasets hold cursors of the server: they go first.
    for (const void *objeto : {static_cast<const void *>(FFrmNmPneps), static_cast<const void *>(FDtmNmPncor),
                               static_cast<const void *>(FDtmGnLibre)})
        if (objeto)
            FApp.Free(objeto);
    FFrmNmPneps = nullptr;
    FDtmNmPncor = nullptr;
    FDtmGnLibre = nullptr;
    const QString nombre = TIdentidadServidor::Nombre.toString();
    if (FServidor && FApp.Servidor(nombre) == FServidor)
        FApp.RegistrarServidor(nombre, nullptr);
    FServidor = nullptr;
}
