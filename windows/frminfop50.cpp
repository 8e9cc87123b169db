/*
 * Keeps the state of a record-by-record run and reports it to an attached view. Inicializar starts
 * a phase, then the loop names an item, finishes it and asks ContinuarProceso whether to go on;
 * Finalizar ends the run, and IniciarEspera with Esperar covers a stretch with nothing to count.
 * Naming stamps the times that finishing subtracts from. Cambio hands new state to the view, while
 * Bombear lets it process events. A stop only lowers FContinuarProceso, so the loop has to read
 * it.
 */
#include "windows/frminfop50.h"

#include "framework/relojgrueso.h"
#include "platform/core/numbertext.h"
#include "windows/ivistainfop50.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Appends the number with pattern "0": rounded to units, half away from zero, no separators.
void AnexarEntero(QString &s, long double pValor)
{
    // NaN and the infinities leave here as words, since the cast to qint64 below has no defined
    // result for them.
    if (std::isnan(pValor)) {
        s += u"NAN";
        return;
    }
    if (std::isinf(pValor)) {
        s += pValor > 0 ? u"INF" : u"-INF";
        return;
    }
    const long double r = std::round(pValor);
    // qint64 ends near 9.22e18, so rounded values from 9e18 up go through a double instead of a
    // cast that could overflow.
    if (std::fabs(r) >= 9e18L) {
        s += QString::number(static_cast<double>(r), 'f', 0);
        return;
    }
    rtl::TDigitosEntero cifras;
    s += rtl::IntToStr(static_cast<qint64>(r), cifras);
}

} // namespace

TFrmInfoP50::TReloj TFrmInfoP50::RelojDelSistema()
{
    // The coarse monotonic clock: the times shown are whole milliseconds at best, and a
    // long run reads the clock twice per item.
    const auto ms = [] { return double(MilisegundosGruesos()); };
    const double inicio = ms();
    const rtl::TDateTime base = rtl::Now();
    // Milliseconds become a fraction of a day: 43,200,000 ms after the start adds 0.5 to base.
    return [base, inicio, ms] { return base + (ms() - inicio) / double(rtl::MSecsPerDay); };
}

TFrmInfoP50::TRelojFino TFrmInfoP50::RelojFinoDelSistema()
{
    return [] {
        return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    };
}

// Given a pReloj but no pFino, FFino stays empty and items are timed on pReloj alone, so injected
// times are not mixed with the system's fine clock. pReloj is copied rather than moved, because
// the choice of FFino still tests it afterwards.
TFrmInfoP50::TFrmInfoP50(TReloj pReloj, TRelojFino pFino)
    : FReloj(pReloj ? pReloj : RelojDelSistema()),
      FFino(pFino ? std::move(pFino) : pReloj ? TRelojFino() : RelojFinoDelSistema()),
      FLNombreItemActual(QStringLiteral("LNombreItemActual")),
      FLMensajeDelProceso(QStringLiteral("LMensajeDelProceso")),
      FLUltimoError(QStringLiteral("LUltimoError"))
{
    // FormCreate: the details are shown at design.
    FVerDetalles = true;
}

TFrmInfoP50::~TFrmInfoP50() { FVista.Soltar(); }

void TFrmInfoP50::AsignarVista(IVistaInfoP50 *pVista) { FVista.Asignar(*this, pVista); }

void TFrmInfoP50::Inicializar(int pCantidadDeRegistros, bool pResetAll)
{
    reiniciar(pCantidadDeRegistros, pResetAll);
    mostrar();
}

