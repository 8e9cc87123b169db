#include "app/ordengenerar.h"

#include "app/formalote.h"
#include "generator/dtmnmpncor.h"
#include "generator/planocontable.h"
#include "library/dtmgnlibre.h"
#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/core/inifile.h"
#include "platform/core/text.h"
#include "platform/remote/tqmdbqbe.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"
#include "windows/vistaterminalinfop50.h"
#include "windows/vistaterminalprogress.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <csignal>

using rtl::T;

namespace {

const char *const UsoGenerar =
    "Uso: cnmpncor generar --bd ARCHIVO --fecha FECHA --contabilidad CODIGO --archivo RUTA\n"
    "                      [--filtro CAMPO OPERADOR VALOR]... [--tabla] [--empresa CODIGO]\n"
    "\n"
    "  --bd ARCHIVO         base de datos SQLite\n"
    "  --fecha FECHA        fecha de proceso, como se escribe en la forma (dd/mm/aaaa)\n"
    "  --contabilidad COD   código de contabilidad que llevan las líneas\n"
    "  --archivo RUTA       plano contable a escribir\n"
    "  --filtro C OP V      condición de selección; OP es =, <>, <, <=, >, >= o empieza\n"
    "  --tabla              escribe las líneas en NM_PNCOR en lugar del plano\n"
    "  --empresa CODIGO     empresa (1 si no se indica)\n";

struct TArgumentosGenerar
{
    QString Bd;
    QString Fecha;
    QString Contabilidad;
    QString Archivo;
    qint16 Empresa = 1;
    QList<rtl::TCondicionQbe> Filtros;
    bool Tabla = false;
};

TArgumentosGenerar Leer(const QStringList &args)
{
    TArgumentosGenerar a;
    const auto valor = [&](qsizetype &i) -> QString {
        if (i + 1 >= args.size())
            throw rtl::Exception(T("Falta el valor después de %1.").arg(args[i]));
        return args[++i];
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &p = args[i];
        if (p == u"--bd")
            a.Bd = valor(i);
        else if (p == u"--fecha")
            a.Fecha = valor(i);
        else if (p == u"--contabilidad")
            a.Contabilidad = valor(i);
        else if (p == u"--archivo")
            a.Archivo = valor(i);
        else if (p == u"--tabla")
            a.Tabla = true;
        else if (p == u"--empresa") {
            bool ok = false;
            const QString texto = valor(i);
            a.Empresa = qint16(texto.toShort(&ok));
            if (!ok)
                throw rtl::Exception(T("La empresa «%1» no es un número.").arg(texto));
        } else if (p == u"--filtro") {
            if (i + 3 >= args.size())
                throw rtl::Exception(T("--filtro necesita CAMPO OPERADOR VALOR."));
            rtl::TCondicionQbe c;
            c.Campo = args[i + 1];
            c.Operador = rtl::TQMDBQbe::Operador(args[i + 2]);
            c.Valor = args[i + 3];
            a.Filtros << c;
            i += 3;
        } else
            throw rtl::Exception(T("Argumento desconocido: %1").arg(p));
    }
    if (a.Bd.isEmpty())
        throw rtl::Exception(T("Falta --bd."));
    if (a.Archivo.isEmpty() && !a.Tabla)
        throw rtl::Exception(T("Falta --archivo."));
    return a;
}

// Ctrl-C is the information window's stop button.
std::atomic<TVistaTerminalInfoP50 *> gVistaDetenible{nullptr};

extern "C" void alInterrumpir(int)
{
    if (TVistaTerminalInfoP50 *v = gVistaDetenible.load())
        v->SolicitarParada();
}

class TManejadorInterrupcion
{
public:
    explicit TManejadorInterrupcion(TVistaTerminalInfoP50 &vista)
    {
        gVistaDetenible = &vista;
        struct sigaction sa = {};
        sa.sa_handler = alInterrumpir;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_anterior);
    }
    ~TManejadorInterrupcion()
    {
        sigaction(SIGINT, &m_anterior, nullptr);
        gVistaDetenible = nullptr;
    }

private:
    struct sigaction m_anterior = {};
};

// The entry without the bold tags the report renders.
QString TextoPlano(QString entrada) { return entrada.remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>")); }

} // namespace

