#include "forms/corrida.h"

#include "forms/frmnmpneps.h"
#include "generator/planocontable.h"
#include "library/dtmgnlibre.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QScopeGuard>
#include <QStringList>

using rtl::T;

namespace {

/// The form's dialogs in a run without a user: the save dialog answers with the
/// request's file, and is cancelled without one; the end message and a failure are kept
/// for the result.
struct TDialogosCorrida : IDialogosProceso
{
    TDialogosCorrida(const std::optional<rtl::TDestino> &pArchivo, bool pBoReexportar) : Archivo(pArchivo), Reexportar(pBoReexportar) {}

    // Held by reference, so the request must outlive this object; correr meets that by keeping the
    // dialogs local to the call.
    const std::optional<rtl::TDestino> &Archivo;
    const bool Reexportar;
    QString Final;
    QString Error;

    bool Guardar(TDialogoGuardar &pDialogo) override
    {
        if (!Archivo)
            return false;
        pDialogo.FileName = Archivo->Ruta;
        pDialogo.Destino = Archivo;
        return true;
    }
    void Informar(const QString &pStMensaje) override { Final = pStMensaje; }
    // Keeps just the latest message: a second error replaces the first.
    void MostrarError(const QString &pStMensaje) override { Error = pStMensaje; }
    // The question's text is ignored, so whatever the form asks gets the same answer.
    bool Preguntar(const QString &) override { return Reexportar; }
};

} // namespace

TResultadoCorrida TCorrida::Correr(const TPeticionCorrida &pPeticion) { return correr(pPeticion, nullptr); }

TResultadoCorrida TCorrida::VistaPrevia(const TPeticionCorrida &pPeticion, const TDtmNmPncor::TLineaPrevia &pLinea)
{
    return correr(pPeticion, &pLinea);
}

TResultadoCorrida TCorrida::correr(const TPeticionCorrida &pPeticion, const TDtmNmPncor::TLineaPrevia *pLinea)
{
    TDialogosCorrida dialogos(pPeticion.Archivo, pPeticion.Reexportar);
    // Read before the replacement below; afterwards the form would return the local dialogs and
    // the guard would restore those.
    IDialogosProceso *const propios = FForma.Dialogos();
    const bool enTabla = FForma.EnTabla;
    FForma.AsignarDialogos(&dialogos);
    // Runs on each return and also when an exception leaves. Being declared after dialogos, it is
    // destroyed first, so the form never keeps a pointer to a dead object.
    const auto devolver = qScopeGuard([&] {
        FForma.AsignarDialogos(propios);
        FForma.EnTabla = enTabla;
    });
    FForma.EnTabla = pPeticion.EnTabla;
    const TDtmNmPncor &gen = FForma.DtmNmPncor();
    TResultadoCorrida r;
    // Captures by reference, so the selected count is the one the generator holds at the moment of
    // the failure.
    const auto fallida = [&](const QString &pStFallo) {
        r.Estado = TEstadoCorrida::Fallida;
        r.Seleccionados = gen.Seleccionados();
        r.Fallo = pStFallo;
        return r;
    };

    // The user's steps on the form: the company, the date, the selection, the accounting code, Accept.
    if (pPeticion.Empresa != 0 && !FForma.ElegirEmpresaDeCodigo(pPeticion.Empresa))
        return fallida(dialogos.Error);
    // A request with company 0 skips the choice above and keeps the company the form already has.
    FForma.SetEdtFecProc(pPeticion.Fecha);
    try {
        // A rejected condition arrives here as an exception, not through the dialogs, so its
        // message is taken from the exception.
        FForma.QMDBQbe1.SetCondiciones(pPeticion.Filtros);
    } catch (const rtl::Exception &e) {
        return fallida(e.message());
    }
    if (!FForma.PulsarSeleccion())
        return fallida(dialogos.Error);
    FForma.SetEdtCont(pPeticion.Contabilidad);
    if (pLinea) {
        if (!FForma.Atender([&] { FForma.VistaPrevia(*pLinea); }))
            return fallida(dialogos.Error);
        const TResumenCorrida &resumen = gen.Resumen();
        r.Seleccionados = gen.Seleccionados();
        r.Resumen = resumen;
        r.Errores = gen.Errores();
        // The preview logs nothing: its failed records are its errors.
        r.Estado = EstadoDeCorrida(resumen, !r.Errores.isEmpty(), false);
        return r;
    }
    if (!FForma.Pulsar(FForma.BitBtnAcepta))
        return fallida(dialogos.Error);

    // Filled before the outcome is examined, so refused and cancelled results carry them too,
    // while their summary and errors stay at their defaults.
    r.Seleccionados = gen.Seleccionados();
    r.Mensaje = dialogos.Final;
    if (FForma.Resultado() == TFrmNmPneps::TResultado::Rehusado) {
        r.Estado = TEstadoCorrida::Rehusada;
        r.Fallo = FForma.PreguntaReexportacion();
        return r;
    }
    if (FForma.Resultado() == TFrmNmPneps::TResultado::Cancelado) {
        r.Estado = TEstadoCorrida::Cancelada;
        return r;
    }
    r.Resumen = gen.Resumen();
    r.Errores = gen.Errores();
    r.Estado = EstadoDeCorrida(r.Resumen, FForma.DtmGnLibre().gBoIndErro, pPeticion.EnTabla);
    return r;
}

