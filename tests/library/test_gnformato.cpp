/*
 * Checks the text, number, date and word helpers of TGnFormato against tables of inputs and
 * expected results. The parameterised suites pair a case struct with a fixture, and a PrintTo
 * overload makes a failing case readable. Tests that can be affected by the global format settings
 * run on AjustesPorDefecto, under which the comma is the decimal separator; some of them change
 * that separator to show whether a helper follows it or not. The other tests need no shared state.
 */
#include "common/ajustespordefecto.h"

#include "library/gnformato.h"

#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/text.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {

using prueba::AjustesPorDefecto;

// ------------------------------------------------------------ CorregirLongitud

struct CasoLongitud
{
    // Zero or less gives an empty text, unless the width is 0 and the text is empty as well, which
    // already fits.
    qint16 ancho;
    const char *texto;
    char16_t truncamiento, relleno, justificacion;
    const char *esperado;
};

// googletest finds this overload through the type of its argument, so it must stay in the
// namespace of the struct.
void PrintTo(const CasoLongitud &c, std::ostream *os)
{
    *os << c.ancho << " \"" << c.texto << "\" " << char(c.truncamiento) << char(c.relleno) << char(c.justificacion);
}

class Longitud : public testing::TestWithParam<CasoLongitud>
{
};

TEST_P(Longitud, Corrige)
{
    const auto &c = GetParam();
    EXPECT_EQ(TGnFormato::CorregirLongitud(c.ancho, T(c.texto), c.truncamiento, c.relleno, c.justificacion), T(c.esperado));
}

INSTANTIATE_TEST_SUITE_P(Casos, Longitud, testing::Values(
    CasoLongitud{6, "ABCDEF", u'x', u'x', u'x', "ABCDEF"},
    CasoLongitud{0, "", u'x', u'x', u'x', ""},
    CasoLongitud{4, "ABCDEF", u'D', u' ', u'D', "ABCD"},
    CasoLongitud{4, "ABCDEF", u'I', u' ', u'D', "CDEF"},
    CasoLongitud{5, "ABC", u'D', u'0', u'D', "00ABC"},
    CasoLongitud{5, "ABC", u'D', u'0', u'I', "ABC00"},
    CasoLongitud{4, "PAG", u'D', u' ', u'D', " PAG"},
    CasoLongitud{2, "1", u'D', u' ', u'I', "1 "},
    CasoLongitud{3, "", u'D', u' ', u'D', "   "},
    CasoLongitud{17, "", u'I', u'0', u'D', "00000000000000000"},
    CasoLongitud{5, "1234567", u'I', u'0', u'D', "34567"},
    CasoLongitud{5, "12", u'I', u'0', u'D', "00012"},
    CasoLongitud{5, "ABC", u'x', u'0', u'D', "00ABC"},
    CasoLongitud{2, "ABC", u'D', u'x', u'x', "AB"},
    CasoLongitud{4, "ABCDEF", u'd', u' ', u'D', ""},
    CasoLongitud{4, "ABCDEF", u'i', u' ', u'D', ""},
    CasoLongitud{5, "ABC", u'D', u'0', u'd', ""},
    CasoLongitud{5, "ABC", u'D', u'0', u'i', ""},
    CasoLongitud{0, "ABC", u'D', u' ', u'D', ""},
    CasoLongitud{-1, "ABC", u'D', u' ', u'D', ""},
    CasoLongitud{-1, "", u'D', u' ', u'D', ""},
    CasoLongitud{3, "Año", u'x', u'x', u'x', "Año"}));

// 32767 is the largest width a qint16 can hold, where a counter of that same type would overflow.
// The size is asserted first because front and back need a text that is not empty.
TEST(Longitud, AnchoMaximo)
{
    const QString r = TGnFormato::CorregirLongitud(32767, QStringLiteral("A"), u'D', u' ', u'I');
    ASSERT_EQ(r.size(), 32767);
    EXPECT_EQ(r.front(), u'A');
    EXPECT_EQ(r.back(), u' ');
}

// ------------------------------------------------------------ FormatearNumero

struct CasoNumero
{
    // A double literal brings its binary error along when widened to long double. The first two
    // cases show that 7.05 gives the same text with and without the L suffix.
    long double valor;
    const char *separador;
    qint16 decimales;
    const char *esperado;
};

void PrintTo(const CasoNumero &c, std::ostream *os) { *os << double(c.valor) << " '" << c.separador << "' " << c.decimales; }

// AjustesPorDefecto is already a googletest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second testing::Test base.
class Numero : public AjustesPorDefecto, public testing::WithParamInterface<CasoNumero>
{
};

