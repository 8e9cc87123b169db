/*
 * Drives TFrmProgress, the model of a progress window, and checks the texts, bar values and
 * visibility it exposes, with no real window involved. Tests that care about the view attach a
 * TVistaFalsaProgress, which counts calls by name, supplies the answer to the cancel question and
 * can run a callback while the model pumps. Inicializar starts a run and shows the window,
 * Siguiente and Estado advance it, and Finalizar or an accepted cancel hides it. The model keeps
 * the assigned position and maximum apart from the limited values on the bar, so many cases check
 * both.
 */
#include "common/impresion.h"
#include "vistafalsaprogress.h"

#include "framework/aplicacion.h"
#include "platform/core/text.h"
#include "windows/frmprogress.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

using rtl::T;

namespace {
// Passed to the constructor in most tests, and expected back as the caption when a run has no
// process name of its own.
const QString gTituloApp = QStringLiteral("CNmPncor");
}

// Until Inicializar runs, the labels still hold their design texts and the window is hidden with a
// bar maximum of 0.
TEST(Progress, CreadaConTextosDeDiseno)
{
    TFrmProgress frm(gTituloApp);
    EXPECT_EQ(frm.Caption(), QStringLiteral("Estado de proceso: "));
    EXPECT_EQ(frm.lblMensaje(), QStringLiteral("lblMensaje"));
    EXPECT_EQ(frm.lblSubMensaje(), QStringLiteral("lblSubMensaje"));
    EXPECT_EQ(frm.LblRelacion(), QStringLiteral("LblRelacion"));
    EXPECT_FALSE(frm.gBoCancel);
    EXPECT_FALSE(frm.gBoActiveAvi);
    EXPECT_FALSE(frm.Visible());
    EXPECT_EQ(frm.BarraMaximo(), 0);
}

struct CasoMaximo
{
    int maximo;
    const char *relacion;
    // Expected in both ProgressBarMax and BarraMaximo, since Inicializar leaves the two equal.
    int propiedad;
    // GoogleTest finds this friend by argument lookup and uses it to name the failing case instead
    // of dumping the bytes of the struct.
    friend void PrintTo(const CasoMaximo &c, std::ostream *os) { *os << "maximo " << c.maximo; }
};

class MaximoInicial : public testing::TestWithParam<CasoMaximo>
{
};

// Inicializar turns a negative maximum into 0 before storing it: -5 gives "0/0 " and a
// ProgressBarMax of 0. SetProgressBarMax differs, because there the property keeps the negative
// number.
TEST_P(MaximoInicial, Contador)
{
    const CasoMaximo c = GetParam();
    TVistaFalsaProgress vista;
    TFrmProgress frm(gTituloApp);
    // The view has to be attached before Inicializar, or the Mostrar call counted below would not
    // reach it.
    frm.AsignarVista(&vista);
    frm.Inicializar(c.maximo);
    EXPECT_EQ(frm.LblRelacion(), T(c.relacion));
    EXPECT_EQ(frm.ProgressBarMax(), c.propiedad);
    EXPECT_EQ(frm.BarraMaximo(), c.propiedad);
    EXPECT_EQ(frm.ProgressBarPosition(), 0);
    EXPECT_EQ(frm.lblMensaje(), T("Procesando Información ..."));
    EXPECT_EQ(frm.lblSubMensaje(), QString());
    EXPECT_TRUE(frm.Visible());
    EXPECT_EQ(vista.Cuenta("Mostrar"), 1);
}

INSTANTIATE_TEST_SUITE_P(Limites, MaximoInicial,
                         testing::Values(CasoMaximo{0, "0/0 ", 0}, CasoMaximo{-5, "0/0 ", 0}, CasoMaximo{1, "0/1 ", 1},
                                         CasoMaximo{120, "0/120 ", 120}));

