#pragma once

#include <QElapsedTimer>

/// Decides when a view may redraw: at most once per interval, so that a loop
/// that changes the model thousands of times a second costs few redraws.
/// Measured on the monotonic clock; an interval of 0 allows every redraw.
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
    QElapsedTimer FUltimo;
};
