/*
 * Implements the typed setters of a parameter: each first offers its type to declarar, then stores
 * the value as given.
 */
#include "platform/data/param.h"

namespace rtl {

TParam::TParam(QString name, TFieldType dataType, TParamType paramType)
    : m_name(std::move(name)), m_dataType(dataType), m_paramType(paramType)
{
}

void TParam::declarar(TFieldType type)
{
    // A type already declared wins. SetAsInteger on an ftFloat parameter keeps ftFloat and stores
    // the integer; likewise, the first typed setter fixes the type for later ones.
    if (m_dataType == TFieldType::ftUnknown)
        m_dataType = type;
}

void TParam::SetAsString(const QString &value)
{
    declarar(TFieldType::ftString);
    m_value = value;
}

void TParam::SetAsSmallInt(qint16 value)
{
    declarar(TFieldType::ftSmallint);
    m_value = value;
}

void TParam::SetAsInteger(qint32 value)
{
    declarar(TFieldType::ftInteger);
    m_value = value;
}

void TParam::SetAsLargeInt(qint64 value)
{
    declarar(TFieldType::ftLargeint);
    m_value = value;
}

void TParam::SetAsFloat(double value)
{
    declarar(TFieldType::ftFloat);
    m_value = value;
}

void TParam::SetAsDate(TDateTime value)
{
    declarar(TFieldType::ftDate);
    // Stored the same way as in SetAsDateTime; the declared type is what tells the two apart.
    m_value = Variant::fromDate(value);
}

void TParam::SetAsDateTime(TDateTime value)
{
    declarar(TFieldType::ftDateTime);
    m_value = Variant::fromDate(value);
}

void TParam::SetAsBoolean(bool value)
{
    declarar(TFieldType::ftBoolean);
    m_value = value;
}

} // namespace rtl
