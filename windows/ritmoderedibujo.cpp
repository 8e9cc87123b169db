/*
 * Limits how often a view redraws by comparing the time since the last recorded draw with a fixed
 * interval.
 */
#include "windows/ritmoderedibujo.h"

#include <algorithm>

TRitmoDeRedibujo::TRitmoDeRedibujo(int pInIntervaloMs) : FIntervaloMs(std::max(0, pInIntervaloMs)) {}

bool TRitmoDeRedibujo::Toca() const { return Restante() == 0; }

int TRitmoDeRedibujo::Restante() const
{
    if (FIntervaloMs == 0 || !FUltimo.isValid())
        return 0;
    // With an interval of 50, 20 ms elapsed gives 30 and 70 ms gives 0.
    return int(std::max<qint64>(0, FIntervaloMs - FUltimo.elapsed()));
}

void TRitmoDeRedibujo::Dibujado() { FUltimo.start(); }
