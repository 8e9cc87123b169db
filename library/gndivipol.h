#pragma once

#include "platform/core/variant.h"
#include "platform/remote/sclientdataset.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rtl {
class SDCOMConnection;
class TDataSet;
} // namespace rtl

/// Names of the political division (country, department, municipality,
/// locality) from the application server.
class TGnDivipol
{
public:
    TGnDivipol();
    TGnDivipol(const TGnDivipol &) = delete;
    TGnDivipol &operator=(const TGnDivipol &) = delete;

    /// Copies of gn_paise and of the three levels of gn_divip, loaded through
    /// provider "DtsPTemporal" by the first LocalQuerys and kept open; each with
    /// its fixed statement and a filter that hides code 0.
    rtl::SClientDataSet QryPais;
    rtl::SClientDataSet QryDpto;
    rtl::SClientDataSet QryMpio;
    rtl::SClientDataSet QryLoca;

    /// The names of a place; "NO EXISTE" for a level not found. NomLoca is empty
    /// for a null locality code, and for a code 0 that is not found. Datasets
    /// already open are searched as they are, whatever connection opened them.
    void LocalQuerys(rtl::SDCOMConnection &DComConnection, const rtl::Variant &Pais, const rtl::Variant &Dpto,
                     const rtl::Variant &Mpio, const rtl::Variant &Loca, QString &NomPais, QString &NomDpto,
                     QString &NomMpio, QString &NomLoca);

    /// Calls the server's "DiviPol" with pValores (nulls sent as 0) and sets
    /// field pCampos[j] of pDataset to answer j as text; pDataset must be in
    /// edit or insert state. A result other than 0 raises rtl::Exception with
    /// the server's message, leaving pDataset untouched; fewer answers than
    /// field names raise rtl::Exception after the fields before.
    static void DiviPol(rtl::SDCOMConnection &pConexion, rtl::TDataSet &pDataset, const QList<rtl::Variant> &pValores,
                        const QStringList &pCampos);
};
