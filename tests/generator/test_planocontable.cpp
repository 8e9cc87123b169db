/*
 * Checks the fixed-width accounting line in both directions: a record turned into 511 characters,
 * and such lines read back into accounts, totals and problems. TDatosPlano::Preparar checks the
 * date and the accounting code once, Linea joins its result with a record, and Campo cuts single
 * fields out of the line so that they can be compared as text. The layout itself is tested through
 * an enlarged copy of its table, partly at compile time. Values that a field cannot carry whole
 * must throw or, for texts with a cutting rule, lose the stated end. The reader is fed encoded
 * lines, first good ones and then lines with one fault each.
 */
#include "generator/lectorplano.h"
#include "generator/planocontable.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/patternformat.h"
#include "platform/core/text.h"

#include <cmath>
#include <limits>

#include "common/impresion.h"

#include "registroejemplo.h"

#include <gtest/gtest.h>

using rtl::Variant;

namespace {

// The record of the layout's worked example: 3 March 2022, accounting code 7.
TRegistroAgrupado ejemplo() { return prueba::RegistroEjemplo(); }

// Built on the first call and shared by the tests that need no special date or code; the reference
// stays valid because both objects are static.
const TDatosPlano &datos()
{
    static const rtl::TCodePage cp;
    // Prepared with the code page declared above it, so the two statics must keep this order.
    static const TDatosPlano d = TDatosPlano::Preparar(QStringLiteral("03/03/2022"), QStringLiteral("7"), cp);
    return d;
}

// Takes the field number as the layout counts it, from 1, hence the n - 1; n must lie between 1
// and NumeroCampos. The result is a QString of its own, so a caller may pass a temporary line.
QString campo(const QString &linea, int n) { return TPlanoContable::Campo(linea, TPlanoContable::Campos()[n - 1]).toString(); }

QString rep(int n, char16_t c) { return QString(n, QChar(c)); }

// The file's layout with one more field, NUEVO, of AnchoNuevo characters right after COD_CUEN,
// through the same table machinery as the file's own layout.
enum class TCampoPrueba : qint16 {};
// Zero-based row of the inserted field. COD_CUEN is field 5, row 4, so NUEVO becomes row 5, which
// is field 6.
constexpr std::size_t Nuevo = std::size_t(TCampo::COD_CUEN) + 1;
// Any change here moves the expected positions and the expected length together, since both are
// computed from this constant.
constexpr qint16 AnchoNuevo = 6;

// Wraps the array because a constexpr function cannot return a bare one.
struct TTablaPrueba
{
    // One row more than the real layout, for NUEVO.
    TDefCampoPlano<TCampoPrueba> filas[TPlanoContable::NumeroCampos + 1];
};

// Copies the real table while opening a gap at Nuevo: rows before it keep their index, rows after
// it come from one place earlier. With Nuevo at 5, row 4 comes from TablaPlano[4], row 5 is NUEVO
// and row 6 comes from TablaPlano[5].
constexpr TTablaPrueba tablaConUnCampoMas()
{
    TTablaPrueba t{};
    for (std::size_t i = 0; i < std::size(t.filas); ++i) {
        if (i == Nuevo) {
            // The filler and the fixed text are left out, so NUEVO gets their defaults.
            t.filas[i] = {TCampoPrueba(i), AnchoNuevo, TReglaPlano::R, u"NUEVO"};
            continue;
        }
        const TDefCampoPlano<TCampo> &d = TablaPlano[i < Nuevo ? i : i - 1];
        // Copied member by member because the two tables use different enums and so have different
        // row types. The name is renumbered to the new index i; keeping the old number would break
        // the order that EnOrden checks.
        t.filas[i] = {TCampoPrueba(i), d.ancho, d.regla, d.nombre, d.relleno, d.fijo};
    }
    return t;
}

constexpr TTablaPrueba TablaPrueba = tablaConUnCampoMas();
// A compile-time constant, which is what lets the static_asserts below test the layout without
// running anything.
constexpr TDisenoPlano DisenoPrueba{TablaPrueba.filas};

// Its widths add up to one field more than the line: the file's own static_assert
// (Longitud() == LongitudLinea) does not compile with such a table.
static_assert(DisenoPrueba.Longitud() == TPlanoContable::LongitudLinea + AnchoNuevo);
static_assert(DisenoPrueba.EnOrden);

// A row out of the order of its names is seen too.
enum class TDosCampos : qint16 { A, B };
// B has the value 1 but stands in row 0, and A the value 0 but stands in row 1, so neither name
// matches its row.
constexpr TDefCampoPlano<TDosCampos> TablaCambiada[] = {{TDosCampos::B, 1, TReglaPlano::R, u"B"}, {TDosCampos::A, 1, TReglaPlano::R, u"A"}};
static_assert(!TDisenoPlano{TablaCambiada}.EnOrden);

} // namespace

