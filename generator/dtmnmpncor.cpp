/*
 * Turns the selected NM_NCMOV movements, grouped into lines, into a text file, a preview or rows
 * of NM_PNCOR. EnlazarForma must come before a run, since it gives the datasets their connection
 * and forma() throws without it. PrepararNmNcmovAgrupado then opens the grouping under the
 * selection's filter, and the file, preview or table method walks it; a record that fails goes to
 * m_errores. m_resumen carries counts, totals and the stop flags between these steps. The file and
 * table runs enter themselves in the export register before their result is confirmed.
 */
#include "generator/dtmnmpncor.h"

#include "db/sentenciaagrupada.h"
#include "db/sentencias.h"

#include "generator/eregistro.h"
#include "generator/escritorplano.h"
#include "generator/ifrmnmpneps.h"
#include "generator/lectoragrupados.h"
#include "generator/planocontable.h"
#include "library/dtmgnlibre.h"
#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/core/inifile.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/remote/sdcomconnection.h"
#include "windows/frminfop50.h"
#include "windows/frmprogress.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <cmath>

#include <exception>
#include <memory>

using rtl::T;
using rtl::TFieldDef;
using rtl::TFieldType;
using rtl::TParam;
using rtl::TParams;
using rtl::Variant;

namespace {

// An empty campos adds no field definitions, as for the insert and the breakdown query.
void declarar(rtl::SClientDataSet &ds, const QString &nombre, const QString &proveedor, const QList<TFieldDef> &campos)
{
    ds.SetName(nombre);
    ds.SetProviderName(proveedor);
    ds.SetCompany(0);
    ds.SetSAuditFields(false);
    for (const TFieldDef &c : campos)
        ds.AddField(c);
}

TFieldDef fijo(const char16_t *nombre, int tamano, const char16_t *etiqueta = u"")
{
    return {QString::fromUtf16(nombre), TFieldType::ftFixedChar, tamano, false, QString::fromUtf16(etiqueta)};
}

// Size 0 because these types carry their own width; texts go through fijo or a full TFieldDef,
// which give a length.
TFieldDef de(const char16_t *nombre, TFieldType tipo, const char16_t *etiqueta = u"", bool requerido = false)
{
    return {QString::fromUtf16(nombre), tipo, 0, requerido, QString::fromUtf16(etiqueta)};
}

// A transaction method of the application server; raises with its message when it fails.
void llamarTransaccion(IFrmNmPneps &pForma, const QString &pStMetodo)
{
    // The one argument is an output slot: Call overwrites it in place, and on a nonzero result it
    // holds the message to raise.
    QList<Variant> args = {QString()};
    if (pForma.DCOMCnction().Call(pStMetodo, args).toInteger() != 0)
        throw rtl::EDatabaseError(VarToStr(args[0]));
}

} // namespace

