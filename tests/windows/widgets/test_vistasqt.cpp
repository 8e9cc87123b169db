/*
 * Checks the Qt windows of two models, process information and progress, from the outside. A
 * window test creates a view, attaches it to a model, drives the model and reads the child widgets
 * by object name. With 0 as the view's second argument the widgets are expected to match the model
 * at once; 1000 is used to see a redraw wait. No application event loop is started: events run
 * when a model pumps, when Esperar spins or while a message box is open. Views are declared before
 * their models, so a model is destroyed while its view still exists.
 */
#include "common/impresion.h"

#include "platform/core/text.h"
#include "windows/frminfop50.h"
#include "windows/frmprogress.h"
#include "windows/widgets/gaugebarra.h"
#include "windows/widgets/vistaqtinfop50.h"
#include "windows/widgets/vistaqtprogress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using rtl::T;

namespace {

// The lookup goes by object name and widget class together, so a child of another class also gives
// null. EXPECT_NE records the failure and lets the test go on, so null can reach the caller.
template <class W> W *Hijo(QWidget &padre, const char *nombre)
{
    W *w = padre.findChild<W *>(QString::fromLatin1(nombre));
    EXPECT_NE(w, nullptr) << nombre;
    return w;
}

QString Texto(QWidget &padre, const char *etiqueta)
{
    QLabel *l = Hijo<QLabel>(padre, etiqueta);
    return l ? l->text() : QString();
}

// Waits, delivering events, until the condition holds or 30 seconds pass.
template <class F> bool Esperar(F condicion)
{
    QElapsedTimer t;
    t.start();
    while (!condicion() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condicion();
}

// Answers the next message box with `boton`, and records what it asked.
struct TRespuestaDeCaja
{
    QString texto, titulo;
    // Call this before the click that opens the box: a modal box holds that click until it is
    // answered, so the answer must already be waiting on a timer. The object has to outlive that
    // timer.
    void Responder(QMessageBox::StandardButton boton)
    {
        auto *temporizador = new QTimer;
        QObject::connect(temporizador, &QTimer::timeout, temporizador, [this, temporizador, boton] {
            auto *caja = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!caja)
                return;
            texto = caja->text();
            titulo = caja->windowTitle();
            // Stopped before the click, so that a further tick cannot answer another box.
            // deleteLater is used because this code runs inside the timer's own signal.
            temporizador->stop();
            temporizador->deleteLater();
            caja->button(boton)->click();
        });
        temporizador->start(10);
    }
};

} // namespace

