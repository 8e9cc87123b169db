/*
 * Generates the flat file or the table lines for one date, or previews them, and turns the outcome
 * into an exit status. The arguments become a TArgumentosGenerar, its files are checked against
 * each other, a TLote is built over the database or the server, and TCorrida does the run through
 * the form. Files are checked before the database is opened or a password asked for, and the
 * results of that check travel to the writers as nodes and destinations. Ctrl-C reaches the run
 * through two global window pointers, set while a TManejadorInterrupcion lives.
 */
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
#include "platform/core/formatsettings.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/remote/tqmdbqbe.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"
#include "windows/vistaterminalinfop50.h"
#include "windows/vistaterminalprogress.h"

#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <cstring>
#include <csignal>

#include <unistd.h>

using rtl::T;

namespace {

// The command line once Leer has accepted it. Just one source is filled: ConBd is true and Bd
// holds the database, or Servidor has the address. Tabla and VistaPrevia are never both true.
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
    bool VistaPrevia = false;
    bool Reexportar = false;
};

TLineaOrdenes LineaGenerar()
{
    TLineaOrdenes l(T("cnmpncor generar --bd BASE | --servidor HOST:PUERTO [--usuario NOMBRE]\n"
                      "                      --fecha FECHA --contabilidad CODIGO --archivo RUTA\n"
                      "                      [--filtro CAMPO OPERADOR VALOR]... [--tabla] [--empresa CODIGO] [--reporte RUTA.pdf]\n"
                      "                      [--reexportar]\n"
                      "       cnmpncor generar --vista-previa --bd BASE | --servidor HOST:PUERTO --fecha FECHA --contabilidad CODIGO\n"
                      "                      [--filtro CAMPO OPERADOR VALOR]... [--empresa CODIGO]"));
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
        .Bandera(QStringLiteral("--vista-previa"),
                 T("muestra las líneas agrupadas del plano y sus totales sin escribir nada (--archivo no hace falta y no se usa)"))
        .Opcion(QStringLiteral("--empresa"), QStringLiteral("CODIGO"), T("empresa de GN_EMPRE (1 si no se indica)"))
        .Opcion(QStringLiteral("--reporte"), QStringLiteral("RUTA.pdf"), T("reporte de errores en PDF, cuando la corrida registra errores"))
        .Bandera(QStringLiteral("--reexportar"),
                 T("exporta de nuevo una empresa, fecha y contabilidad ya exportadas (el registro lo anota como reexportación)"));
    return l;
}

// Raises at the first missing or contradictory option, and the caller prints that message with the
// usage. It checks how options combine; apart from the database text, the operators and the
// company's range, the values themselves are left to the run.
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
    a.VistaPrevia = l.Dada(QStringLiteral("--vista-previa"));
    if (a.VistaPrevia && a.Tabla)
        throw rtl::Exception(T("--vista-previa y --tabla no se usan juntos: la vista previa es la del plano y no escribe nada."));
    if (a.VistaPrevia && l.Dada(QStringLiteral("--reporte")))
        throw rtl::Exception(T("--vista-previa y --reporte no se usan juntos: la vista previa no escribe nada."));
    a.Reexportar = l.Dada(QStringLiteral("--reexportar"));
    a.Reporte = l.Valor(QStringLiteral("--reporte"));
    // Given but empty is an error, since an empty Reporte means further on that no report was
    // asked for.
    if (l.Dada(QStringLiteral("--reporte")) && a.Reporte.isEmpty())
        throw rtl::Exception(T("Falta la ruta del reporte después de --reporte."));
    // The range is that of qint16, so the cast cannot change the number.
    a.Empresa = qint16(l.Entero(QStringLiteral("--empresa"), -32768, 32767, 1));
    // Repetible declares three words for each filter, which is what makes f[0] to f[2] valid.
    for (const QStringList &f : l.Repeticiones(QStringLiteral("--filtro")))
        a.Filtros << rtl::TCondicionQbe{f[0], rtl::TQMDBQbe::Operador(f[1]), f[2]};
    if (bd.isEmpty() && a.Servidor.isEmpty())
        throw rtl::Exception(T("Falta --bd o --servidor."));
    if (!bd.isEmpty() && !a.Servidor.isEmpty())
        throw rtl::Exception(T("--bd y --servidor no se usan juntos: la base de datos es la del servidor."));
    if (l.Dada(QStringLiteral("--usuario")) && a.Servidor.isEmpty())
        throw rtl::Exception(T("--usuario es del servidor de aplicaciones: se usa con --servidor."));
    a.ConBd = !bd.isEmpty();
    // Both runs write the database: a file run its row of the export register, NM_REXPO.
    if (a.ConBd)
        a.Bd = TBdOrden::Leer(bd);
    // Asks whether the option was given, not whether it has text: an empty code passes this point.
    if (!l.Dada(QStringLiteral("--contabilidad")))
        throw rtl::Exception(T("Falta --contabilidad."));
    if (a.Archivo.isEmpty() && !a.Tabla && !a.VistaPrevia)
        throw rtl::Exception(T("Falta --archivo."));
    return a;
}

