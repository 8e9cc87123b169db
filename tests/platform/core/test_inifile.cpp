/*
 * Checks how TIniFile reads a settings file, from real files written to a temporary folder. The
 * ArchivoIni fixture writes one sample text before each of its tests, and two parameterised suites
 * derived from it look up strings and integers in it, one section and key per case. The remaining
 * tests cover existence queries, the moment at which the file is read, a path with no file, paths
 * that are not regular files, and text encoding. Some of them overwrite the sample, so they depend
 * on a reader being built after the bytes are on disk.
 */
#include "platform/core/inifile.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rtl;

namespace {

// Truncate lets a test replace the sample with shorter content without leaving its tail behind.
// The QFile closes when the function returns, which flushes the bytes, so a TIniFile built
// afterwards sees them. The assertion on open leaves only this helper; the calling test is marked
// failed but goes on.
void escribir(const QString &ruta, const QByteArray &bytes)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A suite settings file with the layouts met in practice: blanks, comments,
// Windows line ends, quoted values, a repeated section and non-ASCII names.
const char *const Contenido =
    "; archivo de la suite\r\n"
    "[VERSION]\r\n"
    "MSSQL = 80\r\n"
    "  Nombre  =  Quelma Suite  \r\n"
    "Vacio=\r\n"
    "Citado=\"  con blancos  \"\r\n"
    "Simple='x'\r\n"
    "Desparejo=\"abc\r\n"
    "sin igual\r\n"
    "=sin clave\r\n"
    "Igual=a=b\r\n"
    "MSSQL=70\r\n"
    "\r\n"
    "[FormatoFechaServidor]\n"
    "Formato=yyyy-mm-dd\n"
    ";Formato=dd/mm/yyyy\n"
    "[version]\n"
    "MSSQL=99\n"
    "Otra=1\n"
    "[ Números ]\n"
    "Entero=-12\n"
    "Grande=99999999999\n"
    "Texto=12a\n"
    "Decimal=1,5\n"
    "Año=2022";

// Each test, and each parameter case, gets a folder of its own, so overwriting Textos.ini in one
// cannot affect another. QTemporaryDir removes the folder when the fixture is destroyed.
class ArchivoIni : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ruta = dir.filePath(QStringLiteral("Textos.ini"));
        escribir(ruta, QByteArray(Contenido));
    }
    QTemporaryDir dir;
    QString ruta;
};

struct CasoTexto
{
    const char *seccion, *clave, *defecto, *esperado;
};

void PrintTo(const CasoTexto &c, std::ostream *os) { *os << '[' << c.seccion << "] " << c.clave; }

class LeeTexto : public ArchivoIni, public testing::WithParamInterface<CasoTexto>
{
};

TEST_P(LeeTexto, Valor)
{
    const auto &c = GetParam();
    const TIniFile ini(ruta);
    EXPECT_EQ(ini.ReadString(T(c.seccion), T(c.clave), T(c.defecto)), T(c.esperado));
}

// Names match without regard to case, accented letters included. The first of two equal keys wins
// (MSSQL is 80, not 70), and the second [version] section is not merged into the first, so Otra
// yields the default. Quotes are removed only as a pair, and the blanks inside them survive. A
// present but empty key gives the empty string, not the default.
INSTANTIATE_TEST_SUITE_P(Casos, LeeTexto, testing::Values(
    CasoTexto{"VERSION", "MSSQL", "65", "80"},
    CasoTexto{"version", "mssql", "65", "80"},
    CasoTexto{"Version", "Nombre", "", "Quelma Suite"},
    CasoTexto{"VERSION", "Vacio", "x", ""},
    CasoTexto{"VERSION", "Citado", "", "  con blancos  "},
    CasoTexto{"VERSION", "Simple", "", "x"},
    CasoTexto{"VERSION", "Desparejo", "", "\"abc"},
    CasoTexto{"VERSION", "Igual", "", "a=b"},
    CasoTexto{"VERSION", "sin igual", "d", "d"},
    CasoTexto{"VERSION", "", "d", "d"},
    CasoTexto{"VERSION", "Otra", "d", "d"},
    CasoTexto{"FormatoFechaServidor", "Formato", "", "yyyy-mm-dd"},
    CasoTexto{"FORMATOFECHASERVIDOR", "formato", "", "yyyy-mm-dd"},
    CasoTexto{"NÚMEROS", "AÑO", "", "2022"},
    CasoTexto{"VERSION", "Falta", "65", "65"},
    CasoTexto{"Falta", "MSSQL", "65", "65"}));

