#pragma once

#include "framework/widgets/redibujodiferido.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

/// What the widget views of a model share. Passive: the view shows the attached
/// model (not owned) and forwards the user's actions to it. Redraws at most once per
/// interval (a trailing timer draws the last state); Procesar delivers the pending
/// events, which is when a running loop lets the user click. The window hides when
/// its model detaches (is released). The derived view puts the state on its widgets
/// in Pintar.
template <class TModelo, class TInterfaz>
class TVistaQt : public QWidget, public TInterfaz
{
public:
    ~TVistaQt() override
    {
        if (TModelo *m = FModelo)
            m->AsignarVista(nullptr);
    }

    void Enlazar(TModelo *pModelo) override
    {
        FModelo = pModelo;
        if (!FModelo) {
            // The model is the window: once it is released there is nothing to show.
            FRedibujo.Detener();
            hide();
        }
    }

    void Mostrar(const TModelo &pModelo) override
    {
        Redibujar(pModelo);
        if (!isVisible()) {
            if (const QScreen *pantalla = screen() ? screen() : QGuiApplication::primaryScreen())
                move(pantalla->availableGeometry().center() - rect().center());
            show();
        }
        raise();
    }

    void Ocultar(const TModelo &) override { hide(); }

    void Actualizar(const TModelo &pModelo) override
    {
        if (FRedibujo.Cambio())
            Redibujar(pModelo);
    }

    void Procesar() override
    {
        if (FModelo && FRedibujo.TocaPendiente())
            Redibujar(*FModelo);
        QCoreApplication::processEvents();
    }

protected:
    TVistaQt(QWidget *pPadre, Qt::WindowFlags pBanderas, int pInIntervaloMs)
        : QWidget(pPadre, pBanderas), FRedibujo(pInIntervaloMs, [this] {
              if (FModelo)
                  Redibujar(*FModelo);
          })
    {
    }

    TModelo *Modelo() const { return FModelo; }
    virtual void Pintar(const TModelo &pModelo) = 0;

private:
    void Redibujar(const TModelo &pModelo)
    {
        FRedibujo.Dibujado();
        Pintar(pModelo);
        if (isVisible())
            repaint();
    }

    TModelo *FModelo = nullptr;
    TRedibujoDiferido FRedibujo;
};
