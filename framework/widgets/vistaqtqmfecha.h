#pragma once

#include "framework/qmfecha.h"

#include <QToolButton>

#include <functional>

class QCalendarWidget;

/// The date-picker button on screen: a click goes to AlPulsar (the form's action),
/// and the model's calendar opens as a popup under the button.
class TVistaQtQmFecha : public QToolButton, public IVistaQmFecha
{
    Q_OBJECT
public:
    explicit TVistaQtQmFecha(TQmFecha &pModelo, QWidget *pPadre = nullptr);
    ~TVistaQtQmFecha() override;

    /// What a click does; by default the model's Click.
    std::function<void()> AlPulsar;

    std::optional<rtl::TDateTime> Elegir(const TQmFecha &pFecha) override;
    /// The calendar while it is open; nullptr otherwise.
    QCalendarWidget *Calendario() const { return FCalendario; }

private:
    TQmFecha &FModelo;
    QCalendarWidget *FCalendario = nullptr;
};
