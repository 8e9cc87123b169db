/*
 * Reads the grouping in parts on PostgreSQL and compares it with the whole statement, inside a
 * read-only, repeatable read transaction under the providers' role. The fixture loads the
 * movements and opens a second connection, whose writes commit apart from the transaction being
 * tested. Each test prepares its data, begins the transaction and reads the whole statement, which
 * fixes the snapshot, before asking for the parts. The heartbeat callback is where other sessions
 * step in: to commit changes, to queue for a table lock, or to end the parts' sessions. Without a
 * PostgreSQL server the tests are skipped.
 */
#include "common/basedeprueba.h"
#include "lecturaenpartes.h"
#include "common/servidordeprueba.h"

#include "db/bdesquema.h"
#include "db/bdpostgres.h"
#include "db/sentenciaagrupada.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/sentenciapg.h"
#include "platform/sql/ssqlcursor.h"
#include "server/agrupacionparalela.h"

#include <QSqlQuery>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace rtl;

namespace {

QString Agrupada(const QString &pStDonde) { return JoinLines(TSentenciaAgrupada::Lineas(pStDonde)); }

/// The grouping read in parts on PostgreSQL, inside the transaction a provider's read opens:
/// repeatable read, as the providers' role.
class LecturaParalelaPg : public testing::Test
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp here, so the database is not opened and m_otra stays null.
        // TearDown still runs and has to cope with that.
        if (!m_base.Disponible())
            GTEST_SKIP() << "sin CNM_PRUEBA_PG";
        Db().Open();
        QSqlDatabase c = Db().Connection();
        TBdEsquema::Crear(c);
        prueba::DarRolProveedores(c);
        Db().ExecSQL(QStringLiteral(
            "INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, CCO_RELA, VAL_TRAN, NAT_TRAN, COD_TERC, NRO_DOCU, OBS_ERVA) "
            "SELECT 1, CASE WHEN N % 7 = 0 THEN TIMESTAMP '2022-02-28' ELSE TIMESTAMP '2022-03-31' END, "
            "'51' || (N % 83) || CASE WHEN N % 5 = 0 THEN '  ' ELSE '' END, CASE WHEN N % 3 = 0 THEN 'P' ELSE 'N' END, "
            "'CC' || (N % 4), (N % 97) / 4.0, CASE WHEN N % 2 = 0 THEN 'D' ELSE 'C' END, 800000 + N % 13, "
            "CASE WHEN N % 9 = 0 THEN NULL ELSE 'DOC' || (N % 3) END, 'NÓMINA ' || (N % 6) FROM generate_series(0, 5999) N"));
        // Gives the planner fresh statistics after the bulk insert. VACUUM cannot run inside a
        // transaction block, so it comes before any test begins one.
        Db().ExecSQL(QStringLiteral("VACUUM ANALYZE NM_NCMOV"));
        m_params.CreateParam(TFieldType::ftDateTime, QStringLiteral("FECPROC")).SetValue(Variant::fromDate(EncodeDate(2022, 3, 31)));
        // As the server adds it for the session's company.
        m_params.CreateParam(TFieldType::ftSmallint, QStringLiteral("CNM_EMPRESA")).SetValue(qint16(1));
        TAgrupacionParalela::SetPartes(4);
        TAgrupacionParalela::SetMinimo(0);
        // A separate session, because the tested one sits in a read-only transaction and cannot
        // commit changes or see those of others.
        m_otra = m_base.NuevaConexion();
        m_otra->Open();
    }
    void TearDown() override
    {
        TAgrupacionParalela::SetPartes(0);
        TAgrupacionParalela::SetMinimo(20000);
        // A failed assertion can leave a test with its transaction open. Availability is checked
        // first because after a skip the connection was never opened.
        if (m_base.Disponible() && Db().InTransaction())
            Db().Rollback();
    }

    SDatabase &Db() { return m_base.Db(); }

    // PostgreSQL accepts the isolation level only before the first query of the transaction, so it
    // is set straight after the start. SET LOCAL makes the role end with the transaction, and
    // until then this connection can only read.
    void Empezar()
    {
        Db().StartTransaction();
        Db().ExecSQL(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        Db().ExecSQL(QStringLiteral("SET LOCAL ROLE %1").arg(TBdPostgres::RolProveedores()));
    }

    // Counts on the second connection, outside the tested snapshot, so repeated calls follow what
    // other sessions do. The argument starts at FROM; -1 stands for no row.
    qint64 Contar(const QString &pStDesde)
    {
        TParams p;
        QSqlQuery q = m_otra->Execute(QStringLiteral("SELECT count(*) ") + pStDesde, p);
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    static QList<QList<Variant>> Filas(SSqlCursor &c) { return prueba::TodasLasFilas(c); }

    prueba::BaseDePrueba m_base{QStringLiteral("PG")};
    // Declared after m_base, so it is destroyed before it and the extra connection is gone when
    // the test database is given up.
    std::unique_ptr<SDatabase> m_otra;
    TParams m_params;
};

struct CasoParaleloPg
{
    const char *nombre;
    const char *donde;
    const char *antes; ///< run before the read, on another connection
    bool enPartes;
};

class LecturaParalelaPgPorCondicion : public LecturaParalelaPg, public testing::WithParamInterface<CasoParaleloPg>
{
};

// The parts, one after another, give the rows of the statement read whole.
TEST_P(LecturaParalelaPgPorCondicion, DaLasMismasFilasQueLaSentenciaEntera)
{
    // An empty text means no change. The change is committed before the transaction begins, since
    // its snapshot would hide a later one from the reads.
    if (*GetParam().antes)
        m_otra->ExecSQL(QString::fromUtf8(GetParam().antes));
    const QString sql = Agrupada(QString::fromUtf8(GetParam().donde));
    Empezar();
    SSqlCursor entera(Db(), sql, m_params);
    std::unique_ptr<SSqlCursor> partes = TAgrupacionParalela::Leer(Db(), sql, m_params, {});
    if (!GetParam().enPartes) {
        EXPECT_FALSE(partes);
        return;
    }
    ASSERT_TRUE(partes) << "read in parts";
    prueba::EsperarLaMismaLectura(*partes, entera);
}

// The date alone is enough while all the movements belong to company 1. Moving those with COD_TERC
// 800003, which are the N with N % 13 = 3, to company 2 makes the same condition span two
// companies, and it is then read whole. Null accounts in those rows have the same effect.
INSTANTIATE_TEST_SUITE_P(
    Casos, LecturaParalelaPgPorCondicion,
    testing::Values(CasoParaleloPg{"LaFechaDelGenerador", "WHERE FEC_PROC = :FECPROC", "", true},
                    CasoParaleloPg{"LaEmpresaYLaFecha", "WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC", "", true},
                    CasoParaleloPg{"LaEmpresaDeLaSesion", "WHERE COD_EMPR = :CNM_EMPRESA AND FEC_PROC = :FECPROC", "", true},
                    CasoParaleloPg{"OtraCondicionYUnComentarioAlFinal", "WHERE FEC_PROC = :FECPROC AND NAT_TRAN = 'D' -- débitos", "", true},
                    CasoParaleloPg{"DosEmpresasSeLeenEnteras", "WHERE FEC_PROC = :FECPROC",
                                   "UPDATE NM_NCMOV SET COD_EMPR = 2 WHERE COD_TERC = 800003", false},
                    CasoParaleloPg{"UnaCuentaNulaSeLeeEntera", "WHERE FEC_PROC = :FECPROC",
                                   "UPDATE NM_NCMOV SET COD_CUEN = NULL WHERE COD_TERC = 800003", false},
                    CasoParaleloPg{"SinCondicionNoHayRangos", "", "", false}),
    [](const testing::TestParamInfo<CasoParaleloPg> &i) { return std::string(i.param.nombre); });

// A commit after the read started, before the parts connect, is seen by none of them.
TEST_F(LecturaParalelaPg, LasPartesVenLosDatosDeLaLecturaQueLasPide)
{
    const QString sql = Agrupada(QStringLiteral("WHERE FEC_PROC = :FECPROC"));
    Empezar();
    // The first query of a repeatable read transaction takes its snapshot, so this read must come
    // before the heartbeat writes.
    SSqlCursor entera(Db(), sql, m_params);
    bool escrito = false;
    const SSqlCursor::TLatido latido = [&] {
        if (!escrito) {
            escrito = true;
            // Raises every amount, while the insert below adds 50 accounts on the selected date. A
            // part with a later snapshot would therefore show different sums as well as extra
            // groups.
            m_otra->ExecSQL(QStringLiteral("UPDATE NM_NCMOV SET VAL_TRAN = VAL_TRAN + 1000"));
            m_otra->ExecSQL(QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, VAL_TRAN) "
                                           "SELECT 1, TIMESTAMP '2022-03-31', 'NUEVA' || N, 'N', 1 FROM generate_series(1, 50) N"));
        }
        return true;
    };
    std::unique_ptr<SSqlCursor> partes = TAgrupacionParalela::Leer(Db(), sql, m_params, latido);
    // Without a heartbeat nothing would have been written and the comparison would prove nothing.
    ASSERT_TRUE(escrito);
    ASSERT_TRUE(partes) << "read in parts";
    EXPECT_EQ(partes->RecordCount(), entera.RecordCount());
    EXPECT_EQ(Filas(*partes), Filas(entera));
    EXPECT_EQ(Contar(QStringLiteral("FROM NM_NCMOV WHERE COD_CUEN LIKE 'NUEVA%'")), 50) << "the writer committed";
}