TDtmNmPncor::TDtmNmPncor(TDtmGnLibre &pDtmGnLibre) : m_lib(pDtmGnLibre)
{
    declarar(QryMovAgrupado, QStringLiteral("QryMovAgrupado"), QStringLiteral("DtsPMovAgrupado"),
             {fijo(u"COD_CUEN", 30), fijo(u"CCO_RELA", 30), de(u"COD_TERC", TFieldType::ftFloat), fijo(u"NAT_TRAN", 1),
              de(u"VAL_TRAN", TFieldType::ftFloat), fijo(u"NRO_DOCU", 20), fijo(u"TIP_CONT", 1),
              TFieldDef(QStringLiteral("OBS_ERVA"), TFieldType::ftString, 250)});
    // A starting filter by process date; PrepararNmNcmovAgrupado replaces it with the WHERE of
    // QryNmNcmov before each grouping.
    QryMovAgrupado.SQL() = TSentenciaAgrupada::Lineas(QStringLiteral("WHERE FEC_PROC = :FECPROC"));
    // Created here because PrepararNmNcmovAgrupado looks FECPROC up by name and sets its value.
    QryMovAgrupado.Params().CreateParam(TFieldType::ftDateTime, QStringLiteral("FECPROC"));

    declarar(QryNmNcmov, QStringLiteral("QryNmNcmov"), QStringLiteral("DtsPNmNcmov"),
             {de(u"COD_CONT", TFieldType::ftSmallint, u"Contabilización"),
              de(u"COD_IPRO", TFieldType::ftSmallint, u"Identificación Proceso"), fijo(u"CAM_RELA", 20, u"Campo Relacionado"),
              de(u"COD_CONC", TFieldType::ftSmallint, u"Concepto"), fijo(u"COD_CUEN", 30, u"Cuenta Contable"),
              fijo(u"TIP_CONT", 1, u"Tipo Contabilización"), fijo(u"CCO_RELA", 30, u"CC Contabilidad"),
              fijo(u"TIP_REGI", 2, u"Tipo de Registro"), de(u"VAL_TRAN", TFieldType::ftFloat, u"Valor"),
              fijo(u"NAT_TRAN", 1, u"Naturaleza"), de(u"COD_CCOS", TFieldType::ftSmallint, u"Centro de Costo"),
              de(u"COD_TERC", TFieldType::ftFloat, u"Tercero"), fijo(u"NRO_DOCU", 20, u"Nro. Documento"),
              de(u"FEC_DOCU", TFieldType::ftDateTime, u"Fecha Documento"), fijo(u"EST_MOVI", 1, u"Estado Movimiento")});
    QryNmNcmov.SQL() = QStringList{QStringLiteral("SELECT * "), QStringLiteral("FROM NM_NCMOV"),
                                   QStringLiteral("WHERE FEC_PROC = :FECPROC")};
    QryNmNcmov.Params().CreateParam(TFieldType::ftDateTime, QStringLiteral("FECPROC"));
    // These two handlers keep m_seleccionados and the form's count label in step with the dataset,
    // whoever opens or closes it.
    QryNmNcmov.AfterOpen = [this](rtl::TDataSet &d) { QryNmNcmovAfterOpen(d); };
    QryNmNcmov.AfterClose = [this](rtl::TDataSet &d) { QryNmNcmovAfterClose(d); };
    DtsNmNcmov.DataSet = &QryNmNcmov;

    declarar(QryNmPncorIns, QStringLiteral("QryNmPncorIns"), QStringLiteral("DtsPNmPncorIns"), {});
    QryNmPncorIns.SQL() = QStringList{TSentencias::InsercionPncorColumnas.toString(), TSentencias::InsercionPncorValores.toString()};
    // The 22 parameters of the insert, in the order in which InsertarAgrupadosTabla lists its
    // values after the statement. A column added or moved here has to change in that list too.
    const std::pair<const char16_t *, TFieldType> columnas[] = {
        {u"ACT_USUA", TFieldType::ftString}, {u"ACT_HORA", TFieldType::ftDateTime}, {u"ACT_ESTA", TFieldType::ftString},
        {u"COD_EMPR", TFieldType::ftSmallint}, {u"NUM_PROC", TFieldType::ftInteger}, {u"NUM_REGI", TFieldType::ftInteger},
        {u"TIP_DOCU", TFieldType::ftString}, {u"TIP_CONC", TFieldType::ftString}, {u"NUM_DOCU", TFieldType::ftString},
        {u"FEC_HAPN", TFieldType::ftDateTime}, {u"COD_CUEN", TFieldType::ftString}, {u"CCO_RELA", TFieldType::ftString},
        {u"COD_TERC", TFieldType::ftFloat}, {u"DOC_SOPO", TFieldType::ftString}, {u"NUM_DOCS", TFieldType::ftString},
        {u"NUM_VENC", TFieldType::ftString}, {u"FEC_EMIS", TFieldType::ftDateTime}, {u"FEC_VENC", TFieldType::ftDateTime},
        {u"VLR_DEBI", TFieldType::ftFloat}, {u"VLR_CRED", TFieldType::ftFloat}, {u"OBS_ERVA", TFieldType::ftString},
        {u"CON_TABL", TFieldType::ftString}};
    for (const auto &[nombre, tipo] : columnas)
        QryNmPncorIns.Params().CreateParam(tipo, QString::fromUtf16(nombre));

    declarar(QryGnEmpre, QStringLiteral("QryGnEmpre"), QStringLiteral("DtsGnEmpre"),
             {de(u"COD_EMPR", TFieldType::ftSmallint, u"", true), TFieldDef(QStringLiteral("INI_EMPR"), TFieldType::ftFixedChar, 10, true),
              TFieldDef(QStringLiteral("NOM_EMPR"), TFieldType::ftFixedChar, 80, true), de(u"BMP_REPO", TFieldType::ftBlob),
              de(u"NIT_EMPR", TFieldType::ftFloat, u"", true), de(u"PAI_EMPR", TFieldType::ftSmallint)});
    QryGnEmpre.Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"));

    // Shares the provider of the movements, and gets its SQL and parameters from AbrirDesglose for
    // the line being looked at.
    declarar(QryDesglose, QStringLiteral("QryDesglose"), QStringLiteral("DtsPNmNcmov"), {});
}

TDtmNmPncor::~TDtmNmPncor() = default;

// Reads the settings file again on every call and returns the name as written there, windows-1252
// if the setting is absent. The name is not checked here; that falls to whoever builds a code page
// from it.
QString TDtmNmPncor::PaginaCodigosConfigurada()
{
    // Systems without an ANSI code page take the importer's from the settings.
    return rtl::TIniFile(TGnConexion::ArchivoConfiguracion())
        .ReadString(QStringLiteral("PlanoContable"), QStringLiteral("PaginaCodigos"), QStringLiteral("windows-1252"));
}

// Keeps a pointer without owning the form, so the form must outlive its use here. All five
// datasets the constructor declares get the form's connection; a new one must join this list or it
// has no server.
void TDtmNmPncor::EnlazarForma(IFrmNmPneps &pForma)
{
    m_forma = &pForma;
    for (rtl::SClientDataSet *ds : {&QryMovAgrupado, &QryNmNcmov, &QryNmPncorIns, &QryGnEmpre, &QryDesglose})
        ds->SetRemoteServer(&pForma.DCOMCnction());
}

void TDtmNmPncor::abrirAgrupados()
{
    // The grouping PrepararNmNcmovAgrupado read is the one walked: opening it again would group twice.
    if (!QryMovAgrupado.Active())
        QryMovAgrupado.Open();
}

IFrmNmPneps &TDtmNmPncor::forma() const
{
    if (!m_forma)
        throw rtl::Exception(T("El generador no está enlazado a la forma de proceso"));
    return *m_forma;
}

// An earlier run's window is finished first, so two are not left open and the "in progress" mark
// starts clear.
void TDtmNmPncor::AbrirVentanaCorrida()
{
    CerrarVentanaCorrida();
    m_ventanaCorrida = std::make_unique<TFrmInfoP50>();
    m_ventanaCorrida->AsignarVista(forma().VistaInfo());
}

