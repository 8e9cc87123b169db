/*
 * Turns numbers and dates into text by pattern: an empty float pattern means the plain FloatToStr
 * text, and DateTimeToStr and DateToStr are FormatDateTime calls with a fixed pattern each.
 */
#include "platform/patternformat.h"

#include "platform/exception.h"
#include "platform/numbertext.h"
#include "platform/text.h"

namespace rtl {

// Provisional: replaced by the full pattern engine.
QString FormatFloat(const QString &format, long double value)
{
    if (format.isEmpty())
        return FloatToStr(value);
    throw Exception(T("FormatFloat: pendiente"));
}

QString FormatDateTime(const QString &, TDateTime)
{
    throw Exception(T("FormatDateTime: pendiente"));
}

QString DateTimeToStr(TDateTime value) { return FormatDateTime(QStringLiteral("c"), value); }

QString DateToStr(TDateTime value) { return FormatDateTime(QStringLiteral("ddddd"), value); }

} // namespace rtl
