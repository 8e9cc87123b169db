/*
 * Checks the command line parser TLineaOrdenes. One helper declares a small set of options, and
 * each test parses an argument list against it. The parameterised suite expects an exception whose
 * message names the problem, while the other tests read back accepted values and look at the usage
 * text. Options are declared before Analizar runs, and values are queried after it.
 */
#include "platform/ordenes/lineaordenes.h"
#include "platform/core/exception.h"

#include <gtest/gtest.h>

namespace {

// Covers the three kinds of option: one value, no value, and a repeatable one taking three values
// each time. The declaring calls can be chained because each gives back the object to call the
// next on.
TLineaOrdenes Linea()
{
    TLineaOrdenes l(QStringLiteral("cnmpncor prueba"));
    l.Opcion(QStringLiteral("--archivo"), QStringLiteral("RUTA"), QStringLiteral("archivo"))
        .Opcion(QStringLiteral("--empresa"), QStringLiteral("CODIGO"), QStringLiteral("empresa"))
        .Bandera(QStringLiteral("--tabla"), QStringLiteral("tabla"))
        .Repetible(QStringLiteral("--filtro"), {QStringLiteral("CAMPO"), QStringLiteral("OP"), QStringLiteral("VALOR")},
                   QStringLiteral("filtro"));
    return l;
}

struct CasoMalo
{
    QStringList args;
    QString mensaje;
};

class LineaOrdenesRechaza : public testing::TestWithParam<CasoMalo>
{
};

TEST_P(LineaOrdenesRechaza, ConUnMensajeQueDiceQueFalla)
{
    TLineaOrdenes l = Linea();
    try {
        l.Analizar(GetParam().args);
        FAIL() << "aceptó " << GetParam().args.join(u' ').toStdString();
    } catch (const rtl::Exception &e) {
        EXPECT_TRUE(e.message().contains(GetParam().mensaje)) << e.message().toStdString();
    }
}

// A repeat is caught even when the two uses are written differently, as --archivo=a.txt and then
// --archivo b.txt. A declared option is not swallowed as the value of the one before it, in either
// form. With --filtro COD_CUEN = two of the three values are present, so the message names the
// third, VALOR. The = form is refused for --filtro because it could carry only one value.
INSTANTIATE_TEST_SUITE_P(
    Casos, LineaOrdenesRechaza,
    testing::Values(
        CasoMalo{{u"--archivo"_qs, u"a.txt"_qs, u"--archivo"_qs, u"b.txt"_qs}, u"La opción --archivo se dio más de una vez."_qs},
        CasoMalo{{u"--tabla"_qs, u"--tabla"_qs}, u"La opción --tabla se dio más de una vez."_qs},
        CasoMalo{{u"--archivo=a.txt"_qs, u"--archivo"_qs, u"b.txt"_qs}, u"se dio más de una vez"_qs},
        CasoMalo{{u"--archivo"_qs, u"--tabla"_qs}, u"Falta el valor de --archivo: «--tabla» es una opción"_qs},
        CasoMalo{{u"--archivo=--tabla"_qs}, u"«--tabla» es una opción"_qs},
        CasoMalo{{u"--archivo"_qs}, u"Falta RUTA después de --archivo."_qs},
        CasoMalo{{u"--filtro"_qs, u"COD_CUEN"_qs, u"="_qs}, u"Falta VALOR después de --filtro."_qs},
        CasoMalo{{u"--filtro=COD_CUEN"_qs}, u"no admite la forma --filtro=VALOR"_qs},
        CasoMalo{{u"--tabla=1"_qs}, u"La opción --tabla no lleva valor."_qs},
        CasoMalo{{u"--otra"_qs}, u"Opción desconocida: --otra"_qs},
        CasoMalo{{u"--otra=1"_qs}, u"Opción desconocida: --otra"_qs},
        CasoMalo{{u"suelta"_qs}, u"Argumento de más: suelta"_qs},
        CasoMalo{{u"--archivo"_qs, QStringLiteral("a") + QChar(QChar::ReplacementCharacter) + u".txt"_qs},
                 u"bytes que no son texto válido"_qs}));

TEST(LineaOrdenes, LeeLasDosFormasLasBanderasYLasRepeticiones)
{
    TLineaOrdenes l = Linea();
    // Only the first = separates name from value, so --archivo=a=b.txt gives a=b.txt. The value -3
    // starts with a dash yet is accepted, which negative numbers in a filter need. An empty
    // argument after --empresa still counts as given, so Dada tells it apart from an absent option
    // where Valor alone would not.
    l.Analizar({u"--archivo=a=b.txt"_qs, u"--tabla"_qs, u"--filtro"_qs, u"COD_CUEN"_qs, u"="_qs, u"71"_qs, u"--filtro"_qs,
                u"COD_CONC"_qs, u">"_qs, u"-3"_qs, u"--empresa"_qs, u""_qs});
    EXPECT_EQ(l.Valor(u"--archivo"_qs), u"a=b.txt"_qs);
    EXPECT_TRUE(l.Dada(u"--tabla"_qs));
    EXPECT_TRUE(l.Dada(u"--empresa"_qs));
    EXPECT_EQ(l.Valor(u"--empresa"_qs), QString());
    const QList<QStringList> filtros = l.Repeticiones(u"--filtro"_qs);
    ASSERT_EQ(filtros.size(), 2);
    EXPECT_EQ(filtros[1], (QStringList{u"COD_CONC"_qs, u">"_qs, u"-3"_qs}));
    EXPECT_FALSE(l.PideAyuda());
}

TEST(LineaOrdenes, ElUsoNombraCadaOpcionYLaAyuda)
{
    TLineaOrdenes l = Linea();
    const QString uso = l.Uso();
    for (const char16_t *o : {u"--archivo RUTA", u"--empresa CODIGO", u"--tabla", u"--filtro CAMPO OP VALOR", u"--ayuda"})
        EXPECT_TRUE(uso.contains(QString::fromUtf16(o))) << uso.toStdString();
    l.Analizar({u"--ayuda"_qs});
    EXPECT_TRUE(l.PideAyuda());
}

} // namespace
