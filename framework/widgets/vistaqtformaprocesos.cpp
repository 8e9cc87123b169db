/*
 * Builds the stacked bands of a process form, copies the model's state onto them in Pintar and
 * sends the user's clicks back to the model. The model in turn asks this class for its dialogs,
 * which run modally and return the answer. A derived view fills the scroll box, adds its buttons,
 * fixes the tab order and finally calls Enganchar, which ties everything to the model. The model
 * is held by reference and must outlive the view, whose destructor still calls it.
 */
#include "framework/widgets/vistaqtformaprocesos.h"

#include "framework/widgets/vistaqtqnotas.h"
#include "platform/core/text.h"
#include "platform/core/traduccionqt.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using rtl::T;

namespace {

// A height of 0 in the model leaves the size to the layout; a bevel other than none or lowered is
// drawn raised.
QFrame *Panel(const QString &pStNombre, const TPanel &pModelo, QWidget *pPadre)
{
    auto *p = new QFrame(pPadre);
    p->setObjectName(pStNombre);
    p->setFrameShape(pModelo.BevelOuter == TBevelCut::bvNone ? QFrame::NoFrame : QFrame::Panel);
    p->setFrameShadow(pModelo.BevelOuter == TBevelCut::bvLowered ? QFrame::Sunken : QFrame::Raised);
    if (pModelo.Height > 0)
        p->setFixedHeight(pModelo.Height);
    return p;
}

QPixmap Logo()
{
    QPixmap p(96, 29);
    p.fill(QColor(0, 0, 128));
    QPainter pintor(&p);
    QFont letra(QStringLiteral("MS Sans Serif"));
    letra.setPixelSize(16);
    letra.setBold(true);
    pintor.setFont(letra);
    pintor.setPen(Qt::white);
    pintor.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("Quelma"));
    return p;
}

// An unknown glyph name gives a null icon, so the button shows only its text.
QIcon Icono(const QString &pStGlyph, const QStyle *pEstilo)
{
    if (pStGlyph == u"aceptar")
        return pEstilo->standardIcon(QStyle::SP_DialogApplyButton);
    if (pStGlyph == u"error")
        return pEstilo->standardIcon(QStyle::SP_MessageBoxCritical);
    if (pStGlyph == u"seleccionar")
        return pEstilo->standardIcon(QStyle::SP_FileDialogContentsView);
    return {};
}

QPushButton *Boton(const QString &pStNombre, QWidget *pPadre)
{
    auto *b = new QPushButton(pPadre);
    b->setObjectName(pStNombre);
    b->setIconSize(QSize(16, 16));
    b->setMinimumWidth(90);
    return b;
}

} // namespace