/// The outputs as they were checked, and the database file's node.
struct TArchivosRevisados
{
    // Empty for a table run and for a preview, which write no flat file.
    std::optional<rtl::TDestino> Plano;
    // Set when --reporte was given; the report's writer relies on that and does not test it again.
    std::optional<rtl::TDestino> Reporte;
    // Empty for PostgreSQL and for a server, where there is no local file to watch.
    std::optional<rtl::TNodoArchivo> Base;
};

// The database is read; the flat file and the report are written, and none may be another.
// A PostgreSQL database is no file of this computer.
TArchivosRevisados RevisarArchivos(const TArgumentosGenerar &a)
{
    // The order is part of the check: Salida compares a path just with files already registered,
    // so the database, its side files and the settings go in before the outputs. The report goes
    // last and is compared with the flat file too, so --archivo a.pdf with --reporte a.pdf is
    // refused.
    TArchivosOrden archivos;
    TArchivosRevisados r;
    if (a.ConBd && !a.Bd.EsPostgres())
        r.Base = archivos.BaseSqlite(a.Bd.Archivo(), T("la base de datos"));
    archivos.Protegido(TGnConexion::ArchivoConfiguracion(), T("el archivo de configuración"));
    if (!a.Tabla && !a.VistaPrevia)
        r.Plano = archivos.Salida(a.Archivo, T("el plano"));
    if (!a.Reporte.isEmpty())
        r.Reporte = archivos.Salida(a.Reporte, T("el reporte de errores"));
    return r;
}

// A database file put in the checked one's place during the run fails it before anything is replaced:
// the lines may come from either file.
void RevisarBase(const TArgumentosGenerar &a, const rtl::TNodoArchivo &pNodo)
{
    // The path reads the same when another file is moved into its place; the node does not, so the
    // nodes are compared.
    if (rtl::TNodoArchivo::De(a.Bd.Archivo()) != pNodo)
        throw rtl::Exception(T("La base de datos %1 cambió durante el proceso: otro archivo ocupa su lugar. No se escribió nada.")
                                      .arg(a.Bd.Archivo()));
}

// Ctrl-C is the information window's stop button, and the progress window's confirmed cancel.
std::atomic<TVistaTerminalInfoP50 *> gVistaDetenible{nullptr};
// Stays null in a file run, and that is how the signal handler tells the two runs apart.
std::atomic<TVistaTerminalProgress *> gVistaCancelable{nullptr};

