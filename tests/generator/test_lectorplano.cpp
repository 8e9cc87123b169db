/*
 * Checks how TLectorPlano reads fixed-width accounting files: which problems it reports, in what
 * order, and what goes into its totals. The input grows from one sound line that lineaBuena pads
 * out field by field; cambiar then spoils one byte and conCrLf adds the line ending, so a case
 * departs from a sound file at a known place. textos turns the reported problems into strings for
 * comparison. Reading in one piece, in blocks or from disk must give the same result.
 */
#include "generator/lectorplano.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"

#include "common/ajustespordefecto.h"
#include "common/impresion.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// A sound line of 3 March 2022 with the given amount fields, built field by field from the layout.
QByteArray lineaBuena(const char *debito = "00000000000001250", const char *credito = "00000000000000000")
{
    // The keys are the field numbers of TPlanoContable::Campos(). A field that isn't listed gets
    // an empty text and comes out as pure padding, which is what the reader expects of fields such
    // as 15 and 44.
    const std::map<int, QString> valores = {
        {1, QStringLiteral("1101")},
        {2, QStringLiteral("PROV")},
        {3, QStringLiteral("20220302")},
        {4, QStringLiteral("03/03/2022")},
        {5, QStringLiteral("51")},
        {6, QStringLiteral("1001")},
        {7, QStringLiteral("8001")},
        {8, QStringLiteral("CP")},
        {9, QStringLiteral("03/03/2022")},
        {10, QStringLiteral("1")},
        {12, QStringLiteral("03/03/2022")},
        {13, QStringLiteral("03/03/2022")},
        {24, QString::fromLatin1(debito)},
        {25, QString::fromLatin1(credito)},
        {26, QStringLiteral("NOMINA03/03/2022")},
        {27, QStringLiteral("7")},
    };
    QString linea;
    for (const TCampoPlano &c : TPlanoContable::Campos()) {
        const auto v = valores.find(c.numero);
        const QString texto = v == valores.end() ? QString() : v->second;
        const QChar relleno = c.ceros ? u'0' : u' ';
        // Justifying pads but doesn't cut: a text wider than its field would lengthen the line and
        // shift the fields behind it. That is why callers pass amounts with their full 17 digits.
        linea += c.regla == TReglaPlano::L ? texto.leftJustified(c.ancho, relleno) : texto.rightJustified(c.ancho, relleno);
    }
    return linea.toLatin1();
}

QByteArray conCrLf(const QByteArray &linea) { return linea + "\r\n"; }

// posicion counts from 1, as the reader's messages do, and must lie within the line. The line is
// taken by value, so changing it leaves the shared Buena as it was.
QByteArray cambiar(QByteArray linea, qsizetype posicion, char byte)
{
    linea[posicion - 1] = byte;
    return linea;
}

// The problems as one text per problem, for comparisons that show every difference.
std::vector<std::string> textos(const TLectorPlano &l)
{
    std::vector<std::string> r;
    // Field 0 marks a problem of the line as a whole, such as its length or ending. The message is
    // filled in last, so a percent sign in it can't be taken for a place marker.
    for (const TProblemaPlano &p : l.Problemas())
        r.push_back(QStringLiteral("%1/%2: %3").arg(p.linea).arg(p.campo).arg(p.mensaje).toStdString());
    return r;
}

class LectorPlanoRevision : public prueba::AjustesPorDefecto
{
protected:
    // Must stay declared before Lector, whose initialiser uses it: members are built in
    // declaration order.
    const rtl::TCodePage Cp;
    TLectorPlano Lector{Cp};
};

