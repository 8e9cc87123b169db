/*
 * Serves a client's requests on one database, holding statements that name a company to the
 * session's. OpenProvider turns a provider name into a cursor through consulta; Call dispatches
 * named methods, whose database ones return 0 or an error code and leave results and messages in
 * args. EjecutarSQL writes a run's rows between IniciarTransaccion and ConfirmarTransaccion or
 * DeshacerTransaccion. A database failure in between stays in m_fallaTransaccion and blocks
 * further rows until the next transaction call clears it. m_ultima keeps the last one-pass result,
 * reused while statement, parameters and data version stay the same.
 */
#include "server/qnmpncordmr.h"

#include "db/sentencias.h"
#include "platform/core/datetime.h"
#include "platform/core/numbertext.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/paramscanner.h"
#include "platform/sql/sdatabase.h"
#include "server/cursorconsulta.h"
#include "server/cursorpasada.h"
#include "server/peticioncliente.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using namespace rtl;

namespace {

// Declared by the module and never opened: they run nothing.
const QStringList &proveedoresSinUso()
{
    // Proveedores() still lists these names, so asking for one gets its own refusal in
    // OpenProvider instead of "no such provider".
    static const QStringList r = {QStringLiteral("DtsPNmPncorIns"), QStringLiteral("DtsPError")};
    return r;
}

// COD_EMPR is compared twice: with the session's company and with the client's. OpenProvider binds
// the second as null when they differ, and a comparison with null gives no row.
const QString &sentenciaEmpresa()
{
    static const QString r = QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR\n"
                                            "FROM GN_EMPRE\n"
                                            "WHERE COD_EMPR = :CNM_EMPRESA AND COD_EMPR = :PSM_COD_EMPR");
    return r;
}

// pBoConPrograma has to agree with the parameters the caller creates: :PST_COD_PROG is in the text
// only when it is true. Both sides are trimmed on the right and uppercased, so 'abc ' finds 'ABC'.
QString sentenciaDloge(bool pBoConPrograma)
{
    QString r = QStringLiteral("SELECT * FROM GN_DLOGE\n"
                               "WHERE COD_EMPR = :CNM_EMPRESA AND COD_EMPR = :PSM_COD_EMPR AND RMT_LOGP = :PIN_RMT_LOGP\n");
    if (pBoConPrograma)
        r += QStringLiteral("AND UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))\n");
    return r + QStringLiteral("ORDER BY RMT_ERRO");
}

// One-line form of a received statement for an error message: 250 characters come out as the first
// 100 plus "...", 103 in all.
QString resumen(const QString &pStTexto)
{
    const QString s = pStTexto.simplified();
    return s.size() > 100 ? s.left(100) + QStringLiteral("...") : s;
}

// Compares as numbers, so 7, 7.0 and the text "7" all match company 7. Null and other kinds are
// false before any conversion.
bool mismaEmpresa(const Variant &v, qint16 pSmEmpresa)
{
    try {
        return !v.isClear() && (v.isNumeric() || v.isString()) && v.toDouble() == double(pSmEmpresa);
    } catch (const Exception &) {
        return false;
    }
}

// The company, user and audit values of an EjecutarSQL statement held to the session:
// the reason it is refused, or empty.
QString ajustarASesion(const TSesionServidor &pSesion, const QString &pStSentencia, TParams &pParams)
{
    if (pStSentencia == TSentencias::InsercionPncor) {
        // A session marked Red is refused here as well as at IniciarTransaccion, so a row sent
        // without opening a transaction does not get through either.
        if (pSesion.Red)
            return T("EjecutarSQL: las filas de NM_PNCOR (modo tabla) no se escriben a través del servidor de red");
        if (!mismaEmpresa(pParams.ParamByName(QStringLiteral("COD_EMPR")).Value(), pSesion.Empresa))
            return T("EjecutarSQL: el parámetro COD_EMPR nombra otra empresa que la %1 de la sesión").arg(pSesion.Empresa);
        // The user is overwritten and not compared: whatever the client sent, the row carries the
        // session's.
        pParams.ParamByName(QStringLiteral("ACT_USUA")).SetValue(pSesion.Usuario);
        return {};
    }
    // From here on come the other executable statements, which name their company and user as
    // PSM_COD_EMPR and PST_COD_USUA.
    if (!mismaEmpresa(pParams.ParamByName(QStringLiteral("PSM_COD_EMPR")).Value(), pSesion.Empresa))
        return T("EjecutarSQL: el parámetro PSM_COD_EMPR nombra otra empresa que la %1 de la sesión").arg(pSesion.Empresa);
    QString usuario;
    try {
        usuario = VarToStr(pParams.ParamByName(QStringLiteral("PST_COD_USUA")).Value()).trimmed().toUpper();
    } catch (const Exception &) {
        // A value that cannot become text must not end up empty, or it would match a session
        // without a user.
        usuario = QStringLiteral("?");
    }
    // The parameter was trimmed and uppercased above, the same form SesionFija gives the session's
    // user: " ana " and "ANA" are the same.
    if (usuario != pSesion.Usuario)
        return T("EjecutarSQL: el parámetro PST_COD_USUA nombra otro usuario que %1, el de la sesión")
            .arg(pSesion.Usuario.isEmpty() ? T("(ninguno)") : pSesion.Usuario);
    return {};
}

