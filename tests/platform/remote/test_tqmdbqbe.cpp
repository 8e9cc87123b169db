#include "common/impresion.h"
#include "platform/core/exception.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/tqmdbqbe.h"

#include <gtest/gtest.h>

using rtl::TCondicionQbe;
using rtl::TFieldDef;
using rtl::TFieldType;
using rtl::TOperadorQbe;

namespace {

class Seleccion : public testing::Test
{
protected:
    void SetUp() override
    {
        ds.AddField(TFieldDef(QStringLiteral("COD_CUEN"), TFieldType::ftFixedChar, 30));
        ds.AddField(TFieldDef(QStringLiteral("COD_CONC"), TFieldType::ftSmallint));
        ds.AddField(TFieldDef(QStringLiteral("VAL_TRAN"), TFieldType::ftFloat));
        ds.AddField(TFieldDef(QStringLiteral("FEC_DOCU"), TFieldType::ftDateTime));
        // The text already ends in a WHERE line, so added conditions are expected as further AND
        // lines after it.
        ds.SQL() = QStringList{QStringLiteral("SELECT * "), QStringLiteral("FROM NM_NCMOV"), QStringLiteral("WHERE FEC_PROC = :FECPROC")};
        qbe.SetDataset(&ds);
    }
    // Declared before qbe, which receives its address in SetUp; members are destroyed in reverse
    // order, so the dataset outlives qbe.
    rtl::SClientDataSet ds;
    rtl::TQMDBQbe qbe;
};

} // namespace

TEST_F(Seleccion, CadaValorSeEscribeComoLiteralDeSuTipo)
{
    struct Caso
    {
        TCondicionQbe c;
        QString sql;
    };
    // The field's type picks the literal: text is quoted with inner quotes doubled, numbers lose
    // outer blanks and a decimal comma becomes a point, and a date gains a midnight time. The
    // lower-case cod_cuen must come out in the dataset's spelling. EmpiezaCon takes the prefix
    // length from the value, 2 for 51.
    const std::vector<Caso> casos = {
        {{QStringLiteral("COD_CUEN"), TOperadorQbe::Igual, QStringLiteral("5105")}, QStringLiteral("COD_CUEN = '5105'")},
        {{QStringLiteral("cod_cuen"), TOperadorQbe::Distinto, QStringLiteral("O'Brien")}, QStringLiteral("COD_CUEN <> 'O''Brien'")},
        {{QStringLiteral("COD_CUEN"), TOperadorQbe::EmpiezaCon, QStringLiteral("51")}, QStringLiteral("SUBSTR(COD_CUEN, 1, 2) = '51'")},
        {{QStringLiteral("COD_CUEN"), TOperadorQbe::Igual, QStringLiteral("x' OR '1'='1")},
         QStringLiteral("COD_CUEN = 'x'' OR ''1''=''1'")},
        {{QStringLiteral("COD_CONC"), TOperadorQbe::MayorIgual, QStringLiteral(" 12 ")}, QStringLiteral("COD_CONC >= 12")},
        {{QStringLiteral("VAL_TRAN"), TOperadorQbe::Menor, QStringLiteral("1234,5")}, QStringLiteral("VAL_TRAN < 1234.5")},
        {{QStringLiteral("FEC_DOCU"), TOperadorQbe::Mayor, QStringLiteral("3/3/2022")},
         QStringLiteral("FEC_DOCU > '2022-03-03 00:00:00'")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.sql.toStdString());
        EXPECT_EQ(qbe.Condicion(c.c), c.sql);
    }
}

TEST_F(Seleccion, LoQueNoEsDelConjuntoOdeSuTipoSeRechaza)
{
    // The first two fail on the field name, the next three on a value that is not wholly of the
    // field's type, and the last on a prefix search over a number.
    const std::vector<TCondicionQbe> malas = {
        {QStringLiteral("NO_EXISTE"), TOperadorQbe::Igual, QStringLiteral("1")},
        {QStringLiteral("COD_CUEN = 1 OR 1"), TOperadorQbe::Igual, QStringLiteral("1")},
        {QStringLiteral("COD_CONC"), TOperadorQbe::Igual, QStringLiteral("1 OR 1=1")},
        {QStringLiteral("VAL_TRAN"), TOperadorQbe::Igual, QStringLiteral("1e5; DROP TABLE NM_NCMOV")},
        {QStringLiteral("FEC_DOCU"), TOperadorQbe::Igual, QStringLiteral("ayer")},
        {QStringLiteral("COD_CONC"), TOperadorQbe::EmpiezaCon, QStringLiteral("1")},
    };
    for (const auto &c : malas) {
        SCOPED_TRACE(c.Campo.toStdString() + " " + c.Valor.toStdString());
        EXPECT_THROW(qbe.Condicion(c), rtl::Exception);
    }
    for (const char *op : {"LIKE", "==", "", "empiezaCon"})
        EXPECT_THROW(rtl::TQMDBQbe::Operador(QString::fromLatin1(op)), rtl::Exception) << op;
    EXPECT_EQ(rtl::TQMDBQbe::Operador(QStringLiteral("<=")), TOperadorQbe::MenorIgual);
}