TEST_F(LectorPlanoRevision, UnaLineaConstruidaSegunElDisenoNoTieneProblemas)
{
    ASSERT_EQ(lineaBuena().size(), TPlanoContable::LongitudLinea);
    // Passing true makes the reader keep the lines it reads, which LineasLeidas() needs below.
    // Totals are in cents, so 1250 stands for 12.50.
    Lector.Leer(conCrLf(lineaBuena()) + conCrLf(lineaBuena("00000000000000000", "00000000000000075")), true);
    EXPECT_EQ(textos(Lector), std::vector<std::string>{});
    EXPECT_EQ(Lector.Lineas(), 2);
    EXPECT_EQ(Lector.TotalDebitos(), 1250);
    EXPECT_EQ(Lector.TotalCreditos(), 75);
    ASSERT_EQ(Lector.LineasLeidas().size(), 2);
    EXPECT_EQ(Lector.LineasLeidas()[0].cuenta, QStringLiteral("51"));
}

struct TCasoLinea
{
    const char *nombre;
    QByteArray contenido;
    std::vector<std::string> problemas;
};

// Found by googletest through the namespace of TCasoLinea, so it has to stay beside that type.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const TCasoLinea &c, std::ostream *os) { *os << c.nombre; }

class LectorPlanoLinea : public prueba::AjustesPorDefecto, public testing::WithParamInterface<TCasoLinea>
{
};

TEST_P(LectorPlanoLinea, SenalaLosProblemasDeLaLinea)
{
    const rtl::TCodePage cp;
    TLectorPlano lector(cp);
    lector.Leer(GetParam().contenido);
    EXPECT_EQ(textos(lector), GetParam().problemas);
    EXPECT_EQ(lector.TotalProblemas(), qint64(GetParam().problemas.size()));
}

// Built before main starts, so TPlanoContable::Campos() has to work during static initialisation.
const QByteArray Buena = lineaBuena();