// A signal can arrive in the middle of any instruction, so this works through atomics, the
// windows' request methods and write, and leaves streams and exceptions alone. In a file run the
// information window gets the request. In a table run it does so while it has its model; after
// that the progress window does.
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
        // sizeof counts the closing NUL, hence the -1. Nothing can be done here about a failed
        // write, so its result is dropped.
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
        // Both pointers are set before sigaction installs the handler, so the first signal it
        // receives already finds its window.
        if (pBoTabla)
            gVistaCancelable = &pProgreso;
        struct sigaction sa = {};
        sa.sa_handler = alInterrumpir;
        // The system restores the default action as it delivers the first signal; that is what
        // lets the second one end the process.
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_anterior);
    }
    ~TManejadorInterrupcion()
    {
        // The reverse of the constructor: the handler goes first, then the pointers it reads. The
        // windows must outlive this object.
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

// 3 stopped, 1 with record errors or, where the lines must balance, when they do not; 0 otherwise.
int EstadoDeSalida(const TResultadoCorrida &pResultado, bool pBoCuadrar)
{
    // The default takes in the failed and refused states as well, so callers have to deal with
    // those before they ask for a status.
    switch (pResultado.Estado) {
    case TEstadoCorrida::DetenidaAlAgrupar:
    case TEstadoCorrida::Detenida:
        return 3;
    case TEstadoCorrida::ConErrores:
        return 1;
    default:
        return pBoCuadrar && !pResultado.Cuadra() ? 1 : 0;
    }
}

void Resumir(const TArgumentosGenerar &a, const TResultadoCorrida &pResultado, QTextStream &pSalida)
{
    const TResumenCorrida &r = pResultado.Resumen;
    // A file run stopped while writing counts as written, one stopped while grouping does not. The
    // balance warning below leaves out both kinds of stop.
    const bool escrito = pResultado.Estado != TEstadoCorrida::DetenidaAlAgrupar && !a.Tabla;
    if (escrito && pResultado.Estado != TEstadoCorrida::Detenida && !pResultado.Cuadra())
        pSalida << T("Débitos y créditos del plano NO cuadran: revise las líneas antes de importarlo.\n");
    // The form's end message: what the run wrote, its totals and whether they balance.
    pSalida << pResultado.Mensaje << u'\n';
    pSalida << TDtmNmPncor::TextoSeleccionados(pResultado.Seleccionados) << u'\n';
    pSalida << T("Líneas agrupadas: %1\n").arg(r.Agrupadas);
    if (escrito && !r.Negativas.isEmpty()) {
        pSalida << T("Líneas con suma negativa, escritas sin signo:\n");
        for (const QString &l : LineasNegativas(r))
            pSalida << l << u'\n';
    }
    if (!pResultado.Errores.isEmpty()) {
        pSalida << T("Errores:\n");
        for (const TErrorRegistro &e : pResultado.Errores)
            pSalida << QStringLiteral("  ") << TextoError(e) << u'\n';
    }
}

// The preview's lines go out as bytes in large blocks: 300,000 lines through the text stream's
// conversion, one amount at a time through QString::arg, would take longer than the grouping.
// Their texts passed the line's checks: nothing to escape.
class TImpresionPrevia
{
public:
    // The separator is converted once, as it goes into every amount. The block has 1024 bytes to
    // spare beyond the flush limit, so an ordinary line begun just under it fits without growing
    // the block.
    explicit TImpresionPrevia(QTextStream &pSalida) : m_salida(pSalida)
    {
        m_separador = QString(rtl::FormatSettings().DecimalSeparator).toUtf8();
        m_bloque.resize(Bloque + 1024);
    }
    // Catches lines still held if the run leaves by an exception.
    ~TImpresionPrevia() { Vaciar(); }
    TImpresionPrevia(const TImpresionPrevia &) = delete;
    TImpresionPrevia &operator=(const TImpresionPrevia &) = delete;

    // Reserves the worst case once, because the writers below store bytes without checking the
    // size. The 256 cover what the five texts do not: 55 blanks of padding, their 5 separators, up
    // to 121 bytes of third party, two amounts and the line break. A new or wider column has to be
    // counted in it.
    void Linea(const TRegistroAgrupado &r, const TImportesPlano &i)
    {
        if (m_usados > Bloque)
            Vaciar();
        // Up to three bytes a character, and the blanks, the third party and the amounts.
        reservar(3 * (r.TIP_CONT.size() + r.COD_CUEN.size() + r.NAT_TRAN.size() + r.CCO_RELA.size() + r.NRO_DOCU.size()) + 256);
        texto(r.TIP_CONT, 4);
        texto(r.COD_CUEN, 16);
        texto(r.NAT_TRAN, 3);
        tercero(r.COD_TERC);
        texto(r.CCO_RELA, 16);
        texto(r.NRO_DOCU, 16);
        importe(i.Debito);
        importe(i.Credito);
        m_bloque[m_usados++] = '\n';
    }

    /// What is gathered, after what the stream holds.
    void Vaciar()
    {
        if (m_usados == 0)
            return;
        // The stream may still hold the heading; without this flush, bytes written straight to the
        // device would come out ahead of it.
        m_salida.flush();
        const QByteArrayView datos(m_bloque.constData(), m_usados);
        if (QIODevice *d = m_salida.device()) {
            // A short write is noted in the stream's status, where the final check of the output
            // finds it.
            if (d->write(datos.data(), datos.size()) != datos.size())
                m_salida.setStatus(QTextStream::WriteFailed);
        } else {
            // A stream over a string has no device, so the bytes go back to text.
            m_salida << QString::fromUtf8(datos);
        }
        m_usados = 0;
    }

private:
    // Flush limit in bytes, 1,048,576; a block may pass it by one line.
    static constexpr qsizetype Bloque = 1 << 20;

    // Resizing can move the block, so a pointer into it is good just until the next call; the
    // writers take theirs afterwards.
    void reservar(qsizetype pInLargo)
    {
        if (m_bloque.size() < m_usados + pInLargo)
            m_bloque.resize(m_usados + pInLargo);
    }

    // A value already as wide as its column gets no padding and is not cut, so it pushes the rest
    // of its line to the right.
    void relleno(qsizetype pInDesde, int pAncho)
    {
        for (qsizetype n = pInDesde; n < pAncho; ++n)
            m_bloque[m_usados++] = ' ';
    }

    // Copies byte by byte while the text is ASCII. At the first other character the whole text is
    // converted and written over the partial copy, which works because m_usados has not moved yet.
    // The width counts characters, not bytes: "Año" takes 4 bytes but gets one blank of padding in
    // a column of 4.
    void texto(QStringView pTexto, int pAncho)
    {
        char *p = m_bloque.data() + m_usados;
        qsizetype n = 0;
        for (const QChar c : pTexto) {
            if (c.unicode() >= 0x80)
                break;
            p[n++] = char(c.unicode());
        }
        if (n == pTexto.size()) {
            m_usados += n;
        } else {
            const QByteArray utf8 = pTexto.toUtf8();
            std::memcpy(p, utf8.constData(), size_t(utf8.size()));
            m_usados += utf8.size();
        }
        relleno(pTexto.size(), pAncho);
        m_bloque[m_usados++] = ' ';
    }

    void tercero(const rtl::Variant &pTercero)
    {
        if (pTercero.isClear())
            return texto(QStringView(), 16);
        // A whole number, as the third party always is, without going through a text.
        const double v = pTercero.isNumeric() ? pTercero.toDouble() : std::nan("");
        // Written as a negation so that NaN, which fails every comparison, also goes out as text.
        // The cut at 40 characters keeps the text within what Linea reserved.
        if (!(std::fabs(v) < 1e15) || v != std::floor(v))
            return texto(pTercero.toString().left(40), 16);
        // Below 1e15 there are at most 15 digits, which with a sign fill the column of 16. Digits
        // come out last first: -120 is stored as 0, 2, 1, - and copied backwards, followed by 12
        // blanks.
        char d[24];
        int n = 0;
        qint64 a = qint64(std::fabs(v));
        do {
            d[n++] = char('0' + a % 10);
            a /= 10;
        } while (a != 0);
        if (v < 0)
            d[n++] = '-';
        char *p = m_bloque.data();
        for (int k = n - 1; k >= 0; --k)
            p[m_usados++] = d[k];
        relleno(n, 16);
        p[m_usados++] = ' ';
    }

    // As TPlanoContable::TextoCentesimos writes it, right-aligned in 18 characters.
    void importe(qint64 pCentesimos)
    {
        // Two decimals are taken unconditionally and the loop gives at least one whole digit, so 5
        // becomes 0.05 with a point as separator. For -1234507 the array holds 7, 0, 5, 4, 3, 2, 1
        // and the sign, n is 8, and 9 blanks come before -12345.07.
        char d[32];
        int n = 0;
        qint64 a = pCentesimos < 0 ? -pCentesimos : pCentesimos;
        d[n++] = char('0' + a % 10);
        a /= 10;
        d[n++] = char('0' + a % 10);
        a /= 10;
        const int decimales = n;
        do {
            d[n++] = char('0' + a % 10);
            a /= 10;
        } while (a != 0);
        if (pCentesimos < 0)
            d[n++] = '-';
        // Padding goes first, which aligns the amount to the right. The separator's length counts
        // because it is not among the n characters.
        relleno(n + m_separador.size(), 18);
        char *p = m_bloque.data();
        for (int k = n - 1; k >= 0; --k) {
            p[m_usados++] = d[k];
            // Index 2 holds the units digit, so the separator follows it.
            if (k == decimales)
                for (const char c : std::as_const(m_separador))
                    p[m_usados++] = c;
        }
    }

    QTextStream &m_salida;
    QByteArray m_separador;
    // The first m_usados bytes are waiting to go out; the rest is room, and its content means
    // nothing.
    QByteArray m_bloque;
    qsizetype m_usados = 0;
};

QString CabezaPrevia()
{
    QString c;
    // These widths repeat those in Linea and must change with them: six columns with a blank after
    // each make 77 characters, and the two amounts bring the line to 113.
    const auto columna = [&c](const QString &pTexto, int pAncho) { c += pTexto.leftJustified(pAncho) + u' '; };
    columna(T("Tipo"), 4);
    columna(T("Cuenta"), 16);
    columna(T("Nat"), 3);
    columna(T("Tercero"), 16);
    columna(T("Centro costo"), 16);
    columna(T("Documento"), 16);
    return c + T("Débito").rightJustified(18) + T("Crédito").rightJustified(18) + u'\n';
}

int VistaPrevia(const TArgumentosGenerar &a, TFrmNmPneps &pForma, QTextStream &pSalida, QTextStream &pErrores)
{
    TImpresionPrevia impresion(pSalida);
    bool cabeza = false;
    // The false and the nullopt ask for a flat file run with no destination, so there is nowhere
    // to write. The function passed receives each line as it is read.
    const TResultadoCorrida resultado = TCorrida(pForma).VistaPrevia(
        {a.Fecha, a.Contabilidad, a.Filtros, false, std::nullopt, a.Empresa}, [&](const TRegistroAgrupado &r, const TImportesPlano &i) {
            // The heading waits for the first line, so a preview that fails or finds nothing does
            // not show an empty table.
            if (!cabeza) {
                pSalida << CabezaPrevia();
                cabeza = true;
            }
            impresion.Linea(r, i);
        });
    // The summary goes through the stream and the lines through the block, so the block must be
    // emptied here or its last lines would follow the summary.
    impresion.Vaciar();
    if (resultado.Estado == TEstadoCorrida::Fallida) {
        // Pushes out the lines already shown before the error, which travels on another stream.
        pSalida.flush();
        pErrores << resultado.Fallo << u'\n';
        return 2;
    }
    const TResumenCorrida &r = resultado.Resumen;
    pSalida << T("Vista previa del plano: no se escribió nada.\n");
    if (resultado.Estado == TEstadoCorrida::DetenidaAlAgrupar)
        pSalida << T("Vista previa detenida por el usuario mientras se agrupaban los movimientos.\n");
    else if (resultado.Estado == TEstadoCorrida::Detenida)
        pSalida << T("Vista previa detenida por el usuario: muestra solo las líneas leídas hasta la parada.\n");
    pSalida << TDtmNmPncor::TextoSeleccionados(resultado.Seleccionados) << u'\n';
    pSalida << T("Líneas agrupadas: %1\n").arg(r.Agrupadas);
    pSalida << T("Líneas mostradas: %1\n").arg(r.Lineas);
    for (const QString &l : LineasTotales(r, T("Líneas con suma negativa, que el plano lleva sin signo:")))
        pSalida << l << u'\n';
    if (!resultado.Errores.isEmpty()) {
        pSalida << T("Registros que el plano no podría llevar:\n");
        for (const TErrorRegistro &e : resultado.Errores)
            pSalida << QStringLiteral("  ") << TextoError(e) << u'\n';
    }
    // The preview stands for the flat file, so lines that do not balance give 1 here too.
    return EstadoDeSalida(resultado, true);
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
    // Declared before the interrupt handler and the batch, both of which point to them, so that
    // they are destroyed after both.
    TVistaTerminalInfoP50 vistaInfo;
    TVistaTerminalProgress vistaProgreso;
    // From here a Ctrl-C is the window's: one asked before the window is up waits for it.
    TManejadorInterrupcion interrupcion(vistaInfo, vistaProgreso, a.Tabla);
    std::unique_ptr<TLote> lote;
    TArchivosRevisados revisados;
    try {
        // Comes ahead of the batch so that a bad path is refused before a database is opened or a
        // server contacted.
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
    // The node is copied into the function, while the arguments are held by reference; they are
    // declared before the batch and so outlive the generator that keeps it.
    if (revisados.Base)
        gen.AntesDeConfirmar = [&a, base = *revisados.Base] { RevisarBase(a, base); };
    // Both kinds of run, preview included, report to these windows, so they are assigned before
    // either starts.
    forma.AsignarVistasCorrida(&vistaInfo, &vistaProgreso);
    if (a.VistaPrevia)
        return VistaPrevia(a, forma, pSalida, pErrores);

    // Plano goes as it was checked, and is empty for a table run. The states that wrote nothing
    // return 2 below, before a report or a summary is attempted.
    const TResultadoCorrida resultado =
        TCorrida(forma).Correr({a.Fecha, a.Contabilidad, a.Filtros, a.Tabla, revisados.Plano, a.Empresa, a.Reexportar});
    if (resultado.Estado == TEstadoCorrida::Cancelada) // never here: a file run always names its file
        return 2;
    if (resultado.Estado == TEstadoCorrida::Rehusada) {
        pErrores << T("No se exportó nada: %1\nUse --reexportar para exportar de nuevo.\n").arg(resultado.Fallo);
        return 2;
    }
    if (resultado.Estado == TEstadoCorrida::Fallida) {
        pErrores << resultado.Fallo << u'\n';
        return 2;
    }

    // The report the form's Errores button shows, of the run's in-memory entries.
    QString lineaReporte;
    // A run without errors leaves the report's path untouched, even if an earlier report is there.
    if (!a.Reporte.isEmpty() && resultado.Errores.isEmpty()) {
        lineaReporte = T("Sin errores: no se escribió el reporte de errores.\n");
    } else if (!a.Reporte.isEmpty()) {
        // By now the run is over, so a report that fails is told on the error stream and the
        // summary still follows. The exit status comes from the run's result alone.
        try {
            forma.TextosDelReporte();
            // The destination is present because RevisarArchivos fills it whenever the report's
            // path is not empty, the same condition that led here.
            lib.ExportarRptError(0, gen.QryGnEmpre, *revisados.Reporte);
            lineaReporte = T("Reporte de errores: %1\n").arg(QFileInfo(a.Reporte).absoluteFilePath());
        } catch (const std::exception &e) {
            pErrores << T("No se pudo escribir el reporte de errores: %1\n").arg(rtl::MensajeDe(e));
        }
    }

    Resumir(a, resultado, pSalida);
    pSalida << lineaReporte;
    // Balance decides the status for a file run but not for a table run, where 1 comes from record
    // errors.
    return EstadoDeSalida(resultado, !a.Tabla);
}
