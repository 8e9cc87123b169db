#include "platform/core/codepage.h"
#include "platform/core/exception.h"

#include <gtest/gtest.h>

using rtl::TCodePage;

namespace {

constexpr auto Rechazar = TCodePage::ControlChars::Refuse;

} // namespace

TEST(CodePage, Windows1252CodificaAcentosYSimbolos)
{
    const TCodePage cp;
    QByteArray b;
    ASSERT_TRUE(cp.encode(u"Nómina €ñ", b));
    EXPECT_EQ(b, QByteArray("N\xF3mina \x80\xF1"));
    EXPECT_EQ(cp.decode(b), QStringLiteral(u"Nómina €ñ"));
}

TEST(CodePage, CaracterNoRepresentableFallaConSuPosicion)
{
    const TCodePage cp;
    for (const auto &[texto, pos] : {std::pair{u"ab✓c", 2}, std::pair{u"Ж", 0}, std::pair{u"x\u0081", 1}}) {
        SCOPED_TRACE(pos);
        QByteArray b("previo");
        qsizetype mala = -1;
        EXPECT_FALSE(cp.encode(QStringView(texto), b, &mala));
        EXPECT_EQ(mala, pos);
        EXPECT_EQ(b, QByteArray("previo")) << "nothing is appended on failure";
    }
}

TEST(CodePage, NombreDesconocidoSeRechaza)
{
    EXPECT_THROW(TCodePage(QStringLiteral("no-existe-9")), rtl::EConvertError);
    EXPECT_NO_THROW(TCodePage(QStringLiteral("CP1252")));
}

// Long lines go through the block-wise ASCII path; a character outside ASCII
// at any offset within or after a block must still be found and placed.
TEST(CodePage, LineaLargaConCaracterEnCualquierPosicion)
{
    const TCodePage cp;
    for (const qsizetype pos : {0, 7, 8, 15, 16, 17, 31, 32, 47, 48, 50}) {
        SCOPED_TRACE(pos);
        QString texto(51, u'a');
        texto[pos] = u'é';
        QByteArray b("x");
        ASSERT_TRUE(cp.encode(texto, b));
        QByteArray esperado = "x" + QByteArray(51, 'a');
        esperado[pos + 1] = '\xE9';
        EXPECT_EQ(b, esperado);

        texto[pos] = u'✓';
        qsizetype mala = -1;
        EXPECT_FALSE(cp.encode(texto, b, &mala));
        EXPECT_EQ(mala, pos);
        EXPECT_EQ(b, esperado) << "nothing is appended on failure";
    }
}

// A line break or other control character inside a line would split or corrupt
// the record; it must be found wherever it falls, also after an accented letter.
class CodePageControles : public testing::TestWithParam<const char *>
{
};

TEST_P(CodePageControles, SeRechazanEnCualquierPosicionYSeConservanSiSePiden)
{
    const TCodePage cp(QString::fromLatin1(GetParam()));
    for (const char16_t control : {u'\r', u'\n', u'\t', u'\0', u'\x1F', u'\x7F'}) {
        for (const qsizetype pos : {0, 5, 15, 16, 33, 47, 48, 50}) {
            SCOPED_TRACE(testing::Message() << "U+" << int(control) << " en " << pos);
            QString texto(51, u'a');
            texto[3] = u'ñ';
            texto[pos] = QChar(control);
            QByteArray b("x");
            qsizetype mala = -1;
            EXPECT_FALSE(cp.encode(texto, b, &mala, Rechazar));
            EXPECT_EQ(mala, pos);
            EXPECT_EQ(b, QByteArray("x"));

            ASSERT_TRUE(cp.encode(texto, b));
            EXPECT_EQ(b.size(), 52);
            EXPECT_EQ(b[pos + 1], char(control));
        }
    }
    QByteArray b;
    EXPECT_TRUE(cp.encode(u"ñ ~ !", b, nullptr, Rechazar)) << "blank, tilde and accents are no control characters";
}

INSTANTIATE_TEST_SUITE_P(Paginas, CodePageControles, testing::Values("windows-1252", "ISO-8859-15"));

// The file must be readable byte by byte: a page that needs more than one byte
// for some character (or writes "A" as two) is refused when it is named.
class CodePageDeVariosBytes : public testing::TestWithParam<const char *>
{
};

TEST_P(CodePageDeVariosBytes, SeRechazaNombrandolaYPidiendoUnaDeUnByte)
{
    const QString nombre = QString::fromLatin1(GetParam());
    try {
        const TCodePage cp(nombre);
        ADD_FAILURE() << "aceptada";
    } catch (const rtl::EConvertError &e) {
        EXPECT_TRUE(e.message().contains(nombre)) << e.what();
        EXPECT_TRUE(e.message().contains(u"un solo byte")) << e.what();
        EXPECT_TRUE(e.message().contains(u"windows-1252")) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Paginas, CodePageDeVariosBytes,
                         testing::Values("UTF-8", "UTF-16", "UTF-16LE", "UTF-16BE", "UTF-32", "UTF-32LE", "Shift_JIS",
                                         "GB18030", "EUC-KR", "ISO-2022-JP", "UTF-7"));

// Other single-byte pages work through Qt's converters: each character is its
// own byte there, and a character the page lacks fails instead of becoming '?'.
struct CasoPagina
{
    const char *nombre;
    const char16_t *texto;
    const char *bytes;
    const char16_t *ajeno; ///< a character the page lacks
};

void PrintTo(const CasoPagina &c, std::ostream *os) { *os << c.nombre; }

class CodePageDeUnByte : public testing::TestWithParam<CasoPagina>
{
};

TEST_P(CodePageDeUnByte, CodificaSusCaracteresYRechazaLosAjenos)
{
    const CasoPagina &c = GetParam();
    const TCodePage cp(QString::fromLatin1(c.nombre));
    QByteArray b;
    ASSERT_TRUE(cp.encode(QStringView(c.texto), b));
    EXPECT_EQ(b, QByteArray(c.bytes));
    EXPECT_EQ(cp.decode(b), QStringView(c.texto));

    QString texto = QStringLiteral("AB");
    texto += QStringView(c.ajeno);
    qsizetype mala = -1;
    b.clear();
    EXPECT_FALSE(cp.encode(texto, b, &mala));
    EXPECT_EQ(mala, 2);
    EXPECT_TRUE(b.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Paginas, CodePageDeUnByte,
                         testing::Values(CasoPagina{"ISO-8859-15", u"N€ñ Ž", "N\xA4\xF1 \xB4", u"¤"},
                                         CasoPagina{"IBM850", u"Nómina ñ", "N\xA2mina \xA4", u"€"},
                                         CasoPagina{"ISO-8859-1", u"año ¤", "a\xF1o \xA4", u"✓"}));

// EBCDIC pages are single-byte, but write "A" and the line's CR LF as other bytes: the file's
// ASCII fields and line ends would not be what the accounting system reads.
TEST(CodePage, UnaPaginaQueNoEsCompatibleConAsciiSeRechaza)
{
    for (const char *nombre : {"IBM037", "IBM500"}) {
        SCOPED_TRACE(nombre);
        try {
            const rtl::TCodePage cp{QString::fromLatin1(nombre)};
            ADD_FAILURE() << "se aceptó";
        } catch (const rtl::EConvertError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("compatible con ASCII"))) << e.what();
        }
    }
}
