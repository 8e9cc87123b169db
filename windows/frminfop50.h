#pragma once

#include "framework/enlacedevista.h"
#include "platform/core/datetime.h"

#include <QString>

#include <atomic>
#include <functional>

class IVistaInfoP50;

/// Process information window of a record-by-record run: the item in hand and its
/// ordinal, a message line, the last error and the error count, the item and run
/// times, a coloured progress gauge and the user's stop request.
///
/// This is the window's state and logic; a view (IVistaInfoP50) puts it on a screen.
/// Every label text is exact after every call; the view decides when to redraw.
/// One thread, except SolicitarParada().
class TFrmInfoP50
{
public:
    /// Wall-clock time as the platform's day count; injected so that times are testable.
    using TReloj = std::function<rtl::TDateTime()>;
    /// Nanoseconds of a fine monotonic clock, for the time of one item.
    using TRelojFino = std::function<qint64()>;

    /// Gauge colours in the platform's packing: red + green * 256 + blue * 65536.
    static constexpr int ColorLima = 0x00FF00;
    static constexpr int ColorAzul = 0xFF0000;

    static constexpr int AnchoVentana = 507;
    static constexpr int AltoVentanaDiseno = 181;
    static constexpr int AltoPSuperior = 89;
    static constexpr int AltoPSuperior1 = 26;
    static constexpr int AltoGBTiemposDiseno = 60;

    /// The local wall-clock time, read once and then carried forward on the coarse
    /// monotonic clock: a fraction of the cost of reading the local time at every item,
    /// and durations that a change of the system clock does not disturb. It moves in
    /// steps of a few milliseconds.
    static TReloj RelojDelSistema();
    /// The monotonic clock to the nanosecond.
    static TRelojFino RelojFinoDelSistema();

    /// pReloj gives the time of every naming and finishing (RelojDelSistema when empty,
    /// with RelojFinoDelSistema as pFino). With pFino, the last item's time is measured on
    /// it: items far shorter than pReloj's steps would read 0 or a whole step. It is read
    /// for one item in each step of pReloj (twice per item would cost a long loop more
    /// than the rest of the window), and an item not measured so shows its time only when
    /// pReloj counts it in tenths of a second.
    explicit TFrmInfoP50(TReloj pReloj = {}, TRelojFino pFino = {});
    ~TFrmInfoP50();
    TFrmInfoP50(const TFrmInfoP50 &) = delete;
    TFrmInfoP50 &operator=(const TFrmInfoP50 &) = delete;

    /// Attaches a view (not owned; nullptr detaches). The view is told to show the
    /// current state; a view must detach itself before it is destroyed.
    void AsignarVista(IVistaInfoP50 *pVista);
    IVistaInfoP50 *Vista() const { return FVista.Vista(); }

    /// Starts a phase of pCantidadDeRegistros items (callers pass at least 1);
    /// pResetAll also starts a new run. Shows the window and pumps.
    void Inicializar(int pCantidadDeRegistros, bool pResetAll);
    /// Shows Value in the message line, only while ContinuarProceso is true.
    void MensajeDelProceso(const QString &Value);
    /// Reports an error of the item in hand; an empty text clears the last-error line.
    void UltimoError(const QString &Value);
    /// Starts a wait with nothing to count (the server groups the movements): the
    /// item line names what is awaited, the gauge turns busy and the run's time
    /// starts. Shows the window and pumps. Inicializar ends the wait.
    void IniciarEspera(const QString &pStMensaje, const QString &pStEsperado);
    /// During a wait: the time and the busy gauge move on, and the view pumps.
    /// False once the user has asked to stop.
    bool Esperar();
    /// Marks the run as finished; neither pumps nor closes the window.
    void Finalizar();

    /// Names the next item (the ordinal advances by one) and pumps.
    void NombreItemActual(const QString &Value);
    /// Names an item with the given ordinal and pumps.
    void NombreItemActual(const QString &Value, int pInRegActu);
    /// Names the next item as the number rounded to units, three spaces and the name.
    void EmpleadoActual(long double pIdentificacion, const QString &pNombre);
    void EmpleadoActual(long double pIdentificacion, const QString &pNombre, int pInRegActu);
    /// The same with the name pPrefijo followed by pNombre, as a loop over many items
    /// gives it: the label's text is put together only when it is read.
    void EmpleadoActual(long double pIdentificacion, QStringView pPrefijo, QStringView pNombre);

    /// The item in hand is finished; the gauge advances by one.
    void ItemActualTerminado();
    void EmpleadoActualTerminado();
    /// The item is finished; the gauge is set to pInRegActu (one colour step however far it moved).
    void EmpleadoActualTerminado(int pInRegActu);

    /// False once the user has asked to stop. A request made with SolicitarParada()
    /// is served here (as the stop button) if no pump has served it yet.
    bool ContinuarProceso();
    void SetContinuarProceso(bool Value);

    /// Asks for a stop from any thread or from a signal handler (lock-free, no
    /// allocation). Served at the next pump or read of ContinuarProceso() as a
    /// click on the stop button. A full reset (Inicializar with pResetAll) discards
    /// a request not yet served.
    void SolicitarParada() noexcept;
    bool ParadaPendiente() const noexcept { return FParadaSolicitada.load(); }

    /// Buttons and title bar, as the view forwards them.
    void BDetenerProcesoClick();
    void BSalirClick();
    void SBVerDetallesClick();
    /// Close from the title bar: while the run goes on (the exit button disabled) it is
    /// the stop button, and the window stays, as the run's only stop; once it is over it
    /// hides the window, as the exit button does.
    void Cerrar();

