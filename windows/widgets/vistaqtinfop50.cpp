/*
 * Shows a process window as a fixed-size Qt dialog of three stacked bands: texts, statistics with
 * the gauge, and buttons. The constructor builds the widgets once, at fixed places inside each
 * band, while layouts stack the bands so that hiding one moves the others up. Button clicks and
 * the title-bar close go to the attached model, which decides what they do. Pintar carries the
 * state the other way, from the model into the widgets, and sizes the window to match.
 */
#include "windows/widgets/vistaqtinfop50.h"

#include "platform/core/text.h"
#include "windows/frminfop50.h"
#include "windows/widgets/gaugebarra.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A message longer than the label's two lines ends in "…" on the second; the label's tooltip has it whole.
QString EnDosLineas(const QString &pStTexto, const QFont &pFuente, int pInAncho)
{
    // The text is laid out off screen with the label's font, width and word wrapping, to learn
    // where its second line begins and whether there is a third.
    QTextLayout capa(pStTexto, pFuente);
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WordWrap);
    capa.setTextOption(opcion);
    capa.beginLayout();
    int inicioSegunda = -1;
    bool sobra = false;
    for (int n = 0;; ++n) {
        QTextLine linea = capa.createLine();
        if (!linea.isValid())
            break;
        // The width has to be set before the next createLine, because it fixes how much text this
        // line takes and so where the following one starts.
        linea.setLineWidth(pInAncho);
        if (n == 1)
            inicioSegunda = linea.textStart();
        // A third line is proof enough that the text does not fit, so the rest of a long message
        // is not laid out.
        if (n == 2) {
            sobra = true;
            break;
        }
    }
    capa.endLayout();
    if (!sobra)
        return pStTexto;
    // The first line stays as it is and everything from the second on is shortened to one label
    // width. inicioSegunda is valid here, since a third line is reached only after the second has
    // set it.
    return pStTexto.left(inicioSegunda) + QFontMetrics(pFuente).elidedText(pStTexto.mid(inicioSegunda), Qt::ElideRight, pInAncho);
}

QFrame *Panel(const char *pNombre, int pInAlto, QWidget *pPadre)
{
    auto *p = new QFrame(pPadre);
    p->setObjectName(QString::fromLatin1(pNombre));
    p->setFrameShape(QFrame::NoFrame);
    p->setFixedHeight(pInAlto);
    return p;
}

// The label is placed by hand in its parent's coordinates. Without a width it takes the size of
// its text, which Valor relies on to find where a caption ends.
QLabel *Etiqueta(const char *pNombre, const QString &pStTexto, QWidget *pPadre, int x, int y, int pInAncho = 0, int pInAlto = 13)
{
    auto *l = new QLabel(pPadre);
    l->setObjectName(QString::fromLatin1(pNombre));
    l->setTextFormat(Qt::PlainText); // item names and messages come from data
    l->setText(pStTexto);
    l->move(x, y);
    if (pInAncho > 0)
        l->resize(pInAncho, pInAlto);
    else
        l->adjustSize();
    return l;
}

// A value label right of its caption: at its design place, or further right when the
// platform's font makes the caption wider than the design's; its right edge stays.
QLabel *Valor(const char *pNombre, const QLabel *pTitulo, int x, int y, int pInAncho, int pInAlto = 13)
{
    // For x 120 and width 377 the right edge is 497. A caption whose right side is at 130 moves
    // the start to 136 and leaves a width of 361.
    const int desde = std::max(x, pTitulo->geometry().right() + 6);
    // The name doubles as the first text, until Pintar writes the real value.
    return Etiqueta(pNombre, QString::fromLatin1(pNombre), pTitulo->parentWidget(), desde, y, x + pInAncho - desde, pInAlto);
}

QToolButton *Boton(const char *pNombre, const QString &pStTexto, QStyle::StandardPixmap pIcono, QWidget *pPadre, int x)
{
    auto *b = new QToolButton(pPadre);
    b->setObjectName(QString::fromLatin1(pNombre));
    b->setText(pStTexto);
    b->setIcon(pPadre->style()->standardIcon(pIcono));
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setGeometry(x, 4, 120, 23);
    return b;
}

} // namespace

