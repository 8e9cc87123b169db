#include "generator/dtmnmpncor.h"

#include "db/sentenciaagrupada.h"
#include "db/sentencias.h"

#include "generator/eregistro.h"
#include "generator/escritorplano.h"
#include "generator/ifrmnmpneps.h"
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

#include <QScopeGuard>

#include <exception>
#include <memory>

using rtl::T;
using rtl::TFieldDef;
using rtl::TFieldType;
using rtl::Variant;

namespace {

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

TFieldDef de(const char16_t *nombre, TFieldType tipo, const char16_t *etiqueta = u"", bool requerido = false)
{
    return {QString::fromUtf16(nombre), tipo, 0, requerido, QString::fromUtf16(etiqueta)};
}

// A grouped sum as an amount. A text there is a movement's value that is no number, which SQLite's
// sum would have taken for zero: its line is not written.
double importe(const Variant &pValor)
{
    if (const QString *texto = pValor.textIf())
        throw ERegistro(QStringLiteral("VAL_TRAN"), *texto,
                        T("El valor «%1» de VAL_TRAN no es un importe: un movimiento de la línea no tiene un número").arg(rtl::Escapado(*texto)));
    return pValor.isClear() ? 0.0 : pValor.toDouble();
}

// The fields of the grouped records, looked up once per run.
struct TCamposAgrupados
{
    explicit TCamposAgrupados(rtl::TDataSet &pDs)
        : COD_CUEN(pDs.FieldByName(QStringLiteral("COD_CUEN"))),
          CCO_RELA(pDs.FieldByName(QStringLiteral("CCO_RELA"))),
          COD_TERC(pDs.FieldByName(QStringLiteral("COD_TERC"))),
          NAT_TRAN(pDs.FieldByName(QStringLiteral("NAT_TRAN"))),
          NRO_DOCU(pDs.FieldByName(QStringLiteral("NRO_DOCU"))),
          TIP_CONT(pDs.FieldByName(QStringLiteral("TIP_CONT"))),
          OBS_ERVA(pDs.FieldByName(QStringLiteral("OBS_ERVA"))),
          VAL_TRAN(pDs.FieldByName(QStringLiteral("VAL_TRAN")))
    {
    }
    rtl::TField &COD_CUEN, &CCO_RELA, &COD_TERC, &NAT_TRAN, &NRO_DOCU, &TIP_CONT, &OBS_ERVA, &VAL_TRAN;
};

// A grouped record read through the dataset's fields.
struct TFuenteCampos
{
    const TCamposAgrupados &c;

    QString Cuenta() const { return c.COD_CUEN.AsString(); }
    void Cuenta(QString &destino) const { destino = Cuenta(); }
    void Leer(TRegistroAgrupado &r) const
    {
        r.TIP_CONT = c.TIP_CONT.AsString();
        r.CCO_RELA = c.CCO_RELA.AsString();
        r.COD_TERC = c.COD_TERC.AsVariant();
        r.NAT_TRAN = c.NAT_TRAN.AsString();
        r.NRO_DOCU = c.NRO_DOCU.AsString();
        r.OBS_ERVA = c.OBS_ERVA.AsString();
        r.VAL_TRAN = importe(c.VAL_TRAN.AsVariant());
    }
};

// A grouped record read straight from the server's compact rows, with what the
// fields would give: texts cut to their field as the fields cut them. A text goes
// into the record's own string, which keeps its room from one row to the next.
class TFuenteCruda
{
public:
    TFuenteCruda(rtl::SClientDataSet &pDs, const TCamposAgrupados &pC)
    {
        const std::pair<rtl::TField *, int> campos[] = {{&pC.COD_CUEN, 0}, {&pC.TIP_CONT, 1}, {&pC.CCO_RELA, 2}, {&pC.COD_TERC, 3},
                                                        {&pC.NAT_TRAN, 4}, {&pC.NRO_DOCU, 5}, {&pC.OBS_ERVA, 6}, {&pC.VAL_TRAN, 7}};
        for (const auto &[campo, i] : campos) {
            m_col[i] = pDs.RawColumn(campo->FieldName());
            m_def[i] = campo->Def();
            m_completa = m_completa && m_col[i] >= 0;
        }
    }
    /// False when a field has no column of the cursor: the dataset's fields are read instead.
    bool Completa() const { return m_completa; }
    void Fila(const rtl::TValorCrudo *pValores) { m_v = pValores; }

