#include "server/cursorconsulta.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/autorizadorsqlite.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/sqlvalues.h"
#include "platform/sql/ssqlcursor.h"
#include "platform/sql/topelectura.h"
#include "db/ajustessqlite.h"
#include "db/bdpostgres.h"
#include "server/agrupacionparalela.h"
#include "server/consultasegura.h"
#include "server/cuentaparalela.h"

#include <QSqlError>

#include <sqlite3.h>

#include <algorithm>

using namespace rtl;

TCursorConsulta::TCursorConsulta(SDatabase &pDb, std::unique_ptr<SDatabase> pPropia, QString pStSentencia,
                                 TParams pParams, bool pBoUnaPasada, const std::function<bool()> &pLatido,
                                 std::chrono::steady_clock::time_point pLimite)
    : m_db(pDb),
      m_propia(std::move(pPropia)),
      m_sql(std::move(pStSentencia)),
      m_params(std::move(pParams)),
      m_esSqlite(Trim(pDb.DriverName()).toUpper() == u"SQLITE" || Trim(pDb.DriverName()).isEmpty()),
      m_limite(pLimite),
      m_tope(pDb.Settings().MaxRowBytes)
{
    const bool conLimite = m_limite != std::chrono::steady_clock::time_point::max();
    if (!m_esSqlite) {
        const QString motor = Trim(m_db.DriverName()).toUpper();
        m_db.StartTransaction();
        if (motor == u"PG") {
            m_db.ExecSQL(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
            // The read runs as the role that sees only the module's tables; the transaction's end gives the login role back.
            try {
                m_db.ExecSQL(QStringLiteral("SET LOCAL ROLE %1").arg(TBdPostgres::RolProveedores()));
            } catch (Exception &e) {
                m_db.Rollback();
                e.setMessage(T("Las lecturas del servidor corren con el rol %1 de PostgreSQL, que el usuario de la conexión no "
                               "puede tomar; «bd crear» lo prepara donde puede, y si no, lo hace un administrador con el guion de "
                               "«PostgreSQL roles and grants» del README: %2")
                                 .arg(TBdPostgres::RolProveedores(), e.message()));
                throw;
            }
            if (conLimite) {
                // Rounded up, and a millisecond more: the server's timer must not fire before the limit.
                const auto quedan = std::chrono::ceil<std::chrono::milliseconds>(m_limite - std::chrono::steady_clock::now());
                m_db.ExecSQL(QStringLiteral("SET LOCAL statement_timeout = %1").arg(std::max<qint64>(1, quedan.count() + 1)));
            }
        } else if (motor == u"ORA") {
            m_db.ExecSQL(QStringLiteral("SET TRANSACTION READ ONLY"));
        }
    }
    if (m_esSqlite) {
        ActivarDefensivo(m_db);
        if (conLimite) {
            // Heard every few thousand steps of the engine, whatever the statement does.
            sqlite3_progress_handler(SSqlCursor::SqliteDe(m_db), 4096, &TCursorConsulta::alPlazo, this);
            m_conPlazo = true;
        }
    }
    try {
        abrirCon(pBoUnaPasada, pLatido);
    } catch (Exception &e) {
        if (m_conPlazo)
            sqlite3_progress_handler(SSqlCursor::SqliteDe(m_db), 0, nullptr, nullptr);
        if (conLimite && std::chrono::steady_clock::now() >= m_limite)
            e.setMessage(plazoVencido(e.message()));
        throw;
    }
}

int TCursorConsulta::alPlazo(void *pCursor)
{
    return std::chrono::steady_clock::now() >= static_cast<TCursorConsulta *>(pCursor)->m_limite ? 1 : 0;
}

QString TCursorConsulta::plazoVencido(const QString &pStMensaje)
{
    return T("La consulta se detuvo al pasar el plazo de su llamada: %1").arg(pStMensaje);
}

void TCursorConsulta::fallo(const QString &pStMensaje) const
{
    if (m_limite != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() >= m_limite)
        throw EDatabaseError(plazoVencido(pStMensaje));
    throw EDatabaseError(pStMensaje);
}

void TCursorConsulta::abrirCon(bool pBoUnaPasada, const std::function<bool()> &pLatido)
{
    if (pBoUnaPasada) {
        protegido([&] {
            if (m_esSqlite)
                for (const QString &s : TAjustesSqlite::Lectura())
                    m_db.ExecSQL(s);
            m_unaPasada = TAgrupacionParalela::Leer(m_db, m_sql, m_params, pLatido);
            if (!m_unaPasada)
                autorizado([&] { m_unaPasada = std::make_shared<SSqlCursor>(m_db, m_sql, m_params, pLatido); });
        });
        return;
    }
    const auto contar = [this] {
        QSqlQuery cuenta = ejecutar(SentenciaDeCuenta(m_sql, m_db.DriverName()));
        if (!cuenta.next())
            throw EDatabaseError(T("La consulta no devolvió el número de filas"));
        return cuenta.value(0).toLongLong();
    };
    const std::optional<qint64> n = m_esSqlite ? TCuentaParalela::Contar(m_db, m_sql, m_params) : std::nullopt;
    m_total = n ? *n : contar();
    abrir();
    m_campos = ResultColumnDefs(m_consulta, m_db.DriverName());
    // Little in memory: a grid walked to its end must not hold the selection.
    m_leidas = std::make_unique<SSqlCursor>(m_campos, 1024 * 1024);
    if (m_esSqlite)
        m_registrada = m_db.RegistrarLectura(this);
}

void TCursorConsulta::Suspender()
{
    if (m_agotada || m_suspendida || !m_consulta.isActive())
        return;
    m_consulta.finish();
    m_consulta = QSqlQuery();
    m_suspendida = true;
}

void TCursorConsulta::reanudar()
{
    const qint64 leidas = m_siguiente;
    abrir();
    // The rows already read are kept (or not wanted): the new run passes over them.
    while (m_siguiente < leidas) {
        if (!m_consulta.next()) {
            if (m_consulta.lastError().type() != QSqlError::NoError)
                fallo(valorGrande(m_consulta.lastError().text()));
            throw EDatabaseError(T("Las filas de la consulta cambiaron mientras se leían: la consulta, leída de nuevo, "
                                   "terminó en la fila %1 de las %2 ya leídas")
                                     .arg(m_siguiente)
                                     .arg(leidas));
        }
        ++m_siguiente;
    }
}

QString TCursorConsulta::SentenciaDeCuenta(const QString &pStSentencia, const QString &pStMotor)
{
    const bool mssql = Trim(pStMotor).toUpper() == u"MSSQL";
    // The statement may end in a comment: the wrapping goes on lines of its own.
    return T("SELECT COUNT(*) FROM (\n%1\n) cnm_consulta")
        .arg(mssql ? TConsultaSegura::SinOrdenFinal(pStSentencia) : pStSentencia);
}

TCursorConsulta::~TCursorConsulta()
{
    m_registrada.reset();
    m_consulta.finish();
    m_consulta = QSqlQuery();
    if (m_conPlazo)
        sqlite3_progress_handler(SSqlCursor::SqliteDe(m_db), 0, nullptr, nullptr);
    if (!m_esSqlite && m_db.InTransaction()) {
        try {
            m_db.Rollback();
        } catch (const Exception &) {
            // the connection ends with the cursor anyway
        }
    }
}

void TCursorConsulta::protegido(const std::function<void()> &accion)
{
    if (!m_esSqlite) {
        accion();
        return;
    }
    m_db.ExecSQL(QStringLiteral("PRAGMA query_only = ON"));
    try {
        accion();
    } catch (...) {
        m_db.ExecSQL(QStringLiteral("PRAGMA query_only = OFF"));
        throw;
    }
    m_db.ExecSQL(QStringLiteral("PRAGMA query_only = OFF"));
}

QSqlQuery TCursorConsulta::ejecutar(const QString &pStSql, bool pBoFilaAFila)
{
    QSqlQuery q;
    try {
        protegido([&] { autorizado([&] { q = pBoFilaAFila ? m_db.ExecuteFilaAFila(pStSql, m_params) : m_db.Execute(pStSql, m_params); }); });
    } catch (Exception &e) {
        e.setMessage(valorGrande(e.message()));
        throw;
    }
    return q;
}

QString TCursorConsulta::valorGrande(const QString &pStMensaje) const
{
    return m_esSqlite && EsValorGrandeSqlite(pStMensaje) ? ValorGrandeSqlite(SSqlCursor::SqliteDe(m_db)) : pStMensaje;
}

void TCursorConsulta::autorizado(const std::function<void()> &accion)
{
    if (!m_esSqlite) {
        accion();
        return;
    }
    const TLecturaAutorizada guardia(m_db, PermisosProveedores());
    try {
        accion();
    } catch (Exception &e) {
        e.setMessage(guardia.Explicar(e.message()));
        throw;
    }
}

QList<TFieldDef> TCursorConsulta::FieldDefs() const { return m_unaPasada ? m_unaPasada->FieldDefs() : m_campos; }

qint64 TCursorConsulta::RecordCount() const { return m_unaPasada ? m_unaPasada->RecordCount() : m_total; }

void TCursorConsulta::abrir()
{
    // A query ends its prepared statement when it goes, so the old one goes
    // before the new one runs (on PostgreSQL that would cut the new one short).
    m_consulta = QSqlQuery();
    const bool pg = Trim(m_db.DriverName()).toUpper() == u"PG";
    if (pg) {
        // The rows come from the server as they are read; a run left midway was cancelled, and its
        // transaction goes on from before it, in the same snapshot.
        m_db.ExecSQL(m_corridas == 0 ? QStringLiteral("SAVEPOINT cnm_filas") : QStringLiteral("ROLLBACK TO SAVEPOINT cnm_filas"));
    }
    ++m_corridas;
    m_consulta = ejecutar(m_sql, pg);
    m_siguiente = 0;
    m_agotada = false;
    m_suspendida = false;
}

void TCursorConsulta::SoloHaciaAdelante() { m_leidas.reset(); }

bool TCursorConsulta::ReadRaw(qint64 firstRow, int maxRows, const TLectorCrudo &fila)
{
    return m_unaPasada && m_unaPasada->ReadRaw(firstRow, maxRows, fila);
}

QList<QList<Variant>> TCursorConsulta::FetchRows(qint64 firstRow, int maxRows)
{
    if (m_unaPasada)
        return m_unaPasada->FetchRows(firstRow, maxRows);
    QList<QList<Variant>> filas;
    if (firstRow < 0 || maxRows <= 0 || firstRow >= m_total)
        return filas;
    if (firstRow < m_siguiente) {
        if (!m_leidas) {
            abrir();
        } else {
            filas = m_leidas->FetchRows(firstRow, int(std::min<qint64>(maxRows, m_siguiente - firstRow)));
            if (filas.size() == maxRows)
                return filas;
        }
    }
    // A statement that fails midway (stopped at its deadline, a lost connection) ends no rows early: it raises.
    const auto avanzar = [this] {
        if (m_consulta.next())
            return true;
        if (m_consulta.lastError().type() != QSqlError::NoError)
            fallo(valorGrande(m_consulta.lastError().text()));
        m_agotada = true;
        return false;
    };
    const auto siguiente = [&](QList<Variant> &fila) {
        if (!avanzar())
            return false;
        FromSqlRow(m_consulta, m_campos, fila);
        if (m_tope > 0 && m_esSqlite) {
            // SQLite refuses each value past the bound; together they may still pass it. A text's
            // UTF-8 takes at most three bytes a unit: only a row near the bound is measured exactly.
            qint64 cota = 0;
            for (const Variant &v : fila)
                cota += v.textIf() ? 3 * v.textIf()->size() : 8;
            if (cota > m_tope) {
                qint64 bytes = 0;
                for (const Variant &v : fila)
                    bytes += BytesDeValor(v);
                if (bytes > m_tope)
                    throw EDatabaseError(FilaDemasiadoGrande(bytes, m_tope));
            }
        }
        // Rows passed over are kept too: a later read of them needs no new run.
        if (m_leidas)
            m_leidas->Agregar(fila);
        ++m_siguiente;
        return true;
    };
    if (m_suspendida && !m_agotada && m_siguiente < firstRow + maxRows)
        reanudar();
    QList<Variant> fila;
    while (!m_agotada && m_siguiente < firstRow) {
        if (m_leidas)
            siguiente(fila);
        else if (avanzar())
            ++m_siguiente;
    }
    while (!m_agotada && filas.size() < maxRows) {
        if (!siguiente(fila))
            break;
        filas << fila;
    }
    return filas;
}
