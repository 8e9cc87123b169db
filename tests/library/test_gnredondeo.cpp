/*
 * Checks three static rounding functions with tables of amounts: to a power of ten, to a multiple
 * of a whole unit in a chosen direction, and to cents in two stages. Results are compared with the
 * expected long double exactly, without tolerance, so noise in the last bits counts as a failure.
 * Separate tests cover negative zero, a unit of zero and amounts outside the 64-bit range.
 */
#include "library/gnredondeo.h"
#include "platform/core/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <vector>

namespace {

// Inputs written without the L suffix are doubles, as amounts read from the
// database arrive; expected values are always the extended float nearest the decimal.
struct CasoFloat
{
    long double numero;
    // Exponent of the power of ten that is rounded to: -2 gives cents, 0 whole units and 2
    // hundreds.
    qint16 potencia;
    long double esperado;
};

// Halves go away from zero on both sides: 1250 to the hundreds gives 1300, and -2.5 to units gives
// -3.
TEST(RedondearFloat, RedondeaALaPotenciaDeDiez)
{
    // The double 1.005 lies slightly below its decimal value and must still give 1.01, while
    // 1.004999 must give 1.0. The function therefore has to absorb binary noise without lifting
    // amounts that are really below the half.
    const std::vector<CasoFloat> casos = {
        {1234.5678L, -2, 1234.57L},
        {1234.5678L, -1, 1234.6L},
        {1234.5L, 0, 1235.0L},
        {1250.0L, 2, 1300.0L},
        {1249.99L, 2, 1200.0L},
        {1234.5678, -2, 1234.57L},
        {0.123456L, -4, 0.1235L},
        // Money halves: the binary value may lie just below the decimal half.
        {1.005L, -2, 1.01L},
        {1.005, -2, 1.01L},
        {2.675, -2, 2.68L},
        {0.285, -2, 0.29L},
        {8.165, -2, 8.17L},
        {100.005, -2, 100.01L},
        {1234.565, -2, 1234.57L},
        {0.125L, -2, 0.13L},
        {9.995, -2, 10.0L},
        {1.004999L, -2, 1.0L},
        {123456789012.345L, -2, 123456789012.35L},
        // Negative amounts mirror the positive ones.
        {-2.7L, 0, -3.0L},
        {-2.5L, 0, -3.0L},
        {-2.4L, 0, -2.0L},
        {-1234.5678L, -2, -1234.57L},
        {-2.675, -2, -2.68L},
        {-1250.0L, 2, -1300.0L},
        // Powers beyond the amount.
        {4999.0L, 4, 0.0L},
        {5000.0L, 4, 10000.0L},
        {0.5L, 0, 1.0L},
        {0.0L, -2, 0.0L},
        {1234.5678L, -30, 1234.5678L},
        {1.0e300L, 2, 1.0e300L},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.numero << " a la potencia " << c.potencia);
        const long double r = TGnRedondeo::RedondearFloat(c.numero, c.potencia);
        // 21 significant digits are enough to tell neighbouring 80-bit extended values apart in
        // the failure text.
        EXPECT_EQ(r, c.esperado) << std::setprecision(21) << r << " en lugar de " << c.esperado;
    }
}

// Negative zero equals zero in a comparison, so the table above could not notice it; only the sign
// bit shows the difference.
TEST(RedondearFloat, UnNegativoQueLlegaACeroNoDaCeroNegativo)
{
    EXPECT_FALSE(std::signbit(TGnRedondeo::RedondearFloat(-0.004L, -2)));
    EXPECT_FALSE(std::signbit(TGnRedondeo::RedondearFloat(-0.4L, 0)));
}

struct CasoValor
{
    long double numero;
    // Only its magnitude counts. Zero is not allowed and has its own test.
    qint32 unidad;
    TTipoRedondeo tipo;
    long double esperado;
};