    // Label texts, by the name of the label that shows them. The numeric ones are
    // formatted when read, so that a loop without a view pays nothing for them.
    const QString &LNombreItemActual() const;
    QString LItemActual() const;
    const QString &LMensajeDelProceso() const { return FLMensajeDelProceso; }
    const QString &LUltimoError() const { return FLUltimoError; }
    QString LNumeroDeErroresProducidos() const;
    QString LUltimoTiempo() const;
    QString LTiempoTranscurrido() const;

    // Gauge: minimum 0, value kept within 0 and the maximum.
    int GaugeMaximo() const { return FGaugeMaximo; }
    int GaugeValor() const { return FGaugeValor; }
    int GaugeColor() const { return FGaugeColor; }
    /// True during a wait: the gauge shows activity, not a share done.
    bool GaugeOcupado() const { return FGaugeOcupado; }
    /// Turns of the busy gauge so far, one per Esperar.
    int PasoOcupado() const { return FPasoOcupado; }
    /// Percentage done as the gauge prints it: whole percent, cut; 0 for an empty range.
    int GaugePorcentaje() const;

    // State fields.
    int ItemActual() const { return FItemActual; }
    int ItemsAProcesar() const { return FItemsAProcesar; }
    bool HoraDeInicioTransAsignada() const { return FHoraDeInicioTransAsignada; }
    rtl::TDateTime HoraDeInicioTrans() const { return FHoraDeInicioTrans; }
    rtl::TDateTime HoraDeInicioItem() const { return FHoraDeInicioItem; }
    int NumeroDeErroresProducidos() const { return FNumeroDeErroresProducidos; }
    bool VerDetalles() const { return FVerDetalles; }
    double ColorRojo() const { return FColorRojo; }
    double ColorVerde() const { return FColorVerde; }
    double PasosDeColor() const { return FPasosDeColor; }

    // Window.
    bool Visible() const { return FVisible; }
    bool BSalirHabilitado() const { return FBSalirHabilitado; }
    bool BDetenerProcesoHabilitado() const { return FBDetenerProcesoHabilitado; }
    /// Client height of the window and height of the group box GBTiempos; the two
    /// detail panels are visible exactly when VerDetalles() is true.
    int AltoVentana() const { return AltoVentanaDiseno - (FVerDetalles ? 0 : AltoPSuperior + AltoPSuperior1); }
    int AltoGBTiempos() const { return AltoGBTiemposDiseno - (FVerDetalles ? 0 : AltoPSuperior1); }

private:
    void nombrePendiente(long double pIdentificacion, QStringView pPrefijo, QStringView pNombre);
    /// Inicializar's state without showing; mostrar shows the window and pumps.
    void reiniciar(int pCantidadDeRegistros, bool pResetAll);
    void mostrar();
    void SetItemActual(int n);
    void SetNumeroDeErroresProducidos(int n);
    void ActualizarTiempos(rtl::TDateTime pAhora);
    void itemNombrado(int pInRegActu);
    void ActualizarTiempoTranscurrido(rtl::TDateTime pAhora);
    void AvanzarColorBarra();
    void SetGaugeValor(int n);
    void Cambio();
    void Bombear();
    void AtenderParada();

    TReloj FReloj;
    TRelojFino FFino;
    // The item being measured on the fine clock: its start, and the coarse time of its naming.
    bool FMidiendoItem = false;
    qint64 FInicioFino = 0;
    rtl::TDateTime FUltimaMedida = -1;
    TEnlaceDeVista<IVistaInfoP50> FVista;
    std::atomic<bool> FParadaSolicitada{false};
    static_assert(std::atomic<bool>::is_always_lock_free);

    bool FContinuarProceso = false;
    int FItemActual = 0;
    int FItemsAProcesar = 0;
    bool FHoraDeInicioTransAsignada = false;
    rtl::TDateTime FHoraDeInicioTrans = 0;
    rtl::TDateTime FHoraDeInicioItem = 0;
    int FNumeroDeErroresProducidos = 0;
    bool FVerDetalles = false;
    double FColorRojo = 0;
    double FColorVerde = 0;
    double FPasosDeColor = 0;

    // The item's label, or, while FNombrePendiente, its parts: FIdentificacion and the name in FNombreSiguiente.
    mutable QString FLNombreItemActual;
    QString FNombreSiguiente;
    mutable bool FNombrePendiente = false;
    long double FIdentificacion = 0;
    QString FLMensajeDelProceso;
    QString FLUltimoError;
    // What the numeric labels hold: their design text, the reset text or a value.
    enum class TEtiqueta { Diseno, Reinicio, Valor };
    TEtiqueta FLItemActual = TEtiqueta::Diseno;
    TEtiqueta FLNumeroDeErroresProducidos = TEtiqueta::Diseno;
    TEtiqueta FLUltimoTiempo = TEtiqueta::Diseno;
    TEtiqueta FLTiempoTranscurrido = TEtiqueta::Diseno;
    rtl::TDateTime FUltimoTiempo = 0;       // duration of the last item, in days
    rtl::TDateTime FTiempoTranscurrido = 0; // time since the run began, in days

    int FGaugeMaximo = 100;
    int FGaugeValor = 0;
    int FGaugeColor = ColorLima;
    bool FGaugeOcupado = false;
    int FPasoOcupado = 0;

    bool FVisible = false;
    bool FBSalirHabilitado = true;
    bool FBDetenerProcesoHabilitado = true;
};
