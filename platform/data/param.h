#pragma once

#include "platform/core/datetime.h"
#include "platform/core/variant.h"
#include "platform/data/fieldtype.h"

#include <QString>

namespace rtl {

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

/// A statement parameter: name, declared data type, direction and value. The value
/// is kept as assigned and converted to the declared type when it is bound.
/// Typed setters declare the matching type when none was declared.
class TParam
{
public:
    TParam() = default;
    explicit TParam(QString name, TFieldType dataType = TFieldType::ftUnknown,
                    TParamType paramType = TParamType::ptInput);

    const QString &Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }
    TParamType ParamType() const { return m_paramType; }
    void SetParamType(TParamType type) { m_paramType = type; }

    const Variant &Value() const { return m_value; }
    void SetValue(const Variant &value) { m_value = value; }
    /// Empty (never assigned) or null.
    bool IsNull() const { return m_value.isClear(); }
    void Clear() { m_value = Variant::Null(); }

    QString AsString() const { return VarToStr(m_value); }
    qint32 AsInteger() const { return IsNull() ? 0 : m_value.toInteger(); }
    double AsFloat() const { return IsNull() ? 0.0 : m_value.toDouble(); }
    TDateTime AsDateTime() const { return IsNull() ? TDateTime(0) : m_value.toDate(); }
    bool AsBoolean() const { return IsNull() ? false : m_value.toBoolean(); }

    void SetAsString(const QString &value);
    void SetAsSmallInt(qint16 value);
    void SetAsInteger(qint32 value);
    void SetAsLargeInt(qint64 value);
    void SetAsFloat(double value);
    void SetAsDate(TDateTime value);
    void SetAsDateTime(TDateTime value);
    void SetAsBoolean(bool value);

    bool operator==(const TParam &) const = default;

private:
    void declarar(TFieldType type);

    QString m_name;
    TFieldType m_dataType = TFieldType::ftUnknown;
    TParamType m_paramType = TParamType::ptInput;
    Variant m_value;
};

} // namespace rtl
