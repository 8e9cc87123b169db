/*
 * Turns a progress model into one line of text and hands cancellation requests on to it, while the
 * base template decides when to draw.
 */
#include "windows/vistaterminalprogress.h"

#include "platform/core/text.h"

#include <QStringList>

TVistaTerminalProgress::TVistaTerminalProgress(int pInDescriptor, int pInIntervaloMs)
    : TVistaTerminal(pInDescriptor, pInIntervaloMs)
{
}

void TVistaTerminalProgress::SolicitarCancelacion() noexcept { Solicitar(); }

void TVistaTerminalProgress::Atender(TFrmProgress &pModelo) noexcept { pModelo.SolicitarCancelacion(); }

QString TVistaTerminalProgress::Texto(const TFrmProgress &pModelo)
{
    const int maximo = pModelo.BarraMaximo();
    // Integer division rounds down: 3 of 8 gives 37. A maximum of 0 shows 0 instead of dividing by
    // it.
    const int porcentaje = maximo > 0 ? int(qint64(pModelo.BarraPosicion()) * 100 / maximo) : 0;
    QStringList partes;
    partes << QStringLiteral("%1%").arg(porcentaje, 3);
    // The counter ends in a space, trimmed here so that the separator stays two spaces wide; empty
    // texts add no separator.
    for (const QString &s : {rtl::Trim(pModelo.lblMensaje()), rtl::Trim(pModelo.LblRelacion()), pModelo.lblSubMensaje()})
        if (!s.isEmpty())
            partes << s;
    return partes.join(QStringLiteral("  "));
}

bool TVistaTerminalProgress::Preguntar(const QString &, const QString &) { return false; }
