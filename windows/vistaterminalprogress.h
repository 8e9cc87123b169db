#pragma once

#include "windows/frmprogress.h"
#include "windows/ivistaprogress.h"
#include "windows/vistaterminal.h"

/// Progress window as one line on standard error: percentage, title, counter and
/// message (see TVistaTerminal). It has no cancel button, so it never confirms a
/// cancellation; a stop from the terminal comes through SolicitarCancelacion.
class TVistaTerminalProgress : public TVistaTerminal<TVistaTerminalProgress, TFrmProgress, IVistaProgress>
{
public:
    explicit TVistaTerminalProgress(int pInDescriptor = 2, int pInIntervaloMs = 50);

    /// Asks the attached model to cancel (TFrmProgress::SolicitarCancelacion); without
    /// one, the model that attaches next gets the request once its window is up. Safe
    /// in a signal handler of the thread that runs the model.
    void SolicitarCancelacion() noexcept;

    static void Atender(TFrmProgress &pModelo) noexcept;

    /// The line for a model's state.
    static QString Texto(const TFrmProgress &pModelo);

    bool Preguntar(const QString &pStMensaje, const QString &pStTitulo) override;
};
