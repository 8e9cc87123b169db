/*
 * Paces redraws by arithmetic alone: the time left is the interval minus the age of the last
 * recorded draw, floored at 0, so 100 ms with a draw 30 ms ago leaves 70.
 */
#include "framework/ritmoderedibujo.h"

#include "framework/relojgrueso.h"

#include <algorithm>

TRitmoDeRedibujo::TRitmoDeRedibujo(int pInIntervaloMs) : FIntervaloMs(std::max(0, pInIntervaloMs)) {}

bool TRitmoDeRedibujo::Toca() const { return Restante() == 0; }

int TRitmoDeRedibujo::Restante() const
{
    if (FIntervaloMs == 0 || FUltimoMs < 0)
        return 0;
    return int(std::max<qint64>(0, FIntervaloMs - (MilisegundosGruesos() - FUltimoMs)));
}

void TRitmoDeRedibujo::Dibujado() { FUltimoMs = MilisegundosGruesos(); }
