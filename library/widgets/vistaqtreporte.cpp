/*
 * Shows a laid-out report in a modal window, where it can be zoomed, paged, searched, printed and
 * saved as PDF. A canvas draws the pages in one column inside a scroll area, and the window moves
 * that area and scales the canvas. The scroll position alone decides the current page: the page
 * box follows it, and moving to a page means scrolling there. Zooming goes through one routine
 * that keeps the page and the zoom list in step. The window holds the report by reference and does
 * not lay it out, so its pages must be prepared before the window is built and stay unchanged
 * while it is open.
 */
#include "library/widgets/vistaqtreporte.h"

#include "library/rpterrores.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPaintEvent>
#include <QPrintDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

using rtl::T;

namespace {

// Must stay in ascending order: pasoDeZoom takes the first and last entries as its limits and
// stops at the first larger one.
const int Porcientos[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};

} // namespace

TLienzoReporte::TLienzoReporte(const TRptErrores &pRpt, QWidget *pPadre) : QWidget(pPadre), FRpt(pRpt)
{
    setObjectName(T("LienzoReporte"));
    // paintEvent fills the whole exposed area itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLienzoReporte::SetZoom(double pZoom)
{
    // The limits also catch fit zooms from a tiny view, which can come out at zero or below;
    // callers read Zoom() back for the value really used.
    FZoom = std::clamp(pZoom, 0.1, 8.0);
    // The scroll area does not resize its widget here, so the canvas must take its new size itself
    // for the scroll range to follow.
    resize(sizeHint());
    update();
}

// At 96 dpi and zoom 1 this is about 3.78, which makes a letter page 816 by 1056 pixels.
double TLienzoReporte::PxPorMm() const { return logicalDpiX() / 25.4 * FZoom; }

// Pages are centred when the canvas is wider than they are. At 96 dpi and zoom 1 page 0 starts at
// height 12 and page 1 at 12 + 1056 + 12 = 1080. The index is not checked against the report.
QRect TLienzoReporte::RectPagina(int pInPagina) const
{
    const int ancho = qRound(TRptErrores::AnchoPagina * PxPorMm());
    const int alto = qRound(TRptErrores::AltoPagina * PxPorMm());
    const int x = std::max(Separacion, (width() - ancho) / 2);
    return QRect(x, Separacion + pInPagina * (alto + Separacion), ancho, alto);
}

int TLienzoReporte::PaginaEn(int pInY) const
{
    const int paso = RectPagina(1).top() - RectPagina(0).top();
    // Half a gap is taken off so that the border falls in the middle of the gap: with a step of
    // 1068, height 1073 gives page 0 and 1074 gives page 1. The clamp below covers heights outside
    // the pages and an empty report.
    const int n = paso > 0 ? (pInY - Separacion / 2) / paso : 0;
    return std::clamp(n, 0, std::max(0, int(FRpt.Paginas().size()) - 1));
}

QRect TLienzoReporte::RectCoincidencia(const TCoincidenciaRpt &pCoincidencia) const
{
    const QRect pagina = RectPagina(pCoincidencia.Pagina);
    const QRectF m = pCoincidencia.Marco;
    const double s = PxPorMm();
    // Rounds outwards, so the pixel rectangle covers the whole match.
    return QRectF(pagina.left() + m.left() * s, pagina.top() + m.top() * s, m.width() * s, m.height() * s).toAlignedRect();
}

// The frame is kept in millimetres, so the mark stays in place when the zoom changes. Page -1
// matches no page and so removes the mark.
void TLienzoReporte::Marcar(int pInPagina, const QRectF &pMarcoMm)
{
    FPaginaMarcada = pInPagina;
    FMarcado = pMarcoMm;
    update();
}

QSize TLienzoReporte::sizeHint() const
{
    // An empty report still takes the room of one page.
    const int n = std::max(1, int(FRpt.Paginas().size()));
    const int ancho = qRound(TRptErrores::AnchoPagina * PxPorMm());
    const int alto = qRound(TRptErrores::AltoPagina * PxPorMm());
    return QSize(ancho + 2 * Separacion, n * (alto + Separacion) + Separacion);
}

void TLienzoReporte::paintEvent(QPaintEvent *pEvento)
{
    QPainter p(this);
    p.fillRect(pEvento->rect(), palette().color(QPalette::Dark));
    const QList<TPaginaRpt> &paginas = FRpt.Paginas();
    for (qsizetype i = 0; i < paginas.size(); ++i) {
        const QRect r = RectPagina(int(i));
        // The enlarged rectangle includes the shadow, which reaches 3 pixels past the right and
        // bottom edges; pages outside the exposed area are skipped.
        if (!r.adjusted(-2, -2, 4, 4).intersects(pEvento->rect()))
            continue;
        p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 70));
        p.fillRect(r, Qt::white);
        // Clip and scale belong to one page only; without the matching restore they would add up
        // on the next one.
        p.save();
        p.setClipRect(r);
        p.translate(r.topLeft());
        // PintarPagina draws in millimetres, and so does the mark painted over it.
        p.scale(PxPorMm(), PxPorMm());
        TRptErrores::PintarPagina(p, paginas[i]);
        if (i == FPaginaMarcada)
            p.fillRect(FMarcado, QColor(255, 200, 0, 110));
        p.restore();
    }
}