// A code of DiviPol: empty and null count as 0; none when it is not an integer.
std::optional<qint64> codigo(const Variant &v)
{
    if (v.isClear())
        return 0;
    if (v.isInteger())
        return v.toInt64();
    if (v.kind() == Variant::Kind::Double) {
        const double d = v.toDouble();
        // 5.0 gives 5, while 5.5, infinity and NaN give none. The bound keeps the cast within
        // qint64 and within the range where a double holds every integer exactly.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return qint64(d);
        return std::nullopt;
    }
    if (v.isString()) {
        qint64 r = 0;
        if (TryStrToInt(v.toString(), r))
            return r;
    }
    return std::nullopt;
}

// What makes two requests the same: the statement and every parameter's name, kind and value.
QString clavePasada(const QString &pStSql, const TParams &pParams)
{
    // The kind is part of the key, so the integer 1 and the text "1" make two different requests
    // even though both print as 1.
    QString r = pStSql;
    for (int i = 0; i < pParams.Count(); ++i) {
        const TParam &p = pParams[i];
        const Variant &v = p.Value();
        r += QStringLiteral("\n%1|%2|%3").arg(p.Name(), Variant::kindName(v.kind()), v.isArray() ? QStringLiteral("[]") : VarToStr(v));
    }
    return r;
}

// Guards gAntesDeLeer, which is one for the whole process and not one for each TQNmPncorDmr.
std::mutex gMutexAntes;
std::function<void(const IAppServer::TLatido &)> gAntesDeLeer;

} // namespace

// Replaces the function OpenProvider runs before reading a recognised statement; an empty one
// removes it. A request that has already copied the old function still runs that one.
void TQNmPncorDmr::SetAntesDeLeer(std::function<void(const TLatido &)> pAntes)
{
    const std::lock_guard l(gMutexAntes);
    gAntesDeLeer = std::move(pAntes);
}

// pSesion is only stored here. It is called later, by sesionActual, once for each request that
// brings no session of its own.
TQNmPncorDmr::TQNmPncorDmr(SDatabase &pDb, TFuenteSesion pSesion) : m_db(pDb), m_sesion(std::move(pSesion)) {}

// The returned source holds its own copy of the session and gives the same one at each call. The
// user is normalised here because ajustarASesion compares it with an uppercased, trimmed
// parameter.
TFuenteSesion TQNmPncorDmr::SesionFija(qint16 pSmEmpresa, const QString &pStUsuario)
{
    return [s = TSesionServidor{pSmEmpresa, pStUsuario.trimmed().toUpper(), std::nullopt, false}] { return s; };
}

// Asks the source anew at each call, so a source may answer with a different session from one
// request to the next. Without a source nothing runs, since no company would be known.
TSesionServidor TQNmPncorDmr::sesionActual() const
{
    if (!m_sesion)
        throw EDatabaseError(T("El servidor %1 no tiene una sesión: no sabe de qué empresa son las peticiones").arg(NombreServidor()));
    return m_sesion();
}

TQNmPncorDmr::~TQNmPncorDmr() = default;

// A name added here also needs its branch in OpenProvider: one that is not unused, not served by
// TPeticionCliente and not DtsGnEmpre falls through to the GN_DLOGE statement.
QStringList TQNmPncorDmr::Proveedores()
{
    return QStringList{QStringLiteral("DtsPNmNcmov"), QStringLiteral("DtsPMovAgrupado"), QStringLiteral("DtsPCdsTemporal"),
                       QStringLiteral("DtsPTemporal"), QStringLiteral("DtsGnEmpre"), QStringLiteral("DtsPGnDloge")} +
           proveedoresSinUso();
}

QStringList TQNmPncorDmr::SentenciasEjecutables() { return TSentencias::Ejecutables(); }

// Opens the cursor in one of two ways. With SQLite, or no driver name, it reads on m_db itself;
// with another engine each new cursor gets a connection of its own. A one-pass request is first
// looked up in m_ultima in both cases, and the session's limit goes to every TCursorConsulta.
std::unique_ptr<IProviderCursor> TQNmPncorDmr::consulta(const QString &pStSql, const TParams &pParams, bool pBoUnaPasada,
                                                       const TSesionServidor &pSesion, const TLatido &pLatido)
{
    const QString motor = Trim(m_db.DriverName()).toUpper();
    if (motor.isEmpty() || motor == u"SQLITE") {
        if (!pBoUnaPasada)
            return std::make_unique<TCursorConsulta>(m_db, nullptr, pStSql, pParams, false, TLatido{}, pSesion.Limite);
        const QString clave = clavePasada(pStSql, pParams);
        // An empty version means the engine cannot tell whether the data changed, so the kept pass
        // is not reused and the statement is read again.
        if (m_ultima.Pasada && m_ultima.Clave == clave && !m_ultima.Version.isEmpty() && m_ultima.Version == m_db.DataVersion())
            return std::make_unique<TCursorPasada>(m_ultima.Pasada);
        auto cursor = std::make_unique<TCursorConsulta>(m_db, nullptr, pStSql, pParams, true, pLatido, pSesion.Limite);
        // Only one pass is kept: a request with another statement or other parameters takes the
        // place of the previous one.
        m_ultima = {clave, m_db.DataVersion(), cursor->Pasada()};
        return cursor;
    }
    // The version is read before the cursor's snapshot: a commit in between makes the next one differ.
    const QString clave = pBoUnaPasada ? clavePasada(pStSql, pParams) : QString();
    // DataVersion() is asked of m_db, which may still be closed because the cursors here read on
    // other connections.
    if (pBoUnaPasada && !m_db.Connected())
        m_db.Open();
    const QString version = pBoUnaPasada ? m_db.DataVersion() : QString();
    // Decided before a connection is made, so a repeated request over unchanged data opens none.
    if (pBoUnaPasada && m_ultima.Pasada && m_ultima.Clave == clave && !version.isEmpty() && m_ultima.Version == version)
        return std::make_unique<TCursorPasada>(m_ultima.Pasada);
    std::unique_ptr<SDatabase> propia;
    if (m_fabrica) {
        propia = m_fabrica();
    } else {
        propia = std::make_unique<SDatabase>(m_db.Settings());
        // The new connection copies the settings and also the AfterConnect step, so that it is
        // prepared in the same way as m_db.
        propia->AfterConnect = m_db.AfterConnect;
    }
    // Taken before the pointer is handed to the cursor. Moving the unique_ptr does not move the
    // SDatabase, so the reference stays good.
    SDatabase &conexion = *propia;
    auto cursor = std::make_unique<TCursorConsulta>(conexion, std::move(propia), pStSql, pParams, pBoUnaPasada, pLatido, pSesion.Limite);
    if (pBoUnaPasada)
        m_ultima = {clave, version, cursor->Pasada()};
    return cursor;
}

