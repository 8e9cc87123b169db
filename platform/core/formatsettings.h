#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace rtl {

/// Process-wide number and date conventions read by conversions and pattern
/// formatting. Defaults are those of Spanish (Colombia).
struct TFormatSettings
{
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = u'.';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    /// Date order and widths for parsing and the "ddddd" token; d, m and y in any case.
    QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d 'de' mmmm 'de' yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("a. m.");
    QString TimePMString = QStringLiteral("p. m.");
    /// Two-digit years read as the century that puts them within this many years after now - 100.
    int TwoDigitYearCenturyWindow = 50;
    QStringList ShortMonthNames;
    QStringList LongMonthNames;
    QStringList ShortDayNames; ///< Sunday first, as the platform's tables.
    QStringList LongDayNames;

    static TFormatSettings espanolColombia();
};

/// The settings in force in this process. Change them only while no other
/// thread converts or formats.
TFormatSettings &FormatSettings();

} // namespace rtl
