/*
 * Builds the process form's widgets over its model and keeps the two in step. Edits and clicks go
 * straight to the model, and Pintar copies the model's state back to the widgets. The constructor
 * also lends the model its run windows, its report preview and a callback that opens the preview
 * window; the destructor takes back what still points to this view.
 */
#include "forms/widgets/vistaqtnmpneps.h"

#include "forms/widgets/vistaqtvistaprevia.h"
#include "framework/widgets/vistaqtdbgrid.h"
#include "framework/widgets/vistaqtqmfecha.h"
#include "library/widgets/vistaqtreporte.h"
#include "platform/core/text.h"
#include "windows/widgets/vistaqtinfop50.h"
#include "windows/widgets/vistaqtprogress.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The grid's design height: it fills the scroll box of the 817 x 457 form.
constexpr int AltoGrilla = 250;

// Plain text keeps a caption that looks like markup from being rendered as rich text.
QLabel *Etiqueta(const TEtiqueta &pModelo, QWidget *pPadre)
{
    auto *l = new QLabel(pModelo.Caption, pPadre);
    l->setObjectName(pModelo.Name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The box starts empty; its text arrives from the model in Pintar.
QLineEdit *Cuadro(const char *pNombre, QWidget *pPadre)
{
    auto *e = new QLineEdit(pPadre);
    e->setObjectName(QString::fromLatin1(pNombre));
    return e;
}

} // namespace

// The model's references to this view are set at the end, after the widgets they lead to have been
// made.
TVistaQtNmPneps::TVistaQtNmPneps(TFrmNmPneps &pModelo, QWidget *pPadre)
    : TVistaQtFormaProcesos(pModelo, pPadre), FForma(pModelo), FVistaInfo(new TVistaQtInfoP50(this)),
      FVistaProgreso(new TVistaQtProgress(this)), FVistaReporte(std::make_unique<TVistaQtReporte>(this))
{
    QWidget *contenido = Contenido();

    PnlFechas = new QFrame(contenido);
    PnlFechas->setObjectName(pModelo.PnlFechas.Name);
    PnlFechas->setFrameShape(QFrame::Panel);
    // Only a lowered inner bevel is drawn sunken; each other bevel value, none included, comes out
    // raised.
    PnlFechas->setFrameShadow(pModelo.PnlFechas.BevelInner == TBevelCut::bvLowered ? QFrame::Sunken : QFrame::Raised);
    PnlFechas->setFixedSize(pModelo.PnlFechas.Width, pModelo.PnlFechas.Height);
    Label1 = Etiqueta(pModelo.Label1, PnlFechas);
    EdtFecProc = Cuadro("EdtFecProc", PnlFechas);
    EdtFecProc->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    Label1->setBuddy(EdtFecProc);
    QmFecProc = new TVistaQtQmFecha(pModelo.QmFecProc, PnlFechas);
    // The picker does not touch the date box: the press goes to the model, and a changed date
    // comes back through Pintar.
    QmFecProc->AlPulsar = [this] { FForma.PulsarFecha(); };
    auto *fechas = new QGridLayout(PnlFechas);
    fechas->setContentsMargins(8, 4, 8, 6);
    fechas->setVerticalSpacing(2);
    fechas->addWidget(Label1, 0, 0, 1, 2);
    fechas->addWidget(EdtFecProc, 1, 0);
    fechas->addWidget(QmFecProc, 1, 1);

    Label2 = Etiqueta(pModelo.Label2, contenido);
    EdtCont = Cuadro("EdtCont", contenido);
    EdtCont->setFixedWidth(110);
    Label2->setBuddy(EdtCont);
    auto *contabilidad = new QVBoxLayout;
    contabilidad->setContentsMargins(0, 4, 0, 6);
    contabilidad->setSpacing(2);
    contabilidad->addWidget(Label2);
    contabilidad->addWidget(EdtCont);
    contabilidad->setAlignment(Qt::AlignTop);

    auto *arriba = new QHBoxLayout;
    arriba->setSpacing(16);
    arriba->addWidget(PnlFechas, 0, Qt::AlignTop);
    arriba->addLayout(contabilidad);
    arriba->addStretch();
    arriba->setAlignment(contabilidad, Qt::AlignTop);

    LblCantRegi = Etiqueta(pModelo.LblCantRegi, contenido);
    DBGNmNcmov = new TVistaQtDBGrid(pModelo.DBGNmNcmov, contenido);
    DBGNmNcmov->setFixedHeight(AltoGrilla);

    auto *capa = new QVBoxLayout(contenido);
    capa->setContentsMargins(8, 8, 8, 8);
    capa->setSpacing(4);
    capa->addLayout(arriba);
    capa->addSpacing(2);
    capa->addWidget(LblCantRegi);
    capa->addWidget(DBGNmNcmov);
    capa->addStretch();

    // Neither button gets a caption or an enabled state here; PintarBoton is handed the model's
    // button for that on each Pintar.
    BbtErrores = new QPushButton;
    BbtErrores->setObjectName(pModelo.BbtErrores.Name);
    BbtErrores->setIconSize(QSize(16, 16));
    BbtErrores->setMinimumWidth(90);
    AgregarBoton(BbtErrores);
    BbtVistaPrevia = new QPushButton;
    BbtVistaPrevia->setObjectName(pModelo.BbtVistaPrevia.Name);
    BbtVistaPrevia->setMinimumWidth(90);
    AgregarBotonTrasSeleccion(BbtVistaPrevia);

    // textEdited fires for the user's typing but not for setText, so the texts Pintar writes do
    // not return to the model as edits.
    connect(EdtFecProc, &QLineEdit::textEdited, this, [this](const QString &t) { FForma.SetEdtFecProc(t); });
    connect(EdtCont, &QLineEdit::textEdited, this, [this](const QString &t) { FForma.SetEdtCont(t); });
    connect(BbtErrores, &QPushButton::clicked, this, [this] { FForma.Pulsar(FForma.BbtErrores); });
    connect(BbtVistaPrevia, &QPushButton::clicked, this, [this] {
        // The window shows the model the press clears.
        delete FVentanaVistaPrevia;
        FForma.Pulsar(FForma.BbtVistaPrevia);
    });
    // Modeless: the window reads the form's preview and selection, which stay until the next press.
    FForma.MostrarVistaPrevia = [this](const TModeloVistaPrevia &pModelo) {
        // One preview window at a time. The QPointer is null if the user has already closed the
        // last one, and deleting null does nothing.
        delete FVentanaVistaPrevia;
        FVentanaVistaPrevia = new TVistaQtVistaPrevia(pModelo, FForma.DtmNmPncor(), this);
        // Closing destroys the window, which sets the QPointer back to null, so
        // VentanaVistaPrevia() never returns a closed window that has been freed.
        FVentanaVistaPrevia->setAttribute(Qt::WA_DeleteOnClose);
        FVentanaVistaPrevia->show();
    };
    // A grid read that fails is reported through the form's dialogs; with no dialogs assigned the
    // message is dropped.
    DBGNmNcmov->Modelo().AlFallar = [this](const QString &pStMensaje) {
        if (IDialogosProceso *d = FForma.Dialogos())
            d->MostrarError(rtl::T("No se pudieron mostrar los registros seleccionados: %1").arg(pStMensaje));
    };

    OrdenTabulacion({EdtFecProc, QmFecProc, EdtCont}, {DBGNmNcmov});

    SetVistaReporte(FVistaReporte.get());
    FForma.AsignarVistasCorrida(FVistaInfo, FVistaProgreso);
    // Attaching comes last because Pintar dereferences the boxes, the grid and the buttons, which
    // must exist by then.
    Enganchar();
}

// The model outlives this view, so whatever it holds of the view is withdrawn here. The preview
// window goes first, as it reads the model and its generator. The run views and the dialogs are
// cleared only if they are still this view's own, which leaves alone any that another view has
// assigned since.
TVistaQtNmPneps::~TVistaQtNmPneps()
{
    delete FVentanaVistaPrevia;
    FForma.MostrarVistaPrevia = nullptr;
    if (FForma.VistaInfo() == FVistaInfo)
        FForma.AsignarVistasCorrida(nullptr, nullptr);
    // The report keeps no pointer to a preview that goes away.
    if (FForma.Dialogos() == this)
        FForma.AsignarDialogos(nullptr);
}

// The base class paints its part from pModelo; the rest is read from FForma, which has the members
// of the concrete form.
void TVistaQtNmPneps::Pintar(const TFrmFormaProcesos &pModelo)
{
    TVistaQtFormaProcesos::Pintar(pModelo);
    const TFrmNmPneps &m = FForma;
    const bool enProceso = m.EnProceso();
    // Text is set only when it differs, because setText moves the cursor to the end: correcting
    // the day in 01/02/2024 would otherwise throw the cursor behind the year after each key.
    if (EdtFecProc->text() != m.EdtFecProc())
        EdtFecProc->setText(m.EdtFecProc());
    if (EdtCont->text() != m.EdtCont())
        EdtCont->setText(m.EdtCont());
    // Events are still handled during a run, so the boxes are locked against typing. Read-only,
    // unlike disabled, leaves their text selectable.
    EdtFecProc->setReadOnly(enProceso);
    EdtCont->setReadOnly(enProceso);
    QmFecProc->setEnabled(!enProceso);
    LblCantRegi->setText(m.LblCantRegi.Caption);
    DBGNmNcmov->Pintar();
    PintarBoton(*BbtErrores, m.BbtErrores, enProceso);
    PintarBoton(*BbtVistaPrevia, m.BbtVistaPrevia, enProceso);
}
