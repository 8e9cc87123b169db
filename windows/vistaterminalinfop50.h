#pragma once

#include "windows/frminfop50.h"
#include "windows/ivistainfop50.h"
#include "windows/vistaterminal.h"

/// Process information window as one line on standard error: percentage,
/// counter, item, errors, elapsed time and message (see TVistaTerminal).
class TVistaTerminalInfoP50 : public TVistaTerminal<TVistaTerminalInfoP50, TFrmInfoP50, IVistaInfoP50>
{
public:
    explicit TVistaTerminalInfoP50(int pInDescriptor = 2, int pInIntervaloMs = 50);

    /// Asks the attached model to stop (TFrmInfoP50::SolicitarParada); without one, the
    /// model that attaches next gets the request once its window is up (TVistaTerminal::Solicitar).
    /// Safe in a signal handler of the thread that runs the model.
    void SolicitarParada() noexcept;
    /// Whether a window is attached now. Safe in a signal handler of the thread that runs the model.
    bool ConModelo() const noexcept { return Modelo() != nullptr; }

    static void Atender(TFrmInfoP50 &pModelo) noexcept;

    /// The line for a model's state.
    static QString Texto(const TFrmInfoP50 &pModelo);
    /// Finalizar enables the exit button and disables the stop button: the run is over.
    static bool Acabada(const TFrmInfoP50 &pModelo);
};
