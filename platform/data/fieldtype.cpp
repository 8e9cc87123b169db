/*
 * Answers questions about field types: the name used in messages, and whether a type belongs to
 * the text or the integer group.
 */
#include "platform/data/fieldtype.h"

namespace rtl {

QString FieldTypeName(TFieldType type)
{
    // Without a default case, a value outside the enumeration falls through to the empty string
    // below.
    switch (type) {
    case TFieldType::ftUnknown: return QStringLiteral("ftUnknown");
    case TFieldType::ftString: return QStringLiteral("ftString");
    case TFieldType::ftFixedChar: return QStringLiteral("ftFixedChar");
    case TFieldType::ftSmallint: return QStringLiteral("ftSmallint");
    case TFieldType::ftInteger: return QStringLiteral("ftInteger");
    case TFieldType::ftLargeint: return QStringLiteral("ftLargeint");
    case TFieldType::ftFloat: return QStringLiteral("ftFloat");
    case TFieldType::ftDate: return QStringLiteral("ftDate");
    case TFieldType::ftDateTime: return QStringLiteral("ftDateTime");
    case TFieldType::ftMemo: return QStringLiteral("ftMemo");
    case TFieldType::ftBlob: return QStringLiteral("ftBlob");
    case TFieldType::ftBoolean: return QStringLiteral("ftBoolean");
    }
    return {};
}

bool IsTextType(TFieldType type)
{
    // ftBlob is left out although its bytes are also held as text, so callers must treat blobs
    // separately.
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftMemo;
}

bool IsIntegerType(TFieldType type)
{
    // ftFloat and ftBoolean do not count as integers.
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftLargeint;
}

} // namespace rtl
