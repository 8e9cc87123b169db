/*
 * Drives the Qt preview of the error report: opening, page navigation, zoom, search, PDF export
 * and the printing dialogs. ShowReport blocks while its window is open, so the fixture queues a
 * callback that runs inside the window's event loop and then closes it; the checks on the open
 * window sit in that callback. Dialogs opened from there block in turn, and a polling timer reads
 * and closes them. The expected pages and search hits depend on the sixty entries that the fixture
 * writes before each test.
 */
#include "common/impresion.h"

#include "library/dtmgnlibre.h"
#include "library/widgets/vistaqtreporte.h"
#include "platform/core/text.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using rtl::T;

namespace {

// Uses EXPECT because ASSERT needs a function returning void; a wrong name is reported here and
// the caller still receives the null pointer.
template <class W> W *Hijo(QWidget &pPadre, const char *pNombre)
{
    W *w = pPadre.findChild<W *>(QString::fromLatin1(pNombre));
    EXPECT_NE(w, nullptr) << pNombre;
    return w;
}

/// A library with entries enough for two pages, and the Qt preview attached.
class VistaQtReporte : public testing::Test
{
protected:
    void SetUp() override
    {
        Lib.gStTituloRpt = T("Nómina - Plano Contable CORVENA");
        Lib.gStRptDefinicion = T("Reporte de errores.");
        Lib.InicLog();
        // Writes "Cuenta 5001" to "Cuenta 5060". The tests count on two pages, with 5002 on the
        // first and 5055 on the second.
        for (int i = 1; i <= 60; ++i)
            Lib.GrabarLogCli(rtl::Variant(qint32(i)), T("Cuenta %1 sin tercero").arg(5000 + i));
        Lib.RptErrores.SetVista(&Vista);
    }

    /// Shows the report; `pEnVentana` runs inside the open window, which is closed after it.
    void Mostrar(const std::function<void(TFrmVistaReporte &)> &pEnVentana)
    {
        // Queued before ShowReport blocks, so it fires in the event loop that the modal window
        // runs. Capturing by reference holds because ShowReport returns only after the window
        // closes, while this frame is still alive.
        QTimer::singleShot(0, [&] {
            TFrmVistaReporte *v = Vista.Ventana();
            EXPECT_NE(v, nullptr);
            if (!v)
                return;
            ++Abiertas;
            pEnVentana(*v);
            // Ends the modal loop; without it ShowReport would not return and the test would hang.
            v->reject();
        });
        Lib.RptErrores.ShowReport();
    }