// Shows that positions and numbers follow from the table rows alone. NUEVO takes over the number
// and position that CCO_RELA has in the real layout, 6 and 43, and CCO_RELA moves on to 7 and 49.
TEST(PlanoContable, UnCampoInsertadoCorreLosSiguientes)
{
    const TCampoPlano &nuevo = DisenoPrueba.Campos[Nuevo];
    EXPECT_EQ(nuevo.nombre, QStringLiteral("NUEVO"));
    EXPECT_EQ(nuevo.numero, TPlanoContable::Campo(TCampo::CCO_RELA).numero);
    EXPECT_EQ(nuevo.posicion, TPlanoContable::Campo(TCampo::CCO_RELA).posicion);
    for (const TCampoPlano &c : TPlanoContable::Campos()) {
        SCOPED_TRACE(c.numero);
        // Field numbers start at 1 and Nuevo at 0, so this is true from field 6 on, the first one
        // behind the gap.
        const bool despues = std::size_t(c.numero) > Nuevo;
        // The bool counts as 0 or 1: field 5 is looked up at index 4, field 6 at index 6, stepping
        // over NUEVO at index 5.
        const TCampoPlano &p = DisenoPrueba.Campos[std::size_t(c.numero - 1) + despues];
        EXPECT_EQ(p.nombre, c.nombre);
        EXPECT_EQ(p.ancho, c.ancho);
        EXPECT_EQ(p.numero, c.numero + despues);
        EXPECT_EQ(p.posicion, c.posicion + (despues ? AnchoNuevo : 0));
        EXPECT_EQ(p.relleno, c.relleno);
        EXPECT_EQ(p.ceros, c.ceros);
        EXPECT_EQ(p.fijo, c.fijo);
    }
}

// Walks the fields in order and requires each to start exactly where the one before it ended, so a
// gap or an overlap shows up at the first field concerned.
TEST(PlanoContable, LasPosicionesCubrenLos511Caracteres)
{
    int siguiente = 1;
    for (const auto &c : TPlanoContable::Campos()) {
        SCOPED_TRACE(c.numero);
        EXPECT_EQ(c.posicion, siguiente);
        siguiente += c.ancho;
    }
    // Positions count from 1, so after a last field ending at 511 the next free position is 512.
    EXPECT_EQ(siguiente, TPlanoContable::LongitudLinea + 1);
}

// Pins the text of the listed fields for one record, padding included; fields absent from the
// list, such as 14, are not compared here. The amount 12.5 appears in field 24 as 1250 behind 13
// zeros, in hundredths and without a separator.
TEST(PlanoContable, RegistroDeEjemploCampoPorCampo)
{
    const QString l = TPlanoContable::Linea(ejemplo(), datos());
    ASSERT_EQ(l.size(), 511);
    const QString fecha = QStringLiteral("03/03/2022");
    const std::vector<std::pair<int, QString>> esperado = {
        {1, QStringLiteral("1101")},
        {2, QStringLiteral("PROV")},
        {3, QStringLiteral("20220302")},
        {4, fecha},
        {5, QStringLiteral("51") + rep(14, u' ')},
        {6, rep(12, u' ') + QStringLiteral("1001")},
        {7, rep(12, u' ') + QStringLiteral("8001")},
        {8, QStringLiteral("  CP")},
        {9, fecha + rep(6, u' ')},
        {10, QStringLiteral("1 ")},
        {11, rep(3, u' ')},
        {12, fecha},
        {13, fecha},
        {15, rep(17, u'0')},
        {16, rep(8, u'0')},
        {24, rep(13, u'0') + QStringLiteral("1250")},
        {25, rep(17, u'0')},
        {26, rep(48, u' ') + QStringLiteral("NOMINA") + fecha},
        {27, QStringLiteral("   7")},
        {31, rep(17, u' ')},
        {44, QStringLiteral("  ")},
    };
    for (const auto &[n, texto] : esperado) {
        SCOPED_TRACE(n);
        EXPECT_EQ(campo(l, n), texto);
    }
}

