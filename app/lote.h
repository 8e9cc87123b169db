#pragma once

#include "app/bdorden.h"
#include "forms/sesionmodulo.h"
#include "framework/aplicacion.h"
#include "platform/core/codepage.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"

#include <memory>

class TDtmGnLibre;
class TDtmNmPncor;
class TFrmNmPneps;

/// What a batch command works with, made as the module makes it: the database
/// (SQLite or PostgreSQL), the in-process application server over it, and the session
/// (the library, the generator and the process form, whose checks and messages the batch uses).
struct TLote
{
    /// Raises, naming the database, when it cannot be read, and when the company is
    /// not one of GN_EMPRE (the form would quietly take the first one). pPaginaCodigos is
    /// the flat file's.
    TLote(const TBdOrden &pBd, qint16 pSmEmpresa, const rtl::TCodePage &pPaginaCodigos);
    /// Over a network application server instead, signed in already; pStNombre names it in messages.
    TLote(std::unique_ptr<rtl::IAppServer> pRemoto, const QString &pStNombre, qint16 pSmEmpresa,
          const rtl::TCodePage &pPaginaCodigos);
    ~TLote();

    const TBdOrden Bd;
    TAplicacion App;
    rtl::SDatabase Db;
    TQNmPncorDmr Servidor;
    /// The network server, when the batch uses one; Db and Servidor then stay unused.
    std::unique_ptr<rtl::IAppServer> Remoto;
    /// Last: its objects go before the servers they read from.
    TSesionModulo Sesion{App};

    TDtmGnLibre &Lib() const { return *Sesion.DtmGnLibre(); }
    TDtmNmPncor &Gen() const { return *Sesion.DtmNmPncor(); }
    TFrmNmPneps &Forma() const { return *Sesion.FrmNmPneps(); }

private:
    void iniciar(rtl::IAppServer &pServidor, qint16 pSmEmpresa, const QString &pStNombre, const rtl::TCodePage &pPaginaCodigos);
};