// One item of three is named, fails and is finished. The error comes after the naming because the
// model puts the item's name in front of it.
TEST(VistaQtInfoP50, MuestraLosTextosDeDisenoYDelModelo)
{
    TVistaQtInfoP50 vista(nullptr, 0);
    TFrmInfoP50 frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(3, true);
    frm.MensajeDelProceso(QStringLiteral("Generando Plano Contable..."));
    frm.EmpleadoActual(1, QStringLiteral("Cuenta Contable 51"));
    frm.UltimoError(QStringLiteral("<b>falla</b>"));
    frm.EmpleadoActualTerminado();

    EXPECT_TRUE(vista.isVisible());
    EXPECT_EQ(vista.windowTitle(), T("Información del Proceso"));
    EXPECT_EQ(vista.size(), QSize(507, 181));
    const struct
    {
        const char *etiqueta, *texto;
    } textos[] = {
        {"LMensaje", "Mensaje del Proceso:"},
        {"LUltimo", "Ultimo Error:"},
        {"LErrores", "Número de errores producidos:"},
        {"LUltimoT", "Ultimo tiempo Registrado:"},
        {"LTmpTrn", "Tiempo Transcurrido:"},
        {"LItemActual", "1 de 3"},
        {"LNombreItemActual", "1   Cuenta Contable 51"},
        {"LMensajeDelProceso", "Generando Plano Contable..."},
        {"LUltimoError", "1   Cuenta Contable 51: <b>falla</b>"},
        {"LNumeroDeErroresProducidos", "1"},
    };
    for (const auto &t : textos) {
        SCOPED_TRACE(t.etiqueta);
        EXPECT_EQ(Texto(vista, t.etiqueta), T(t.texto));
    }
    // Plain text keeps the tags of an error message visible as characters, as the table above
    // expects.
    EXPECT_EQ(Hijo<QLabel>(vista, "LUltimoError")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Hijo<QGroupBox>(vista, "GBTiempos")->title(), T(" Estadísticas "));
    EXPECT_EQ(Hijo<QToolButton>(vista, "SBVerDetalles")->text(), QStringLiteral("&Ver Detalles"));
    EXPECT_EQ(Hijo<QToolButton>(vista, "BDetenerProceso")->text(), QStringLiteral("Detener Proceso"));
    EXPECT_EQ(Hijo<QToolButton>(vista, "BSalir")->text(), QStringLiteral("&Salir"));
    EXPECT_FALSE(Hijo<QToolButton>(vista, "BSalir")->isEnabled());
    const TGaugeBarra *barra = Hijo<TGaugeBarra>(vista, "GBarraDeAvance");
    // 1 * 100 / 3 is 33 once cut. The colour step is 255 / (3 / 2) = 170, and one item of three is
    // still in the first half, so red has risen to 170 while green stays at 255.
    EXPECT_EQ(barra->Porcentaje(), 33);
    EXPECT_EQ(barra->ColorFrente(), QColor(170, 255, 0));
    EXPECT_EQ(barra->size(), QSize(493, 11));

    frm.Finalizar();
    EXPECT_EQ(barra->ColorFrente(), QColor(0, 0, 255));
    EXPECT_TRUE(Hijo<QToolButton>(vista, "BSalir")->isEnabled());
    EXPECT_FALSE(Hijo<QToolButton>(vista, "BDetenerProceso")->isEnabled());
}

TEST(VistaQtInfoP50, BotonDeParadaLevantaLaBanderaDelModelo)
{
    TVistaQtInfoP50 vista(nullptr, 0);
    TFrmInfoP50 frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(3, true);
    Hijo<QToolButton>(vista, "BDetenerProceso")->click();
    EXPECT_FALSE(frm.ContinuarProceso());
    EXPECT_EQ(Texto(vista, "LMensajeDelProceso"), QStringLiteral("DETENIENDO EL PROCESO..."));
}

TEST(VistaQtInfoP50, ElClicEsperaAlBombeoDelNombre)
{
    // A click queued while the loop works is served when the next item is named.
    TVistaQtInfoP50 vista(nullptr, 0);
    TFrmInfoP50 frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(3, true);
    QToolButton *detener = Hijo<QToolButton>(vista, "BDetenerProceso");
    // The click is only posted here. ContinuarProceso serves stops asked through SolicitarParada
    // but delivers no events, so it still answers true; EmpleadoActual pumps the view, and the
    // click arrives there.
    QMetaObject::invokeMethod(detener, &QAbstractButton::click, Qt::QueuedConnection);
    EXPECT_TRUE(frm.ContinuarProceso());
    frm.EmpleadoActual(1, QStringLiteral("Cuenta Contable 51"));
    EXPECT_FALSE(frm.ContinuarProceso());
}

