#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/paramscanner.h"
#include "platform/sql/escritortramo.h"
#include "platform/sql/motor.h"
#include "platform/sql/pgconninfo.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/sentenciapg.h"
#include "platform/sql/sqlvalues.h"

#include <QSqlField>

#include <poll.h>

#include <chrono>
#include <exception>
#include <iterator>
#include <mutex>
#include <vector>

// PostgreSQL, a server, through Qt's QPSQL for the connection and libpq itself for the reads.

namespace rtl {

namespace {

using Escritor = TEscritorTramo;

// ---------------------------------------------------------------------------
// The one-pass read: rows one by one as they come (single-row mode), the wait
// heard every tenth of a second and cancelled on the server when told to stop.

enum class TClasePg { Texto, Real, Entero, Otra };

TClasePg clasePg(Oid oid)
{
    switch (oid) {
    case 18:
    case 19:
    case 25:
    case 1042:
    case 1043: return TClasePg::Texto;
    case 700:
    case 701: return TClasePg::Real;
    case 20:
    case 21:
    case 23: return TClasePg::Entero;
    default: return TClasePg::Otra;
    }
}

// The column as Qt's PostgreSQL driver reports it.
TFieldDef columnaPg(const PGresult *r, int j)
{
    const Oid oid = PQftype(r, j);
    const TClasePg clase = clasePg(oid);
    QSqlField f(QString::fromUtf8(PQfname(r, j)), QMetaType(clase == TClasePg::Texto  ? QMetaType::QString
                                                            : clase == TClasePg::Real ? QMetaType::Double
                                                            : oid == 20               ? QMetaType::LongLong
                                                                                      : QMetaType::Int));
    f.setSqlType(int(oid));
    int largo = PQfsize(r, j);
    if (largo == -1 && PQfmod(r, j) >= 4)
        largo = PQfmod(r, j) - 4;
    f.setLength(largo);
    return ReportedColumnDef(f, QStringLiteral("PG"));
}

QList<const TParam *> enlazados(const TParsedSql &p, const TParams &pParams)
{
    QList<const TParam *> r;
    for (const QString &nombre : p.Occurrences) {
        const TParam *par = pParams.FindParam(nombre);
        if (!par)
            throw EDatabaseError(T("Parámetro '%1' no encontrado").arg(nombre));
        r << par;
    }
    return r;
}

void preparar(PGconn *c, const TParsedSql &p, const TParametrosPg &valores)
{
    TResultadoPg preparada(PQprepare(c, "", MarcasPg(p.Text).constData(), valores.Cuantos(), valores.Tipos()));
    if (PQresultStatus(preparada.R) != PGRES_COMMAND_OK)
        throw EDatabaseError(ErrorPg(c, preparada.R));
}

// The columns of the prepared statement; false when one is of a type this reading does not take.
bool describir(PGconn *c, std::vector<TClasePg> &clases, QList<TFieldDef> &defs)
{
    TResultadoPg descrita(PQdescribePrepared(c, ""));
    if (PQresultStatus(descrita.R) != PGRES_COMMAND_OK)
        throw EDatabaseError(ErrorPg(c, descrita.R));
    if (PQnfields(descrita.R) == 0)
        throw EDatabaseError(T("La sentencia no devuelve filas"));
    for (int j = 0; j < PQnfields(descrita.R); ++j) {
        clases.push_back(clasePg(PQftype(descrita.R, j)));
        if (clases.back() == TClasePg::Otra)
            return false;
        defs << columnaPg(descrita.R, j);
    }
    return true;
}

double realPg(const char *v, int largo)
{
    const QByteArrayView t(v, largo);
    if (t == "Infinity")
        return qInf();
    if (t == "-Infinity")
        return -qInf();
    if (t == "NaN")
        return qQNaN();
    return QByteArray::fromRawData(v, largo).toDouble();
}

// The rows of a statement sent, into the spool.
class TLecturaPg
{
public:
    TLecturaPg(PGconn *c, const SSqlCursor::TLatido &latido, qint64 tope, std::vector<TClasePg> clases, SSqlCursor::TTramo &tramo)
        : m_c(c), m_latido(latido), m_tope(tope), m_clases(std::move(clases)), m_escritor(tramo)
    {
    }

