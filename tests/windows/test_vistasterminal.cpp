/*
 * Checks the views that show a TFrmInfoP50 or a TFrmProgress as one terminal line, redrawn in
 * place and ended with a newline when the run closes. A pseudo-terminal captures the exact bytes
 * drawn, and a pipe plays the output that is not a terminal, where the views must stay silent. The
 * second argument of a view is the redraw interval: 0 draws each change, and a huge value leaves
 * just the draws that may not be held back. Model and view can be destroyed in either order, and
 * several tests use inner scopes to force one order or the other.
 */
#include "common/impresion.h"

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "windows/frminfop50.h"
#include "windows/frmprogress.h"
#include "windows/lineaterminal.h"
#include "windows/vistaterminalinfop50.h"
#include "windows/vistaterminalprogress.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using rtl::T;

namespace {

// A pseudo-terminal in raw mode: the code under test writes to `esclavo`, the test reads what arrived.
class TPty
{
public:
    // If a step of the opening fails, esclavo stays at -1, which is what Lista reports; a test
    // must check it before using the terminal.
    explicit TPty(int pInColumnas)
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        maestro = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (maestro < 0 || ::grantpt(maestro) != 0 || ::unlockpt(maestro) != 0)
            return;
        esclavo = ::open(::ptsname(maestro), O_RDWR | O_NOCTTY);
        // Raw mode turns off output processing. Without it the terminal would send "\r\n" for each
        // "\n", and the byte comparisons would fail.
        termios t{};
        ::tcgetattr(esclavo, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(esclavo, TCSANOW, &t);
        winsize w{};
        // The width matters to the tests because the line is cut to it.
        w.ws_col = static_cast<unsigned short>(pInColumnas);
        w.ws_row = 24;
        ::ioctl(esclavo, TIOCSWINSZ, &w);
    }
    ~TPty()
    {
        if (esclavo >= 0)
            ::close(esclavo);
        if (maestro >= 0)
            ::close(maestro);
    }
    bool Lista() const { return esclavo >= 0; }

    /// What the views wrote so far. The terminal hands bytes on later, so a mark written after
    /// them is waited for (bounded): whatever came before it has arrived.
    std::string Leer() const
    {
        static const std::string Marca = "\x1b[cnm-fin]";
        // The mark goes through the same end as the views' output, so it arrives after everything
        // they wrote. The error texts returned here and below match no expected output, so a
        // failure shows up in the comparison.
        if (::write(esclavo, Marca.data(), Marca.size()) != ssize_t(Marca.size()))
            return "(no se pudo escribir la marca)";
        std::string leido;
        // One limit for the whole wait, in milliseconds, and not for each read.
        const QDeadlineTimer plazo(30000);
        // Looks at the end of all that has been read, because one read may bring part of the mark,
        // or output and mark together.
        while (leido.size() < Marca.size() || leido.compare(leido.size() - Marca.size(), Marca.size(), Marca) != 0) {
            pollfd p{maestro, POLLIN, 0};
            if (plazo.hasExpired() || ::poll(&p, 1, int(plazo.remainingTime())) <= 0 || !(p.revents & POLLIN))
                return leido + "(sin la marca)";
            char buf[4096];
            const ssize_t n = ::read(maestro, buf, sizeof buf);
            if (n <= 0)
                return leido + "(sin la marca)";
            leido.append(buf, size_t(n));
        }
        // Removes the mark. The bytes read are gone from the terminal, so each call returns just
        // what was written since the previous one.
        leido.resize(leido.size() - Marca.size());
        return leido;
    }

    int maestro = -1;
    // The end handed to the views; -1 means it is not open.
    int esclavo = -1;
};

// A pipe is not a terminal, so a view writing to it must stay silent, while requests to stop or
// cancel still work through that view.
class TTuberia
{
public:
    TTuberia()
    {
        // The write end is still open when Leer runs, so a blocking read on an empty pipe would
        // wait forever. Non-blocking, it returns -1 and the loop in Leer ends.
        if (::pipe(fd) == 0)
            ::fcntl(fd[0], F_SETFL, O_NONBLOCK);
    }
    ~TTuberia()
    {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    std::string Leer() const
    {
        std::string leido;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd[0], buf, sizeof buf)) > 0)
            leido.append(buf, size_t(n));
        return leido;
    }
    int fd[2] = {-1, -1};
};

// The bytes of one redraw: back to the first column, the text, then erase to the end of the line
// so that a shorter text leaves nothing of a longer one.
std::string Linea(const QString &s) { return "\r" + s.toStdString() + "\x1b[K"; }

