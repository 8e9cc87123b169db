#pragma once

#include "platform/remote/iappserver.h"

#include <QString>

#include <functional>
#include <memory>

/// The batch's client of the network application server, in a library of its own
/// (cnmpncor-red.so, beside the executable) that a command loads only when it is
/// given a server: gRPC and the libraries under it would otherwise load on every run,
/// a good part of a short run's time.
struct TClienteRed
{
    /// Grows when the table changes: a library of another build is refused.
    static constexpr int VersionActual = 1;
    int Version;
    /// Signed in at pStDireccion with the [Red] settings of pStArchivoConfiguracion,
    /// acting on company pSmEmpresa. pClave gives the password once the settings are
    /// found usable, so that a user is not asked for it in vain; it is not kept.
    /// Raises rtl::Exception naming what failed.
    std::unique_ptr<rtl::IAppServer> (*Conectar)(const QString &pStArchivoConfiguracion, const QString &pStDireccion,
                                                 const QString &pStUsuario, const std::function<const QString &()> &pClave,
                                                 qint16 pSmEmpresa);
};

/// The library's one export.
#define CNM_CLIENTE_RED_SIMBOLO "CnmClienteRed"
extern "C" const TClienteRed *CnmClienteRed();
