/*
 * Checks the date arithmetic of TGnCalendario with tables of cases: splitting a date, encoding
 * with months out of range, adding time units on the real calendar and on one of 30-day months,
 * counting days and intersecting ranges. The usual shape is a vector of small case structs and a
 * loop, where SCOPED_TRACE names the row that failed. F builds the dates, so the expected values
 * come from the runtime's EncodeDate and EncodeTime and not from the class under test. The tests
 * share no state and can run in any order.
 */
#include "library/gncalendario.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <vector>

using rtl::TDateTime;

namespace {

// Before day zero the time of day counts forward from the start of the day.
TDateTime F(int a, int m, int d, int h = 0, int n = 0)
{
    const TDateTime dia = rtl::EncodeDate(a, m, d);
    const TDateTime hora = rtl::EncodeTime(h, n, 0, 0);
    // The whole part is the day and the fraction the time, whatever the sign. 29 December 1899 at
    // 6:00 is day -1 and becomes -1 - 0.25 = -1.25; adding would give -0.75, whose whole part is
    // day 0.
    return dia < 0 ? dia - hora : dia + hora;
}

struct CasoPartes
{
    TDateTime fecha;
    quint16 ano, mes, dia;
    // These limits are at midnight even when fecha has a time: 15 February 2012 at 10:30 must give
    // 1 February and 29 February with no fraction.
    TDateTime enero, diciembre, primero, ultimo;
};

TEST(Calendario, PartesPrimerosYUltimosDias)
{
    // The rows cover a leap and a common February, 1900 (divisible by 4 but not a leap year), a
    // negative date with a time, and December 9999, whose last day can't be found by stepping back
    // from the next month because year 10000 can't be encoded.
    const std::vector<CasoPartes> casos = {
        {F(2012, 2, 15, 10, 30), 2012, 2, 15, F(2012, 1, 1), F(2012, 12, 31), F(2012, 2, 1), F(2012, 2, 29)},
        {F(2013, 2, 15), 2013, 2, 15, F(2013, 1, 1), F(2013, 12, 31), F(2013, 2, 1), F(2013, 2, 28)},
        {F(2013, 12, 10, 23, 59), 2013, 12, 10, F(2013, 1, 1), F(2013, 12, 31), F(2013, 12, 1), F(2013, 12, 31)},
        {F(2013, 4, 30), 2013, 4, 30, F(2013, 1, 1), F(2013, 12, 31), F(2013, 4, 1), F(2013, 4, 30)},
        {F(1900, 2, 10), 1900, 2, 10, F(1900, 1, 1), F(1900, 12, 31), F(1900, 2, 1), F(1900, 2, 28)},
        {F(1899, 12, 29, 6), 1899, 12, 29, F(1899, 1, 1), F(1899, 12, 31), F(1899, 12, 1), F(1899, 12, 31)},
        {F(9999, 12, 15), 9999, 12, 15, F(9999, 1, 1), F(9999, 12, 31), F(9999, 12, 1), F(9999, 12, 31)},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.fecha);
        EXPECT_EQ(TGnCalendario::Year(c.fecha), c.ano);
        EXPECT_EQ(TGnCalendario::Month(c.fecha), c.mes);
        EXPECT_EQ(TGnCalendario::Day(c.fecha), c.dia);
        EXPECT_EQ(TGnCalendario::EneroPrimero(c.fecha), c.enero);
        EXPECT_EQ(TGnCalendario::DiciembreUltimo(c.fecha), c.diciembre);
        EXPECT_EQ(TGnCalendario::PrimerDiaDelMes(c.fecha), c.primero);
        EXPECT_EQ(TGnCalendario::UltimoDiaDelMes(c.fecha), c.ultimo);
    }
}

TEST(Calendario, EsBisiesto)
{
    // A year divisible by 4 is a leap year unless it is divisible by 100 and not by 400, hence
    // 2000 and 2400 against 1900 and 2100.
    const std::vector<std::pair<quint16, bool>> casos = {{2000, true}, {2012, true},  {2400, true},
                                                         {1900, false}, {2013, false}, {2100, false}};
    for (const auto &[ano, bisiesto] : casos)
        EXPECT_EQ(TGnCalendario::EsBisiesto(ano), bisiesto) << ano;
}

struct CasoEncode
{
    // Signed, unlike the parts in CasoPartes, because months of zero or less and negative days are
    // valid arguments to try.
    qint16 ano, mes, dia;
    TDateTime esperado;
};