// Can be called with no window open. The pointer is moved out before Finalizar, so
// m_ventanaCorrida is already empty while the window finishes, and the object is destroyed on
// leaving the if.
void TDtmNmPncor::CerrarVentanaCorrida()
{
    m_ventanaEnCurso = false;
    if (std::unique_ptr<TFrmInfoP50> ventana = std::move(m_ventanaCorrida))
        ventana->Finalizar();
}

// Gives the run's window if there is one; otherwise it creates one in pPropia. A filled pPropia
// therefore tells the caller that the window is its own to finish, and it must be kept alive as
// long as the returned reference is used.
TFrmInfoP50 &TDtmNmPncor::ventanaDeFase(std::unique_ptr<TFrmInfoP50> &pPropia)
{
    if (m_ventanaCorrida)
        return *m_ventanaCorrida;
    pPropia = std::make_unique<TFrmInfoP50>();
    pPropia->AsignarVista(forma().VistaInfo());
    return *pPropia;
}

/// The information window of a phase that walks the grouped lines (the file's or the preview's): the
/// run's, going on from the grouping with its start and a stop asked in between, or one of its own;
/// finished when the phase ends.
class TDtmNmPncor::TFaseLineas
{
public:
    // m_sigue is true when the grouping was already shown in the run's window; a run's window that
    // has shown nothing yet still starts afresh.
    explicit TFaseLineas(TDtmNmPncor &pGen)
        : m_gen(pGen), m_sigue(pGen.m_ventanaCorrida && pGen.m_ventanaEnCurso), m_info(pGen.ventanaDeFase(m_propia))
    {
    }
    // Runs on an exception as well, so a failed phase does not leave its window going. The run's
    // window object itself stays in m_ventanaCorrida until CerrarVentanaCorrida.
    ~TFaseLineas() { m_info.Finalizar(); }
    TFaseLineas(const TFaseLineas &) = delete;
    TFaseLineas &operator=(const TFaseLineas &) = delete;

    TFrmInfoP50 &Info() { return m_info; }
    /// The window counts the grouped lines, under pStMensaje.
    void Iniciar(const QString &pStMensaje)
    {
        // Needs the grouping open, so abrirAgrupados comes before Iniciar in both phases.
        const int total = m_gen.QryMovAgrupado.RecordCount();
        m_gen.m_resumen.Agrupadas = total;
        // With no grouped lines the window is given a count of 1 instead of 0. The second argument
        // asks for a fresh start, and is false when the window goes on from the grouping.
        m_info.Inicializar(total > 0 ? total : 1, !m_sigue);
        m_info.MensajeDelProceso(pStMensaje);
    }

private:
    TDtmNmPncor &m_gen;
    const bool m_sigue;
    // Must be declared before m_info: members are built in this order, and m_info's initializer
    // has ventanaDeFase fill this pointer.
    std::unique_ptr<TFrmInfoP50> m_propia;
    TFrmInfoP50 &m_info;
};

namespace {

/// A walk of the grouped lines shown in the information window: its stop, each account as it is
/// read, and each failed record's message.
class TPasoEnVentana : public TLectorAgrupados::TPaso
{
public:
    explicit TPasoEnVentana(TFrmInfoP50 &pInfo) : m_info(pInfo) {}
    bool Seguir() override { return m_info.ContinuarProceso(); }
    void Cuenta(const QString &pStCuenta) override { m_info.EmpleadoActual(1, m_prefijo, pStCuenta); }
    void Hecho(const QString &) override { m_info.EmpleadoActualTerminado(); }

protected:
    TFrmInfoP50 &m_info;

private:
    const QString m_prefijo = QStringLiteral("Cuenta Contable ");
};

} // namespace

// Groups the movements under the same filter as QryNmNcmov and leaves the result open for the run
// that follows. A stop by the user is not an exception: it is left in m_resumen, where the run
// methods look for it.
void TDtmNmPncor::PrepararNmNcmovAgrupado()
{
    // The reference is used again after the SQL changes below, which relies on that assignment
    // leaving the parameter list in place.
    auto &fecha = QryMovAgrupado.Params().ParamByName(QStringLiteral("FECPROC"));
    fecha.SetDataType(TFieldType::ftDateTime);
    // Closing matters even if nothing else changed: abrirAgrupados keeps an active dataset, so an
    // old grouping left open would be walked as if it were the new one.
    QryMovAgrupado.Close();
    QryMovAgrupado.SQL() = TSentenciaAgrupada::Lineas(TDtmGnLibre::SentenciaWhere(QryNmNcmov));
    // A date that cannot be read throws here, before a window is shown, with the grouping closed.
    fecha.SetValue(Variant::fromDate(rtl::StrToDate(forma().EdtFecProc())));
    // Clears the stop flags of an earlier grouping, which would otherwise make the next run return
    // at once.
    m_resumen = {};
    // The grouping can take seconds: the information window shows it from the start,
    // and its stop button interrupts it. The run's window stays for the lines.
    std::unique_ptr<TFrmInfoP50> propia;
    TFrmInfoP50 &info = ventanaDeFase(propia);
    // Finishes the window only if it was created for this grouping, on success, stop or exception
    // alike.
    const auto liberar = qScopeGuard([&propia] {
        if (propia) {
            propia->Finalizar();
            propia.reset();
        }
    });
    info.IniciarEspera(T("Agrupando movimientos..."), T("%1 movimientos").arg(QryNmNcmov.Active() ? QryNmNcmov.RecordCount() : 0));
    // Set only when the run's window was used; TFaseLineas reads it to go on with the same start
    // and a stop already asked for.
    m_ventanaEnCurso = !propia;
    // The callback is what carries the stop button into the opening: once Esperar returns false
    // the opening is given up and OpenDetenible returns false.
    if (!QryMovAgrupado.OpenDetenible([&info] { return info.Esperar(); })) {
        m_resumen.Detenida = true;
        // Tells a stop during grouping from a stop during the lines. The first leaves nothing to
        // walk, so the run methods return; the second still gives a file with the lines gathered
        // so far.
        m_resumen.AlAgrupar = true;
    }
}

