#pragma once

#include "generator/dtmnmpncor.h"
#include "platform/core/archivonuevo.h"
#include "platform/remote/tqmdbqbe.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TFrmNmPneps;

/// One run as the user asks for it on the form.
struct TPeticionCorrida
{
    /// The process date, as typed.
    QString Fecha;
    /// The accounting code, as typed.
    QString Contabilidad;
    /// The selection's conditions, besides the date.
    QList<rtl::TCondicionQbe> Filtros;
    /// Rows of NM_PNCOR instead of the flat file.
    bool EnTabla = false;
    /// The flat file, as it was checked when it was chosen (the save dialog's answer); none
    /// cancels a file run at the save dialog.
    std::optional<rtl::TDestino> Archivo;
    /// The company of the selector; 0: the one the form has chosen.
    qint16 Empresa = 0;
    /// The answer to the question that names an earlier export of the same company, date and code.
    bool Reexportar = false;
};

/// How a run ended.
enum class TEstadoCorrida {
    Limpia,            ///< every record written
    ConErrores,        ///< written, some records failed (Errores)
    DetenidaAlAgrupar, ///< stopped while the movements were grouped: nothing written
    Detenida,          ///< the file run stopped: the file holds the lines written until then
    Fallida,           ///< could not run, or failed: nothing written (Fallo)
    Cancelada,         ///< the save dialog was cancelled (no file): nothing written
    Rehusada,          ///< an earlier export and no Reexportar: nothing written (Fallo names it)
};

/// What a run did, as the form's state and the generator's summary tell it.
struct TResultadoCorrida
{
    TEstadoCorrida Estado = TEstadoCorrida::Fallida;
    /// Records of the selection (the form's "Registros seleccionados").
    qint64 Seleccionados = 0;
    /// The generator's totals; empty when nothing ran (Fallida, Cancelada).
    TResumenCorrida Resumen;
    /// The records that failed, in the order the log has them; only of a run that wrote.
    QList<TErrorRegistro> Errores;
    /// The end message the form showed; empty when none.
    QString Mensaje;
    /// Why the run could not run or failed, as the form's error display shows it.
    QString Fallo;

    /// The file's debits and credits are equal.
    bool Cuadra() const { return Resumen.Debitos == Resumen.Creditos; }
};

/// How a run that went through the generator ended: its summary, whether the log took errors, and
/// whether it wrote the table (whose rows go on to the end however it is cancelled).
TEstadoCorrida EstadoDeCorrida(const TResumenCorrida &pResumen, bool pBoConErrores, bool pBoTabla);

/// The end message of a run that went through the generator. Its first line is the form's
/// ("Proceso Terminado Exitosamente", "Proceso Terminado con Errores. Por Favor Verifique",
/// "Proceso detenido por el usuario"); below it, what the run left: the file, its lines (of
/// those grouped, when stopped), its debits and credits and whether they balance, or the table's
/// rows; then the count of failed records. The form shows it and the batch prints it.
QString MensajeFinal(const TResultadoCorrida &pResultado, bool pBoTabla);

/// The totals of the lines a run wrote or a preview showed, one a line: the debits, the credits,
/// under the heading pStNegativas (none when it is empty) the lines whose sum was below zero, and
/// whether they balance. The end message, the batch and the previews show them so.
QStringList LineasTotales(const TResumenCorrida &pResumen, const QString &pStNegativas = QString());
/// The lines whose sum was below zero, which the file carries without their sign: account,
/// nature and amount, one a line.
QStringList LineasNegativas(const TResumenCorrida &pResumen);

/// A run of the process form without its dialogs: the user's steps on the form model (the
/// company, the date, the selection, the accounting code, Accept), answered as a batch
/// would, and what came of them. The form's checks and messages are the run's.
class TCorrida
{
public:
    /// The form's views (AsignarVistasCorrida) and the generator's AntesDeConfirmar stay the caller's.
    explicit TCorrida(TFrmNmPneps &pForma) : FForma(pForma) {}

    /// Never raises for what the form reports: a failure is the result's Fallo. The form's own
    /// dialogs and EnTabla are back as they were when it returns.
    TResultadoCorrida Correr(const TPeticionCorrida &pPeticion);
    /// The same steps up to the accounting code, then the form's preview of the file: each
    /// grouped line to pLinea, nothing written (the request's file and EnTabla are not used).
    /// Resumen.Lineas counts the lines previewed; Errores the records that would fail.
    TResultadoCorrida VistaPrevia(const TPeticionCorrida &pPeticion, const TDtmNmPncor::TLineaPrevia &pLinea);

private:
    TResultadoCorrida correr(const TPeticionCorrida &pPeticion, const TDtmNmPncor::TLineaPrevia *pLinea);

    TFrmNmPneps &FForma;
};
