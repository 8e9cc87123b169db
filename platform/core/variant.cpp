/*
 * Converts and compares a tagged value. The kind tag decides which alternative of the storage is
 * read, and the five integer kinds share the qint64 one, so tag and stored alternative must agree
 * or std::get throws. A scalar conversion switches on the tag, returns as soon as it has a result,
 * and otherwise breaks out to sinConversion, which throws. VarCompare rests on these conversions
 * and turns their exception into an unordered result.
 */
#include "platform/core/variant.h"

#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/core/numbertext.h"
#include "platform/core/patternformat.h"
#include "platform/core/text.h"

#include <cmath>
#include <limits>

namespace rtl {

Variant Variant::Null() { return Variant(Kind::Null); }

Variant Variant::fromDate(TDateTime v)
{
    Variant r(Kind::Date);
    r.m_valor = v;
    return r;
}

bool Variant::isInteger() const
{
    switch (m_kind) {
    case Kind::Byte:
    case Kind::SmallInt:
    case Kind::Word:
    case Kind::Integer:
    case Kind::Int64:
        return true;
    default:
        return false;
    }
}

QString Variant::kindName(Kind k)
{
    switch (k) {
    case Kind::Empty: return QStringLiteral("Empty");
    case Kind::Null: return QStringLiteral("Null");
    case Kind::Boolean: return QStringLiteral("Boolean");
    case Kind::Byte: return QStringLiteral("Byte");
    case Kind::SmallInt: return QStringLiteral("SmallInt");
    case Kind::Word: return QStringLiteral("Word");
    case Kind::Integer: return QStringLiteral("Integer");
    case Kind::Int64: return QStringLiteral("Int64");
    case Kind::Double: return QStringLiteral("Double");
    case Kind::Date: return QStringLiteral("Date");
    case Kind::String: return QStringLiteral("String");
    case Kind::Array: return QStringLiteral("Array");
    }
    return {};
}

void Variant::sinConversion(Kind destino) const
{
    QString valor;
    if (m_kind == Kind::String)
        valor = T(" '%1'").arg(std::get<QString>(m_valor));
    // The three-argument arg fills its places in one pass, so a "%3" inside the quoted text stays
    // as it is.
    throw EVariantTypeCastError(T("No se puede convertir la variante de tipo (%1%2) al tipo (%3)")
                                    .arg(kindName(m_kind), valor, kindName(destino)));
}

double Variant::toDouble() const
{
    switch (m_kind) {
    case Kind::Empty: return 0;
    // True counts as -1, here and in toInt64, so VarCompare places True below 0.
    case Kind::Boolean: return std::get<bool>(m_valor) ? -1 : 0;
    case Kind::Double:
    case Kind::Date: return std::get<double>(m_valor);
    case Kind::String: {
        long double v = 0;
        if (TryStrToFloat(std::get<QString>(m_valor), v))
            return double(v);
        break;
    }
    default:
        // Null and Array also land in this default; isInteger keeps them away from the qint64 read
        // and they end in the error.
        if (isInteger())
            return double(std::get<qint64>(m_valor));
        break;
    }
    sinConversion(Kind::Double);
}

TDateTime Variant::toDate() const
{
    switch (m_kind) {
    case Kind::Empty: return 0;
    case Kind::Double:
    case Kind::Date: return std::get<double>(m_valor);
    case Kind::String: {
        TDateTime v = 0;
        if (TryStrToDateTime(std::get<QString>(m_valor), v))
            return v;
        break;
    }
    default:
        if (isInteger())
            return double(std::get<qint64>(m_valor));
        break;
    }
    sinConversion(Kind::Date);
}

qint64 Variant::toInt64() const
{
    switch (m_kind) {
    case Kind::Empty: return 0;
    case Kind::Boolean: return std::get<bool>(m_valor) ? -1 : 0;
    case Kind::String: {
        qint64 e = 0;
        // Whole numbers are tried first because a double has 53 bits of precision:
        // "9007199254740993" read as a float would come back as 9007199254740992.
        if (TryStrToInt(std::get<QString>(m_valor), e))
            return e;
        long double v = 0;
        // The limit lies just under the qint64 maximum of about 9.22e18, which keeps the cast
        // defined; NaN fails the comparison and goes to the error.
        if (TryStrToFloat(std::get<QString>(m_valor), v) && std::fabs(v) < 9.2e18L)
            return qint64(std::nearbyint(double(v)));
        break;
    }
    case Kind::Double:
    case Kind::Date: {
        const double v = std::get<double>(m_valor);
        // 2.5 gives 2 and 3.5 gives 4. Infinity and NaN must not reach the cast, whose result
        // would be undefined.
        if (std::isfinite(v) && std::fabs(v) < 9.2e18)
            return qint64(std::nearbyint(v)); // default rounding mode: half to even
        break;
    }
    default:
        if (isInteger())
            return std::get<qint64>(m_valor);
        break;
    }
    sinConversion(Kind::Int64);
}

qint32 Variant::toInteger() const
{
    // Rounding comes before the range check: 2147483647.5 becomes 2147483648 and raises. Text that
    // is no number raises inside toInt64, so that message names Int64 as the target.
    const qint64 v = m_kind == Kind::Int64 ? std::get<qint64>(m_valor) : toInt64();
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        sinConversion(Kind::Integer);
    return qint32(v);
}

bool Variant::toBoolean() const
{
    switch (m_kind) {
    case Kind::Empty: return false;
    case Kind::Boolean: return std::get<bool>(m_valor);
    case Kind::String: {
        // The words are matched first, in any letter case and with blanks around them; other text
        // must read as a number, where "0" is False and "2" is True.
        const QString s = Trim(std::get<QString>(m_valor)).toLower();
        if (s == u"true")
            return true;
        if (s == u"false")
            return false;
        long double v = 0;
        if (TryStrToFloat(s, v))
            return v != 0;
        break;
    }
    case Kind::Double:
    case Kind::Date: return std::get<double>(m_valor) != 0;
    default:
        if (isInteger())
            return std::get<qint64>(m_valor) != 0;
        break;
    }
    sinConversion(Kind::Boolean);
}

QString Variant::toString() const
{
    switch (m_kind) {
    case Kind::Empty: return {};
    case Kind::Boolean: return std::get<bool>(m_valor) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Double: return FloatToStr(std::get<double>(m_valor));
    case Kind::Date: return DateTimeToStr(std::get<double>(m_valor));
    case Kind::String: return std::get<QString>(m_valor);
    default:
        // Null and Array raise; VarToStr catches the null case beforehand for callers that want
        // "".
        if (isInteger())
            return QString::number(std::get<qint64>(m_valor));
        break;
    }
    sinConversion(Kind::String);
}

const QList<Variant> &Variant::toArray() const
{
    if (m_kind != Kind::Array)
        sinConversion(Kind::Array);
    return std::get<QList<Variant>>(m_valor);
}

QList<Variant> &Variant::array()
{
    if (m_kind != Kind::Array)
        sinConversion(Kind::Array);
    // The reference leads into this variant, so changes to the list take effect in place; it dies
    // once the variant is given another kind.
    return std::get<QList<Variant>>(m_valor);
}

bool Variant::operator==(const Variant &other) const
{
    // Kinds must match, so an Integer 1 and an Int64 1 differ here although both store the same
    // qint64; VarCompare finds them equivalent.
    return m_kind == other.m_kind && m_valor == other.m_valor;
}

QString VarToStr(const Variant &v) { return v.isNull() ? QString() : v.toString(); }

namespace {
std::partial_ordering compararNumeros(double a, double b) { return a <=> b; }
} // namespace

std::partial_ordering VarCompare(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull() || a.isArray() || b.isArray())
        return std::partial_ordering::unordered;
    if (a.isString() && b.isString())
        return a.toString().compare(b.toString()) <=> 0;
    if (a.isEmpty() && b.isEmpty())
        return std::partial_ordering::equivalent;
    // Empty stands for "" against a text. Without these two branches it would count as 0 and be
    // unordered against a text such as "abc".
    if (a.isEmpty() && b.isString())
        return QString().compare(b.toString()) <=> 0;
    if (b.isEmpty() && a.isString())
        return a.toString().compare(QString()) <=> 0;
    try {
        return compararNumeros(a.toDouble(), b.toDouble());
    } catch (const EVariantTypeCastError &) {
        return std::partial_ordering::unordered;
    }
}

} // namespace rtl
