#include "windows/vistaterminalinfop50.h"

#include "windows/frminfop50.h"

#include <QStringList>

TVistaTerminalInfoP50::TVistaTerminalInfoP50(int pInDescriptor, int pInIntervaloMs)
    : FLinea(pInDescriptor, pInIntervaloMs)
{
}

TVistaTerminalInfoP50::~TVistaTerminalInfoP50()
{
    if (TFrmInfoP50 *m = FModelo.load())
        m->AsignarVista(nullptr);
    FLinea.Terminar();
}

void TVistaTerminalInfoP50::SolicitarParada() noexcept
{
    if (TFrmInfoP50 *m = FModelo.load())
        m->SolicitarParada();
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

void TVistaTerminalInfoP50::Enlazar(TFrmInfoP50 *pModelo)
{
    // A model that goes away leaves its last state on the line, and the line ends.
    if (TFrmInfoP50 *anterior = FModelo.load(); anterior && anterior != pModelo) {
        if (FPendiente && !FTerminada)
            Dibujar(*anterior);
        FLinea.Terminar();
        FPendiente = false;
    }
    FModelo.store(pModelo);
}

void TVistaTerminalInfoP50::Mostrar(const TFrmInfoP50 &pModelo)
{
    FTerminada = false;
    Dibujar(pModelo);
}

void TVistaTerminalInfoP50::Ocultar(const TFrmInfoP50 &pModelo)
{
    if (FPendiente && !FTerminada)
        Dibujar(pModelo);
    FLinea.Terminar();
    FTerminada = true;
}

void TVistaTerminalInfoP50::Actualizar(const TFrmInfoP50 &pModelo)
{
    if (!FLinea.Activa() || FTerminada || !pModelo.Visible())
        return;
    // Finalizar enables the exit button and disables the stop button: the run is
    // over, so its last state is drawn now and the line is left behind.
    if (pModelo.BSalirHabilitado() && !pModelo.BDetenerProcesoHabilitado()) {
        Dibujar(pModelo);
        FLinea.Terminar();
        FTerminada = true;
        return;
    }
    FPendiente = true;
    if (FLinea.Toca())
        Dibujar(pModelo);
}

void TVistaTerminalInfoP50::Procesar()
{
    if (FPendiente && FLinea.Toca())
        if (TFrmInfoP50 *m = FModelo.load())
            Dibujar(*m);
}

void TVistaTerminalInfoP50::Dibujar(const TFrmInfoP50 &pModelo)
{
    FPendiente = false;
    if (FLinea.Activa())
        FLinea.Escribir(Texto(pModelo));
}