// A text is refused before any selection when it is longer than its column, for every operator;
// a fixed-length column's trailing blanks are its padding.
TEST_F(Seleccion, UnTextoMasLargoQueSuCampoSeRechaza)
{
    ds.AddField(TFieldDef(QStringLiteral("OBS_ERVA"), TFieldType::ftString, 5));
    const QString treintaYUno(31, u'1');
    const struct
    {
        TCondicionQbe c;
        QString error; // empty: accepted
    } casos[] = {
        {{QStringLiteral("COD_CUEN"), TOperadorQbe::Igual, QString(30, u'1')}, {}},
        {{QStringLiteral("COD_CUEN"), TOperadorQbe::Igual, treintaYUno},
         QStringLiteral("El valor «%1» tiene 31 caracteres y el campo COD_CUEN admite 30").arg(treintaYUno)},
        {{QStringLiteral("COD_CUEN"), TOperadorQbe::EmpiezaCon, treintaYUno},
         QStringLiteral("El valor «%1» tiene 31 caracteres y el campo COD_CUEN admite 30").arg(treintaYUno)},
        {{QStringLiteral("COD_CUEN"), TOperadorQbe::Mayor, treintaYUno},
         QStringLiteral("El valor «%1» tiene 31 caracteres y el campo COD_CUEN admite 30").arg(treintaYUno)},
        {{QStringLiteral("COD_CUEN"), TOperadorQbe::Igual, QStringLiteral("5105") + QString(40, u' ')}, {}},
        {{QStringLiteral("OBS_ERVA"), TOperadorQbe::Igual, QStringLiteral("ñandú")}, {}},
        {{QStringLiteral("OBS_ERVA"), TOperadorQbe::Igual, QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600")}, {}},
        {{QStringLiteral("OBS_ERVA"), TOperadorQbe::Igual, QStringLiteral("abcd ")}, {}},
        {{QStringLiteral("OBS_ERVA"), TOperadorQbe::Distinto, QStringLiteral("abcde ")},
         QStringLiteral("El valor «abcde » tiene 6 caracteres y el campo OBS_ERVA admite 5")},
        {{QStringLiteral("OBS_ERVA"), TOperadorQbe::Igual, QStringLiteral("%1%2%3%4%5%6")},
         QStringLiteral("El valor «%1%2%3%4%5%6» tiene 12 caracteres y el campo OBS_ERVA admite 5")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.c.Valor.toStdString());
        try {
            qbe.Condicion(c.c);
            EXPECT_TRUE(c.error.isEmpty()) << "se esperaba: " << c.error.toStdString();
        } catch (const rtl::Exception &e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

TEST_F(Seleccion, LasCondicionesSeAgreganALaParteDeCondicion)
{
    bool clic = false;
    QStringList vistoAlPreparar;
    qbe.OnClick = [&] { clic = true; };
    // Runs once the conditions are in ds.SQL(), so the copy holds the text about to be opened.
    qbe.OnSetupParametros = [&] {
        vistoAlPreparar = ds.SQL();
        throw rtl::Exception(QStringLiteral("alto")); // stop before opening: no server in this test
    };
    EXPECT_THROW(qbe.Seleccionar({{QStringLiteral("COD_CUEN"), TOperadorQbe::Igual, QStringLiteral("5105")},
                                  {QStringLiteral("COD_CONC"), TOperadorQbe::Igual, QStringLiteral("7")}}),
                 rtl::Exception);
    EXPECT_TRUE(clic);
    EXPECT_EQ(vistoAlPreparar, (QStringList{QStringLiteral("SELECT * "), QStringLiteral("FROM NM_NCMOV"),
                                            QStringLiteral("WHERE FEC_PROC = :FECPROC"), QStringLiteral("  AND COD_CUEN = '5105'"),
                                            QStringLiteral("  AND COD_CONC = 7")}));
    // A new selection starts again from the dataset's own text.
    EXPECT_THROW(qbe.Seleccionar({}), rtl::Exception);
    // Three lines are the original text; five would mean the first selection's two conditions had
    // survived its exception.
    EXPECT_EQ(vistoAlPreparar.size(), 3);
}
