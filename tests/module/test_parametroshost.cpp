/*
 * Checks how the module reads what a host passes to it: the parameter string, the version and date
 * pair, decimal integers, and text that is either null-terminated or a COM string. The first three
 * are driven by tables, where each row holds an input and the exact result expected, and a
 * generator turns the row into a test name. The text tests build their strings by hand to reach
 * embedded nulls and leading byte-order marks. The tables are the fullest statement here of the
 * accepted syntax, so a change in parsing should show up as a changed row.
 */
#include "module/cnmpncor.h"
#include "module/parametroshost.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace {

struct CasoSeparar
{
    const char *Nombre;
    const char16_t *Texto;
    QStringList Lista;
    // What must be left in the input string after the call, since SepararParametros uses that one
    // argument for both input and output.
    const char16_t *Filtro;
};

class SepararParametrosCasos : public testing::TestWithParam<CasoSeparar>
{
};

TEST_P(SepararParametrosCasos, DaLaListaYElFiltro)
{
    const CasoSeparar &c = GetParam();
    QString hpv = QString::fromUtf16(c.Texto);
    // Starts with an old item to show that the call replaces the list instead of adding to it.
    QStringList lista{QStringLiteral("de antes")};
    SepararParametros(hpv, lista);
    EXPECT_EQ(lista, c.Lista);
    EXPECT_EQ(hpv, QString::fromUtf16(c.Filtro));
}

const QString X = QStringLiteral("X");
const QString Y = QStringLiteral("Y");
const QString Vacio;

// Blanks separate items and quotes keep them together. An item that begins with "and", in either
// case, stays out of the list, and the first of them becomes the filter. So X "AND A = 1" Y "and B
// = 2" gives the list X, Y and the filter AND A = 1, while the second condition is dropped. Only
// the three letters count, so "andes" is a filter too. A run of blanks acts as one separator, but
// at the start it yields one empty item, and at the end none.
INSTANTIATE_TEST_SUITE_P(
    Casos, SepararParametrosCasos,
    testing::Values(
        CasoSeparar{"tres_letras", u"a b c", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, u""},
        CasoSeparar{"dos_blancos_separan_como_uno", u"a  b", {QStringLiteral("a"), QStringLiteral("b")}, u""},
        CasoSeparar{"condiciones_entre_comillas_la_primera_gana", u"X \"AND A = 1\" Y \"and B = 2\"", {X, Y}, u"AND A = 1"},
        CasoSeparar{"palabra_que_empieza_por_and", u"X andes Y", {X, Y}, u"andes"},
        CasoSeparar{"and_suelto_es_el_filtro", u"AND X", {X}, u"AND"},
        CasoSeparar{"blancos_al_principio_dan_un_item_vacio", u"  X Y", {Vacio, X, Y}, u""},
        CasoSeparar{"comillas_sin_cierre_dan_un_item_vacio", u"X \"Y Z", {X, Vacio, Y, QStringLiteral("Z")}, u""},
        CasoSeparar{"comillas_juntas_dan_un_item_vacio", u"X \"\" Y", {X, Vacio, Y}, u""},
        CasoSeparar{"solo_comillas_juntas", u"\"\"", {Vacio}, u""},
        CasoSeparar{"item_entre_comillas_con_blancos", u"\"a b\" c", {QStringLiteral("a b"), QStringLiteral("c")}, u""},
        CasoSeparar{"blancos_al_final", u"a b   ", {QStringLiteral("a"), QStringLiteral("b")}, u""},
        CasoSeparar{"tabulador_no_separa", u"a\tb c", {QStringLiteral("a\tb"), QStringLiteral("c")}, u""},
        // The first character goes, whatever it is, and the item is what follows up to the quote.
        CasoSeparar{"comillas_dentro_de_un_item", u"ab\"cd\"", {QStringLiteral("b"), QStringLiteral("d")}, u""},
        CasoSeparar{"acentos", u"año \"ñu é\"", {QStringLiteral("año"), QStringLiteral("ñu é")}, u""},
        CasoSeparar{"un_item", u"X", {X}, u""}),
    [](const testing::TestParamInfo<CasoSeparar> &i) { return std::string(i.param.Nombre); });

// The 32000 characters hold 16000 items, each followed by a blank. The last blank must not add an
// empty item, and with no condition in the text the filter comes out empty.
TEST(SepararParametros, UnaCadenaLargaTerminaEnUnaLista)
{
    QString hpv;
    for (int i = 0; i < 16000; ++i)
        hpv += QStringLiteral("a ");
    QStringList lista;
    SepararParametros(hpv, lista);
    EXPECT_EQ(lista.size(), 16000);
    EXPECT_TRUE(hpv.isEmpty());
}

struct CasoVersion
{
    const char16_t *Texto;
    const char16_t *Version;
    const char16_t *Fecha;
};

class SepararVersionFechaCasos : public testing::TestWithParam<CasoVersion>
{
};

TEST_P(SepararVersionFechaCasos, PartePorElPrimerPuntoYComa)
{
    QString version, fecha;
    SepararVersionFecha(QString::fromUtf16(GetParam().Texto), version, fecha);
    EXPECT_EQ(version, QString::fromUtf16(GetParam().Version));
    EXPECT_EQ(fecha, QString::fromUtf16(GetParam().Fecha));
}

