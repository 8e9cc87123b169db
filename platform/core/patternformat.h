#pragma once

#include "platform/core/datetime.h"

#include <QString>

namespace rtl {

/// Formats a number with a pattern of the platform's number formatting:
/// "0" and "#" digit places, "." the decimal point and "," thousands grouping
/// (both written with the locale's separators), "E+"/"E-"/"e+"/"e-" exponent,
/// literals in single or double quotes, and up to three ";" sections for
/// positive, negative and zero values. Rounds half away from zero at the
/// precision shown. An empty pattern gives the general form (FloatToStr).
QString FormatFloat(const QString &format, long double value);

/// Formats a date-time with the platform's date patterns: d dd ddd dddd ddddd
/// dddddd, m mm mmm mmmm (minutes right after an hour token), yy yyyy, h hh,
/// n nn, s ss, z zzz, am/pm a/p ampm, c, t tt, "/" the locale's date separator,
/// ":" the locale's time separator, quoted literals. Tokens in any letter case.
QString FormatDateTime(const QString &format, TDateTime value);

/// Short date, then the long time when the value has a time of day.
QString DateTimeToStr(TDateTime value);
QString DateToStr(TDateTime value);

} // namespace rtl
