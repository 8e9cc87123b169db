#pragma once

#include "platform/core/archivonuevo.h"
#include "platform/core/codepage.h"
#include "platform/remote/sclientdataset.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class IFrmNmPneps;
class TDtmGnLibre;
struct TRegistroAgrupado;
struct TImportesPlano;
class TFrmInfoP50;

/// A data source: the link a grid uses to show a dataset.
struct TDataSource
{
    rtl::TDataSet *DataSet = nullptr;
};

/// A written line whose grouped sum was below zero: the file carries it without its sign.
struct TLineaNegativa
{
    QString Cuenta;     ///< COD_CUEN
    QString Naturaleza; ///< "D" or "C"
    qint64 Centesimos;  ///< the sum in hundredths, below zero
};

/// Totals of the last flat-file or table run.
struct TResumenCorrida
{
    qint64 Agrupadas = 0;   ///< grouped records of the run
    qint64 Lineas = 0;      ///< lines written (file) or rows written (table)
    qint64 Debitos = 0;     ///< hundredths written as debits
    qint64 Creditos = 0;    ///< hundredths written as credits
    bool Detenida = false;  ///< the user stopped the run
    bool AlAgrupar = false; ///< stopped while the movements were grouped: nothing was written
    qint32 Proceso = 0;     ///< process number of a table run
    QString Archivo;        ///< the flat file written, its full path; empty when none was
    QList<TLineaNegativa> Negativas;
};

/// A grouped record the run could not write, as the log lists it, with the field and the
/// value that caused it when the error names one.
struct TErrorRegistro
{
    QString Codigo;  ///< the account (COD_CUEN), as the log writes it
    QString Campo;   ///< empty when no field is to blame (a row the database refused)
    QString Valor;   ///< the field's value as text, unescaped; empty without a field
    QString Mensaje; ///< the message, as the log writes it after the code
};

/// A run of the export register (NM_REXPO).
struct TExportacion
{
    qint16 Empresa = 0;
    qint32 Numero = 0;       ///< RMT_EXPO, per company
    QString Usuario;         ///< who ran it
    QString Hora;            ///< when, "YYYY-MM-DD HH:MM:SS"
    QString FechaProceso;    ///< the process date, "YYYY-MM-DD HH:MM:SS"
    QString Contabilidad;    ///< the accounting code
    QString Archivo;         ///< the flat file's path; empty for a table run
    QString Hash;            ///< the file's SHA-256; empty for a table run
    std::optional<qint32> Proceso; ///< NUM_PROC of a table run
    qint64 Lineas = 0;
    qint64 Debitos = 0;      ///< hundredths
    qint64 Creditos = 0;     ///< hundredths
    QString Estado;          ///< L clean, E with errors, D stopped, F failed
    bool Reexportacion = false;

    /// From a row as the server's register calls give it.
    static TExportacion DeFila(const QList<rtl::Variant> &pFila);
    /// "limpia", "con errores", "detenida", "fallida".
    static QString TextoEstado(const QString &pStEstado);
    /// "dd/mm/aaaa" (and " HH:MM:SS" with pBoHora) of a stored "YYYY-MM-DD HH:MM:SS".
    static QString TextoFecha(const QString &pStIso, bool pBoHora);
    /// Who, when, what and the totals, for a message.
    QString Descripcion() const;
};

/// The generator data module: the selection of movements of one process date,
/// the same movements grouped per accounting line, the company record, and the
/// operations that write the grouped lines as the accounting flat file or as
/// rows of NM_PNCOR.
class TDtmNmPncor
{
public:
    explicit TDtmNmPncor(TDtmGnLibre &pDtmGnLibre);
    ~TDtmNmPncor();
    TDtmNmPncor(const TDtmNmPncor &) = delete;
    TDtmNmPncor &operator=(const TDtmNmPncor &) = delete;

    /// Links the datasets to the form's remote connection; the form must outlive this module's use of it.
    void EnlazarForma(IFrmNmPneps &pForma);

    rtl::SClientDataSet QryMovAgrupado;
    rtl::SClientDataSet QryNmNcmov;
    TDataSource DtsNmNcmov;
    rtl::SClientDataSet QryNmPncorIns;
    rtl::SClientDataSet QryGnEmpre;
    /// The movements of one grouped line (AbrirDesglose).
    rtl::SClientDataSet QryDesglose;

    /// Full path of the flat file to write.
    QString gStNmbArchivo;
    const QString &NmbArchivo() const { return gStNmbArchivo; }
    void SetNmbArchivo(const QString &Value) { gStNmbArchivo = Value; }
    /// The flat file as it was checked when its path was chosen: its writer replaces only what
    /// the check saw there. A path given without it is checked when the writing starts.
    void SetDestino(const rtl::TDestino &pDestino)
    {
        m_destino = pDestino;
        gStNmbArchivo = pDestino.Ruta;
    }
    /// Runs right before the file or the rows are committed; what it raises fails the run,
    /// and the earlier file or rows stay.
    std::function<void()> AntesDeConfirmar;