// Writes the grouped lines to gStNmbArchivo. The order is fixed: walk the lines, close the writer,
// register the export with its hash, then replace the earlier file. A failure before the last step
// leaves that file as it was.
void TDtmNmPncor::InsertarAgrupados()
{
    IFrmNmPneps &f = forma();
    m_errores.clear();
    // Stopped while grouping: no line to write, and the earlier file stays.
    if (m_resumen.AlAgrupar)
        return;
    // Only after the AlAgrupar check, since this reset clears that flag too.
    m_resumen = {};
    // A run-wide value that no line can carry ends the run before it starts; an earlier file stays.
    const TDatosPlano datos = TDatosPlano::Preparar(f.EdtFecProc(), f.EdtCont(), m_codePage);
    abrirAgrupados();

    TFaseLineas fase(*this);
    // A destination already checked is used again only if it is for the same path; if
    // gStNmbArchivo has changed since, the new path is checked here.
    TEscritorPlano escritor(m_destino && m_destino->Ruta == gStNmbArchivo ? *m_destino : rtl::TDestino::Revisar(gStNmbArchivo),
                            m_codePage);
    fase.Iniciar(T("Generando Plano Contable..."));

    // A failure outside the records (the source lost in the middle of the read) leaves the writer
    // unconfirmed: a file of part of the lines would pass for the whole one, so the earlier file stays.
    // Each grouped record gives its line in the file, or its error in the log.
    class TPasoPlano : public TPasoEnVentana
    {
    public:
        TPasoPlano(TDtmNmPncor &pGen, TFrmInfoP50 &pInfo, TEscritorPlano &pEscritor, const TDatosPlano &pDatos)
            : TPasoEnVentana(pInfo), m_gen(pGen), m_escritor(pEscritor), m_datos(pDatos)
        {
        }
        void Registro(const TRegistroAgrupado &r) override
        {
            // Linea fills m_linea, which is reused from record to record, and returns the amounts
            // in cents.
            const TImportesPlano importes = TPlanoContable::Linea(m_linea, r, m_datos);
            m_escritor.Agregar(m_linea);
            // Summed after Agregar, so a line the writer refuses with an exception does not enter
            // the totals.
            m_gen.sumarLinea(r, importes);
        }
        void Error(const QString &pStCuenta, const std::exception &e) override
        {
            const QString mensaje = rtl::MensajeDe(e);
            m_gen.registrarError(pStCuenta, e, mensaje);
            m_info.UltimoError(mensaje);
        }

    private:
        TDtmNmPncor &m_gen;
        TEscritorPlano &m_escritor;
        const TDatosPlano &m_datos;
        QString m_linea;
    } paso(*this, fase.Info(), escritor, datos);
    // Recorrer returns false when the walk was stopped before its end, through Seguir.
    m_resumen.Detenida = !TLectorAgrupados(QryMovAgrupado).Recorrer(paso);
    // A run to its end or stopped gives its file, with the lines gathered so far; the register names
    // the file by its hash before it replaces the earlier one.
    escritor.Cerrar();
    // Read after Cerrar; registrar sends this count, so it must be set before the export is
    // registered.
    m_resumen.Lineas = escritor.Lineas();
    // An optional last check by the caller. If it throws, nothing has been registered yet and the
    // earlier file stays.
    if (AntesDeConfirmar)
        AntesDeConfirmar();
    // A stop outranks errors: a run stopped after two failed records is entered as D, one that
    // reached its end with them as E, and one without errors as L. There is no process number, as
    // that belongs to the table run.
    const qint32 numero = registrar(QFileInfo(gStNmbArchivo).absoluteFilePath(), escritor.Sha256(), std::nullopt,
                                    m_resumen.Detenida ? QStringLiteral("D") : m_errores.isEmpty() ? QStringLiteral("L") : QStringLiteral("E"));
    // The export is already registered, so if the replacement fails its entry is marked as failed
    // and the original error goes on to the caller.
    try {
        escritor.Confirmar();
    } catch (...) {
        registrarFalla(numero);
        throw;
    }
    // Filled in only once the file is in place, so a summary with a path means the replacement
    // succeeded.
    m_resumen.Archivo = QDir::toNativeSeparators(QFileInfo(gStNmbArchivo).absoluteFilePath());
}

// Asks the server for an earlier export of the same process date and accounting. The accounting is
// trimmed as registrar trims it, so both use the same key. A reply whose second slot is not an
// array means there is none.
std::optional<TExportacion> TDtmNmPncor::ExportacionAnterior()
{
    IFrmNmPneps &f = forma();
    QList<Variant> args = {Variant(QList<Variant>{Variant::fromDate(rtl::StrToDate(f.EdtFecProc())), f.EdtCont().trimmed()}),
                           Variant(), QString()};
    if (f.DCOMCnction().Call(QStringLiteral("BuscarExportacion"), args).toInteger() != 0)
        throw rtl::EDatabaseError(VarToStr(args[2]));
    if (!args[1].isArray())
        return std::nullopt;
    return TExportacion::DeFila(args[1].toArray());
}

