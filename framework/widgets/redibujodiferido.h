#pragma once

#include "framework/ritmoderedibujo.h"

#include <QTimer>

#include <functional>

/// Paces a widget view's redraws: at most once per interval, and a trailing timer
/// calls pPendiente to draw the last change the interval held back.
class TRedibujoDiferido
{
public:
    TRedibujoDiferido(int pInIntervaloMs, std::function<void()> pPendiente);
    TRedibujoDiferido(const TRedibujoDiferido &) = delete;
    TRedibujoDiferido &operator=(const TRedibujoDiferido &) = delete;

    /// The model has changed. True when the view may draw it now; otherwise the
    /// timer is armed (once) for the end of the interval.
    bool Cambio();
    /// True when a change waits and the interval allows drawing it.
    bool TocaPendiente() const { return FSucio && FRitmo.Toca(); }
    /// The view has just drawn: nothing waits any more.
    void Dibujado();
    /// Disarms the timer (the model went away); a waiting change stays marked.
    void Detener() { FTemporizador.stop(); }

private:
    TRitmoDeRedibujo FRitmo;
    QTimer FTemporizador;
    bool FSucio = false;
};