// Only builds and connects the widgets; painting and attaching come later. The interval of 0 makes
// each Actualizar redraw at once, so the trailing timer is never armed.
TVistaQtFormaProcesos::TVistaQtFormaProcesos(TFrmFormaProcesos &pModelo, QWidget *pPadre)
    : TVistaQt(pPadre, Qt::Window, 0), FForma(pModelo), FVistaQbe(this)
{
    // Qt's own dialogs in Spanish, also in a host that did not ask for it.
    rtl::TraducirQt();
    setObjectName(pModelo.Name);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    PnlMenu = Panel(pModelo.PnlMenu.Name, pModelo.PnlMenu, this);
    NotasQuelma = new TVistaQtQNotas(PnlMenu);
    auto *lblEmpresa = new QLabel(QStringLiteral("E&mpresa:"), PnlMenu);
    cmbEmpresa = new QComboBox(PnlMenu);
    cmbEmpresa->setObjectName(pModelo.cmbEmpresa.Name);
    // Wide when there is room; narrow, so that a small host need not scroll the whole form.
    cmbEmpresa->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbEmpresa->setMinimumContentsLength(12);
    cmbEmpresa->setMinimumWidth(140);
    cmbEmpresa->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cmbEmpresa->setMaximumWidth(260);
    // The buddy gives the label's ampersand its effect: Alt+M moves the focus to the company list.
    lblEmpresa->setBuddy(cmbEmpresa);
    ImgLogo = new QLabel(PnlMenu);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgLogo->setPixmap(Logo());
    auto *menu = new QHBoxLayout(PnlMenu);
    menu->setContentsMargins(8, 4, 6, 4);
    menu->addWidget(NotasQuelma);
    menu->addStretch();
    menu->addWidget(lblEmpresa);
    menu->addWidget(cmbEmpresa);
    menu->addSpacing(12);
    menu->addWidget(ImgLogo);

    PnlPrincipal = Panel(pModelo.PnlPrincipal.Name, pModelo.PnlPrincipal, this);
    ScbPrincipal = new QScrollArea(PnlPrincipal);
    ScbPrincipal->setObjectName(QStringLiteral("ScbPrincipal"));
    ScbPrincipal->setFrameShape(QFrame::NoFrame);
    ScbPrincipal->setFocusPolicy(Qt::NoFocus);
    // Makes the content follow the size of the scroll area, with scroll bars only when its minimum
    // does not fit.
    ScbPrincipal->setWidgetResizable(true);
    FContenido = new QWidget;
    FContenido->setObjectName(QStringLiteral("ScbContenido"));
    ScbPrincipal->setWidget(FContenido);
    auto *principal = new QVBoxLayout(PnlPrincipal);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->addWidget(ScbPrincipal);

    PnlBotones = Panel(pModelo.PnlBotones.Name, pModelo.PnlBotones, this);
    QMDBQbe1 = Boton(pModelo.QMDBQbe1.Name, PnlBotones);
    QMDBQbe1->setIcon(Icono(QStringLiteral("seleccionar"), style()));
    BitBtnAcepta = Boton(pModelo.BitBtnAcepta.Name, PnlBotones);
    FBotones = new QHBoxLayout(PnlBotones);
    FBotones->setContentsMargins(8, 6, 8, 6);
    // The stretch comes first, which pushes the buttons to the right edge.
    FBotones->addStretch();
    FBotones->addWidget(QMDBQbe1);
    FBotones->addWidget(BitBtnAcepta);

    PnlBarraProgreso = Panel(pModelo.PnlBarraProgreso.Name, pModelo.PnlBarraProgreso, this);
    BarraProgreso = new QProgressBar(PnlBarraProgreso);
    BarraProgreso->setObjectName(QStringLiteral("BarraProgreso"));
    BarraProgreso->setTextVisible(false);
    auto *barra = new QVBoxLayout(PnlBarraProgreso);
    barra->setContentsMargins(2, 2, 2, 2);
    barra->addWidget(BarraProgreso);

    PnlEstado = new QLabel(this);
    PnlEstado->setObjectName(pModelo.PnlEstado.Name);
    PnlEstado->setTextFormat(Qt::PlainText);
    PnlEstado->setFrameShape(QFrame::Panel);
    PnlEstado->setFrameShadow(QFrame::Sunken);
    // The design's height may be too low for the font in use: with 17 in the model and a font 16
    // pixels high, the panel gets 20.
    PnlEstado->setFixedHeight(std::max(pModelo.PnlEstado.Height, fontMetrics().height() + 4));
    PnlEstado->setContentsMargins(4, 0, 4, 0);

    auto *bandas = new QVBoxLayout(this);
    bandas->setContentsMargins(0, 0, 0, 0);
    bandas->setSpacing(0);
    bandas->addWidget(PnlMenu);
    // The only band with a stretch factor, so it takes the height the others leave over.
    bandas->addWidget(PnlPrincipal, 1);
    bandas->addWidget(PnlBotones);
    bandas->addWidget(PnlBarraProgreso);
    bandas->addWidget(PnlEstado);

    // The activated signal comes only from the user's choice, not from setCurrentIndex, so the
    // repaint below cannot call ElegirEmpresa again.
    connect(cmbEmpresa, &QComboBox::activated, this, [this](int i) {
        FForma.ElegirEmpresa(i);
        Pintar(FForma); // a refused change puts the list back
    });
    connect(QMDBQbe1, &QPushButton::clicked, this, [this] { FForma.PulsarSeleccion(); });
    connect(BitBtnAcepta, &QPushButton::clicked, this, [this] { FForma.Pulsar(FForma.BitBtnAcepta); });
}

// Each link is cut only if it still points here, so that another view attached in the meantime
// keeps its own. The base class destructor then detaches the view itself.
TVistaQtFormaProcesos::~TVistaQtFormaProcesos()
{
    if (FForma.Dialogos() == this)
        FForma.AsignarDialogos(nullptr);
    if (FForma.QMDBQbe1.Vista() == &FVistaQbe)
        FForma.QMDBQbe1.AsignarVista(nullptr);
}

// Has to wait for the most derived constructor: Pintar is virtual, and until then a call would not
// reach the derived override or would find its widgets unbuilt. The view goes last, when the
// dialogs are already in place.
void TVistaQtFormaProcesos::Enganchar()
{
    FForma.QMDBQbe1.AsignarVista(&FVistaQbe);
    FForma.AsignarDialogos(this);
    FForma.AsignarVista(this);
}

// The button is also remembered for OrdenTabulacion, which must therefore be called after the
// buttons are added; a later one would stay out of its chain.
void TVistaQtFormaProcesos::AgregarBoton(QPushButton *pBoton)
{
    pBoton->setParent(PnlBotones);
    FBotones->addWidget(pBoton);
    FAgregados << pBoton;
}

