#pragma once

#include "app/formalote.h"
#include "generator/dtmnmpncor.h"
#include "library/dtmgnlibre.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"

/// What a batch command works with, wired as the module wires it: the SQLite
/// database, the in-process application server over it, the library, the
/// generator and the form's part.
struct TLote
{
    TLote(const QString &pStBd, qint16 pSmEmpresa);

    /// Opens the company's record; raises naming the database when it cannot be
    /// read, and when the company is not in GN_EMPRE.
    void AbrirEmpresa();

    const QString Bd;
    rtl::SDatabase Db;
    TQNmPncorDmr Servidor;
    TDtmGnLibre Lib;
    TDtmNmPncor Gen;
    TFormaLote Forma;

private:
    static rtl::SConnectionSettings ajustes(const QString &pStBd);
};
