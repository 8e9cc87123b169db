#pragma once

#include "framework/aplicacion.h"
#include "framework/enlacedevista.h"

#include <QString>

#include <atomic>

class IVistaProgress;

/// Small progress window: a title line, a message line, a bar with a
/// "position/maximum" counter and a "Cancelar" button that asks for confirmation.
///
/// This is the window's state and logic; a view (IVistaProgress) shows it. Every
/// text is exact after every call; the view decides when to redraw. One thread,
/// except SolicitarCancelacion().
class TFrmProgress
{
public:
    static constexpr int AnchoVentana = 585;
    static constexpr int AltoVentana = 98;

    /// pStTituloAplicacion is the application's title: the caption when no title
    /// was given and the caption of the confirmation question. By default, the Title
    /// of the shared application object, which the host sets.
    explicit TFrmProgress(QString pStTituloAplicacion = Application().Title());
    ~TFrmProgress();
    TFrmProgress(const TFrmProgress &) = delete;
    TFrmProgress &operator=(const TFrmProgress &) = delete;

    /// Attaches a view (not owned; nullptr detaches). The view is told to show the
    /// current state; a view must detach itself before it is destroyed.
    void AsignarVista(IVistaProgress *pVista);
    IVistaProgress *Vista() const { return FVista.Vista(); }

    const QString &TituloAplicacion() const { return FTituloAplicacion; }
    void SetTituloAplicacion(const QString &Value) { FTituloAplicacion = Value; }

    /// True once the user has confirmed the cancellation; cleared whenever the window is shown.
    bool gBoCancel = false;
    /// Whether an animation is active; always false.
    bool gBoActiveAvi = false;

    /// Last position and maximum requested, not clamped.
    int ProgressBarPosition() const { return FProgressBarPosition; }
    void SetProgressBarPosition(int Value);
    int ProgressBarMax() const { return FProgressBarMax; }
    /// A negative maximum leaves the bar with maximum 0 (ProgressBarMax keeps the value).
    void SetProgressBarMax(int Value);
    /// Window caption, trimmed.
    const QString &TituloProgreso() const { return FTituloProgreso; }
    void SetTituloProgreso(const QString &Value);
    /// Message line, trimmed; setting it pumps.
    const QString &MensajeProgreso() const { return FMensajeProgreso; }
    void SetMensajeProgreso(const QString &Value);

    /// Caption pStProcNomb (trimmed), then as Inicializar(pStTitulo, pInMaximo).
    void Inicializar(const QString &pStProcNomb, const QString &pStTitulo, int pInMaximo);
    /// Resets the window for a run of pInMaximo steps (negative counts as 0) with the
    /// title line pStTitulo (trimmed); pumps, clears gBoCancel and shows the window.
    void Inicializar(const QString &pStTitulo, int pInMaximo);
    /// As above with the title line "Procesando Información ...".
    void Inicializar(int pInMaximo);
    /// Sets the title line, untrimmed.
    void Titulo(const QString &pStTitulo);
    /// Sets the message line and advances the bar by one; pumps.
    void Siguiente(const QString &pStMensage);
    void Estado(const QString &pStMensage);
    /// Sets the message line and the bar position.
    void Estado(const QString &pStMensage, int pSmConteo);
    /// Sets the message line; a non-zero pSmTotal becomes the maximum; with a maximum
    /// above 0 the position becomes pSmConteo * 100 / maximum (integer division).
    void Estado(const QString &pStMensage, int pSmConteo, int pSmTotal);
    /// Closes (hides) the window.
    void Finalizar();
    void CopiarArchivoAVI();

    /// The cancel button: asks the view "Esta seguro de cancelar el proceso?"; on Yes
    /// sets gBoCancel and hides the window. Without a view nothing happens.
    void BtnCancelClick();
    /// Asks for a cancellation from any thread or from a signal handler (lock-free, no
    /// allocation). Served at the next pump as a confirmed cancellation; the request
    /// itself is the user's answer. Inicializar undoes a request it serves, as it does a click.
    void SolicitarCancelacion() noexcept;
    bool CancelacionPendiente() const noexcept { return FCancelacionSolicitada.load(); }

    // What the window shows.
    const QString &Caption() const { return FCaption; }
    const QString &lblMensaje() const { return FlblMensaje; }
    const QString &lblSubMensaje() const { return FlblSubMensaje; }
    const QString &LblRelacion() const { return FLblRelacion; }
    /// The bar: minimum 0, position kept within 0 and the maximum.
    int BarraMaximo() const { return FBarraMaximo; }
    int BarraPosicion() const { return FBarraPosicion; }
    bool Visible() const { return FVisible; }

private:
    void EscribirRelacion();
    void Mostrar();
    void Ocultar();
    void FormShow();
    void Cambio();
    void Bombear();

    TEnlaceDeVista<IVistaProgress> FVista;
    std::atomic<bool> FCancelacionSolicitada{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    QString FTituloAplicacion;

    int FProgressBarPosition = 0;
    int FProgressBarMax = 0;
    QString FTituloProgreso;
    QString FMensajeProgreso;

    QString FCaption;
    QString FlblMensaje;
    QString FlblSubMensaje;
    QString FLblRelacion;
    int FBarraMaximo = 0;
    int FBarraPosicion = 0;
    bool FVisible = false;
};