// Each case alters one member or two of a fresh example record and looks at a single field, which
// shows the rule for that field: the default, the side an amount goes to, or the end that is cut.
// The account keeps its beginning, while the document, cost centre and observation keep their end.
TEST(PlanoContable, VariantesDelRegistro)
{
    struct Caso
    {
        const char *nombre;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*cambiar)(TRegistroAgrupado &);
        int campo;
        QString esperado;
    };
    // The observation shares its 64 characters with the 10 of the date, which leaves 54. The 55
    // characters of AB and 53 x therefore lose only the A, and the date stays whole.
    const std::vector<Caso> casos = {
        {"nomina", [](TRegistroAgrupado &r) { r.TIP_CONT = QStringLiteral("N"); }, 2, QStringLiteral(" PAG")},
        {"periodo nomina", [](TRegistroAgrupado &r) { r.TIP_CONT = QStringLiteral("N"); }, 3, QStringLiteral("20220301")},
        {"credito negativo", [](TRegistroAgrupado &r) { r.NAT_TRAN = QStringLiteral("C"); r.VAL_TRAN = -12.5; }, 25,
         rep(13, u'0') + QStringLiteral("1250")},
        {"credito deja el debito en ceros", [](TRegistroAgrupado &r) { r.NAT_TRAN = QStringLiteral("C"); }, 24, rep(17, u'0')},
        {"debito negativo", [](TRegistroAgrupado &r) { r.VAL_TRAN = -0.5; }, 24, rep(15, u'0') + QStringLiteral("50")},
        {"naturaleza ajena: debito", [](TRegistroAgrupado &r) { r.NAT_TRAN = QStringLiteral("X"); }, 24, rep(17, u'0')},
        {"naturaleza ajena: credito", [](TRegistroAgrupado &r) { r.NAT_TRAN = QStringLiteral("X"); }, 25, rep(17, u'0')},
        {"valor cero", [](TRegistroAgrupado &r) { r.VAL_TRAN = 0; }, 24, rep(17, u'0')},
        {"redondeo a centavos", [](TRegistroAgrupado &r) { r.VAL_TRAN = 1234.565; }, 24, rep(11, u'0') + QStringLiteral("123457")},
        {"tercero nulo", [](TRegistroAgrupado &r) { r.COD_TERC = Variant::Null(); }, 7, rep(16, u' ')},
        {"tercero cero", [](TRegistroAgrupado &r) { r.COD_TERC = 0.0; }, 7, rep(16, u' ')},
        {"tercero grande", [](TRegistroAgrupado &r) { r.COD_TERC = 900123456.0; }, 7, rep(7, u' ') + QStringLiteral("900123456")},
        {"documento", [](TRegistroAgrupado &r) { r.NRO_DOCU = QStringLiteral("NQ15"); }, 8, QStringLiteral("NQ15")},
        {"documento largo conserva el final", [](TRegistroAgrupado &r) { r.NRO_DOCU = QStringLiteral("DOC12345"); }, 8,
         QStringLiteral("2345")},
        {"cuenta larga conserva el principio", [](TRegistroAgrupado &r) { r.COD_CUEN = QStringLiteral("1234567890ABCDEFGH"); }, 5,
         QStringLiteral("1234567890ABCDEF")},
        {"centro de costo largo conserva el final",
         [](TRegistroAgrupado &r) { r.CCO_RELA = QStringLiteral("XY1234567890ABCDEF"); }, 6, QStringLiteral("1234567890ABCDEF")},
        {"observacion larga pierde el principio",
         [](TRegistroAgrupado &r) { r.OBS_ERVA = QStringLiteral("AB") + rep(53, u'x'); }, 26,
         QStringLiteral("B") + rep(53, u'x') + QStringLiteral("03/03/2022")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        TRegistroAgrupado r = ejemplo();
        c.cambiar(r);
        const QString l = TPlanoContable::Linea(r, datos());
        // An overlong value must be cut within its own field; a longer line would shift every
        // field behind it and make the comparison below meaningless.
        ASSERT_EQ(l.size(), 511);
        EXPECT_EQ(campo(l, c.campo), c.esperado);
    }
}