// The expected texts also fix the order: line ending, characters, length, then fields. A line of
// the wrong length gets no field problems. Just the first control character is named, so 100000
// NULs give one such message, at position 1. Position 270 lies in the debit, so a NUL there also
// makes the value non-numeric, while one at 301 doesn't. A final CR without LF counts as a
// character: 511 + 1 = 512. The names become test names, so they must be unique and use just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Casos, LectorPlanoLinea,
    testing::Values(
        TCasoLinea{"sin_fin_de_linea", Buena, {"1/0: la línea no termina en CR LF"}},
        TCasoLinea{"solo_LF", Buena + "\n", {"1/0: la línea termina en LF sin CR"}},
        TCasoLinea{"corta", conCrLf(Buena.left(510)), {"1/0: línea demasiado corta: 510 caracteres en lugar de 511"}},
        TCasoLinea{"un_caracter_de_mas", conCrLf(Buena + ' '), {"1/0: línea demasiado larga: 512 caracteres en lugar de 511"}},
        // Far past what a line may hold: counted, not kept.
        TCasoLinea{"enorme",
                   conCrLf(QByteArray(3'000'000, 'x')) + conCrLf(Buena),
                   {"1/0: línea demasiado larga: 3000000 caracteres en lugar de 511"}},
        TCasoLinea{"enorme_sin_fin",
                   QByteArray(100'000, '\0'),
                   {"1/0: la línea no termina en CR LF", "1/0: carácter de control U+0000 en la posición 1",
                    "1/0: línea demasiado larga: 100000 caracteres en lugar de 511"}},
        TCasoLinea{"NUL_no_es_byte_indefinido",
                   conCrLf(cambiar(Buena, 301, '\0')),
                   {"1/0: carácter de control U+0000 en la posición 301"}},
        TCasoLinea{"tabulador", conCrLf(cambiar(Buena, 301, '\t')), {"1/0: carácter de control U+0009 en la posición 301"}},
        TCasoLinea{"DEL", conCrLf(cambiar(Buena, 301, '\x7F')), {"1/0: carácter de control U+007F en la posición 301"}},
        TCasoLinea{"CR_suelto", conCrLf(cambiar(Buena, 301, '\r')), {"1/0: carácter de control U+000D en la posición 301"}},
        TCasoLinea{"CR_sin_LF_al_final",
                   Buena + '\r',
                   {"1/0: la línea no termina en CR LF", "1/0: carácter de control U+000D en la posición 512",
                    "1/0: línea demasiado larga: 512 caracteres en lugar de 511"}},
        TCasoLinea{"byte_indefinido",
                   conCrLf(cambiar(Buena, 301, '\x81')),
                   {"1/0: byte no definido en la página de códigos windows-1252 en la posición 301"}},
        TCasoLinea{"control_e_indefinido",
                   conCrLf(cambiar(cambiar(Buena, 302, '\x81'), 301, '\x1B')),
                   {"1/0: carácter de control U+001B en la posición 301",
                    "1/0: byte no definido en la página de códigos windows-1252 en la posición 302"}},
        TCasoLinea{"NUL_en_el_debito", conCrLf(cambiar(Buena, 270, '\0')),
                   {"1/0: carácter de control U+0000 en la posición 270", "1/24: valor no numérico"}},
        TCasoLinea{"debito_no_numerico", conCrLf(lineaBuena("0000000000000x250")), {"1/24: valor no numérico"}},
        TCasoLinea{"credito_no_numerico", conCrLf(lineaBuena("00000000000000000", "0000000000000-250")), {"1/25: valor no numérico"}},
        TCasoLinea{"debito_y_credito",
                   conCrLf(lineaBuena("00000000000000001", "00000000000000001")),
                   {"1/24: débito y crédito en la misma línea"}},
        TCasoLinea{"tipo_de_documento", conCrLf(cambiar(Buena, 1, '2')), {"1/1: se esperaba 1101"}},
        TCasoLinea{"relleno_de_ceros", conCrLf(cambiar(Buena, 133, '1')), {"1/15: relleno de ceros alterado"}},
        TCasoLinea{"relleno_de_blancos", conCrLf(cambiar(Buena, 511, 'x')), {"1/44: relleno de blancos alterado"}},
        TCasoLinea{"segunda_linea", conCrLf(Buena) + conCrLf(Buena.left(5)),
                   {"2/0: línea demasiado corta: 5 caracteres en lugar de 511"}},
        TCasoLinea{"linea_vacia", QByteArray("\r\n"), {"1/0: línea demasiado corta: 0 caracteres en lugar de 511"}},
        TCasoLinea{"archivo_vacio", QByteArray(), {}}),
    [](const testing::TestParamInfo<TCasoLinea> &i) { return std::string(i.param.nombre); });

TEST_F(LectorPlanoRevision, UnValorNoNumericoNoEntraEnLosTotales)
{
    Lector.Leer(conCrLf(lineaBuena()) + conCrLf(lineaBuena("0000000000000x250")) +
                conCrLf(lineaBuena("00000000000000000", "000000000000 0075")) + conCrLf(lineaBuena()));
    EXPECT_EQ(Lector.TotalProblemas(), 2);
    EXPECT_EQ(Lector.TotalDebitos(), 2500);
    EXPECT_EQ(Lector.TotalCreditos(), 0);
}

TEST_F(LectorPlanoRevision, UnTotalQueDesbordaSeSenalaUnaVez)
{
    QByteArray archivo;
    for (int i = 0; i < 100; ++i)
        archivo += conCrLf(lineaBuena("99999999999999999"));
    Lector.Leer(archivo);
    // 92 maximal amounts still fit in 64 bits; the 93rd does not.
    ASSERT_EQ(Lector.TotalProblemas(), 1);
    EXPECT_EQ(Lector.Problemas()[0].linea, 93);
    EXPECT_EQ(Lector.Problemas()[0].campo, 24);
    EXPECT_EQ(Lector.TotalDebitos(), std::numeric_limits<qint64>::max());
}

