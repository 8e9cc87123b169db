#pragma once

#include <QString>

class TFrmProgress;

/// What a progress window looks like on some screen. The model calls it; a model
/// without a view works the same, shows nothing and has nobody to ask.
class IVistaProgress
{
public:
    virtual ~IVistaProgress() = default;

    /// The model attaches itself (nullptr: detaches). Until then or until it is
    /// detached the view may forward button clicks to it.
    virtual void Enlazar(TFrmProgress *pModelo) = 0;
    /// The window is shown (modeless).
    virtual void Mostrar(const TFrmProgress &pModelo) = 0;
    /// The window is closed; for this modeless window that hides it.
    virtual void Ocultar(const TFrmProgress &pModelo) = 0;
    /// The model's state has changed. The view may defer the redraw to keep its rate down.
    virtual void Actualizar(const TFrmProgress &pModelo) = 0;
    /// Deliver pending messages: repaint and serve the window's button.
    virtual void Procesar() = 0;
    /// Asks the user a yes/no question (question icon, Yes and No); true for Yes.
    virtual bool Preguntar(const QString &pStMensaje, const QString &pStTitulo) = 0;
};
