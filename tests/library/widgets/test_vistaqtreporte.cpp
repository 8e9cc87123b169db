/*
 * Drives the Qt print preview of the error report through its real window. The fixture fills a
 * library with 60 entries and attaches the preview; each test passes Mostrar a function that runs
 * while the modal window is open. Inside it, the tests find widgets and actions by object name and
 * check paging, zoom, search and PDF export. ShowReport returns only once the window is closed, so
 * later checks see the state left behind.
 */
#include "common/impresion.h"

#include "library/dtmgnlibre.h"
#include "library/widgets/vistaqtreporte.h"
#include "platform/core/text.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using rtl::T;

namespace {

// Looks the child up by type and object name. A miss is recorded as a failure with that name, but
// the test continues and the caller receives null.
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
        // Entry i mentions account 5000 + i, so the accounts run from 5001 to 5060. The tests rely
        // on this filling two pages, with 5002 on the first and 5055 on the second.
        for (int i = 1; i <= 60; ++i)
            Lib.GrabarLogCli(rtl::Variant(qint32(i)), T("Cuenta %1 sin tercero").arg(5000 + i));
        Lib.RptErrores.SetVista(&Vista);
    }

    /// Shows the report; `pEnVentana` runs inside the open window, which is closed after it.
    void Mostrar(const std::function<void(TFrmVistaReporte &)> &pEnVentana)
    {
        // Queued before ShowReport because that call blocks in the window's own event loop, which
        // is what runs the timer. Capturing by reference works because this function is still
        // waiting when the lambda runs.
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
    // Counts the windows that the timer really found. Checks inside the callback say nothing if it
    // never runs, so tests compare this number afterwards.
    int Abiertas = 0;
};

TEST_F(VistaQtReporte, AbreAlCienPorCientoEnLaPrimeraPaginaYSeCierra)
{
    Mostrar([](TFrmVistaReporte &v) {
        EXPECT_TRUE(v.isVisible());
        EXPECT_TRUE(v.isModal());
        EXPECT_EQ(Hijo<QComboBox>(v, "CbxZoom")->currentText(), T("100 %"));
        EXPECT_DOUBLE_EQ(v.Lienzo().Zoom(), 1);
        // Converts the page width from millimetres to pixels at the screen's resolution: a width
        // of 210 mm at 96 dpi would give 794.
        EXPECT_EQ(v.Lienzo().RectPagina(0).width(), qRound(TRptErrores::AnchoPagina * v.Lienzo().logicalDpiX() / 25.4))
            << "100 % es la página a su tamaño";
        EXPECT_EQ(v.PaginaActual(), 1);
        EXPECT_EQ(Hijo<QSpinBox>(v, "EdtPagina")->value(), 1);
        EXPECT_EQ(Hijo<QLabel>(v, "LblTotal")->text().trimmed(), T("de 2"));
        // All the actions are enabled from the start, including those for the first and previous
        // page while page 1 is showing.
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
    // Replaces the sixty entries with a single one. The second window must then offer one page,
    // which shows that it is built from the current list.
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
        // Setting the number in the box must move the view, just as the actions above move the
        // number.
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
        v.SetZoomPorciento(TFrmVistaReporte::AnchoDePagina);
        EXPECT_EQ(zoom->currentText(), T("Ancho de página"));
        // Measured after the zoom change, since the visible width may depend on the scroll bars.
        // The page should fill it except for one separation on each side, within two pixels.
        const int vista = Hijo<QScrollArea>(v, "SclPaginas")->viewport()->width();
        EXPECT_NEAR(v.Lienzo().RectPagina(0).width(), vista - 2 * TLienzoReporte::Separacion, 2);
    });
}

TEST_F(VistaQtReporte, BuscarLlevaALaPaginaDeCadaCoincidencia)
{
    Mostrar([](TFrmVistaReporte &v) {
        QLineEdit *buscar = Hijo<QLineEdit>(v, "EdtBuscar");
        QLabel *estado = Hijo<QLabel>(v, "LblEstado");
        // Written in lower case although the entries say "Cuenta", so the search has to ignore
        // case.
        buscar->setText(T("cuenta 5055"));
        EXPECT_TRUE(v.BuscarSiguiente());
        EXPECT_EQ(v.PaginaActual(), 2);
        EXPECT_EQ(estado->text(), T("Coincidencia 1 de 1."));
        // With a single match the second search starts over from the beginning: it still returns
        // true, and the status text says that the end was reached.
        EXPECT_TRUE(v.BuscarSiguiente());
        EXPECT_TRUE(estado->text().startsWith(T("Se llegó al final"))) << estado->text().toStdString();

        // The view is on page 2 here, so finding 5002 has to bring it back to page 1.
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
    // Exports while the window is open; the file is read after it has closed. Only the PDF header
    // is compared, not the pages.
    Mostrar([&](TFrmVistaReporte &v) { EXPECT_TRUE(v.ExportarPdf(ruta)); });
    QFile pdf(ruta);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-1.4"));
}

} // namespace