TVistaQtInfoP50::TVistaQtInfoP50(QWidget *pPadre, int pInIntervaloMs)
    : TVistaQt(pPadre, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint, pInIntervaloMs)
{
    setObjectName(QStringLiteral("FrmInfoP50"));
    setWindowTitle(rtl::T("Información del Proceso"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(TFrmInfoP50::AnchoVentana, TFrmInfoP50::AltoVentanaDiseno);

    PSuperior = Panel("PSuperior", TFrmInfoP50::AltoPSuperior, this);
    LNombreItemActual = Etiqueta("LNombreItemActual", QStringLiteral("LNombreItemActual"), PSuperior, 8, 6, 331);
    LItemActual = Etiqueta("LItemActual", QStringLiteral("LItemActual"), PSuperior, 362, 6, 137);
    LItemActual->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont negrita = LItemActual->font();
    negrita.setBold(true);
    LItemActual->setFont(negrita);
    QPalette azulMarino = LItemActual->palette();
    azulMarino.setColor(QPalette::WindowText, QColor(0, 0, 128));
    LItemActual->setPalette(azulMarino);
    const QLabel *lMensaje = Etiqueta("LMensaje", QStringLiteral("Mensaje del Proceso:"), PSuperior, 8, 24);
    LMensajeDelProceso = Valor("LMensajeDelProceso", lMensaje, 120, 24, 377);
    const QLabel *lUltimo = Etiqueta("LUltimo", QStringLiteral("Ultimo Error:"), PSuperior, 8, 42);
    // Two whole lines, descenders included, before the next row at 70.
    LUltimoError = Valor("LUltimoError", lUltimo, 80, 42, 417, std::min(28, std::max(25, 2 * lUltimo->fontMetrics().lineSpacing())));
    // The wrapping has to agree with EnDosLineas, which cuts the message for word wrap at this
    // label's width.
    LUltimoError->setWordWrap(true);
    LUltimoError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QLabel *lErrores = Etiqueta("LErrores", rtl::T("Número de errores producidos:"), PSuperior, 8, 70);
    LNumeroDeErroresProducidos = Valor("LNumeroDeErroresProducidos", lErrores, 160, 70, 150);

    GBTiempos = new QGroupBox(rtl::T(" Estadísticas "), this);
    GBTiempos->setObjectName(QStringLiteral("GBTiempos"));
    GBTiempos->setFixedHeight(TFrmInfoP50::AltoGBTiemposDiseno);
    PSuperior1 = Panel("PSuperior1", TFrmInfoP50::AltoPSuperior1, GBTiempos);
    const QLabel *lUltimoT = Etiqueta("LUltimoT", QStringLiteral("Ultimo tiempo Registrado:"), PSuperior1, 8, 6);
    LUltimoTiempo = Valor("LUltimoTiempo", lUltimoT, 132, 6, 129);
    // The second pair starts where the first value's text may end.
    const QLabel *lTmpTrn = Etiqueta("LTmpTrn", QStringLiteral("Tiempo Transcurrido:"), PSuperior1,
                                     std::max(262, LUltimoTiempo->x() + LUltimoTiempo->fontMetrics().horizontalAdvance(QStringLiteral("59m:59s:999ms")) + 8), 6);
    // However far its caption has moved, this value still ends at 358 + 137 = 495.
    LTiempoTranscurrido = Valor("LTiempoTranscurrido", lTmpTrn, 358, 6, 137);
    PInferior1 = Panel("PInferior1", 17, GBTiempos);
    GBarraDeAvance = new TGaugeBarra(PInferior1);
    GBarraDeAvance->setObjectName(QStringLiteral("GBarraDeAvance"));
    GBarraDeAvance->setGeometry(0, 3, 493, 11);
    // An empty gauge, 0 of 100, until the first Pintar.
    GBarraDeAvance->Asignar(100, 0, 0, TGaugeBarra::DesdeEmpaquetado(TFrmInfoP50::ColorLima));
    auto *enGrupo = new QVBoxLayout(GBTiempos);
    enGrupo->setContentsMargins(3, 0, 3, 0);
    enGrupo->setSpacing(0);
    enGrupo->addWidget(PSuperior1);
    enGrupo->addWidget(PInferior1);

    PInferior = Panel("PInferior", 31, this);
    SBVerDetalles = Boton("SBVerDetalles", QStringLiteral("&Ver Detalles"), QStyle::SP_FileDialogDetailedView, PInferior, 8);
    BDetenerProceso = Boton("BDetenerProceso", QStringLiteral("Detener Proceso"), QStyle::SP_BrowserStop, PInferior, 193);
    BSalir = Boton("BSalir", QStringLiteral("&Salir"), QStyle::SP_DialogCloseButton, PInferior, 379);

    // With no margins or spacing the window needs just the sum of the visible bands' heights; the
    // stretch at the end takes up any surplus, so the bands stay together at the top.
    auto *bandas = new QVBoxLayout(this);
    bandas->setContentsMargins(0, 0, 0, 0);
    bandas->setSpacing(0);
    bandas->addWidget(PSuperior);
    bandas->addWidget(GBTiempos);
    bandas->addWidget(PInferior);
    bandas->addStretch();

    // The model is looked up at each click instead of being captured, because it may be detached
    // or replaced while the window lives; without one the click does nothing.
    connect(SBVerDetalles, &QToolButton::clicked, this, [this] {
        if (TFrmInfoP50 *m = Modelo())
            m->SBVerDetallesClick();
    });
    connect(BDetenerProceso, &QToolButton::clicked, this, [this] {
        if (TFrmInfoP50 *m = Modelo())
            m->BDetenerProcesoClick();
    });
    connect(BSalir, &QToolButton::clicked, this, [this] {
        if (TFrmInfoP50 *m = Modelo())
            m->BSalirClick();
    });
}

TVistaQtInfoP50::~TVistaQtInfoP50() = default;

void TVistaQtInfoP50::closeEvent(QCloseEvent *pEvento)
{
    // During the run the title-bar close is the stop button, and the window stays: it is the
    // run's only stop. Once the run is over it hides the window as the exit button does.
    TFrmInfoP50 *m = Modelo();
    // Cerrar may hide the window, so Visible is read again below, and that second answer decides
    // whether the close event is accepted. With no model attached the event is accepted.
    if (m && m->Visible())
        m->Cerrar();
    if (m && m->Visible())
        pEvento->ignore();
    else
        pEvento->accept();
}

// Copies the whole state on every call, so it does not matter how many changes were skipped since
// the last one.
void TVistaQtInfoP50::Pintar(const TFrmInfoP50 &m)
{
    LNombreItemActual->setText(m.LNombreItemActual());
    // A wait has nothing to count yet.
    LItemActual->setText(m.GaugeOcupado() ? QString() : m.LItemActual());
    LMensajeDelProceso->setText(m.LMensajeDelProceso());
    // Shortened again on each paint from the model's full text, never from what the label already
    // holds.
    LUltimoError->setText(EnDosLineas(m.LUltimoError(), LUltimoError->font(), LUltimoError->width()));
    LUltimoError->setToolTip(m.LUltimoError());
    LNumeroDeErroresProducidos->setText(m.LNumeroDeErroresProducidos());
    LUltimoTiempo->setText(m.LUltimoTiempo());
    LTiempoTranscurrido->setText(m.LTiempoTranscurrido());
    // The gauge keeps its busy mode as a maximum of -1, so the first Asignar with a real maximum
    // brings the percentage back.
    if (m.GaugeOcupado())
        GBarraDeAvance->AsignarOcupado(m.PasoOcupado(), TGaugeBarra::DesdeEmpaquetado(m.GaugeColor()));
    else
        GBarraDeAvance->Asignar(m.GaugeMaximo(), m.GaugeValor(), m.GaugePorcentaje(), TGaugeBarra::DesdeEmpaquetado(m.GaugeColor()));
    BSalir->setEnabled(m.BSalirHabilitado());
    BDetenerProceso->setEnabled(m.BDetenerProcesoHabilitado());

    // Both detail panels follow the same flag. The heights set below come from the model and must
    // change along with it, or the window would keep empty space or cut off the buttons.
    PSuperior->setVisible(m.VerDetalles());
    PSuperior1->setVisible(m.VerDetalles());
    GBTiempos->setFixedHeight(m.AltoGBTiempos());
    setFixedSize(TFrmInfoP50::AnchoVentana, m.AltoVentana());
}
