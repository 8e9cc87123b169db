/*
 * Turns the state of a process window into one line of text for the shared terminal view, and
 * hands stop requests on to the model.
 */
#include "windows/vistaterminalinfop50.h"

#include <QStringList>

TVistaTerminalInfoP50::TVistaTerminalInfoP50(int pInDescriptor, int pInIntervaloMs)
    : TVistaTerminal(pInDescriptor, pInIntervaloMs)
{
}

void TVistaTerminalInfoP50::SolicitarParada() noexcept { Solicitar(); }

void TVistaTerminalInfoP50::Atender(TFrmInfoP50 &pModelo) noexcept { pModelo.SolicitarParada(); }

QString TVistaTerminalInfoP50::Texto(const TFrmInfoP50 &pModelo)
{
    QStringList partes;
    // While busy, a spinner replaces both the percentage and the counter: step 5 gives index 1,
    // the slash.
    if (pModelo.GaugeOcupado())
        partes << QString(QChar(u"|/-\\"[pModelo.PasoOcupado() % 4]));
    else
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
    // Both buttons are tested, so an enabled exit button alone does not end the line.
    return pModelo.BSalirHabilitado() && !pModelo.BDetenerProcesoHabilitado();
}
