/*
 * Pins the text that number patterns and date patterns produce, with a shared fixture around each
 * test. The tables each feed a small body that formats one value and compares the whole result:
 * digit places, sign sections, exponents and quoted text for numbers, then tokens and twelve-hour
 * clocks for dates. The plain tests change separators or formats in the global settings before
 * formatting, since the functions read those settings at the time of the call.
 */
#include "common/ajustespordefecto.h"

#include "platform/core/datetime.h"
#include "platform/core/formatsettings.h"
#include "platform/core/patternformat.h"
#include "platform/core/text.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {

using prueba::AjustesPorDefecto;

struct CasoNumero
{
    const char *patron;
    // Where long double is wider than double, 1.005 and 1.005L are different values here, because
    // the first was already rounded to double. Both must still give 1,01.
    long double valor;
    const char *esperado;
};

void PrintTo(const CasoNumero &c, std::ostream *os) { *os << '"' << c.patron << "\" " << double(c.valor); }

class FormatoNumero : public AjustesPorDefecto, public testing::WithParamInterface<CasoNumero>
{
};

// In the digit cases a 0 forces a digit and a # shows one only when needed: #.## writes 0.5 as
// ",5" and 0 as nothing. Before the point, the leftmost 0 also forces the places to its right, so
// 00# gives 005 and #0# gives 05 for 5. Extra integer digits are not cut: 00# writes 12345 in
// full.
TEST_P(FormatoNumero, Escribe)
{
    const auto &c = GetParam();
    // Rounding comes before the sign and the grouping are settled: -0.004 with two decimals loses
    // its minus and gives 0,00, and 999.995 grows to 1.000,00. An empty pattern gives the general
    // form, and so does 1e20 under "0", which comes out as 1E20.
    EXPECT_EQ(FormatFloat(T(c.patron), c.valor), T(c.esperado));
}

// Decimal amounts whose binary value lies just below the half (1.005, 2.675, 0.285)
// must round as written.
INSTANTIATE_TEST_SUITE_P(Digitos, FormatoNumero, testing::Values(
    CasoNumero{"0", 1234, "1234"},
    CasoNumero{"0", -1234, "-1234"},
    CasoNumero{"0", 0.5, "1"},
    CasoNumero{"0", -0.5, "-1"},
    CasoNumero{"0", 2.5, "3"},
    CasoNumero{"0", 12.5L, "13"},
    CasoNumero{"0", 0, "0"},
    CasoNumero{"0", 0.4, "0"},
    CasoNumero{"0", -0.4, "0"},
    CasoNumero{"0.00", 1234, "1234,00"},
    CasoNumero{"0.00", -1234, "-1234,00"},
    CasoNumero{"0.00", 0.5, "0,50"},
    CasoNumero{"0.00", 0, "0,00"},
    CasoNumero{"0.00", 1.005, "1,01"},
    CasoNumero{"0.00", 1.005L, "1,01"},
    CasoNumero{"0.00", -1.005, "-1,01"},
    CasoNumero{"0.00", 2.675, "2,68"},
    CasoNumero{"0.00", 0.285, "0,29"},
    CasoNumero{"0.00", 0.125, "0,13"},
    CasoNumero{"0.00", 0.005L, "0,01"},
    CasoNumero{"0.00", 0.1 + 0.2, "0,30"},
    CasoNumero{"0.00", -0.004, "0,00"},
    CasoNumero{"0.000", 1234.5678L, "1234,568"},
    CasoNumero{"0.00", 1234.5678, "1234,57"},
    CasoNumero{"0.0000", 1234.5678L, "1234,5678"},
    CasoNumero{"#,##0.00", 1234, "1.234,00"},
    CasoNumero{"#,##0.00", -1234, "-1.234,00"},
    CasoNumero{"#,##0.00", 0.5, "0,50"},
    CasoNumero{"#,##0.00", 0, "0,00"},
    CasoNumero{"#,##0.00", 100, "100,00"},
    CasoNumero{"#,##0.00", 1234567.891, "1.234.567,89"},
    CasoNumero{"#,##0.00", 999.995, "1.000,00"},
    CasoNumero{"#,##0", -1234567, "-1.234.567"},
    CasoNumero{"###.00", 0.5, ",50"},
    CasoNumero{"###.00", -0.5, "-,50"},
    CasoNumero{"###.00", 0, ",00"},
    CasoNumero{"###.00", 1234, "1234,00"},
    CasoNumero{"00#", 5, "005"},
    CasoNumero{"00#", 12345, "12345"},
    CasoNumero{"00#", 0, "000"},
    CasoNumero{"#0#", 5, "05"},
    CasoNumero{"#.##", 1234, "1234"},
    CasoNumero{"#.##", -1234, "-1234"},
    CasoNumero{"#.##", 0.5, ",5"},
    CasoNumero{"#.##", 0, ""},
    CasoNumero{"#.##", 0.001, ""},
    CasoNumero{"#.##", 1.999, "2"},
    CasoNumero{"#.##", 12.345, "12,35"},
    CasoNumero{"0.0#", 1.5, "1,5"},
    CasoNumero{"0.0#", 1.25, "1,25"},
    CasoNumero{"0.0.0", 1.25, "1,25"},
    CasoNumero{".00", 12.5, "12,50"},
    CasoNumero{"", 1234.5, "1234,5"},
    CasoNumero{"0", 1e20, "1E20"}));

