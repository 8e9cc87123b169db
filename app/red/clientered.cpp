/*
 * Logs a client in to the remote application server, and exports that through a single C symbol
 * returning a constant table with the version and the connecting function.
 */
#include "app/clientered.h"

#include "platform/red/servidorremoto.h"

namespace {

std::unique_ptr<rtl::IAppServer> conectar(const QString &pStArchivoConfiguracion, const QString &pStDireccion,
                                          const QString &pStUsuario, const std::function<const QString &()> &pClave,
                                          qint16 pSmEmpresa)
{
    auto servidor = std::make_unique<rtl::TServidorRemoto>(rtl::TAjustesRed::Leer(pStArchivoConfiguracion, pStDireccion));
    // The password is requested here, once the settings have been read.
    servidor->Ingresar(pStUsuario, pClave());
    servidor->SetEmpresa([pSmEmpresa] { return pSmEmpresa; });
    return servidor;
}

const TClienteRed gCliente{TClienteRed::VersionActual, conectar};

} // namespace

extern "C" __attribute__((visibility("default"))) const TClienteRed *CnmClienteRed() { return &gCliente; }