void TFrmInfoP50::reiniciar(int pCantidadDeRegistros, bool pResetAll)
{
    FGaugeOcupado = false;
    // Clearing the name goes through itemNombrado, which advances the ordinal, stamps the start
    // times and pumps. It therefore comes before the lines that set the ordinal to 0 and end the
    // measuring.
    NombreItemActual(QString());
    // The phase's first item is timed on the fine clock, whenever it comes.
    FMidiendoItem = false;
    FUltimaMedida = -1;
    FItemsAProcesar = pCantidadDeRegistros;
    SetItemActual(0);
    // A later phase passing false keeps the errors, the times and a stop already asked.
    // FContinuarProceso is false in a new object, so the first phase needs true here unless
    // SetContinuarProceso raises it.
    if (pResetAll) {
        SetNumeroDeErroresProducidos(0);
        UltimoError(QString());
        FLUltimoTiempo = TEtiqueta::Reinicio;
        FLTiempoTranscurrido = TEtiqueta::Reinicio;
        FBSalirHabilitado = false;
        FBDetenerProcesoHabilitado = true;
        FHoraDeInicioTransAsignada = false;
        FContinuarProceso = true;
        FParadaSolicitada.store(false);
    }
    // Has to follow the raising of FContinuarProceso, or the empty text would be refused. After a
    // stop without a full reset the old message stays.
    MensajeDelProceso(QString());
    // The gauge takes no maximum below its minimum of 0.
    FGaugeMaximo = std::max(0, pCantidadDeRegistros);
    FGaugeValor = 0;
    FColorRojo = 0;
    FColorVerde = 255;
    FGaugeColor = ColorLima;
    // 255 / (count / 2); a count below 1 would divide by zero or step backwards,
    // so it makes one finished item the whole colour range.
    FPasosDeColor = pCantidadDeRegistros >= 1 ? 255.0 / (double(pCantidadDeRegistros) / 2.0) : 255.0;
}

void TFrmInfoP50::mostrar()
{
    FVisible = true;
    Cambio();
    if (FVista)
        FVista->Mostrar(*this);
    Bombear();
}

void TFrmInfoP50::MensajeDelProceso(const QString &Value)
{
    // Once stopped, later messages are dropped, so the stop notice stays in place even when
    // Finalizar sends its own.
    if (!FContinuarProceso)
        return;
    FLMensajeDelProceso = Value;
    Cambio();
}

void TFrmInfoP50::UltimoError(const QString &Value)
{
    if (Value.isEmpty()) {
        FLUltimoError.clear();
    } else {
        FLUltimoError = LNombreItemActual() + QStringLiteral(": ") + Value;
        SetNumeroDeErroresProducidos(FNumeroDeErroresProducidos + 1);
    }
    Cambio();
}

void TFrmInfoP50::Finalizar()
{
    ActualizarTiempoTranscurrido(FReloj());
    MensajeDelProceso(QStringLiteral("PROCESO TERMINADO"));
    FBSalirHabilitado = true;
    FBDetenerProcesoHabilitado = false;
    FGaugeColor = ColorAzul;
    Cambio();
}

void TFrmInfoP50::NombreItemActual(const QString &Value) { NombreItemActual(Value, FItemActual + 1); }

void TFrmInfoP50::NombreItemActual(const QString &Value, int pInRegActu)
{
    // Otherwise the next read would replace Value with the parts of an earlier item.
    FNombrePendiente = false;
    FLNombreItemActual = Value;
    itemNombrado(pInRegActu);
}

void TFrmInfoP50::itemNombrado(int pInRegActu)
{
    SetItemActual(pInRegActu);
    const rtl::TDateTime ahora = FReloj();
    if (!FHoraDeInicioTransAsignada) {
        FHoraDeInicioTrans = ahora;
        FHoraDeInicioTransAsignada = true;
    }
    FHoraDeInicioItem = ahora;
    // The first item named in each step of the coarse clock is timed on the fine one.
    FMidiendoItem = FFino && ahora != FUltimaMedida;
    // With clock steps of 4 ms and items of 1 ms, about one item in four is timed finely. Cambio
    // and Bombear run after this reading, so their time counts in the item.
    if (FMidiendoItem) {
        FUltimaMedida = ahora;
        FInicioFino = FFino();
    }
    Cambio();
    Bombear();
}

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, const QString &pNombre)
{
    EmpleadoActual(pIdentificacion, pNombre, FItemActual + 1);
}

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, const QString &pNombre, int pInRegActu)
{
    nombrePendiente(pIdentificacion, {}, pNombre);
    itemNombrado(pInRegActu);
}

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, QStringView pPrefijo, QStringView pNombre)
{
    nombrePendiente(pIdentificacion, pPrefijo, pNombre);
    itemNombrado(FItemActual + 1);
}

// The string views do not own their text, so the name is copied now; only the formatting waits
// until LNombreItemActual is read.
void TFrmInfoP50::nombrePendiente(long double pIdentificacion, QStringView pPrefijo, QStringView pNombre)
{
    // The spare buffer keeps its room from one record to the next.
    FIdentificacion = pIdentificacion;
    FNombreSiguiente.resize(0);
    FNombreSiguiente += pPrefijo;
    FNombreSiguiente += pNombre;
    FNombrePendiente = true;
}