    QString Cuenta()
    {
        QString c;
        texto(0, c);
        return c;
    }
    void Cuenta(QString &destino) { texto(0, destino); }
    void Leer(TRegistroAgrupado &r)
    {
        texto(1, r.TIP_CONT);
        texto(2, r.CCO_RELA);
        r.COD_TERC = variante(3);
        texto(4, r.NAT_TRAN);
        texto(5, r.NRO_DOCU);
        texto(6, r.OBS_ERVA);
        const rtl::TValorCrudo &v = m_v[m_col[7]];
        r.VAL_TRAN = v.Tipo == Variant::Kind::Double ? v.Numero : v.Tipo == Variant::Kind::Null ? 0.0 : importe(variante(7));
    }

private:
    Variant variante(int i) const
    {
        const rtl::TValorCrudo &v = m_v[m_col[i]];
        Variant crudo;
        switch (v.Tipo) {
        case Variant::Kind::Empty: break;
        case Variant::Kind::Null: crudo = Variant::Null(); break;
        case Variant::Kind::Boolean: crudo = Variant(v.Entero != 0); break;
        case Variant::Kind::Double: crudo = Variant(v.Numero); break;
        case Variant::Kind::Date: crudo = Variant::fromDate(v.Numero); break;
        case Variant::Kind::String: crudo = Variant(QString::fromUtf8(v.Texto)); break;
        default: crudo = Variant(v.Entero); break;
        }
        return rtl::TField::Convert(m_def[i], crudo);
    }

    void texto(int i, QString &destino) const
    {
        const rtl::TValorCrudo &v = m_v[m_col[i]];
        if (v.Tipo == Variant::Kind::Null || v.Tipo == Variant::Kind::Empty) {
            destino.resize(0);
            return;
        }
        if (v.Tipo != Variant::Kind::String) {
            const Variant r = variante(i);
            destino = r.isClear() ? QString() : r.toString();
            return;
        }
        QByteArrayView b = v.Texto;
        if (m_def[i].DataType == TFieldType::ftFixedChar)
            while (!b.isEmpty() && b.back() == ' ')
                b.chop(1);
        // UTF-8 has at least as many bytes as the text has characters: within the width, nothing is cut.
        if (m_def[i].Size > 0 && b.size() > m_def[i].Size) {
            destino = variante(i).toString();
            return;
        }
        if (!rtl::AsignarAscii(destino, b))
            destino = QString::fromUtf8(b);
    }

