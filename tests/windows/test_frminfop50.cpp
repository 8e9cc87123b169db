/*
 * Drives the progress-window model of a long run through its public calls and checks the labels,
 * gauge, buttons and times it would show. A run goes through Inicializar, then a naming and a
 * finishing call per item, then Finalizar; the loop asks ContinuarProceso before each item. The
 * tests replace the two things the model depends on: a clock moved by hand, and a fake view that
 * records the calls it receives and can click while events are pumped. Stops reach the model as a
 * button click or as a request attended later, and a large part of the tests pins when each takes
 * effect. Clocks and views are captured by reference or held by pointer, so the order of
 * declaration and release matters.
 */
#include "common/impresion.h"
#include "vistafalsainfop50.h"

#include "framework/relojgrueso.h"
#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "windows/frminfop50.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using rtl::T;

namespace {

// Gives the span as a fraction of a day, the unit of TDateTime, so it can be added to a clock or
// used as a tolerance. The sum is made in qint64 because 597 hours in milliseconds already pass an
// int.
rtl::TDateTime Duracion(int h, int m, int s, int ms)
{
    return double(qint64(h) * 3600000 + qint64(m) * 60000 + qint64(s) * 1000 + ms) / double(rtl::MSecsPerDay);
}

// A clock that stands still until Avanzar moves it, so the expected times are exact and no test
// has to sleep.
struct TRelojFalso
{
    rtl::TDateTime ahora = rtl::EncodeDate(2022, 3, 3) + rtl::EncodeTime(8, 0, 0, 0);
    void Avanzar(int h, int m, int s, int ms) { ahora += Duracion(h, m, s, ms); }
    TFrmInfoP50::TReloj Funcion()
    {
        // The function returned holds this object's address and reads the current value of ahora
        // on each call. The clock therefore has to stay in place and outlive the model, which is
        // why the tests declare it first.
        return [this] { return ahora; };
    }
};

// The caller's loop of a record-by-record run; returns how many items were worked.
int Recorrer(TFrmInfoP50 &frm, int pInCantidad)
{
    int hechos = 0;
    // The flag is read before an item is named, so a stop that arrives during the naming still
    // lets that item be worked and counted; the loop ends on the next turn. The count is tested
    // first, so after the last item the flag is not read.
    for (int i = 0; i < pInCantidad && frm.ContinuarProceso(); ++i) {
        frm.EmpleadoActual(1, QStringLiteral("Cuenta Contable %1").arg(i + 1));
        ++hechos;
        frm.EmpleadoActualTerminado();
    }
    return hechos;
}

} // namespace

// Before Inicializar the checked labels hold their own names and ContinuarProceso is false, so a
// loop started without initialising would work no item.
TEST(InfoP50, CreadaConTextosDeDiseno)
{
    TFrmInfoP50 frm;
    EXPECT_EQ(frm.LNombreItemActual(), QStringLiteral("LNombreItemActual"));
    EXPECT_EQ(frm.LItemActual(), QStringLiteral("LItemActual"));
    EXPECT_EQ(frm.LMensajeDelProceso(), QStringLiteral("LMensajeDelProceso"));
    EXPECT_EQ(frm.LUltimoTiempo(), QStringLiteral("LUltimoTiempo"));
    EXPECT_FALSE(frm.ContinuarProceso());
    EXPECT_TRUE(frm.VerDetalles());
    EXPECT_FALSE(frm.Visible());
    EXPECT_EQ(frm.GaugeColor(), 0x00FF00);
    EXPECT_EQ(frm.AltoVentana(), 181);
    EXPECT_EQ(frm.AltoGBTiempos(), 60);
}

TEST(InfoP50, InicializarConReinicioCompleto)
{
    TFrmInfoP50 frm;
    frm.Inicializar(120, true);
    EXPECT_EQ(frm.LNombreItemActual(), QString());
    EXPECT_EQ(frm.LItemActual(), QStringLiteral("0 de 120"));
    EXPECT_EQ(frm.ItemActual(), 0);
    EXPECT_EQ(frm.LNumeroDeErroresProducidos(), QStringLiteral("0"));
    EXPECT_EQ(frm.LUltimoError(), QString());
    // The reset text has two digits per part, unlike the times computed later, which come without
    // padding, as in 0m:2s:0ms.
    EXPECT_EQ(frm.LUltimoTiempo(), QStringLiteral("00m:00s:00ms"));
    EXPECT_EQ(frm.LTiempoTranscurrido(), QStringLiteral("0h:00m:00s"));
    EXPECT_EQ(frm.LMensajeDelProceso(), QString());
    EXPECT_FALSE(frm.BSalirHabilitado());
    EXPECT_TRUE(frm.BDetenerProcesoHabilitado());
    EXPECT_TRUE(frm.ContinuarProceso());
    EXPECT_FALSE(frm.HoraDeInicioTransAsignada());
    EXPECT_EQ(frm.GaugeMaximo(), 120);
    EXPECT_EQ(frm.GaugeValor(), 0);
    EXPECT_EQ(frm.GaugeColor(), 0x00FF00);
    // The colour step is 510 divided by the count, 255 for the rise of the red and 255 for the
    // fall of the green: 510 / 120 = 4.25.
    EXPECT_DOUBLE_EQ(frm.PasosDeColor(), 4.25);
    EXPECT_TRUE(frm.Visible());
}