TEST_P(Numero, Formatea)
{
    const auto &c = GetParam();
    EXPECT_EQ(TGnFormato::FormatearNumero(c.valor, T(c.separador), c.decimales), T(c.esperado));
}

// Halves round away from zero by the decimal value as written: 1.005 is stored slightly below
// that, yet it gives 1,01. A value that rounds to zero loses its minus sign, so -0.001 shows 0,00.
// An empty separator joins both parts, turning 1234.5 into 123450, and with 0 decimals there is no
// separator at all.
INSTANTIATE_TEST_SUITE_P(Casos, Numero, testing::Values(
    CasoNumero{7.05, ",", 2, "7,05"},
    CasoNumero{7.05L, ",", 2, "7,05"},
    CasoNumero{1234.5, ",", 2, "1234,50"},
    CasoNumero{1234.5, ".", 2, "1234.50"},
    CasoNumero{1234.5, "", 2, "123450"},
    CasoNumero{7.05, " y ", 2, "7 y 05"},
    CasoNumero{0.05, ",", 2, "0,05"},
    CasoNumero{7, ",", 2, "7,00"},
    CasoNumero{0, ",", 3, "0,000"},
    CasoNumero{-7.05, ",", 2, "-7,05"},
    CasoNumero{-0.05, ",", 2, "-0,05"},
    CasoNumero{0.999, ",", 2, "1,00"},
    CasoNumero{-0.999, ",", 2, "-1,00"},
    CasoNumero{9.995, ",", 2, "10,00"},
    CasoNumero{0.001, ",", 2, "0,00"},
    CasoNumero{-0.001, ",", 2, "0,00"},
    CasoNumero{1.005, ",", 2, "1,01"},
    CasoNumero{2.675, ",", 2, "2,68"},
    CasoNumero{12.345678, ",", 4, "12,3457"},
    CasoNumero{1234567.891, ",", 2, "1234567,89"},
    CasoNumero{7.4, ",", 0, "7"},
    CasoNumero{7.5, ",", 0, "8"},
    CasoNumero{-7.5, ",", 0, "-8"}));

TEST_F(AjustesPorDefecto, NumeroNoDependeDelSeparadorDelLocal)
{
    // The separator comes from the argument alone. With dot and comma swapped in the settings, the
    // text still has the comma that was asked for and no thousands mark.
    FormatSettings().DecimalSeparator = u'.';
    FormatSettings().ThousandSeparator = u',';
    EXPECT_EQ(TGnFormato::FormatearNumero(1234.5, QStringLiteral(","), 2), QStringLiteral("1234,50"));
    EXPECT_EQ(TGnFormato::FormatearNumero(1234.5, QString(), 2), QStringLiteral("123450"));
}

TEST_F(AjustesPorDefecto, NumeroConDecimalesNegativosFalla)
{
    EXPECT_THROW(TGnFormato::FormatearNumero(7.05, QStringLiteral(","), -1), EConvertError);
}

// ------------------------------------------------------------ FormatearFecha

TEST_F(AjustesPorDefecto, FechaConPatronEnMayusculas)
{
    const TDateTime d = EncodeDate(2022, 9, 7) + EncodeTime(8, 5, 0, 0);
    struct Caso
    {
        const char *patron, *esperado;
    };
    // The case of the pattern does not matter, and quoted text is lowered along with it: 'DE'
    // comes out as de. MM right after the hour means minutes, so HH:MM gives 08:05 and not the
    // month 09.
    const Caso casos[] = {
        {"DD/MM/YYYY", "07/09/2022"},
        {"dd/mm/yyyy", "07/09/2022"},
        {"YYYYMMDD", "20220907"},
        {"HH:MM", "08:05"},
        {"DD 'DE' MMMM", "07 de septiembre"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.patron);
        EXPECT_EQ(TGnFormato::FormatearFecha(d, T(c.patron)), T(c.esperado));
    }
}

// ------------------------------------------------------------ FormatearFloat

TEST_F(AjustesPorDefecto, FloatRedondeaALoQueMuestraElPatron)
{
    struct Caso
    {
        const char *patron;
        long double valor, esperado;
    };
    // The value is rounded to the digits its pattern shows and returned as a number. With
    // 0.000E+00, 1234.5 keeps four significant digits and becomes 1235. The pattern with a
    // thousands mark works here because 12.345 is too small to need one.
    const Caso casos[] = {
        {"0.00", 1.005, 1.01L},
        {"0.00", 2.675L, 2.68L},
        {"0.00", -1234.567, -1234.57L},
        {"0", 2.5, 3},
        {"0.###", 1.23456, 1.235L},
        {"#,##0.00", 12.345, 12.35L},
        {"0.000E+00", 1234.5, 1235},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.patron);
        EXPECT_EQ(TGnFormato::FormatearFloat(T(c.patron), c.valor), c.esperado);
    }
}

