/*
 * Checks that reading a date from text follows the day, month and year order of the short date
 * format in force, and that a foreign separator is refused. The fixture writes the format and
 * separator of the case into the global settings, the body then parses the text, and the tear-down
 * puts the Colombian settings back so that later tests do not inherit the change.
 */
#include "platform/core/datetext.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace rtl;

namespace {

struct CasoFecha
{
    const char *nombre;
    const char *formato;
    char16_t separador;
    const char16_t *texto;
    // Year 0 stands for the current year; nullopt: the text is not a date.
    std::optional<std::array<int, 3>> esperado;
};

// GoogleTest finds this by the argument's namespace and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const CasoFecha &c, std::ostream *os) { *os << c.nombre; }

class LecturaDeFechas : public testing::TestWithParam<CasoFecha>
{
protected:
    void SetUp() override
    {
        // The whole preset is loaded first, so the cases differ in the two settings below and in
        // nothing else.
        FormatSettings() = TFormatSettings::espanolColombia();
        FormatSettings().ShortDateFormat = QString::fromLatin1(GetParam().formato);
        FormatSettings().DateSeparator = QChar(GetParam().separador);
    }
    void TearDown() override { FormatSettings() = TFormatSettings::espanolColombia(); }
};

TEST_P(LecturaDeFechas, SigueElOrdenDelFormato)
{
    const CasoFecha &c = GetParam();
    TDateTime v = -1;
    const QString texto = QString::fromUtf16(c.texto);
    if (!c.esperado) {
        EXPECT_FALSE(TryStrToDate(texto, v));
        EXPECT_THROW(StrToDate(texto), EConvertError);
        return;
    }
    quint16 hoyA, hoyM, hoyD;
    DecodeDate(Date(), hoyA, hoyM, hoyD);
    const auto [a, m, d] = *c.esperado;
    ASSERT_TRUE(TryStrToDate(texto, v));
    // With two-part texts the year comes from today: {0, 4, 3} means 3 April of the current year.
    EXPECT_EQ(v, EncodeDate(quint16(a == 0 ? hoyA : a), quint16(m), quint16(d)));
}

// The same "03/04" is 3 April under dd/MM and 4 March under MM/dd. Under yyyy/MM/dd two parts are
// month and day, so "25/12" asks for month 25 and fails.
INSTANTIATE_TEST_SUITE_P(Formatos, LecturaDeFechas, testing::Values(
    CasoFecha{"DiaPrimeroTresPartes", "dd/MM/yyyy", u'/', u"03/04/2021", std::array{2021, 4, 3}},
    CasoFecha{"DiaPrimeroDosPartes", "dd/MM/yyyy", u'/', u"03/04", std::array{0, 4, 3}},
    CasoFecha{"DiaPrimeroAnoCorto", "d/m/yy", u'/', u"3/4/21", std::array{2021, 4, 3}},
    CasoFecha{"MesPrimeroTresPartes", "MM/dd/yyyy", u'/', u"03/04/2021", std::array{2021, 3, 4}},
    CasoFecha{"MesPrimeroDosPartes", "MM/dd/yyyy", u'/', u"03/04", std::array{0, 3, 4}},
    CasoFecha{"AnoPrimeroTresPartes", "yyyy/MM/dd", u'/', u"2021/03/04", std::array{2021, 3, 4}},
    CasoFecha{"AnoPrimeroDosPartes", "yyyy/MM/dd", u'/', u"03/04", std::array{0, 3, 4}},
    CasoFecha{"AnoPrimeroConGuion", "yyyy-mm-dd", u'-', u"12-25", std::array{0, 12, 25}},
    CasoFecha{"AnoPrimeroDiaComoMes", "yyyy/MM/dd", u'/', u"25/12", std::nullopt},
    CasoFecha{"DiaPrimeroMesInvalido", "dd/MM/yyyy", u'/', u"12/25", std::nullopt},
    CasoFecha{"SeparadorAjeno", "dd/MM/yyyy", u'/', u"03-04", std::nullopt}));

} // namespace