TEST(Calendario, EncodeDateCLlevaMesesYPerdonaDias)
{
    // Months outside 1 to 12 carry into the year: month 0 of 2013 is December 2012, -1 is November
    // 2012, and 24 is December 2014, not month 0 of 2015. The day is then cut to the length of the
    // resulting month, so month 14 with day 31 gives 28 February 2014.
    const std::vector<CasoEncode> casos = {
        {2013, 0, 15, F(2012, 12, 15)},  {2013, 14, 31, F(2014, 2, 28)}, {2013, 13, 1, F(2014, 1, 1)},
        {2013, -1, 10, F(2012, 11, 10)}, {2013, 25, 5, F(2015, 1, 5)},   {2013, 24, 5, F(2014, 12, 5)},
        {2013, -12, 5, F(2011, 12, 5)},  {2012, 2, 30, F(2012, 2, 29)},  {2012, 2, 31, F(2012, 2, 29)},
        {2013, 2, 29, F(2013, 2, 28)},   {1900, 2, 29, F(1900, 2, 28)},  {2013, 4, 31, F(2013, 4, 30)},
        {2013, 11, 31, F(2013, 11, 30)}, {2013, 1, 31, F(2013, 1, 31)},  {2013, 2, 28, F(2013, 2, 28)},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.ano << "-" << c.mes << "-" << c.dia);
        EXPECT_EQ(TGnCalendario::EncodeDateC(c.ano, c.mes, c.dia), c.esperado);
    }
}

TEST(Calendario, EncodeDateCConDiaOAnoInvalidoFalla)
{
    // The day is forgiven just up to 31: 2013-2-31 would be cut to the 28th, but 32, 0 and -5 fail
    // in any month. The expected date is a filler 0, since the loop looks at the exception alone.
    const std::vector<CasoEncode> casos = {
        {2013, 2, 32, 0}, {2013, 1, 0, 0},  {2013, 1, -5, 0}, {2013, 5, 32, 0},
        {0, 1, 1, 0},     {9999, 13, 1, 0}, // year 10000
        {32767, 13, 1, 0},                  // the year wraps to -32768
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.ano << "-" << c.mes << "-" << c.dia);
        EXPECT_THROW(TGnCalendario::EncodeDateC(c.ano, c.mes, c.dia), rtl::EConvertError);
    }
}

struct CasoSuma
{
    qint16 cantidad;
    char16_t unidad;
    TDateTime fecha;
    // When true, one day is added after the unit has been applied and the day cut to the month: 31
    // January plus one month is 28 February, and with the adjustment 1 March.
    bool ajuste;
    TDateTime esperado;
};

TEST(Calendario, SumaAFecha)
{
    // Units are accepted in either case, with A and Y both meaning years and S meaning seven days.
    // Months go through the same carry as EncodeDateC: January 2013 minus 13 is month -12, which
    // is December 2011.
    const std::vector<CasoSuma> casos = {
        {1, u'M', F(2013, 1, 31), false, F(2013, 2, 28)},
        {1, u'M', F(2013, 1, 31), true, F(2013, 3, 1)},
        {1, u'A', F(2012, 2, 29), false, F(2013, 2, 28)},
        {-1, u'm', F(2012, 3, 31), false, F(2012, 2, 29)},
        {12, u'm', F(2013, 1, 31), false, F(2014, 1, 31)},
        {-13, u'M', F(2013, 1, 15), false, F(2011, 12, 15)},
        {-2, u'a', F(2012, 2, 29), false, F(2010, 2, 28)},
        // Months and years drop the time of day.
        {3, u'M', F(2013, 11, 15, 18), false, F(2014, 2, 15)},
        {0, u'M', F(2013, 5, 10, 15), false, F(2013, 5, 10)},
        {1, u'Y', F(2013, 6, 15, 8), false, F(2014, 6, 15)},
        {1, u'y', F(2013, 6, 15), true, F(2014, 6, 16)},
        // Days and weeks keep it.
        {5, u'd', F(2013, 1, 10, 12), false, F(2013, 1, 15, 12)},
        {5, u'D', F(2013, 1, 10, 12), true, F(2013, 1, 16, 12)},
        {-10, u'D', F(2013, 1, 5), false, F(2012, 12, 26)},
        {2, u'S', F(2013, 1, 1, 6), false, F(2013, 1, 15, 6)},
        {-1, u's', F(2013, 1, 1), false, F(2012, 12, 25)},
    };
    for (const auto &c : casos) {
        // The unit is cast to char because a char16_t would not show as a letter in this narrow
        // stream.
        SCOPED_TRACE(testing::Message() << c.cantidad << " " << char(c.unidad) << " " << c.fecha << " " << c.ajuste);
        EXPECT_EQ(TGnCalendario::SumaAFecha(c.cantidad, c.unidad, c.fecha, c.ajuste), c.esperado);
    }
}