// A clock that does not move, so the elapsed time in the expected texts stays at 0h:00m:00s.
rtl::TDateTime RelojFijo() { return rtl::EncodeDate(2022, 3, 3); }

// A complete run as a caller would do it. ContinuarProceso is asked before each item, so a stop
// request ends the loop, and Finalizar is reached either way.
void Corrida(TFrmInfoP50 &frm, int pInCantidad)
{
    frm.Inicializar(pInCantidad, true);
    frm.MensajeDelProceso(QStringLiteral("Generando Plano Contable..."));
    for (int i = 0; i < pInCantidad && frm.ContinuarProceso(); ++i) {
        frm.EmpleadoActual(1, QStringLiteral("Cuenta Contable %1").arg(51 + i));
        frm.EmpleadoActualTerminado();
    }
    frm.Finalizar();
}

} // namespace

TEST(LineaTerminal, SilenciosaCuandoNoEsTerminal)
{
    TTuberia tubo;
    {
        TLineaTerminal linea(tubo.fd[1], 0);
        EXPECT_FALSE(linea.Activa());
        linea.Escribir(QStringLiteral("uno"));
        linea.Terminar();
        TVistaTerminalInfoP50 vista(tubo.fd[1], 0);
        TFrmInfoP50 frm(RelojFijo);
        frm.AsignarVista(&vista);
        Corrida(frm, 3);
    }
    // Read after the inner scope has closed, so anything written by the destructors of the view,
    // the line or the model would be noticed too.
    EXPECT_EQ(tubo.Leer(), std::string());
}

// With an interval of 0 the second "uno" is still not drawn, because the text has not changed.
// Just two redraws are expected, then the newline from the last Terminar.
TEST(LineaTerminal, RedibujaEnSuLugar)
{
    TPty pty(80);
    ASSERT_TRUE(pty.Lista());
    TLineaTerminal linea(pty.esclavo, 0);
    EXPECT_TRUE(linea.Activa());
    linea.Terminar(); // nothing drawn yet: no empty line
    linea.Escribir(QStringLiteral("uno"));
    linea.Escribir(QStringLiteral("uno"));
    linea.Escribir(T("dós"));
    linea.Terminar();
    EXPECT_EQ(pty.Leer(), Linea(QStringLiteral("uno")) + Linea(T("dós")) + "\n");
}

// The first state is drawn at once, and the changes that follow within the interval are held back.
// Closing, through Finalizar or BSalirClick, must ignore the interval and draw the last state
// before the newline; otherwise the line would end showing old numbers.
TEST(VistaTerminal, RitmoRetieneLosIntermediosPeroNoElFinal)
{
    struct Caso
    {
        const char *caso;
        void (*terminar)(TFrmInfoP50 &);
    };
    const Caso casos[] = {
        {"Finalizar", [](TFrmInfoP50 &f) { f.Finalizar(); }},
        {"Salir", [](TFrmInfoP50 &f) { f.BSalirClick(); }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.caso);
        TPty pty(200);
        ASSERT_TRUE(pty.Lista());
        TVistaTerminalInfoP50 vista(pty.esclavo, 600000);
        TFrmInfoP50 frm(RelojFijo);
        frm.AsignarVista(&vista);
        frm.Inicializar(3, true);
        // Saved now, because Texto reads the model and the items below change it.
        const QString inicial = TVistaTerminalInfoP50::Texto(frm);
        for (int i = 0; i < 3; ++i) {
            frm.EmpleadoActual(1, QStringLiteral("Cuenta Contable %1").arg(i));
            frm.EmpleadoActualTerminado();
        }
        EXPECT_EQ(pty.Leer(), Linea(inicial)); // within the interval nothing more is drawn
        c.terminar(frm);
        EXPECT_EQ(pty.Leer(), Linea(TVistaTerminalInfoP50::Texto(frm)) + "\n");
    }
}

// The text is cut to one column less than the width: at 10 columns, 9 characters remain,
// "012345678". A line that filled the last column could wrap, and the "\r" of the next redraw
// would then return to the wrong row.
TEST(LineaTerminal, CortaAlAnchoDelTerminal)
{
    TPty pty(10);
    ASSERT_TRUE(pty.Lista());
    TLineaTerminal linea(pty.esclavo, 0);
    linea.Escribir(QStringLiteral("0123456789ABC"));
    EXPECT_EQ(pty.Leer(), Linea(QStringLiteral("012345678")));
}