std::string NombreVersion(const testing::TestParamInfo<CasoVersion> &i)
{
    // Names are matched by position, so this array must keep the order and the number of the rows
    // below. They are written out because a test name admits only letters, digits and underscores.
    static const char *const nombres[] = {"version_y_fecha", "sin_punto_y_coma", "nada_tras_el_punto_y_coma",
                                          "sin_version",     "dos_puntos_y_coma", "vacio"};
    return nombres[i.index];
}

// Only the first semicolon splits: "a;b;c" gives version "a" and date "b;c". Without one, the
// whole text is the version and the date is empty.
INSTANTIATE_TEST_SUITE_P(Casos, SepararVersionFechaCasos,
                         testing::Values(CasoVersion{u"1.2.3;31/03/2022", u"1.2.3", u"31/03/2022"},
                                         CasoVersion{u"1.2.3", u"1.2.3", u""}, CasoVersion{u"1.2.3;", u"1.2.3", u""},
                                         CasoVersion{u";31/03/2022", u"", u"31/03/2022"},
                                         CasoVersion{u"a;b;c", u"a", u"b;c"}, CasoVersion{u"", u"", u""}),
                         NombreVersion);

struct CasoEntero
{
    const char16_t *Texto;
    bool Valido;
    // Looked at only when Valido is true.
    qint32 Valor;
};

class LeerEnteroCasos : public testing::TestWithParam<CasoEntero>
{
};

std::string NombreEntero(const testing::TestParamInfo<CasoEntero> &i)
{
    // A string view can't be made from a null pointer, so this case is named apart.
    if (!i.param.Texto)
        return "nulo";
    std::string n = "caso_" + std::to_string(i.index) + "_";
    // Characters outside 0-9 and a-z become underscores, and the index keeps the names distinct: "
    // -12 " in row 1 becomes "caso_1___12_".
    for (const char16_t c : std::u16string_view(i.param.Texto))
        n += (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ? char(c) : '_';
    return n;
}

TEST_P(LeerEnteroCasos, LeeSoloEnterosDecimales)
{
    // The -7 is a mark: a failed read must leave the caller's value as it was.
    qint32 valor = -7;
    EXPECT_EQ(LeerEntero(GetParam().Texto, valor), GetParam().Valido);
    EXPECT_EQ(valor, GetParam().Valido ? GetParam().Valor : -7);
}

// The whole signed 32-bit range is accepted, and one past its top is refused, not wrapped. Blanks
// around the number and a plus sign are allowed. Hexadecimal prefixes, units, decimals, digits of
// other scripts, an empty text and a null are not.
INSTANTIATE_TEST_SUITE_P(Casos, LeerEnteroCasos,
                         testing::Values(CasoEntero{u"800", true, 800}, CasoEntero{u" -12 ", true, -12},
                                         CasoEntero{u"+5", true, 5}, CasoEntero{u"2147483647", true, 2147483647},
                                         CasoEntero{u"-2147483648", true, std::numeric_limits<qint32>::min()},
                                         CasoEntero{u"2147483648", false, 0}, CasoEntero{u"", false, 0},
                                         CasoEntero{u"12px", false, 0}, CasoEntero{u"0x10", false, 0},
                                         CasoEntero{u"$10", false, 0}, CasoEntero{u"1.5", false, 0},
                                         CasoEntero{u"١٢", false, 0}, CasoEntero{nullptr, false, 0}),
                         NombreEntero);

TEST(TextosDelAnfitrion, ComYTerminadoEnNulo)
{
    const char16_t texto[] = u"ab\0cd";
    // The length is given apart, so the copy takes all five characters, the inner null included.
    // The test owns the result and frees it with CnmLiberarTextoCom.
    const CnmTextoCom com = CnmCrearTextoCom(texto, 5);
    ASSERT_NE(com, nullptr);
    EXPECT_EQ(CnmLargoTextoCom(com), 5u);
    EXPECT_EQ(com[5], u'\0');
    // A COM string carries its length: the null inside it is one more character.
    EXPECT_EQ(TextoCom(com), QString::fromUtf16(texto, 5));
    // Read as null-terminated text, the same string ends at its inner null.
    EXPECT_EQ(TextoW(com), QStringLiteral("ab"));
    CnmLiberarTextoCom(com);
    EXPECT_TRUE(TextoCom(nullptr).isEmpty());
    EXPECT_TRUE(TextoW(nullptr).isEmpty());
    CnmLiberarTextoCom(nullptr);
}

// A host's text is read unit by unit: a leading U+FEFF or U+FFFE is a character like any other,
// not a byte-order mark that drops it or swaps the rest.
TEST(TextosDelAnfitrion, UnaMarcaDeOrdenAlPrincipioEsUnCaracterMas)
{
    for (const char16_t primero : {u'\uFEFF', u'\uFFFE'}) {
        SCOPED_TRACE(int(primero));
        const char16_t texto[] = {primero, u'7', u'a', u'\0'};
        // Built through a view because QString::fromUtf16 would itself interpret a leading
        // byte-order mark, and the expected value would lose what is being tested.
        const QString esperado = QStringView(texto, 3).toString();
        ASSERT_EQ(esperado.size(), 3);
        EXPECT_EQ(TextoW(texto), esperado);
        const CnmTextoCom com = CnmCrearTextoCom(texto, 3);
        ASSERT_NE(com, nullptr);
        EXPECT_EQ(TextoCom(com), esperado);
        CnmLiberarTextoCom(com);
        qint32 valor = 0;
        EXPECT_FALSE(LeerEntero(texto, valor)) << "the mark is not blank space";
    }
}

} // namespace