// Compares TextoImporte with the general formatter over values next to a rounding edge. 1.005 and
// 2.675 are stored slightly below their decimal text, yet must round up, to 101 and 268
// hundredths.
TEST(PlanoContable, ElImporteEsElPatronDeCentavosSinSeparador)
{
    for (double v : {0.0, 0.004, 0.005, 0.05, 0.5, 0.999, 1.005, 2.675, 12.5, -12.5, 1234.565, 99999.995, 123456789012.34,
                     9999999999.994, 9999999999.995, 12345678901234.5}) {
        SCOPED_TRACE(v);
        // The sign is dropped before formatting because the amount text carries none: -12.5 gives
        // 1250 just as 12.5 does.
        QString esperado = rtl::FormatFloat(QStringLiteral("###.00"), std::fabs(v));
        // The separator is taken from the settings in force, so the test holds whichever one they
        // use.
        esperado.remove(rtl::FormatSettings().DecimalSeparator);
        EXPECT_EQ(TPlanoContable::TextoImporte(v), esperado);
    }
    // Literal results, independent of the formatter. The pattern demands no digit before the
    // separator, so 0.5 gives 50 and 0 gives 00, not 050 or 000.
    EXPECT_EQ(TPlanoContable::TextoImporte(12.5), QStringLiteral("1250"));
    EXPECT_EQ(TPlanoContable::TextoImporte(0.5), QStringLiteral("50"));
    EXPECT_EQ(TPlanoContable::TextoImporte(0), QStringLiteral("00"));
}