// Semicolons part the pattern into positive, negative and zero sections, chosen after rounding:
// -0.001 becomes zero and gives "Cero", while -0.005 becomes -0.01 and gives "(0,01)". The
// negative section gets the value without its sign. If that section is empty, the first one is
// used with a minus, and with two sections zero also takes the first. A fourth section is ignored,
// and an empty first one gives the general form.
INSTANTIATE_TEST_SUITE_P(Secciones, FormatoNumero, testing::Values(
    CasoNumero{"#,##0.00;(#,##0.00);Cero", 1234, "1.234,00"},
    CasoNumero{"#,##0.00;(#,##0.00);Cero", -1234, "(1.234,00)"},
    CasoNumero{"#,##0.00;(#,##0.00);Cero", 0, "Cero"},
    CasoNumero{"#,##0.00;(#,##0.00);Cero", -0.001, "Cero"},
    CasoNumero{"#,##0.00;(#,##0.00);Cero", 0.004, "Cero"},
    CasoNumero{"#,##0.00;(#,##0.00);Cero", -0.005, "(0,01)"},
    CasoNumero{"#,##0.00;;Cero", -1234, "-1.234,00"},
    CasoNumero{"#,##0.00;;Cero", 0, "Cero"},
    CasoNumero{"0.00;(0.00)", -0.001, "0,00"},
    CasoNumero{"0.00;(0.00)", 0, "0,00"},
    CasoNumero{"0;-0;'nada';'sobra'", 0, "nada"},
    CasoNumero{";(0)", 5, "5"},
    CasoNumero{";(0)", -5, "(5)"}));

// The places before the point fix how many integer digits are shown, so 00.00E+00 writes 1234 as
// 12,34E+02. Rounding can raise the exponent: 9999.5 is 9,9995E+03, which rounds to 1,000E+04. E+
// writes the sign of a positive exponent and E- leaves it out; the zeros after it set the least
// number of exponent digits, as in 1E-0003.
INSTANTIATE_TEST_SUITE_P(Exponente, FormatoNumero, testing::Values(
    CasoNumero{"0.000E+00", 1234, "1,234E+03"},
    CasoNumero{"0.000E+00", -1234, "-1,234E+03"},
    CasoNumero{"0.000E+00", 0.5, "5,000E-01"},
    CasoNumero{"0.000E+00", 0, "0,000E+00"},
    CasoNumero{"0.000E+00", 12345, "1,235E+04"},
    CasoNumero{"0.000E+00", 9999.5, "1,000E+04"},
    CasoNumero{"#.###E-0", 1234, "1,234E3"},
    CasoNumero{"#.###E-0", -1234, "-1,234E3"},
    CasoNumero{"#.###E-0", 0.5, "5E-1"},
    CasoNumero{"#.###E-0", 0, "0E0"},
    CasoNumero{"0.0e+0", 1234, "1,2e+3"},
    CasoNumero{"00.00E+00", 1234, "12,34E+02"},
    CasoNumero{"0E+0000", 0.001, "1E-0003"}));

