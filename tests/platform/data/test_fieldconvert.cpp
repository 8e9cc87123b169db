/*
 * Checks how a value becomes the type that a field declares, and how a list of parameters is
 * searched, rebuilt and typed. Each case in the conversion table goes through Convert, which
 * returns the result, and through ConvertInPlace, which changes its argument, so the two must
 * agree. A value that cannot be converted raises EConvertError, while a missing or repeated
 * parameter name raises EDatabaseError.
 */
#include "common/impresion.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/field.h"
#include "platform/data/params.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {

// def gives name, type and, for text, the size; entrada is converted to that type and compared
// with esperado.
struct CasoConversion
{
    const char *nombre;
    TFieldDef def;
    Variant entrada;
    Variant esperado;
};

void PrintTo(const CasoConversion &c, std::ostream *os) { *os << c.nombre; }

class ConversionDeCampo : public testing::TestWithParam<CasoConversion>
{
};

TEST_P(ConversionDeCampo, DaElValorDelTipoDelCampo)
{
    const CasoConversion &c = GetParam();
    EXPECT_EQ(TField::Convert(c.def, c.entrada), c.esperado);
    // The case is const, so the in-place conversion needs its own copy.
    Variant v = c.entrada;
    TField::ConvertInPlace(c.def, v);
    EXPECT_EQ(v, c.esperado) << "where it stands";
}

using F = TFieldType;

// Fixed text loses trailing blanks first and is cut afterwards: "ABCDE  " with size 3 gives "ABC";
// leading blanks stay. Size counts UTF-16 units, and a character of two units is never split, so
// "AB" plus one such character gives "AB" at size 3. A memo ignores its size. A date drops the
// fraction that holds the time, 45322.75 becoming 45322, and an empty Variant becomes null.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConversionDeCampo,
    testing::Values(
        CasoConversion{"FijoSinBlancosFinales", {u"C"_qs, F::ftFixedChar, 10}, u"  AB   "_qs, u"  AB"_qs},
        CasoConversion{"FijoCortadoTrasQuitarBlancos", {u"C"_qs, F::ftFixedChar, 3}, u"ABCDE  "_qs, u"ABC"_qs},
        CasoConversion{"NuloSigueNulo", {u"C"_qs, F::ftString, 10}, Variant::Null(), Variant::Null()},
        CasoConversion{"RealYaReal", {u"C"_qs, F::ftFloat}, Variant(2.5), Variant(2.5)},
        CasoConversion{"EnteroCortoYaCorto", {u"C"_qs, F::ftSmallint}, Variant(qint16(7)), Variant(qint16(7))},
        CasoConversion{"VariableConservaBlancos", {u"C"_qs, F::ftString, 10}, u"AB  "_qs, u"AB  "_qs},
        CasoConversion{"TextoCortadoAlTamano", {u"C"_qs, F::ftString, 3}, u"ABCDE"_qs, u"ABC"_qs},
        CasoConversion{"CaracterDeDosUnidadesQueNoCabeSeDeja", {u"C"_qs, F::ftString, 3}, u"AB\U0001F600"_qs, u"AB"_qs},
        CasoConversion{"MemoSinLimite", {u"C"_qs, F::ftMemo, 3}, u"ABCDE"_qs, u"ABCDE"_qs},
        CasoConversion{"VacioEsNulo", {u"C"_qs, F::ftInteger}, Variant(), Variant::Null()},
        CasoConversion{"TextoAEntero", {u"C"_qs, F::ftInteger}, u"42"_qs, Variant(qint32(42))},
        CasoConversion{"EnteroCorto", {u"C"_qs, F::ftSmallint}, Variant(qint64(-32768)), Variant(qint16(-32768))},
        CasoConversion{"EnteroLargo", {u"C"_qs, F::ftLargeint}, Variant(qint32(7)), Variant(qint64(7))},
        CasoConversion{"RealDesdeTextoConComa", {u"C"_qs, F::ftFloat}, u"1,5"_qs, Variant(1.5)},
        CasoConversion{"FechaPierdeLaHora", {u"C"_qs, F::ftDate}, Variant::fromDate(45322.75), Variant::fromDate(45322)},
        CasoConversion{"FechaHoraDesdeNumero", {u"C"_qs, F::ftDateTime}, Variant(45322.5), Variant::fromDate(45322.5)},
        CasoConversion{"Logico", {u"C"_qs, F::ftBoolean}, u"true"_qs, Variant(true)}),
    [](const testing::TestParamInfo<CasoConversion> &i) { return std::string(i.param.nombre); });