// Texto builds the line from the model alone, so neither a view nor a terminal is needed here.
TEST(VistaTerminal, TextoDeInformacion)
{
    struct Caso
    {
        const char *caso;
        void (*hacer)(TFrmInfoP50 &);
        const char *texto;
    };
    // Parts are separated by two spaces and left out while they have no content. The percentage is
    // padded to three places: 1 of 4 gives " 25%".
    const Caso casos[] = {
        {"recien iniciada", [](TFrmInfoP50 &f) { f.Inicializar(4, true); }, "  0%  0 de 4  Errores: 0  0h:00m:00s"},
        {"un item",
         [](TFrmInfoP50 &f) {
             f.Inicializar(4, true);
             f.MensajeDelProceso(QStringLiteral("Generando Plano Contable..."));
             f.EmpleadoActual(1, QStringLiteral("Cuenta Contable 51"));
             f.UltimoError(QStringLiteral("falla"));
             f.EmpleadoActualTerminado();
         },
         " 25%  1 de 4  1   Cuenta Contable 51  Errores: 1  0h:00m:00s  Generando Plano Contable..."},
        {"detenida",
         [](TFrmInfoP50 &f) {
             f.Inicializar(1, true);
             f.BDetenerProcesoClick();
         },
         "  0%  0 de 1  Errores: 0  0h:00m:00s  DETENIENDO EL PROCESO..."},
        {"esperando",
         [](TFrmInfoP50 &f) {
             // While waiting there is no total to measure against, so a spinner character takes
             // the place of the percentage and the detail text that of the count.
             f.IniciarEspera(QStringLiteral("Agrupando movimientos..."), QStringLiteral("1000 movimientos"));
             f.Esperar();
         },
         "/  1000 movimientos  Errores: 0  0h:00m:00s  Agrupando movimientos..."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.caso);
        TFrmInfoP50 frm(RelojFijo);
        c.hacer(frm);
        EXPECT_EQ(TVistaTerminalInfoP50::Texto(frm), T(c.texto));
    }
}

// A maximum of 0 must give 0% and not a division by zero, and 1 of 3 gives 33 by integer division.
// The item text is added once there is one.
TEST(VistaTerminal, TextoDeProgreso)
{
    TFrmProgress frm(QStringLiteral("CNmPncor"));
    frm.Inicializar(0);
    EXPECT_EQ(TVistaTerminalProgress::Texto(frm), T("  0%  Procesando Información ...  0/0"));
    frm.Inicializar(3);
    frm.Siguiente(QStringLiteral("Cuenta Contable 51"));
    EXPECT_EQ(TVistaTerminalProgress::Texto(frm), T(" 33%  Procesando Información ...  1/3  Cuenta Contable 51"));
}

TEST(VistaTerminal, CorridaDejaUnaLineaConElEstadoFinal)
{
    TPty pty(200);
    ASSERT_TRUE(pty.Lista());
    TVistaTerminalInfoP50 vista(pty.esclavo, 0);
    TFrmInfoP50 frm(RelojFijo);
    frm.AsignarVista(&vista);
    Corrida(frm, 3);
    // The line is already closed, so changing the model now must not draw again.
    frm.SBVerDetallesClick(); // after the end: nothing more on the terminal
    const std::string salida = pty.Leer();
    const std::string final = Linea(TVistaTerminalInfoP50::Texto(frm)) + "\n";
    // The output must end with the final state and its newline. The next check makes that newline
    // the only one, so the whole run took a single line.
    EXPECT_EQ(salida.rfind(final), salida.size() - final.size());
    EXPECT_EQ(salida.find('\n'), salida.size() - 1);
    EXPECT_EQ(salida.front(), '\r');
    EXPECT_NE(salida.find("PROCESO TERMINADO"), std::string::npos);
}

// The model is destroyed without Finalizar while the view lives on. The line must still be ended,
// or whatever is printed next would continue on it.
TEST(VistaTerminal, ModeloQueSeVaSinFinalizarTerminaLaLinea)
{
    TPty pty(200);
    ASSERT_TRUE(pty.Lista());
    TVistaTerminalInfoP50 vista(pty.esclavo, 0);
    {
        TFrmInfoP50 frm(RelojFijo);
        frm.AsignarVista(&vista);
        frm.Inicializar(3, true);
    }
    const std::string salida = pty.Leer();
    ASSERT_FALSE(salida.empty());
    EXPECT_EQ(salida.back(), '\n');
}

