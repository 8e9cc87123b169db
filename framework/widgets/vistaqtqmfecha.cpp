/*
 * A tool button that opens a calendar popup and returns the day picked. A click goes to AlPulsar
 * when it is set, otherwise to the model. Elegir shows the popup and waits in a local event loop
 * that ends when the popup hides, so a choice and a dismissal leave by the same path and only the
 * choice fills the result.
 */
#include "framework/widgets/vistaqtqmfecha.h"

#include "platform/core/traduccionqt.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// A small calendar sheet: no icon theme is at hand on every system.
QIcon IconoCalendario()
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter pintor(&p);
    pintor.setPen(QColor(64, 64, 64));
    pintor.setBrush(Qt::white);
    pintor.drawRect(1, 2, 13, 12);
    pintor.fillRect(2, 3, 12, 3, QColor(170, 0, 0));
    // Three rows of four day marks; the last, with f = 2 and c = 3, falls at (12, 11), still
    // inside the sheet.
    for (int f = 0; f < 3; ++f)
        for (int c = 0; c < 4; ++c)
            pintor.fillRect(3 + c * 3, 7 + f * 2, 2, 1, QColor(64, 64, 64));
    return QIcon(p);
}

// Ends the calendar's wait however the popup goes away.
class TAlOcultarse : public QObject
{
public:
    explicit TAlOcultarse(QEventLoop &pLazo) : FLazo(pLazo) {}
    bool eventFilter(QObject *, QEvent *pEvento) override
    {
        if (pEvento->type() == QEvent::Hide)
            FLazo.quit();
        // False lets the popup go on handling its own event.
        return false;
    }

private:
    QEventLoop &FLazo;
};

} // namespace

TVistaQtQmFecha::TVistaQtQmFecha(TQmFecha &pModelo, QWidget *pPadre) : QToolButton(pPadre), FModelo(pModelo)
{
    setObjectName(pModelo.Name);
    setAutoRaise(pModelo.Flat);
    setIcon(IconoCalendario());
    if (pModelo.ShowHint)
        setToolTip(pModelo.Hint);
    setAccessibleName(pModelo.Hint.isEmpty() ? QStringLiteral("Fecha") : pModelo.Hint);
    FModelo.AsignarVista(this);
    connect(this, &QToolButton::clicked, this, [this] {
        if (AlPulsar)
            AlPulsar();
        else
            FModelo.Click();
    });
}

TVistaQtQmFecha::~TVistaQtQmFecha()
{
    // Another view may have been attached since, and its link must stay.
    if (FModelo.Vista() == this)
        FModelo.AsignarVista(nullptr);
}

std::optional<rtl::TDateTime> TVistaQtQmFecha::Elegir(const TQmFecha &pFecha)
{
    QFrame emergente(this, Qt::Popup);
    emergente.setObjectName(QStringLiteral("CalendarioQmFecha"));
    emergente.setFrameShape(QFrame::StyledPanel);
    auto *calendario = new QCalendarWidget(&emergente);
    calendario->setObjectName(QStringLiteral("Calendario"));
    calendario->setGridVisible(true);
    // Month and day names in Spanish, whatever the system's language.
    calendario->setLocale(rtl::LocalEspanol());
    calendario->setSelectedDate(rtl::ToQDate(pFecha.Date));
    auto *capa = new QVBoxLayout(&emergente);
    capa->setContentsMargins(1, 1, 1, 1);
    capa->addWidget(calendario);

    std::optional<rtl::TDateTime> elegida;
    QEventLoop lazo;
    TAlOcultarse alOcultarse(lazo);
    emergente.installEventFilter(&alOcultarse);
    // The day is stored before hiding, because hiding ends the wait.
    const auto elegir = [&](QDate d) {
        elegida = rtl::FromQDate(d);
        emergente.hide();
    };
    connect(calendario, &QCalendarWidget::clicked, &emergente, elegir);
    connect(calendario, &QCalendarWidget::activated, &emergente, elegir);

    // Under the button, kept on the screen.
    emergente.adjustSize();
    QPoint donde = mapToGlobal(QPoint(0, height()));
    if (const QScreen *pantalla = screen()) {
        const QRect libre = pantalla->availableGeometry();
        // On a screen from 0 to 1919, a popup 250 wide under a button at 1800 moves to 1669. The
        // inner max keeps the upper bound from falling below the lower one when the popup is wider
        // than the screen, which std::clamp does not allow.
        donde.setX(std::clamp(donde.x(), libre.left(), std::max(libre.left(), libre.right() - emergente.width())));
        // Without room below, it goes above the button, but not past the screen's top.
        if (donde.y() + emergente.height() > libre.bottom())
            donde.setY(std::max(libre.top(), mapToGlobal(QPoint(0, 0)).y() - emergente.height()));
    }
    emergente.move(donde);
    FCalendario = calendario;
    emergente.show();
    calendario->setFocus();
    // If the popup is already hidden, its quit came before exec and had no effect; the loop would
    // then wait for ever.
    if (emergente.isVisible())
        lazo.exec();
    // The calendar dies with the popup on return, so the pointer must not outlast this call.
    FCalendario = nullptr;
    return elegida;
}