TEST(ConversionDeCampo, ValorQueNoConvierteNombraElCampo)
{
    struct Caso
    {
        TFieldDef def;
        Variant valor;
    };
    // 40000 is above the smallint maximum of 32767: it must raise an error, not wrap to a negative
    // number.
    const std::vector<Caso> casos = {{{u"COD_EMPR"_qs, F::ftSmallint}, Variant(qint32(40000))},
                                     {{u"COD_EMPR"_qs, F::ftInteger}, u"abc"_qs},
                                     {{u"COD_EMPR"_qs, F::ftDate}, u"no es fecha"_qs}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(FieldTypeName(c.def.DataType).toStdString());
        try {
            TField::Convert(c.def, c.valor);
            FAIL() << "se esperaba un error";
        } catch (const EConvertError &e) {
            // The check looks for the field name alone, so the rest of the message may change.
            EXPECT_TRUE(e.message().contains(u"'COD_EMPR'"_qs)) << e.what();
        }
    }
}

TEST(Parametros, ParamByNameSinEsaNombraElParametro)
{
    TParams p;
    p.CreateParam(F::ftDateTime, u"FECPROC"_qs);
    // Comparing addresses proves that the lookup returns the stored parameter and not a copy, and
    // that letter case is ignored.
    EXPECT_EQ(&p.ParamByName(u"fecproc"_qs), &p[0]);
    try {
        p.ParamByName(u"PSM_COD_EMPR"_qs);
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), T("Parámetro 'PSM_COD_EMPR' no encontrado"));
    }
    // Creation applies the same rule as lookup: FecProc counts as a repeat of FECPROC.
    EXPECT_THROW(p.CreateParam(F::ftInteger, u"FecProc"_qs), EDatabaseError);
}

TEST(Parametros, ReconstruirConservaLosQueSiguen)
{
    TParams p;
    p.CreateParam(F::ftDateTime, u"A"_qs, TParamType::ptInputOutput).SetValue(Variant::fromDate(10));
    p.CreateParam(F::ftInteger, u"B"_qs).SetValue(qint32(1));
    // The new list sets both content and order. A moves to second place with its type, direction
    // and value, C is new and has no type yet, and B is dropped.
    p.Rebuild({u"C"_qs, u"A"_qs});
    ASSERT_EQ(p.Count(), 2);
    EXPECT_EQ(p[0].Name(), u"C"_qs);
    EXPECT_EQ(p[0].DataType(), F::ftUnknown);
    EXPECT_EQ(p[1].DataType(), F::ftDateTime);
    EXPECT_EQ(p[1].ParamType(), TParamType::ptInputOutput);
    EXPECT_EQ(p[1].Value(), Variant::fromDate(10));
    EXPECT_EQ(p.FindParam(u"B"_qs), nullptr);
}

TEST(Parametros, SetterTipadoDeclaraSoloSiNoHabiaTipo)
{
    TParam libre(u"X"_qs);
    libre.SetAsInteger(3);
    EXPECT_EQ(libre.DataType(), F::ftInteger);
    TParam fecha(u"Y"_qs, F::ftDateTime);
    // The parameter already has a type, so setting text leaves it ftDateTime; libre had none and
    // took ftInteger from its setter.
    fecha.SetAsString(u"31/01/2024"_qs);
    EXPECT_EQ(fecha.DataType(), F::ftDateTime);
}

} // namespace