// SolicitarParada on the view reaches the model attached to it, whose ContinuarProceso then
// returns false. The second model uses the same view and must start without that request.
TEST(VistaTerminal, ParadaPorLaVistaLlegaAlModeloEnlazado)
{
    TTuberia tubo;
    TVistaTerminalInfoP50 vista(tubo.fd[1], 0);
    {
        TFrmInfoP50 frm;
        frm.AsignarVista(&vista);
        frm.Inicializar(3, true);
        vista.SolicitarParada();
        EXPECT_FALSE(frm.ContinuarProceso());
    }
    TFrmInfoP50 otro;
    otro.AsignarVista(&vista);
    otro.Inicializar(3, true);
    EXPECT_TRUE(otro.ContinuarProceso()); // a request served does not carry over
}

// Ctrl-C while the grouped lines are read, before the window exists, stops the run before its first record.
TEST(VistaTerminal, ParadaSinModeloEsperaAlSiguiente)
{
    TTuberia tubo;
    TVistaTerminalInfoP50 vista(tubo.fd[1], 0);
    // No model is attached yet, so the view has to keep the request until one is.
    vista.SolicitarParada();
    TFrmInfoP50 frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(3, true);
    EXPECT_FALSE(frm.ContinuarProceso());
    // The first model is still alive; attaching another one moves the view to it.
    TFrmInfoP50 otro;
    otro.AsignarVista(&vista);
    otro.Inicializar(3, true);
    EXPECT_TRUE(otro.ContinuarProceso()); // served once only
}

// As with the stop request, a cancel made before there is a model is kept. Here it does not show
// right after Inicializar, which leaves gBoCancel clear; it takes effect in the pumping of the
// Siguiente calls that follow.
TEST(VistaTerminal, CancelacionSinModeloEsperaAlSiguiente)
{
    TTuberia tubo;
    TVistaTerminalProgress vista(tubo.fd[1], 0);
    vista.SolicitarCancelacion();
    TFrmProgress progreso;
    progreso.AsignarVista(&vista);
    progreso.Inicializar(3);
    EXPECT_FALSE(progreso.gBoCancel);
    progreso.Siguiente(QStringLiteral("Cuenta Contable 1"));
    progreso.Siguiente(QStringLiteral("Cuenta Contable 2"));
    EXPECT_TRUE(progreso.gBoCancel);
    EXPECT_FALSE(progreso.Visible());
}

// The views are destroyed first and must clear the pointer held by their models. The runs at the
// end have no checks of their own: they show that both models still work with no view.
TEST(VistaTerminal, VistaQueSeVaSueltaAlModelo)
{
    TTuberia tubo;
    TFrmInfoP50 frm;
    TFrmProgress progreso;
    {
        TVistaTerminalInfoP50 vista(tubo.fd[1], 0);
        TVistaTerminalProgress vistaProgreso(tubo.fd[1], 0);
        frm.AsignarVista(&vista);
        progreso.AsignarVista(&vistaProgreso);
    }
    EXPECT_EQ(frm.Vista(), nullptr);
    EXPECT_EQ(progreso.Vista(), nullptr);
    Corrida(frm, 2);
    progreso.Inicializar(2);
    progreso.Siguiente(QStringLiteral("a"));
}

// This view does not confirm the cancel question, so BtnCancelClick changes nothing.
// SolicitarCancelacion needs no confirmation and is served when the next Siguiente pumps, which
// also hides the window.
TEST(VistaTerminal, ProgresoNoConfirmaPeroAtiendeLaCancelacion)
{
    TPty pty(200);
    ASSERT_TRUE(pty.Lista());
    TVistaTerminalProgress vista(pty.esclavo, 0);
    TFrmProgress frm(QStringLiteral("CNmPncor"));
    frm.AsignarVista(&vista);
    frm.Inicializar(3);
    frm.BtnCancelClick();
    EXPECT_FALSE(frm.gBoCancel);
    vista.SolicitarCancelacion();
    frm.Siguiente(QStringLiteral("Cuenta Contable 51"));
    EXPECT_TRUE(frm.gBoCancel);
    EXPECT_FALSE(frm.Visible());
    const std::string salida = pty.Leer();
    ASSERT_FALSE(salida.empty());
    EXPECT_EQ(salida.back(), '\n'); // hiding the window ends the line
    EXPECT_EQ(salida.find('\n'), salida.size() - 1);
}