    /// Code page of the flat file; Windows-1252 unless configured otherwise.
    /// The flat file's code page the suite's settings name ([PlanoContable] PaginaCodigos), Windows-1252 by default.
    static QString PaginaCodigosConfigurada();
    void SetPaginaCodigos(const QString &pStNombre) { m_codePage = rtl::TCodePage(pStNombre); }
    void SetPaginaCodigos(const rtl::TCodePage &pCodePage) { m_codePage = pCodePage; }
    const rtl::TCodePage &PaginaCodigos() const { return m_codePage; }

    /// One information window for the phases of a run that follow, until CerrarVentanaCorrida:
    /// the grouping and the lines (or the preview's) show in it, and it stays on screen from one to the other (a
    /// window hidden and shown again at once may never come back on some window managers).
    /// Without it each phase shows a window of its own.
    void AbrirVentanaCorrida();
    /// Finishes and releases the run's window, if any; harmless when none is open.
    void CerrarVentanaCorrida();
    /// The latest clean or erroneous export of the form's company, date and accounting code;
    /// none when there is none. Raises when the register cannot be read.
    std::optional<TExportacion> ExportacionAnterior();
    /// The next run repeats an export the user confirmed: the register says so.
    bool Reexportacion = false;

    void PrepararNmNcmovAgrupado();
    void InsertarAgrupados();
    void InsertarAgrupadosTabla();
    /// Receives each grouped line of a preview: its record and the amounts its line carries.
    using TLineaPrevia = std::function<void(const TRegistroAgrupado &, const TImportesPlano &)>;
    /// The lines InsertarAgrupados would write, through the same grouping and walk, written
    /// nowhere: each goes to pLinea, the totals to Resumen (Lineas counts them), the records
    /// that would fail to Errores (not to the log).
    void VistaPreviaAgrupados(const TLineaPrevia &pLinea);
    /// Opens QryDesglose on the movements of the open selection with the grouping key of
    /// pRegistro, the movements whose sum is its line's; the server writes the statement again
    /// with the values bound and the session's company.
    void AbrirDesglose(const TRegistroAgrupado &pRegistro);
    qint32 TraerConcecutivoI();

    void QryNmNcmovAfterOpen(rtl::TDataSet &DataSet);
    void QryNmNcmovAfterClose(rtl::TDataSet &DataSet);

    const TResumenCorrida &Resumen() const { return m_resumen; }
    /// The records of the last file or table run that failed, one per entry of the log.
    const QList<TErrorRegistro> &Errores() const { return m_errores; }
    /// Records of the open selection, as the form's count label shows them; 0 when it is closed.
    qint64 Seleccionados() const { return m_seleccionados; }
    /// The count label's caption.
    static QString TextoSeleccionados(qint64 pInRegistros);

private:
    IFrmNmPneps &forma() const;
    void abrirAgrupados();
    /// The run's window when one is open, else a new one for this phase, kept in pPropia.
    TFrmInfoP50 &ventanaDeFase(std::unique_ptr<TFrmInfoP50> &pPropia);
    class TFaseLineas;
    /// The totals of a line the run writes or shows.
    void sumarLinea(const TRegistroAgrupado &r, const TImportesPlano &pImportes);
    /// Writes the run's row of the register; raises when it cannot, before anything is replaced.
    qint32 registrar(const QString &pStArchivo, const QString &pStHash, std::optional<qint32> pProceso, const QString &pStEstado);
    /// A run whose file could not be put in place after its row was written: the row says so.
    void registrarFalla(qint32 pInNumero) noexcept;
    /// A grouped record failed: its entry in the log, and in Errores with its field and value.
    void registrarError(const QString &pStCuenta, const std::exception &pError, const QString &pStMensaje);
    static TErrorRegistro errorDe(const QString &pStCuenta, const std::exception &pError, const QString &pStMensaje);

    TDtmGnLibre &m_lib;
    IFrmNmPneps *m_forma = nullptr;
    rtl::TCodePage m_codePage;
    TResumenCorrida m_resumen;
    QList<TErrorRegistro> m_errores;
    qint64 m_seleccionados = 0;
    std::optional<rtl::TDestino> m_destino;
    std::unique_ptr<TFrmInfoP50> m_ventanaCorrida;
    /// The run's window has shown a phase: the next one goes on in it (Inicializar without a full reset).
    bool m_ventanaEnCurso = false;
};
