/*
 * Checks the filter parser and its comparison rule without a dataset. Parse turns a text into
 * conditions joined by AND, kept in written order, or throws EDatabaseError with the position of
 * the problem. Compare then decides whether one field value meets one condition.
 */
#include "common/impresion.h"
#include "platform/data/databaseerror.h"
#include "platform/data/filterexpression.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {

TEST(ExpresionDeFiltro, LeeComparacionesUnidasPorAnd)
{
    // Whole numbers are read as qint64, and those with a point or exponent as double, so -1.5e2 is
    // -150.0. A doubled quote inside a literal stands for one quote.
    const TFilterExpression e = TFilterExpression::Parse(u" cod_pais > 0 AND NOM = 'O''Neil' and X<>-1.5e2 AND B = true"_qs);
    ASSERT_EQ(e.Conditions().size(), 4);
    EXPECT_EQ(e.Conditions()[0].Field, u"cod_pais"_qs);
    EXPECT_EQ(e.Conditions()[0].Op, TCompareOp::Greater);
    EXPECT_EQ(e.Conditions()[0].Value, Variant(qint64(0)));
    EXPECT_EQ(e.Conditions()[1].Value, Variant(u"O'Neil"_qs));
    EXPECT_EQ(e.Conditions()[2].Op, TCompareOp::NotEqual);
    EXPECT_EQ(e.Conditions()[2].Value, Variant(-150.0));
    EXPECT_EQ(e.Conditions()[3].Value, Variant(true));
}

TEST(ExpresionDeFiltro, ErroresNombranLaPosicion)
{
    struct Caso
    {
        QString texto;
        QString posicion;
    };
    // Positions count from 1. An unclosed literal is reported at its opening quote, and a text
    // that ends too soon just past its end: "A = 1 AND" has 9 characters, so 10.
    const std::vector<Caso> casos = {{u"= 1"_qs, u"posición 1"_qs},        {u"A 1"_qs, u"posición 3"_qs},
                                     {u"A = "_qs, u"posición 5"_qs},       {u"A = 'abc"_qs, u"posición 5"_qs},
                                     {u"A = 1 OR B = 2"_qs, u"posición 7"_qs}, {u"A = x"_qs, u"posición 5"_qs},
                                     {u"A = 1 AND"_qs, u"posición 10"_qs}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        try {
            TFilterExpression::Parse(c.texto);
            ADD_FAILURE() << "se esperaba un error";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.message().contains(c.posicion)) << e.what();
        }
    }
}

TEST(ExpresionDeFiltro, ComparacionDeValores)
{
    struct Caso
    {
        Variant campo;
        TCompareOp op;
        Variant literal;
        bool esperado;
    };
    // A null fails even NotEqual. Text against a number is compared as a number, so "10" is
    // greater than 9, and text that is no number gives false instead of an error.
    const std::vector<Caso> casos = {
        {u"abc"_qs, TCompareOp::Less, u"abd"_qs, true},       {u"B"_qs, TCompareOp::Equal, u"b"_qs, false},
        {qint32(3), TCompareOp::GreaterEqual, 3.0, true},   {Variant::Null(), TCompareOp::NotEqual, qint64(1), false},
        {u"10"_qs, TCompareOp::Greater, qint64(9), true},     {u"xyz"_qs, TCompareOp::Greater, qint64(0), false},
        {Variant::fromDate(45000.5), TCompareOp::Greater, Variant::fromDate(45000), true}};
    for (size_t i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TFilterExpression::Compare(casos[i].campo, casos[i].op, casos[i].literal), casos[i].esperado);
    }
}

} // namespace