TEST_F(AjustesPorDefecto, FloatConTextoQueNoSeLeeFalla)
{
    struct Caso
    {
        const char *patron;
        long double valor;
    };
    // The result is read back from the formatted text, so a text that is not a plain number raises
    // an error. 1234 gets a thousands mark, the quoted u adds a letter, and 0 under #.## leaves no
    // digits.
    const Caso casos[] = {{"#,##0.00", 1234}, {"0 'u'", 5}, {"#.##", 0}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.patron);
        EXPECT_THROW(TGnFormato::FormatearFloat(T(c.patron), c.valor), EConvertError);
    }
}

// ------------------------------------------------------------ FStFormatearFlotante

TEST_F(AjustesPorDefecto, FlotanteConPuntoDecimal)
{
    struct Caso
    {
        long double valor;
        const char *esperado;
    };
    // The text has no trailing zeros and switches to exponent form for large values. 0.1 + 0.2 is
    // slightly more than 0.3 in binary, and the limited number of digits hides the difference.
    const Caso casos[] = {{1234.5, "1234.5"}, {1234, "1234"}, {-0.25, "-0.25"}, {1.5e20, "1.5E20"}, {0.1 + 0.2, "0.3"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.esperado);
        EXPECT_EQ(TGnFormato::FStFormatearFlotante(c.valor), T(c.esperado));
    }
    // The cases above ran with the comma as decimal separator. The dot must come out under either
    // setting.
    FormatSettings().DecimalSeparator = u'.';
    EXPECT_EQ(TGnFormato::FStFormatearFlotante(1234.5), QStringLiteral("1234.5"));
}

// ------------------------------------------------------------ FormatFloatDef

struct CasoDef
{
    const char *nombre;
    Variant valor;
    const char *esperado;
};

void PrintTo(const CasoDef &c, std::ostream *os) { *os << c.nombre; }

class ConDefecto : public AjustesPorDefecto, public testing::WithParamInterface<CasoDef>
{
};

TEST_P(ConDefecto, Formatea)
{
    const auto &c = GetParam();
    // The last argument, 1, is the value used when the variant can't be read as a number, so 1,00
    // in the table marks a fallback.
    EXPECT_EQ(TGnFormato::FormatFloatDef(QStringLiteral("0.00"), c.valor, 1), T(c.esperado));
}

// Null falls back to the default, but an unassigned Variant counts as 0. Text is read with the
// decimal separator in force, so 12,345 is a number and 12.5 is not. A date is formatted as its
// day count.
INSTANTIATE_TEST_SUITE_P(Casos, ConDefecto, testing::Values(
    CasoDef{"TextoNoNumerico", Variant(u"abc"), "1,00"},
    CasoDef{"TextoNumerico", Variant(u"12,345"), "12,35"},
    CasoDef{"TextoConPunto", Variant(u"12.5"), "1,00"},
    CasoDef{"Entero", Variant(qint32(7)), "7,00"},
    CasoDef{"Flotante", Variant(-2.675), "-2,68"},
    CasoDef{"Fecha", Variant::fromDate(44623.5), "44623,50"},
    CasoDef{"Nulo", Variant::Null(), "1,00"},
    CasoDef{"Vacio", Variant(), "0,00"}));

// ------------------------------------------------------------ NombreMes

