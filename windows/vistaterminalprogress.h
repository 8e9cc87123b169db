#pragma once

#include "windows/ivistaprogress.h"
#include "windows/lineaterminal.h"

#include <atomic>

/// Progress window as one line on standard error: percentage, title, counter and
/// message, redrawn in place at most once per interval; the last state is drawn when
/// the window closes. Silent, and nearly free, when standard error is not a terminal. It has
/// no cancel button, so it never confirms a cancellation; a stop from the terminal
/// comes through SolicitarCancelacion.
class TVistaTerminalProgress : public IVistaProgress
{
public:
    explicit TVistaTerminalProgress(int pInDescriptor = 2, int pInIntervaloMs = 50);
    ~TVistaTerminalProgress() override;

    /// Asks the attached model, if any, to cancel (TFrmProgress::SolicitarCancelacion).
    /// Safe in a signal handler of the thread that runs the model.
    void SolicitarCancelacion() noexcept;

    /// The line for a model's state.
    static QString Texto(const TFrmProgress &pModelo);

    void Enlazar(TFrmProgress *pModelo) override;
    void Mostrar(const TFrmProgress &pModelo) override;
    void Ocultar(const TFrmProgress &pModelo) override;
    void Actualizar(const TFrmProgress &pModelo) override;
    void Procesar() override;
    bool Preguntar(const QString &pStMensaje, const QString &pStTitulo) override;

private:
    void Dibujar(const TFrmProgress &pModelo);

    TLineaTerminal FLinea;
    std::atomic<TFrmProgress *> FModelo{nullptr};
    bool FPendiente = false; // a change not drawn yet, held back by the rate
};
