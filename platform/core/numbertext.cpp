/*
 * Converts between text and numbers without depending on the C locale. Reading a float copies the
 * accepted characters into a plain ASCII buffer with "." as the separator, and from_chars converts
 * that buffer. Writing a float takes its rounded decimal digits and places the separator or
 * exponent around them. The overloads without a separator argument take it from the process-wide
 * settings, and the raising versions wrap the ones that return false.
 */
#include "platform/core/numbertext.h"

#include "platform/core/decimaldigits.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace rtl {

bool TryStrToFloat(const QString &text, long double &value, QChar decimalSeparator)
{
    const QString s = Trim(text);
    QByteArray c;
    c.reserve(s.size());
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        c.append(char(s[i++].unicode()));
    int digitos = 0;
    // isDigit() also accepts the digits of other scripts; the limit of 128 keeps to ASCII, so the
    // cast to char loses nothing.
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        c.append(char(s[i++].unicode()));
        ++digitos;
    }
    if (i < s.size() && s[i] == decimalSeparator) {
        c.append('.');
        ++i;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
            c.append(char(s[i++].unicode()));
            ++digitos;
        }
    }
    // A sign or separator alone is refused, while ",5" and "5," pass with one digit.
    if (digitos == 0)
        return false;
    if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
        c.append('e');
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            c.append(char(s[i++].unicode()));
        int exp = 0;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
            c.append(char(s[i++].unicode()));
            ++exp;
        }
        if (exp == 0)
            return false;
    }
    // Leftover characters make the text invalid: with a decimal comma, "1.234,5" stops at the
    // point and is refused.
    if (i != s.size())
        return false;
    // from_chars ignores the C locale; it takes no leading '+'.
    const char *ini = c.constData() + (c.startsWith('+') ? 1 : 0);
    long double v = 0;
    const auto [fin, ec] = std::from_chars(ini, c.constData() + c.size(), v);
    // A number outside the range of long double also ends here, and the caller's variable keeps
    // its former value.
    if (ec != std::errc() || fin != c.constData() + c.size())
        return false;
    value = v;
    return true;
}

bool TryStrToFloat(const QString &text, long double &value)
{
    return TryStrToFloat(text, value, FormatSettings().DecimalSeparator);
}

long double StrToFloat(const QString &text)
{
    long double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError(T("'%1' no es un valor numérico válido").arg(text));
    return v;
}

bool TryStrToInt(const QString &text, qint64 &value)
{
    bool ok = false;
    const QString s = Trim(text);
    // The result goes through a local, so `value` is left alone on failure.
    const qint64 v = s.toLongLong(&ok, 10);
    if (!ok)
        return false;
    value = v;
    return true;
}

int StrToInt(const QString &text)
{
    qint64 v = 0;
    if (!TryStrToInt(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(T("'%1' no es un valor entero válido").arg(text));
    return int(v);
}

QStringView IntToStr(qint64 value, TDigitosEntero &buffer)
{
    // Twenty characters hold the longest case, "-9223372036854775808".
    char c[std::tuple_size_v<TDigitosEntero>];
    const char *const fin = std::to_chars(c, c + sizeof c, value).ptr;
    std::copy(static_cast<const char *>(c), fin, buffer.begin());
    // The view points into the caller's buffer and lasts until that buffer is reused or destroyed;
    // no terminator is written.
    return {buffer.data(), fin - c};
}

QString FloatToStr(long double value, int precision, QChar decimalSeparator)
{
    // NaN is the one value that differs from itself.
    if (value != value)
        return QStringLiteral("NAN");
    if (value == std::numeric_limits<long double>::infinity())
        return QStringLiteral("INF");
    if (value == -std::numeric_limits<long double>::infinity())
        return QStringLiteral("-INF");
    if (precision < 1)
        precision = 1;
    if (precision > 18)
        precision = 18;
    // Whole numbers that fit the precision are their own digits (codes, counts).
    if (precision >= 15 && value == std::trunc(value) && std::fabs(value) < 1e15L)
        return QString::number(static_cast<qint64>(value));
    if (value == 0)
        return QStringLiteral("0");

    DecimalDigits dd = DecimalDigits::of(value);
    dd.roundToSignificant(precision);
    const bool negativo = dd.negative;
    const int exp = dd.exponent - 1; // exponent of the first digit
    const QByteArray &digitos = dd.digits;

    QString r;
    if (negativo)
        r += u'-';
    const QString d = QString::fromLatin1(digitos);
    // With 15 digits of precision, 1.5e20 has digits "15" and exp 20, so it is written "1,5E20"
    // under a decimal comma.
    if (exp >= precision || exp < -5) {
        r += d.left(1);
        if (d.size() > 1)
            r += decimalSeparator + d.mid(1);
        r += u'E' + QString::number(exp);
    } else if (exp < 0) {
        r += u'0';
        r += decimalSeparator;
        // For 0.05 exp is -2, so one zero goes between the separator and the "5".
        r += QString(-exp - 1, u'0') + d;
    } else if (d.size() <= exp + 1) {
        // Trailing zeros were dropped from the digits and are put back here: 1200 at precision 5
        // has digits "12" and exp 3, so two zeros follow.
        r += d + QString(exp + 1 - d.size(), u'0');
    } else {
        r += d.left(exp + 1) + decimalSeparator + d.mid(exp + 1);
    }
    return r;
}

QString FloatToStr(long double value, int precision)
{
    return FloatToStr(value, precision, FormatSettings().DecimalSeparator);
}

} // namespace rtl
