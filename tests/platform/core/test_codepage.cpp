#include "platform/core/codepage.h"
#include "platform/core/exception.h"

#include <gtest/gtest.h>

using rtl::TCodePage;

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
    for (const qsizetype pos : {0, 7, 8, 15, 16, 17, 31, 32, 47}) {
        SCOPED_TRACE(pos);
        QString texto(48, u'a');
        texto[pos] = u'é';
        QByteArray b("x");
        ASSERT_TRUE(cp.encode(texto, b));
        QByteArray esperado = "x" + QByteArray(48, 'a');
        esperado[pos + 1] = '\xE9';
        EXPECT_EQ(b, esperado);

        texto[pos] = u'✓';
        qsizetype mala = -1;
        EXPECT_FALSE(cp.encode(texto, b, &mala));
        EXPECT_EQ(mala, pos);
        EXPECT_EQ(b, esperado) << "nothing is appended on failure";
    }
}
