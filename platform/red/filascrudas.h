#pragma once

#include "platform/core/variant.h"
#include "platform/data/iprovidercursor.h"

#include <QByteArray>
#include <QList>

#include <string>
#include <vector>

namespace rtl {

/// Rows in the compact form of a packet's `crudo` bytes: per value one byte of
/// kind, then its payload as SSqlCursor's spool keeps it. The server writes them
/// straight from its spool's values and the client reads them back without a
/// message per value.
class TFilasCrudas
{
public:
    /// Appends one row.
    static void Poner(std::string &pDestino, const TValorCrudo *pValores, int pInCampos);
    static void Poner(std::string &pDestino, const QList<Variant> &pFila);

    /// Checks `pInFilas` rows (at least one) of `pInCampos` values each (at least one), filling exactly `pBytes`, every
    /// kind known and every integer within its kind; returns where each row starts.
    /// Raises EDatabaseError saying what is wrong.
    static std::vector<qsizetype> Revisar(QByteArrayView pBytes, qint64 pInFilas, int pInCampos);

    /// The value at `p` (checked by Revisar), `p` moved past it.
    static void Leer(const char *&p, TValorCrudo &pValor);
    static Variant Variante(const TValorCrudo &pValor);
};

} // namespace rtl
