#pragma once

#include "platform/core/variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace rtl {
class SClientDataSet;
class SQuery;
class TDataSet;
class TParams;
} // namespace rtl

/// Helpers on datasets and on the SQL text behind them. Keyword searches are
/// plain text searches in upper case: first occurrence, not bounded by words,
/// one blank between the words of "GROUP BY" and "ORDER BY".
class TGnConsultas
{
public:
    /// Looks a dataset up by the name of its owner and its own name; nullptr
    /// when there is none.
    using TBuscarComponente = std::function<rtl::TDataSet *(const QString &pStPropietario, const QString &pStNombre)>;

    /// The command text from the first "WHERE" up to, not including, the first
    /// "GROUP BY" or "ORDER BY" of the text, whichever comes first (to the end
    /// when there is neither); empty without "WHERE" or when that keyword comes
    /// before the "WHERE".
    static QString SentenciaWhere(const rtl::SClientDataSet &pQry);
    /// The same cut on any text.
    static QString SentenciaWhere(const QString &pStTexto);

    /// Closes pQuery, drops its sort order (the text before the first "ORDER
    /// BY", kept as one line), adds the line " ORDER BY " + pStFiltro when
    /// pStFiltro is not blank, and opens it. Errors of the open pass on.
    static void VerOrden(rtl::SQuery &pQuery, const QString &pStFiltro);

    /// Re-runs the dataset with parameter i set to value i (empty or null values
    /// leave theirs), converted by the parameter's declared type. Skipped, except
    /// for the move to the first record, when the dataset is open, the list is
    /// not empty and every value equals its parameter's current one; pBoForzar
    /// re-runs anyway. Raises "No se ha asignado el parámetro %d de la consulta
    /// %s" for an input parameter left null (the dataset stays closed), and
    /// rtl::EDatabaseError for more values than parameters.
    static void ReConsultar(rtl::SClientDataSet &pDataset, const QList<rtl::Variant> &pValores);
    static void ReConsultar(rtl::SQuery &pDataset, const QList<rtl::Variant> &pValores);
    static void ReConsultar(rtl::SClientDataSet &pDataset, const QList<rtl::Variant> &pValores, bool pBoForzar);
    static void ReConsultar(rtl::SQuery &pDataset, const QList<rtl::Variant> &pValores, bool pBoForzar);

    /// The platform has no tree of components owned by the application object:
    /// the caller says who owns pDataset (pStPropietario) and how to look a
    /// component up in it (pBuscar). An owner whose name holds "_" is searched
    /// for a dataset named like pDataset: the result is what pBuscar answers, or
    /// nullptr without pBuscar (that owner is not known). Any other owner, or no
    /// owner, gives pDataset itself.
    static rtl::TDataSet *BuscarDataset(rtl::TDataSet *pDataset, const QString &pStPropietario = {},
                                        const TBuscarComponente &pBuscar = {});

    /// Zero-based position of the first of Columnas (the field names of a grid's
    /// columns, in order) equal to NomCampo, letter case included; -1 when none.
    static int NumeroColumna(const QStringList &Columnas, const QString &NomCampo);

private:
    static void reConsultar(rtl::TDataSet &pDataset, rtl::TParams &pParams, const QList<rtl::Variant> &pValores,
                            bool pBoForzar);
};
