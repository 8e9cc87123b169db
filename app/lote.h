#pragma once

#include "app/bdorden.h"
#include "forms/frmnmpneps.h"
#include "framework/aplicacion.h"
#include "generator/dtmnmpncor.h"
#include "library/dtmgnlibre.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"

#include <memory>

/// What a batch command works with, made as the module makes it: the database
/// (SQLite or PostgreSQL), the in-process application server over it, the library,
/// the generator and the process form, whose checks and messages the batch uses.
struct TLote
{
    /// Raises, naming the database, when it cannot be read, and when the company is
    /// not one of GN_EMPRE (the form would quietly take the first one).
    TLote(const TBdOrden &pBd, qint16 pSmEmpresa);
    /// Over a network application server instead, signed in already; pStNombre names it in messages.
    TLote(std::unique_ptr<rtl::IAppServer> pRemoto, const QString &pStNombre, qint16 pSmEmpresa);
    ~TLote();

    const TBdOrden Bd;
    TAplicacion App;
    rtl::SDatabase Db;
    TQNmPncorDmr Servidor;
    /// The network server, when the batch uses one; Db and Servidor then stay unused.
    std::unique_ptr<rtl::IAppServer> Remoto;
    TDtmGnLibre Lib;
    TDtmNmPncor Gen;
    std::unique_ptr<TFrmNmPneps> Forma;

private:
    void iniciar(rtl::IAppServer &pServidor, qint16 pSmEmpresa, const QString &pStNombre);
};