TFrmVistaReporte::TFrmVistaReporte(TRptErrores &pRpt, QWidget *pPadre) : QDialog(pPadre), FRpt(pRpt)
{
    setObjectName(T("FrmVistaReporte"));
    setWindowTitle(T("Vista previa del reporte"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Comes first: the calls after it use the widgets it creates.
    armar();
    aplicarZoom(1);
    actualizarPagina();
    FDesplazable->setFocus();
}

// Defined here because destroying the list of matches needs the full TCoincidenciaRpt, which the
// header only declares.
TFrmVistaReporte::~TFrmVistaReporte() = default;

void TFrmVistaReporte::armar()
{
    // Two rows, so that the whole toolbar shows in a window the width of a page.
    auto *documento = new QToolBar(this);
    documento->setObjectName(T("BarraDocumento"));
    auto *vista = new QToolBar(this);
    vista->setObjectName(T("BarraVista"));
    for (QToolBar *b : {documento, vista})
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto accion = [&](QToolBar *pBarra, const char *pNombre, const QString &pTexto, const QKeySequence &pAtajo,
                            auto pQue) {
        QAction *a = pBarra->addAction(pTexto);
        a->setObjectName(QString::fromLatin1(pNombre));
        a->setShortcut(pAtajo);
        connect(a, &QAction::triggered, this, pQue);
        return a;
    };
    accion(documento, "ActImprimir", T("Imprimir"), QKeySequence::Print, [this] { imprimir(); });
    accion(documento, "ActConfigurar", T("Configurar página"), QKeySequence(), [this] { configurarPagina(); });
    accion(documento, "ActExportar", T("Exportar a PDF"), QKeySequence::Save, [this] { exportar(); });
    documento->addSeparator();
    FBuscar = new QLineEdit(documento);
    FBuscar->setObjectName(T("EdtBuscar"));
    FBuscar->setPlaceholderText(T("Buscar"));
    FBuscar->setClearButtonEnabled(true);
    FBuscar->setMaximumWidth(200);
    documento->addWidget(FBuscar);
    QAction *buscar = accion(documento, "ActBuscar", T("Buscar siguiente"), QKeySequence::FindNext, [this] { BuscarSiguiente(); });
    // Enter in the box triggers the same action as the button and its shortcut.
    connect(FBuscar, &QLineEdit::returnPressed, buscar, &QAction::trigger);
    QAction *enfocar = new QAction(this);
    enfocar->setShortcut(QKeySequence::Find);
    connect(enfocar, &QAction::triggered, FBuscar, [this] {
        FBuscar->setFocus();
        FBuscar->selectAll();
    });
    // This action has no button, so its shortcut works only once the action is added to the
    // window.
    addAction(enfocar);
    // An empty widget that takes the spare width and pushes the close button to the right end.
    auto *resorte = new QWidget(documento);
    resorte->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    documento->addWidget(resorte);
    accion(documento, "ActCerrar", T("Cerrar"), QKeySequence(), [this] { reject(); });

    accion(vista, "ActAlejar", T("Alejar"), QKeySequence::ZoomOut, [this] { pasoDeZoom(-1); });
    FZoom = new QComboBox(vista);
    FZoom->setObjectName(T("CbxZoom"));
    FZoom->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (int p : Porcientos)
        FZoom->addItem(T("%1 %").arg(p), p);
    // The two fit choices carry negative codes as data, so they cannot be mistaken for a
    // percentage.
    FZoom->addItem(T("Ancho de página"), AnchoDePagina);
    FZoom->addItem(T("Página completa"), PaginaCompleta);
    vista->addWidget(FZoom);
    accion(vista, "ActAcercar", T("Acercar"), QKeySequence::ZoomIn, [this] { pasoDeZoom(1); });
    vista->addSeparator();
    accion(vista, "ActPrimera", T("Primera"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { IrAPagina(1); });
    accion(vista, "ActAnterior", T("Anterior"), QKeySequence(Qt::Key_PageUp), [this] { IrAPagina(PaginaActual() - 1); });
    FPagina = new QSpinBox(vista);
    FPagina->setObjectName(T("EdtPagina"));
    FPagina->setRange(1, std::max(1, int(FRpt.Paginas().size())));
    vista->addWidget(FPagina);
    FTotal = new QLabel(T(" de %1 ").arg(FPagina->maximum()), vista);
    FTotal->setObjectName(T("LblTotal"));
    vista->addWidget(FTotal);
    accion(vista, "ActSiguiente", T("Siguiente"), QKeySequence(Qt::Key_PageDown), [this] { IrAPagina(PaginaActual() + 1); });
    accion(vista, "ActUltima", T("Última"), QKeySequence(Qt::CTRL | Qt::Key_End), [this] { IrAPagina(int(FRpt.Paginas().size())); });

    FLienzo = new TLienzoReporte(FRpt);
    FDesplazable = new QScrollArea(this);
    FDesplazable->setObjectName(T("SclPaginas"));
    // The scroll area takes ownership of the canvas, which was created without a parent.
    FDesplazable->setWidget(FLienzo);
    FDesplazable->setAlignment(Qt::AlignHCenter);
    FDesplazable->setBackgroundRole(QPalette::Dark);
    FDesplazable->verticalScrollBar()->setSingleStep(20);
    FEstado = new QLabel(this);
    FEstado->setObjectName(T("LblEstado"));
    FEstado->setContentsMargins(6, 0, 6, 0);

    auto *caja = new QVBoxLayout(this);
    caja->setContentsMargins(0, 0, 0, 4);
    caja->setSpacing(2);
    caja->addWidget(documento);
    caja->addWidget(vista);
    caja->addWidget(FDesplazable, 1);
    caja->addWidget(FEstado);

    // The activated signal comes only from a choice by the user, not from aplicarZoom selecting an
    // entry.
    connect(FZoom, &QComboBox::activated, this, [this](int i) { zoomDeLista(i); });
    connect(FPagina, &QSpinBox::valueChanged, this, [this](int n) {
        if (n != PaginaActual())
            IrAPagina(n);
    });
    // Any scrolling, by wheel, bar or code, brings the page box up to date.
    connect(FDesplazable->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { actualizarPagina(); });
    connect(FBuscar, &QLineEdit::textChanged, this, [this] { FEstado->clear(); });

    // Room for a whole page width at 100 %, within the screen.
    QSize tam(qRound(TRptErrores::AnchoPagina * FLienzo->PxPorMm()) + 80, 900);
    // Takes at most 90 % of the available screen: with 768 pixels of height, the 900 asked for
    // become 691.
    if (const QScreen *s = screen())
        tam = tam.boundedTo(s->availableSize() * 0.9);
    resize(tam);
}

int TFrmVistaReporte::PaginaActual() const
{
    // The page under the middle of the view, so that a last page that cannot scroll to the top counts too.
    return FLienzo->PaginaEn(FDesplazable->verticalScrollBar()->value() + FDesplazable->viewport()->height() / 2) + 1;
}

// Out-of-range numbers are clamped, so the previous and next buttons can pass the current page
// minus or plus one unchecked.
void TFrmVistaReporte::IrAPagina(int pInPagina)
{
    const int n = std::clamp(pInPagina, 1, std::max(1, int(FRpt.Paginas().size())));
    // Leaves the gap above the page in view: page 1 scrolls to 0 and, at 96 dpi and 100 %, page 2
    // to 1068.
    FDesplazable->verticalScrollBar()->setValue(FLienzo->RectPagina(n - 1).top() - TLienzoReporte::Separacion);
    // Needed even though scrolling updates the box: when the bar cannot move it sends no signal,
    // and the box would keep a typed number that is not the page shown.
    actualizarPagina();
}

void TFrmVistaReporte::actualizarPagina()
{
    // Keeps the box's own handler from answering a scroll with a jump to a page.
    const QSignalBlocker bloqueo(FPagina);
    FPagina->setValue(PaginaActual());
}

void TFrmVistaReporte::aplicarZoom(double pZoom)
{
    // Read before the canvas changes size, since the same scroll position then falls on another
    // page.
    const int pagina = PaginaActual();
    FLienzo->SetZoom(pZoom);
    // Uses the zoom after clamping, not the one asked for.
    const int porciento = qRound(FLienzo->Zoom() * 100);
    const QSignalBlocker bloqueo(FZoom);
    // A zoom that is not on the list shows as the list's empty text.
    FZoom->setPlaceholderText(T("%1 %").arg(porciento));
    // A fit choice is looked up by its code, otherwise by percentage. An unlisted value such as
    // 110 gives index -1, which leaves nothing selected and shows the placeholder.
    FZoom->setCurrentIndex(FZoom->findData(FAjuste ? FAjuste : porciento));
    IrAPagina(pagina);
}

void TFrmVistaReporte::SetZoomPorciento(int pInPorciento)
{
    FAjuste = 0;
    const QSize vista = FDesplazable->viewport()->size();
    const double pxPorMm100 = FLienzo->logicalDpiX() / 25.4;
    const double anchoPagina = TRptErrores::AnchoPagina * pxPorMm100;
    const double altoPagina = TRptErrores::AltoPagina * pxPorMm100;
    if (pInPorciento == AnchoDePagina || pInPorciento == PaginaCompleta) {
        // Set before aplicarZoom, which reads it to select the list entry.
        FAjuste = pInPorciento;
        // At 96 dpi a view of 840 by 924 pixels gives (840 - 24) / 816 = 1 by width and (924 - 24)
        // / 1056 = 0.85 by height; the whole page takes the smaller.
        const double porAncho = (vista.width() - 2 * TLienzoReporte::Separacion) / anchoPagina;
        const double porAlto = (vista.height() - 2 * TLienzoReporte::Separacion) / altoPagina;
        aplicarZoom(pInPorciento == AnchoDePagina ? porAncho : std::min(porAncho, porAlto));
        return;
    }
    aplicarZoom(pInPorciento / 100.0);
}

void TFrmVistaReporte::zoomDeLista(int pInIndice)
{
    if (pInIndice >= 0)
        SetZoomPorciento(FZoom->itemData(pInIndice).toInt());
}

void TFrmVistaReporte::pasoDeZoom(int pInPaso)
{
    const int actual = qRound(FLienzo->Zoom() * 100);
    int elegido = pInPaso > 0 ? Porcientos[std::size(Porcientos) - 1] : Porcientos[0];
    // Going up, the first larger entry wins; going down, the last smaller one does. From 110, up
    // gives 125 and down gives 100; from 400, up stays at 400. The step also ends a fit choice.
    for (int p : Porcientos) {
        if (pInPaso > 0 && p > actual) {
            elegido = p;
            break;
        }
        if (pInPaso < 0 && p < actual)
            elegido = p;
    }
    SetZoomPorciento(elegido);
}

void TFrmVistaReporte::resizeEvent(QResizeEvent *pEvento)
{
    QDialog::resizeEvent(pEvento);
    // A fit choice is worked out again for the new size; a fixed percentage stays.
    if (FAjuste)
        SetZoomPorciento(FAjuste);
}

bool TFrmVistaReporte::BuscarSiguiente()
{
    const QString texto = FBuscar->text();
    if (texto.isEmpty())
        return false;
    // The pages are searched only when the text changes; repeated calls walk the stored matches.
    // Their frames are in millimetres, so zooming does not make them stale.
    if (texto != FBuscado) {
        FBuscado = texto;
        FCoincidencias = FRpt.Buscar(texto);
        FSiguiente = 0;
    }
    if (FCoincidencias.isEmpty()) {
        FLienzo->Marcar(-1, {});
        FEstado->setText(T("No se encontró «%1».").arg(texto));
        return false;
    }
    // With three matches the fourth call finds FSiguiente at 3, goes back to 0 and shows the first
    // match again, with the notice instead of the count.
    if (FSiguiente >= FCoincidencias.size()) {
        FSiguiente = 0;
        FEstado->setText(T("Se llegó al final del reporte; la búsqueda sigue desde el principio."));
    } else {
        FEstado->setText(T("Coincidencia %1 de %2.").arg(FSiguiente + 1).arg(FCoincidencias.size()));
    }
    const TCoincidenciaRpt &c = FCoincidencias[FSiguiente++];
    FLienzo->Marcar(c.Pagina, c.Marco);
    const QRect r = FLienzo->RectCoincidencia(c);
    // The margins are half the match plus some space, so the whole match comes into view and not
    // just its centre.
    FDesplazable->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 40, r.height() / 2 + 60);
    actualizarPagina();
    return true;
}

QPrinter &TFrmVistaReporte::impresora()
{
    // Created on first use and then kept, so choices made in the print or page dialog hold for
    // later prints from this window.
    if (!FImpresora) {
        // The system's default printer, on the report's paper and margins.
        FImpresora = std::make_unique<QPrinter>(QPrinter::HighResolution);
        const double m = TRptErrores::Margen;
        FImpresora->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(m, m, m, m),
                                              QPageLayout::Millimeter));
    }
    return *FImpresora;
}