// The quotient is rounded to a whole number and multiplied back: 4567.89 / 1000 = 4.56789 gives 5
// for trNormal and trPorArriba and 4 for trPorAbajo, hence 5000 or 4000. Exact multiples stay
// unchanged in all three modes.
TEST(RedondearValor, RedondeaAlMultiploEnLaDireccionPedida)
{
    // The smallest qint32 has a magnitude of 2147483648, which does not fit in a qint32, so its
    // sign has to be dropped in a wider type. The nextafter cases are one step off 3000 and must
    // not jump to 4000 or 2000.
    const std::vector<CasoValor> casos = {
        {4567.89L, 1000, trNormal, 5000.0L},
        {4567.89L, 1000, trPorArriba, 5000.0L},
        {4567.89L, 1000, trPorAbajo, 4000.0L},
        {1500.0L, 1000, trNormal, 2000.0L},
        {1499.99L, 1000, trNormal, 1000.0L},
        {4321.0L, 1000, trPorArriba, 5000.0L},
        {1200.0L, 100, trNormal, 1200.0L},
        {1200.0L, 100, trPorArriba, 1200.0L},
        {1200.0L, 100, trPorAbajo, 1200.0L},
        {0.0L, 100, trPorArriba, 0.0L},
        // Halves with an odd unit: 4.5 / 3 = 1.5.
        {4.5L, 3, trNormal, 6.0L},
        {4.4999L, 3, trNormal, 3.0L},
        {2.5, 1, trNormal, 3.0L},
        {0.01L, 1000, trPorArriba, 1000.0L},
        // Negative amounts mirror: up is away from zero, down toward zero.
        {-4567.89L, 1000, trNormal, -5000.0L},
        {-4567.89L, 1000, trPorArriba, -5000.0L},
        {-4567.89L, 1000, trPorAbajo, -4000.0L},
        {-1500.0L, 1000, trNormal, -2000.0L},
        {-1200.0L, 100, trPorArriba, -1200.0L},
        {-1200.0L, 100, trPorAbajo, -1200.0L},
        // The sign of the unit does not matter.
        {4567.89L, -1000, trPorArriba, 5000.0L},
        {4567.89L, -1000, trPorAbajo, 4000.0L},
        {1.0L, std::numeric_limits<qint32>::min(), trPorArriba, 2147483648.0L},
        // A sum that should be 3000 but carries binary noise stays a multiple.
        {std::nextafter(3000.0, 4000.0), 1000, trPorArriba, 3000.0L},
        {std::nextafter(3000.0, 2000.0), 1000, trPorAbajo, 3000.0L},
        {1.0e20L, 1000, trPorArriba, 1.0e20L},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.numero << " a " << c.unidad << ", tipo " << int(c.tipo));
        const long double r = TGnRedondeo::RedondearValor(c.numero, c.unidad, c.tipo);
        EXPECT_EQ(r, c.esperado) << std::setprecision(21) << r << " en lugar de " << c.esperado;
    }
}

// The error is expected in all three modes and has to name the function in its message.
TEST(RedondearValor, UnidadCeroEsDivisionPorCero)
{
    for (const auto tipo : {trNormal, trPorArriba, trPorAbajo}) {
        SCOPED_TRACE(int(tipo));
        try {
            TGnRedondeo::RedondearValor(4567.89L, 0, tipo);
            // Records the failure and lets the loop go on to the remaining modes, which FAIL would
            // not.
            ADD_FAILURE() << "sin error";
        } catch (const rtl::EZeroDivide &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("RedondearValor"))) << e.what();
        }
    }
}

struct CasoVenez
{
    long double numero;
    long double esperado;
};

// The amount is first rounded to tenths of a cent and then to cents. So 12.3446 becomes 12.345 and
// then 12.35, where a single step would give 12.34; 12.3444 becomes 12.344 and then 12.34. Ties in
// the first stage go to the even tenth, while those in the second go away from zero.
TEST(RedondearVenez, RedondeaACentavosEnDosEtapas)
{
    const std::vector<CasoVenez> casos = {
        {12.3446L, 12.35L},
        {12.3444L, 12.34L},
        {12.3449L, 12.35L},
        {100.0046L, 100.01L},
        {100.0044L, 100.0L},
        {12.34L, 12.34L},
        {12.3446, 12.35L},
        {100.0044, 100.0L},
        {12.345, 12.35L},
        {12.3455L, 12.35L},
        // Exactly 4.5 tenths of a cent rounds to 4, an even tenth: the cents stay.
        {12.3445L, 12.34L},
        {12.34451L, 12.35L},
        {0.0046L, 0.01L},
        {9.9999L, 10.0L},
        {0.0L, 0.0L},
        {123456789012.3446L, 123456789012.35L},
        // Negative amounts mirror the positive ones.
        {-12.3449L, -12.35L},
        {-12.3446L, -12.35L},
        {-12.3456L, -12.35L},
        {-12.3444L, -12.34L},
        {-12.3445L, -12.34L},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.numero);
        const long double r = TGnRedondeo::RedondearVenez(c.numero);
        EXPECT_EQ(r, c.esperado) << std::setprecision(21) << r << " en lugar de " << c.esperado;
    }
}

// The limit applies to the amount itself and not to its value in cents: 9.2e18 is accepted,
// although a hundred times that would not fit in 64 bits.
TEST(RedondearVenez, FueraDelRangoDe64BitsFalla)
{
    // The first two values lie just outside the signed 64-bit range at each end. Infinity and NaN
    // must be refused in the same way.
    const std::vector<long double> fuera = {9223372036854775808.0L, -9223372036854775809.0L, 1.0e19L, -1.0e30L,
                                            std::numeric_limits<long double>::infinity(),
                                            std::numeric_limits<long double>::quiet_NaN()};
    for (const auto v : fuera) {
        SCOPED_TRACE(testing::Message() << v);
        EXPECT_THROW(TGnRedondeo::RedondearVenez(v), rtl::EConvertError);
    }
    // The lowest signed 64-bit value is still inside the range.
    EXPECT_NO_THROW(TGnRedondeo::RedondearVenez(-9223372036854775808.0L));
    EXPECT_NO_THROW(TGnRedondeo::RedondearVenez(9.2e18L));
}

} // namespace
