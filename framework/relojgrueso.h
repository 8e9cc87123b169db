#pragma once

#include <QtGlobal>

#include <time.h>

/// Milliseconds of the coarse monotonic clock: a few milliseconds of resolution, and cheap
/// enough to read before every item of a long loop.
inline qint64 MilisegundosGruesos()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