// The session is taken once and passed on, so the whole request runs under the same company and
// limit.
std::unique_ptr<IProviderCursor> TQNmPncorDmr::OpenProvider(const QString &providerName, const QString &commandText,
                                                            const TParams &params, const TLatido &latido)
{
    return OpenProvider(sesionActual(), providerName, commandText, params, latido);
}

std::unique_ptr<IProviderCursor> TQNmPncorDmr::OpenProvider(const TSesionServidor &pSesion, const QString &providerName,
                                                            const QString &commandText, const TParams &params,
                                                            const TLatido &latido)
{
    // Checked outside the try: this message already names the provider and must not get the prefix
    // the catch below adds.
    if (!Proveedores().contains(providerName))
        throw EDatabaseError(T("El servidor %1 no tiene el proveedor '%2'").arg(NombreServidor(), providerName));
    try {
        if (proveedoresSinUso().contains(providerName))
            throw EDatabaseError(T("no ejecuta consultas: el módulo lo declara y nunca lo abre"));
        // Starts empty and is the only set that reaches the database. The client's params are read
        // by Reconocer or picked one by one below, and any others are ignored.
        TParams propios;
        if (TPeticionCliente::ServidoPor(providerName)) {
            if (Trim(commandText).isEmpty())
                throw EDatabaseError(T("falta el texto de la consulta"));
            const TPeticionCliente peticion = TPeticionCliente::Reconocer(providerName, commandText, params);
            const QString sql = peticion.Sentencia(pSesion, propios);
            std::function<void(const TLatido &)> antes;
            {
                // The function is copied under the lock and run after it is released, so a slow
                // one does not hold up SetAntesDeLeer or other requests, and one that calls
                // SetAntesDeLeer itself does not deadlock.
                const std::lock_guard l(gMutexAntes);
                antes = gAntesDeLeer;
            }
            if (antes) {
                // The user may have stopped the query while this ran, so the heartbeat is asked
                // once more before a cursor is opened. A false answer means stop; an empty latido
                // cannot stop anything.
                antes(latido);
                if (latido && !latido())
                    throw EConsultaDetenida(T("Consulta detenida por el usuario"));
            }
            // The grouped lines are read once, start to end, right after their count.
            return consulta(sql, propios, peticion.Clase() == TPeticionCliente::TClase::Agrupacion, pSesion, latido);
        }
        // The remaining providers run fixed statements. Text made of spaces alone passes as no
        // text.
        if (!Trim(commandText).isEmpty())
            throw EDatabaseError(T("usa su propia sentencia y no acepta texto de consulta del cliente"));
        // The client's company stays a condition beside the session's: another one finds nothing.
        const TParam *empresa = params.FindParam(QStringLiteral("PSM_COD_EMPR"));
        propios.CreateParam(TFieldType::ftSmallint, QStringLiteral("CNM_EMPRESA")).SetValue(pSesion.Empresa);
        // Null when the client gave no company or gave another. With session 3 and client 5 the
        // statement asks for COD_EMPR = 3 AND COD_EMPR = NULL, which is never true.
        propios.CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"))
            .SetValue(empresa && mismaEmpresa(empresa->Value(), pSesion.Empresa) ? Variant(pSesion.Empresa) : Variant::Null());
        if (providerName == u"DtsGnEmpre")
            return consulta(sentenciaEmpresa(), propios, false, pSesion);
        const TParam *sesion = params.FindParam(QStringLiteral("PIN_RMT_LOGP"));
        // Without the client's number the parameter is null, so the statement finds no rows
        // instead of the whole log.
        propios.CreateParam(TFieldType::ftInteger, QStringLiteral("PIN_RMT_LOGP")).SetValue(sesion ? sesion->Value() : Variant::Null());
        const TParam *programa = params.FindParam(QStringLiteral("PST_COD_PROG"));
        // A missing program and a null one both mean no filter. The same flag chooses the
        // statement's text and creates its parameter, so the two cannot disagree.
        const bool conPrograma = programa && !programa->IsNull();
        if (conPrograma)
            propios.CreateParam(TFieldType::ftString, QStringLiteral("PST_COD_PROG")).SetValue(VarToStr(programa->Value()));
        return consulta(sentenciaDloge(conPrograma), propios, false, pSesion);
    } catch (Exception &e) {
        // The message is changed on the caught object and "throw;" sends that same object on, so a
        // derived class such as EConsultaDetenida is still caught as itself further up.
        e.setMessage(T("%1: %2").arg(providerName, e.message()));
        throw;
    }
}

