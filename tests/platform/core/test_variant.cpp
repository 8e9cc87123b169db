/*
 * Pins how a variant converts to a number, a date and text, and how two variants compare. One
 * table of values drives three conversion tests, each of which reads its own expected field and
 * demands an exception when that field is empty. A second table gives the ordering expected for
 * pairs of variants. Both fixtures load the Colombian settings first, because text is read and
 * written with a decimal comma and with the day before the month.
 */
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/variant.h"

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

using namespace rtl;
using namespace Qt::Literals::StringLiterals;

namespace {

// 3 March 2022, 18:00.
constexpr double Dia = 44623;
constexpr double DiaYHora = 44623.75;

struct CasoConversion
{
    const char *nombre;
    Variant valor;
    std::optional<double> numero; // nullopt: the conversion fails
    std::optional<double> fecha;
    std::optional<QString> texto;
};

void PrintTo(const CasoConversion &c, std::ostream *os) { *os << c.nombre; }

class Conversiones : public testing::TestWithParam<CasoConversion>
{
protected:
    void SetUp() override { FormatSettings() = TFormatSettings::espanolColombia(); }
};

TEST_P(Conversiones, ANumero)
{
    const auto &c = GetParam();
    if (c.numero)
        EXPECT_DOUBLE_EQ(c.valor.toDouble(), *c.numero);
    else
        EXPECT_THROW(c.valor.toDouble(), EVariantTypeCastError);
}

TEST_P(Conversiones, AFecha)
{
    const auto &c = GetParam();
    // The tolerance is in days: 1e-9 is less than a tenth of a millisecond.
    if (c.fecha)
        EXPECT_NEAR(c.valor.toDate(), *c.fecha, 1e-9);
    else
        EXPECT_THROW(c.valor.toDate(), EVariantTypeCastError);
}

TEST_P(Conversiones, ATexto)
{
    const auto &c = GetParam();
    if (c.texto)
        EXPECT_EQ(c.valor.toString(), *c.texto);
    else
        EXPECT_THROW(c.valor.toString(), EVariantTypeCastError);
}

const auto nada = std::nullopt;

// A narrow literal must not turn into a Boolean through the pointer conversion.
static_assert(!std::is_constructible_v<Variant, const char *>);
// A literal of four characters plus its terminator has this array type. It is checked apart from
// the pointer because it would decay to one on its way into a constructor.
static_assert(!std::is_convertible_v<const char (&)[5], Variant>);

// Text is a number only with a decimal comma and no thousands marks, so "12,5" reads as 12.5 while
// "12.5" and "1.234,5" fail. Number text does not read as a date, nor date text as a number, yet a
// stored date and a stored number convert both ways. An unassigned variant counts as 0 and as
// empty text, whereas Null and arrays fail in all three conversions. 0.1 + 0.2 keeps its binary
// value as a number but is written 0,3.
INSTANTIATE_TEST_SUITE_P(Tipos, Conversiones, testing::Values(
    CasoConversion{"TextoNumero", Variant(u"12,5"), 12.5, nada, u"12,5"_s},
    CasoConversion{"TextoNumeroConBlancos", Variant(u" -7 "), -7, nada, u" -7 "_s},
    CasoConversion{"TextoConPunto", Variant(u"12.5"), nada, nada, u"12.5"_s},
    CasoConversion{"TextoConMiles", Variant(u"1.234,5"), nada, nada, u"1.234,5"_s},
    CasoConversion{"TextoFecha", Variant(u"03/03/2022"), nada, Dia, u"03/03/2022"_s},
    CasoConversion{"TextoFechaYHora", Variant(u"03/03/2022 18:00"), nada, DiaYHora, u"03/03/2022 18:00"_s},
    CasoConversion{"TextoFechaInvalida", Variant(u"31/02/2022"), nada, nada, u"31/02/2022"_s},
    CasoConversion{"TextoLetras", Variant(u"abc"), nada, nada, u"abc"_s},
    CasoConversion{"TextoVacio", Variant(u""), nada, nada, QString()},
    CasoConversion{"Entero", Variant(qint32(7)), 7, 7, u"7"_s},
    CasoConversion{"EnteroCorto", Variant(qint16(-3)), -3, -3, u"-3"_s},
    CasoConversion{"Entero64", Variant(qint64(5000000000)), 5e9, 5e9, u"5000000000"_s},
    CasoConversion{"Flotante", Variant(1234.5), 1234.5, 1234.5, u"1234,5"_s},
    CasoConversion{"FlotanteBinario", Variant(0.1 + 0.2), 0.1 + 0.2, 0.1 + 0.2, u"0,3"_s},
    CasoConversion{"Fecha", Variant::fromDate(Dia), Dia, Dia, u"03/03/2022"_s},
    CasoConversion{"FechaYHora", Variant::fromDate(DiaYHora), DiaYHora, DiaYHora, u"03/03/2022 18:00:00"_s},
    CasoConversion{"Vacio", Variant(), 0, 0, QString()},
    CasoConversion{"Nulo", Variant::Null(), nada, nada, nada},
    CasoConversion{"Arreglo", Variant(QList<Variant>{Variant(qint32(1))}), nada, nada, nada}));

TEST(Variantes, NuloATextoConVarToStr)
{
    // Unlike toString, which throws for Null, this function turns it into empty text.
    EXPECT_EQ(VarToStr(Variant::Null()), QString());
    EXPECT_EQ(VarToStr(Variant(qint32(4))), QStringLiteral("4"));
}

struct CasoOrden
{
    const char *nombre;
    Variant a, b;
    std::partial_ordering esperado;
};

void PrintTo(const CasoOrden &c, std::ostream *os) { *os << c.nombre; }

class Orden : public testing::TestWithParam<CasoOrden>
{
protected:
    void SetUp() override { FormatSettings() = TFormatSettings::espanolColombia(); }
};

TEST_P(Orden, Compara)
{
    const auto &c = GetParam();
    // An unordered result makes less, equal and greater all false, so code that sorts or branches
    // on it has to treat it as a separate outcome.
    EXPECT_EQ(VarCompare(c.a, c.b), c.esperado);
}

using po = std::partial_ordering;

// Two texts compare as text, so "10" comes before "9". Against a number the text is converted
// first, so "10" is greater than 9, and "abc" gives no order because it cannot be converted. Null
// has no order even against another Null. An unassigned variant equals both 0 and empty text, and
// comes before "a".
INSTANTIATE_TEST_SUITE_P(Casos, Orden, testing::Values(
    CasoOrden{"EnterosMenor", Variant(qint32(1)), Variant(qint32(2)), po::less},
    CasoOrden{"EnteroYFlotanteIguales", Variant(qint32(2)), Variant(2.0), po::equivalent},
    CasoOrden{"FlotanteMayor", Variant(2.5), Variant(qint16(2)), po::greater},
    CasoOrden{"FechaYNumero", Variant::fromDate(Dia), Variant(qint32(44623)), po::equivalent},
    CasoOrden{"FechasMenor", Variant::fromDate(Dia), Variant::fromDate(DiaYHora), po::less},
    CasoOrden{"Textos", Variant(u"abc"), Variant(u"abd"), po::less},
    CasoOrden{"TextosComoTexto", Variant(u"10"), Variant(u"9"), po::less},
    CasoOrden{"TextoContraNumero", Variant(u"10"), Variant(qint32(9)), po::greater},
    CasoOrden{"TextoConComaContraNumero", Variant(u"2,5"), Variant(2.5), po::equivalent},
    CasoOrden{"TextoNoNumericoContraNumero", Variant(u"abc"), Variant(qint32(1)), po::unordered},
    CasoOrden{"NuloContraNulo", Variant::Null(), Variant::Null(), po::unordered},
    CasoOrden{"NuloContraNumero", Variant::Null(), Variant(qint32(1)), po::unordered},
    CasoOrden{"VacioContraVacio", Variant(), Variant(), po::equivalent},
    CasoOrden{"VacioContraCero", Variant(), Variant(qint32(0)), po::equivalent},
    CasoOrden{"VacioContraTextoVacio", Variant(), Variant(u""), po::equivalent},
    CasoOrden{"VacioContraTexto", Variant(), Variant(u"a"), po::less},
    CasoOrden{"Arreglo", Variant(QList<Variant>{Variant(qint32(1))}), Variant(qint32(1)), po::unordered}));

} // namespace