    void Leer()
    {
        for (;;) {
            const TResultadoPg r(siguiente());
            if (!r.R)
                break;
            const ExecStatusType estado = PQresultStatus(r.R);
            if (estado == PGRES_SINGLE_TUPLE)
                fila(r.R);
            else if (estado != PGRES_TUPLES_OK && m_fallo.isEmpty()) {
                m_fallo = ErrorPg(m_c, r.R);
                m_conectadaAlFallar = PQstatus(m_c) != CONNECTION_BAD;
            }
        }
        // The server's last word (its shutdown, the session ended) comes before libpq sees the
        // connection close: the failure is then the connection's.
        if (!m_fallo.isEmpty() && m_conectadaAlFallar && PQstatus(m_c) == CONNECTION_BAD)
            m_fallo = T("Se perdió la conexión con la base de datos: %1").arg(m_fallo);
        if (m_falloPropio)
            std::rethrow_exception(m_falloPropio);
        if (m_detenida)
            throw EConsultaDetenida(T("Consulta detenida por el usuario"));
        if (!m_fallo.isEmpty())
            throw EDatabaseError(m_fallo);
        m_escritor.Terminar();
    }

private:
    using Reloj = std::chrono::steady_clock;

    void cancelar()
    {
        if (PGcancel *k = PQgetCancel(m_c)) {
            char error[256];
            PQcancel(k, error, sizeof error);
            PQfreeCancel(k);
        }
    }

    void oir()
    {
        if (m_detenida || !m_latido || Reloj::now() < m_proximo)
            return;
        m_proximo = Reloj::now() + std::chrono::milliseconds(100);
        bool seguir = false;
        try {
            seguir = m_latido();
        } catch (...) {
            m_falloPropio = std::current_exception();
        }
        if (seguir)
            return;
        m_detenida = true;
        cancelar();
    }

    PGresult *siguiente()
    {
        while (PQisBusy(m_c)) {
            pollfd espera{PQsocket(m_c), POLLIN, 0};
            ::poll(&espera, 1, 100);
            if (!PQconsumeInput(m_c))
                throw EDatabaseError(ErrorPg(m_c));
            oir();
        }
        return PQgetResult(m_c);
    }

    void fila(const PGresult *r)
    {
        // Rows keep coming after a stop until the server hears the cancel.
        if (m_detenida || m_falloPropio || !m_fallo.isEmpty())
            return;
        if (m_tope > 0) {
            m_fallo = FueraDelTopePg(r, 0, m_tope);
            if (!m_fallo.isEmpty()) {
                cancelar();
                return;
            }
        }
        const int n = int(m_clases.size());
        qsizetype maximo = 0;
        for (int j = 0; j < n; ++j)
            maximo += Escritor::TamanoTexto + 8 + PQgetlength(r, 0, j);
        char *q = m_escritor.Reservar(maximo);
        for (int j = 0; j < n; ++j)
            valor(q, r, j);
        m_escritor.CerrarFila(q);
        if (++m_filas % 1024 == 0)
            oir();
    }

    void valor(char *&q, const PGresult *r, int j) const
    {
        if (PQgetisnull(r, 0, j)) {
            Escritor::PonerNulo(q);
            return;
        }
        const char *v = PQgetvalue(r, 0, j);
        const int largo = PQgetlength(r, 0, j);
        switch (m_clases[size_t(j)]) {
        case TClasePg::Texto: Escritor::PonerTexto(q, v, largo); break;
        case TClasePg::Real: Escritor::PonerReal(q, realPg(v, largo)); break;
        default: Escritor::PonerEntero(q, QByteArray::fromRawData(v, largo).toLongLong()); break;
        }
    }

