#pragma once

#include <QtGlobal>

/// Decides when a view may redraw: at most once per interval, so that a loop
/// that changes the model thousands of times a second costs few redraws.
/// Measured on the coarse monotonic clock (a loop asks before every item, and its
/// few milliseconds of resolution do not show); an interval of 0 allows every redraw.
class TRitmoDeRedibujo
{
public:
    explicit TRitmoDeRedibujo(int pInIntervaloMs);

    /// True when nothing has been drawn yet or the interval has passed since the last draw.
    bool Toca() const;
    /// Milliseconds until Toca() becomes true (0 when it already is).
    int Restante() const;
    /// Records that the view has just drawn.
    void Dibujado();
    int IntervaloMs() const { return FIntervaloMs; }

private:
    int FIntervaloMs;
    qint64 FUltimoMs = -1; ///< when it last drew; -1 before the first draw
};
