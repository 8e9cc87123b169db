#include "windows/vistaterminalprogress.h"

#include "platform/core/text.h"
#include "windows/frmprogress.h"

#include <QStringList>

TVistaTerminalProgress::TVistaTerminalProgress(int pInDescriptor, int pInIntervaloMs)
    : FLinea(pInDescriptor, pInIntervaloMs)
{
}

TVistaTerminalProgress::~TVistaTerminalProgress()
{
    if (TFrmProgress *m = FModelo.load())
        m->AsignarVista(nullptr);
    FLinea.Terminar();
}

void TVistaTerminalProgress::SolicitarCancelacion() noexcept
{
    if (TFrmProgress *m = FModelo.load())
        m->SolicitarCancelacion();
}

QString TVistaTerminalProgress::Texto(const TFrmProgress &pModelo)
{
    const int maximo = pModelo.BarraMaximo();
    const int porcentaje = maximo > 0 ? int(qint64(pModelo.BarraPosicion()) * 100 / maximo) : 0;
    QStringList partes;
    partes << QStringLiteral("%1%").arg(porcentaje, 3);
    for (const QString &s : {rtl::Trim(pModelo.lblMensaje()), rtl::Trim(pModelo.LblRelacion()), pModelo.lblSubMensaje()})
        if (!s.isEmpty())
            partes << s;
    return partes.join(QStringLiteral("  "));
}

void TVistaTerminalProgress::Enlazar(TFrmProgress *pModelo)
{
    // A model that goes away leaves its last state on the line, and the line ends.
    if (TFrmProgress *anterior = FModelo.load(); anterior && anterior != pModelo) {
        if (FPendiente && anterior->Visible())
            Dibujar(*anterior);
        FLinea.Terminar();
        FPendiente = false;
    }
    FModelo.store(pModelo);
}

void TVistaTerminalProgress::Mostrar(const TFrmProgress &pModelo) { Dibujar(pModelo); }

void TVistaTerminalProgress::Ocultar(const TFrmProgress &pModelo)
{
    if (FPendiente)
        Dibujar(pModelo);
    FLinea.Terminar();
}

void TVistaTerminalProgress::Actualizar(const TFrmProgress &pModelo)
{
    if (!FLinea.Activa() || !pModelo.Visible())
        return;
    FPendiente = true;
    if (FLinea.Toca())
        Dibujar(pModelo);
}

void TVistaTerminalProgress::Procesar()
{
    if (FPendiente && FLinea.Toca())
        if (TFrmProgress *m = FModelo.load())
            Dibujar(*m);
}

bool TVistaTerminalProgress::Preguntar(const QString &, const QString &) { return false; }

void TVistaTerminalProgress::Dibujar(const TFrmProgress &pModelo)
{
    FPendiente = false;
    if (FLinea.Activa())
        FLinea.Escribir(Texto(pModelo));
}
