/*
 * Limits how often a view redraws by comparing a coarse monotonic clock, in milliseconds, with the
 * time of the last draw.
 */
#include "windows/ritmoderedibujo.h"

#include <algorithm>

#include <time.h>

namespace {

qint64 ahoraMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

TRitmoDeRedibujo::TRitmoDeRedibujo(int pInIntervaloMs) : FIntervaloMs(std::max(0, pInIntervaloMs)) {}

bool TRitmoDeRedibujo::Toca() const { return Restante() == 0; }

int TRitmoDeRedibujo::Restante() const
{
    if (FIntervaloMs == 0 || FUltimoMs < 0)
        return 0;
    // With an interval of 50, a draw 20 ms ago leaves 30.
    return int(std::max<qint64>(0, FIntervaloMs - (ahoraMs() - FUltimoMs)));
}

void TRitmoDeRedibujo::Dibujado() { FUltimoMs = ahoraMs(); }