TEST(NombreMes, TablaCompleta)
{
    const char *const completos[] = {"ENERO", "FEBRERO", "MARZO", "ABRIL", "MAYO", "JUNIO", "JULIO",
                                     "AGOSTO", "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
    const char *const cortos[] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN", "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
    // Only an upper-case C asks for the full name. The other codes tried, lower-case c among them,
    // give the three-letter one.
    for (qint16 m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(TGnFormato::NombreMes(m, u'C'), T(completos[m - 1]));
        EXPECT_EQ(TGnFormato::NombreMes(m, u'c'), T(cortos[m - 1]));
        EXPECT_EQ(TGnFormato::NombreMes(m, u'A'), T(cortos[m - 1]));
    }
}

TEST(NombreMes, FueraDeRangoDaVacio)
{
    // A month outside 1 to 12 gives an empty text instead of an error, so callers get no other
    // sign of a bad month.
    for (qint16 m : {qint16(0), qint16(13), qint16(-1), qint16(32767)}) {
        SCOPED_TRACE(m);
        EXPECT_EQ(TGnFormato::NombreMes(m, u'C'), QString());
        EXPECT_EQ(TGnFormato::NombreMes(m, u'c'), QString());
    }
}

// ------------------------------------------------------------ SepararPalabras

struct CasoFrase
{
    const char *nombre;
    QString frase;
    TArrayPalabras esperado;
};

void PrintTo(const CasoFrase &c, std::ostream *os) { *os << c.nombre; }

class Palabras : public testing::TestWithParam<CasoFrase>
{
};

TEST_P(Palabras, Separa)
{
    const auto &c = GetParam();
    EXPECT_EQ(TGnFormato::SepararPalabras(c.frase), c.esperado);
}

// Only the plain space separates words. A tab or a hard space stays inside its word, and x
// followed by a tab keeps the tab. A piece made only of a tab is dropped as blank, and so are the
// empty pieces between repeated spaces.
INSTANTIATE_TEST_SUITE_P(Casos, Palabras, testing::Values(
    CasoFrase{"BlancosAlrededor", QStringLiteral("  uno   dos "), {QStringLiteral("uno"), QStringLiteral("dos")}},
    CasoFrase{"Vacia", QString(), {}},
    CasoFrase{"SoloBlancos", QStringLiteral("    "), {}},
    CasoFrase{"TabuladorDentro", QStringLiteral("a\tb"), {QStringLiteral("a\tb")}},
    CasoFrase{"TabuladorSolo", QStringLiteral("uno \t dos"), {QStringLiteral("uno"), QStringLiteral("dos")}},
    CasoFrase{"SinRecortar", QStringLiteral(" x\t "), {QStringLiteral("x\t")}},
    CasoFrase{"EspacioDuroNoSepara", T("a\u00a0b c"), {T("a\u00a0b"), QStringLiteral("c")}},
    CasoFrase{"UnaPalabra", QStringLiteral("nomina"), {QStringLiteral("nomina")}}));

// ------------------------------------------------------------ EsFecha, EsNumero

struct CasoPrueba
{
    const char *nombre;
    Variant valor;
    bool fecha, numero;
};

void PrintTo(const CasoPrueba &c, std::ostream *os) { *os << c.nombre; }

class Pruebas : public AjustesPorDefecto, public testing::WithParamInterface<CasoPrueba>
{
};

TEST_P(Pruebas, Responde)
{
    const auto &c = GetParam();
    EXPECT_EQ(TGnFormato::EsFecha(c.valor), c.fecha);
    EXPECT_EQ(TGnFormato::EsNumero(c.valor), c.numero);
}

// Numbers also count as dates, since a date is a count of days, but a boolean is only a number. An
// unassigned Variant passes both tests, while Null and arrays pass neither. Text must name a real
// day, so 31/02/2022 is refused.
INSTANTIATE_TEST_SUITE_P(Casos, Pruebas, testing::Values(
    CasoPrueba{"TextoFecha", Variant(u"03/03/2022"), true, false},
    CasoPrueba{"TextoFechaInvalida", Variant(u"31/02/2022"), false, false},
    CasoPrueba{"TextoNumero", Variant(u"12,5"), false, true},
    CasoPrueba{"TextoConPunto", Variant(u"12.5"), false, false},
    CasoPrueba{"TextoLetras", Variant(u"abc"), false, false},
    CasoPrueba{"TextoVacio", Variant(u""), false, false},
    CasoPrueba{"Entero", Variant(qint32(44623)), true, true},
    CasoPrueba{"Flotante", Variant(1.5), true, true},
    CasoPrueba{"Fecha", Variant::fromDate(44623), true, true},
    CasoPrueba{"Logico", Variant(true), false, true},
    CasoPrueba{"Vacio", Variant(), true, true},
    CasoPrueba{"Nulo", Variant::Null(), false, false},
    CasoPrueba{"Arreglo", Variant(QList<Variant>{Variant(qint32(1))}), false, false}));

TEST_F(AjustesPorDefecto, EsNumeroSigueAlSeparadorDelLocal)
{
    // With the dot as decimal separator the answers for 12.5 and 12,5 swap compared with the table
    // above.
    FormatSettings().DecimalSeparator = u'.';
    EXPECT_TRUE(TGnFormato::EsNumero(Variant(u"12.5")));
    EXPECT_FALSE(TGnFormato::EsNumero(Variant(u"12,5")));
}

} // namespace