// Builds the label on the first read and returns the stored text after that; 51 with Caja gives
// "51   Caja". The string behind the returned reference changes with later namings.
const QString &TFrmInfoP50::LNombreItemActual() const
{
    if (FNombrePendiente) {
        FNombrePendiente = false;
        FLNombreItemActual.resize(0);
        AnexarEntero(FLNombreItemActual, FIdentificacion);
        FLNombreItemActual += u"   ";
        FLNombreItemActual += FNombreSiguiente;
    }
    return FLNombreItemActual;
}

void TFrmInfoP50::ItemActualTerminado() { EmpleadoActualTerminado(FGaugeValor + 1); }

void TFrmInfoP50::EmpleadoActualTerminado() { ItemActualTerminado(); }

void TFrmInfoP50::EmpleadoActualTerminado(int pInRegActu)
{
    // The gauge must move before the colour, which is chosen from the new value. Nothing is pumped
    // here; that waits for the next naming.
    ActualizarTiempos(FReloj());
    SetGaugeValor(pInRegActu);
    AvanzarColorBarra();
    Cambio();
}

void TFrmInfoP50::IniciarEspera(const QString &pStMensaje, const QString &pStEsperado)
{
    // The reset runs first because it clears the busy flag and the labels. The name is then set
    // directly, since NombreItemActual would count it as an item.
    reiniciar(1, true);
    FGaugeOcupado = true;
    FPasoOcupado = 0;
    FLMensajeDelProceso = pStMensaje;
    FNombrePendiente = false;
    FLNombreItemActual = pStEsperado;
    // The wait is the run's first step: its time starts here.
    FHoraDeInicioTrans = FHoraDeInicioItem = FReloj();
    FHoraDeInicioTransAsignada = true;
    mostrar();
}

bool TFrmInfoP50::Esperar()
{
    ++FPasoOcupado;
    if (FHoraDeInicioTransAsignada)
        ActualizarTiempoTranscurrido(FReloj());
    Cambio();
    // Pumping before the answer lets a click delivered now end the wait in this same call.
    Bombear();
    return ContinuarProceso();
}

bool TFrmInfoP50::ContinuarProceso()
{
    AtenderParada();
    return FContinuarProceso;
}

void TFrmInfoP50::SetContinuarProceso(bool Value) { FContinuarProceso = Value; }

void TFrmInfoP50::SolicitarParada() noexcept { FParadaSolicitada.store(true); }

void TFrmInfoP50::BDetenerProcesoClick()
{
    // The message goes first, since MensajeDelProceso refuses text once the flag is down. A second
    // click leaves both as they are.
    MensajeDelProceso(QStringLiteral("DETENIENDO EL PROCESO..."));
    FContinuarProceso = false;
    Cambio();
}

void TFrmInfoP50::BSalirClick()
{
    FVisible = false;
    if (FVista)
        FVista->Ocultar(*this);
}

void TFrmInfoP50::Cerrar()
{
    if (FBSalirHabilitado)
        BSalirClick();
    else
        BDetenerProcesoClick();
}

void TFrmInfoP50::SBVerDetallesClick()
{
    FVerDetalles = !FVerDetalles;
    Cambio();
}

QString TFrmInfoP50::LItemActual() const
{
    if (FLItemActual == TEtiqueta::Diseno)
        return QStringLiteral("LItemActual");
    return QString::number(FItemActual) + QStringLiteral(" de ") + QString::number(FItemsAProcesar);
}

QString TFrmInfoP50::LNumeroDeErroresProducidos() const
{
    if (FLNumeroDeErroresProducidos == TEtiqueta::Diseno)
        return QStringLiteral("LNumeroDeErroresProducidos");
    return QString::number(FNumeroDeErroresProducidos);
}

QString TFrmInfoP50::LUltimoTiempo() const
{
    switch (FLUltimoTiempo) {
    case TEtiqueta::Diseno:
        return QStringLiteral("LUltimoTiempo");
    case TEtiqueta::Reinicio:
        return QStringLiteral("00m:00s:00ms");
    case TEtiqueta::Valor:
        break;
    }
    // Minutes, seconds and milliseconds of the day part; hours are not shown.
    quint16 h, m, s, ms;
    rtl::DecodeTime(FUltimoTiempo, h, m, s, ms);
    return QStringLiteral("%1m:%2s:%3ms").arg(m).arg(s).arg(ms);
}