Variant TQNmPncorDmr::Call(const QString &method, QList<Variant> &args) { return Call(sesionActual(), method, args); }

// args carries values both ways. In the three-argument methods args[0] is the input, args[1] the
// result and args[2] the error text, empty on success; the transaction methods put their text in
// args[0]. An unknown method or a wrong number of arguments raises, while failures of the work
// itself come back as a nonzero result.
Variant TQNmPncorDmr::Call(const TSesionServidor &pSesion, const QString &method, QList<Variant> &args)
{
    if (method == u"BuscarFechaServidor")
        return Variant::fromDate(Now());
    if (method == u"IniciarTransaccion" || method == u"ConfirmarTransaccion" || method == u"DeshacerTransaccion") {
        // The handlers index args without looking at its size, so the count is settled before they
        // are called, here and in the two checks below.
        if (args.size() != 1)
            throw EDatabaseError(T("El método %1 espera 1 argumento y recibió %2").arg(method).arg(args.size()));
        if (pSesion.Red && method == u"IniciarTransaccion") {
            args[0] = T("Las filas de NM_PNCOR (modo tabla) no se escriben a través del servidor de red: su transacción "
                        "abarcaría varias llamadas. Use el servidor en proceso (--bd) para el modo tabla.");
            return qint32(1);
        }
        return transaccion(method, args);
    }
    if (method == u"BuscarExportacion" || method == u"RegistrarExportacion" || method == u"FallarExportacion") {
        if (args.size() != 3)
            throw EDatabaseError(T("El método %1 espera 3 argumentos y recibió %2").arg(method).arg(args.size()));
        return exportacion(pSesion, method, args);
    }
    const bool ejecutar = method == u"EjecutarSQL";
    if (!ejecutar && method != u"DiviPol")
        throw EDatabaseError(T("El servidor %1 no tiene el método '%2'").arg(NombreServidor(), method));
    if (args.size() != 3)
        throw EDatabaseError(T("El método %1 espera 3 argumentos y recibió %2").arg(method).arg(args.size()));
    return ejecutar ? ejecutarSql(pSesion, args) : diviPol(args);
}

