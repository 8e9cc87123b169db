#pragma once

#include "platform/core/datetime.h"

#include <QList>
#include <QString>

#include <compare>
#include <variant>

namespace rtl {

/// The platform's tagged value: empty (never assigned), null, boolean, the
/// integer widths, float, date, text and array of variants.
/// Conversions raise EVariantTypeCastError when the value does not convert.
class Variant
{
public:
    enum class Kind { Empty, Null, Boolean, Byte, SmallInt, Word, Integer, Int64, Double, Date, String, Array };

    Variant() = default;
    Variant(bool v) : m_kind(Kind::Boolean), m_valor(v) {}
    Variant(quint8 v) : m_kind(Kind::Byte), m_valor(qint64(v)) {}
    Variant(qint16 v) : m_kind(Kind::SmallInt), m_valor(qint64(v)) {}
    Variant(quint16 v) : m_kind(Kind::Word), m_valor(qint64(v)) {}
    Variant(qint32 v) : m_kind(Kind::Integer), m_valor(qint64(v)) {}
    Variant(qint64 v) : m_kind(Kind::Int64), m_valor(v) {}
    Variant(double v) : m_kind(Kind::Double), m_valor(v) {}
    Variant(long double v) : m_kind(Kind::Double), m_valor(double(v)) {}
    Variant(const QString &v) : m_kind(Kind::String), m_valor(v) {}
    Variant(const char16_t *v) : m_kind(Kind::String), m_valor(QString::fromUtf16(v)) {}
    // A narrow literal would otherwise become a Boolean through the pointer.
    Variant(const char *) = delete;
    Variant(const QList<Variant> &v) : m_kind(Kind::Array), m_valor(v) {}
    Variant(std::initializer_list<Variant> v) : m_kind(Kind::Array), m_valor(QList<Variant>(v)) {}

    static Variant Null();
    static Variant fromDate(TDateTime v);

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == Kind::Empty; }
    bool isNull() const { return m_kind == Kind::Null; }
    /// Empty or null.
    bool isClear() const { return isEmpty() || isNull(); }
    bool isInteger() const;
    /// Integer kinds and float; dates and booleans are not numbers here.
    bool isNumeric() const { return isInteger() || m_kind == Kind::Double; }
    bool isString() const { return m_kind == Kind::String; }
    bool isDate() const { return m_kind == Kind::Date; }
    bool isArray() const { return m_kind == Kind::Array; }

    /// Number: text read with the locale's decimal separator; empty gives 0.
    double toDouble() const;
    /// Date: numbers as day counts, text read with the short date format
    /// (and an optional time); empty gives day zero.
    TDateTime toDate() const;
    /// 32-bit integer: floats and numeric text rounded half to even.
    qint32 toInteger() const;
    qint64 toInt64() const;
    bool toBoolean() const;
    /// Text: numbers in the general float form, dates as short date and time,
    /// booleans as "True"/"False", empty as "". Null does not convert.
    QString toString() const;

    /// The text of a String variant, to read or change where it stands; null for other kinds.
    QString *textIf() { return m_kind == Kind::String ? &std::get<QString>(m_valor) : nullptr; }
    const QString *textIf() const { return m_kind == Kind::String ? &std::get<QString>(m_valor) : nullptr; }

    const QList<Variant> &toArray() const;
    QList<Variant> &array();

    /// Same kind and same value (arrays element by element).
    bool operator==(const Variant &other) const;

    /// Name of the kind, for messages.
    static QString kindName(Kind k);

private:
    Variant(Kind k) : m_kind(k) {}
    [[noreturn]] void sinConversion(Kind destino) const;

    Kind m_kind = Kind::Empty;
    std::variant<std::monostate, bool, qint64, double, QString, QList<Variant>> m_valor;
};

/// Text of a variant where null gives "" instead of an error.
QString VarToStr(const Variant &v);

/// Platform ordering: numbers and dates by value (dates as day counts), texts as
/// text, a text against a number read as a number. Null, arrays, and texts that do
/// not read as numbers against numbers are unordered.
std::partial_ordering VarCompare(const Variant &a, const Variant &b);

} // namespace rtl

// Neither the kind nor the values it holds (numbers, QString, QList) point into
// the variant itself, so containers may move it as plain bytes.
Q_DECLARE_TYPEINFO(rtl::Variant, Q_RELOCATABLE_TYPE);
