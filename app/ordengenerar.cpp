#include "app/ordengenerar.h"

#include "app/archivosorden.h"
#include "library/gnconexion.h"
#include "app/bdorden.h"
#include "platform/ordenes/lineaordenes.h"
#include "app/lote.h"
#include "app/servidorlote.h"
#include "forms/corrida.h"
#include "forms/frmnmpneps.h"
#include "generator/dtmnmpncor.h"
#include "generator/planocontable.h"
#include "library/dtmgnlibre.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/remote/tqmdbqbe.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"
#include "windows/vistaterminalinfop50.h"
#include "windows/vistaterminalprogress.h"

#include <QFileInfo>

#include <atomic>
#include <csignal>

#include <unistd.h>

using rtl::T;

namespace {

struct TArgumentosGenerar
{
    TBdOrden Bd;
    bool ConBd = false;
    QString Servidor;
    QString Usuario;
    QString Fecha;
    QString Contabilidad;
    QString Archivo;
    QString Reporte;
    qint16 Empresa = 1;
    QList<rtl::TCondicionQbe> Filtros;
    bool Tabla = false;
};

TLineaOrdenes LineaGenerar()
{
    TLineaOrdenes l(T("cnmpncor generar --bd BASE | --servidor HOST:PUERTO [--usuario NOMBRE]\n"
                      "                      --fecha FECHA --contabilidad CODIGO --archivo RUTA\n"
                      "                      [--filtro CAMPO OPERADOR VALOR]... [--tabla] [--empresa CODIGO] [--reporte RUTA.pdf]"));
    l.Opcion(QStringLiteral("--bd"), QStringLiteral("BASE"), TBdOrden::Ayuda())
        .Opcion(QStringLiteral("--servidor"), QStringLiteral("HOST:PUERTO"),
                T("servidor de aplicaciones de red (cnmpncor-servidor) en lugar de --bd; la clave se toma de %1 o de la terminal")
                    .arg(VariableClaveServidor()))
        .Opcion(QStringLiteral("--usuario"), QStringLiteral("NOMBRE"), T("usuario del servidor de aplicaciones ($USER si no se indica)"))
        .Opcion(QStringLiteral("--fecha"), QStringLiteral("FECHA"), T("fecha de proceso, como se escribe en la forma (dd/mm/aaaa)"))
        .Opcion(QStringLiteral("--contabilidad"), QStringLiteral("CODIGO"), T("código de contabilidad que llevan las líneas (hasta 4 caracteres)"))
        .Opcion(QStringLiteral("--archivo"), QStringLiteral("RUTA"), T("plano contable a escribir (no se usa con --tabla)"))
        .Repetible(QStringLiteral("--filtro"), {QStringLiteral("CAMPO"), QStringLiteral("OPERADOR"), QStringLiteral("VALOR")},
                   T("condición sobre una columna de NM_NCMOV; OPERADOR es =, <>, <, <=, >, >= o empieza"))
        .Bandera(QStringLiteral("--tabla"), T("escribe las líneas en NM_PNCOR en lugar del plano"))
        .Opcion(QStringLiteral("--empresa"), QStringLiteral("CODIGO"), T("empresa de GN_EMPRE (1 si no se indica)"))
        .Opcion(QStringLiteral("--reporte"), QStringLiteral("RUTA.pdf"), T("reporte de errores en PDF, cuando la corrida registra errores"));
    return l;
}

TArgumentosGenerar Leer(const TLineaOrdenes &l)
{
    TArgumentosGenerar a;
    const QString bd = l.Valor(QStringLiteral("--bd"));
    a.Servidor = l.Valor(QStringLiteral("--servidor"));
    a.Usuario = l.Valor(QStringLiteral("--usuario"));
    a.Fecha = l.Valor(QStringLiteral("--fecha")).trimmed();
    a.Contabilidad = l.Valor(QStringLiteral("--contabilidad"));
    a.Archivo = l.Valor(QStringLiteral("--archivo"));
    a.Tabla = l.Dada(QStringLiteral("--tabla"));
    a.Reporte = l.Valor(QStringLiteral("--reporte"));
    if (l.Dada(QStringLiteral("--reporte")) && a.Reporte.isEmpty())
        throw rtl::Exception(T("Falta la ruta del reporte después de --reporte."));
    a.Empresa = qint16(l.Entero(QStringLiteral("--empresa"), -32768, 32767, 1));
    for (const QStringList &f : l.Repeticiones(QStringLiteral("--filtro")))
        a.Filtros << rtl::TCondicionQbe{f[0], rtl::TQMDBQbe::Operador(f[1]), f[2]};
    if (bd.isEmpty() && a.Servidor.isEmpty())
        throw rtl::Exception(T("Falta --bd o --servidor."));
    if (!bd.isEmpty() && !a.Servidor.isEmpty())
        throw rtl::Exception(T("--bd y --servidor no se usan juntos: la base de datos es la del servidor."));
    if (l.Dada(QStringLiteral("--usuario")) && a.Servidor.isEmpty())
        throw rtl::Exception(T("--usuario es del servidor de aplicaciones: se usa con --servidor."));
    a.ConBd = !bd.isEmpty();
    if (a.ConBd) {
        a.Bd = TBdOrden::Leer(bd);
        // A file run only reads the database: its error list is kept in memory, not in GN_DLOGE.
        a.Bd.Ajustes.ReadOnly = !a.Tabla;
    }
    if (!l.Dada(QStringLiteral("--contabilidad")))
        throw rtl::Exception(T("Falta --contabilidad."));
    if (a.Archivo.isEmpty() && !a.Tabla)
        throw rtl::Exception(T("Falta --archivo."));
    return a;
}

/// The outputs as they were checked, and the database file's node.
struct TArchivosRevisados
{
    std::optional<rtl::TDestino> Plano;
    std::optional<rtl::TDestino> Reporte;
    std::optional<rtl::TNodoArchivo> Base;
};

// The database is read; the flat file and the report are written, and none may be another.
// A PostgreSQL database is no file of this computer.
TArchivosRevisados RevisarArchivos(const TArgumentosGenerar &a)
{
    TArchivosOrden archivos;
    TArchivosRevisados r;
    if (a.ConBd && !a.Bd.EsPostgres())
        r.Base = archivos.BaseSqlite(a.Bd.Archivo(), T("la base de datos"));
    archivos.Protegido(TGnConexion::ArchivoConfiguracion(), T("el archivo de configuración"));
    if (!a.Tabla)
        r.Plano = archivos.Salida(a.Archivo, T("el plano"));
    if (!a.Reporte.isEmpty())
        r.Reporte = archivos.Salida(a.Reporte, T("el reporte de errores"));
    return r;
}

// A database file put in the checked one's place during the run fails it before anything is replaced:
// the lines may come from either file.
void RevisarBase(const TArgumentosGenerar &a, const rtl::TNodoArchivo &pNodo)
{
    if (rtl::TNodoArchivo::De(a.Bd.Archivo()) != pNodo)
        throw rtl::Exception(T("La base de datos %1 cambió durante el proceso: otro archivo ocupa su lugar. No se escribió nada.")
                                      .arg(a.Bd.Archivo()));
}

// Ctrl-C is the information window's stop button, and the progress window's confirmed cancel.
std::atomic<TVistaTerminalInfoP50 *> gVistaDetenible{nullptr};
std::atomic<TVistaTerminalProgress *> gVistaCancelable{nullptr};

extern "C" void alInterrumpir(int)
{
    TVistaTerminalInfoP50 *info = gVistaDetenible.load();
    TVistaTerminalProgress *progreso = gVistaCancelable.load();
    // The table run's information window is up only while the movements are grouped.
    if (info && (!progreso || info->ConModelo())) {
        info->SolicitarParada();
        return;
    }
    if (TVistaTerminalProgress *v = progreso) {
        v->SolicitarCancelacion();
        static const char aviso[] = "\nCancelación confirmada: la ventana de progreso se cierra y las filas se escriben hasta el "
                                    "final. Otro Ctrl-C interrumpe la corrida sin escribir ninguna fila.\n";
        [[maybe_unused]] const ssize_t n = ::write(2, aviso, sizeof aviso - 1);
    }
}

// While it lives, the first Ctrl-C goes to the run's window; a second one ends the process as usual.
class TManejadorInterrupcion
{
public:
    /// The file run's window is the information window; the table run's, the progress window
    /// once the grouping is done.
    TManejadorInterrupcion(TVistaTerminalInfoP50 &pInfo, TVistaTerminalProgress &pProgreso, bool pBoTabla)
    {
        // The information window is also up while the movements are grouped, in both runs.
        gVistaDetenible = &pInfo;
        if (pBoTabla)
            gVistaCancelable = &pProgreso;
        struct sigaction sa = {};
        sa.sa_handler = alInterrumpir;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_anterior);
    }
    ~TManejadorInterrupcion()
    {
        sigaction(SIGINT, &m_anterior, nullptr);
        gVistaDetenible = nullptr;
        gVistaCancelable = nullptr;
    }

private:
    struct sigaction m_anterior = {};
};

