#pragma once

#include "platform/core/variant.h"
#include "platform/data/fielddef.h"

#include <QByteArrayView>
#include <QList>

#include <functional>

namespace rtl {

/// One value of a row as a cursor keeps it: a number, or text as UTF-8 bytes.
/// Kind Double and the integer kinds carry Numero (integers also Entero), Date
/// carries Numero as a day count, String carries Texto, Boolean Entero 0 or 1.
struct TValorCrudo
{
    Variant::Kind Tipo = Variant::Kind::Null;
    double Numero = 0;
    qint64 Entero = 0;
    QByteArrayView Texto;
};

/// Rows of one provider request, served by the application server. Every call
/// carries only values, so the cursor can live on the far side of a network.
class IProviderCursor
{
public:
    virtual ~IProviderCursor() = default;

    /// Columns of the rows, known when the request opens.
    virtual QList<TFieldDef> FieldDefs() const = 0;
    /// Total rows of the request, known when it opens.
    virtual qint64 RecordCount() const = 0;
    /// Rows [firstRow, firstRow + maxRows) in order, fewer only at the end; each
    /// row has one value per field definition. Any range may be asked for again.
    virtual QList<QList<Variant>> FetchRows(qint64 firstRow, int maxRows) = 0;

    /// Said by a reader that reads the rows once, in order: the cursor need keep
    /// none to read them again. Rows before the last read can still be asked
    /// for, at whatever that costs then.
    virtual void SoloHaciaAdelante() {}

    /// The same rows straight from the cursor's own storage, for a reader that
    /// takes the values it needs without a variant per value: `fila` is called
    /// once per row with one value per field definition, valid during the call,
    /// and stops the reading by returning false. False, with nothing read, when
    /// the cursor keeps no such rows (over a network, say); the reader then uses
    /// FetchRows.
    using TLectorCrudo = std::function<bool(const TValorCrudo *valores)>;
    virtual bool ReadRaw(qint64 firstRow, int maxRows, const TLectorCrudo &fila)
    {
        (void)firstRow;
        (void)maxRows;
        (void)fila;
        return false;
    }
};

} // namespace rtl