// While another session waits to lock the table, the parts wait behind it: the heartbeat then
// either stops the read or has the parts' connections cut.
struct CasoEspera
{
    const char *nombre;
    bool cortar; ///< the parts' server sessions end instead of a stop
};

class LecturaParalelaPgEnEspera : public LecturaParalelaPg, public testing::WithParamInterface<CasoEspera>
{
};

// The tested transaction holds a read lock, another session queues for an exclusive one, and the
// parts' own lock requests then line up behind it. Nothing in that queue can move until the read
// ends, so only the heartbeat can get it out.
TEST_P(LecturaParalelaPgEnEspera, LasPartesTerminanSinColgarse)
{
    const QString sql = Agrupada(QStringLiteral("WHERE FEC_PROC = :FECPROC"));
    std::unique_ptr<SDatabase> bloqueo = m_base.NuevaConexion();
    bloqueo->Open();
    PGconn *b = ConexionPg(bloqueo->Connection());
    ASSERT_TRUE(b);
    // The parts of this read are the sessions that wait behind that one (other tests run beside).
    const QString enEspera = QStringLiteral("FROM pg_stat_activity WHERE %1 = ANY(pg_blocking_pids(pid)) AND query LIKE '%(TIP_CONT, COD_CUEN) %'")
                                 .arg(PQbackendPID(b));
    // Collects the process ids of the waiting parts, so that the end of the test can check that
    // those sessions are gone.
    QStringList vistas;
    Empezar();
    SSqlCursor entera(Db(), sql, m_params); // the read holds the table from here
    // Bounds the waits, so that a part that never shows up ends in a failed expectation and not in
    // an endless loop.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool pedido = false, visto = false;
    const SSqlCursor::TLatido latido = [&] {
        if (!pedido) {
            pedido = true;
            // Sent without waiting for the answer: the lock is granted only after the tested
            // transaction ends, and that happens further down in this test.
            EXPECT_TRUE(PQsendQuery(b, "BEGIN; LOCK TABLE NM_NCMOV IN ACCESS EXCLUSIVE MODE"));
            // Waits until the server shows the request as queued. If the parts started sooner they
            // would get their locks and never wait.
            while (Contar(QStringLiteral("FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND pid = %1").arg(PQbackendPID(b))) < 1 &&
                   std::chrono::steady_clock::now() < limite)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return true;
        }
        TParams p;
        QSqlQuery q = m_otra->Execute(QStringLiteral("SELECT pid::text ") + enEspera, p);
        while (q.next())
            vistas << q.value(0).toString();
        // No part is waiting yet, so the read goes on until the time limit, when false stops it.
        if (vistas.isEmpty())
            return std::chrono::steady_clock::now() < limite;
        visto = true;
        if (!GetParam().cortar)
            return false;
        // Ends the parts' sessions from outside and answers true, so the failure must come from
        // the lost connections and not from a requested stop.
        m_otra->Execute(QStringLiteral("SELECT pg_terminate_backend(pid) ") + enEspera, p);
        return true;
    };
    bool detenida = false;
    QString fallo;
    try {
        TAgrupacionParalela::Leer(Db(), sql, m_params, latido);
    } catch (const EConsultaDetenida &) {
        detenida = true;
    } catch (const EDatabaseError &e) {
        fallo = e.message();
    }
    EXPECT_TRUE(visto) << "the parts waited for the lock";
    if (GetParam().cortar) {
        EXPECT_FALSE(detenida);
        EXPECT_TRUE(fallo.contains(u"Se perdió la conexión con la base de datos")) << "a lost part fails the read: " << fallo.toStdString();
    } else {
        EXPECT_TRUE(detenida);
    }
    // Ends the read lock that the exclusive request waits for. Collecting the results of that
    // request before this would block for good.
    Db().Rollback();
    // The lock is had once the read ends; then it goes.
    while (PGresult *r = PQgetResult(b))
        PQclear(r);
    PQclear(PQexec(b, "ROLLBACK"));
    // With no ids seen the list is 0, because an empty IN () is a syntax error and no session has
    // process id 0.
    const QString quedan = QStringLiteral("FROM pg_stat_activity WHERE pid IN (%1)").arg(vistas.isEmpty() ? u"0"_qs : vistas.join(u','));
    // A server session may outlive its connection by a moment, so its disappearance is polled, up
    // to ten seconds past the common limit.
    while (Contar(quedan) > 0 && std::chrono::steady_clock::now() < limite + std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Contar(quedan), 0) << "no part is left on the server";
}

INSTANTIATE_TEST_SUITE_P(Casos, LecturaParalelaPgEnEspera,
                         testing::Values(CasoEspera{"UnaParadaLasDetiene", false}, CasoEspera{"UnaConexionPerdidaFallaLaLectura", true}),
                         [](const testing::TestParamInfo<CasoEspera> &i) { return std::string(i.param.nombre); });

} // namespace
