#pragma once

class TFrmInfoP50;

/// What a process information window looks like on some screen. The model calls it;
/// a model without a view works the same and shows nothing.
class IVistaInfoP50
{
public:
    virtual ~IVistaInfoP50() = default;

    /// The model attaches itself (nullptr: detaches). Until then or until it is
    /// detached the view may forward button clicks to it.
    virtual void Enlazar(TFrmInfoP50 *pModelo) = 0;
    /// The window is shown (modeless).
    virtual void Mostrar(const TFrmInfoP50 &pModelo) = 0;
    /// The window is closed; for this modeless window that hides it.
    virtual void Ocultar(const TFrmInfoP50 &pModelo) = 0;
    /// The model's state has changed. The view may defer the redraw to keep its rate down.
    virtual void Actualizar(const TFrmInfoP50 &pModelo) = 0;
    /// Deliver pending messages: repaint and serve the window's buttons.
    virtual void Procesar() = 0;
};