// The run totals what Importes gives: the same hundredths the line's amount fields carry.
TEST(PlanoContable, LosImportesSonLosDeLosCamposDeValor)
{
    // Amounts are expected as whole hundredths without sign. NAT_TRAN alone picks the side, so a
    // negative debit stays a debit instead of turning into a credit.
    struct Caso
    {
        const char *naturaleza;
        double valor;
        qint64 debito;
        qint64 credito;
    };
    // A nature other than D or C gives zero on both sides, even for NaN, which shows that the
    // value is not judged when it goes to no field. The last row reaches 17 digits, the full width
    // of an amount field.
    const Caso casos[] = {
        {"D", 12.5, 1250, 0},
        {"C", 12.5, 0, 1250},
        {"D", -12.5, 1250, 0},
        {"C", -0.5, 0, 50},
        {"X", 12.5, 0, 0},
        {"X", std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {"D", 0, 0, 0},
        {"D", 0.004, 0, 0},
        {"D", 0.005, 1, 0},
        {"D", 1.005, 101, 0},
        {"C", -2.675, 0, 268},
        {"D", 1234.565, 123457, 0},
        {"C", 99999.995, 0, 10000000},
        {"D", 9999999999.995, 1000000000000, 0},
        {"C", 12345678901234.5, 0, 1234567890123450},
        {"D", 999999999999999.875, 99999999999999990, 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.naturaleza << " " << c.valor);
        TRegistroAgrupado r = ejemplo();
        r.NAT_TRAN = QString::fromLatin1(c.naturaleza);
        r.VAL_TRAN = c.valor;
        const TImportesPlano importes = TPlanoContable::Importes(r);
        EXPECT_EQ(importes.Debito, c.debito);
        EXPECT_EQ(importes.Credito, c.credito);
        QString linea;
        // This overload fills the line and returns the amounts it wrote, so one call yields both
        // things to compare.
        const TImportesPlano escritos = TPlanoContable::Linea(linea, r, datos());
        EXPECT_EQ(escritos.Debito, importes.Debito);
        EXPECT_EQ(escritos.Credito, importes.Credito);
        // The zero-padded text is read in base 10, so 00000000000001250 is 1250; this ties the
        // returned numbers to the characters in the line.
        EXPECT_EQ(TPlanoContable::Campo(linea, TCampo::VLR_DEBI).toLongLong(), importes.Debito);
        EXPECT_EQ(TPlanoContable::Campo(linea, TCampo::VLR_CRED).toLongLong(), importes.Credito);
    }
}

// The same date goes out in two forms: field 4 keeps it as typed, right-aligned in 10 characters,
// while field 12 carries it with two-digit day and month.
TEST(PlanoContable, FechaTecleadaConUnDigito)
{
    const auto d = TDatosPlano::Preparar(QStringLiteral("3/3/2022"), QStringLiteral("7"), rtl::TCodePage());
    const QString l = TPlanoContable::Linea(ejemplo(), d);
    EXPECT_EQ(campo(l, 4), QStringLiteral("  3/3/2022"));
    EXPECT_EQ(campo(l, 12), QStringLiteral("03/03/2022"));
}

// The date and the accounting code are on every line: one that no line could carry
// stops the run before any record, with a message that says what to correct. A
// control character is named by its code point, never written into the message.
struct CasoDatos
{
    const char *nombre;
    QString fecha;
    QString contabilidad;
    // Name of the code page the value is checked against; the same character may pass in one page
    // and fail in another.
    const char *pagina;
    QString mensaje;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of CasoDatos.
// Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const CasoDatos &c, std::ostream *os) { *os << c.nombre; }

class PlanoContableDatos : public testing::TestWithParam<CasoDatos>
{
};

TEST_P(PlanoContableDatos, UnValorQueNingunaLineaPuedeLlevarDetieneLaCorrida)
{
    const CasoDatos &c = GetParam();
    const rtl::TCodePage cp(QString::fromLatin1(c.pagina));
    try {
        // Must throw EDatosPlano itself; an exception of another type is not caught here and fails
        // the test.
        TDatosPlano::Preparar(c.fecha, c.contabilidad, cp);
        ADD_FAILURE() << "aceptado";
    } catch (const EDatosPlano &e) {
        EXPECT_EQ(e.message(), c.mensaje);
    }
}

// A date that passes, so that in the cases using it the accounting code is the only possible
// fault.
const QString Fecha = QStringLiteral("03/03/2022");

// The messages also fix the order of the checks. 03/03/2022Ж has 11 characters but is reported for
// its last character, so the content is checked before the length. U+0085 exists in ISO-8859-1 and
// is still refused as a control character. Positions count from 1: the CR in 7\r\n is at 2.
INSTANTIATE_TEST_SUITE_P(
    Casos, PlanoContableDatos,
    testing::Values(
        CasoDatos{"fecha vacia", QString(), QStringLiteral("7"), "windows-1252", rtl::T("Falta la fecha de proceso")},
        CasoDatos{"fecha con tabulador", QStringLiteral("03/03\t2022"), QStringLiteral("7"), "windows-1252",
                  rtl::T("La fecha de proceso tiene el carácter de control U+0009 en la posición 6")},
        CasoDatos{"fecha con salto de linea", QStringLiteral("3/3/2022\r\n"), QStringLiteral("7"), "windows-1252",
                  rtl::T("La fecha de proceso tiene el carácter de control U+000D en la posición 9")},
        CasoDatos{"fecha fuera de la pagina", QStringLiteral(u"03/03/2022Ж"), QStringLiteral("7"), "windows-1252",
                  rtl::T("La fecha de proceso tiene el carácter «Ж» (U+0416), que no existe en la página de códigos windows-1252")},
        CasoDatos{"fecha larga", QStringLiteral("003/03/2022"), QStringLiteral("7"), "windows-1252",
                  rtl::T("La fecha de proceso tiene 11 caracteres; el archivo admite como máximo 10")},
        CasoDatos{"fecha inexistente", QStringLiteral("31/02/2022"), QStringLiteral("7"), "windows-1252",
                  rtl::T("'31/02/2022' no es una fecha válida")},
        CasoDatos{"contabilidad vacia", Fecha, QString(), "windows-1252", rtl::T("Falta el código de contabilidad")},
        CasoDatos{"contabilidad con CR LF", Fecha, QStringLiteral("7\r\n"), "windows-1252",
                  rtl::T("El código de contabilidad tiene el carácter de control U+000D en la posición 2")},
        CasoDatos{"contabilidad con DEL", Fecha, QStringLiteral("7\x7F"), "windows-1252",
                  rtl::T("El código de contabilidad tiene el carácter de control U+007F en la posición 2")},
        CasoDatos{"contabilidad con NEL", Fecha, QStringLiteral(u"7\u0085"), "ISO-8859-1",
                  rtl::T("El código de contabilidad tiene el carácter de control U+0085 en la posición 2")},
        CasoDatos{"contabilidad con suplente suelto", Fecha, QString(QChar(0xD83D)), "windows-1252",
                  rtl::T("El código de contabilidad tiene el carácter de control U+D83D en la posición 1")},
        CasoDatos{"contabilidad cirilica", Fecha, QStringLiteral(u"Дж"), "windows-1252",
                  rtl::T("El código de contabilidad tiene el carácter «Д» (U+0414), que no existe en la página de "
                         "códigos windows-1252")},
        CasoDatos{"contabilidad fuera del plano basico", Fecha, QStringLiteral(u"7😀"), "windows-1252",
                  rtl::T("El código de contabilidad tiene el carácter «😀» (U+1F600), que no existe en la página de "
                         "códigos windows-1252")},
        CasoDatos{"euro fuera de latin 1", Fecha, QStringLiteral(u"€1"), "ISO-8859-1",
                  rtl::T("El código de contabilidad tiene el carácter «€» (U+20AC), que no existe en la página de "
                         "códigos ISO-8859-1")},
        CasoDatos{"contabilidad de 5", Fecha, QStringLiteral("12345"), "windows-1252",
                  rtl::T("El código de contabilidad tiene 5 caracteres; el archivo admite como máximo 4")},
        CasoDatos{"contabilidad de 100", Fecha, QString(100, u'9'), "windows-1252",
                  rtl::T("El código de contabilidad tiene 100 caracteres; el archivo admite como máximo 4")}));

// ISO-8859-15 has both € and Ž, which ISO-8859-1 lacks, so acceptance depends on the page handed
// to Preparar. Four characters fill field 27 exactly and leave no padding.
TEST(PlanoContable, ContabilidadQueLlenaSuCampoEnOtraPagina)
{
    const rtl::TCodePage cp(QStringLiteral("ISO-8859-15"));
    const auto d = TDatosPlano::Preparar(QStringLiteral("03/03/2022"), QStringLiteral(u"€12Ž"), cp);
    EXPECT_EQ(campo(TPlanoContable::Linea(ejemplo(), d), 27), QStringLiteral(u"€12Ž"));
}

// The third party is written in the general format with 15 significant digits,
// rounded once; what that text cannot carry whole in 16 characters (an exponent,
// a lost digit, a sign that would be cut) fails instead of going out changed.
struct CasoTercero
{
    const char *nombre;
    Variant valor;
    QString campo; ///< the field's text; empty when the record must fail
    // Text that the error must contain, besides the name of the field; used only by the failing
    // cases.
    QString enMensaje;
};

void PrintTo(const CasoTercero &c, std::ostream *os) { *os << c.nombre; }

class PlanoContableTercero : public testing::TestWithParam<CasoTercero>
{
};

// Field 7 is 16 characters wide and right-aligned; a text that already has 16 comes back
// unchanged.
QString derecha(const QString &texto) { return texto.rightJustified(16, u' '); }

// Lets the cases be written with a point and still match a run whose settings use another decimal
// separator.
QString decimal(const char *texto) { return QString::fromLatin1(texto).replace(u'.', rtl::FormatSettings().DecimalSeparator); }

// One body serves both outcomes: with an expected text the line must carry it, without one Linea
// must throw and name COD_TERC.
TEST_P(PlanoContableTercero, SeEscribeEnteroOFalla)
{
    const CasoTercero &c = GetParam();
    TRegistroAgrupado r = ejemplo();
    r.COD_TERC = c.valor;
    // Null and zero do not count as empty here: their expected text is 16 spaces, so they belong
    // to the values that must be written.
    if (!c.campo.isEmpty()) {
        EXPECT_EQ(campo(TPlanoContable::Linea(r, datos()), 7), c.campo);
        return;
    }
    try {
        TPlanoContable::Linea(r, datos());
        ADD_FAILURE() << "aceptado";
    } catch (const rtl::Exception &e) {
        EXPECT_TRUE(e.message().contains(u"COD_TERC")) << e.what();
        EXPECT_TRUE(e.message().contains(c.enMensaje)) << e.what();
    }
}

// Pairs of cases stand on either side of each limit. 999999999999999 has 15 digits and passes,
// 1e15 has 16 and fails. 1234567890123.45 takes 15 digits plus the separator, exactly 16
// characters, so its negative would need 17 and fails. 0.00001 is still written plainly, while
// 1e-6 would need an exponent.
INSTANTIATE_TEST_SUITE_P(
    Casos, PlanoContableTercero,
    testing::Values(CasoTercero{"nulo", Variant::Null(), rep(16, u' '), {}},
                    CasoTercero{"cero", 0.0, rep(16, u' '), {}},
                    CasoTercero{"cero negativo", -0.0, rep(16, u' '), {}},
                    CasoTercero{"entero", 8001.0, derecha(QStringLiteral("8001")), {}},
                    CasoTercero{"entero negativo", -8001.0, derecha(QStringLiteral("-8001")), {}},
                    CasoTercero{"quince nueves", 999999999999999.0, derecha(QStringLiteral("999999999999999")), {}},
                    CasoTercero{"quince nueves negativo", -999999999999999.0, QStringLiteral("-999999999999999"), {}},
                    CasoTercero{"fraccion", 8001.5, derecha(decimal("8001.5")), {}},
                    CasoTercero{"fraccion negativa", -8001.5, derecha(decimal("-8001.5")), {}},
                    CasoTercero{"quince cifras con fraccion", 1234567890123.45, decimal("1234567890123.45"), {}},
                    CasoTercero{"cinco ceros tras la coma", 0.00001, derecha(decimal("0.00001")), {}},
                    CasoTercero{"diez a la quince", 1e15, {}, QStringLiteral("1000000000000000")},
                    CasoTercero{"dieciseis cifras", 1234567890123456.0, {}, QStringLiteral("1234567890123456")},
                    CasoTercero{"diecisiete cifras", 48816002200937648.0, {}, QStringLiteral("48816002200937648")},
                    CasoTercero{"fraccion que pierde cifras", 0.1 + 0.2, {}, decimal("0.30000000000000004")},
                    CasoTercero{"fraccion con exponente", 1e-6, {}, decimal("1E-6")},
                    CasoTercero{"signo que no cabe", -1234567890123.45, {}, decimal("-1234567890123.45")},
                    CasoTercero{"no es un numero", std::numeric_limits<double>::quiet_NaN(), {}, {}},
                    CasoTercero{"infinito", std::numeric_limits<double>::infinity(), {}, {}}));

TEST(PlanoContable, ImporteDeMasDe17DigitosFallaEnLugarDeCortarse)
{
    TRegistroAgrupado r = ejemplo();
    r.VAL_TRAN = 999999999999999.875; // the largest double below 10^15; read as 999999999999999.9
    EXPECT_EQ(campo(TPlanoContable::Linea(r, datos()), 24), QStringLiteral("99999999999999990"));
    // 10^15 is 10^17 hundredths, 18 digits, one more than the field holds.
    r.VAL_TRAN = 1e15;
    EXPECT_THROW(TPlanoContable::Linea(r, datos()), rtl::Exception);
}

// A sum of valid amounts may overflow (two of 1e308): the line fails instead of carrying "inf".
TEST(PlanoContable, UnImporteQueNoEsUnNumeroFinitoFallaSuLinea)
{
    // The example is a debit, so the value does reach an amount field; with a nature that is
    // neither D nor C, NaN would pass as zeros.
    for (const double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(v);
        TRegistroAgrupado r = ejemplo();
        r.VAL_TRAN = v;
        try {
            TPlanoContable::Linea(r, datos());
            ADD_FAILURE() << "se escribió la línea";
        } catch (const rtl::Exception &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("no es un importe"))) << e.what();
        }
    }
}