// Enters the run in the export register and returns the number the server gives it. It must be
// called before the result is confirmed: a refusal throws, and its message says that nothing was
// replaced.
qint32 TDtmNmPncor::registrar(const QString &pStArchivo, const QString &pStHash, std::optional<qint32> pProceso,
                              const QString &pStEstado)
{
    IFrmNmPneps &f = forma();
    const TResumenCorrida &r = m_resumen;
    // The server receives these by position. Empty file and hash, or a missing process, go as
    // null. Totals are kept in cents and sent in units: 123456 goes as 1234.56.
    QList<Variant> datos = {Variant::fromDate(rtl::StrToDate(f.EdtFecProc())),
                            f.EdtCont().trimmed(),
                            pStArchivo.isEmpty() ? Variant::Null() : Variant(pStArchivo),
                            pStHash.isEmpty() ? Variant::Null() : Variant(pStHash),
                            pProceso ? Variant(*pProceso) : Variant::Null(),
                            Variant(qint32(r.Lineas)),
                            Variant(double(r.Debitos) / 100.0),
                            Variant(double(r.Creditos) / 100.0),
                            pStEstado,
                            Variant(Reexportacion)};
    QList<Variant> args = {Variant(datos), Variant(), QString()};
    if (f.DCOMCnction().Call(QStringLiteral("RegistrarExportacion"), args).toInteger() != 0)
        throw rtl::EDatabaseError(T("%1. No se reemplazó nada.").arg(VarToStr(args[2])));
    return args[1].toInteger();
}

// Called while the file's error is being handled, so it swallows its own failures; one that
// escaped a noexcept method would end the program.
void TDtmNmPncor::registrarFalla(qint32 pInNumero) noexcept
{
    try {
        QList<Variant> args = {Variant(QList<Variant>{Variant(pInNumero)}), Variant(), QString()};
        forma().DCOMCnction().Call(QStringLiteral("FallarExportacion"), args);
    } catch (...) {
        // the failure of the file is the one to report
    }
}

// Builds the record from a row read by position, 0 to 13, so a change of order on the server has
// to be matched here.
TExportacion TExportacion::DeFila(const QList<Variant> &v)
{
    TExportacion e;
    // Checked before the first access, because the code below reads up to v[13]. Extra columns are
    // accepted and ignored.
    if (v.size() < 14)
        throw rtl::EDatabaseError(T("El registro de exportaciones devolvió una fila incompleta"));
    e.Numero = v[0].toInteger();
    e.Usuario = VarToStr(v[1]);
    e.Hora = VarToStr(v[2]);
    e.FechaProceso = VarToStr(v[3]);
    e.Contabilidad = VarToStr(v[4]);
    e.Archivo = VarToStr(v[5]);
    e.Hash = VarToStr(v[6]);
    // A null process leaves the optional unset, which is how Descripcion knows that the export
    // went to a file.
    if (!v[7].isClear())
        e.Proceso = v[7].toInteger();
    e.Lineas = v[8].toInt64();
    // Back from units to cents, rounding and not truncating: 0.29 * 100 is 28.999999999999996 in a
    // double, and a plain cast would give 28 cents.
    e.Debitos = std::llround(v[9].toDouble() * 100.0);
    e.Creditos = std::llround(v[10].toDouble() * 100.0);
    e.Estado = VarToStr(v[11]);
    e.Reexportacion = VarToStr(v[12]) == u"S";
    e.Empresa = qint16(v[13].toInteger());
    return e;
}

// A letter without a text of its own is returned as it came, so an unexpected state is still
// visible.
QString TExportacion::TextoEstado(const QString &pStEstado)
{
    if (pStEstado == u"L")
        return T("limpia");
    if (pStEstado == u"E")
        return T("con errores");
    if (pStEstado == u"D")
        return T("detenida");
    if (pStEstado == u"F")
        return T("fallida");
    return pStEstado;
}

// Works by position on a text such as 2022-03-31T14:05:09: characters 8, 5 and 0 give 31/03/2022,
// and with pBoHora the eight from 11 add 14:05:09. A text under 10 characters comes back
// unchanged, and one under 19 gives the date alone.
QString TExportacion::TextoFecha(const QString &pStIso, bool pBoHora)
{
    if (pStIso.size() < 10)
        return pStIso;
    const QString fecha = pStIso.mid(8, 2) + u'/' + pStIso.mid(5, 2) + u'/' + pStIso.left(4);
    return pBoHora && pStIso.size() >= 19 ? fecha + u' ' + pStIso.mid(11, 8) : fecha;
}

QString TExportacion::Descripcion() const
{
    const QString destino = Proceso ? T("proceso %1 de NM_PNCOR").arg(*Proceso) : T("archivo %1 (SHA-256 %2)").arg(Archivo, Hash);
    // The calls to arg must keep this order, since each fills the lowest numbered places still
    // left: %1, then %2 to %5 together, %6, and %7 with %8.
    return T("la exportación %1, del %2 por %3, %4, %5: %6 líneas, débitos %7, créditos %8")
        .arg(Numero)
        .arg(TextoFecha(Hora, true), Usuario, TextoEstado(Estado), destino)
        .arg(Lineas)
        .arg(TPlanoContable::TextoCentesimos(Debitos), TPlanoContable::TextoCentesimos(Creditos));
}