TEST(Calendario, SumaConUnidadInvalidaFallaConSuMensaje)
{
    const QString mensaje = rtl::T("Unidad de Tiempo inválida para la función SumaAFecha");
    // QChar() is the null character, so a unit that was never set must fail like a wrong letter.
    // The trace prints the code number, which stays readable for the blank and the null.
    for (const QChar unidad : {QChar(u'X'), QChar(u'x'), QChar(u' '), QChar(u'H'), QChar(u'Ñ'), QChar()}) {
        SCOPED_TRACE(int(unidad.unicode()));
        // Both entry points must report the same text, which names SumaAFecha even when the call
        // came in through SumaAFechaComerc.
        for (const bool comercial : {false, true}) {
            try {
                if (comercial)
                    TGnCalendario::SumaAFechaComerc(1, unidad, F(2013, 1, 1), false, u'C');
                else
                    TGnCalendario::SumaAFecha(1, unidad, F(2013, 1, 1), false);
                ADD_FAILURE() << "sin error";
            } catch (const rtl::EConvertError &) {
                ADD_FAILURE() << "error de conversión en lugar del de unidad";
            } catch (const rtl::Exception &e) {
                EXPECT_EQ(e.message(), mensaje);
            }
        }
    }
}

TEST(Calendario, SumaFueraDelCalendarioFalla)
{
    // One month after December 9999 and one year after January 9999 both land in year 10000, which
    // can't be encoded.
    EXPECT_THROW(TGnCalendario::SumaAFecha(1, u'M', F(9999, 12, 15), false), rtl::EConvertError);
    EXPECT_THROW(TGnCalendario::SumaAFecha(1, u'A', F(9999, 1, 15), false), rtl::EConvertError);
    // month + amount is 16-bit: 12 + 32767 wraps to a month far in the past.
    EXPECT_THROW(TGnCalendario::SumaAFecha(32767, u'M', F(2013, 12, 15), false), rtl::EConvertError);
}

struct CasoComerc
{
    qint16 cantidad;
    char16_t unidad;
    TDateTime fecha;
    bool ajuste;
    // Upper-case C alone turns on the skipping of 31sts. Unlike the unit, it is case-sensitive: c
    // gives the same plain sum as A.
    char16_t tipo;
    TDateTime esperado;
};

TEST(Calendario, SumaAFechaComercSaltaLos31)
{
    // With type C and days, the plain sum is made first, adjustment included, and then one day is
    // added for each 31st from start to end. 1 January plus 30 is 31 January, which holds one
    // 31st, so the result is 1 February. For 61 days the plain sum is 3 March, and the 31st of
    // January moves it to 4 March.
    const std::vector<CasoComerc> casos = {
        {30, u'D', F(2013, 1, 1), false, u'C', F(2013, 2, 1)},
        {30, u'D', F(2013, 1, 1), false, u'A', F(2013, 1, 31)},
        {30, u'd', F(2013, 1, 1), false, u'c', F(2013, 1, 31)},
        {29, u'D', F(2013, 1, 1), false, u'C', F(2013, 1, 30)},
        // Both ends count.
        {0, u'D', F(2013, 1, 31), false, u'C', F(2013, 2, 1)},
        {1, u'D', F(2013, 1, 30), false, u'C', F(2013, 2, 1)},
        {0, u'D', F(2013, 1, 30), true, u'C', F(2013, 2, 1)},
        {61, u'D', F(2013, 1, 1), false, u'C', F(2013, 3, 4)},
        // The day added for a 31st is not looked at again.
        {58, u'D', F(2013, 1, 31), false, u'C', F(2013, 3, 31)},
        // A negative amount counts no 31sts.
        {-5, u'D', F(2013, 1, 31), false, u'C', F(2013, 1, 26)},
        {30, u'D', F(2013, 1, 1, 10), false, u'C', F(2013, 2, 1, 10)},
        // Other units as SumaAFecha.
        {1, u'M', F(2013, 1, 31), false, u'C', F(2013, 2, 28)},
        {1, u's', F(2013, 1, 31), false, u'C', F(2013, 2, 7)},
        {1, u'A', F(2012, 2, 29), true, u'C', F(2013, 3, 1)},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.cantidad << " " << char(c.unidad) << " " << c.fecha << " "
                                        << c.ajuste << " " << char(c.tipo));
        EXPECT_EQ(TGnCalendario::SumaAFechaComerc(c.cantidad, c.unidad, c.fecha, c.ajuste, c.tipo), c.esperado);
    }
}