void TVistaQtFormaProcesos::AgregarBotonTrasSeleccion(QPushButton *pBoton)
{
    pBoton->setParent(PnlBotones);
    // The layout's stretch is item 0 and the selection button item 1, so the new button goes in at
    // 2, before Accept.
    FBotones->insertWidget(FBotones->indexOf(QMDBQbe1) + 1, pBoton);
    FTrasSeleccion << pBoton;
}

void TVistaQtFormaProcesos::OrdenTabulacion(const QList<QWidget *> &pCampos, const QList<QWidget *> &pDespues)
{
    // The work's order: the fields, the selection, Accept and the buttons after it; then the rest.
    QList<QWidget *> orden = pCampos;
    orden << QMDBQbe1;
    for (QPushButton *b : std::as_const(FTrasSeleccion))
        orden << b;
    orden << BitBtnAcepta;
    for (QPushButton *b : std::as_const(FAgregados))
        orden << b;
    orden << pDespues << cmbEmpresa;
    // Qt links tab stops in pairs, so a list of 5 widgets needs 4 calls, each starting where the
    // previous one ended.
    for (qsizetype i = 0; i + 1 < orden.size(); ++i)
        setTabOrder(orden[i], orden[i + 1]);
    if (!pCampos.isEmpty())
        setFocusProxy(pCampos.constFirst());
}

