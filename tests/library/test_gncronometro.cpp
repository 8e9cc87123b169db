/*
 * Checks the numbered stopwatches, the time-of-day arithmetic and the elapsed-time text of
 * TGnCronometro. The stopwatch tests replace the clock with one that returns gAhora, so a test
 * moves time by assigning to it and can compare differences exactly. Start times stay in a table
 * shared by the whole process, so a test starts the stopwatches whose differences it measures. The
 * tests of SumaATiempo and TimeEllapsed take their times as arguments and don't depend on that
 * clock.
 */
#include "library/gncronometro.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using rtl::TDateTime;

namespace {

// Stopwatch 5 is never started by any test: the table lives as long as the process.
constexpr quint8 NuncaIniciado = 5;

// Times count days, so 0.25 is six hours. The value is not reset between tests: a test that reads
// a stopwatch must assign it first.
TDateTime gAhora = 0;
TDateTime relojFijo() { return gAhora; }

class Cronometro : public testing::Test
{
protected:
    // SetReloj hands back the clock it replaces. It has to be kept, because the clock is global
    // and would otherwise stay fixed for later tests.
    void SetUp() override { m_anterior = TGnCronometro::SetReloj(&relojFijo); }
    void TearDown() override { TGnCronometro::SetReloj(m_anterior); }

private:
    TGnCronometro::TReloj m_anterior = nullptr;
};

TEST_F(Cronometro, SinIniciarDaElMomentoActual)
{
    gAhora = 41275.75;
    EXPECT_EQ(TGnCronometro::GetTiempoCronometro(NuncaIniciado), 41275.75);
    // A stopwatch that was never started behaves as if it had started at 0, so the difference is
    // the current moment itself.
    EXPECT_EQ(TGnCronometro::Cronometro(NuncaIniciado, u'R'), 41275.75);
}

TEST_F(Cronometro, IniciarYLeer)
{
    gAhora = 100.25;
    EXPECT_EQ(TGnCronometro::Cronometro(1, u'I'), 100.25);
    gAhora = 100.5;
    EXPECT_EQ(TGnCronometro::Cronometro(1, u'R'), 0.25);
    // Reading leaves the start alone.
    EXPECT_EQ(TGnCronometro::GetTiempoCronometro(1), 0.25);
    gAhora = 101.0;
    TGnCronometro::IniciarCronometro(3);
    gAhora = 101.5;
    EXPECT_EQ(TGnCronometro::GetTiempoCronometro(3), 0.5);
}

TEST_F(Cronometro, CadaCronometroVaPorSuLado)
{
    gAhora = 10;
    TGnCronometro::IniciarCronometro(1);
    gAhora = 11;
    TGnCronometro::IniciarCronometro(2);
    gAhora = 12;
    EXPECT_EQ(TGnCronometro::GetTiempoCronometro(1), 2);
    EXPECT_EQ(TGnCronometro::GetTiempoCronometro(2), 1);
    gAhora = 12.5;
    // Starting again overwrites the start of stopwatch 1 only. Stopwatch 2 still counts from 11,
    // so at 12.5 it reads 1.5.
    TGnCronometro::IniciarCronometro(1);
    EXPECT_EQ(TGnCronometro::GetTiempoCronometro(1), 0);
    EXPECT_EQ(TGnCronometro::GetTiempoCronometro(2), 1.5);
}

TEST_F(Cronometro, AccionInvalidaFallaSinTocarLaTabla)
{
    gAhora = 5;
    TGnCronometro::IniciarCronometro(4);
    gAhora = 9;
    const QString mensaje = rtl::T("Accion inválida para la función Cronometro");
    // The action codes are case sensitive: lower-case i and r are refused like the unknown letter,
    // the blank and the null character.
    for (const QChar accion : {QChar(u'i'), QChar(u'r'), QChar(u'X'), QChar(u' '), QChar()}) {
        SCOPED_TRACE(int(accion.unicode()));
        try {
            TGnCronometro::Cronometro(4, accion);
            ADD_FAILURE() << "sin error";
        } catch (const rtl::Exception &e) {
            EXPECT_EQ(e.message(), mensaje);
        }
    }
    // Start 5 and clock 9 give 4. Had a refused action restarted the stopwatch, this would read 0.
    EXPECT_EQ(TGnCronometro::GetTiempoCronometro(4), 4);
}

TEST_F(Cronometro, NumeroFueraDeUnoACincoFalla)
{
    for (const quint8 n : {quint8(0), quint8(6), quint8(255)}) {
        for (const QChar accion : {QChar(u'I'), QChar(u'R')}) {
            SCOPED_TRACE(testing::Message() << int(n) << " " << char(accion.unicode()));
            try {
                TGnCronometro::Cronometro(n, accion);
                ADD_FAILURE() << "sin error";
            } catch (const rtl::Exception &e) {
                // The message has to name the number that was refused, which is the only part of
                // its text checked here.
                EXPECT_TRUE(e.message().contains(QString::number(n))) << e.what();
            }
        }
    }
}

TEST(CronometroReloj, SinRelojPropioUsaElDelSistema)
{
    // A null clock selects the system one. The reading is taken between two calls to Now, and it
    // can be compared with them only because the stopwatch was never started and so returns the
    // moment itself.
    const TGnCronometro::TReloj anterior = TGnCronometro::SetReloj(nullptr);
    const TDateTime antes = rtl::Now();
    const TDateTime leido = TGnCronometro::GetTiempoCronometro(NuncaIniciado);
    const TDateTime despues = rtl::Now();
    TGnCronometro::SetReloj(anterior);
    EXPECT_LE(antes, leido);
    EXPECT_LE(leido, despues);
}

TDateTime H(int h, int n, int s = 0, int ms = 0) { return rtl::EncodeTime(h, n, s, ms); }

struct CasoTiempo
{
    qint16 cantidad;
    char16_t unidad;
    TDateTime tiempo;
    TDateTime esperado;
};

TEST(SumaATiempo, SumaYLlevaHaciaArriba)
{
    // Units H, M, S and L (milliseconds) work in either case, and an unknown one leaves the time
    // as it is. Carrying goes up through the parts: 1500 ms on 10:00:59.800 makes 61.300 seconds,
    // so 10:01:01.300. A negative date keeps the size of its fraction: -1.25 is read as 06:00, and
    // one hour more gives 07:00.
    const std::vector<CasoTiempo> casos = {
        {90, u'm', H(10, 45), H(12, 15)},
        {1500, u'L', H(10, 0, 59, 800), H(10, 1, 1, 300)},
        {5, u'X', H(10, 0), H(10, 0)},
        {2, u'h', H(10, 0), H(12, 0)},
        {13, u'H', H(10, 0), H(23, 0)},
        {61, u's', H(10, 59, 30), H(11, 0, 31)},
        {999, u'l', H(23, 59, 59), H(23, 59, 59, 999)},
        {32767, u'L', H(0, 0), H(0, 0, 32, 767)},
        {32767, u'S', H(0, 0), H(9, 6, 7)},
        // The date part is dropped.
        {0, u'S', rtl::EncodeDate(2013, 1, 3) + H(10, 0), H(10, 0)},
        {1, u'H', -1.25, H(7, 0)},
        // A negative amount takes time away, borrowing from the part above.
        {-30, u'M', H(10, 15), H(9, 45)},
        {-1, u'L', H(10, 0), H(9, 59, 59, 999)},
        {-600, u'm', H(10, 0), H(0, 0)},
        {-90, u's', H(0, 1, 30), H(0, 0)},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.cantidad << " " << char(c.unidad) << " " << c.tiempo);
        EXPECT_EQ(TGnCronometro::SumaATiempo(c.cantidad, c.unidad, c.tiempo), c.esperado);
    }
}