struct CasoLimite
{
    quint16 ano, mes, dia;
    // diaInic is the day expected when the date starts a period, diaCom when it ends one. They
    // differ on the last day of February, which becomes 30 just as an end.
    quint16 diaInic, diaCom;
};

TEST(Calendario, LimitesDelMesComercial)
{
    // 28 February 2012 stays 28 in both columns because that year has a 29th; the same day in 2013
    // or 1900 is the month's last and ends as 30.
    const std::vector<CasoLimite> casos = {
        {2013, 1, 31, 30, 30}, {2013, 12, 31, 30, 30}, {2013, 3, 30, 30, 30}, {2013, 2, 28, 28, 30},
        {2012, 2, 29, 29, 30}, {2012, 2, 28, 28, 28},  {2000, 2, 29, 29, 30}, {1900, 2, 28, 28, 30},
        {2013, 4, 15, 15, 15},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.ano << "-" << c.mes << "-" << c.dia);
        quint16 a = c.ano, m = c.mes, d = c.dia;
        TGnCalendario::ValidarLimFecCalComInic(a, m, d);
        EXPECT_EQ(d, c.diaInic);
        EXPECT_EQ(a, c.ano);
        EXPECT_EQ(m, c.mes);
        // The functions change their arguments in place, so the parts are loaded again; otherwise
        // the second call would receive the day already cut by the first.
        a = c.ano, m = c.mes, d = c.dia;
        TGnCalendario::ValidarLimFecCalCom(a, m, d);
        EXPECT_EQ(d, c.diaCom);
        EXPECT_EQ(a, c.ano);
        EXPECT_EQ(m, c.mes);
    }
}

struct CasoDias
{
    TDateTime ini, fin;
    const char *tipo;
    // Two results, because DiasEntre and DiasEntreConsol part ways when the dates run backwards
    // under type A and in the February to February case.
    qint16 dias, diasConsol;
};

TEST(Calendario, DiasEntre)
{
    // Type C counts 360 per year, 30 per month, the difference of the limited days, and 1 for
    // including both ends. From 28 February to 1 March that is 30 + (1 - 28) + 1 = 4. From 28
    // February 2011 to 28 February 2012 the formula gives 361, but a start at exactly the last day
    // yields 360 and 362 instead. Type A counts real days: 10 back to 1 January is 10 for
    // DiasEntre and -9 + 1 = -8 for DiasEntreConsol.
    const std::vector<CasoDias> casos = {
        {F(2013, 2, 1), F(2013, 2, 28), "C", 30, 30},
        {F(2013, 1, 31), F(2013, 3, 31), "C", 61, 61},
        {F(2013, 3, 1), F(2013, 3, 31), "C", 30, 30},
        {F(2013, 2, 28), F(2013, 3, 1), "C", 4, 4},
        {F(2013, 1, 15), F(2013, 2, 14), "C", 30, 30},
        {F(2013, 1, 1), F(2013, 12, 31), "C", 360, 360},
        {F(2012, 1, 1), F(2013, 12, 31), "C", 720, 720},
        {F(2012, 2, 29), F(2012, 3, 29), "C", 31, 31},
        {F(2013, 3, 31), F(2013, 3, 1), "C", -28, -28},
        {F(2013, 2, 28), F(2013, 2, 28), "C", 3, 3},
        // From the last day of a February to the day before the last of another.
        {F(2011, 2, 28), F(2012, 2, 28), "C", 360, 362},
        {F(2012, 2, 29), F(2013, 2, 27), "C", 360, 361},
        // With a time of day the start is not exactly the last day.
        {F(2011, 2, 28, 12), F(2012, 2, 28), "C", 361, 361},
        {F(2013, 1, 10), F(2013, 1, 1), "A", 10, -8},
        {F(2013, 1, 1), F(2013, 1, 10), "A", 10, 10},
        {F(2013, 1, 1), F(2013, 1, 1), "A", 1, 1},
        {F(2013, 1, 1, 18), F(2013, 1, 2, 6), "A", 1, 1},
        {F(2013, 1, 1, 6), F(2013, 1, 3, 18), "A", 3, 3},
        {F(2013, 1, 2, 6), F(2013, 1, 1, 18), "A", 1, 0},
        {F(2013, 1, 1), F(2013, 1, 10), "Actual", 10, 10},
        {F(2013, 1, 1), F(2013, 12, 31), "Comercial", 360, 360},
        // Counts keep the low 16 bits: 41274 and 40681 days.
        {F(1900, 1, 1), F(2013, 1, 1), "A", -24262, -24262},
        {F(1900, 1, 1), F(2013, 1, 1), "C", -24855, -24855},
        // Other types, lower case and the empty text count nothing.
        {F(2013, 1, 1), F(2013, 1, 10), "X", 0, 0},
        {F(2013, 1, 1), F(2013, 1, 10), "a", 0, 0},
        {F(2013, 1, 1), F(2013, 1, 10), "c", 0, 0},
        {F(2013, 1, 1), F(2013, 1, 10), "", 0, 0},
        {F(2013, 1, 1), F(2013, 1, 10), " A", 0, 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.ini << " a " << c.fin << " '" << c.tipo << "'");
        // Just the first letter of the type decides, so Actual works like A and Comercial like C,
        // while a leading blank matches neither.
        const QString tipo = QString::fromLatin1(c.tipo);
        EXPECT_EQ(TGnCalendario::DiasEntre(c.ini, c.fin, tipo), c.dias);
        EXPECT_EQ(TGnCalendario::DiasEntreConsol(c.ini, c.fin, tipo), c.diasConsol);
    }
}

