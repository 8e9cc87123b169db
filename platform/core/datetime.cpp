/*
 * Converts between TDateTime and calendar or clock parts, Qt's types and the stored text. Most
 * readings go through aMarca, which rounds to whole milliseconds and splits the value into a day
 * number and a time, so the decoders work on integers. Encoding adds up days or milliseconds and
 * converts to double at the end; the Try forms report a bad part by returning false, and the plain
 * forms raise instead.
 */
#include "platform/core/datetime.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <cmath>

namespace rtl {

namespace {

// Days from 1 January 0001 to day zero, the value the platform's date coding subtracts.
constexpr qint64 DateDelta = 693594;

struct Marca
{
    qint64 dia; // days since 1 January 0001 (day 1)
    qint64 ms;  // milliseconds since midnight
};

// Rounding comes before the split, so 0.9999999999 becomes day 1 at 00:00 and not 24:00. Division
// cuts toward zero and the time uses the absolute value: -1.25 is -108000000 ms, giving day -1 and
// 21600000 ms, 06:00.
Marca aMarca(TDateTime value)
{
    const auto total = static_cast<qint64>(std::llround(value * double(MSecsPerDay)));
    return {DateDelta + total / MSecsPerDay, std::llabs(total) % MSecsPerDay};
}

} // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    static constexpr int dias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : dias[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime &result)
{
    if (year < MinYear || year > MaxYear || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    qint64 d = day;
    for (int m = 1; m < month; ++m)
        d += DaysInMonth(year, m);
    const qint64 y = year - 1;
    // Days of the complete years before this one, with their leap days. For 1 January 1900, y is
    // 1899 and d becomes 1 + 693135 + 474 - 18 + 4 = 693596, which gives 2. On failure result is
    // left as it was.
    d += y * 365 + y / 4 - y / 100 + y / 400;
    result = double(d - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(T("Argumento inválido para codificar una fecha: %1-%2-%3").arg(year).arg(month).arg(day));
    return r;
}

void DecodeDate(TDateTime value, quint16 &year, quint16 &month, quint16 &day)
{
    qint64 t = aMarca(value).dia;
    // Days before 1 January 0001 have no calendar date here and give three zeros.
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    // Gregorian cycles of 400, 100, 4 and 1 years.
    constexpr qint64 D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    // Counting from 0 makes the divisions below yield complete cycles.
    --t;
    qint64 y = 1;
    y += (t / D400) * 400;
    t %= D400;
    qint64 i = t / D100;
    qint64 d = t % D100;
    // The last day of a 400-year cycle falls past its four centuries, each taken as 36524 days, so
    // it is handed back to the fourth. 31 December 2000 leaves 146096, which gives i = 4 and d =
    // 0, corrected to 3 and 36524.
    if (i == 4) {
        --i;
        d += D100;
    }
    y += i * 100;
    y += (d / D4) * 4;
    d %= D4;
    i = d / D1;
    d %= D1;
    // The same for the last day of a leap year: 1460 / 365 is 4, corrected to 3 with d = 365, the
    // 366th day.
    if (i == 4) {
        --i;
        d += D1;
    }
    y += i;
    int m = 1;
    while (true) {
        const int dm = DaysInMonth(int(y), m);
        if (d < dm)
            break;
        d -= dm;
        ++m;
    }
    year = quint16(y);
    month = quint16(m);
    day = quint16(d + 1);
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // The parts are summed as integers and divided once, so aMarca's rounding gets the same
    // millisecond back.
    result = double((qint64(hour) * 3600000 + qint64(min) * 60000 + qint64(sec) * 1000 + msec)) / double(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r = 0;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(T("Argumento inválido para codificar una hora: %1:%2:%3.%4").arg(hour).arg(min).arg(sec).arg(msec));
    return r;
}

void DecodeTime(TDateTime value, quint16 &hour, quint16 &min, quint16 &sec, quint16 &msec)
{
    qint64 ms = aMarca(value).ms;
    hour = quint16(ms / 3600000);
    ms %= 3600000;
    min = quint16(ms / 60000);
    ms %= 60000;
    sec = quint16(ms / 1000);
    msec = quint16(ms % 1000);
}

int DayOfTheWeek(TDateTime value)
{
    // Day 1 of year 1 was a Monday.
    const qint64 d = aMarca(value).dia;
    // The remainder takes the sign of the dividend, so 7 is added to keep days before year 1 in
    // range. Day zero, 693594, leaves 5 and gives 6, Saturday.
    return int(((d - 1) % 7 + 7) % 7) + 1;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return double(aMarca(value).ms) / double(MSecsPerDay); }

TDateTime FromQDate(const QDate &value) { return double(QDate(1899, 12, 30).daysTo(value)); }

QDate ToQDate(TDateTime value) { return QDate(1899, 12, 30).addDays(aMarca(value).dia - DateDelta); }

TDateTime FromQDateTime(const QDateTime &value) { return FromQDateTime(value.date(), value.time()); }

TDateTime FromQDateTime(const QDate &date, const QTime &time)
{
    const double dia = FromQDate(date);
    const double frac = double(time.msecsSinceStartOfDay()) / double(MSecsPerDay);
    // Before day zero the time is subtracted, the form aMarca reads: 29 December 1899 at 06:00 is
    // -1 - 0.25 = -1.25.
    return dia >= 0 ? dia + frac : dia - frac;
}

QDateTime ToQDateTime(TDateTime value)
{
    const Marca m = aMarca(value);
    // A calendar date and time, not an instant: in local time a midnight that a change of clocks skips
    // would move to another hour.
    return QDateTime(QDate(1899, 12, 30).addDays(m.dia - DateDelta), QTime::fromMSecsSinceStartOfDay(int(m.ms)), Qt::UTC);
}

TDateTime Now() { return FromQDateTime(QDateTime::currentDateTime()); }

TDateTime Date() { return FromQDate(QDate::currentDate()); }

QString SqlDateTimeText(TDateTime value)
{
    const QDateTime dt = ToQDateTime(value);
    // The milliseconds tested are already rounded, so 2.5 gives "1900-01-01 12:00:00" with no
    // fraction.
    return dt.time().msec() == 0 ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                 : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace rtl