// Walks the lines as the file run does, but writes no file and registers no export; pLinea gets
// each good line with its amounts and may be empty. Errors are kept in m_errores without going to
// the log.
void TDtmNmPncor::VistaPreviaAgrupados(const TLineaPrevia &pLinea)
{
    IFrmNmPneps &f = forma();
    m_errores.clear();
    if (m_resumen.AlAgrupar)
        return;
    m_resumen = {};
    const TDatosPlano datos = TDatosPlano::Preparar(f.EdtFecProc(), f.EdtCont(), m_codePage);
    abrirAgrupados();

    TFaseLineas fase(*this);
    fase.Iniciar(T("Vista previa del Plano Contable..."));

    // The line is built and encoded as the file run builds and writes it, so a record fails here
    // exactly when it would fail there.
    class TPasoPrevia : public TPasoEnVentana
    {
    public:
        TPasoPrevia(TDtmNmPncor &pGen, TFrmInfoP50 &pInfo, const TDatosPlano &pDatos, const TLineaPrevia &pLinea)
            : TPasoEnVentana(pInfo), m_gen(pGen), m_datos(pDatos), m_alLinea(pLinea)
        {
        }
        void Registro(const TRegistroAgrupado &r) override
        {
            const TImportesPlano importes = TPlanoContable::Linea(m_linea, r, m_datos);
            // Empties the buffer but keeps its memory for the next line.
            m_bytes.resize(0);
            qsizetype mala = -1;
            // On a refusal, encode leaves in mala the position of the character, from which the
            // error message is built.
            if (!m_gen.m_codePage.encode(m_linea, m_bytes, &mala, rtl::TCodePage::ControlChars::Refuse))
                throw TPlanoContable::ErrorCaracter(m_linea, mala, m_gen.m_codePage.name());
            // After the encoding, so a refused line adds neither to the totals nor to the line
            // count.
            m_gen.sumarLinea(r, importes);
            ++m_gen.m_resumen.Lineas;
            if (m_alLinea)
                m_alLinea(r, importes);
        }
        void Error(const QString &pStCuenta, const std::exception &e) override
        {
            const QString mensaje = rtl::MensajeDe(e);
            // Added straight to the list and not through registrarError, which would also write to
            // the log.
            m_gen.m_errores.append(errorDe(pStCuenta, e, mensaje));
            m_info.UltimoError(mensaje);
        }

    private:
        TDtmNmPncor &m_gen;
        const TDatosPlano &m_datos;
        const TLineaPrevia &m_alLinea;
        QString m_linea;
        QByteArray m_bytes;
    } paso(*this, fase.Info(), datos, pLinea);
    m_resumen.Detenida = !TLectorAgrupados(QryMovAgrupado).Recorrer(paso);
}

// Opens the movements behind one grouped line: the selection's own filter, narrowed by the columns
// that identify the line. The result has to follow the grouping; a column added to its key and not
// here would bring in movements of other lines.
void TDtmNmPncor::AbrirDesglose(const TRegistroAgrupado &pRegistro)
{
    QryDesglose.Close();
    // The text ends up ready for the key: with a filter it becomes "WHERE FEC_PROC = :FECPROC
    // AND", and without one just "WHERE".
    QString where = TDtmGnLibre::SentenciaWhere(QryNmNcmov);
    if (where.trimmed().isEmpty())
        where = QStringLiteral("WHERE");
    else
        where += QStringLiteral(" AND");
    TParams &params = QryDesglose.Params();
    params.Clear();
    // The copied filter still names its parameters, so they are copied with their values. The list
    // was cleared first, as the parameters of the previous line would otherwise remain.
    for (const TParam &p : QryNmNcmov.Params())
        params.CreateParam(p.DataType(), p.Name()).SetValue(p.Value());
    // The line reads a null text as empty: an empty one finds both.
    QStringList clave;
    const std::pair<const char16_t *, const QString *> textos[] = {{u"TIP_CONT", &pRegistro.TIP_CONT}, {u"COD_CUEN", &pRegistro.COD_CUEN},
                                                                  {u"CCO_RELA", &pRegistro.CCO_RELA}, {u"NAT_TRAN", &pRegistro.NAT_TRAN},
                                                                  {u"NRO_DOCU", &pRegistro.NRO_DOCU}, {u"OBS_ERVA", &pRegistro.OBS_ERVA}};
    for (const auto &[columna, valor] : textos) {
        // The PST_ prefix keeps the key's parameters apart from those copied from the filter:
        // TIP_CONT gives PST_TIP_CONT.
        const QString nombre = QStringLiteral("PST_") + QString::fromUtf16(columna);
        params.CreateParam(TFieldType::ftString, nombre).SetValue(*valor);
        clave << QStringLiteral("COALESCE(%1, '') = :%2").arg(QString::fromUtf16(columna), nombre);
    }
    // In SQL an equality with null is not true, so a line without a third party needs IS NULL to
    // find its movements.
    if (pRegistro.COD_TERC.isClear()) {
        clave << QStringLiteral("COD_TERC IS NULL");
    } else {
        params.CreateParam(TFieldType::ftFloat, QStringLiteral("PEX_COD_TERC")).SetValue(pRegistro.COD_TERC.toDouble());
        clave << QStringLiteral("COD_TERC = :PEX_COD_TERC");
    }
    QryDesglose.SQL() = QStringList{QStringLiteral("SELECT * "), QStringLiteral("FROM NM_NCMOV"), where,
                                    QStringLiteral(" ") + clave.join(QStringLiteral(" AND "))};
    QryDesglose.Open();
}