using rtl::Variant;

struct CasoRango
{
    const char *nombre;
    // The left and right ends of the two ranges, as Variants so that a table can mix numbers,
    // dates, texts, nulls and arrays.
    Variant izq1, der1, izq2, der2;
    Variant inferior, superior;
};

TEST(Calendario, IntersecRangNum)
{
    const Variant nulo = Variant::Null();
    // The result is the greater of the left ends and the smaller of the right ones: 1 to 5 with 3
    // to 9 gives 3 to 5. If the left result passes the right one, or a comparison can't be made,
    // both ends come back null, never just one. With abc to 5 and b to 9 the left ends do compare,
    // giving b, but b against 5 does not.
    const std::vector<CasoRango> casos = {
        {"solapados", 1, 5, 3, 9, 3, 5},
        {"solapados al reves", 3, 9, 1, 5, 3, 5},
        {"separados", 1, 2, 3, 4, nulo, nulo},
        {"un punto comun", 1, 3, 3, 4, 3, 3},
        {"contenido", 1, 10, 3, 4, 3, 4},
        {"rango invertido", 5, 1, 0, 9, nulo, nulo},
        {"enteros y flotantes", 1.5, 2.5, 2, 3, 2, 2.5},
        {"fechas", Variant::fromDate(F(2013, 1, 1)), Variant::fromDate(F(2013, 6, 30)),
         Variant::fromDate(F(2013, 3, 1)), Variant::fromDate(F(2013, 12, 31)), Variant::fromDate(F(2013, 3, 1)),
         Variant::fromDate(F(2013, 6, 30))},
        {"textos", u"b", u"m", u"a", u"f", u"b", u"f"},
        {"texto numerico contra numero", u"2", 5, 1, 9, u"2", 5},
        {"nulo en un extremo", nulo, 5, 1, 9, nulo, nulo},
        {"nulo en el otro rango", 1, 5, 3, nulo, nulo, nulo},
        {"todo nulo", nulo, nulo, nulo, nulo, nulo, nulo},
        {"texto que no compara con numero", u"abc", 5, 1, 9, nulo, nulo},
        {"inferior que no compara con el superior", u"abc", 5, u"b", 9, nulo, nulo},
        {"arreglo", Variant{1, 2}, 5, 1, 9, nulo, nulo},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        const TArrayVar r = TGnCalendario::IntersecRangNum(c.izq1, c.der1, c.izq2, c.der2);
        // The kind is printed beside the text because different values can read the same, such as
        // the number 2 and the text 2.
        EXPECT_TRUE(r[0] == c.inferior) << Variant::kindName(r[0].kind()).toStdString() << " "
                                        << rtl::VarToStr(r[0]).toStdString();
        EXPECT_TRUE(r[1] == c.superior) << Variant::kindName(r[1].kind()).toStdString() << " "
                                        << rtl::VarToStr(r[1]).toStdString();
    }
}

} // namespace
