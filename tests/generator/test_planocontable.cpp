#include "generator/lectorplano.h"
#include "generator/planocontable.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/patternformat.h"

#include <cmath>

#include "common/impresion.h"

#include <gtest/gtest.h>

using rtl::Variant;

namespace {

// The record of the layout's worked example: 3 March 2022, accounting code 7.
TRegistroAgrupado ejemplo()
{
    TRegistroAgrupado r;
    r.TIP_CONT = QStringLiteral("P");
    r.COD_CUEN = QStringLiteral("51");
    r.CCO_RELA = QStringLiteral("1001");
    r.COD_TERC = 8001.0;
    r.NAT_TRAN = QStringLiteral("D");
    r.OBS_ERVA = QStringLiteral("NOMINA");
    r.VAL_TRAN = 12.5;
    return r;
}

const TDatosPlano &datos()
{
    static const TDatosPlano d = TDatosPlano::Preparar(QStringLiteral("03/03/2022"), QStringLiteral("7"));
    return d;
}

QString campo(const QString &linea, int n) { return TPlanoContable::Campo(linea, TPlanoContable::Campos()[n - 1]).toString(); }

QString rep(int n, char16_t c) { return QString(n, QChar(c)); }

} // namespace

TEST(PlanoContable, LasPosicionesCubrenLos511Caracteres)
{
    int siguiente = 1;
    for (const auto &c : TPlanoContable::Campos()) {
        SCOPED_TRACE(c.numero);
        EXPECT_EQ(c.posicion, siguiente);
        siguiente += c.ancho;
    }
    EXPECT_EQ(siguiente, TPlanoContable::LongitudLinea + 1);
}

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

TEST(PlanoContable, VariantesDelRegistro)
{
    struct Caso
    {
        const char *nombre;
        void (*cambiar)(TRegistroAgrupado &);
        int campo;
        QString esperado;
    };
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
        ASSERT_EQ(l.size(), 511);
        EXPECT_EQ(campo(l, c.campo), c.esperado);
    }
}

TEST(PlanoContable, ElImporteEsElPatronDeCentavosSinSeparador)
{
    for (double v : {0.0, 0.004, 0.005, 0.05, 0.5, 0.999, 1.005, 2.675, 12.5, -12.5, 1234.565, 99999.995, 123456789012.34,
                     9999999999.994, 9999999999.995, 12345678901234.5}) {
        SCOPED_TRACE(v);
        QString esperado = rtl::FormatFloat(QStringLiteral("###.00"), std::fabs(v));
        esperado.remove(rtl::FormatSettings().DecimalSeparator);
        EXPECT_EQ(TPlanoContable::TextoImporte(v), esperado);
    }
    EXPECT_EQ(TPlanoContable::TextoImporte(12.5), QStringLiteral("1250"));
    EXPECT_EQ(TPlanoContable::TextoImporte(0.5), QStringLiteral("50"));
    EXPECT_EQ(TPlanoContable::TextoImporte(0), QStringLiteral("00"));
}

TEST(PlanoContable, FechaTecleadaConUnDigito)
{
    const auto d = TDatosPlano::Preparar(QStringLiteral("3/3/2022"), QStringLiteral("7"));
    const QString l = TPlanoContable::Linea(ejemplo(), d);
    EXPECT_EQ(campo(l, 4), QStringLiteral("  3/3/2022"));
    EXPECT_EQ(campo(l, 12), QStringLiteral("03/03/2022"));
    EXPECT_THROW(TDatosPlano::Preparar(QStringLiteral("31/02/2022"), QString()), rtl::EConvertError);
}

TEST(PlanoContable, ImporteDeMasDe17DigitosFallaEnLugarDeCortarse)
{
    TRegistroAgrupado r = ejemplo();
    r.VAL_TRAN = 999999999999999.875; // the largest double below 10^15; read as 999999999999999.9
    EXPECT_EQ(campo(TPlanoContable::Linea(r, datos()), 24), QStringLiteral("99999999999999990"));
    r.VAL_TRAN = 1e15;
    EXPECT_THROW(TPlanoContable::Linea(r, datos()), rtl::Exception);
}

TEST(LectorPlano, LasLineasGeneradasSeLeenConSusValores)
{
    std::vector<TRegistroAgrupado> registros;
    for (int i = 0; i < 5; ++i) {
        TRegistroAgrupado r = ejemplo();
        r.COD_CUEN = QStringLiteral("5105%1").arg(i);
        r.NAT_TRAN = i % 2 ? QStringLiteral("C") : QStringLiteral("D");
        r.VAL_TRAN = 1000.25 * (i + 1);
        r.TIP_CONT = i % 3 ? QStringLiteral("N") : QStringLiteral("P");
        registros.push_back(r);
    }
    const rtl::TCodePage cp;
    QByteArray archivo;
    for (const auto &r : registros) {
        ASSERT_TRUE(cp.encode(TPlanoContable::Linea(r, datos()), archivo));
        archivo += "\r\n";
    }
    TLectorPlano lector(cp);
    lector.Leer(archivo, true);
    EXPECT_TRUE(lector.Problemas().isEmpty()) << lector.Problemas().value(0).mensaje.toStdString();
    ASSERT_EQ(lector.Lineas(), 5);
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
    QByteArray malDoc = buena;
    malDoc[0] = '2';
    QByteArray malValor = buena;
    malValor[270] = 'x';
    QByteArray malRelleno = buena;
    malRelleno[132] = '1';
    QByteArray malFecha = buena;
    malFecha[99] = '4';
    malFecha[100] = '4';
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
        ASSERT_FALSE(lector.Problemas().isEmpty());
        EXPECT_EQ(lector.Problemas().first().linea, 1);
        EXPECT_EQ(lector.Problemas().first().campo, c.campo);
    }
}