    int m_col[8] = {};
    TFieldDef m_def[8];
    bool m_completa = true;
    const rtl::TValorCrudo *m_v = nullptr;
};

// The database failed a table run, not one of its rows: the run ends at once and leaves no row.
class EFallaDeLaCorrida : public rtl::EDatabaseError
{
public:
    using rtl::EDatabaseError::EDatabaseError;
};

// A transaction method of the application server; raises with its message when it fails.
void llamarTransaccion(IFrmNmPneps &pForma, const QString &pStMetodo)
{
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
    QryMovAgrupado.SQL() = TSentenciaAgrupada::Lineas(QStringLiteral("WHERE FEC_PROC = :FECPROC"));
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
    QryNmNcmov.AfterOpen = [this](rtl::TDataSet &d) { QryNmNcmovAfterOpen(d); };
    QryNmNcmov.AfterClose = [this](rtl::TDataSet &d) { QryNmNcmovAfterClose(d); };
    DtsNmNcmov.DataSet = &QryNmNcmov;

    declarar(QryNmPncorIns, QStringLiteral("QryNmPncorIns"), QStringLiteral("DtsPNmPncorIns"), {});
    QryNmPncorIns.SQL() = QStringList{TSentencias::InsercionPncorColumnas.toString(), TSentencias::InsercionPncorValores.toString()};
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
}

TDtmNmPncor::~TDtmNmPncor() = default;

QString TDtmNmPncor::PaginaCodigosConfigurada()
{
    // Systems without an ANSI code page take the importer's from the settings.
    return rtl::TIniFile(TGnConexion::ArchivoConfiguracion())
        .ReadString(QStringLiteral("PlanoContable"), QStringLiteral("PaginaCodigos"), QStringLiteral("windows-1252"));
}

void TDtmNmPncor::EnlazarForma(IFrmNmPneps &pForma)
{
    m_forma = &pForma;
    for (rtl::SClientDataSet *ds : {&QryMovAgrupado, &QryNmNcmov, &QryNmPncorIns, &QryGnEmpre})
        ds->SetRemoteServer(&pForma.DCOMCnction());
}

IFrmNmPneps &TDtmNmPncor::forma() const
{
    if (!m_forma)
        throw rtl::Exception(T("El generador no está enlazado a la forma de proceso"));
    return *m_forma;
}

void TDtmNmPncor::PrepararNmNcmovAgrupado()
{
    auto &fecha = QryMovAgrupado.Params().ParamByName(QStringLiteral("FECPROC"));
    fecha.SetDataType(TFieldType::ftDateTime);
    QryMovAgrupado.Close();
    QryMovAgrupado.SQL() = TSentenciaAgrupada::Lineas(TDtmGnLibre::SentenciaWhere(QryNmNcmov));
    fecha.SetValue(Variant::fromDate(rtl::StrToDate(forma().EdtFecProc())));
    m_resumen = {};
    // The grouping can take seconds: the information window shows it from the start,
    // and its stop button interrupts it.
    auto info = std::make_unique<TFrmInfoP50>();
    info->AsignarVista(forma().VistaInfo());
    const auto liberar = qScopeGuard([this, &info] {
        QryMovAgrupado.SetLatido({});
        info->Finalizar();
        info.reset();
    });
    info->IniciarEspera(T("Agrupando movimientos..."), T("%1 movimientos").arg(QryNmNcmov.Active() ? QryNmNcmov.RecordCount() : 0));
    QryMovAgrupado.SetLatido([&info] { return info->Esperar(); });
    try {
        QryMovAgrupado.Open();
    } catch (const rtl::EConsultaDetenida &) {
        m_resumen.Detenida = true;
        m_resumen.AlAgrupar = true;
    }
}

void TDtmNmPncor::InsertarAgrupados()
{
    IFrmNmPneps &f = forma();
    m_errores.clear();
    // Stopped while grouping: no line to write, and the earlier file stays.
    if (m_resumen.AlAgrupar)
        return;
    m_resumen = {};
    // A run-wide value that no line can carry ends the run before it starts; an earlier file stays.
    const TDatosPlano datos = TDatosPlano::Preparar(f.EdtFecProc(), f.EdtCont(), m_codePage);
    QryMovAgrupado.Close();
    QryMovAgrupado.Open();

    auto info = std::make_unique<TFrmInfoP50>();
    info->AsignarVista(f.VistaInfo());
    const auto liberar = qScopeGuard([&info] {
        info->Finalizar();
        info.reset();
    });
    TEscritorPlano escritor(m_destino && m_destino->Ruta == gStNmbArchivo ? *m_destino : rtl::TDestino::Revisar(gStNmbArchivo),
                            m_codePage);
    const int total = QryMovAgrupado.RecordCount();
    m_resumen.Agrupadas = total;
    info->Inicializar(total > 0 ? total : 1, true);
    info->MensajeDelProceso(T("Generando Plano Contable..."));

    // A failure outside the records (the source lost in the middle of the read) leaves the writer
    // unconfirmed: a file of part of the lines would pass for the whole one, so the earlier file stays.
    {
        const TCamposAgrupados c(QryMovAgrupado);
        TRegistroAgrupado r;
        QString linea;
        const QString prefijo = QStringLiteral("Cuenta Contable ");
        // One grouped record: its line in the file, or its error in the log.
        const auto registro = [&](auto &fuente) {
            try {
                fuente.Cuenta(r.COD_CUEN);
                info->EmpleadoActual(1, prefijo, r.COD_CUEN);
                fuente.Leer(r);
                const TImportesPlano importes = TPlanoContable::Linea(linea, r, datos);
                escritor.Agregar(linea);
                const qint64 d = importes.Debito;
                const qint64 k = importes.Credito;
                m_resumen.Debitos += d;
                m_resumen.Creditos += k;
                if (r.VAL_TRAN < 0 && d + k != 0)
                    m_resumen.Negativas.append({r.COD_CUEN, r.NAT_TRAN, -(d + k)});
            } catch (const rtl::EInOutError &) {
                throw; // the file cannot be written: no later line could be
            } catch (const std::exception &e) {
                const QString mensaje = rtl::MensajeDe(e);
                registrarError(fuente.Cuenta(), e, mensaje);
                info->UltimoError(mensaje);
            }
        };
        TFuenteCruda cruda(QryMovAgrupado, c);
        qint64 leidas = 0;
        bool seguir = info->ContinuarProceso();
        const auto unaCruda = [&](const rtl::TValorCrudo *valores) {
            cruda.Fila(valores);
            registro(cruda);
            ++leidas;
            info->EmpleadoActualTerminado();
            return seguir = info->ContinuarProceso();
        };
        // In process the rows come straight from the server's spool; otherwise through the fields.
        constexpr int Paquete = 1024;
        if (cruda.Completa() && seguir && QryMovAgrupado.ReadRaw(0, Paquete, unaCruda)) {
            while (seguir && leidas < total && leidas % Paquete == 0)
                QryMovAgrupado.ReadRaw(leidas, Paquete, unaCruda);
            m_resumen.Detenida = leidas < total;
        } else {
            const TFuenteCampos campos{c};
            QryMovAgrupado.First();
            while (!QryMovAgrupado.Eof() && info->ContinuarProceso()) {
                registro(campos);
                QryMovAgrupado.Next();
                info->EmpleadoActualTerminado();
            }
            m_resumen.Detenida = !QryMovAgrupado.Eof();
        }
    }
    // A run to its end or stopped gives its file, with the lines gathered so far.
    if (AntesDeConfirmar)
        AntesDeConfirmar();
    escritor.Confirmar();
    m_resumen.Lineas = escritor.Lineas();
}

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

void TDtmNmPncor::InsertarAgrupadosTabla()
{
    IFrmNmPneps &f = forma();
    m_errores.clear();
    if (m_resumen.AlAgrupar)
        return;
    m_resumen = {};
    QryMovAgrupado.Close();
    QryMovAgrupado.Open();

    auto progreso = std::make_unique<TFrmProgress>();
    progreso->AsignarVista(f.VistaProgress());
    const auto liberar = qScopeGuard([&progreso] {
        progreso->Finalizar();
        progreso.reset();
    });
    m_resumen.Agrupadas = QryMovAgrupado.RecordCount();
    progreso->Inicializar(QryMovAgrupado.RecordCount());
    // One transaction for the run: a run that dies or cannot write leaves no rows, and so no used process number.
    llamarTransaccion(f, QStringLiteral("IniciarTransaccion"));
    auto deshacer = qScopeGuard([&f] {
        try {
            llamarTransaccion(f, QStringLiteral("DeshacerTransaccion"));
        } catch (const std::exception &) {
            // the error that ends the run is the one to report
        }
    });
    const qint32 proceso = TraerConcecutivoI();
    m_resumen.Proceso = proceso;
    qint32 registro = 1;

    static const QString sentencia = TSentencias::InsercionPncor.toString();

    const TDatosPlano datos = TDatosPlano::Preparar(f.EdtFecProc(), f.EdtCont());
    const Variant fecha = Variant::fromDate(datos.FecProc);
    const TCamposAgrupados c(QryMovAgrupado);
    QryMovAgrupado.First();
    while (!QryMovAgrupado.Eof()) {
        try {
            const bool prov = c.TIP_CONT.AsString() == u"P";
            const QString naturaleza = c.NAT_TRAN.AsString();
            const Variant valorTran = c.VAL_TRAN.AsVariant();
            const double valor = valorTran.isClear() ? 0 : valorTran.toDouble();
            const Variant tercero = c.COD_TERC.AsVariant();
            const QString centro = c.CCO_RELA.AsString();
            const QString documento = c.NRO_DOCU.AsString();
            const Variant hora = f.DCOMCnction().Call(QStringLiteral("BuscarFechaServidor"));
            QList<Variant> datosIn = {
                sentencia,
                f.CodiUsua(),
                Variant::fromDate(hora.toDate()),
                QStringLiteral("A"),
                qint32(f.CodigoEmpresa()),
                proceso,
                registro,
                QStringLiteral("1101"),
                prov ? QStringLiteral("PROV") : QStringLiteral("PAG"),
                prov ? datos.PeriodoProveedor : datos.PeriodoNomina,
                fecha,
                c.COD_CUEN.AsString(),
                centro.isEmpty() ? QStringLiteral("0") : centro,
                tercero.isClear() ? 0.0 : tercero.toDouble(),
                documento.isEmpty() ? QStringLiteral("0") : documento,
                datos.FechaTexto,
                QStringLiteral("1"),
                fecha,
                fecha,
                naturaleza == u"D" ? valor : 0.0,
                naturaleza == u"C" ? valor : 0.0,
                c.OBS_ERVA.AsString() + datos.FechaTexto,
                datos.Contabilidad,
            };
            QList<Variant> args = {Variant(datosIn), Variant(), QString()};
            const Variant resultado = f.DCOMCnction().Call(QStringLiteral("EjecutarSQL"), args);
            if (resultado.toInteger() == 2)
                throw EFallaDeLaCorrida(VarToStr(args[2]));
            if (resultado.toInteger() != 0)
                throw rtl::Exception(VarToStr(args[2]));
            // A trigger may drop the row without an error: then it was not written, and the log says so.
            if (args[1].isNumeric() && args[1].toInteger() == 0)
                throw rtl::Exception(T("La base de datos descartó la fila sin dar un error (un disparador de NM_PNCOR "
                                       "no la dejó escribir): no quedó escrita"));
            ++registro;
            ++m_resumen.Lineas;
        } catch (const EFallaDeLaCorrida &) {
            throw;
        } catch (const std::exception &e) {
            registrarError(c.COD_CUEN.AsString(), e, rtl::MensajeDe(e));
        }
        QryMovAgrupado.Next();
        progreso->Siguiente(QStringLiteral("Cuenta Contable ") + c.COD_CUEN.AsString());
    }
    if (AntesDeConfirmar)
        AntesDeConfirmar();
    llamarTransaccion(f, QStringLiteral("ConfirmarTransaccion"));
    deshacer.dismiss();
}

void TDtmNmPncor::registrarError(const QString &pStCuenta, const std::exception &pError, const QString &pStMensaje)
{
    const Variant codigo(pStCuenta);
    m_lib.GrabarLogCli(codigo, pStMensaje);
    TErrorRegistro error{TGnLog::TextoCodigo(codigo), {}, {}, TGnLog::MensajeCli(pStMensaje)};
    if (const auto *registro = dynamic_cast<const ERegistro *>(&pError)) {
        error.Campo = registro->Campo();
        error.Valor = registro->Valor();
    }
    m_errores.append(error);
}

QString TDtmNmPncor::TextoSeleccionados(qint64 pInRegistros) { return T("Registros seleccionados: %1").arg(pInRegistros); }

void TDtmNmPncor::QryNmNcmovAfterOpen(rtl::TDataSet &DataSet)
{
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