QString TFrmInfoP50::LTiempoTranscurrido() const
{
    switch (FLTiempoTranscurrido) {
    case TEtiqueta::Diseno:
        return QStringLiteral("LTiempoTranscurrido");
    case TEtiqueta::Reinicio:
        return QStringLiteral("0h:00m:00s");
    case TEtiqueta::Valor:
        break;
    }
    // Hours of the day part; whole days are not shown.
    quint16 h, m, s, ms;
    rtl::DecodeTime(FTiempoTranscurrido, h, m, s, ms);
    return QStringLiteral("%1h:%2m:%3s").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

int TFrmInfoP50::GaugePorcentaje() const
{
    if (FGaugeMaximo <= 0)
        return 0;
    // The product is taken in 64 bits, as a value above 21,474,836 times 100 would overflow an
    // int. 2 of 3 gives 66.
    return int(qint64(FGaugeValor) * 100 / FGaugeMaximo);
}

void TFrmInfoP50::SetItemActual(int n)
{
    FItemActual = n;
    FLItemActual = TEtiqueta::Valor; // shows n " de " FItemsAProcesar
}

void TFrmInfoP50::SetNumeroDeErroresProducidos(int n)
{
    FNumeroDeErroresProducidos = n;
    FLNumeroDeErroresProducidos = TEtiqueta::Valor;
}

void TFrmInfoP50::ActualizarTiempos(rtl::TDateTime pAhora)
{
    // On the coarse clock alone an item of microseconds reads 0 or a whole step, and the
    // redraws, paced by the same clock, come right after a step.
    constexpr rtl::TDateTime DecimaDeSegundo = 100.0 / double(rtl::MSecsPerDay);
    const rtl::TDateTime grueso = pAhora - FHoraDeInicioItem;
    // An item measured finely uses that time. Without a fine clock, or from a tenth of a second
    // up, the coarse difference is taken; otherwise the label keeps what it showed. Clearing the
    // flag keeps a second finish from reusing the same start.
    if (FMidiendoItem) {
        FMidiendoItem = false;
        FUltimoTiempo = double(FFino() - FInicioFino) / (double(rtl::MSecsPerDay) * 1e6);
        FLUltimoTiempo = TEtiqueta::Valor;
    } else if (!FFino || grueso >= DecimaDeSegundo) {
        FUltimoTiempo = grueso;
        FLUltimoTiempo = TEtiqueta::Valor;
    }
    ActualizarTiempoTranscurrido(pAhora);
}

void TFrmInfoP50::ActualizarTiempoTranscurrido(rtl::TDateTime pAhora)
{
    FTiempoTranscurrido = pAhora - FHoraDeInicioTrans;
    FLTiempoTranscurrido = TEtiqueta::Valor;
}

// Red rises through the first half and green falls through the second. With 4 items the step is
// 127.5: red reads 127 and then 255, green 127 and then 0, taking the bar from lime through yellow
// to red.
void TFrmInfoP50::AvanzarColorBarra()
{
    const double razon = FGaugeMaximo > 0 ? double(FGaugeValor) / double(FGaugeMaximo) : 0.0;
    if (razon > 0.5) {
        FColorVerde -= FPasosDeColor;
        if (FColorVerde < 0)
            FColorVerde = 0;
    } else {
        FColorRojo += FPasosDeColor;
        if (FColorRojo > 255)
            FColorRojo = 255;
    }
    FGaugeColor = int(FColorRojo) + int(FColorVerde) * 256;
}

// std::clamp needs a maximum that is not below 0, which reiniciar ensures. Extra finishes stay at
// the maximum.
void TFrmInfoP50::SetGaugeValor(int n) { FGaugeValor = std::clamp(n, 0, FGaugeMaximo); }

void TFrmInfoP50::Cambio()
{
    if (FVista)
        FVista->Actualizar(*this);
}

// A pending stop is served even without a view. Procesar may bring clicks back into this object,
// so the stop flag and visibility can change across this call.
void TFrmInfoP50::Bombear()
{
    AtenderParada();
    if (FVista)
        FVista->Procesar();
}

void TFrmInfoP50::AtenderParada()
{
    // The plain load keeps the read before every record cheap.
    if (FParadaSolicitada.load(std::memory_order_relaxed) && FParadaSolicitada.exchange(false))
        BDetenerProcesoClick();
}
