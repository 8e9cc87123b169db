#pragma once

#include "platform/data/params.h"
#include "platform/sql/ssqlcursor.h"

#include <QString>

#include <memory>
#include <optional>

namespace rtl {
class SDatabase;
}

/// Reads the grouped movements in parallel parts, on SQLite and on PostgreSQL. The grouping key
/// starts with (TIP_CONT, COD_CUEN), so ranges of that pair split the ordered
/// result into pieces that follow one another: each part reads its range on a
/// connection and a thread of its own, and the spool holds the parts in order.
/// The ranges come from a sample of the movements, so the parts have about
/// the same number of rows; the result does not depend on them.
///
/// Every part reads the same data. On SQLite the caller's read and the parts' all
/// start while no write can commit (in WAL mode, under the write lock, held only
/// that long); the sample and the ranges are then taken in the caller's read. On
/// PostgreSQL the parts take the snapshot of the caller's transaction (the engine's
/// AbrirPartes), and read with the selection's one company fixed, so that the
/// covering index gives each part its range in the key's order.
class TAgrupacionParalela
{
public:
    /// The grouped statement (TSentenciaAgrupada) split around its condition; empty when the
    /// text is not that statement: built again around the condition found, it must read the same.
    struct TForma
    {
        QString Condicion; ///< the text after WHERE; empty when there is none
    };
    static std::optional<TForma> Reconocer(const QString &pStSql);

    /// The statement of one part: rows whose key is at or after (:CNM_DESDE_T,
    /// :CNM_DESDE_C) when `pBoDesde`, and before (:CNM_HASTA_T, :CNM_HASTA_C) when `pBoHasta`.
    static QString Parte(const TForma &pForma, bool pBoDesde, bool pBoHasta);

    /// Parts to read with (the processors, up to 16); 1 reads every statement whole.
    static int Partes();
    static void SetPartes(int pInPartes);
    /// Movements a selection needs before it is read in parts (20,000); settable for tests.
    static qint64 Minimo();
    static void SetMinimo(qint64 pInMinimo);

    /// The rows of `pStSql`, or null when it cannot be read in parts here (another
    /// statement, an engine that does not read in parts, on SQLite inside a transaction, on
    /// PostgreSQL outside a repeatable read one or over several companies, a WAL database whose write lock is busy, few movements,
    /// keys with nulls): the caller then reads it whole. Raises as SSqlCursor does.
    static std::unique_ptr<rtl::SSqlCursor> Leer(rtl::SDatabase &pDb, const QString &pStSql, const rtl::TParams &pParams,
                                                 const rtl::SSqlCursor::TLatido &pLatido);
};
