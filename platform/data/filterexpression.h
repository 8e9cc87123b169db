#pragma once

#include "platform/core/variant.h"

#include <QList>
#include <QString>

namespace rtl {

enum class TCompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct TFilterCondition
{
    QString Field;
    TCompareOp Op = TCompareOp::Equal;
    /// Text, a number (Int64 or Double) or a boolean.
    Variant Value;
};

/// A dataset filter: comparisons "FIELD op value" joined by AND, where op is one
/// of = <> < <= > >=, FIELD a name of letters, digits and "_" (any letter case),
/// and value a text in single quotes ('' for a quote inside), a number with "."
/// as decimal point and an optional sign, or TRUE / FALSE. Keywords in any
/// letter case. A record passes when every comparison holds; a null field value
/// fails every comparison.
class TFilterExpression
{
public:
    /// Blank text gives an expression without conditions. Raises EDatabaseError
    /// naming the position (from 1) and what was expected.
    static TFilterExpression Parse(const QString &text);

    const QList<TFilterCondition> &Conditions() const { return m_conditions; }
    bool IsEmpty() const { return m_conditions.isEmpty(); }

    /// `fieldValue op literal`: texts compare as texts (letter case counts),
    /// numbers and dates by value; false for null or unordered values.
    static bool Compare(const Variant &fieldValue, TCompareOp op, const Variant &literal);

private:
    QList<TFilterCondition> m_conditions;
};

} // namespace rtl