void TFrmVistaReporte::imprimir()
{
    // impresora() also fills FImpresora, which is dereferenced below once the dialog has written
    // the user's choices into it.
    QPrintDialog dialogo(&impresora(), this);
    dialogo.setWindowTitle(T("Imprimir"));
    if (dialogo.exec() != QDialog::Accepted)
        return;
    // Errors end here as a message, because an exception must not pass through Qt's event
    // handling.
    try {
        FRpt.Imprimir(*FImpresora);
    } catch (const std::exception &e) {
        QMessageBox::critical(this, T("Imprimir"), rtl::MensajeDe(e));
    }
}

void TFrmVistaReporte::configurarPagina()
{
    QPrinter &p = impresora();
    // Qt's page set-up serves only a printer of the system; without one Qt falls back on its PDF writer.
    if (p.outputFormat() != QPrinter::NativeFormat) {
        QMessageBox::information(this, T("Configurar página"),
                                 T("No hay una impresora instalada en este equipo: no hay página que configurar. El reporte "
                                   "va en papel carta, vertical, con márgenes de %1 mm; puede guardarlo con «Exportar a PDF».")
                                     .arg(TRptErrores::Margen));
        return;
    }
    QPageSetupDialog dialogo(&p, this);
    dialogo.setWindowTitle(T("Configurar página"));
    // The result is not needed: accepting writes the settings into the printer itself.
    dialogo.exec();
}

