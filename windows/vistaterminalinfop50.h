#pragma once

#include "windows/ivistainfop50.h"
#include "windows/lineaterminal.h"

#include <atomic>

/// Process information window as one line on standard error:
/// percentage, counter, item, errors, elapsed time and message, redrawn in place.
/// Silent, and nearly free, when standard error is not a terminal. Redraws at most
/// once per interval; the last state is drawn when the run finishes or the window
/// closes. The view outlives the models it shows; each model attaches and detaches itself.
class TVistaTerminalInfoP50 : public IVistaInfoP50
{
public:
    explicit TVistaTerminalInfoP50(int pInDescriptor = 2, int pInIntervaloMs = 50);
    ~TVistaTerminalInfoP50() override;

    /// Asks the attached model, if any, to stop (TFrmInfoP50::SolicitarParada).
    /// Safe in a signal handler of the thread that runs the model.
    void SolicitarParada() noexcept;

    /// The line for a model's state.
    static QString Texto(const TFrmInfoP50 &pModelo);

    void Enlazar(TFrmInfoP50 *pModelo) override;
    void Mostrar(const TFrmInfoP50 &pModelo) override;
    void Ocultar(const TFrmInfoP50 &pModelo) override;
    void Actualizar(const TFrmInfoP50 &pModelo) override;
    void Procesar() override;

private:
    void Dibujar(const TFrmInfoP50 &pModelo);

    TLineaTerminal FLinea;
    std::atomic<TFrmInfoP50 *> FModelo{nullptr};
    bool FPendiente = false; // a change not drawn yet, held back by the rate
    bool FTerminada = false; // the line of this run has been left behind
};