// Runs one of the module's own statements. args[0] holds its text followed by the values, in the
// order of the parameters. Returns 0 with the affected rows in args[1], 1 when this statement
// alone was refused or failed, and 2 when the whole run is over.
qint32 TQNmPncorDmr::ejecutarSql(const TSesionServidor &pSesion, QList<Variant> &args)
{
    auto fallo = [&](const QString &pStMensaje) {
        args[2] = pStMensaje;
        return qint32(1);
    };
    // The order matters: toArray needs an array, and first() needs one that is not empty.
    if (!args[0].isArray() || args[0].toArray().isEmpty() || !args[0].toArray().first().isString())
        return fallo(T("EjecutarSQL espera en el primer argumento un arreglo con el texto de la sentencia y los valores "
                       "de sus parámetros"));
    const QList<Variant> datos = args[0].toArray();
    // Runs of spaces and line breaks become one space, so a different layout still matches. Letter
    // case has to be the same.
    const QString recibida = datos.first().toString().simplified();
    // Known once: the generator calls this for every line it writes to NM_PNCOR.
    struct TEjecutable
    {
        QString Texto;
        QString Clave; ///< the text with its whitespace collapsed, as received texts are matched
        QStringList Parametros;
    };
    // Built at the first call and shared from then on; C++ guarantees that a local static is
    // initialised once even if several threads arrive together.
    static const std::vector<TEjecutable> ejecutables = [] {
        std::vector<TEjecutable> r;
        for (const QString &s : SentenciasEjecutables())
            r.push_back({s, s.simplified(), TParamScanner::Scan(s).Occurrences});
        return r;
    }();
    // What runs later is e->Texto, the server's own copy; the received text serves only to find
    // it.
    const auto e = std::find_if(ejecutables.begin(), ejecutables.end(), [&](const TEjecutable &x) { return x.Clave == recibida; });
    if (e == ejecutables.end())
        return fallo(T("EjecutarSQL solo ejecuta las sentencias del módulo (las filas de NM_PNCOR y el borrado del log "
                       "de errores y del registro del proceso); no ejecuta: %1")
                         .arg(resumen(recibida)));
    const QStringList &nombres = e->Parametros;
    // datos[0] is the statement, so one with 3 parameters needs an array of 4.
    if (nombres.size() != datos.size() - 1)
        return fallo(T("EjecutarSQL: la sentencia tiene %1 parámetros y se recibieron %2 valores")
                         .arg(nombres.size())
                         .arg(datos.size() - 1));
    TParams params;
    // Matched by position: datos[1] goes to the first name, datos[2] to the second.
    for (int k = 0; k < nombres.size(); ++k)
        params.CreateParam(TFieldType::ftUnknown, nombres[k]).SetValue(datos[k + 1]);
    // Has to come after the values are set and before ExecSQL, because besides refusing it may
    // change params by writing the session's user.
    if (const QString negado = ajustarASesion(pSesion, e->Texto, params); !negado.isEmpty())
        return fallo(negado);
    // The rows of a run the database failed never land outside its transaction.
    if (!m_fallaTransaccion.isEmpty() && e->Texto == TSentencias::InsercionPncor)
        return falloDeLaCorrida(args);
    // Each row of a run gets a savepoint of its own: PostgreSQL aborts the whole transaction at a failed
    // statement, and SQLite keeps what a statement did before a trigger's RAISE(FAIL).
    const bool conPunto = m_db.InTransaction();
    // Ends the run: keeps the cause, rolls back, and returns 2. Once m_fallaTransaccion is set,
    // later rows are refused with this same text, so the first cause is the one reported.
    const auto fallaDeLaCorrida = [&](const QString &pStCausa) {
        QString causa = pStCausa.trimmed();
        // The message adds its own full stop after the cause, so "disk full.." goes in as "disk
        // full".
        while (causa.endsWith(u'.'))
            causa.chop(1);
        m_fallaTransaccion =
            T("No se pueden escribir filas en NM_PNCOR: %1. La corrida se deshizo: no quedó ninguna de sus filas.").arg(causa);
        deshacerCorrida();
        return falloDeLaCorrida(args);
    };
    // InTransaction() can still say yes when the engine has already ended the transaction. Without
    // this check the next row would be written outside the run.
    if (conPunto && m_db.TransaccionPerdida())
        return fallaDeLaCorrida(T("la transacción de la corrida ya no está abierta"));
    qint32 filas = 0;
    try {
        if (conPunto)
            m_db.ExecSQL(QStringLiteral("SAVEPOINT cnm_fila"));
        filas = m_db.ExecSQL(e->Texto, params);
        // Releasing keeps the row as part of the run's transaction and removes the savepoint;
        // otherwise one would pile up for each row.
        if (conPunto)
            m_db.ExecSQL(QStringLiteral("RELEASE SAVEPOINT cnm_fila"));
    } catch (const Exception &error) {
        // A row's own error (a value, a constraint, a trigger's refusal) undoes that row alone; the
        // database's (see FallaDeLaBase), or a transaction the engine ended, ends the whole run.
        if (!conPunto)
            return fallo(error.message());
        // Asked before the rollback below, since after a failure of the database itself there is
        // no point in returning to the savepoint.
        bool deLaBase = m_db.FallaDeLaBase(error);
        if (!deLaBase) {
            try {
                // ROLLBACK TO undoes the row but leaves the savepoint standing, hence the RELEASE
                // after it.
                m_db.ExecSQL(QStringLiteral("ROLLBACK TO SAVEPOINT cnm_fila"));
                m_db.ExecSQL(QStringLiteral("RELEASE SAVEPOINT cnm_fila"));
            } catch (const Exception &) {
                // If even the savepoint cannot be undone, the state of the transaction is unknown
                // and the whole run has to end.
                deLaBase = true;
            }
        }
        // The transaction is checked again because the engine may have ended it on its own while
        // handling an error that belonged to the row.
        if (deLaBase || m_db.TransaccionPerdida())
            return fallaDeLaCorrida(error.message());
        return fallo(error.message());
    }
    // The affected rows are the result; the empty text in args[2] is what marks success beside the
    // 0.
    args.replace(1, Variant(filas));
    args[2] = QString();
    return 0;
}

// The code 2 tells this apart from the 1 of a single bad row: sending more rows is of no use until
// a new transaction is started.
qint32 TQNmPncorDmr::falloDeLaCorrida(QList<Variant> &args) const
{
    args[2] = m_fallaTransaccion;
    return 2;
}

// May be called twice for the same run, when the row fails and again at the next transaction call;
// the second time it normally finds nothing open and does nothing. It does not raise.
void TQNmPncorDmr::deshacerCorrida()
{
    // A dropped connection has nothing to roll back and serves nothing more: the next call opens another.
    if (m_db.Perdida()) {
        m_db.Close();
        return;
    }
    try {
        if (m_db.InTransaction())
            m_db.Rollback();
    } catch (const Exception &) {
        // what ended the run is the error to report
    }
}

// Starts, commits or undoes a run on m_db. Returns 0 with args[0] empty, or 1 with the reason in
// args[0].
qint32 TQNmPncorDmr::transaccion(const QString &pStMetodo, QList<Variant> &args)
{
    // A run the database failed ends as a whole: its commit is refused, and what comes next starts clean.
    if (!m_fallaTransaccion.isEmpty()) {
        // Read and cleared in one step, so a failed run is reported to one commit and does not
        // block the next run. IniciarTransaccion and DeshacerTransaccion carry on below after the
        // cleanup.
        const QString falla = std::exchange(m_fallaTransaccion, QString());
        deshacerCorrida();
        if (pStMetodo == u"ConfirmarTransaccion") {
            args[0] = falla;
            return 1;
        }
    }
    try {
        if (pStMetodo == u"IniciarTransaccion") {
            m_db.StartWriteTransaction();
            try {
                // A database that cannot be written says so now, once, and not at every row; on
                // PostgreSQL the lock also keeps two runs from taking the same process number.
                m_db.ExecSQL(Trim(m_db.DriverName()).toUpper() == u"PG" ? QStringLiteral("LOCK TABLE NM_PNCOR IN SHARE ROW EXCLUSIVE MODE")
                                                                       : QStringLiteral("DELETE FROM NM_PNCOR WHERE 1 = 0"));
            } catch (const Exception &) {
                // A start that failed must leave no transaction open, or ejecutarSql would take
                // the next statement for a row of a run.
                m_db.Rollback();
                throw;
            }
        } else if (pStMetodo == u"ConfirmarTransaccion") {
            m_db.Commit();
        } else if (m_db.InTransaction()) {
            // Undoing with nothing open is not an error: it returns 0.
            m_db.Rollback();
        }
    } catch (const Exception &e) {
        args[0] = T("No se pueden escribir filas en NM_PNCOR: %1").arg(e.message());
        return 1;
    }
    args[0] = QString();
    return 0;
}