TEstadoCorrida EstadoDeCorrida(const TResumenCorrida &pResumen, bool pBoConErrores, bool pBoTabla)
{
    // Tested first because it outranks the rest: a stop while grouping gives DetenidaAlAgrupar for
    // file and table alike, even with errors. A later stop outranks errors in a file run, but is
    // not looked at when pBoTabla is true.
    if (pResumen.AlAgrupar)
        return TEstadoCorrida::DetenidaAlAgrupar;
    if (!pBoTabla && pResumen.Detenida)
        return TEstadoCorrida::Detenida;
    return pBoConErrores ? TEstadoCorrida::ConErrores : TEstadoCorrida::Limpia;
}

QString MensajeFinal(const TResultadoCorrida &pResultado, bool pBoTabla)
{
    const TResumenCorrida &r = pResultado.Resumen;
    QStringList lineas;
    // The default branch also takes in Fallida, Rehusada and Cancelada, so the text suits only
    // runs that reached an end or were stopped.
    switch (pResultado.Estado) {
    case TEstadoCorrida::Detenida:
    case TEstadoCorrida::DetenidaAlAgrupar:
        lineas << T("Proceso detenido por el usuario");
        break;
    case TEstadoCorrida::ConErrores:
        lineas << T("Proceso Terminado con Errores. Por Favor Verifique");
        break;
    default:
        lineas << T("Proceso Terminado Exitosamente");
        break;
    }
    if (pResultado.Estado == TEstadoCorrida::DetenidaAlAgrupar) {
        lineas << (pBoTabla ? T("Se detuvo mientras se agrupaban los movimientos: no se escribió ninguna fila.")
                            : T("Se detuvo mientras se agrupaban los movimientos: no se escribió nada; el archivo anterior, "
                                "si lo había, sigue igual."));
    } else if (pBoTabla) {
        // In a table run Lineas counts rows, and no totals follow.
        lineas << T("Filas escritas en NM_PNCOR: %1 (proceso %2)").arg(r.Lineas).arg(r.Proceso);
    } else {
        lineas << T("Archivo: %1").arg(r.Archivo);
        // A stopped file run shows its progress: with Lineas 40 and Agrupadas 100 it reads "40 de
        // 100".
        if (pResultado.Estado == TEstadoCorrida::Detenida)
            lineas << T("Líneas escritas: %1 de %2 (detenido por el usuario)").arg(r.Lineas).arg(r.Agrupadas);
        else
            lineas << T("Líneas escritas: %1").arg(r.Lineas);
        lineas << LineasTotales(r);
    }
    if (!pResultado.Errores.isEmpty())
        lineas << T("Registros con errores: %1").arg(pResultado.Errores.size());
    return lineas.join(u'\n');
}

QStringList LineasNegativas(const TResumenCorrida &pResumen)
{
    QStringList lineas;
    // Any Naturaleza other than "D" is shown as a credit. The three texts go in one arg call, so a
    // percent sign inside an account is not taken for a placeholder.
    for (const TLineaNegativa &n : pResumen.Negativas)
        lineas << T("  Cuenta %1 (%2): %3")
                      .arg(n.Cuenta, n.Naturaleza == u"D" ? T("débito") : T("crédito"), TPlanoContable::TextoCentesimos(n.Centesimos));
    return lineas;
}

QStringList LineasTotales(const TResumenCorrida &pResumen, const QString &pStNegativas)
{
    QStringList lineas{T("Total débitos: %1").arg(TPlanoContable::TextoCentesimos(pResumen.Debitos)),
                       T("Total créditos: %1").arg(TPlanoContable::TextoCentesimos(pResumen.Creditos))};
    // The negative accounts appear only when the caller gives a heading and there are some to
    // list.
    if (!pStNegativas.isEmpty() && !pResumen.Negativas.isEmpty())
        lineas << pStNegativas << LineasNegativas(pResumen);
    // The comparison is exact, with no tolerance: 1000 against 1001 hundredths already reads as
    // not balanced.
    lineas << (pResumen.Debitos == pResumen.Creditos ? T("Débitos y créditos cuadran.") : T("Débitos y créditos NO cuadran."));
    return lineas;
}