// One run of the gauge: so many items announced, so many finished, and the state expected then.
// The two components are kept with their fractions, while the colour holds them cut to integers,
// red in the low byte and green in the next.
struct CasoColor
{
    int cantidad;
    int terminados;
    double rojo, verde;
    int color, valor, porcentaje;
    // GoogleTest finds this friend by argument lookup and prints the case with it instead of a
    // dump of its bytes.
    friend void PrintTo(const CasoColor &c, std::ostream *os) { *os << c.cantidad << " items, " << c.terminados << " terminados"; }
};

class ColorDeLaBarra : public testing::TestWithParam<CasoColor>
{
};

TEST_P(ColorDeLaBarra, TrasTerminarItems)
{
    const CasoColor c = GetParam();
    TFrmInfoP50 frm;
    frm.Inicializar(c.cantidad, true);
    // The finishing call is made without naming an item first: the gauge and its colour advance
    // with the finished items, not with the names.
    for (int i = 0; i < c.terminados; ++i)
        frm.ItemActualTerminado();
    EXPECT_DOUBLE_EQ(frm.ColorRojo(), c.rojo);
    EXPECT_DOUBLE_EQ(frm.ColorVerde(), c.verde);
    EXPECT_EQ(frm.GaugeColor(), c.color);
    EXPECT_EQ(frm.GaugeValor(), c.valor);
    EXPECT_EQ(frm.GaugePorcentaje(), c.porcentaje);
}

// Up to half of the items each one raises the red by the step; past half each one lowers the
// green, both held within 0 and 255. With 3 items the step is 170: the first gives red 170, the
// second is past 1.5 and leaves green 255 - 170 = 85, the third holds it at 0. With a single item
// that one is already past half, so the red stays 0 and the green drops to 0. Percentages are cut,
// so 2 of 3 reads 66.
INSTANTIATE_TEST_SUITE_P(
    Umbrales, ColorDeLaBarra,
    testing::Values(CasoColor{1, 1, 0, 0, 0x000000, 1, 100},                 // black until Finalizar
                    CasoColor{2, 1, 255, 255, 0x00FFFF, 1, 50},              // exactly half counts as the first half
                    CasoColor{2, 2, 255, 0, 0x0000FF, 2, 100},
                    CasoColor{2, 5, 255, 0, 0x0000FF, 2, 100},               // more items than the count
                    CasoColor{3, 1, 170, 255, 170 + 255 * 256, 1, 33},
                    CasoColor{3, 2, 170, 85, 170 + 85 * 256, 2, 66},
                    CasoColor{3, 3, 170, 0, 170, 3, 100},                    // the red never reached 255
                    CasoColor{4, 1, 127.5, 255, 127 + 255 * 256, 1, 25},     // components cut to integers
                    CasoColor{4, 3, 255, 127.5, 255 + 127 * 256, 3, 75},
                    CasoColor{120, 60, 255, 255, 0x00FFFF, 60, 50},
                    CasoColor{120, 61, 255, 250.75, 255 + 250 * 256, 61, 50},
                    CasoColor{0, 1, 255, 255, 0x00FFFF, 0, 0},               // below 1: empty gauge, colours in range
                    CasoColor{-3, 2, 255, 255, 0x00FFFF, 0, 0}));

// The colour accumulates from call to call and is not worked out from the position. Jumping
// straight to 8 of 10 takes one step off the green, 255 - 51 = 204, and going back to 0 adds one
// step to the red while the green stays at 153.
TEST(InfoP50, TerminadoConOrdinalDaUnSoloPasoDeColor)
{
    TFrmInfoP50 frm;
    frm.Inicializar(10, true);
    struct Paso
    {
        int ordinal, valor, color;
    };
    // Step 51: 0.8 lowers the green once; 20 is held at the maximum; -5 at the minimum.
    for (const Paso &p : {Paso{8, 8, 204 * 256}, Paso{20, 10, 153 * 256}, Paso{-5, 0, 51 + 153 * 256}}) {
        SCOPED_TRACE(p.ordinal);
        frm.EmpleadoActualTerminado(p.ordinal);
        EXPECT_EQ(frm.GaugeValor(), p.valor);
        EXPECT_EQ(frm.GaugeColor(), p.color);
    }
}

// A name without an ordinal adds one to the current counter, and a name with one replaces it.
// After the explicit 7 the next plain name therefore reads 8, although the run announced 3; the
// label is not held at the count.
TEST(InfoP50, ContadorSigueLosNombres)
{
    TFrmInfoP50 frm;
    frm.Inicializar(3, true);
    frm.NombreItemActual(QStringLiteral("a"));
    EXPECT_EQ(frm.LItemActual(), QStringLiteral("1 de 3"));
    frm.NombreItemActual(QStringLiteral("b"), 7);
    EXPECT_EQ(frm.LItemActual(), QStringLiteral("7 de 3")); // beyond the count
    frm.EmpleadoActual(1, QStringLiteral("c"));
    EXPECT_EQ(frm.LItemActual(), QStringLiteral("8 de 3"));
    frm.EmpleadoActual(1, QStringLiteral("d"), 2);
    EXPECT_EQ(frm.LItemActual(), QStringLiteral("2 de 3"));
    EXPECT_EQ(frm.LNombreItemActual(), QStringLiteral("1   d"));
}

