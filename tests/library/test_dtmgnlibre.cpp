#include "library/dtmgnlibre.h"

#include <gtest/gtest.h>

// The data module exposes the operations of every concern through one instance.
TEST(DtmGnLibre, PublicaLasOperacionesDeCadaParte)
{
    const TDtmGnLibre lib;
    EXPECT_EQ(lib.CorregirLongitud(4, QStringLiteral("PAG"), u'I', u' ', u'D'), QStringLiteral(" PAG"));
    EXPECT_EQ(lib.RedondearFloat(1234.5L, 0), 1235.0L);
    EXPECT_TRUE(lib.EsBisiesto(2000));
    EXPECT_EQ(lib.TimeEllapsed(0, 1.5), QStringLiteral("1D:12H:0M:0S."));
}

// The calls the generator makes for one run in memory mode.
TEST(DtmGnLibre, SesionEnMemoriaComoLaUsaElGenerador)
{
    TDtmGnLibre lib;
    lib.InicLog();
    EXPECT_FALSE(lib.gBoIndErro);
    lib.GrabarLogCli(rtl::Variant(5110.0), QStringLiteral(" [Microsoft][ODBC]palabra  "));
    rtl::TDateTime fin = 0;
    lib.CerrarLog(rtl::Now(), fin);
    EXPECT_TRUE(lib.gBoIndErro);
    rtl::SClientDataSet &lista = lib.CdsRptErrores;
    lista.First();
    ASSERT_FALSE(lista.Eof());
    EXPECT_EQ(lista.FieldByName(QStringLiteral("TXT_ERRO")).AsString(), QStringLiteral("<b>5110:</b>  palabra"));
}