    PGconn *m_c;
    const SSqlCursor::TLatido &m_latido;
    const qint64 m_tope;
    const std::vector<TClasePg> m_clases;
    Escritor m_escritor;
    Reloj::time_point m_proximo = Reloj::now() + std::chrono::milliseconds(100);
    bool m_detenida = false;
    QString m_fallo;
    bool m_conectadaAlFallar = false;
    std::exception_ptr m_falloPropio;
    qint64 m_filas = 0;
};

// The statement read into the spool, prepared unnamed on `c`; false, nothing read, when a column
// is of a type this reading does not take.
bool leerPg(PGconn *c, const QString &pStSql, const TParams &pParams, qint64 tope, SSqlCursor::TTramo &pTramo,
            QList<TFieldDef> &pDefs, const SSqlCursor::TLatido &pLatido)
{
    const TParsedSql p = TParamScanner::Scan(pStSql);
    const QList<const TParam *> lista = enlazados(p, pParams);
    const TParametrosPg valores(lista);
    preparar(c, p, valores);
    std::vector<TClasePg> clases;
    QList<TFieldDef> defs;
    if (!describir(c, clases, defs))
        return false;
    pDefs = defs;
    if (pLatido && !pLatido())
        throw EConsultaDetenida(T("Consulta detenida por el usuario"));
    if (!PQsendQueryPrepared(c, "", valores.Cuantos(), valores.Valores(), valores.Largos(), valores.Formatos(), 0) ||
        !PQsetSingleRowMode(c))
        throw EDatabaseError(ErrorPg(c));
    TLecturaPg(c, pLatido, tope, std::move(clases), pTramo).Leer();
    return true;
}

// Values come as text: a role's or a database's settings must not round or reshape them.
constexpr const char *AjustesDeLectura = "SET extra_float_digits = 3; SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'";

QByteArray literalPg(PGconn *c, const QByteArray &v, bool identificador)
{
    char *e = identificador ? PQescapeIdentifier(c, v.constData(), size_t(v.size())) : PQescapeLiteral(c, v.constData(), size_t(v.size()));
    if (!e)
        throw EDatabaseError(ErrorPg(c));
    const QByteArray r(e);
    PQfreemem(e);
    return r;
}

// A connection of its own, as the caller's was made, in a transaction on the caller's snapshot.
class TConexionPartePg : public IMotor::IConexionParte
{
public:
    TConexionPartePg(std::vector<std::pair<QByteArray, QByteArray>> pOpciones, QByteArrayList pInicio, qint64 pTope)
        : m_opciones(std::move(pOpciones)), m_inicio(std::move(pInicio)), m_tope(pTope)
    {
    }
    ~TConexionPartePg() override
    {
        PQfreeCancel(m_cancelar);
        PQfinish(m_c);
    }

    void Interrumpir() override
    {
        const std::lock_guard bloqueo(m_mutex);
        m_interrumpida = true;
        if (m_cancelar) {
            char error[256];
            PQcancel(m_cancelar, error, sizeof error);
        }
    }

    QList<TFieldDef> Leer(const QString &pStSql, const TParams &pParams, SSqlCursor::TTramo &pTramo,
                          const SSqlCursor::TLatido &pLatido) override
    {
        conectar();
        QList<TFieldDef> defs;
        if (!leerPg(m_c, pStSql, pParams, m_tope, pTramo, defs, pLatido))
            throw EDatabaseError(T("Una columna de la agrupación es de un tipo que la lectura por partes no toma"));
        return defs;
    }

private:
    void conectar()
    {
        std::vector<const char *> claves, valores;
        for (const auto &o : m_opciones) {
            claves.push_back(o.first.constData());
            valores.push_back(o.second.constData());
        }
        claves.push_back(nullptr);
        valores.push_back(nullptr);
        m_c = PQconnectdbParams(claves.data(), valores.data(), 0);
        if (!m_c || PQstatus(m_c) != CONNECTION_OK)
            throw EDatabaseError(T("No se pudo abrir una conexión de lectura por partes: %1").arg(ErrorPg(m_c)));
        {
            const std::lock_guard bloqueo(m_mutex);
            m_cancelar = PQgetCancel(m_c);
            if (m_interrumpida)
                throw EConsultaDetenida(T("Consulta detenida por el usuario"));
        }
        for (const QByteArray &sentencias : m_inicio) {
            const TResultadoPg r(PQexec(m_c, sentencias.constData()));
            if (PQresultStatus(r.R) != PGRES_COMMAND_OK && PQresultStatus(r.R) != PGRES_TUPLES_OK)
                throw EDatabaseError(T("No se pudo preparar una conexión de lectura por partes: %1").arg(ErrorPg(m_c, r.R)));
        }
    }

    const std::vector<std::pair<QByteArray, QByteArray>> m_opciones;
    const QByteArrayList m_inicio;
    const qint64 m_tope;
    PGconn *m_c = nullptr;
    std::mutex m_mutex;
    PGcancel *m_cancelar = nullptr;
    bool m_interrumpida = false;
};

// ---------------------------------------------------------------------------

class TMotorPg : public IMotor
{
public:
    QStringList Nombres() const override { return {QStringLiteral("PG")}; }
    QString DriverQt() const override { return QStringLiteral("QPSQL"); }