namespace {

// How each terminal view's model runs, for the cases that both views share.
struct CasoInfo
{
    using TVista = TVistaTerminalInfoP50;
    using TModelo = TFrmInfoP50;
    // Returned through a pointer so that the shared tests can hold either model the same way,
    // although the constructors take different arguments.
    static std::unique_ptr<TModelo> Nuevo() { return std::make_unique<TModelo>(RelojFijo); }
    static void Empezar(TModelo &m) { m.Inicializar(3, true); }
    static void Avanzar(TModelo &m, int i)
    {
        // The number changes with i, so each step alters the text and would be redrawn if the
        // interval allowed it.
        m.EmpleadoActual(1, QStringLiteral("Cuenta Contable %1").arg(51 + i));
        m.EmpleadoActualTerminado();
    }
    static void Cerrar(TModelo &m) { m.BSalirClick(); }
};

// Must offer the same names as CasoInfo, since the typed tests reach the view and the model
// through them alone.
struct CasoProgreso
{
    using TVista = TVistaTerminalProgress;
    using TModelo = TFrmProgress;
    static std::unique_ptr<TModelo> Nuevo() { return std::make_unique<TModelo>(QStringLiteral("CNmPncor")); }
    static void Empezar(TModelo &m) { m.Inicializar(3); }
    static void Avanzar(TModelo &m, int i) { m.Siguiente(QStringLiteral("Cuenta Contable %1").arg(51 + i)); }
    static void Cerrar(TModelo &m) { m.Finalizar(); }
};

template <class TCaso>
class LineaDeLaVista : public testing::Test
{
};

using Vistas = testing::Types<CasoInfo, CasoProgreso>;
// Each TYPED_TEST below runs once for each type in the list.
TYPED_TEST_SUITE(LineaDeLaVista, Vistas);

constexpr int SinRedibujo = 600000; // an interval no test reaches: only what must be drawn is

// Follows one view through closing and reopening. Closing draws the state held back by the
// interval and ends the line, and later changes draw nothing.
TYPED_TEST(LineaDeLaVista, CerrarDibujaLoRetenidoYUnaNuevaCorridaEmpiezaOtraLinea)
{
    TPty pty(200);
    ASSERT_TRUE(pty.Lista());
    typename TypeParam::TVista vista(pty.esclavo, SinRedibujo);
    auto frm = TypeParam::Nuevo();
    frm->AsignarVista(&vista);
    TypeParam::Empezar(*frm);
    const QString inicial = TypeParam::TVista::Texto(*frm);
    for (int i = 0; i < 3; ++i)
        TypeParam::Avanzar(*frm, i);
    EXPECT_EQ(pty.Leer(), Linea(inicial));
    TypeParam::Cerrar(*frm);
    EXPECT_EQ(pty.Leer(), Linea(TypeParam::TVista::Texto(*frm)) + "\n");
    TypeParam::Avanzar(*frm, 9); // closed: nothing
    EXPECT_EQ(pty.Leer(), std::string());

    // A new run must draw its first state at once, although the interval since the last draw has
    // not passed. No newline is expected because this line is still open.
    TypeParam::Empezar(*frm);
    EXPECT_EQ(pty.Leer(), Linea(TypeParam::TVista::Texto(*frm)));
}

// The step is held back by the interval when the model is destroyed. Its last state must still be
// drawn, and then the line ended.
TYPED_TEST(LineaDeLaVista, ModeloQueSeVaDejaSuUltimoEstado)
{
    TPty pty(200);
    ASSERT_TRUE(pty.Lista());
    typename TypeParam::TVista vista(pty.esclavo, SinRedibujo);
    // Kept outside the scope because the model no longer exists when the output is compared.
    QString inicial, ultimo;
    {
        auto frm = TypeParam::Nuevo();
        frm->AsignarVista(&vista);
        TypeParam::Empezar(*frm);
        inicial = TypeParam::TVista::Texto(*frm);
        TypeParam::Avanzar(*frm, 0);
        ultimo = TypeParam::TVista::Texto(*frm);
    }
    EXPECT_EQ(pty.Leer(), Linea(inicial) + Linea(ultimo) + "\n");
}

// The opposite order: the view goes first. While being destroyed it must still read the model to
// draw the state held back, end the line and detach itself from the model.
TYPED_TEST(LineaDeLaVista, VistaQueSeVaDejaElUltimoEstado)
{
    TPty pty(200);
    ASSERT_TRUE(pty.Lista());
    auto frm = TypeParam::Nuevo();
    QString inicial, ultimo;
    {
        typename TypeParam::TVista vista(pty.esclavo, SinRedibujo);
        frm->AsignarVista(&vista);
        TypeParam::Empezar(*frm);
        inicial = TypeParam::TVista::Texto(*frm);
        TypeParam::Avanzar(*frm, 0);
        ultimo = TypeParam::TVista::Texto(*frm);
    }
    EXPECT_EQ(frm->Vista(), nullptr);
    EXPECT_EQ(pty.Leer(), Linea(inicial) + Linea(ultimo) + "\n");
}

} // namespace