// Gives one name for each code received, in the same order. A code that finds no row gives "NO
// EXISTE" and the call still succeeds; only bad input or a database error returns 1.
qint32 TQNmPncorDmr::diviPol(QList<Variant> &args)
{
    auto fallo = [&](const QString &pStMensaje) {
        args[2] = pStMensaje;
        return qint32(1);
    };
    // Anything that is not an array becomes an empty list and is refused as 0 codes received.
    const QList<Variant> entrada = args[0].isArray() ? args[0].toArray() : QList<Variant>{};
    if (entrada.isEmpty() || entrada.size() > 4)
        return fallo(T("DiviPol espera de 1 a 4 códigos (país, departamento, municipio, localidad) y recibió %1")
                         .arg(entrada.size()));
    QList<qint64> codigos;
    for (int k = 0; k < entrada.size(); ++k) {
        const std::optional<qint64> c = codigo(entrada[k]);
        if (!c)
            return fallo(T("DiviPol: el código %1 ('%2') no es un número entero").arg(k + 1).arg(VarToStr(entrada[k])));
        codigos << *c;
    }
    // Query k names the level k and uses the codes P0 to Pk. In gn_divip a higher level is the row
    // whose lower codes are 0: for the codes 1, 5, 3 the department is read at (1, 5, 0, 0) and
    // the municipality at (1, 5, 3, 0). The "> 0" conditions keep a code 0 from matching the row
    // of the level above.
    static const QString consultas[4] = {
        QStringLiteral("SELECT nom_pais FROM gn_paise WHERE cod_pais = :P0 AND cod_pais > 0"),
        QStringLiteral("SELECT nom_mpio FROM gn_divip WHERE cod_pais = :P0 AND cod_dpto = :P1 AND cod_dpto > 0"
                       " AND cod_mpio = 0 AND cod_loca = 0"),
        QStringLiteral("SELECT nom_mpio FROM gn_divip WHERE cod_pais = :P0 AND cod_dpto = :P1 AND cod_mpio = :P2"
                       " AND cod_mpio > 0 AND cod_loca = 0"),
        QStringLiteral("SELECT nom_mpio FROM gn_divip WHERE cod_pais = :P0 AND cod_dpto = :P1 AND cod_mpio = :P2"
                       " AND cod_loca = :P3 AND cod_loca > 0"),
    };
    TParams params;
    // One set of parameters serves all the queries, though the shorter ones name only the first of
    // them.
    for (int k = 0; k < codigos.size(); ++k)
        params.CreateParam(TFieldType::ftLargeint, QStringLiteral("P%1").arg(k)).SetValue(codigos[k]);
    QList<Variant> nombres;
    try {
        for (int k = 0; k < codigos.size(); ++k) {
            // A locality of 0 means none was given, so its name is empty. At the other levels a 0
            // goes to the query and comes back as "NO EXISTE".
            if (k == 3 && codigos[k] == 0) {
                nombres << QString();
                continue;
            }
            QSqlQuery q = m_db.Execute(consultas[k], params);
            nombres << (q.next() ? q.value(0).toString() : QStringLiteral("NO EXISTE"));
        }
    } catch (const Exception &e) {
        return fallo(e.message());
    }
    args[1] = nombres;
    args[2] = QString();
    return 0;
}

namespace {

// A date-time read back, as the register shows it: "YYYY-MM-DD HH:MM:SS" on every engine.
QString textoHora(const QVariant &v)
{
    // Some drivers give a QDateTime and others plain text, so each has its own path to the same
    // form.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The form has 10 characters of date, 1 separator and 8 of time, 19 in all: fractions of a
    // second after it are cut off, and a T separator becomes a space.
    return v.toString().left(19).replace(u'T', u' ');
}

// FilaRegistro reads these 14 columns by position, 0 to 13, so a change of order or number here
// has to be made there too.
const QString &columnasRegistro()
{
    static const QString r = QStringLiteral("RMT_EXPO, ACT_USUA, ACT_HORA, FEC_PROC, COD_CONT, NOM_ARCH, HSH_ARCH, NUM_PROC, "
                                            "NUM_LINE, VLR_DEBI, VLR_CRED, EST_EXPO, IND_REEX, COD_EMPR");
    return r;
}

} // namespace

