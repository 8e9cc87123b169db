#include "app/lote.h"

#include "forms/frmnmpneps.h"
#include "framework/gnproce.h"
#include "generator/dtmnmpncor.h"
#include "library/dtmgnlibre.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

using rtl::T;

namespace {

// The company the form selected (the batch checks it is the one asked for before any
// run), as the user the form takes from the environment.
TFuenteSesion sesionDelLote(const TAplicacion &pApp, qint16 pSmEmpresa)
{
    return [&pApp, pSmEmpresa] {
        const qint16 empresa = pApp.Tag() != 0 ? qint16(pApp.Tag()) : pSmEmpresa;
        return TSesionServidor{empresa, gStCodiUsua.trimmed().toUpper(), std::nullopt, false};
    };
}

} // namespace

TLote::TLote(const TBdOrden &pBd, qint16 pSmEmpresa, const rtl::TCodePage &pPaginaCodigos)
    : Bd(pBd), Db(pBd.Ajustes), Servidor(Db, sesionDelLote(App, pSmEmpresa))
{
    iniciar(Servidor, pSmEmpresa, pBd.Nombre(), pPaginaCodigos);
}

TLote::TLote(std::unique_ptr<rtl::IAppServer> pRemoto, const QString &pStNombre, qint16 pSmEmpresa,
             const rtl::TCodePage &pPaginaCodigos)
    : Servidor(Db, {}), Remoto(std::move(pRemoto))
{
    iniciar(*Remoto, pSmEmpresa, pStNombre, pPaginaCodigos);
}

void TLote::iniciar(rtl::IAppServer &pServidor, qint16 pSmEmpresa, const QString &pStNombre, const rtl::TCodePage &pPaginaCodigos)
{
    gStParUsu = qEnvironmentVariable("USER", QStringLiteral("LOTE")).left(8); // the form takes gStCodiUsua from it
    gStParEmp = QString::number(pSmEmpresa);
    try {
        Sesion.Crear(pServidor, {pPaginaCodigos, nullptr});
    } catch (rtl::Exception &e) {
        // The form's creation is the first read of the database.
        if (Sesion.DtmNmPncor() && !Sesion.FrmNmPneps())
            e.setMessage(T("No se puede usar la base de datos %1: %2").arg(pStNombre, e.message()));
        throw;
    }
}

TLote::~TLote() = default;