// Round trip of writer and reader: five lines are generated, encoded, joined and read back. Each
// record differs in account, side, amount and type, so a mix-up between lines would show.
TEST(LectorPlano, LasLineasGeneradasSeLeenConSusValores)
{
    std::vector<TRegistroAgrupado> registros;
    for (int i = 0; i < 5; ++i) {
        TRegistroAgrupado r = ejemplo();
        r.COD_CUEN = QStringLiteral("5105%1").arg(i);
        r.NAT_TRAN = i % 2 ? QStringLiteral("C") : QStringLiteral("D");
        // Multiples of 1000.25 are exact in binary, so no rounding enters the totals: 1000.25,
        // 2000.50, 3000.75, 4001.00 and 5001.25.
        r.VAL_TRAN = 1000.25 * (i + 1);
        r.TIP_CONT = i % 3 ? QStringLiteral("N") : QStringLiteral("P");
        registros.push_back(r);
    }
    const rtl::TCodePage cp;
    QByteArray archivo;
    for (const auto &r : registros) {
        // encode adds to the end of archivo instead of replacing it; the five lines counted below
        // depend on that.
        ASSERT_TRUE(cp.encode(TPlanoContable::Linea(r, datos()), archivo));
        archivo += "\r\n";
    }
    TLectorPlano lector(cp);
    lector.Leer(archivo, true);
    EXPECT_TRUE(lector.Problemas().isEmpty()) << lector.Problemas().value(0).mensaje.toStdString();
    ASSERT_EQ(lector.Lineas(), 5);
    // Even values of i are debits and odd ones credits, and the totals are in hundredths, so
    // 3000.75 counts as 300075.
    EXPECT_EQ(lector.TotalDebitos(), 100025 + 300075 + 500125);
    EXPECT_EQ(lector.TotalCreditos(), 200050 + 400100);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lector.LineasLeidas()[i].cuenta, registros[size_t(i)].COD_CUEN);
}

