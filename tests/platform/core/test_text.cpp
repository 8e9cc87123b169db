/*
 * Checks AsignarAscii, which puts bytes into an existing QString and reports whether they were all
 * ASCII. A refusal must leave the old text whole, and a success must not reach other strings
 * sharing the same data.
 */
#include "platform/core/text.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {

TEST(AsignarAscii, DejaElTextoEnLaCadenaOLaDejaIntactaSiNoEsAscii)
{
    const struct
    {
        const char *nombre;
        QString antes;
        QByteArray bytes;
        bool ascii;
        QString despues;
    } casos[] = {
        {"igual", u"5105"_qs, "5105", true, u"5105"_qs},
        {"distinto del mismo largo", u"5105"_qs, "5110", true, u"5110"_qs},
        {"mas largo", u"51"_qs, "510505", true, u"510505"_qs},
        {"mas corto", u"510505"_qs, "51", true, u"51"_qs},
        {"vacio", u"51"_qs, "", true, QString()},
        {"a una cadena nula", QString(), "N", true, u"N"_qs},
        {"con tilde", u"51"_qs, "Compa\xc3\xb1\xc3\xad" "a", false, u"51"_qs},
        {"byte suelto", u"51"_qs, "A\x80", false, u"51"_qs},
    };
    for (const auto &c : casos) {
        QString destino = c.antes;
        EXPECT_EQ(AsignarAscii(destino, c.bytes), c.ascii) << c.nombre;
        EXPECT_EQ(destino, c.despues) << c.nombre;
    }
}

// QString copies share one buffer until one of them is written. The new text has the same length
// as the old, the case where overwriting in place is possible, so the buffer must be detached
// first or copia would change too.
TEST(AsignarAscii, NoCambiaUnaCopiaQueCompartiaLaCadena)
{
    QString destino = u"5105"_qs;
    const QString copia = destino;
    ASSERT_TRUE(AsignarAscii(destino, "2205"));
    EXPECT_EQ(destino, u"2205"_qs);
    EXPECT_EQ(copia, u"5105"_qs);
}

} // namespace
