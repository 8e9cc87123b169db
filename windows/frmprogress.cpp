/*
 * Keeps the state of a progress window and reports it to an attached view. The setters store the
 * requested value, derive the text or bar value to show and end in Cambio, which asks the view to
 * update. Setting the message also runs Bombear, where a cancellation requested from elsewhere
 * becomes gBoCancel and a hidden window. A run goes through Inicializar, then Siguiente or Estado
 * for each step, then Finalizar; the caller has to look at gBoCancel itself, since nothing here
 * stops its loop.
 */
#include "windows/frmprogress.h"

#include "platform/core/text.h"
#include "windows/ivistaprogress.h"

#include <algorithm>
#include <limits>

namespace {

int Saturado(qint64 n)
{
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

TFrmProgress::TFrmProgress(QString pStTituloAplicacion)
    : FTituloAplicacion(std::move(pStTituloAplicacion)),
      FCaption(QStringLiteral("Estado de proceso: ")),
      FlblMensaje(QStringLiteral("lblMensaje")),
      FlblSubMensaje(QStringLiteral("lblSubMensaje")),
      FLblRelacion(QStringLiteral("LblRelacion"))
{
    // FormCreate
    gBoCancel = false;
    gBoActiveAvi = false;
    CopiarArchivoAVI();
}

TFrmProgress::~TFrmProgress() { FVista.Soltar(); }

void TFrmProgress::AsignarVista(IVistaProgress *pVista) { FVista.Asignar(*this, pVista); }

void TFrmProgress::SetProgressBarPosition(int Value)
{
    FProgressBarPosition = Value;
    // The clamp needs an upper bound of at least 0, which SetProgressBarMax guarantees. With
    // maximum 10, a Value of 12 leaves the bar at 10 while ProgressBarPosition() returns 12.
    FBarraPosicion = std::clamp(Value, 0, FBarraMaximo);
    EscribirRelacion();
    Cambio();
}

void TFrmProgress::SetProgressBarMax(int Value)
{
    FProgressBarMax = Value;
    FBarraMaximo = std::max(0, Value);
    // Lowering the maximum pulls the bar down with it: 8 of 10 becomes 5 of 5. Raising it again
    // does not bring the 8 back.
    FBarraPosicion = std::min(FBarraPosicion, FBarraMaximo);
    EscribirRelacion();
    Cambio();
}

void TFrmProgress::SetTituloProgreso(const QString &Value)
{
    FTituloProgreso = rtl::Trim(Value);
    FCaption = FTituloProgreso;
    Cambio();
}

void TFrmProgress::SetMensajeProgreso(const QString &Value)
{
    FMensajeProgreso = rtl::Trim(Value);
    FlblSubMensaje = FMensajeProgreso;
    Cambio();
    Bombear();
}

void TFrmProgress::Inicializar(const QString &pStProcNomb, const QString &pStTitulo, int pInMaximo)
{
    SetTituloProgreso(rtl::Trim(pStProcNomb));
    Inicializar(pStTitulo, pInMaximo);
}

void TFrmProgress::Inicializar(const QString &pStTitulo, int pInMaximo)
{
    Titulo(pStTitulo);
    FlblMensaje = rtl::Trim(pStTitulo);
    FlblSubMensaje.clear();
    FLblRelacion.clear();
    SetProgressBarMax(pInMaximo < 0 ? 0 : pInMaximo);
    // Also rewrites the counter cleared above, so a run of 10 steps starts with "0/10 ".
    SetProgressBarPosition(0);
    Bombear();
    // The pump may just have served a pending request, setting gBoCancel and hiding the window;
    // clearing the flag here and showing the window below undo both.
    gBoCancel = false;
    if (!FVisible)
        Mostrar();
}

void TFrmProgress::Inicializar(int pInMaximo) { Inicializar(rtl::T("Procesando Información ..."), pInMaximo); }

void TFrmProgress::Titulo(const QString &pStTitulo)
{
    FlblMensaje = pStTitulo;
    Cambio();
}

void TFrmProgress::Siguiente(const QString &pStMensage)
{
    SetMensajeProgreso(pStMensage);
    // Counts from the clamped bar position, so extra calls at 10 of 10 stay at 10. The 64-bit sum
    // keeps the step from overflowing at the largest int.
    SetProgressBarPosition(Saturado(qint64(FBarraPosicion) + 1));
    Bombear();
}

void TFrmProgress::Estado(const QString &pStMensage) { SetMensajeProgreso(pStMensage); }

void TFrmProgress::Estado(const QString &pStMensage, int pSmConteo)
{
    SetMensajeProgreso(pStMensage);
    SetProgressBarPosition(pSmConteo);
}

void TFrmProgress::Estado(const QString &pStMensage, int pSmConteo, int pSmTotal)
{
    SetMensajeProgreso(pStMensage);
    if (pSmTotal != 0)
        SetProgressBarMax(pSmTotal);
    if (FBarraMaximo > 0)
        SetProgressBarPosition(Saturado(qint64(pSmConteo) * 100 / FBarraMaximo));
}

void TFrmProgress::Finalizar() { Ocultar(); }

void TFrmProgress::CopiarArchivoAVI() { gBoActiveAvi = false; }

void TFrmProgress::BtnCancelClick()
{
    if (!FVista)
        return;
    if (FVista->Preguntar(QStringLiteral("Esta seguro de cancelar el proceso?"), FTituloAplicacion)) {
        gBoCancel = true;
        Ocultar();
    }
}

// Only raises the flag; the effect waits for the next Bombear. A loop that calls just
// SetProgressBarPosition never pumps and so never serves it.
void TFrmProgress::SolicitarCancelacion() noexcept { FCancelacionSolicitada.store(true); }

void TFrmProgress::EscribirRelacion()
{
    FLblRelacion = QStringLiteral("%1/%2 ").arg(FBarraPosicion).arg(FBarraMaximo);
}

void TFrmProgress::Mostrar()
{
    // Set before Cambio because a view may skip updates for a model that is not Visible(), as
    // TVistaTerminal does.
    FVisible = true;
    FormShow();
    Cambio();
    if (FVista)
        FVista->Mostrar(*this);
}

void TFrmProgress::Ocultar()
{
    FVisible = false;
    if (FVista)
        FVista->Ocultar(*this);
}

void TFrmProgress::FormShow()
{
    gBoCancel = false;
    FCaption = rtl::Trim(FTituloProgreso).isEmpty() ? FTituloAplicacion : FTituloProgreso;
}

void TFrmProgress::Cambio()
{
    if (FVista)
        FVista->Actualizar(*this);
}

void TFrmProgress::Bombear()
{
    // exchange reads and clears in one step, so a request is served once and one arriving later is
    // kept for the next pump.
    if (FCancelacionSolicitada.exchange(false)) {
        gBoCancel = true;
        Ocultar();
    }
    if (FVista)
        FVista->Procesar();
}