TEST(VistaQtInfoP50, DetallesYCierre)
{
    TVistaQtInfoP50 vista(nullptr, 0);
    TFrmInfoP50 frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(1, true);
    QToolButton *detalles = Hijo<QToolButton>(vista, "SBVerDetalles");
    detalles->click();
    // The two hidden panels take 89 and 26 from the window, 181 - 115 = 66, while the group box
    // loses only the 26, 60 - 26 = 34.
    EXPECT_EQ(vista.height(), 66);
    EXPECT_FALSE(Hijo<QWidget>(vista, "PSuperior")->isVisibleTo(&vista));
    EXPECT_EQ(Hijo<QGroupBox>(vista, "GBTiempos")->height(), 34);
    detalles->click();
    EXPECT_EQ(vista.height(), 181);
    EXPECT_TRUE(Hijo<QWidget>(vista, "PSuperior1")->isVisibleTo(&vista));

    // During the run the title-bar close is the stop button: the window and its stop stay.
    EXPECT_FALSE(vista.close());
    EXPECT_TRUE(frm.Visible());
    EXPECT_TRUE(vista.isVisible());
    EXPECT_FALSE(frm.ContinuarProceso());
    EXPECT_EQ(Texto(vista, "LMensajeDelProceso"), QStringLiteral("DETENIENDO EL PROCESO..."));
    // Once the run is over it hides the window, as BSalir does.
    frm.Finalizar();
    EXPECT_TRUE(vista.close());
    EXPECT_FALSE(frm.Visible());
    EXPECT_FALSE(vista.isVisible());
    // A fresh run shows the window again with BSalir disabled. Finalizar has to enable it first,
    // because click() on a disabled button does nothing.
    frm.Inicializar(1, true);
    frm.Finalizar();
    Hijo<QToolButton>(vista, "BSalir")->click();
    EXPECT_FALSE(frm.Visible());
    EXPECT_FALSE(vista.isVisible());
}

TEST(VistaQtInfoP50, RitmoDifiereYLuegoDibujaElUltimoEstado)
{
    TVistaQtInfoP50 vista(nullptr, 1000);
    TFrmInfoP50 frm;
    frm.AsignarVista(&vista);
    frm.Inicializar(3, true);
    frm.NombreItemActual(QStringLiteral("x"));
    EXPECT_EQ(frm.LNombreItemActual(), QStringLiteral("x")); // the model is exact at once
    EXPECT_EQ(Texto(vista, "LNombreItemActual"), QString()); // the view waits its turn
    // The model is not called again, so the pending text has to arrive through events alone.
    EXPECT_TRUE(Esperar([&] { return Texto(vista, "LNombreItemActual") == QStringLiteral("x"); }));
}

// The percentage reads on every colour of the run: near the end its letters lie on the red fill.
TEST(GaugeBarra, ElPorcentajeSeLeeSobreElColorDeLaBarra)
{
    // Weighted brightness from 0 to 255; the weights add up to 1000. The fills give 82 for red, 29
    // for blue, 0 for black, 149 for lime and 225 for yellow.
    const auto brillo = [](QColor c) { return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000; };
    const struct
    {
        const char *nombre;
        QColor fondo;
        bool claro; ///< light letters
    } casos[] = {
        {"rojo", QColor(255, 10, 0), true}, {"azul", QColor(0, 0, 255), true},      {"negro", QColor(0, 0, 0), true},
        {"lima", QColor(0, 255, 0), false}, {"amarillo", QColor(255, 255, 0), false},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        TGaugeBarra barra;
        barra.resize(493, 11);
        barra.Asignar(100, 98, 98, c.fondo);
        const QImage imagen = barra.grab().toImage();
        // The letters are the pixels in the middle farthest from the fill's brightness.
        int letra = brillo(c.fondo);
        // Columns 200 to 292 surround the centre of the 493-pixel bar. The search starts from the
        // fill's own brightness, so if no other pixel is found letra stays equal to it and either
        // check below fails.
        for (int x = 200; x < 293; ++x)
            for (int y = 0; y < imagen.height(); ++y)
                if (const int b = brillo(imagen.pixelColor(x, y)); std::abs(b - brillo(c.fondo)) > std::abs(letra - brillo(c.fondo)))
                    letra = b;
        // A difference of 100 asks for letters above 182 on red and below 49 on lime.
        if (c.claro)
            EXPECT_GT(letra, brillo(c.fondo) + 100);
        else
            EXPECT_LT(letra, brillo(c.fondo) - 100);
    }
}

