/*
 * Checks the scanner that replaces each :NAME parameter in an SQL text with a ? and reports the
 * names it found. A single test body compares the resulting text and both name lists for a table
 * of cases. Many of the cases hold colons that must stay as they are.
 */
#include "common/impresion.h"
#include "platform/data/paramscanner.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {

// apariciones has one entry per ? in text order, spelled as written, so values can be bound by
// position. nombres lists each parameter once, whatever its letter case, with the first spelling.
struct CasoEscaner
{
    const char *nombre;
    const char16_t *sql;
    const char16_t *texto;
    QStringList apariciones;
    QStringList nombres;
};

void PrintTo(const CasoEscaner &c, std::ostream *os) { *os << c.nombre; }

class EscanerDeParametros : public testing::TestWithParam<CasoEscaner>
{
};

TEST_P(EscanerDeParametros, ReemplazaYNombraEnOrden)
{
    const CasoEscaner &c = GetParam();
    const TParsedSql r = TParamScanner::Scan(QString::fromUtf16(c.sql));
    EXPECT_EQ(r.Text, QString::fromUtf16(c.texto));
    EXPECT_EQ(r.Occurrences, c.apariciones);
    EXPECT_EQ(r.Names, c.nombres);
}

const QString A = QStringLiteral("A"), B = QStringLiteral("B"), FEC = QStringLiteral("FECPROC");

// With :A, :a and :B the text gets three marks, the occurrences are A, a, B and the names A, B.
// Colons inside literals, quoted identifiers and comments are skipped, as are the :: cast, := and
// [1:2]. A literal that is never closed runs to the end of the text, so the :A in it is no
// parameter.
INSTANTIATE_TEST_SUITE_P(
    Casos, EscanerDeParametros,
    testing::Values(
        CasoEscaner{"SinParametros", u"SELECT 1 FROM T", u"SELECT 1 FROM T", {}, {}},
        CasoEscaner{"Uno", u"SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC", u"SELECT * FROM NM_NCMOV WHERE FEC_PROC = ?",
                    {FEC}, {FEC}},
        CasoEscaner{"RepetidoSeEnlazaDosVeces", u"WHERE A = :A OR B = :a AND C = :B", u"WHERE A = ? OR B = ? AND C = ?",
                    {A, QStringLiteral("a"), B}, {A, B}},
        CasoEscaner{"DentroDeLiteral", u"WHERE X = ':NO' AND Y = :A", u"WHERE X = ':NO' AND Y = ?", {A}, {A}},
        CasoEscaner{"ComillaDobladaEnLiteral", u"WHERE X = 'it''s :NO' AND Y = :A", u"WHERE X = 'it''s :NO' AND Y = ?", {A},
                    {A}},
        CasoEscaner{"IdentificadorEntreComillas", u"SELECT \"a:NO\" FROM T WHERE Y = :A",
                    u"SELECT \"a:NO\" FROM T WHERE Y = ?", {A}, {A}},
        CasoEscaner{"ConversionPostgres", u"SELECT :A::integer, X::text FROM T", u"SELECT ?::integer, X::text FROM T", {A}, {A}},
        CasoEscaner{"ComentarioDeLinea", u"SELECT 1 -- :NO\nFROM T WHERE Y = :A", u"SELECT 1 -- :NO\nFROM T WHERE Y = ?", {A},
                    {A}},
        CasoEscaner{"ComentarioDeBloque", u"SELECT /* :NO */ 1 WHERE Y = :A", u"SELECT /* :NO */ 1 WHERE Y = ?", {A}, {A}},
        CasoEscaner{"AsignacionYDigitos", u"BEGIN X := 1; Y[1:2]; END", u"BEGIN X := 1; Y[1:2]; END", {}, {}},
        CasoEscaner{"NombreConDigitosYSubrayado", u"VALUES (:PSM_COD_EMPR,:P2)", u"VALUES (?,?)",
                    {QStringLiteral("PSM_COD_EMPR"), QStringLiteral("P2")},
                    {QStringLiteral("PSM_COD_EMPR"), QStringLiteral("P2")}},
        CasoEscaner{"LiteralSinCerrar", u"WHERE X = ':A", u"WHERE X = ':A", {}, {}},
        CasoEscaner{"DosPuntosAlFinal", u"SELECT :", u"SELECT :", {}, {}}),
    [](const testing::TestParamInfo<CasoEscaner> &i) { return std::string(i.param.nombre); });

} // namespace
