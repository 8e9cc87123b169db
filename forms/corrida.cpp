#include "forms/corrida.h"

#include "forms/frmnmpneps.h"
#include "platform/core/exception.h"

#include <QScopeGuard>

namespace {

/// The form's dialogs in a run without a user: the save dialog answers with the
/// request's file, and is cancelled without one; the end message and a failure are kept
/// for the result.
struct TDialogosCorrida : IDialogosProceso
{
    TDialogosCorrida(const std::optional<rtl::TDestino> &pArchivo, bool pBoReexportar) : Archivo(pArchivo), Reexportar(pBoReexportar) {}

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
    void MostrarError(const QString &pStMensaje) override { Error = pStMensaje; }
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
    IDialogosProceso *const propios = FForma.Dialogos();
    const bool enTabla = FForma.EnTabla;
    FForma.AsignarDialogos(&dialogos);
    const auto devolver = qScopeGuard([&] {
        FForma.AsignarDialogos(propios);
        FForma.EnTabla = enTabla;
    });
    FForma.EnTabla = pPeticion.EnTabla;
    const TDtmNmPncor &gen = FForma.DtmNmPncor();
    TResultadoCorrida r;
    const auto fallida = [&](const QString &pStFallo) {
        r.Estado = TEstadoCorrida::Fallida;
        r.Seleccionados = gen.Seleccionados();
        r.Fallo = pStFallo;
        return r;
    };

    // The user's steps on the form: the company, the date, the selection, the accounting code, Accept.
    if (pPeticion.Empresa != 0 && !FForma.ElegirEmpresaDeCodigo(pPeticion.Empresa))
        return fallida(dialogos.Error);
    FForma.SetEdtFecProc(pPeticion.Fecha);
    try {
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
        r.Estado = resumen.AlAgrupar    ? TEstadoCorrida::DetenidaAlAgrupar
                   : resumen.Detenida   ? TEstadoCorrida::Detenida
                   : r.Errores.isEmpty() ? TEstadoCorrida::Limpia
                                         : TEstadoCorrida::ConErrores;
        return r;
    }
    if (!FForma.Pulsar(FForma.BitBtnAcepta))
        return fallida(dialogos.Error);

    const TResumenCorrida &resumen = gen.Resumen();
    r.Seleccionados = gen.Seleccionados();
    r.Mensaje = dialogos.Final;
    if (FForma.Resultado() == TFrmNmPneps::TResultado::Rehusado) {
        r.Estado = TEstadoCorrida::Rehusada;
        r.Fallo = FForma.PreguntaReexportacion();
        return r;
    }
    if (FForma.Resultado() == TFrmNmPneps::TResultado::Cancelado && !resumen.AlAgrupar) {
        r.Estado = TEstadoCorrida::Cancelada;
        return r;
    }
    r.Resumen = resumen;
    r.Errores = gen.Errores();
    if (resumen.AlAgrupar)
        r.Estado = TEstadoCorrida::DetenidaAlAgrupar;
    else if (!pPeticion.EnTabla && resumen.Detenida)
        r.Estado = TEstadoCorrida::Detenida;
    else if (FForma.Resultado() == TFrmNmPneps::TResultado::ConErrores)
        r.Estado = TEstadoCorrida::ConErrores;
    else
        r.Estado = TEstadoCorrida::Limpia;
    return r;
}