TEST(SumaATiempo, FueraDelDiaFalla)
{
    // The result must stay between 00:00 and 23:59:59.999; it does not wrap into another day. From
    // 10:00, 841 minutes are 14:01 and would reach 24:01. The last value of each row only fills
    // the struct and is not compared.
    const std::vector<CasoTiempo> casos = {
        {14, u'H', H(10, 0), 0},
        {1, u'L', H(23, 59, 59, 999), 0},
        {841, u'M', H(10, 0), 0},
        {-1, u'L', H(0, 0), 0},
        {-11, u'h', H(10, 0), 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << c.cantidad << " " << char(c.unidad) << " " << c.tiempo);
        EXPECT_THROW(TGnCronometro::SumaATiempo(c.cantidad, c.unidad, c.tiempo), rtl::EConvertError);
    }
}

struct CasoLapso
{
    TDateTime inicio, fin;
    const char *texto;
};

TEST(TimeEllapsed, TextoDelLapso)
{
    const TDateTime dia = rtl::EncodeDate(2013, 1, 3);
    // A backwards lapse puts the minus sign on each part that is not zero: 36 hours back is -1D
    // and -12H. A part that is zero shows no sign.
    const std::vector<CasoLapso> casos = {
        {dia + H(6, 0), dia + 1 + H(18, 0), "1D:12H:0M:0S."},
        {dia + H(6, 0), dia + H(6, 0), "0D:0H:0M:0S."},
        {dia + H(12, 0), dia + H(6, 0), "0D:-6H:0M:0S."},
        {dia + 1 + H(18, 0), dia + H(6, 0), "-1D:-12H:0M:0S."},
        {dia + H(10, 0), dia + H(11, 30, 45, 999), "0D:1H:30M:45S."},
        {dia, dia + 3 + 1.0 / rtl::MSecsPerDay, "3D:0H:0M:0S."},
        {dia, dia + 0.5 - 1.0 / rtl::MSecsPerDay, "0D:11H:59M:59S."},
        // The milliseconds are cut, not rounded: just short of a second shows none.
        {H(12, 0), H(12, 0) + 999.99 / rtl::MSecsPerDay, "0D:0H:0M:0S."},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(TGnCronometro::TimeEllapsed(c.inicio, c.fin), QString::fromLatin1(c.texto));
    }
}

TEST(TimeEllapsed, LapsoQueNoEsNumeroFalla)
{
    // Neither NaN nor a number far too large for a date can be split into days and hours, so both
    // raise an error instead of giving a text.
    EXPECT_THROW(TGnCronometro::TimeEllapsed(0, std::numeric_limits<double>::quiet_NaN()), rtl::EConvertError);
    EXPECT_THROW(TGnCronometro::TimeEllapsed(0, 1.0e300), rtl::EConvertError);
}

} // namespace
