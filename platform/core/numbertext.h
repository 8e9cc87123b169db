#pragma once

#include <QString>

#include <array>

namespace rtl {

/// Reads a decimal number: optional blanks, sign, digits with at most one
/// locale decimal separator, optional exponent (E or e), optional blanks.
/// No thousands separators. False for anything else, empty text included.
bool TryStrToFloat(const QString &text, long double &value, QChar decimalSeparator);
bool TryStrToFloat(const QString &text, long double &value);
/// As TryStrToFloat; raises EConvertError naming the text.
long double StrToFloat(const QString &text);

/// Reads a decimal integer (optional blanks and sign). False on overflow or other text.
bool TryStrToInt(const QString &text, qint64 &value);
/// Raises EConvertError naming the text when it is not a decimal 32-bit integer.
int StrToInt(const QString &text);

/// Room for the decimal text of any 64-bit integer.
using TDigitosEntero = std::array<char16_t, 20>;
/// The decimal text of `value`, with a minus sign when negative, written into
/// `buffer`: for loops that run once per record and must not allocate.
QStringView IntToStr(qint64 value, TDigitosEntero &buffer);

/// General float-to-text form: up to `precision` significant digits (15 by
/// default), no thousands grouping, the locale's decimal separator, exponent
/// form ("1,5E20", "1E-5") only when the exponent is below -5 or reaches the precision.
QString FloatToStr(long double value, int precision = 15);
QString FloatToStr(long double value, int precision, QChar decimalSeparator);

} // namespace rtl
