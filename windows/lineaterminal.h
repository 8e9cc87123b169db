#pragma once

#include "framework/ritmoderedibujo.h"

#include <QString>

/// One status line on a terminal, redrawn in place with a carriage return. Silent
/// when the descriptor is not a terminal (a pipe, a file), so logs stay clean.
/// The line is cut to the terminal's width so that it never wraps.
class TLineaTerminal
{
public:
    /// pInDescriptor is not owned (standard error by default).
    explicit TLineaTerminal(int pInDescriptor = 2, int pInIntervaloMs = 50);

    bool Activa() const { return FActiva; }
    /// True when a redraw is allowed: the interval has passed since the last one.
    bool Toca() const { return FRitmo.Toca(); }

    /// Puts pStTexto on the line now.
    void Escribir(const QString &pStTexto);
    /// Ends the line; the next Escribir starts a new one.
    void Terminar();

private:
    void Enviar(const QByteArray &pBytes);
    int Ancho() const;

    int FDescriptor;
    bool FActiva;
    TRitmoDeRedibujo FRitmo;
    bool FAbierta = false;
    QString FDibujado;
};