// Next process number of the company: the highest in NM_PNCOR plus one. If the maximum is 41 it
// gives 42, and with no rows MAX is null and it gives 1. It overwrites the SQL, parameters and
// contents of the form's CdsTemporal.
qint32 TDtmNmPncor::TraerConcecutivoI()
{
    rtl::SClientDataSet &tmp = forma().CdsTemporal();
    tmp.Close();
    tmp.SQL() = QStringList{QStringLiteral("SELECT MAX(NUM_PROC) AS NUM_PROC "), QStringLiteral("FROM   NM_PNCOR "),
                            QStringLiteral("WHERE  COD_EMPR = :PCODEMPR ")};
    tmp.Params().Clear();
    tmp.Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PCODEMPR")).SetValue(forma().CodigoEmpresa());
    tmp.Open();
    const Variant maximo = tmp.FieldByName(QStringLiteral("NUM_PROC")).AsVariant();
    return (maximo.isClear() ? 0 : maximo.toInteger()) + 1;
}

// Writes the grouped lines as rows of NM_PNCOR under one process number. Failed records are logged
// and the rest are kept, while an exception that leaves the walk undoes the whole run.
void TDtmNmPncor::InsertarAgrupadosTabla()
{
    IFrmNmPneps &f = forma();
    m_errores.clear();
    if (m_resumen.AlAgrupar)
        return;
    m_resumen = {};
    // This run shows its rows in the progress window.
    CerrarVentanaCorrida();
    abrirAgrupados();

    auto progreso = std::make_unique<TFrmProgress>(f.TituloAplicacion());
    progreso->AsignarVista(f.VistaProgress());
    // Declared before the guard that undoes the transaction, so on a failure it runs after it:
    // guards fire in reverse order, and the window closes once the rollback has been asked for.
    const auto liberar = qScopeGuard([&progreso] {
        progreso->Finalizar();
        progreso.reset();
    });
    m_resumen.Agrupadas = QryMovAgrupado.RecordCount();
    progreso->Inicializar(QryMovAgrupado.RecordCount());
    // One transaction for the run: a run that dies or cannot write leaves no rows, and so no used process number.
    llamarTransaccion(f, QStringLiteral("IniciarTransaccion"));
    // Created just after the transaction starts, so whatever throws from here on, even reading the
    // process number, undoes it.
    auto deshacer = qScopeGuard([&f] {
        try {
            llamarTransaccion(f, QStringLiteral("DeshacerTransaccion"));
        } catch (const std::exception &) {
            // the error that ends the run is the one to report
        }
    });
    // Taken inside the transaction that writes the rows carrying it.
    const qint32 proceso = TraerConcecutivoI();
    m_resumen.Proceso = proceso;
    // No code page is passed, because this run encodes no file.
    const TDatosPlano datos = TDatosPlano::Preparar(f.EdtFecProc(), f.EdtCont());
    // Each grouped record gives its row of NM_PNCOR, or its error in the log.
    class TPasoTabla : public TLectorAgrupados::TPaso
    {
    public:
        TPasoTabla(TDtmNmPncor &pGen, IFrmNmPneps &pForma, TFrmProgress &pProgreso, const TDatosPlano &pDatos, qint32 pProceso)
            : m_gen(pGen), m_forma(pForma), m_progreso(pProgreso), m_datos(pDatos), m_fecha(Variant::fromDate(pDatos.FecProc)),
              m_proceso(pProceso)
        {
        }
        void Registro(const TRegistroAgrupado &r) override
        {
            static const QString sentencia = TSentencias::InsercionPncor.toString();
            // P selects PROV and the provider period; another value gives PAG and the payroll
            // period.
            const bool prov = r.TIP_CONT == u"P";
            const double valor = TPlanoContable::ImporteFinito(r.VAL_TRAN);
            // Asked of the server for each record, so ACT_HORA follows the server's clock at the
            // cost of one more call per row.
            const Variant hora = m_forma.DCOMCnction().Call(QStringLiteral("BuscarFechaServidor"));
            // The statement, then 22 values in the order of the columns declared in the
            // constructor. An empty cost centre or document goes as "0" and a null third party as
            // 0. The amount goes to the debit or the credit column by NAT_TRAN, with 0 in the
            // other; a nature other than D or C leaves both at 0.
            QList<Variant> datosIn = {
                sentencia,
                m_forma.CodiUsua(),
                Variant::fromDate(hora.toDate()),
                QStringLiteral("A"),
                qint32(m_forma.CodigoEmpresa()),
                m_proceso,
                m_registro,
                QStringLiteral("1101"),
                prov ? QStringLiteral("PROV") : QStringLiteral("PAG"),
                prov ? m_datos.PeriodoProveedor : m_datos.PeriodoNomina,
                m_fecha,
                r.COD_CUEN,
                r.CCO_RELA.isEmpty() ? QStringLiteral("0") : r.CCO_RELA,
                r.COD_TERC.isClear() ? 0.0 : r.COD_TERC.toDouble(),
                r.NRO_DOCU.isEmpty() ? QStringLiteral("0") : r.NRO_DOCU,
                m_datos.FechaTexto,
                QStringLiteral("1"),
                m_fecha,
                m_fecha,
                r.NAT_TRAN == u"D" ? valor : 0.0,
                r.NAT_TRAN == u"C" ? valor : 0.0,
                r.OBS_ERVA + m_datos.FechaTexto,
                m_datos.Contabilidad,
            };
            // The first slot carries the statement and its values; the second comes back with the
            // number of rows written and the third with the error message.
            QList<Variant> args = {Variant(datosIn), Variant(), QString()};
            const Variant resultado = m_forma.DCOMCnction().Call(QStringLiteral("EjecutarSQL"), args);
            // Result 2 is raised as a type of its own, to end the run; other nonzero results raise
            // a plain rtl::Exception and count against this record.
            if (resultado.toInteger() == 2)
                throw EFallaDeLaCorrida(VarToStr(args[2]));
            if (resultado.toInteger() != 0)
                throw rtl::Exception(VarToStr(args[2]));
            // A trigger may drop the row without an error: then it was not written, and the log says so.
            if (args[1].isNumeric() && args[1].toInteger() == 0)
                throw rtl::Exception(T("La base de datos descartó la fila sin dar un error (un disparador de NM_PNCOR "
                                       "no la dejó escribir): no quedó escrita"));
            // Reached only when the row was written, so NUM_REGI has no gaps: if the second of
            // three records fails, the rows are numbered 1 and 2.
            ++m_registro;
            ++m_gen.m_resumen.Lineas;
            // Each amount is rounded to cents before it is added, so the totals are exact sums of
            // whole cents.
            if (r.NAT_TRAN == u"D")
                m_gen.m_resumen.Debitos += std::llround(valor * 100.0);
            else if (r.NAT_TRAN == u"C")
                m_gen.m_resumen.Creditos += std::llround(valor * 100.0);
        }
        void Error(const QString &pStCuenta, const std::exception &e) override { m_gen.registrarError(pStCuenta, e, rtl::MensajeDe(e)); }
        void Hecho(const QString &pStCuenta) override { m_progreso.Siguiente(QStringLiteral("Cuenta Contable ") + pStCuenta); }

    private:
        TDtmNmPncor &m_gen;
        IFrmNmPneps &m_forma;
        TFrmProgress &m_progreso;
        const TDatosPlano &m_datos;
        const Variant m_fecha;
        const qint32 m_proceso;
        qint32 m_registro = 1;
    } paso(*this, f, *progreso, datos, proceso);
    TLectorAgrupados(QryMovAgrupado).Recorrer(paso);
    // The last chance to refuse the run: an exception here undoes the rows already sent.
    if (AntesDeConfirmar)
        AntesDeConfirmar();
    // In the run's transaction: the register's row goes with its rows.
    registrar({}, {}, proceso, m_errores.isEmpty() ? QStringLiteral("L") : QStringLiteral("E"));
    llamarTransaccion(f, QStringLiteral("ConfirmarTransaccion"));
    // Only after the confirmation has succeeded; if that call throws, the guard is still armed and
    // asks for the rollback.
    deshacer.dismiss();
}