// Runs at every repaint, so the icon is set only while the button has none, which keeps one given
// in code, and the font and its colour only while the family differs from the model's.
void TVistaQtFormaProcesos::PintarBoton(QPushButton &pBoton, const TBoton &pModelo, bool pBoEnProceso)
{
    pBoton.setText(pModelo.Caption);
    pBoton.setEnabled(pModelo.Enabled && !pBoEnProceso);
    pBoton.setToolTip(pModelo.Hint);
    if (pBoton.icon().isNull() && !pModelo.Glyph.isEmpty())
        pBoton.setIcon(Icono(pModelo.Glyph, pBoton.style()));
    if (!pModelo.Font.Nombre.isEmpty() && pBoton.font().family() != pModelo.Font.Nombre) {
        QFont letra(pModelo.Font.Nombre);
        if (pModelo.Font.AltoPixeles > 0)
            letra.setPixelSize(pModelo.Font.AltoPixeles);
        pBoton.setFont(letra);
        QPalette p = pBoton.palette();
        // Red is in the low byte, then green, then blue: 0x0000FF gives (255, 0, 0), red, and
        // 0x800000 gives (0, 0, 128), dark blue.
        const int c = pModelo.Font.Color;
        // A disabled button keeps the palette's grey.
        for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            p.setColor(g, QPalette::ButtonText, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        pBoton.setPalette(p);
    }
}

// Must stand being called at any moment, since each change of the model may lead here: it reads
// the model, touches only widgets and leaves alone what the user may have altered, such as the
// window's size.
void TVistaQtFormaProcesos::Pintar(const TFrmFormaProcesos &m)
{
    setWindowTitle(m.Caption);
    // The host's sizes; never below what the layout needs to show its texts.
    const QSize tamano(m.ClientWidth, m.ClientHeight);
    // Compared with the model's last size, not the window's: a window the user has stretched keeps
    // its size until the model asks for another one.
    if (tamano != FTamano) {
        FTamano = tamano;
        resize(tamano.expandedTo(minimumSizeHint()));
    }
    NotasQuelma->Pintar(m.NotasQuelma);

    QStringList empresas;
    for (const TEmpresaSelector &e : m.cmbEmpresa.Items)
        empresas << QStringLiteral("%1 - %2").arg(e.Codigo).arg(e.Nombre);
    {
        // Clearing and refilling move the current index, and the blocker keeps those moves from
        // being signalled. The list is rebuilt only when its texts changed, but the index is set
        // every time, which is what undoes a refused choice.
        const QSignalBlocker bloqueo(cmbEmpresa);
        if (empresas != FEmpresas) {
            FEmpresas = empresas;
            cmbEmpresa->clear();
            cmbEmpresa->addItems(empresas);
        }
        cmbEmpresa->setCurrentIndex(m.cmbEmpresa.ItemIndex);
    }
    // Neither a run in progress nor an empty list leaves anything to choose.
    cmbEmpresa->setEnabled(!m.EnProceso() && !empresas.isEmpty());

    PnlMenu->setVisible(m.PnlMenu.Visible);
    PnlPrincipal->setVisible(m.PnlPrincipal.Visible);
    PnlBotones->setVisible(m.PnlBotones.Visible);
    PnlBarraProgreso->setVisible(m.PnlBarraProgreso.Visible);
    // Not a plain copy of the model's Visible like the bands above: it also depends on whether the
    // form is a window.
    pintarEstado();
    PnlEstado->setText(m.PnlEstado.Caption);

    QMDBQbe1->setText(m.QMDBQbe1.Caption);
    QMDBQbe1->setEnabled(m.QMDBQbe1.Enabled && !m.EnProceso());
    PintarBoton(*BitBtnAcepta, m.BitBtnAcepta, m.EnProceso());
}

void TVistaQtFormaProcesos::pintarEstado()
{
    // Embedded in a host, the host's status bar already names the user and the company.
    PnlEstado->setVisible(FForma.PnlEstado.Visible && isWindow());
}

bool TVistaQtFormaProcesos::event(QEvent *pEvento)
{
    // Being placed in a host or taken out of it changes the answer of isWindow without any change
    // in the model, so no repaint would follow by itself.
    if (pEvento->type() == QEvent::ParentChange)
        pintarEstado();
    return TVistaQt::event(pEvento);
}

void TVistaQtFormaProcesos::closeEvent(QCloseEvent *pEvento)
{
    // The model is inside one of its handlers: closing now would pull the form from under it.
    if (FForma.Ocupada())
        pEvento->ignore();
    else
        pEvento->accept();
}

// Returns false on cancel and leaves the model's dialog as it was; on acceptance it writes the
// chosen path there and remembers its folder under the dialog's name.
bool TVistaQtFormaProcesos::Guardar(TDialogoGuardar &d)
{
    // The folder of the last file saved, else the design's, else the home folder.
    const QString ultima = FUltimasCarpetas.value(d.Name);
    const QString carpeta = !ultima.isEmpty() && QDir(ultima).exists() ? ultima
                            : QDir(d.InitialDir).exists()               ? d.InitialDir
                                                                        : QDir::homePath();
    QFileDialog dialogo(this, d.Title.isEmpty() ? T("Guardar como") : d.Title, carpeta);
    dialogo.setObjectName(d.Name);
    // Qt's own dialog rather than the platform's, so that the translation loaded in the
    // constructor reaches it.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setNameFilters(d.FiltrosNombre());
    // Added when the user types a name without an extension: "informe" with the suffix "txt" is
    // returned as "informe.txt".
    dialogo.setDefaultSuffix(d.ExtensionSinPunto());
    dialogo.selectFile(d.FileName);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return false;
    d.FileName = QDir::toNativeSeparators(dialogo.selectedFiles().constFirst());
    // Taken from the path as Qt returned it, with forward slashes, not from the converted
    // FileName.
    FUltimasCarpetas[d.Name] = QFileInfo(dialogo.selectedFiles().constFirst()).absolutePath();
    return true;
}

void TVistaQtFormaProcesos::Informar(const QString &pStMensaje)
{
    // The first line is the message; the lines below it, its details.
    const qsizetype salto = pStMensaje.indexOf(u'\n');
    // For "Listo\nC:/a.txt" the break is at 5: the first 5 characters are the message, and the
    // text from 6 on becomes the details. Without a break the whole text is the message.
    QMessageBox caja(QMessageBox::Information, FForma.Application().Title(), salto < 0 ? pStMensaje : pStMensaje.left(salto),
                     QMessageBox::Ok, this);
    if (salto >= 0) {
        caja.setInformativeText(pStMensaje.mid(salto + 1));
        // Each detail on a line of its own, as far as a sensible width allows: the box is sized to
        // the first line, and would break a path in two.
        if (auto *detalles = caja.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            int ancho = 0;
            for (const QString &linea : caja.informativeText().split(u'\n'))
                ancho = std::max(ancho, detalles->fontMetrics().horizontalAdvance(linea) + 2);
            detalles->setMinimumWidth(std::min(ancho, 640));
        }
    }
    caja.setObjectName(QStringLiteral("Mensaje"));
    caja.exec();
}

bool TVistaQtFormaProcesos::Preguntar(const QString &pStPregunta)
{
    QMessageBox caja(QMessageBox::Question, FForma.Application().Title(), pStPregunta, QMessageBox::Yes | QMessageBox::No, this);
    caja.setObjectName(QStringLiteral("Pregunta"));
    // Enter on the untouched box answers No, and closing it also counts as No, since only Yes
    // returns true.
    caja.setDefaultButton(QMessageBox::No);
    return caja.exec() == QMessageBox::Yes;
}

// Unlike Informar, it keeps the whole text in the main message, line breaks included. It returns
// once the user closes the box.
void TVistaQtFormaProcesos::MostrarError(const QString &pStMensaje)
{
    QMessageBox caja(QMessageBox::Critical, FForma.Application().Title(), pStMensaje, QMessageBox::Ok, this);
    caja.setObjectName(QStringLiteral("Error"));
    caja.exec();
}