    bool Reconoce(const QString &pStTexto) const override { return PgConnInfo::IsConnInfo(pStTexto); }
    SConnectionSettings AjustesDeTexto(const QString &pStTexto) const override { return PgConnInfo::Parse(pStTexto); }

    QString Descripcion(const SConnectionSettings &s) const override
    {
        QString r = T("PG %1").arg(s.Server.isEmpty() ? QStringLiteral("localhost") : s.Server);
        if (s.Port > 0)
            r += T(":%1").arg(s.Port);
        return r + T("/%1").arg(s.Database);
    }

    QString Preparar(QSqlDatabase &pBd, const SConnectionSettings &s) const override
    {
        pBd.setHostName(s.Server);
        pBd.setPort(s.Port > 0 ? s.Port : -1);
        pBd.setDatabaseName(s.Database);
        for (const auto &opcion : s.Options)
            if (opcion.second.contains(u';'))
                return T("El valor de la opción %1 de la conexión tiene «;», que el controlador no transmite").arg(opcion.first);
        pBd.setConnectOptions(PgConnInfo::OptionsText(s.Options));
        return {};
    }

    QString TrasAbrir(QSqlDatabase &pBd, const SConnectionSettings &, const QString &pStDescripcion,
                      std::optional<TNodoArchivo> &) const override
    {
        PGconn *c = ConexionPg(pBd);
        const TResultadoPg r(c ? PQexec(c, AjustesDeLectura) : nullptr);
        if (r.R && PQresultStatus(r.R) == PGRES_COMMAND_OK)
            return {};
        return T("No se pudo preparar la conexión con %1: %2").arg(pStDescripcion, ErrorPg(c, r.R));
    }

    // libpq's extended protocol: one statement, its values apart from the text that
    // pg_stat_activity and the statement log show. There are no output parameters.
    bool Ejecutar(QSqlDatabase &pBd, const SConnectionSettings &s, TEjecucion &e) const override
    {
        PGconn *c = ConexionPg(pBd);
        if (!c) {
            e.SinConexion = true;
            return true;
        }
        QList<const TParam *> lista;
        for (const QString &nombre : e.Partes.Occurrences) {
            const TParam *par = e.Params.FindParam(nombre);
            if (!par) {
                e.Fallo = T("Parámetro '%1' no encontrado").arg(nombre);
                return true;
            }
            lista << par;
        }
        const TParametrosPg valores(lista);
        PGresult *r = e.FilaAFila ? EnviarPgFilaAFila(c, MarcasPg(e.Partes.Text), valores, e.Fallo, &e.Codigo)
                                  : EjecutarPg(c, MarcasPg(e.Partes.Text), valores, e.Fallo, &e.Codigo);
        if (r)
            e.Consulta = e.FilaAFila ? ConsultaPgFilaAFila(pBd.driver(), c, r, e.Sql, s.MaxRowBytes)
                                     : ConsultaPg(pBd.driver(), r, e.Sql, s.MaxRowBytes);
        return true;
    }

    bool TransaccionPerdida(const QSqlDatabase &pBd) const override
    {
        PGconn *c = ConexionPg(pBd);
        if (!c || PQstatus(c) != CONNECTION_OK)
            return true;
        const PGTransactionStatusType t = PQtransactionStatus(c);
        return t != PQTRANS_INTRANS && t != PQTRANS_ACTIVE;
    }

    bool FallaDeLaBase(const QSqlDatabase &pBd, bool pBoConectada, const QString &pStCodigo) const override
    {
        if (pBoConectada) {
            PGconn *c = ConexionPg(pBd);
            if (!c || PQstatus(c) != CONNECTION_OK)
                return true;
        }
        if (pStCodigo.isEmpty())
            return false;
        // SQLSTATE classes of the connection, the transaction, the server and its resources; a
        // trigger's RAISE EXCEPTION (P0) or a constraint (23) is the row's.
        static const QStringList clases = {QStringLiteral("08"), QStringLiteral("25"), QStringLiteral("3B"),
                                           QStringLiteral("40"), QStringLiteral("53"), QStringLiteral("57"),
                                           QStringLiteral("58"), QStringLiteral("F0"), QStringLiteral("XX")};
        return clases.contains(pStCodigo.left(2));
    }