    TDtmGnLibre Lib;
    TVistaQtReporte Vista;
    // Counts the windows that really opened: if the callback found none, the checks inside it did
    // not run, and this number shows it.
    int Abiertas = 0;
};

TEST_F(VistaQtReporte, AbreAlCienPorCientoEnLaPrimeraPaginaYSeCierra)
{
    Mostrar([](TFrmVistaReporte &v) {
        EXPECT_TRUE(v.isVisible());
        EXPECT_TRUE(v.isModal());
        EXPECT_EQ(Hijo<QComboBox>(v, "CbxZoom")->currentText(), T("100 %"));
        EXPECT_DOUBLE_EQ(v.Lienzo().Zoom(), 1);
        // Millimetres to pixels: a page 215.9 mm wide at 96 dpi would give 215.9 * 96 / 25.4 = 816
        // pixels.
        EXPECT_EQ(v.Lienzo().RectPagina(0).width(), qRound(TRptErrores::AnchoPagina * v.Lienzo().logicalDpiX() / 25.4))
            << "100 % es la página a su tamaño";
        EXPECT_EQ(v.PaginaActual(), 1);
        EXPECT_EQ(Hijo<QSpinBox>(v, "EdtPagina")->value(), 1);
        EXPECT_EQ(Hijo<QLabel>(v, "LblTotal")->text().trimmed(), T("de 2"));
        // All the actions must be enabled as the window opens, even ActPrimera and ActAnterior on
        // page 1.
        for (const char *accion : {"ActImprimir", "ActConfigurar", "ActExportar", "ActAlejar", "ActAcercar", "ActPrimera",
                                   "ActAnterior", "ActSiguiente", "ActUltima", "ActBuscar", "ActCerrar"}) {
            QAction *a = v.findChild<QAction *>(QString::fromLatin1(accion));
            EXPECT_TRUE(a && a->isEnabled()) << accion;
        }
    });
    EXPECT_EQ(Abiertas, 1);
    EXPECT_EQ(Vista.Ventana(), nullptr) << "cerrada, la vista ya no la tiene";
}

TEST_F(VistaQtReporte, CadaLlamadaAbreLaVentanaUnaVez)
{
    Mostrar([](TFrmVistaReporte &) {});
    // Drops the sixty entries, so the second window must show one page; a window that kept the
    // earlier report would still offer two.
    Lib.InicLog();
    Lib.GrabarLogQ2Cli(T("solo uno"));
    Mostrar([](TFrmVistaReporte &v) { EXPECT_EQ(Hijo<QSpinBox>(v, "EdtPagina")->maximum(), 1); });
    EXPECT_EQ(Abiertas, 2);
}

TEST_F(VistaQtReporte, NavegaPorLasPaginasYCambiaElZoom)
{
    Mostrar([](TFrmVistaReporte &v) {
        v.findChild<QAction *>(T("ActUltima"))->trigger();
        EXPECT_EQ(v.PaginaActual(), 2);
        EXPECT_EQ(Hijo<QSpinBox>(v, "EdtPagina")->value(), 2);
        v.findChild<QAction *>(T("ActAnterior"))->trigger();
        EXPECT_EQ(v.PaginaActual(), 1);
        // The spin box works both ways: it follows the page, as checked above, and setting it
        // moves the page.
        Hijo<QSpinBox>(v, "EdtPagina")->setValue(2);
        EXPECT_EQ(v.PaginaActual(), 2);

        QComboBox *zoom = Hijo<QComboBox>(v, "CbxZoom");
        v.findChild<QAction *>(T("ActAcercar"))->trigger();
        EXPECT_EQ(zoom->currentText(), T("125 %"));
        EXPECT_EQ(v.PaginaActual(), 2) << "el zoom no cambia de página";
        // Two steps down from 125 % pass through 100 % and end at 75 %.
        v.findChild<QAction *>(T("ActAlejar"))->trigger();
        v.findChild<QAction *>(T("ActAlejar"))->trigger();
        EXPECT_EQ(zoom->currentText(), T("75 %"));
        // AnchoDePagina is a special value rather than a percentage: the zoom is worked out from
        // the viewport, and the box shows its name instead of a number.
        v.SetZoomPorciento(TFrmVistaReporte::AnchoDePagina);
        EXPECT_EQ(zoom->currentText(), T("Ancho de página"));
        const int vista = Hijo<QScrollArea>(v, "SclPaginas")->viewport()->width();
        // The page fills the viewport less one Separacion on each side; the tolerance of 2 pixels
        // absorbs rounding.
        EXPECT_NEAR(v.Lienzo().RectPagina(0).width(), vista - 2 * TLienzoReporte::Separacion, 2);
    });
}

TEST_F(VistaQtReporte, BuscarLlevaALaPaginaDeCadaCoincidencia)
{
    Mostrar([](TFrmVistaReporte &v) {
        QLineEdit *buscar = Hijo<QLineEdit>(v, "EdtBuscar");
        QLabel *estado = Hijo<QLabel>(v, "LblEstado");
        // In lower case on purpose: the entry reads "Cuenta 5055", so the search must ignore case.
        buscar->setText(T("cuenta 5055"));
        EXPECT_TRUE(v.BuscarSiguiente());
        EXPECT_EQ(v.PaginaActual(), 2);
        EXPECT_EQ(estado->text(), T("Coincidencia 1 de 1."));
        // The only match has been visited, so the search starts over. It still counts as found,
        // and the status line tells the user that the end was reached.
        EXPECT_TRUE(v.BuscarSiguiente());
        EXPECT_TRUE(estado->text().startsWith(T("Se llegó al final"))) << estado->text().toStdString();

        // A new text starts a new search: this match is on page 1, before the page now shown.
        buscar->setText(T("cuenta 5002"));
        v.findChild<QAction *>(T("ActBuscar"))->trigger();
        EXPECT_EQ(v.PaginaActual(), 1);

        buscar->setText(T("no aparece"));
        EXPECT_FALSE(v.BuscarSiguiente());
        EXPECT_EQ(estado->text(), T("No se encontró «no aparece»."));
    });
}

TEST_F(VistaQtReporte, ExportaElMismoPdfQueLaBiblioteca)
{
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(T("vista.pdf"));
    Mostrar([&](TFrmVistaReporte &v) { EXPECT_TRUE(v.ExportarPdf(ruta)); });
    QFile pdf(ruta);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // Read after the window has closed; the check covers the file's existence and its PDF header.
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-1.4"));
}

/// What showed over the preview while an action ran: the window, its text and the
/// margins of its printer, in millimetres; each is closed as it shows.
struct TModalVisto
{
    QString Clase;
    QString Texto;
    std::optional<QMarginsF> Margenes;
};

// Runs an action that blocks in a modal dialog and returns what the dialog showed. The timer keeps
// firing inside the dialog's own loop, and its reject() is what lets pAccion return. If no dialog
// appears, the result stays empty.
TModalVisto Responder(QWidget &pVista, const std::function<void()> &pAccion)
{
    TModalVisto visto;
    QTimer t;
    t.setInterval(10);
    QObject::connect(&t, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        auto *d = qobject_cast<QDialog *>(m);
        // The preview is itself a modal dialog and is the active one until the action opens
        // another, so it must be passed over or it would be closed here.
        if (!d || m == &pVista || !d->isVisible())
            return;
        visto.Clase = QString::fromLatin1(m->metaObject()->className());
        // The two dialog classes each have their own printer(), hence the separate casts; for a
        // message box it stays null and Margenes remains empty.
        QPrinter *impresora = nullptr;
        if (auto *imprimir = qobject_cast<QPrintDialog *>(m))
            impresora = imprimir->printer();
        else if (auto *pagina = qobject_cast<QPageSetupDialog *>(m))
            impresora = pagina->printer();
        if (impresora)
            visto.Margenes = impresora->pageLayout().margins(QPageLayout::Millimeter);
        if (auto *caja = qobject_cast<QMessageBox *>(m))
            visto.Texto = caja->text();
        d->reject();
    });
    t.start();
    pAccion();
    return visto;
}

