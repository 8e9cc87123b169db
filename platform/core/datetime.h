#pragma once

#include <QtGlobal>
#include <QDate>
#include <QDateTime>

namespace rtl {

/// Days since 30 December 1899 (day zero) with the time of day as the fraction.
/// For negative values the fraction counts forward from the start of the day
/// (-1.25 is 29 December 1899, 06:00), as in the OLE Automation date.
using TDateTime = double;

inline constexpr qint64 MSecsPerDay = 86400000;
inline constexpr int MinYear = 1;
inline constexpr int MaxYear = 9999;

bool IsLeapYear(int year);
/// Days of month 1-12 of the year; 0 for a month outside that range.
int DaysInMonth(int year, int month);

/// Builds a date (proleptic Gregorian). Raises EConvertError for a part out of range.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime &result);
void DecodeDate(TDateTime value, quint16 &year, quint16 &month, quint16 &day);

/// Builds a time of day (0 <= result < 1). Raises EConvertError for a part out of range.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result);
void DecodeTime(TDateTime value, quint16 &hour, quint16 &min, quint16 &sec, quint16 &msec);

/// Day 1 = Monday ... 7 = Sunday.
int DayOfTheWeek(TDateTime value);

/// Whole day part (cut toward zero) and time-of-day part.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

TDateTime Now();
TDateTime Date();

/// Conversions with Qt's types. A value out of Qt's range gives an invalid QDateTime.
QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime &value);
/// A date and a time of day as written, with no time zone in between.
TDateTime FromQDateTime(const QDate &date, const QTime &time);
QDate ToQDate(TDateTime value);
TDateTime FromQDate(const QDate &value);

/// "YYYY-MM-DD HH:MM:SS" with ".zzz" when the milliseconds are not zero: the stored form of a date-time.
QString SqlDateTimeText(TDateTime value);

} // namespace rtl
