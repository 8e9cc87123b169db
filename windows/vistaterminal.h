#pragma once

#include "windows/lineaterminal.h"

#include <QString>

#include <atomic>

/// What the terminal views of a model share: the window as one line on a
/// terminal (TLineaTerminal), redrawn in place at most once per interval. The
/// last state is drawn when the window closes, when the model goes and when the
/// run is over; the line is then left behind. Silent, and nearly free, when the
/// descriptor is not a terminal. The view outlives the models it shows; each
/// model attaches and detaches itself.
///
/// TVista, the derived view, gives `static QString Texto(const TModelo &)`, the
/// line for a state, and may give `static bool Acabada(const TModelo &)`, true
/// once the run is over. Both are static so that the model may still be drawn
/// while the view goes.
template <class TVista, class TModelo, class TInterfaz>
class TVistaTerminal : public TInterfaz
{
public:
    ~TVistaTerminal() override
    {
        if (TModelo *m = FModelo.load())
            m->AsignarVista(nullptr);
        FLinea.Terminar();
    }

    /// Without a say of the derived view, a run is over only when its window closes.
    static bool Acabada(const TModelo &) { return false; }

    void Enlazar(TModelo *pModelo) override
    {
        // A model that goes away leaves its last state on the line, and the line ends.
        if (TModelo *anterior = FModelo.load(); anterior && anterior != pModelo) {
            if (FPendiente && !FTerminada)
                Dibujar(*anterior);
            FLinea.Terminar();
            FPendiente = false;
        }
        FModelo.store(pModelo);
    }

    void Mostrar(const TModelo &pModelo) override
    {
        FTerminada = false;
        Dibujar(pModelo);
    }

    void Ocultar(const TModelo &pModelo) override
    {
        if (FPendiente && !FTerminada)
            Dibujar(pModelo);
        FLinea.Terminar();
        FTerminada = true;
    }

    void Actualizar(const TModelo &pModelo) override
    {
        // A request kept while no window was up is served once one is: setting it up clears requests.
        if (FSolicitudPendiente.load(std::memory_order_relaxed) && pModelo.Visible())
            if (TModelo *m = FModelo.load(); m && FSolicitudPendiente.exchange(false))
                TVista::Atender(*m);
        if (!FLinea.Activa() || FTerminada || !pModelo.Visible())
            return;
        if (TVista::Acabada(pModelo)) {
            Dibujar(pModelo);
            FLinea.Terminar();
            FTerminada = true;
            return;
        }
        FPendiente = true;
        if (FLinea.Toca())
            Dibujar(pModelo);
    }

    void Procesar() override
    {
        if (FPendiente && FLinea.Toca())
            if (TModelo *m = FModelo.load())
                Dibujar(*m);
    }

protected:
    TVistaTerminal(int pInDescriptor, int pInIntervaloMs) : FLinea(pInDescriptor, pInIntervaloMs) {}

    /// The attached model; safe in a signal handler of the thread that runs it.
    TModelo *Modelo() const noexcept { return FModelo.load(); }

    /// Passes the terminal's request (Ctrl-C) to the attached model through
    /// `static void TVista::Atender(TModelo &)`; without a model, the next one to
    /// attach gets it once its window is up. Safe in a signal handler of the thread
    /// that runs the model.
    void Solicitar() noexcept
    {
        if (TModelo *m = FModelo.load())
            TVista::Atender(*m);
        else
            FSolicitudPendiente = true;
    }

private:
    void Dibujar(const TModelo &pModelo)
    {
        FPendiente = false;
        if (FLinea.Activa())
            FLinea.Escribir(TVista::Texto(pModelo));
    }

    TLineaTerminal FLinea;
    std::atomic<TModelo *> FModelo{nullptr};
    bool FPendiente = false; // a change not drawn yet, held back by the rate
    bool FTerminada = false; // the line of this run has been left behind
    std::atomic<bool> FSolicitudPendiente{false};
};
