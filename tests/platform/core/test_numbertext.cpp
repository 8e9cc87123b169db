/*
 * Pins how numbers become text: floating values limited to a count of significant digits, with the
 * decimal character given by the caller, and 64-bit integers written through a caller's buffer. A
 * table drives the first part, and a loop that includes both ends of the integer range drives the
 * second.
 */
#include "platform/core/numbertext.h"
#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

using namespace rtl;

namespace {

struct CasoGeneral
{
    long double valor;
    int precision;
    const char *esperado;
};

void PrintTo(const CasoGeneral &c, std::ostream *os) { *os << double(c.valor) << " /" << c.precision; }

class FormaGeneral : public testing::TestWithParam<CasoGeneral>
{
};

TEST_P(FormaGeneral, Escribe)
{
    const auto &c = GetParam();
    // At 15 digits the binary error of 0.1 + 0.2 vanishes and leaves 0,3. Rounding
    // 999999999999999.5 carries into a sixteenth digit, one more than the precision, so the text
    // turns to 1E15.
    EXPECT_EQ(FloatToStr(c.valor, c.precision, u','), T(c.esperado));
}

// Ties round half away from zero on the decimal digits, as amounts are written.
INSTANTIATE_TEST_SUITE_P(Casos, FormaGeneral, testing::Values(
    CasoGeneral{1234.5, 15, "1234,5"},
    CasoGeneral{1234, 15, "1234"},
    CasoGeneral{0, 15, "0"},
    CasoGeneral{-0.5, 15, "-0,5"},
    CasoGeneral{0.1 + 0.2, 15, "0,3"},
    CasoGeneral{1.0L / 3, 15, "0,333333333333333"},
    CasoGeneral{0.125, 2, "0,13"},
    CasoGeneral{-0.125, 2, "-0,13"},
    CasoGeneral{123456789012344.5L, 15, "123456789012345"},
    CasoGeneral{999999999999999.5L, 15, "1E15"},
    CasoGeneral{1e20, 15, "1E20"},
    CasoGeneral{1.5e20, 15, "1,5E20"},
    CasoGeneral{1e-5, 15, "0,00001"},
    CasoGeneral{1e-6, 15, "1E-6"},
    CasoGeneral{1.005L, 15, "1,005"}));

} // namespace

TEST(EnteroATexto, CualquierEnteroDe64BitsCabeEnSuBufer)
{
    // The minimum is the longest text, 19 digits and a sign. It has no positive counterpart in 64
    // bits, so negating it as a qint64 would overflow.
    const std::pair<qint64, const char16_t *> casos[] = {
        {0, u"0"}, {7, u"7"}, {-42, u"-42"}, {std::numeric_limits<qint64>::max(), u"9223372036854775807"},
        {std::numeric_limits<qint64>::min(), u"-9223372036854775808"}};
    for (const auto &[valor, esperado] : casos) {
        rtl::TDigitosEntero b;
        EXPECT_EQ(rtl::IntToStr(valor, b), QStringView(esperado)) << valor;
    }
}
