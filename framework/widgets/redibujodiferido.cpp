/*
 * A change marks the state dirty and either lets the caller draw at once or leaves a single-shot
 * timer to do it later; recording a draw clears the mark and stops the timer.
 */
#include "framework/widgets/redibujodiferido.h"

TRedibujoDiferido::TRedibujoDiferido(int pInIntervaloMs, std::function<void()> pPendiente) : FRitmo(pInIntervaloMs)
{
    FTemporizador.setSingleShot(true);
    QObject::connect(&FTemporizador, &QTimer::timeout, &FTemporizador, [this, pendiente = std::move(pPendiente)] {
        if (FSucio && pendiente)
            pendiente();
    });
}

bool TRedibujoDiferido::Cambio()
{
    FSucio = true;
    if (FRitmo.Toca())
        return true;
    if (!FTemporizador.isActive())
        FTemporizador.start(FRitmo.Restante());
    return false;
}

void TRedibujoDiferido::Dibujado()
{
    FSucio = false;
    FTemporizador.stop();
    FRitmo.Dibujado();
}
