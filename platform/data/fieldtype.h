#pragma once

#include <QString>

namespace rtl {

/// Data type of a field or parameter. ftString is variable-length text and
/// ftFixedChar fixed-width text (values kept without trailing blanks); ftMemo is
/// text without a size limit; ftBlob bytes, held as text of one character per byte.
enum class TFieldType {
    ftUnknown,
    ftString,
    ftFixedChar,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftFloat,
    ftDate,
    ftDateTime,
    ftMemo,
    ftBlob,
    ftBoolean,
};

/// Name of the type, for messages ("ftInteger").
QString FieldTypeName(TFieldType type);

bool IsTextType(TFieldType type);
bool IsIntegerType(TFieldType type);

} // namespace rtl