// An error as the terminal shows it: what does not print (a line break, a NUL, an escape sequence
// read from a key of the database) escaped.
QString TextoError(const TErrorRegistro &pError) { return rtl::Escapado(pError.Codigo + QStringLiteral(":  ") + pError.Mensaje); }

void Resumir(const TArgumentosGenerar &a, const TResultadoCorrida &pResultado, QTextStream &pSalida)
{
    const TResumenCorrida &r = pResultado.Resumen;
    const bool escrito = pResultado.Estado != TEstadoCorrida::DetenidaAlAgrupar && !a.Tabla;
    if (escrito && pResultado.Estado != TEstadoCorrida::Detenida && !pResultado.Cuadra())
        pSalida << T("Débitos y créditos del plano NO cuadran: revise las líneas antes de importarlo.\n");
    // The form's end message: what the run wrote, its totals and whether they balance.
    pSalida << pResultado.Mensaje << u'\n';
    pSalida << TDtmNmPncor::TextoSeleccionados(pResultado.Seleccionados) << u'\n';
    pSalida << T("Líneas agrupadas: %1\n").arg(r.Agrupadas);
    if (escrito && !r.Negativas.isEmpty()) {
        pSalida << T("Líneas con suma negativa, escritas sin signo:\n");
        for (const TLineaNegativa &n : r.Negativas)
            pSalida << T("  Cuenta %1 (%2): %3\n")
                           .arg(n.Cuenta, n.Naturaleza == u"D" ? T("débito") : T("crédito"), TPlanoContable::TextoCentesimos(n.Centesimos));
    }
    if (!pResultado.Errores.isEmpty()) {
        pSalida << T("Errores:\n");
        for (const TErrorRegistro &e : pResultado.Errores)
            pSalida << QStringLiteral("  ") << TextoError(e) << u'\n';
    }
}

} // namespace

