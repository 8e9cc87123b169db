#include "windows/vistaterminalprogress.h"

#include "platform/core/text.h"

#include <QStringList>

TVistaTerminalProgress::TVistaTerminalProgress(int pInDescriptor, int pInIntervaloMs)
    : TVistaTerminal(pInDescriptor, pInIntervaloMs)
{
}

void TVistaTerminalProgress::SolicitarCancelacion() noexcept
{
    if (TFrmProgress *m = Modelo())
        m->SolicitarCancelacion();
    else
        FCancelacionPendiente = true;
}

void TVistaTerminalProgress::Actualizar(const TFrmProgress &pModelo)
{
    // Served once the window is up: setting it up clears any request.
    if (FCancelacionPendiente.load(std::memory_order_relaxed) && pModelo.Visible())
        if (TFrmProgress *m = Modelo(); m && FCancelacionPendiente.exchange(false))
            m->SolicitarCancelacion();
    TVistaTerminal::Actualizar(pModelo);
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

bool TVistaTerminalProgress::Preguntar(const QString &, const QString &) { return false; }