// The message is expected without the spaces around it. One Siguiente out of 2 gives the relation
// and a bar value of 1.
TEST(VistaQtProgress, MuestraLosTextosDelModelo)
{
    TVistaQtProgress vista(nullptr, 0);
    TFrmProgress frm(QStringLiteral("CNmPncor"));
    frm.AsignarVista(&vista);
    frm.Inicializar(QStringLiteral("  Generando  "), 2);
    frm.Siguiente(QStringLiteral("Cuenta Contable 51"));
    EXPECT_TRUE(vista.isVisible());
    EXPECT_EQ(vista.size(), QSize(585, 98));
    EXPECT_EQ(vista.windowTitle(), QStringLiteral("CNmPncor"));
    EXPECT_FALSE(vista.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(vista.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(Texto(vista, "lblMensaje"), QStringLiteral("Generando"));
    EXPECT_EQ(Texto(vista, "lblSubMensaje"), QStringLiteral("Cuenta Contable 51"));
    EXPECT_EQ(Texto(vista, "LblRelacion"), QStringLiteral("1/2 "));
    EXPECT_EQ(Hijo<QProgressBar>(vista, "ProgressBar1")->value(), 1);
    EXPECT_EQ(Hijo<QProgressBar>(vista, "ProgressBar1")->size(), QSize(417, 14));
    EXPECT_EQ(Hijo<QAbstractButton>(vista, "BtnCancel")->text(), QStringLiteral("Cancelar"));

    vista.close(); // no close box: only the model hides it
    EXPECT_TRUE(vista.isVisible());
    frm.Finalizar();
    EXPECT_FALSE(vista.isVisible());
}

// Each answer gets a fresh window and model. No must leave the window open; Yes must raise
// gBoCancel and hide it.
TEST(VistaQtProgress, CancelarPreguntaYSoloSiLevantaLaBandera)
{
    const struct
    {
        QMessageBox::StandardButton boton;
        bool cancelado;
    } casos[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.cancelado);
        TVistaQtProgress vista(nullptr, 0);
        TFrmProgress frm(QStringLiteral("CNmPncor"));
        frm.AsignarVista(&vista);
        frm.Inicializar(3);
        TRespuestaDeCaja respuesta;
        respuesta.Responder(c.boton);
        Hijo<QAbstractButton>(vista, "BtnCancel")->click();
        EXPECT_EQ(respuesta.texto, QStringLiteral("Esta seguro de cancelar el proceso?"));
        EXPECT_EQ(respuesta.titulo, QStringLiteral("CNmPncor"));
        EXPECT_EQ(frm.gBoCancel, c.cancelado);
        EXPECT_EQ(vista.isVisible(), !c.cancelado);
    }
}

TEST(VistasQt, LiberarElModeloCierraLaVentana)
{
    TVistaQtInfoP50 info(nullptr, 0);
    TVistaQtProgress progreso(nullptr, 0);
    {
        TFrmInfoP50 frm;
        frm.AsignarVista(&info);
        frm.Inicializar(1, true);
        frm.Finalizar();
        TFrmProgress frmProgreso(QStringLiteral("CNmPncor"));
        frmProgreso.AsignarVista(&progreso);
        frmProgreso.Inicializar(1);
        // Finalizar leaves the information window open, so its disappearance below can only come
        // from the model's destruction at the end of the block.
        EXPECT_TRUE(info.isVisible());
        EXPECT_TRUE(progreso.isVisible());
    }
    EXPECT_FALSE(info.isVisible());
    EXPECT_FALSE(progreso.isVisible());
    Hijo<QToolButton>(info, "BDetenerProceso")->click(); // no model behind it any more
    Hijo<QAbstractButton>(progreso, "BtnCancel")->click();
}

int main(int argc, char **argv)
{
    // Widgets need the application object to exist first, so it is built before any test runs.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
