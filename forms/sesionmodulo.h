#pragma once

#include "platform/core/codepage.h"

#include <optional>

namespace rtl {
class IAppServer;
}
class IRptErrores;
class TAplicacion;
class TDtmGnLibre;
class TDtmNmPncor;
class TFrmNmPneps;

/// What a session is made with, beside the application object and its server.
struct TOpcionesSesion
{
    /// The flat file's code page; none: the one the settings name (TDtmNmPncor::PaginaCodigosConfigurada).
    std::optional<rtl::TCodePage> PaginaCodigos;
    /// Stands in for the library's error report (not owned); none: the library's.
    IRptErrores *RptErrores = nullptr;
};

/// The objects of one session of the process form, made as the module makes them: the
/// application server under the name the form's connection asks for, the library, the
/// generator with the flat file's code page, and the form over both, in this order,
/// through the application object, which owns them. The module, the batch commands, the
/// screenshot tool and the tests all make them here.
class TSesionModulo
{
public:
    explicit TSesionModulo(TAplicacion &pApp);
    /// Liberar.
    ~TSesionModulo();
    TSesionModulo(const TSesionModulo &) = delete;
    TSesionModulo &operator=(const TSesionModulo &) = delete;

    /// Makes the objects over pServidor (not owned; it must outlive them). The code page
    /// is read before anything is made. The form's creation is its first read of the
    /// database. A company named in gStParEmp must be a number GN_EMPRE holds: the form
    /// chooses it, and the session fails naming it otherwise. Raises on any failure; what
    /// was made stays, and is reachable here, until Liberar. Refuses a second Crear before
    /// Liberar.
    void Crear(rtl::IAppServer &pServidor, const TOpcionesSesion &pOpciones = {});
    /// Frees the form, the generator and the library, the newest first, and withdraws the
    /// server. Does nothing when nothing was made.
    void Liberar();

    /// Each of them once made; nullptr before, after Liberar, and after a failure before it.
    TDtmGnLibre *DtmGnLibre() const { return FDtmGnLibre; }
    TDtmNmPncor *DtmNmPncor() const { return FDtmNmPncor; }
    TFrmNmPneps *FrmNmPneps() const { return FFrmNmPneps; }

private:
    TAplicacion &FApp;
    rtl::IAppServer *FServidor = nullptr;
    TDtmGnLibre *FDtmGnLibre = nullptr;
    TDtmNmPncor *FDtmNmPncor = nullptr;
    TFrmNmPneps *FFrmNmPneps = nullptr;
};
