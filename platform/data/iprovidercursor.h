#pragma once

#include "platform/core/variant.h"
#include "platform/data/fielddef.h"

#include <QList>

namespace rtl {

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
};

} // namespace rtl
