#include "windows/vistaterminalinfop50.h"

#include <QStringList>

TVistaTerminalInfoP50::TVistaTerminalInfoP50(int pInDescriptor, int pInIntervaloMs)
    : TVistaTerminal(pInDescriptor, pInIntervaloMs)
{
}

void TVistaTerminalInfoP50::SolicitarParada() noexcept
{
    // A stop asked while the grouped lines are still being read waits for the window.
    if (TFrmInfoP50 *m = Modelo())
        m->SolicitarParada();
    else
        FParadaPendiente = true;
}

void TVistaTerminalInfoP50::Actualizar(const TFrmInfoP50 &pModelo)
{
    // Served once the window is up: setting it up clears any request.
    if (FParadaPendiente.load(std::memory_order_relaxed) && pModelo.Visible())
        if (TFrmInfoP50 *m = Modelo(); m && FParadaPendiente.exchange(false))
            m->SolicitarParada();
    TVistaTerminal::Actualizar(pModelo);
}

QString TVistaTerminalInfoP50::Texto(const TFrmInfoP50 &pModelo)
{
    QStringList partes;
    partes << QStringLiteral("%1%").arg(pModelo.GaugePorcentaje(), 3) << pModelo.LItemActual();
    if (!pModelo.LNombreItemActual().isEmpty())
        partes << pModelo.LNombreItemActual();
    partes << QStringLiteral("Errores: ") + pModelo.LNumeroDeErroresProducidos() << pModelo.LTiempoTranscurrido();
    if (!pModelo.LMensajeDelProceso().isEmpty())
        partes << pModelo.LMensajeDelProceso();
    return partes.join(QStringLiteral("  "));
}

bool TVistaTerminalInfoP50::Acabada(const TFrmInfoP50 &pModelo)
{
    return pModelo.BSalirHabilitado() && !pModelo.BDetenerProcesoHabilitado();
}