// The query must already stand on a row and have selected columnasRegistro(). Codes and states
// lose their padding, while the file name is kept as stored. NUM_PROC is the one column whose null
// survives; a null in the other numbers becomes 0.
QList<Variant> TQNmPncorDmr::FilaRegistro(const QSqlQuery &q)
{
    QList<Variant> fila;
    fila << Variant(qint32(q.value(0).toInt())) << Variant(q.value(1).toString().trimmed()) << Variant(textoHora(q.value(2)))
         << Variant(textoHora(q.value(3))) << Variant(q.value(4).toString().trimmed()) << Variant(q.value(5).toString())
         << Variant(q.value(6).toString().trimmed()) << (q.value(7).isNull() ? Variant::Null() : Variant(qint32(q.value(7).toInt())))
         << Variant(qint64(q.value(8).toLongLong())) << Variant(q.value(9).toDouble()) << Variant(q.value(10).toDouble())
         << Variant(q.value(11).toString().trimmed()) << Variant(q.value(12).toString().trimmed())
         << Variant(qint32(q.value(13).toInt()));
    return fila;
}

// The condition goes into the text as it is, so its values belong in parameters that the caller
// binds. Both texts are put in by a single arg call, so a "%1" inside the condition is not
// replaced again.
QString TQNmPncorDmr::ConsultaRegistro(const QString &pStCondicion)
{
    return QStringLiteral("SELECT %1 FROM NM_REXPO WHERE %2 ORDER BY COD_EMPR, RMT_EXPO").arg(columnasRegistro(), pStCondicion);
}

