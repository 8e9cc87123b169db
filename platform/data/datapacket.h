#pragma once

#include "platform/core/variant.h"
#include "platform/data/fielddef.h"

#include <QList>
#include <QString>

namespace rtl {

/// Fields and rows in the client-dataset XML data packet:
///   <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname=".." fieldtype=".."
///   [WIDTH=".."] [SUBTYPE=".."] [required="true"]/>...</FIELDS><PARAMS/></METADATA>
///   <ROWDATA><ROW NAME="value" .../>...</ROWDATA></DATAPACKET>
/// Field types: "string" (WIDTH; SUBTYPE="FixedChar" for fixed text), "i2", "i4",
/// "i8", "r8", "date" ("YYYYMMDD"), "dateTime" ("YYYYMMDDTHH:MM:SSsss"),
/// "boolean" ("TRUE"/"FALSE"), "bin.hex" with SUBTYPE="Text" for memos (the
/// text itself) or "Binary" for blobs (base64). Numbers use "." as decimal
/// point. A null value is an absent attribute.
struct TDataPacket
{
    QList<TFieldDef> Fields;
    /// One value per field, in field order.
    QList<QList<Variant>> Rows;

    /// Raises EDatabaseError naming what is wrong: XML errors with line and
    /// column, unknown field types, values that do not read as their field's
    /// type, attributes of a row that name no field.
    static TDataPacket FromXml(const QString &xml);
    /// Raises EDatabaseError for text that XML cannot hold (control characters).
    QString ToXml() const;
};

} // namespace rtl
