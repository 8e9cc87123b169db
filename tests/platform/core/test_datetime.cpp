/*
 * Pins the number scale of dates, in which 30 December 1899 is day 0 and the time of day is the
 * fraction. Dates and times are encoded and decoded again, impossible parts must throw, and a Qt
 * date and time must survive the trip to a number and back.
 */
#include "platform/core/datetime.h"
#include "platform/core/exception.h"

#include <gtest/gtest.h>

using namespace rtl;

struct CasoFecha
{
    int a, m, d;
    double dias;
};

class Fechas : public testing::TestWithParam<CasoFecha>
{
};

TEST_P(Fechas, CodificaYDecodifica)
{
    const auto c = GetParam();
    EXPECT_DOUBLE_EQ(EncodeDate(c.a, c.m, c.d), c.dias);
    quint16 a, m, d;
    DecodeDate(c.dias, a, m, d);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
}

// 1900 is not a leap year, so 1 March is 2 + 31 + 28 = 61. Days before the zero day are negative.
INSTANTIATE_TEST_SUITE_P(DiaCero, Fechas,
                         testing::Values(CasoFecha{1899, 12, 30, 0}, CasoFecha{1899, 12, 29, -1}, CasoFecha{1900, 1, 1, 2},
                                         CasoFecha{1900, 3, 1, 61}, CasoFecha{2000, 2, 29, 36585}, CasoFecha{2022, 3, 3, 44623},
                                         CasoFecha{1, 1, 1, -693593}, CasoFecha{9999, 12, 31, 2958465}));

TEST(Fechas, PartesInvalidasFallan)
{
    EXPECT_THROW(EncodeDate(2013, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2013, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2013, 1, 0), EConvertError);
}

TEST(Horas, CodificaYDecodifica)
{
    const TDateTime t = EncodeTime(10, 0, 59, 800);
    quint16 h, n, s, z;
    DecodeTime(44623 + t, h, n, s, z);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(s, 59);
    EXPECT_EQ(z, 800);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    // A negative value's fraction counts forward from the start of its day.
    DecodeTime(-1.25, h, n, s, z);
    // A quarter of a day is 6 hours, so -1.25 is 06:00 on day -1, not 18:00 on the day before.
    EXPECT_EQ(h, 6);
}

TEST(Fechas, ConversionConQt)
{
    const QDateTime q(QDate(2022, 3, 3), QTime(18, 30));
    const TDateTime v = FromQDateTime(q);
    // 18:30 is 18.5 of the 24 hours of day 44623.
    EXPECT_DOUBLE_EQ(v, 44623.0 + 18.5 / 24);
    EXPECT_EQ(ToQDateTime(v), q);
    EXPECT_EQ(DayOfTheWeek(44623), 4); // a Thursday
}