// An identification, a name and the label the two must give. The number is a long double, so the
// cases can carry fractions and values past the range of an int.
struct CasoEmpleado
{
    long double identificacion;
    const char *nombre;
    const char *esperado;
    friend void PrintTo(const CasoEmpleado &c, std::ostream *os) { *os << double(c.identificacion) << " " << c.nombre; }
};

class NombreDeEmpleado : public testing::TestWithParam<CasoEmpleado>
{
};

TEST_P(NombreDeEmpleado, NumeroRedondeadoTresBlancosYNombre)
{
    const CasoEmpleado c = GetParam();
    TFrmInfoP50 frm;
    frm.Inicializar(1, true);
    frm.EmpleadoActual(c.identificacion, T(c.nombre));
    EXPECT_EQ(frm.LNombreItemActual(), T(c.esperado));
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, while 2.4999 gives 2. Large
// values are written out without exponent or separators, and the three blanks remain even when the
// name is empty.
INSTANTIATE_TEST_SUITE_P(FormatoCero, NombreDeEmpleado,
                         testing::Values(CasoEmpleado{1, "Cuenta Contable 51", "1   Cuenta Contable 51"},
                                         CasoEmpleado{2.5L, "x", "3   x"}, CasoEmpleado{-2.5L, "x", "-3   x"},
                                         CasoEmpleado{2.4999L, "x", "2   x"},
                                         CasoEmpleado{1234567.49L, "Peña", "1234567   Peña"},
                                         CasoEmpleado{1e15L, "y", "1000000000000000   y"},
                                         CasoEmpleado{0.4L, "", "0   "}));

// A loop names each item in two parts, read (or not) only when a view draws: the label
// read is always that of the last item named, however it was named.
TEST(InfoP50, NombreEnDosPartesEsElDelUltimoItem)
{
    TFrmInfoP50 frm;
    frm.Inicializar(4, true);
    const QString prefijo = QStringLiteral("Cuenta Contable ");
    QString cuenta = QStringLiteral("51");
    frm.EmpleadoActual(1, prefijo, cuenta);
    cuenta = QStringLiteral("5105");
    frm.EmpleadoActual(2.5L, prefijo, cuenta);
    cuenta = QStringLiteral("9999"); // the caller's string changes: the name given stays
    EXPECT_EQ(frm.LItemActual(), QStringLiteral("2 de 4"));
    EXPECT_EQ(frm.LNombreItemActual(), QStringLiteral("3   Cuenta Contable 5105"));
    // The error line is built from the name of the current item, so the two parts have to be
    // joined correctly here as well as when the label itself is read.
    frm.UltimoError(QStringLiteral("Valor inválido"));
    EXPECT_EQ(frm.LUltimoError(), QStringLiteral("3   Cuenta Contable 5105: Valor inválido"));

    // A name given in two parts must not come back once something else sets the label, be it a
    // plain name or the start of a wait.
    frm.EmpleadoActual(1, prefijo, QStringLiteral("6"));
    frm.NombreItemActual(QStringLiteral("otro"));
    EXPECT_EQ(frm.LNombreItemActual(), QStringLiteral("otro"));
    frm.EmpleadoActual(1, prefijo, QStringLiteral("7"));
    frm.IniciarEspera(QStringLiteral("Agrupando movimientos..."), QStringLiteral("10 movimientos"));
    EXPECT_EQ(frm.LNombreItemActual(), QStringLiteral("10 movimientos"));
}

// An empty error text clears the line but leaves the count as it was, so the sequence of text,
// empty, text counts 1, 1, 2.
TEST(InfoP50, UltimoErrorCuentaSoloLosTextos)
{
    TFrmInfoP50 frm;
    frm.Inicializar(5, true);
    frm.EmpleadoActual(1, QStringLiteral("Cuenta Contable 51"));
    struct Paso
    {
        const char *error, *linea;
        int cuenta;
    };
    for (const Paso &p : {Paso{"Valor inválido", "1   Cuenta Contable 51: Valor inválido", 1}, Paso{"", "", 1},
                          Paso{"otra", "1   Cuenta Contable 51: otra", 2}}) {
        SCOPED_TRACE(p.error);
        frm.UltimoError(T(p.error));
        EXPECT_EQ(frm.LUltimoError(), T(p.linea));
        EXPECT_EQ(frm.NumeroDeErroresProducidos(), p.cuenta);
        EXPECT_EQ(frm.LNumeroDeErroresProducidos(), QString::number(p.cuenta));
    }
}

TEST(InfoP50, FinalizarSinParada)
{
    TVistaFalsaInfoP50 vista;
    TFrmInfoP50 frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(2, true);
    frm.ItemActualTerminado();
    const double rojo = frm.ColorRojo();
    // Inicializar pumps and redraws too; its calls are forgotten here so that the counts below
    // belong to Finalizar alone.
    vista.Olvidar();
    frm.Finalizar();
    EXPECT_EQ(frm.LMensajeDelProceso(), QStringLiteral("PROCESO TERMINADO"));
    EXPECT_TRUE(frm.BSalirHabilitado());
    EXPECT_FALSE(frm.BDetenerProcesoHabilitado());
    // This is 0xFF0000, blue in this byte order. Finalizar paints it over the gauge without
    // touching the accumulated components, as the unchanged red shows.
    EXPECT_EQ(frm.GaugeColor(), 16711680);
    EXPECT_DOUBLE_EQ(frm.ColorRojo(), rojo);
    EXPECT_TRUE(frm.Visible());
    EXPECT_EQ(vista.Cuenta("Procesar"), 0);
    EXPECT_EQ(vista.Cuenta("Ocultar"), 0);
}

// Once stopped, the stopping message holds: later messages, a new phase and Finalizar leave it in
// place, so the user does not read that a stopped run ended normally. Finalizar still paints the
// gauge with its closing colour.
TEST(InfoP50, ParadaIgnoraMensajesYSobreviveAFinalizar)
{
    TFrmInfoP50 frm;
    frm.Inicializar(3, true);
    frm.MensajeDelProceso(QStringLiteral("Generando Plano Contable..."));
    frm.BDetenerProcesoClick();
    EXPECT_FALSE(frm.ContinuarProceso());
    EXPECT_EQ(frm.LMensajeDelProceso(), QStringLiteral("DETENIENDO EL PROCESO..."));
    EXPECT_TRUE(frm.BDetenerProcesoHabilitado());
    frm.MensajeDelProceso(QStringLiteral("otro"));
    frm.Inicializar(4, false); // a new phase keeps the stop
    EXPECT_FALSE(frm.ContinuarProceso());
    EXPECT_EQ(frm.LMensajeDelProceso(), QStringLiteral("DETENIENDO EL PROCESO..."));
    frm.Finalizar();
    EXPECT_EQ(frm.LMensajeDelProceso(), QStringLiteral("DETENIENDO EL PROCESO..."));
    EXPECT_EQ(frm.GaugeColor(), 0xFF0000);
    frm.Inicializar(4, true); // only a full reset lifts it
    EXPECT_TRUE(frm.ContinuarProceso());
    EXPECT_EQ(frm.LMensajeDelProceso(), QString());
}

TEST(InfoP50, ClicDeParadaEnElBombeoTerminaElItemEnCurso)
{
    // The click is served while item 3 is named; item 3 is still worked, item 4 is not.
    TVistaFalsaInfoP50 vista;
    // The fake view runs this when the model pumps events, which is where a real click would be
    // served. The counter label already names the item in course, so the click can be aimed at the
    // third.
    vista.alProcesar = [](TFrmInfoP50 &m) {
        if (m.LItemActual() == QStringLiteral("3 de 5"))
            m.BDetenerProcesoClick();
    };
    TFrmInfoP50 frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(5, true);
    EXPECT_EQ(Recorrer(frm, 5), 3);
    // The item in course at the click is also finished, so the gauge agrees with the three items
    // worked.
    EXPECT_EQ(frm.GaugeValor(), 3);
}

TEST(InfoP50, CadaBombeoVeElEstadoYaActualizado)
{
    TVistaFalsaInfoP50 vista;
    TFrmInfoP50 frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(2, true);
    vista.Olvidar();
    Recorrer(frm, 2);
    // The view notes the counter label at each pump. Two entries, already at 1 and 2, show that
    // each name pumps once and that the counter moves before the pump, not after it.
    EXPECT_EQ(vista.contadorAlProcesar, (std::vector<QString>{QStringLiteral("1 de 2"), QStringLiteral("2 de 2")}));
}

// A request only leaves a mark; it becomes a stop when the model next attends it. Finishing an
// item does not pump, so here the reading of ContinuarProceso at the top of the third turn attends
// it, sets the message and clears the mark.
TEST(InfoP50, SolicitudDeParadaSeAtiendeAlLeerLaBandera)
{
    TFrmInfoP50 frm;
    frm.Inicializar(5, true);
    int hechos = 0;
    for (int i = 0; i < 5 && frm.ContinuarProceso(); ++i) {
        frm.EmpleadoActual(1, QStringLiteral("c"));
        if (++hechos == 2)
            frm.SolicitarParada(); // arrives while item 2 is worked
        frm.EmpleadoActualTerminado();
    }
    EXPECT_EQ(hechos, 2);
    EXPECT_EQ(frm.LMensajeDelProceso(), QStringLiteral("DETENIENDO EL PROCESO..."));
    EXPECT_FALSE(frm.ParadaPendiente());
}

TEST(InfoP50, SolicitudDeParadaSeAtiendeEnElBombeo)
{
    TFrmInfoP50 frm;
    frm.Inicializar(5, true);
    frm.SolicitarParada();
    EXPECT_TRUE(frm.ParadaPendiente());
    frm.NombreItemActual(QStringLiteral("x"));
    // This and the message are checked before ContinuarProceso, since reading that flag attends a
    // pending request too and would hide whether the pump had done it.
    EXPECT_FALSE(frm.ParadaPendiente());
    EXPECT_EQ(frm.LMensajeDelProceso(), QStringLiteral("DETENIENDO EL PROCESO..."));
    EXPECT_FALSE(frm.ContinuarProceso());
}

namespace {
// A signal handler receives nothing but the signal number, so the model reaches it through this
// global. It has to point to a live model for as long as the handler is installed.
TFrmInfoP50 *gFrmSenal = nullptr;
// It has C linkage, as handlers given to signal are expected to have. It runs in the middle of
// whatever was interrupted, so SolicitarParada has to keep to what a signal handler may do: leave
// the mark and let the loop attend it.
extern "C" void PararDesdeSenal(int) { gFrmSenal->SolicitarParada(); }
} // namespace

TEST(InfoP50, SolicitudDeParadaDesdeUnManejadorDeSenal)
{
    TFrmInfoP50 frm;
    frm.Inicializar(5, true);
    gFrmSenal = &frm;
    // The pointer is set before the handler is installed and cleared after the previous one is
    // restored, so the handler cannot run with a null pointer. raise returns once the handler has
    // returned, so no waiting is needed.
    const auto anterior = std::signal(SIGUSR1, PararDesdeSenal);
    std::raise(SIGUSR1);
    std::signal(SIGUSR1, anterior);
    gFrmSenal = nullptr;
    EXPECT_FALSE(frm.ContinuarProceso());
}

// A request left from before the run must not stop it: had the mark survived the full reset, the
// first reading of ContinuarProceso would turn it into a stop.
TEST(InfoP50, ReinicioCompletoDescartaUnaSolicitudPendiente)
{
    TFrmInfoP50 frm;
    frm.SolicitarParada();
    frm.Inicializar(5, true);
    EXPECT_TRUE(frm.ContinuarProceso());
    EXPECT_EQ(frm.LMensajeDelProceso(), QString());
}

TEST(InfoP50, RelojPorDefectoDaLaHoraLocal)
{
    TFrmInfoP50 frm;
    frm.Inicializar(1, true);
    frm.NombreItemActual(QStringLiteral("a"));
    // The start time is taken when the first item is named. The tolerance is one minute expressed
    // as a fraction of a day.
    EXPECT_NEAR(frm.HoraDeInicioTrans(), rtl::Now(), Duracion(0, 1, 0, 0));
    const TFrmInfoP50::TReloj reloj = TFrmInfoP50::RelojDelSistema();
    const rtl::TDateTime antes = reloj();
    // Equality is accepted because two readings in a row may fall within the same step of the
    // clock.
    EXPECT_GE(reloj(), antes);
}

// A phase begun without the full reset restarts what belongs to its items (counter, gauge, colours
// and step) and keeps what belongs to the run: errors, last error and times.
TEST(InfoP50, NuevaFaseConservaLoDeLaCorrida)
{
    TRelojFalso reloj;
    TFrmInfoP50 frm(reloj.Funcion());
    frm.Inicializar(3, true);
    frm.NombreItemActual(QStringLiteral("a"));
    frm.UltimoError(QStringLiteral("falla"));
    reloj.Avanzar(0, 0, 2, 0);
    frm.ItemActualTerminado();
    frm.ItemActualTerminado();
    reloj.Avanzar(0, 0, 5, 0);
    frm.Inicializar(7, false);
    EXPECT_EQ(frm.NumeroDeErroresProducidos(), 1);
    EXPECT_EQ(frm.LUltimoError(), QStringLiteral("a: falla"));
    EXPECT_EQ(frm.LUltimoTiempo(), QStringLiteral("0m:2s:0ms"));
    // Five more seconds have passed since the last item, yet the label still shows 2: starting a
    // phase does not recompute the elapsed time.
    EXPECT_EQ(frm.LTiempoTranscurrido(), QStringLiteral("0h:00m:02s"));
    EXPECT_FALSE(frm.BSalirHabilitado());
    EXPECT_TRUE(frm.BDetenerProcesoHabilitado());
    EXPECT_TRUE(frm.ContinuarProceso());
    EXPECT_EQ(frm.LItemActual(), QStringLiteral("0 de 7"));
    EXPECT_EQ(frm.GaugeMaximo(), 7);
    EXPECT_EQ(frm.GaugeValor(), 0);
    EXPECT_EQ(frm.GaugeColor(), 0x00FF00);
    EXPECT_DOUBLE_EQ(frm.ColorRojo(), 0);
    EXPECT_DOUBLE_EQ(frm.PasosDeColor(), 510.0 / 7);
}

// The time one item takes and the two labels it must give: the item's own in minutes, seconds and
// milliseconds, the run's in hours, minutes and seconds.
struct CasoTiempo
{
    int h, m, s, ms;
    const char *ultimo, *transcurrido;
    friend void PrintTo(const CasoTiempo &c, std::ostream *os) { *os << c.h << "h " << c.m << "m " << c.s << "s " << c.ms << "ms"; }
};

class Tiempos : public testing::TestWithParam<CasoTiempo>
{
};

TEST_P(Tiempos, DeUnItem)
{
    const CasoTiempo c = GetParam();
    TRelojFalso reloj;
    TFrmInfoP50 frm(reloj.Funcion());
    frm.Inicializar(1, true);
    frm.NombreItemActual(QStringLiteral("a"));
    reloj.Avanzar(c.h, c.m, c.s, c.ms);
    frm.ItemActualTerminado();
    EXPECT_EQ(frm.LUltimoTiempo(), T(c.ultimo));
    EXPECT_EQ(frm.LTiempoTranscurrido(), T(c.transcurrido));
}

// The item's label pads nothing and the run's pads minutes and seconds to two digits. Neither
// rounds up, so 999 ms still reads 0 seconds in the run's. 25 hours read as 1h because the whole
// days are left out.
INSTANTIATE_TEST_SUITE_P(Formatos, Tiempos,
                         testing::Values(CasoTiempo{0, 0, 4, 27, "0m:4s:27ms", "0h:00m:04s"},
                                         CasoTiempo{0, 3, 7, 0, "3m:7s:0ms", "0h:03m:07s"},
                                         CasoTiempo{1, 2, 3, 45, "2m:3s:45ms", "1h:02m:03s"},  // hours dropped
                                         CasoTiempo{25, 1, 2, 0, "1m:2s:0ms", "1h:01m:02s"},   // days dropped
                                         CasoTiempo{0, 0, 0, 999, "0m:0s:999ms", "0h:00m:00s"},
                                         CasoTiempo{0, 59, 59, 999, "59m:59s:999ms", "0h:59m:59s"}));

// The run is timed from its first name to the latest finish, pauses included. Item a is named at
// second 1 and b finished at second 9, which gives 8; c is finished at second 21, in a second
// phase, which gives 20; Finalizar at second 61 gives one minute.
TEST(InfoP50, TiempoTranscurridoCubreTodasLasFases)
{
    TRelojFalso reloj;
    TFrmInfoP50 frm(reloj.Funcion());
    frm.Inicializar(2, true);
    reloj.Avanzar(0, 0, 1, 0);
    frm.NombreItemActual(QStringLiteral("a")); // the run starts here, not at Inicializar
    reloj.Avanzar(0, 0, 2, 0);
    frm.ItemActualTerminado();
    EXPECT_EQ(frm.LTiempoTranscurrido(), QStringLiteral("0h:00m:02s"));
    reloj.Avanzar(0, 0, 5, 0);
    frm.NombreItemActual(QStringLiteral("b"));
    reloj.Avanzar(0, 0, 1, 0);
    frm.ItemActualTerminado();
    EXPECT_EQ(frm.LUltimoTiempo(), QStringLiteral("0m:1s:0ms"));
    EXPECT_EQ(frm.LTiempoTranscurrido(), QStringLiteral("0h:00m:08s"));

    reloj.Avanzar(0, 0, 10, 0);
    frm.Inicializar(1, false);
    reloj.Avanzar(0, 0, 1, 0);
    frm.NombreItemActual(QStringLiteral("c"));
    reloj.Avanzar(0, 0, 1, 0);
    frm.ItemActualTerminado();
    EXPECT_EQ(frm.LUltimoTiempo(), QStringLiteral("0m:1s:0ms"));
    EXPECT_EQ(frm.LTiempoTranscurrido(), QStringLiteral("0h:00m:20s"));
    reloj.Avanzar(0, 0, 40, 0);
    frm.Finalizar();
    EXPECT_EQ(frm.LTiempoTranscurrido(), QStringLiteral("0h:01m:00s"));

    frm.Inicializar(1, true); // a new run takes a new start
    reloj.Avanzar(0, 0, 30, 0);
    frm.NombreItemActual(QStringLiteral("d"));
    reloj.Avanzar(0, 0, 3, 0);
    frm.ItemActualTerminado();
    EXPECT_EQ(frm.LTiempoTranscurrido(), QStringLiteral("0h:00m:03s"));
}

// Items of microseconds against a clock of 4 ms steps: a step inside an item does not make it
// read 4 ms; the fine clock times one item per step, and a long item not timed so still shows.
TEST(InfoP50, ElUltimoTiempoEsElDelRelojFino)
{
    TRelojFalso grueso;
    qint64 fino = 1'000'000'000;
    // The model takes two clocks: the coarse one in days and a fine one in nanoseconds. The test
    // moves them separately to place a coarse step inside or outside an item.
    TFrmInfoP50 frm(grueso.Funcion(), [&fino] { return fino; });
    frm.Inicializar(4, true);
    // Plays one whole item: both clocks move between its name and its finish. The microsecond
    // added afterwards belongs to no item, so it must not appear in a time.
    const auto item = [&](int pInPasoGrueso, qint64 pInNanos) {
        frm.NombreItemActual(QStringLiteral("a"));
        grueso.Avanzar(0, 0, 0, pInPasoGrueso);
        fino += pInNanos;
        frm.ItemActualTerminado();
        fino += 1000; // the next record is read
    };
    item(0, 10'000);
    EXPECT_EQ(frm.LUltimoTiempo(), QStringLiteral("0m:0s:0ms"));
    item(4, 10'000); // named in the same step, which ends inside it
    EXPECT_EQ(frm.LUltimoTiempo(), QStringLiteral("0m:0s:0ms"));
    // The previous item moved the coarse clock by 4 ms, so this one is the first named in the new
    // step and gets the fine clock: 2.3 ms are cut to 2.
    item(0, 2'300'000); // the first of the new step
    EXPECT_EQ(frm.LUltimoTiempo(), QStringLiteral("0m:0s:2ms"));
    item(1500, 1'500'000'000); // named in the same step, longer than a tenth of a second
    EXPECT_EQ(frm.LUltimoTiempo(), QStringLiteral("0m:1s:500ms"));
    EXPECT_EQ(frm.LTiempoTranscurrido(), QStringLiteral("0h:00m:01s"));
}

// The same with the system's clocks: a short item never reads more than it took, also when a
// step of the coarse clock falls inside it.
TEST(InfoP50, ConLosRelojesDelSistemaUnItemCortoNoLeeUnPasoEntero)
{
    // Turns the label back into milliseconds by cutting the unit letters and adding the parts:
    // 1m:2s:45ms gives 60000 + 2000 + 45 = 62045.
    const auto milisegundos = [](const QString &pStTexto) {
        const QStringList p = pStTexto.chopped(2).split(u':');
        return p[0].chopped(1).toInt() * 60000 + p[1].chopped(1).toInt() * 1000 + p[2].toInt();
    };
    TFrmInfoP50 frm;
    // The count is far above what the loop can reach: items of at least 50 microseconds over 10
    // seconds are at most 200000.
    frm.Inicializar(1000000, true);
    const qint64 gruesoInicial = MilisegundosGruesos();
    int pasos = 0;
    qint64 grueso = gruesoInicial;
    double maximo = 0; // the longest item, as measured around it
    const auto desde = std::chrono::steady_clock::now();
    // The loop runs until five steps of the coarse clock have been seen. The ten-second limit ends
    // it if that clock does not advance, and the check on the number of steps then fails instead
    // of the test hanging.
    while (pasos < 5 && std::chrono::steady_clock::now() - desde < std::chrono::seconds(10)) {
        const auto inicio = std::chrono::steady_clock::now();
        frm.NombreItemActual(QStringLiteral("a"));
        // It spins instead of sleeping, since a sleep may last far longer than asked and the items
        // must stay much shorter than a coarse step.
        while (std::chrono::steady_clock::now() - inicio < std::chrono::microseconds(50)) {
        }
        frm.ItemActualTerminado();
        // The longest item so far is the bound, not the current one, because an item that is not
        // timed leaves an earlier time on the label.
        maximo = std::max(maximo, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
        // A coarse time of a tenth of a second is off by at most a step.
        EXPECT_LE(milisegundos(frm.LUltimoTiempo()), maximo + (maximo >= 90 ? 10 : 1)) << frm.LUltimoTiempo().toStdString();
        if (const qint64 g = MilisegundosGruesos(); g != grueso) {
            grueso = g;
            ++pasos;
        }
    }
    EXPECT_EQ(pasos, 5);
}

// Each click flips the details and sets both heights. Going round twice shows that the heights are
// restored exactly and do not drift.
TEST(InfoP50, DetallesSeOcultanYVuelven)
{
    TFrmInfoP50 frm;
    struct Alto
    {
        bool detalles;
        int ventana, grupo;
    };
    for (const Alto &a : {Alto{false, 66, 34}, Alto{true, 181, 60}, Alto{false, 66, 34}, Alto{true, 181, 60}}) {
        frm.SBVerDetallesClick();
        EXPECT_EQ(frm.VerDetalles(), a.detalles);
        EXPECT_EQ(frm.AltoVentana(), a.ventana);
        EXPECT_EQ(frm.AltoGBTiempos(), a.grupo);
    }
}

// One way of closing the window, given as a member function to call, with the state expected
// afterwards. The view calls are compared as a whole list, so an extra redraw or a different order
// fails the case too.
struct CasoCierre
{
    const char *nombre;
    void (TFrmInfoP50::*cerrar)();
    bool acabada;    ///< after Finalizar
    bool visible;    ///< the window afterwards
    bool continuar;  ///< ContinuarProceso afterwards
    std::vector<std::string> llamadas;
    friend void PrintTo(const CasoCierre &c, std::ostream *os) { *os << c.nombre; }
};

class Cierre : public testing::TestWithParam<CasoCierre>
{
};

// The title-bar close of a running window is its stop button, not a way to lose the run's only
// stop; once the run is over it hides the window as Salir does.
TEST_P(Cierre, SegunLaCorrida)
{
    const CasoCierre &c = GetParam();
    TVistaFalsaInfoP50 vista;
    TFrmInfoP50 frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(1, true);
    if (c.acabada)
        frm.Finalizar();
    vista.Olvidar();
    (frm.*c.cerrar)();
    EXPECT_EQ(frm.Visible(), c.visible);
    EXPECT_EQ(frm.ContinuarProceso(), c.continuar);
    EXPECT_EQ(vista.llamadas, c.llamadas);
    if (!c.continuar) {
        EXPECT_EQ(frm.LMensajeDelProceso(), QStringLiteral("DETENIENDO EL PROCESO..."));
    }
}

// After Finalizar both closings hide the window and leave ContinuarProceso true, since ending a
// run is not a stop. The last argument names each test after its case, so the names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Casos, Cierre,
    testing::Values(CasoCierre{"SalirOculta", &TFrmInfoP50::BSalirClick, true, false, true, {"Ocultar"}},
                    CasoCierre{"CerrarAcabadaOculta", &TFrmInfoP50::Cerrar, true, false, true, {"Ocultar"}},
                    CasoCierre{"CerrarEnCursoDetiene", &TFrmInfoP50::Cerrar, false, true, false, {"Actualizar", "Actualizar"}}),
    [](const testing::TestParamInfo<CasoCierre> &i) { return std::string(i.param.nombre); });

struct CasoBombeo
{
    const char *operacion;
    std::function<void(TFrmInfoP50 &)> hacer;
    int procesar;
};

// A click can be served only where the model pumps events, so this table fixes those places: twice
// in Inicializar, once for each name and none in the rest. A pump added elsewhere would let a stop
// arrive at a point the loops do not expect.
TEST(InfoP50, SoloInicializarYLosNombresBombean)
{
    const std::vector<CasoBombeo> casos = {
        {"Inicializar", [](TFrmInfoP50 &f) { f.Inicializar(3, false); }, 2},
        {"NombreItemActual", [](TFrmInfoP50 &f) { f.NombreItemActual(QStringLiteral("a")); }, 1},
        {"NombreItemActual con ordinal", [](TFrmInfoP50 &f) { f.NombreItemActual(QStringLiteral("a"), 2); }, 1},
        {"EmpleadoActual", [](TFrmInfoP50 &f) { f.EmpleadoActual(1, QStringLiteral("a")); }, 1},
        {"EmpleadoActual con ordinal", [](TFrmInfoP50 &f) { f.EmpleadoActual(1, QStringLiteral("a"), 2); }, 1},
        {"ItemActualTerminado", [](TFrmInfoP50 &f) { f.ItemActualTerminado(); }, 0},
        {"EmpleadoActualTerminado", [](TFrmInfoP50 &f) { f.EmpleadoActualTerminado(2); }, 0},
        {"MensajeDelProceso", [](TFrmInfoP50 &f) { f.MensajeDelProceso(QStringLiteral("m")); }, 0},
        {"UltimoError", [](TFrmInfoP50 &f) { f.UltimoError(QStringLiteral("e")); }, 0},
        {"Finalizar", [](TFrmInfoP50 &f) { f.Finalizar(); }, 0},
    };
    for (const CasoBombeo &c : casos) {
        SCOPED_TRACE(c.operacion);
        TVistaFalsaInfoP50 vista;
        TFrmInfoP50 frm;
        frm.AsignarVista(&vista);
        frm.Inicializar(3, true);
        // The setup has pumped and redrawn already; forgetting those calls leaves just the ones of
        // the operation under test.
        vista.Olvidar();
        c.hacer(frm);
        EXPECT_EQ(vista.Cuenta("Procesar"), c.procesar);
        EXPECT_GE(vista.Cuenta("Actualizar"), 1);
    }
}

TEST(InfoP50, VistaSeEnlazaYSeSuelta)
{
    TVistaFalsaInfoP50 primera, segunda;
    {
        TFrmInfoP50 frm;
        frm.Inicializar(1, true);
        frm.AsignarVista(&primera);
        EXPECT_EQ(primera.modelo, &frm);
        // The window was already visible when the view arrived, so the view is linked, drawn and
        // shown at once, in that order, without waiting for the next change.
        EXPECT_EQ(primera.llamadas, (std::vector<std::string>{"Enlazar", "Actualizar", "Mostrar"}));
        frm.AsignarVista(&segunda);
        EXPECT_EQ(primera.modelo, nullptr);
        EXPECT_EQ(segunda.modelo, &frm);
    }
    // The inner block destroys the model while both views still live, so the pointer in the view
    // can be checked after the model has gone.
    EXPECT_EQ(segunda.modelo, nullptr); // the model detaches itself when it goes
}

// A wait (the server groups the movements) shows from its first drawing what is
// awaited, keeps the time and the busy gauge moving, hears the stop button, and
// the phase after it counts its items as usual while the run's time goes on.
TEST(InfoP50, UnaEsperaMuestraLoEsperadoYOyeLaParada)
{
    TRelojFalso reloj;
    TFrmInfoP50 frm(reloj.Funcion());
    TVistaFalsaInfoP50 vista;
    QString alMostrar;
    bool ocupadoAlMostrar = false;
    vista.alProcesar = [&](TFrmInfoP50 &m) {
        // The text stays filled after the first pump with the window visible, so what is kept is
        // the first drawing and not a later state that could have been corrected meanwhile.
        if (alMostrar.isEmpty() && m.Visible()) {
            alMostrar = m.LMensajeDelProceso() + u'|' + m.LNombreItemActual();
            ocupadoAlMostrar = m.GaugeOcupado();
        }
    };
    frm.AsignarVista(&vista);
    frm.IniciarEspera(QStringLiteral("Agrupando movimientos..."), QStringLiteral("4000000 movimientos"));
    EXPECT_EQ(alMostrar, QStringLiteral("Agrupando movimientos...|4000000 movimientos"));
    EXPECT_TRUE(ocupadoAlMostrar);
    EXPECT_TRUE(frm.Visible());
    reloj.Avanzar(0, 0, 2, 0);
    // Esperar returns whether to go on waiting, and each call moves the busy gauge one step, hence
    // 2 after two calls even though the clock has not moved between them.
    EXPECT_TRUE(frm.Esperar());
    EXPECT_TRUE(frm.Esperar());
    EXPECT_EQ(frm.PasoOcupado(), 2);
    EXPECT_EQ(frm.LTiempoTranscurrido(), QStringLiteral("0h:00m:02s"));
    EXPECT_EQ(frm.NumeroDeErroresProducidos(), 0);

    // The reset is partial on purpose: the wait already started the run's time, and a full one
    // would take a new start. The two seconds waited and the one that follows give the 3 checked
    // below.
    frm.Inicializar(3, false);
    EXPECT_FALSE(frm.GaugeOcupado());
    EXPECT_EQ(Recorrer(frm, 3), 3);
    EXPECT_EQ(frm.GaugeValor(), 3);
    reloj.Avanzar(0, 0, 1, 0);
    frm.Finalizar();
    EXPECT_EQ(frm.LTiempoTranscurrido(), QStringLiteral("0h:00m:03s")) << "the wait is part of the run";

    frm.IniciarEspera(QStringLiteral("Agrupando movimientos..."), QStringLiteral("1 movimientos"));
    frm.SolicitarParada();
    // Esperar attends a pending request as the item loop does, so a long wait can be stopped
    // without any item having been named.
    EXPECT_FALSE(frm.Esperar());
    EXPECT_EQ(frm.LMensajeDelProceso(), QStringLiteral("DETENIENDO EL PROCESO..."));
    // Here the view is declared after the model and is destroyed before it, so the model has to
    // let go of it while it still exists.
    frm.AsignarVista(nullptr);
}
