#pragma once

#include "framework/controles.h"
#include "platform/core/datetime.h"

#include <optional>

class TQmFecha;

/// The picker's calendar on some screen.
class IVistaQmFecha
{
public:
    virtual ~IVistaQmFecha() = default;
    /// Shows the calendar on pFecha.Date; returns the date chosen, or none when the
    /// calendar was closed without a choice.
    virtual std::optional<rtl::TDateTime> Elegir(const TQmFecha &pFecha) = 0;
};

/// Date-picker button: a click shows a calendar and then fires OnClick, with the
/// date chosen as text (the short date format) in Fecha(), or "Unknown" when the
/// calendar was closed without a choice.
class TQmFecha : public TObject
{
public:
    static inline const QString Desconocida = QStringLiteral("Unknown");

    explicit TQmFecha(QString pStName = {});

    bool Flat = false;
    QString Hint;
    bool ShowHint = false;
    /// The date the calendar opens on: today at first, then the last date chosen.
    rtl::TDateTime Date;
    TNotifyEvent OnClick;

    /// The date text of the last click.
    const QString &Fecha() const { return FFecha; }

    /// Not owned; without a view the calendar closes at once without a choice.
    void AsignarVista(IVistaQmFecha *pVista) { FVista = pVista; }
    IVistaQmFecha *Vista() const { return FVista; }

    /// The button: the calendar, then OnClick.
    void Click();

private:
    IVistaQmFecha *FVista = nullptr;
    QString FFecha = Desconocida;
};