struct CasoEntero
{
    const char *seccion, *clave;
    int esperado;
};

void PrintTo(const CasoEntero &c, std::ostream *os) { *os << '[' << c.seccion << "] " << c.clave; }

class LeeEntero : public ArchivoIni, public testing::WithParamInterface<CasoEntero>
{
};

TEST_P(LeeEntero, ValorODefecto)
{
    const auto &c = GetParam();
    const TIniFile ini(ruta);
    EXPECT_EQ(ini.ReadInteger(T(c.seccion), T(c.clave), 65), c.esperado);
}

// The default of 65 differs from every number stored under these keys, so a 65 can only mean the
// fallback. It covers text that is not wholly an integer (12a and 1,5), an empty value, and
// 99999999999, which exceeds the 32-bit maximum of 2147483647.
INSTANTIATE_TEST_SUITE_P(Casos, LeeEntero, testing::Values(
    CasoEntero{"VERSION", "MSSQL", 80},
    CasoEntero{"Números", "Entero", -12},
    CasoEntero{"números", "año", 2022},
    CasoEntero{"Números", "Grande", 65},
    CasoEntero{"Números", "Texto", 65},
    CasoEntero{"Números", "Decimal", 65},
    CasoEntero{"VERSION", "Vacio", 65},
    CasoEntero{"VERSION", "Nombre", 65},
    CasoEntero{"VERSION", "Falta", 65}));

TEST_F(ArchivoIni, ExistenciaDeSeccionesYClaves)
{
    const TIniFile ini(ruta);
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("VERSION")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("formatofechaservidor")));
    EXPECT_TRUE(ini.SectionExists(T("Números")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Falta")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("version"), QStringLiteral("VACIO")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("VERSION"), QStringLiteral("Falta")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Falta"), QStringLiteral("MSSQL")));
}

// The object keeps what it read in its constructor: after the rewrite it still answers 80, while a
// new one answers 90.
TEST_F(ArchivoIni, SeLeeAlCrearse)
{
    const TIniFile ini(ruta);
    escribir(ruta, QByteArray("[VERSION]\nMSSQL=90\n"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), 65), 80);
    EXPECT_EQ(TIniFile(ruta).ReadInteger(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), 65), 90);
}

TEST_F(ArchivoIni, SinArchivoDaLosValoresPorDefecto)
{
    const TIniFile ini(dir.filePath(QStringLiteral("no-existe.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), QStringLiteral("65")), QStringLiteral("65"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), 65), 65);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("VERSION")));
}

// What is no settings file is not taken for an empty one: a folder or a device is refused.
TEST_F(ArchivoIni, UnaCarpetaOUnDispositivoSeRechazan)
{
    // Reading /dev/zero to its end would never finish, so the refusal has to come before the
    // content is loaded.
    for (const QString &r : {dir.path(), QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(r.toStdString());
        EXPECT_THROW(TIniFile{r}, EInOutError);
    }
}

TEST_F(ArchivoIni, CodificacionDelArchivo)
{
    struct Caso
    {
        const char *nombre;
        QByteArray bytes;
    };
    // In the first case the lone byte F3 followed by n is not valid UTF-8, so the text has to be
    // taken as Latin-1. The second starts with the UTF-8 byte order mark, which must not become
    // part of the first line, or the section would not be found.
    const Caso casos[] = {
        {"latin1", QByteArray("[Secci\xf3n]\nClave=A\xf1o\n")},
        {"utf8 con marca", QByteArray("\xef\xbb\xbf[Secci\xc3\xb3n]\nClave=A\xc3\xb1o\n")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        escribir(ruta, c.bytes);
        const TIniFile ini(ruta);
        EXPECT_EQ(ini.ReadString(T("SECCIÓN"), QStringLiteral("clave"), QString()), T("Año"));
    }
}

} // namespace
