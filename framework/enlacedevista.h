#pragma once

/// A model's link to its view (not owned). Model and view each point at the other,
/// so the link is cut on both sides: the view is told (Enlazar) whenever it gains
/// or loses its model.
template <class TVista>
class TEnlaceDeVista
{
public:
    TVista *Vista() const { return FVista; }
    TVista *operator->() const { return FVista; }
    explicit operator bool() const { return FVista != nullptr; }

    /// Detaches the old view, then attaches pVista (nullptr: none), shows it
    /// pModelo's state and, when pModelo is visible, the window.
    template <class TModelo>
    void Asignar(TModelo &pModelo, TVista *pVista)
    {
        if (pVista == FVista)
            return;
        Soltar();
        FVista = pVista;
        if (FVista) {
            FVista->Enlazar(&pModelo);
            FVista->Actualizar(pModelo);
            if (pModelo.Visible())
                FVista->Mostrar(pModelo);
        }
    }

    /// Detaches the view, if any. The model calls it from its destructor's body,
    /// while the view may still read the whole model.
    void Soltar()
    {
        if (TVista *v = FVista) {
            FVista = nullptr;
            v->Enlazar(nullptr);
        }
    }

private:
    TVista *FVista = nullptr;
};