int OrdenGenerar(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores)
{
    TLineaOrdenes linea = LineaGenerar();
    TArgumentosGenerar a;
    try {
        linea.Analizar(pArgumentos);
        if (linea.PideAyuda()) {
            pSalida << linea.Uso();
            return 0;
        }
        a = Leer(linea);
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << "\n\n" << linea.Uso();
        return 2;
    }
    TVistaTerminalInfoP50 vistaInfo;
    TVistaTerminalProgress vistaProgreso;
    // From here a Ctrl-C is the window's: one asked before the window is up waits for it.
    TManejadorInterrupcion interrupcion(vistaInfo, vistaProgreso, a.Tabla);
    std::unique_ptr<TLote> lote;
    TArchivosRevisados revisados;
    try {
        revisados = RevisarArchivos(a);
        const rtl::TCodePage codePage(TDtmNmPncor::PaginaCodigosConfigurada());
        if (a.Servidor.isEmpty())
            lote = std::make_unique<TLote>(a.Bd, a.Empresa, codePage);
        else
            lote = std::make_unique<TLote>(ConectarServidorLote(a.Servidor, a.Usuario, a.Empresa, LeerClaveUnaVez),
                                           T("del servidor %1").arg(a.Servidor), a.Empresa, codePage);
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << u'\n';
        return 2;
    }
    TDtmGnLibre &lib = lote->Lib();
    TDtmNmPncor &gen = lote->Gen();
    TFrmNmPneps &forma = lote->Forma();
    if (revisados.Base)
        gen.AntesDeConfirmar = [&a, base = *revisados.Base] { RevisarBase(a, base); };
    forma.AsignarVistasCorrida(&vistaInfo, &vistaProgreso);

    const TResultadoCorrida resultado =
        TCorrida(forma).Correr({a.Fecha, a.Contabilidad, a.Filtros, a.Tabla, revisados.Plano, a.Empresa});
    if (resultado.Estado == TEstadoCorrida::Cancelada) // never here: a file run always names its file
        return 2;
    if (resultado.Estado == TEstadoCorrida::Fallida) {
        pErrores << resultado.Fallo << u'\n';
        return 2;
    }

    // The report the form's Errores button shows, of the run's in-memory entries.
    QString lineaReporte;
    if (!a.Reporte.isEmpty() && resultado.Errores.isEmpty()) {
        lineaReporte = T("Sin errores: no se escribió el reporte de errores.\n");
    } else if (!a.Reporte.isEmpty()) {
        try {
            forma.TextosDelReporte();
            lib.ExportarRptError(0, gen.QryGnEmpre, *revisados.Reporte);
            lineaReporte = T("Reporte de errores: %1\n").arg(QFileInfo(a.Reporte).absoluteFilePath());
        } catch (const std::exception &e) {
            pErrores << T("No se pudo escribir el reporte de errores: %1\n").arg(rtl::MensajeDe(e));
        }
    }

    Resumir(a, resultado, pSalida);
    pSalida << lineaReporte;
    switch (resultado.Estado) {
    case TEstadoCorrida::DetenidaAlAgrupar:
    case TEstadoCorrida::Detenida:
        return 3;
    case TEstadoCorrida::ConErrores:
        return 1;
    default:
        return !a.Tabla && !resultado.Cuadra() ? 1 : 0;
    }
}