// The export register, always on the session's company and user: the client gives only what it
// exported, never who, for whom or when.
qint32 TQNmPncorDmr::exportacion(const TSesionServidor &pSesion, const QString &pStMetodo, QList<Variant> &args)
{
    // Each failure of the three methods leaves through here, so they share the same opening words
    // and the code 1.
    auto fallo = [&](const QString &pStMensaje) {
        args[2] = T("No se puede usar el registro de exportaciones (NM_REXPO): %1").arg(pStMensaje);
        return qint32(1);
    };
    const QList<Variant> datos = args[0].isArray() ? args[0].toArray() : QList<Variant>{};
    try {
        TParams params;
        // Set before the method is known: all three statements are limited by this company.
        params.CreateParam(TFieldType::ftSmallint, QStringLiteral("COD_EMPR")).SetValue(pSesion.Empresa);
        if (pStMetodo == u"BuscarExportacion") {
            if (datos.size() != 2)
                return fallo(T("BuscarExportacion espera la fecha de proceso y el código de contabilidad"));
            // Goes through the same conversion as when RegistrarExportacion stores it, which
            // matters because FEC_PROC is compared for equality.
            params.CreateParam(TFieldType::ftDateTime, QStringLiteral("FEC_PROC")).SetValue(Variant::fromDate(datos[0].toDate()));
            params.CreateParam(TFieldType::ftString, QStringLiteral("COD_CONT")).SetValue(VarToStr(datos[1]));
            QSqlQuery q = m_db.Execute(QStringLiteral("SELECT %1 FROM NM_REXPO WHERE COD_EMPR = :COD_EMPR AND FEC_PROC = :FEC_PROC "
                                                      "AND COD_CONT = :COD_CONT AND EST_EXPO IN ('L', 'E') "
                                                      "ORDER BY RMT_EXPO DESC")
                                           .arg(columnasRegistro()),
                                       params);
            // The highest RMT_EXPO comes first, so this is the latest export in state L or E.
            // Finding none is a success with an empty args[1].
            args[1] = q.next() ? Variant(FilaRegistro(q)) : Variant();
            args[2] = QString();
            return 0;
        }
        if (pStMetodo == u"FallarExportacion") {
            if (datos.size() != 1)
                return fallo(T("FallarExportacion espera el número de la exportación"));
            params.CreateParam(TFieldType::ftInteger, QStringLiteral("RMT_EXPO")).SetValue(datos[0].toInteger());
            // The company is part of the condition, so a number that belongs to another one
            // changes no row; the call still returns 0.
            m_db.ExecSQL(QStringLiteral("UPDATE NM_REXPO SET EST_EXPO = 'F' WHERE COD_EMPR = :COD_EMPR AND RMT_EXPO = :RMT_EXPO"), params);
            args[2] = QString();
            return 0;
        }
        // RegistrarExportacion: fecha, contabilidad, archivo, hash, proceso, líneas, débitos, créditos, estado, reexportación.
        if (datos.size() != 10)
            return fallo(T("RegistrarExportacion espera 10 valores y recibió %1").arg(datos.size()));
        const QString estado = VarToStr(datos[8]);
        // Letter case counts: "l" is refused. BuscarExportacion later finds only L and E, and
        // FallarExportacion moves a row to F.
        if (estado != u"L" && estado != u"E" && estado != u"D" && estado != u"F")
            return fallo(T("el estado '%1' no es L, E, D ni F").arg(estado));
        // A session without a user (a host that gave none) still records its run.
        params.CreateParam(TFieldType::ftString, QStringLiteral("ACT_USUA")).SetValue(pSesion.Usuario.isNull() ? QStringLiteral("") : pSesion.Usuario);
        params.CreateParam(TFieldType::ftDateTime, QStringLiteral("ACT_HORA")).SetValue(Variant::fromDate(Now()));
        params.CreateParam(TFieldType::ftDateTime, QStringLiteral("FEC_PROC")).SetValue(Variant::fromDate(datos[0].toDate()));
        params.CreateParam(TFieldType::ftString, QStringLiteral("COD_CONT")).SetValue(VarToStr(datos[1]));
        params.CreateParam(TFieldType::ftString, QStringLiteral("NOM_ARCH")).SetValue(datos[2].isClear() ? Variant::Null() : datos[2]);
        params.CreateParam(TFieldType::ftString, QStringLiteral("HSH_ARCH")).SetValue(datos[3].isClear() ? Variant::Null() : datos[3]);
        // An export without a process number is stored as null, and FilaRegistro gives it back as
        // null and not as 0.
        params.CreateParam(TFieldType::ftInteger, QStringLiteral("NUM_PROC")).SetValue(datos[4].isClear() ? Variant::Null() : datos[4]);
        // These values have no null fallback. A value that does not convert raises here, before a
        // transaction is opened, so there is nothing to undo.
        params.CreateParam(TFieldType::ftInteger, QStringLiteral("NUM_LINE")).SetValue(datos[5].toInteger());
        params.CreateParam(TFieldType::ftFloat, QStringLiteral("VLR_DEBI")).SetValue(datos[6].toDouble());
        params.CreateParam(TFieldType::ftFloat, QStringLiteral("VLR_CRED")).SetValue(datos[7].toDouble());
        params.CreateParam(TFieldType::ftString, QStringLiteral("EST_EXPO")).SetValue(estado);
        params.CreateParam(TFieldType::ftString, QStringLiteral("IND_REEX")).SetValue(datos[9].toBoolean() ? QStringLiteral("S") : QStringLiteral("N"));
        // The number is worked out within the insert, separately for each company. MAX without
        // GROUP BY gives one row even over an empty set, so a company without exports gets
        // COALESCE(NULL, 0) + 1 = 1, and one whose last is 7 gets 8.
        static const QString insercion = QStringLiteral(
            "INSERT INTO NM_REXPO (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_EXPO, FEC_PROC, COD_CONT, NOM_ARCH, HSH_ARCH, "
            "NUM_PROC, NUM_LINE, VLR_DEBI, VLR_CRED, EST_EXPO, IND_REEX) "
            "SELECT :ACT_USUA, :ACT_HORA, 'A', :COD_EMPR, COALESCE(MAX(RMT_EXPO), 0) + 1, :FEC_PROC, :COD_CONT, :NOM_ARCH, "
            ":HSH_ARCH, :NUM_PROC, :NUM_LINE, :VLR_DEBI, :VLR_CRED, :EST_EXPO, :IND_REEX FROM NM_REXPO WHERE COD_EMPR = :COD_EMPR");
        static const QString numero = QStringLiteral("SELECT MAX(RMT_EXPO) FROM NM_REXPO WHERE COD_EMPR = :COD_EMPR");
        // Inside a table run's transaction the row lands or goes with the run's rows.
        const bool propia = !m_db.InTransaction();
        // Outside the inner try: if the transaction cannot start there is nothing to roll back,
        // and the outer catch reports it.
        if (propia)
            m_db.StartWriteTransaction();
        try {
            // Without the lock two PostgreSQL sessions could read the same MAX and take the same
            // number. It lasts until the transaction ends, which within a table run is the end of
            // the run.
            if (Trim(m_db.DriverName()).toUpper() == u"PG")
                m_db.ExecSQL(QStringLiteral("LOCK TABLE NM_REXPO IN SHARE ROW EXCLUSIVE MODE"));
            m_db.ExecSQL(insercion, params);
            TParams empresa;
            empresa.CreateParam(TFieldType::ftSmallint, QStringLiteral("COD_EMPR")).SetValue(pSesion.Empresa);
            // Read before the commit, while other writers are still kept out, so the maximum is
            // the row just inserted.
            QSqlQuery q = m_db.Execute(numero, empresa);
            args[1] = Variant(qint32(q.next() ? q.value(0).toInt() : 0));
            if (propia)
                m_db.Commit();
        } catch (...) {
            // Only a transaction opened here is rolled back; one that belongs to a run is left to
            // the run. The error then goes on to the outer catch, which writes the message.
            if (propia && m_db.InTransaction())
                m_db.Rollback();
            throw;
        }
        args[2] = QString();
        return 0;
    } catch (const Exception &e) {
        // The table is looked for only after something has failed, so a normal call does not pay
        // for the check.
        if (!tieneRegistro())
            return fallo(T("la base de datos %1 no tiene esa tabla: es de antes del registro, y sin él no se exporta. "
                           "«cnmpncor bd revisar» la nombra; créela con sus líneas del esquema (db/sql) y exporte de nuevo")
                             .arg(m_db.Description()));
        return fallo(e.message());
    }
}

// Tells a missing NM_REXPO from other errors. PostgreSQL folds unquoted names to lower case and
// to_regclass gives null for an unknown one; sqlite_master keeps the name as it was written, hence
// the two spellings.
bool TQNmPncorDmr::tieneRegistro()
{
    try {
        TParams sin;
        const bool pg = Trim(m_db.DriverName()).toUpper() == u"PG";
        QSqlQuery q = m_db.Execute(pg ? QStringLiteral("SELECT to_regclass('nm_rexpo') IS NOT NULL")
                                      : QStringLiteral("SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = 'table' AND name = 'NM_REXPO'"),
                                   sin);
        // No row at all counts as having the table, so that the advice to create it appears only
        // when the database clearly says it is absent.
        return !q.next() || q.value(0).toBool();
    } catch (const Exception &) {
        // This query can fail for the same cause as the first, for example a lost connection, and
        // then the table must not be reported as missing.
        return true; // the first error is the one to report
    }
}