bool TFrmVistaReporte::ExportarPdf(const QString &pStRuta)
{
    try {
        // Raises when writing fails, so the success text below is set only for a finished file.
        FRpt.ExportarPdf(pStRuta);
        FEstado->setText(T("Reporte exportado a %1.").arg(QDir::toNativeSeparators(pStRuta)));
        return true;
    } catch (const std::exception &e) {
        QMessageBox::critical(this, T("Exportar a PDF"), rtl::MensajeDe(e));
        return false;
    }
}

void TFrmVistaReporte::exportar()
{
    // The export replaces an existing file without asking, as the report's PDF settings say.
    QString ruta = QFileDialog::getSaveFileName(this, T("Exportar a PDF"), QDir::home().filePath(T("ReporteErrores.pdf")),
                                                T("Archivos PDF (*.pdf)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (ruta.isEmpty())
        return;
    // A typed "informe" becomes "informe.pdf", while "INFORME.PDF" stays as it is.
    if (!ruta.endsWith(T(".pdf"), Qt::CaseInsensitive))
        ruta += T(".pdf");
    ExportarPdf(ruta);
}

void TVistaQtReporte::Mostrar(TRptErrores &pRpt)
{
    TFrmVistaReporte ventana(pRpt, FPadre);
    FVentana = &ventana;
    // Declared after the window, so it runs before the window is destroyed, also when an exception
    // leaves exec; Ventana() then never returns a dead window.
    const auto soltar = qScopeGuard([this] { FVentana = nullptr; });
    ventana.exec();
}