// Each line is one character long and yields one problem, so the last problem kept sits on the
// line whose number equals MaxProblemas. The 1500 lines must not fall below that limit, or the cap
// is never reached.
TEST_F(LectorPlanoRevision, GuardaLosPrimerosProblemasYCuentaLosDemas)
{
    QByteArray archivo;
    for (int i = 0; i < 1500; ++i)
        archivo += "x\r\n";
    Lector.Leer(archivo);
    EXPECT_EQ(Lector.Lineas(), 1500);
    EXPECT_EQ(Lector.TotalProblemas(), 1500);
    ASSERT_EQ(Lector.Problemas().size(), TLectorPlano::MaxProblemas);
    EXPECT_EQ(Lector.Problemas().last().linea, TLectorPlano::MaxProblemas);
}

// However the bytes are cut into blocks, the file reads the same as in one piece.
class LectorPlanoBloques : public prueba::AjustesPorDefecto, public testing::WithParamInterface<qsizetype>
{
protected:
    static QByteArray Mezcla()
    {
        // Eight lines: sound, overlong, with a NUL, ended by a bare LF, empty, with a bad debit,
        // sound, and a cut-off one that ends in CR without LF.
        return conCrLf(Buena) + conCrLf(QByteArray(5000, 'x')) + conCrLf(cambiar(Buena, 301, '\0')) + Buena + "\n" + "\r\n" +
               conCrLf(lineaBuena("0000000000000x250")) + conCrLf(Buena) + Buena.left(200) + '\r';
    }
};

TEST_P(LectorPlanoBloques, DaLoMismoQueDeUnaVez)
{
    const rtl::TCodePage cp;
    TLectorPlano entero(cp);
    const QByteArray contenido = Mezcla();
    entero.Leer(contenido, true);
    TLectorPlano partido(cp);
    partido.Iniciar(true);
    for (qsizetype i = 0; i < contenido.size(); i += GetParam())
        partido.Agregar(QByteArrayView(contenido.constData() + i, std::min(GetParam(), contenido.size() - i)));
    // The last line has no LF, so its end is known just when the input is declared finished;
    // without this call it would be missing from the comparison.
    partido.Terminar();
    EXPECT_EQ(textos(partido), textos(entero));
    EXPECT_EQ(partido.Lineas(), entero.Lineas());
    EXPECT_EQ(partido.Lineas(), 8);
    EXPECT_EQ(partido.TotalDebitos(), entero.TotalDebitos());
    EXPECT_EQ(partido.LineasLeidas().size(), entero.LineasLeidas().size());
}

// A sound line takes 513 bytes with its CR LF. Blocks of 511 first cut before the CR, 512 between
// CR and LF, and 513 right after the LF; 1 and 2 also part the CR from the LF, and 4096 ends
// inside the overlong line.
INSTANTIATE_TEST_SUITE_P(Tamanos, LectorPlanoBloques, testing::Values(1, 2, 511, 512, 513, 4096));

TEST_F(LectorPlanoRevision, ElArchivoSeLeePorBloquesComoSusBytes)
{
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("plano.txt"));
    // A line longer than a read block, between sound lines.
    const QByteArray contenido = conCrLf(Buena) + conCrLf(QByteArray(200'000, '9')) + conCrLf(Buena) + "fin";
    {
        // The inner block closes the file, and so flushes it, before the reader opens it.
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenido);
    }
    Lector.LeerArchivo(ruta);
    TLectorPlano bytes(Cp);
    bytes.Leer(contenido);
    EXPECT_EQ(textos(Lector), textos(bytes));
    // Two sound lines, the overlong one and the unfinished "fin" make four; just the sound ones
    // add to the debits, 2 × 1250.
    EXPECT_EQ(Lector.Lineas(), 4);
    EXPECT_EQ(Lector.TotalDebitos(), 2500);

    EXPECT_THROW(Lector.LeerArchivo(carpeta.filePath(QStringLiteral("no-existe.txt"))), rtl::EInOutError);
}

} // namespace
