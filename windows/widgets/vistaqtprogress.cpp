/*
 * Shows a running process as three texts and a bar, and lets the user ask to cancel it. The
 * constructor places everything by coordinates in a window of fixed size, and Pintar later copies
 * the model's state into those widgets. Cancelling goes to the model, which can come back through
 * Preguntar for a yes or no.
 */
#include "windows/widgets/vistaqtprogress.h"

#include "windows/frmprogress.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

namespace {

QLabel *Etiqueta(const char *pNombre, QWidget *pPadre, int x, int y, int pInAncho)
{
    auto *l = new QLabel(pPadre);
    l->setObjectName(QString::fromLatin1(pNombre));
    l->setTextFormat(Qt::PlainText); // messages come from data
    l->setText(QString::fromLatin1(pNombre));
    l->setGeometry(x, y, pInAncho, 13);
    return l;
}

// Draws the logo in code, at the same 138 by 48 pixels as the label that shows it, so no scaling
// is involved.
QPixmap Logo()
{
    QPixmap p(138, 48);
    p.fill(QColor(0, 0, 128));
    QPainter pintor(&p);
    QFont letra(QStringLiteral("MS Sans Serif"));
    letra.setPixelSize(22);
    letra.setBold(true);
    pintor.setFont(letra);
    pintor.setPen(Qt::white);
    pintor.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("Quelma"));
    return p;
}

} // namespace

TVistaQtProgress::TVistaQtProgress(QWidget *pPadre, int pInIntervaloMs)
    : TVistaQt(pPadre, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint, pInIntervaloMs)
{
    setObjectName(QStringLiteral("FrmProgress"));
    setWindowTitle(QStringLiteral("Estado de proceso: "));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(TFrmProgress::AnchoVentana, TFrmProgress::AltoVentana);

    ImgLogo = new QLabel(this);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgLogo->setGeometry(4, 4, 138, 48);
    ImgLogo->setPixmap(Logo());

    lblMensaje = Etiqueta("lblMensaje", this, 150, 8, 320);
    LblRelacion = Etiqueta("LblRelacion", this, 475, 8, 100);
    LblRelacion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSubMensaje = Etiqueta("lblSubMensaje", this, 150, 28, 425);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(150, 46, 417, 14);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 1); // a range of 0 to 0 would animate as "busy"
    ProgressBar1->setValue(0);

    BtnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BtnCancel->setIconSize(QSize(18, 18));
    // Centres the button under the bar: (417 - 89) / 2 is 164, which puts its left edge at 314.
    BtnCancel->setGeometry(150 + (417 - 89) / 2, 64, 89, 28);
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        if (TFrmProgress *m = Modelo())
            m->BtnCancelClick();
    });
}

TVistaQtProgress::~TVistaQtProgress() = default;

// Blocks until the user answers, but exec runs its own event loop, so timers such as the deferred
// redraw can still fire meanwhile. Dismissing the box with Escape counts as No and returns false.
bool TVistaQtProgress::Preguntar(const QString &pStMensaje, const QString &pStTitulo)
{
    QMessageBox caja(QMessageBox::Question, pStTitulo, pStMensaje, QMessageBox::Yes | QMessageBox::No, this);
    return caja.exec() == QMessageBox::Yes;
}

void TVistaQtProgress::closeEvent(QCloseEvent *pEvento)
{
    // No close box: only the model hides this window (Finalizar or a confirmed cancel).
    if (const TFrmProgress *m = Modelo(); m && m->Visible())
        pEvento->ignore();
    else
        pEvento->accept();
}

void TVistaQtProgress::Pintar(const TFrmProgress &m)
{
    setWindowTitle(m.Caption());
    lblMensaje->setText(m.lblMensaje());
    lblSubMensaje->setText(m.lblSubMensaje());
    LblRelacion->setText(m.LblRelacion());
    // A maximum of 0 becomes a range of 0 to 1. The range is set before the value because
    // QProgressBar ignores a value outside its current range.
    ProgressBar1->setRange(0, std::max(1, m.BarraMaximo()));
    ProgressBar1->setValue(m.BarraPosicion());
}