int OrdenGenerar(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores)
{
    if (pArgumentos.contains(QStringLiteral("--ayuda"))) {
        pSalida << QString::fromUtf8(UsoGenerar);
        return 0;
    }
    TArgumentosGenerar a;
    try {
        a = Leer(pArgumentos);
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << u'\n' << QString::fromUtf8(UsoGenerar);
        return 2;
    }
    if (!QFileInfo::exists(a.Bd)) {
        pErrores << T("No existe la base de datos %1\n").arg(a.Bd);
        return 2;
    }

    rtl::SConnectionSettings ajustes;
    ajustes.DriverName = QStringLiteral("SQLITE");
    ajustes.Database = a.Bd;
    rtl::SDatabase db(ajustes);
    TQNmPncorDmr servidor(db);

    TDtmGnLibre lib;
    TDtmNmPncor gen(lib);
    TFormaLote forma;
    forma.FecProc = a.Fecha;
    forma.Contabilidad = a.Contabilidad;
    forma.Archivo = a.Archivo;
    forma.Empresa = a.Empresa;
    forma.Usuario = qEnvironmentVariable("USER", QStringLiteral("LOTE")).left(8).toUpper();
    forma.Conexion.SetAppServer(&servidor);
    forma.Temporal.SetName(QStringLiteral("CdsTemporal"));
    forma.Temporal.SetProviderName(QStringLiteral("DtsPCdsTemporal"));
    forma.Temporal.SetRemoteServer(&forma.Conexion);
    TVistaTerminalInfoP50 vistaInfo;
    TVistaTerminalProgress vistaProgreso;
    forma.Info = &vistaInfo;
    forma.Progreso = &vistaProgreso;
    gen.EnlazarForma(forma);
    gen.SetNmbArchivo(a.Archivo);
    // Systems without an ANSI code page take the importer's from the settings.
    const QString paginaCodigos = rtl::TIniFile(TGnConexion::ArchivoConfiguracion())
                                      .ReadString(QStringLiteral("PlanoContable"), QStringLiteral("PaginaCodigos"),
                                                  QStringLiteral("windows-1252"));
    try {
        gen.SetPaginaCodigos(paginaCodigos);
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << u'\n';
        return 2;
    }

    // The record selection, as the form's selection component runs it.
    rtl::TQMDBQbe qbe;
    qbe.SetDataset(&gen.QryNmNcmov);
    qbe.OnClick = [&] {
        if (forma.EdtFecProc().isEmpty())
            throw rtl::Exception(T("Debe ingresar la Fecha de Proceso antes de seleccionar Registros"));
    };
    qbe.OnSetupParametros = [&] {
        auto &p = gen.QryNmNcmov.Params().ParamByName(QStringLiteral("FECPROC"));
        p.SetDataType(rtl::TFieldType::ftDateTime);
        if (!forma.EdtFecProc().isEmpty())
            p.SetValue(rtl::Variant::fromDate(rtl::StrToDate(forma.EdtFecProc())));
    };

    bool completo = false;
    QString mensaje;
    try {
        rtl::TDateTime fecha = 0;
        if (!forma.EdtFecProc().isEmpty() && !rtl::TryStrToDate(forma.EdtFecProc(), fecha))
            throw rtl::Exception(T("Fecha inicial no es fecha válida"));
        qbe.Seleccionar(a.Filtros);
        // The checks of the form before a run.
        if (!rtl::TryStrToDate(forma.EdtFecProc(), fecha))
            throw rtl::Exception(T("Fecha inicial no es fecha válida"));
        if (!gen.QryNmNcmov.Active() || gen.QryNmNcmov.IsEmpty())
            throw rtl::Exception(T("No existen registros seleccionados para procesar"));

        QString archivoError;
        lib.GenerarSecuenciaArchivo(QDir(TDtmGnLibre::CarpetaTrabajo()).filePath(QStringLiteral("QNmPnCor")), QStringLiteral("err"),
                                    archivoError);
        lib.InicLog();
        gen.PrepararNmNcmovAgrupado();
        if (a.Tabla) {
            gen.InsertarAgrupadosTabla();
        } else {
            TManejadorInterrupcion interrupcion(vistaInfo);
            gen.InsertarAgrupados();
        }
        completo = true;
    } catch (const std::exception &e) {
        mensaje = rtl::MensajeDe(e);
    }
    rtl::TDateTime fin = 0;
    lib.CerrarLog(rtl::Now(), fin);
    gen.QryMovAgrupado.Close();
    if (!completo) {
        pErrores << mensaje << u'\n';
        return 2;
    }

    const TResumenCorrida &r = gen.Resumen();
    pSalida << (lib.gBoIndErro ? T("Proceso Terminado con Errores. Por Favor Verifique") : T("Proceso Terminado Exitosamente")) << u'\n';
    pSalida << forma.LblCantRegi << u'\n';
    pSalida << T("Líneas agrupadas: %1\n").arg(r.Registros);
    if (a.Tabla) {
        pSalida << T("Filas escritas en NM_PNCOR: %1\n").arg(r.Lineas);
    } else {
        pSalida << T("Líneas escritas: %1%2\n").arg(r.Lineas).arg(r.Detenida ? T(" (detenido por el usuario)") : QString());
        pSalida << T("Total débitos: %1\n").arg(TPlanoContable::TextoCentesimos(r.Debitos));
        pSalida << T("Total créditos: %1\n").arg(TPlanoContable::TextoCentesimos(r.Creditos));
        pSalida << (r.Debitos == r.Creditos ? T("Débitos y créditos cuadran.\n") : T("Débitos y créditos NO cuadran.\n"));
        pSalida << T("Archivo: %1\n").arg(QFileInfo(a.Archivo).absoluteFilePath());
    }
    if (lib.gBoIndErro) {
        pSalida << T("Errores:\n");
        rtl::SClientDataSet &errores = lib.CdsRptErrores;
        for (errores.First(); !errores.Eof(); errores.Next())
            pSalida << QStringLiteral("  ") << TextoPlano(errores.FieldByName(QStringLiteral("TXT_ERRO")).AsString()) << u'\n';
    }
    return lib.gBoIndErro ? 1 : 0;
}