// Adds a good line to the totals in cents, for the file and preview runs. A sum of -50.00 on the
// debit side adds 5000 to Debitos and is listed as -5000 in Negativas; a negative sum whose
// amounts come to 0 is not listed.
void TDtmNmPncor::sumarLinea(const TRegistroAgrupado &r, const TImportesPlano &pImportes)
{
    m_resumen.Debitos += pImportes.Debito;
    m_resumen.Creditos += pImportes.Credito;
    // The file carries a negative sum without its sign: the summary names it.
    if (r.VAL_TRAN < 0 && pImportes.Debito + pImportes.Credito != 0)
        m_resumen.Negativas.append({r.COD_CUEN, r.NAT_TRAN, -(pImportes.Debito + pImportes.Credito)});
}

// Leaves the error in two places, the log and the list the caller shows. The log comes first, so
// if writing it throws, the list does not get the entry.
void TDtmNmPncor::registrarError(const QString &pStCuenta, const std::exception &pError, const QString &pStMensaje)
{
    m_lib.GrabarLogCli(Variant(pStCuenta), pStMensaje);
    m_errores.append(errorDe(pStCuenta, pError, pStMensaje));
}

// Passes code and message through TGnLog's own conversions. Field and value are known only when
// the exception is an ERegistro; for others they stay empty.
TErrorRegistro TDtmNmPncor::errorDe(const QString &pStCuenta, const std::exception &pError, const QString &pStMensaje)
{
    TErrorRegistro error{TGnLog::TextoCodigo(Variant(pStCuenta)), {}, {}, TGnLog::MensajeCli(pStMensaje)};
    if (const auto *registro = dynamic_cast<const ERegistro *>(&pError)) {
        error.Campo = registro->Campo();
        error.Valor = registro->Valor();
    }
    return error;
}

QString TDtmNmPncor::TextoSeleccionados(qint64 pInRegistros) { return T("Registros seleccionados: %1").arg(pInRegistros); }

void TDtmNmPncor::QryNmNcmovAfterOpen(rtl::TDataSet &DataSet)
{
    // The count is kept even without a form, so opening the dataset before EnlazarForma does no
    // more than skip the label.
    m_seleccionados = DataSet.RecordCount();
    if (m_forma)
        m_forma->SetLblCantRegi(TextoSeleccionados(m_seleccionados));
}

void TDtmNmPncor::QryNmNcmovAfterClose(rtl::TDataSet &)
{
    m_seleccionados = 0;
    if (m_forma)
        m_forma->SetLblCantRegi(TextoSeleccionados(0));
}