// Quoted text is copied as it stands, so in '#0.;' the marks neither count as digit places nor
// start a section. One kind of quote can hold the other, and an unclosed quote runs to the end of
// the pattern. Unquoted characters without a meaning, such as x, are copied too.
INSTANTIATE_TEST_SUITE_P(Literales, FormatoNumero, testing::Values(
    CasoNumero{"'$' #,##0.00", 1234.5, "$ 1.234,50"},
    CasoNumero{"0.00 \"pesos\"", 7, "7,00 pesos"},
    CasoNumero{"'#0.;'0", 5, "#0.;5"},
    CasoNumero{"\"it's\" 0", 5, "it's 5"},
    CasoNumero{"0 'u'", -5, "-5 u"},
    CasoNumero{"0x", 5, "5x"},
    CasoNumero{"0 'sin cierre", 5, "5 sin cierre"},
    CasoNumero{"0.00E+00 'm'", 1234, "1,23E+03 m"}));

// Separators come from the settings in force, never from the pattern's characters.
TEST_F(AjustesPorDefecto, NumeroUsaLosSeparadoresVigentes)
{
    // In the pattern the comma still asks for grouping and the point still marks the decimals;
    // only the characters written change.
    FormatSettings().DecimalSeparator = u'.';
    FormatSettings().ThousandSeparator = u',';
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1,234.50"));
    EXPECT_EQ(FormatFloat(QStringLiteral("###.00"), 0.5), QStringLiteral(".50"));
}

struct CasoFecha
{
    const char *patron;
    const char *esperado;
};

void PrintTo(const CasoFecha &c, std::ostream *os) { *os << '"' << c.patron << '"'; }

class FormatoFecha : public AjustesPorDefecto, public testing::WithParamInterface<CasoFecha>
{
protected:
    // Wednesday 7 September 2022, 08:05:03.045.
    static TDateTime momento() { return EncodeDate(2022, 9, 7) + EncodeTime(8, 5, 3, 45); }
};

TEST_P(FormatoFecha, Escribe)
{
    const auto &c = GetParam();
    EXPECT_EQ(FormatDateTime(T(c.patron), momento()), T(c.esperado));
}

// The number of repeated letters picks the form: d is 7, dd is 07, ddd and dddd are names. An m
// after an hour means minutes, otherwise the month, so "hh:mm dd/mm" gives 08:05 07/09 but "mm hh"
// gives 09 08. Five and six d stand for the short and long date, and an empty pattern acts like c.
INSTANTIATE_TEST_SUITE_P(Fichas, FormatoFecha, testing::Values(
    CasoFecha{"dd/mm/yyyy", "07/09/2022"},
    CasoFecha{"DD/MM/YYYY", "07/09/2022"},
    CasoFecha{"d/m/yy", "7/9/22"},
    CasoFecha{"yyyymm", "202209"},
    CasoFecha{"yyyymmdd", "20220907"},
    CasoFecha{"yyyy-mm-dd", "2022-09-07"},
    CasoFecha{"hh:nn:ss.zzz", "08:05:03.045"},
    CasoFecha{"h:n:s.z", "8:5:3.45"},
    CasoFecha{"mmmm", "septiembre"},
    CasoFecha{"mmm", "sept"},
    CasoFecha{"dddd", "miércoles"},
    CasoFecha{"ddd", "mié"},
    CasoFecha{"h:mm", "8:05"},
    CasoFecha{"hh:m", "08:5"},
    CasoFecha{"hh:mm dd/mm", "08:05 07/09"},
    CasoFecha{"mm hh", "09 08"},
    CasoFecha{"ddddd", "07/09/2022"},
    CasoFecha{"dddddd", "miércoles, 7 de septiembre de 2022"},
    CasoFecha{"c", "07/09/2022 08:05:03"},
    CasoFecha{"", "07/09/2022 08:05:03"},
    CasoFecha{"t", "08:05"},
    CasoFecha{"tt", "08:05:03"},
    CasoFecha{"'Fecha:' dd", "Fecha: 07"},
    CasoFecha{"\"mm\" mm", "mm 09"},
    CasoFecha{"h:nn am/pm", "8:05 am"},
    CasoFecha{"h:nn AM/PM", "8:05 AM"},
    CasoFecha{"hh a/p", "08 a"},
    CasoFecha{"h ampm", "8 a. m."},
    CasoFecha{"hh", "08"}));