TEST(Progress, SiguienteHastaYMasAllaDelMaximo)
{
    TFrmProgress frm(gTituloApp);
    frm.Inicializar(3);
    struct Paso
    {
        const char *relacion;
        int barra, propiedad;
    };
    // Siguiente sets the property to the bar's position plus one, and the bar then stops at the
    // maximum. With a maximum of 3, the fourth call computes 3 + 1 = 4 and the bar stays at 3; the
    // fifth starts again from 3 and gives 4, not 5.
    const Paso pasos[] = {{"1/3 ", 1, 1}, {"2/3 ", 2, 2}, {"3/3 ", 3, 3}, {"3/3 ", 3, 4}, {"3/3 ", 3, 4}};
    int i = 0;
    for (const Paso &p : pasos) {
        const QString mensaje = QStringLiteral("Cuenta Contable %1").arg(++i);
        SCOPED_TRACE(mensaje.toStdString());
        frm.Siguiente(mensaje);
        EXPECT_EQ(frm.lblSubMensaje(), mensaje);
        EXPECT_EQ(frm.LblRelacion(), T(p.relacion));
        EXPECT_EQ(frm.BarraPosicion(), p.barra);
        EXPECT_EQ(frm.ProgressBarPosition(), p.propiedad); // the bar's position + 1, not a running count
    }
}

struct CasoTitulo
{
    const char *caso;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*hacer)(TFrmProgress &);
    const char *linea, *caption;
};

// Inicializar trims the line it shows, control characters included. In the form with two texts the
// first is the process name, which becomes the caption once trimmed; if nothing is left of it, the
// caption falls back to the title given to the constructor.
TEST(Progress, TitulosYCaption)
{
    const CasoTitulo casos[] = {
        {"linea recortada, caption de la aplicacion", [](TFrmProgress &f) { f.Inicializar(QStringLiteral("  Hola  "), 3); },
         "Hola", "CNmPncor"},
        {"nombre de proceso como caption",
         [](TFrmProgress &f) { f.Inicializar(QStringLiteral(" Proc "), QStringLiteral("  Hola "), 3); }, "Hola", "Proc"},
        {"nombre de proceso en blanco", [](TFrmProgress &f) { f.Inicializar(QStringLiteral("   "), QStringLiteral("t"), 3); },
         "t", "CNmPncor"},
        {"caracteres de control", [](TFrmProgress &f) { f.Inicializar(QStringLiteral("\t Hola \r\n"), 2); }, "Hola",
         "CNmPncor"},
        {"Titulo sin recortar",
         [](TFrmProgress &f) {
             // Inicializar writes its own message, so Titulo has to come after it. Titulo stores
             // the text as given, with its outer spaces.
             f.Inicializar(1);
             f.Titulo(QStringLiteral("  Hola  "));
         },
         "  Hola  ", "CNmPncor"},
    };
    for (const CasoTitulo &c : casos) {
        SCOPED_TRACE(c.caso);
        // Each case gets a new model, so a caption set by one case cannot reach the next.
        TFrmProgress frm(gTituloApp);
        c.hacer(frm);
        EXPECT_EQ(frm.lblMensaje(), T(c.linea));
        EXPECT_EQ(frm.Caption(), T(c.caption));
    }
}

TEST(Progress, MensajeRecortado)
{
    TVistaFalsaProgress vista;
    TFrmProgress frm(gTituloApp);
    frm.AsignarVista(&vista);
    frm.Inicializar(3);
    // Forgets the calls made during Inicializar, so the count below belongs to SetMensajeProgreso
    // alone.
    vista.llamadas.clear();
    frm.SetMensajeProgreso(QStringLiteral("  Cuenta Contable 51 \n"));
    EXPECT_EQ(frm.MensajeProgreso(), QStringLiteral("Cuenta Contable 51"));
    EXPECT_EQ(frm.lblSubMensaje(), QStringLiteral("Cuenta Contable 51"));
    EXPECT_EQ(vista.Cuenta("Procesar"), 1);
    // Estado with just a text trims it in the same way and updates the same label.
    frm.Estado(QStringLiteral(" otro "));
    EXPECT_EQ(frm.lblSubMensaje(), QStringLiteral("otro"));
}