    QString DataVersion(QSqlDatabase &pBd) const override
    {
        // Every commit, of anyone, moves the write-ahead log on: while it stands still, nothing changed.
        // Where it has been inserted to, not written to: without synchronous_commit a commit returns
        // before its record is written.
        PGconn *c = ConexionPg(pBd);
        QString fallo;
        const TResultadoPg r(c ? EjecutarPg(c, "SELECT pg_current_wal_insert_lsn()::text", {}, fallo) : nullptr);
        if (!r.R || PQntuples(r.R) != 1 || PQnfields(r.R) != 1)
            return {};
        return QString::fromLatin1(PQgetvalue(r.R, 0, 0));
    }

    // Through libpq, so that the read can be heard and cancelled; a column of a type it does not
    // take leaves the statement to Qt's driver, nothing read. A row past the connection's
    // MaxRowBytes ends it with the refusal.
    bool LeerCursor(SDatabase &pDb, const QString &pStSql, const TParams &pParams, SSqlCursor::TTramo &pTramo,
                    QList<TFieldDef> &pDefs, const SSqlCursor::TLatido &pLatido) const override
    {
        if (!pDb.Connected())
            pDb.Open();
        PGconn *c = ConexionPg(pDb.Connection());
        if (!c)
            return false;
        return leerPg(c, pStSql, pParams, pDb.Settings().MaxRowBytes, pTramo, pDefs, pLatido);
    }

    TPartes LeePorPartes() const override { return TPartes::Instantanea; }

    // Each part connects as the caller's connection did (its own options, password included) and
    // takes the snapshot the caller's transaction exports, with its role, search path and time limit.
    std::vector<std::unique_ptr<IConexionParte>> AbrirPartes(SDatabase &pDb, int pInCuantas) const override
    {
        PGconn *c = pDb.Connected() ? ConexionPg(pDb.Connection()) : nullptr;
        if (!c || PQtransactionStatus(c) != PQTRANS_INTRANS)
            return {};
        // The settings of the caller's transaction that shape what its statements read and how they are planned.
        static const char *const Ajustes[] = {"statement_timeout", "enable_seqscan", "enable_bitmapscan", "enable_sort", "enable_hashagg"};
        QByteArray consulta = "SELECT pg_export_snapshot(), current_user, current_setting('transaction_isolation'), "
                              "current_setting('search_path')";
        for (const char *a : Ajustes)
            consulta += QByteArray(", current_setting('") + a + "')";
        QString fallo;
        const TResultadoPg r(EjecutarPg(c, consulta, {}, fallo));
        if (!r.R)
            throw EDatabaseError(fallo);
        // Read committed would give each statement of the caller's transaction another snapshot.
        if (QByteArrayView(PQgetvalue(r.R, 0, 2)) != "repeatable read")
            return {};
        const auto valor = [&](int j) { return QByteArray(PQgetvalue(r.R, 0, j), PQgetlength(r.R, 0, j)); };
        QByteArray inicio = QByteArray(AjustesDeLectura) + "; SELECT pg_catalog.set_config('search_path', " +
                            literalPg(c, valor(3), false) +
                            ", false)";
        // Apart: in one text, the statements before BEGIN would join its transaction.
        QByteArray transaccion = "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY; SET TRANSACTION SNAPSHOT " +
                            literalPg(c, valor(0), false) + "; SET LOCAL ROLE " + literalPg(c, valor(1), true);
        for (int i = 0; i < int(std::size(Ajustes)); ++i)
            transaccion += QByteArray("; SELECT pg_catalog.set_config('") + Ajustes[i] + "', " + literalPg(c, valor(4 + i), false) + ", true)";
        std::vector<std::pair<QByteArray, QByteArray>> opciones;
        if (PQconninfoOption *info = PQconninfo(c)) {
            for (const PQconninfoOption *o = info; o->keyword; ++o)
                if (o->val && *o->val)
                    opciones.emplace_back(o->keyword, o->val);
            PQconninfoFree(info);
        }
        std::vector<std::unique_ptr<IConexionParte>> partes;
        for (int i = 0; i < pInCuantas; ++i)
            partes.push_back(std::make_unique<TConexionPartePg>(opciones, QByteArrayList{inicio, transaccion}, pDb.Settings().MaxRowBytes));
        return partes;
    }

    QString Esquema() const override { return QStringLiteral("postgresql"); }
};

} // namespace

const IMotor &MotorPg()
{
    static const TMotorPg motor;
    return motor;
}

} // namespace rtl
