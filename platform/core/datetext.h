#pragma once

#include "platform/core/datetime.h"

#include <QString>

namespace rtl {

/// Reads a date in the order of the short date format (day, month, year for
/// the default), parts separated by the locale's date separator, one or two
/// digits for day and month, two or four for the year (a two-digit year falls
/// in the century window). Two parts are day and month in the format's order
/// (month first for year-first formats) and give a date of the current year.
bool TryStrToDate(const QString &text, TDateTime &value);
/// As TryStrToDate; raises EConvertError naming the text.
TDateTime StrToDate(const QString &text);

/// Reads "h:n[:s[.z]]" with the locale's time separator and an optional AM/PM marker.
bool TryStrToTime(const QString &text, TDateTime &value);

/// A date, optionally followed by blanks and a time; or a time alone.
bool TryStrToDateTime(const QString &text, TDateTime &value);
TDateTime StrToDateTime(const QString &text);

} // namespace rtl