TEST(LectorPlano, SenalaCadaProblemaConSuLineaYCampo)
{
    const rtl::TCodePage cp;
    QByteArray buena;
    ASSERT_TRUE(cp.encode(TPlanoContable::Linea(ejemplo(), datos()), buena));
    struct Caso
    {
        const char *nombre;
        QByteArray contenido;
        int campo;
    };
    // The copies are changed by byte index from 0, one less than the position in the layout. Each
    // change replaces bytes and adds none, so the length stays right and only the content is
    // wrong.
    QByteArray malDoc = buena;
    malDoc[0] = '2';
    QByteArray malValor = buena;
    malValor[270] = 'x';
    QByteArray malRelleno = buena;
    // Falls in field 15, which must be all zeros.
    malRelleno[132] = '1';
    QByteArray malFecha = buena;
    // Field 12 starts at position 100, index 99, so these two bytes turn its day from 03 into 44.
    malFecha[99] = '4';
    malFecha[100] = '4';
    // Byte 0x81 has no character in windows-1252. Resuming at 301 drops the byte it replaces, so
    // the line keeps its 511 bytes and cannot be reported as too short or too long.
    const std::vector<Caso> casos = {
        {"sin CR LF al final", buena, 0},
        {"solo LF", buena + "\n", 0},
        {"corta", buena.left(510) + "\r\n", 0},
        {"tipo de documento", malDoc + "\r\n", 1},
        {"valor", malValor + "\r\n", 24},
        {"relleno", malRelleno + "\r\n", 15},
        {"fecha", malFecha + "\r\n", 12},
        {"byte indefinido", buena.left(300) + "\x81" + buena.mid(301) + "\r\n", 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        TLectorPlano lector(cp);
        lector.Leer(c.contenido);
        // Stops the test when nothing was reported, since first() must not be called on an empty
        // list.
        ASSERT_FALSE(lector.Problemas().isEmpty());
        EXPECT_EQ(lector.Problemas().first().linea, 1);
        EXPECT_EQ(lector.Problemas().first().campo, c.campo);
    }
}