struct CasoHora
{
    int hora, minuto;
    const char *patron;
    const char *esperado;
};

void PrintTo(const CasoHora &c, std::ostream *os) { *os << c.hora << ':' << c.minuto << " \"" << c.patron << '"'; }

class DoceHoras : public AjustesPorDefecto, public testing::WithParamInterface<CasoHora>
{
};

TEST_P(DoceHoras, Escribe)
{
    const auto &c = GetParam();
    EXPECT_EQ(FormatDateTime(T(c.patron), EncodeDate(2022, 9, 7) + EncodeTime(c.hora, c.minuto, 0, 0)), T(c.esperado));
}

// A marker anywhere after the hour switches that hour to the twelve-hour clock, so the hour cannot
// be written without looking ahead in the pattern. 20 becomes 8, and both 0 and 12 are written as
// 12. The letters of am/pm keep the case used in the pattern, while ampm gives the localized "p.
// m.".
INSTANTIATE_TEST_SUITE_P(AmPm, DoceHoras, testing::Values(
    CasoHora{20, 5, "h:nn am/pm", "8:05 pm"},
    CasoHora{20, 5, "h:nn Am/Pm", "8:05 Pm"},
    CasoHora{20, 5, "hh:nn A/P", "08:05 P"},
    CasoHora{20, 5, "h ampm", "8 p. m."},
    CasoHora{12, 0, "h am/pm", "12 pm"},
    CasoHora{0, 30, "h:nn am/pm", "12:30 am"},
    CasoHora{20, 5, "hh:nn", "20:05"}));

TEST_F(AjustesPorDefecto, FechaUsaLosSeparadoresVigentes)
{
    // The slash and colon in a date pattern stand for the separators in force, so they come out
    // here as a dash and a point.
    FormatSettings().DateSeparator = u'-';
    FormatSettings().TimeSeparator = u'.';
    const TDateTime v = EncodeDate(2022, 9, 7) + EncodeTime(8, 5, 0, 0);
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), v), QStringLiteral("07-09-2022 08.05"));
}

TEST_F(AjustesPorDefecto, FechaYHoraPorDefecto)
{
    // A value with no fraction is written without a time, so midnight shows the date alone.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2022, 3, 3)), QStringLiteral("03/03/2022"));
    EXPECT_EQ(DateTimeToStr(EncodeDate(2022, 3, 3) + EncodeTime(18, 30, 0, 0)), QStringLiteral("03/03/2022 18:30:00"));
    EXPECT_EQ(DateToStr(EncodeDate(2022, 3, 3) + EncodeTime(18, 30, 0, 0)), QStringLiteral("03/03/2022"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy yy"), EncodeDate(999, 1, 5)), QStringLiteral("0999 99"));
}

// Settings formats that name each other must not recurse without end.
TEST_F(AjustesPorDefecto, FormatosQueSeNombranNoSeCiclan)
{
    FormatSettings().ShortDateFormat = QStringLiteral("ddddd");
    // The short date format names itself here, and the nested use has to end in empty text.
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), EncodeDate(2022, 3, 3)), QString());
}

} // namespace