struct CasoRespuesta
{
    bool si;
    // State expected after the answer: yes cancels and hides, no leaves the run as it was.
    bool cancelado, visible;
    friend void PrintTo(const CasoRespuesta &c, std::ostream *os) { *os << (c.si ? "Si" : "No"); }
};

class Cancelar : public testing::TestWithParam<CasoRespuesta>
{
};

// BtnCancelClick puts the question to the view and acts on the answer. A yes sets gBoCancel and
// hides the window with a single Ocultar; a no changes neither the flag nor the visibility.
TEST_P(Cancelar, PideConfirmacion)
{
    const CasoRespuesta c = GetParam();
    TVistaFalsaProgress vista;
    vista.respuesta = c.si;
    TFrmProgress frm(gTituloApp);
    frm.AsignarVista(&vista);
    frm.Inicializar(3);
    frm.BtnCancelClick();
    EXPECT_EQ(vista.preguntaMensaje, QStringLiteral("Esta seguro de cancelar el proceso?"));
    EXPECT_EQ(vista.preguntaTitulo, gTituloApp);
    EXPECT_EQ(frm.gBoCancel, c.cancelado);
    EXPECT_EQ(frm.Visible(), c.visible);
    EXPECT_EQ(vista.Cuenta("Ocultar"), c.visible ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(SiNo, Cancelar, testing::Values(CasoRespuesta{false, false, true}, CasoRespuesta{true, true, false}));

// With no view there is nobody to answer the question, and the model takes that as a no: the run
// goes on and the window stays visible.
TEST(Progress, SinVistaNadiePuedeCancelar)
{
    TFrmProgress frm(gTituloApp);
    frm.Inicializar(3);
    frm.BtnCancelClick();
    EXPECT_FALSE(frm.gBoCancel);
    EXPECT_TRUE(frm.Visible());
}

// A cancel accepted while Siguiente pumps does not stop the caller. The caller has to look at
// gBoCancel itself; if it goes on calling, the count still advances to "2/3 " but the window stays
// hidden.
TEST(Progress, CancelarEnElBombeoNoDetieneAlLlamador)
{
    TVistaFalsaProgress vista;
    vista.respuesta = true;
    TFrmProgress frm(gTituloApp);
    frm.AsignarVista(&vista);
    frm.Inicializar(3);
    // Installed after Inicializar, so the first pump that presses the button is the one inside
    // Siguiente.
    vista.alProcesar = [](TFrmProgress &m) { m.BtnCancelClick(); };
    frm.Siguiente(QStringLiteral("Cuenta Contable 1"));
    EXPECT_TRUE(frm.gBoCancel);
    EXPECT_FALSE(frm.Visible());
    frm.Siguiente(QStringLiteral("Cuenta Contable 2"));
    EXPECT_EQ(frm.LblRelacion(), QStringLiteral("2/3 "));
    EXPECT_FALSE(frm.Visible());
    frm.Inicializar(2); // shown again, and the flag is cleared
    EXPECT_FALSE(frm.gBoCancel);
    EXPECT_TRUE(frm.Visible());
}

// Inicializar pumps too, and a cancel accepted in that pump does not outlive the call: the
// question is asked and answered yes, yet the run starts with the flag clear and the window
// visible.
TEST(Progress, InicializarDeshaceUnaCancelacionDeSuBombeo)
{
    TVistaFalsaProgress vista;
    vista.respuesta = true;
    TFrmProgress frm(gTituloApp);
    frm.AsignarVista(&vista);
    frm.Inicializar(3);
    // The first Inicializar ran without this callback, so the one Preguntar counted below comes
    // from the second.
    vista.alProcesar = [](TFrmProgress &m) { m.BtnCancelClick(); };
    frm.Inicializar(4);
    EXPECT_EQ(vista.Cuenta("Preguntar"), 1);
    EXPECT_FALSE(frm.gBoCancel);
    EXPECT_TRUE(frm.Visible());
}

// SolicitarCancelacion just leaves a request. The next pump, here the one in Siguiente, takes it:
// it sets the flag, hides the window and clears the request, and the view is not asked for
// confirmation.
TEST(Progress, SolicitudDeCancelacionSeAtiendeEnElBombeoSinPreguntar)
{
    TVistaFalsaProgress vista;
    TFrmProgress frm(gTituloApp);
    frm.AsignarVista(&vista);
    frm.Inicializar(3);
    frm.SolicitarCancelacion();
    EXPECT_FALSE(frm.gBoCancel);
    frm.Siguiente(QStringLiteral("a"));
    EXPECT_TRUE(frm.gBoCancel);
    EXPECT_FALSE(frm.Visible());
    EXPECT_FALSE(frm.CancelacionPendiente());
    EXPECT_EQ(vista.Cuenta("Preguntar"), 0);
}

// SetTituloProgreso trims and writes the caption at once, even a blank one. The fallback to the
// application title is applied when the window goes from hidden to visible, so the blank caption
// lasts until Finalizar hides the window and Inicializar shows it again.
TEST(Progress, CaptionSoloSeRecalculaAlMostrar)
{
    TFrmProgress frm(gTituloApp);
    frm.SetTituloProgreso(QStringLiteral("  Proc  "));
    EXPECT_EQ(frm.Caption(), QStringLiteral("Proc"));
    frm.Inicializar(1);
    frm.SetTituloProgreso(QStringLiteral("   "));
    frm.Inicializar(1); // already visible: no FormShow, the caption stays blank
    EXPECT_EQ(frm.Caption(), QString());
    frm.Finalizar();
    frm.Inicializar(1); // shown again
    EXPECT_EQ(frm.Caption(), gTituloApp);
}

// Without a title of its own the window is the application's: the Title the host gave the
// application object, not the program's name.
TEST(Progress, SinTituloLlevaElDeLaAplicacion)
{
    const QString anterior = Application().Title();
    // The application object is shared by the whole test program, so the former title is put back
    // on leaving the test, whatever the way out.
    const auto devolver = qScopeGuard([&anterior] { Application().SetTitle(anterior); });
    Application().SetTitle(T("Quelma - Nómina"));
    TVistaFalsaProgress vista;
    // Built without a title, so both the caption and the title of the cancel question must come
    // from the application object.
    TFrmProgress frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(3);
    EXPECT_EQ(frm.Caption(), T("Quelma - Nómina"));
    frm.BtnCancelClick();
    EXPECT_EQ(vista.preguntaTitulo, T("Quelma - Nómina"));
}

// The bar keeps its position between 0 and its maximum, while the properties return what was
// assigned. Lowering the maximum to 5 with the position at 7 moves the bar to 5 and leaves the
// property at 7. Raising it to 20 does not bring the bar back to 7, because the limited position
// is what the bar kept.
TEST(Progress, BarraMantienePosicionEntreCeroYMaximo)
{
    TFrmProgress frm(gTituloApp);
    frm.Inicializar(10);
    struct Paso
    {
        const char *caso;
        void (*hacer)(TFrmProgress &);
        const char *relacion;
        int barraMax, barraPos, propMax, propPos;
    };
    // The steps share one model and build on each other, so their order is part of the expected
    // values.
    const Paso pasos[] = {
        {"posicion", [](TFrmProgress &f) { f.Estado(QStringLiteral("m"), 7); }, "7/10 ", 10, 7, 10, 7},
        {"maximo bajo la posicion", [](TFrmProgress &f) { f.SetProgressBarMax(5); }, "5/5 ", 5, 5, 5, 7},
        {"maximo de nuevo arriba", [](TFrmProgress &f) { f.SetProgressBarMax(20); }, "5/20 ", 20, 5, 20, 7},
        {"posicion negativa", [](TFrmProgress &f) { f.SetProgressBarPosition(-2); }, "0/20 ", 20, 0, 20, -2},
        {"maximo negativo", [](TFrmProgress &f) { f.SetProgressBarMax(-3); }, "0/0 ", 0, 0, -3, -2},
    };
    for (const Paso &p : pasos) {
        SCOPED_TRACE(p.caso);
        p.hacer(frm);
        EXPECT_EQ(frm.LblRelacion(), T(p.relacion));
        EXPECT_EQ(frm.BarraMaximo(), p.barraMax);
        EXPECT_EQ(frm.BarraPosicion(), p.barraPos);
        EXPECT_EQ(frm.ProgressBarMax(), p.propMax);
        EXPECT_EQ(frm.ProgressBarPosition(), p.propPos);
    }
}

// The bar values are what is drawn after limiting; propPos is the percentage before the bar limits
// it.
struct CasoEstado
{
    int maximoInicial, conteo, total;
    int barraMax, barraPos, propPos;
    const char *relacion;
    friend void PrintTo(const CasoEstado &c, std::ostream *os) { *os << c.maximoInicial << " " << c.conteo << " de " << c.total; }
};

class EstadoConTotal : public testing::TestWithParam<CasoEstado>
{
};

// Estado with a count and a total stores count * 100 / total as the position, although the bar's
// maximum becomes the total and not 100. The label therefore shows the percentage against the
// total: 7 of 200 gives 700 / 200 = 3 and "3/200 ".
TEST_P(EstadoConTotal, PosicionEnPorcentaje)
{
    const CasoEstado c = GetParam();
    TFrmProgress frm(gTituloApp);
    frm.Inicializar(c.maximoInicial);
    frm.Estado(QStringLiteral(" m "), c.conteo, c.total);
    EXPECT_EQ(frm.lblSubMensaje(), QStringLiteral("m"));
    EXPECT_EQ(frm.BarraMaximo(), c.barraMax);
    EXPECT_EQ(frm.BarraPosicion(), c.barraPos);
    EXPECT_EQ(frm.ProgressBarPosition(), c.propPos);
    EXPECT_EQ(frm.LblRelacion(), T(c.relacion));
}

// In the first case 5 * 100 / 20 = 25, which the bar cuts to 20. With a total of 0 the current
// maximum of 10 is the divisor, so 1 * 100 / 10 = 10. In the last case the product does not fit in
// an int, and the position is expected to be the largest int.
INSTANTIATE_TEST_SUITE_P(Casos, EstadoConTotal,
                         testing::Values(CasoEstado{10, 5, 20, 20, 20, 25, "20/20 "},  // 25 is past the maximum
                                         CasoEstado{100, 7, 200, 200, 3, 3, "3/200 "}, // integer division
                                         CasoEstado{10, 1, 0, 10, 10, 10, "10/10 "},   // total 0 keeps the maximum
                                         CasoEstado{0, 3, 0, 0, 0, 0, "0/0 "},         // no maximum: position untouched
                                         CasoEstado{10, 5, -4, 0, 0, 0, "0/0 "},
                                         CasoEstado{1, 2147483647, 0, 1, 1, 2147483647, "1/1 "})); // no overflow

// Finalizar hides the window but does not reset the model: the label still reads "1/2 " and
// methods can still be called on it.
TEST(Progress, FinalizarOcultaYElModeloSigueVivo)
{
    TVistaFalsaProgress vista;
    TFrmProgress frm(gTituloApp);
    frm.AsignarVista(&vista);
    frm.Inicializar(2);
    frm.Siguiente(QStringLiteral("a"));
    frm.Finalizar();
    EXPECT_FALSE(frm.Visible());
    EXPECT_EQ(vista.Cuenta("Ocultar"), 1);
    EXPECT_EQ(frm.LblRelacion(), QStringLiteral("1/2 "));
    frm.gBoActiveAvi = true;
    frm.CopiarArchivoAVI();
    EXPECT_FALSE(frm.gBoActiveAvi);
}

// AsignarVista links both ways, so the view also points at the model. The model's destructor must
// clear that pointer, since the view may live longer.
TEST(Progress, VistaSeEnlazaYSeSuelta)
{
    TVistaFalsaProgress vista;
    {
        TFrmProgress frm(gTituloApp);
        frm.AsignarVista(&vista);
        EXPECT_EQ(vista.modelo, &frm);
    }
    EXPECT_EQ(vista.modelo, nullptr);
}