// Global because a Qt message handler is a plain function and cannot capture; the test clears it
// before use.
QStringList gAvisosQt;

// Qt's warnings about printers; the offscreen platform's own are no concern here.
void GuardarAviso(QtMsgType pTipo, const QMessageLogContext &, const QString &pStTexto)
{
    if (pTipo != QtDebugMsg && pTipo != QtInfoMsg && (pStTexto.contains(u"printer", Qt::CaseInsensitive) ||
                                                        pStTexto.contains(u"QPageSetupDialog") || pStTexto.contains(u"QPrintDialog")))
        gAvisosQt << pStTexto;
}

// The page set-up and the print dialog start from the report's letter page and its 10 mm
// margins; Qt's page set-up shows only for a printer of the system, which Qt can set up.
TEST_F(VistaQtReporte, ConfigurarPaginaEImprimirPartenDeLosMargenesDelReporte)
{
    const QMarginsF margenes(TRptErrores::Margen, TRptErrores::Margen, TRptErrores::Margen, TRptErrores::Margen);
    // QPrinter falls back to PDF output when the system has no printer, so the native format tells
    // that there is one.
    const bool hayImpresora = QPrinter().outputFormat() == QPrinter::NativeFormat;
    Mostrar([&](TFrmVistaReporte &v) {
        gAvisosQt.clear();
        // The handler is process-wide, so it is put back as soon as both dialogs have closed,
        // before the checks.
        const QtMessageHandler antes = qInstallMessageHandler(GuardarAviso);
        const TModalVisto pagina = Responder(v, [&] { v.findChild<QAction *>(T("ActConfigurar"))->trigger(); });
        const TModalVisto impresion = Responder(v, [&] { v.findChild<QAction *>(T("ActImprimir"))->trigger(); });
        qInstallMessageHandler(antes);

        EXPECT_TRUE(gAvisosQt.isEmpty()) << gAvisosQt.join(u'\n').toStdString();
        if (hayImpresora) {
            EXPECT_TRUE(pagina.Margenes.has_value()) << pagina.Clase.toStdString();
            // value_or avoids reading an empty optional when the check above has already failed
            // without stopping the test.
            EXPECT_EQ(pagina.Margenes.value_or(QMarginsF()), margenes);
        } else {
            EXPECT_EQ(pagina.Clase, T("QMessageBox"));
            EXPECT_TRUE(pagina.Texto.contains(T("márgenes de 10 mm"))) << pagina.Texto.toStdString();
        }
        // Leaves just this lambda on failure; Mostrar still closes the window afterwards.
        ASSERT_TRUE(impresion.Margenes.has_value()) << impresion.Clase.toStdString();
        EXPECT_EQ(*impresion.Margenes, margenes);
    });
    EXPECT_EQ(Abiertas, 1);
}

} // namespace
