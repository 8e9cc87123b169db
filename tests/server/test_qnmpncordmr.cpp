/*
 * Exercises a database server module end to end, through its remote connection and directly
 * through its provider cursors, on SQLite and PostgreSQL. The fixture seeds rows over its own
 * database handle, sends requests through named client datasets or remote calls, then reads the
 * tables back over that handle to compare. Most tests take a baseline first, a count or a full
 * dump of the tables, so a refused request must leave it unchanged. Company 1 and user ADMIN are
 * the session's identity throughout, and rows of other companies or users are planted to show up
 * if the server let them through.
 */
#include "common/impresion.h"
#include "common/servidordeprueba.h"

#include "db/bdesquema.h"
#include "db/demo/bddemo.h"
#include "db/sentenciaagrupada.h"
#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/sdcomconnection.h"
#include "server/cursorconsulta.h"
#include "server/qnmpncordmr.h"

#include <QSqlQuery>
#include <QScopeGuard>
#include <QSqlRecord>

#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace rtl;
using F = TFieldType;

namespace {

// The grouped provider takes this one shape of text. Tests that need a variation edit a copy, for
// example by adding a company condition after WHERE to work out the expected count, or by
// appending LIMIT 1 to have it refused.
const QString SentenciaAgrupada = JoinLines(TSentenciaAgrupada::Lineas(u"WHERE FEC_PROC = :FECPROC"_qs));

TDateTime Fecha(int a, int m, int d) { return EncodeDate(a, m, d); }

// Holds the datasets a test opens and the helpers that seed, read and compare the tables. Expected
// values come from Db(), past the providers, so a provider is not checked against itself.
class Servidor : public prueba::PruebaConServidor
{
protected:
    void SetUp() override
    {
        // The base set-up may mark the test as skipped, and that ends only the base method.
        // Without the check below, this one would go on to touch a connection that was not
        // prepared.
        prueba::PruebaConServidor::SetUp();
        if (IsSkipped())
            return;
        conexion.SetName(u"DCOMCnction"_qs);
    }

    void TearDown() override
    {
        // The datasets keep a pointer to the connection and may still be open, so they go before
        // the base class takes down what they use.
        conjuntos.clear();
        prueba::PruebaConServidor::TearDown();
    }

    // Returns the first column of the first row as an integer; a NULL there reads as 0. A query
    // without rows fails the test but does not stop it, because the fatal gtest assertions need a
    // function that returns void.
    qint64 Escalar(const QString &sql, const TParams &params = {})
    {
        // Execute takes its parameters by non-const reference, so the caller's const list is
        // copied first.
        TParams p = params;
        QSqlQuery q = Db().Execute(sql, p);
        EXPECT_TRUE(q.next()) << sql.toStdString();
        return q.value(0).toLongLong();
    }

    /// Rows of every table, to see that nothing changed.
    QList<qint64> Huella()
    {
        QList<qint64> r;
        for (const QString &t : TBdEsquema::Tablas())
            r << Escalar(T("SELECT COUNT(*) FROM %1").arg(t));
        // Row counts alone miss an UPDATE. This extra count moves if amounts in NM_NCMOV are set
        // to zero while the number of rows stays the same.
        r << Escalar(u"SELECT COUNT(*) FROM NM_NCMOV WHERE VAL_TRAN = 0"_qs);
        return r;
    }

    /// Every row of every table, access tables and their hashes included.
    QString Contenido()
    {
        QString r;
        for (const QString &t : TBdEsquema::Tablas()) {
            TParams ninguno;
            QSqlQuery q = Db().Execute(T("SELECT * FROM %1").arg(t), ninguno);
            QStringList filas;
            while (q.next()) {
                QStringList f;
                for (int i = 0; i < q.record().count(); ++i)
                    f << q.value(i).toString();
                filas << f.join(u'|');
            }
            // The SELECT has no ORDER BY, so the engine may return the same rows in another order
            // next time. Sorting the joined lines makes two dumps equal whenever their rows are.
            filas.sort();
            r += t + u'\n' + filas.join(u'\n') + u'\n';
        }
        if (Base().EsPg()) {
            // Who may do what: the grants on the schema's tables and the roles with their memberships.
            TParams ninguno;
            // Both queries return one text column, already joined and sorted, so the loop below
            // can append the lines as they come and two dumps stay comparable.
            for (const char *sql : {"SELECT grantee || ' ' || table_name || ' ' || privilege_type FROM information_schema.role_table_grants "
                                    "WHERE table_schema = current_schema() ORDER BY 1",
                                    "SELECT r.rolname || ' ' || m.rolname FROM pg_auth_members a JOIN pg_roles r ON r.oid = a.roleid "
                                    "JOIN pg_roles m ON m.oid = a.member ORDER BY 1"}) {
                QSqlQuery q = Db().Execute(QString::fromUtf8(sql), ninguno);
                while (q.next())
                    r += q.value(0).toString() + u'\n';
            }
        }
        return r;
    }

    // Builds a dataset bound to the remote connection but leaves it closed, so the caller can
    // still set the packet size before Open. The fixture owns it: the reference stays good until
    // TearDown, even after later calls.
    SClientDataSet &Conjunto(const QString &proveedor, const QString &texto, const TParams &params = {})
    {
        auto ds = std::make_unique<SClientDataSet>();
        ds->SetName(u"QryPrueba"_qs);
        ds->SetProviderName(proveedor);
        ds->SetRemoteServer(&conexion);
        ds->SetCommandText(texto);
        ds->Params() = params;
        // The vector holds pointers, so when it grows it moves those and not the datasets, and
        // references handed out earlier stay valid.
        conjuntos.push_back(std::move(ds));
        return *conjuntos.back();
    }

    // The parameter is named FECPROC, as in the statements that filter by process date, so one
    // list serves both the provider's text and the direct query that gives the expected figure.
    static TParams ParamFecha(TDateTime f)
    {
        TParams p;
        p.CreateParam(F::ftDateTime, u"FECPROC"_qs).SetValue(Variant::fromDate(f));
        return p;
    }

    // Adds n log lines for company 1 and user ADMIN under the given session and program. RMT_ERRO
    // is left out of the column list, so its value comes from the database; the order of the log
    // is later checked on it.
    void InsertarDloge(qint32 sesion, const QString &programa, int n)
    {
        for (int i = 0; i < n; ++i) {
            TParams p;
            p.CreateParam(F::ftInteger, u"S"_qs).SetValue(sesion);
            p.CreateParam(F::ftString, u"P"_qs).SetValue(programa);
            p.CreateParam(F::ftString, u"T"_qs).SetValue(T("error %1 de %2").arg(i).arg(programa));
            // Bound once and used twice in the statement, for ACT_HORA and for FEC_PROC.
            p.CreateParam(F::ftDateTime, u"H"_qs).SetValue(Variant::fromDate(Fecha(2022, 1, 31)));
            Db().ExecSQL(u"INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
                         "FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ADMIN', :H, 'A', 1, :S, 'ADMIN', :P, :H, 0, :T)"_qs,
                         p);
        }
    }

    // Sends one EjecutarSQL request: datos holds the statement first and its values after it, in
    // the order of its parameters. Returns the server's code, which these tests expect to be 0
    // when done, 1 when the row or request is refused and 2 when the whole transaction is lost.
    qint32 Ejecutar(const QList<Variant> &datos, QString &mensaje)
    {
        // The third argument comes back with the message. It starts with a marker text, so a
        // server that left it alone would not look like one that answered with an empty message.
        QList<Variant> args{Variant(datos), Variant(), Variant(u"sin tocar"_qs)};
        const Variant r = conexion.Call(u"EjecutarSQL"_qs, args);
        mensaje = VarToStr(args[2]);
        return r.toInteger();
    }

    std::vector<std::unique_ptr<SClientDataSet>> conjuntos;
};

CNM_INSTANCIAR_POR_MOTOR(Servidor);

TEST_P(Servidor, LosProveedoresSirvenFilasYCuentas)
{
    // Session 7 gets 3 + 2 = 5 lines and session 8 gets one. The log cases below therefore expect
    // 5 for the session and 3 for one program of it, and a filter that ignored the session would
    // give 6 or 4.
    InsertarDloge(7, u"QNmPncor"_qs, 3);
    InsertarDloge(7, u"OTRO"_qs, 2);
    InsertarDloge(8, u"QNmPncor"_qs, 1);
    const TDateTime enero = Fecha(2022, 1, 31);
    const qint64 movEnero = Escalar(u"SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC"_qs, ParamFecha(enero));
    // With packets of 7 rows, more than 10 rows means the walk has to cross at least one packet
    // border.
    ASSERT_GT(movEnero, 10);
    TParams empresa;
    empresa.CreateParam(F::ftSmallint, u"PSM_COD_EMPR"_qs).SetValue(qint16(1));
    TParams dloge = empresa;
    dloge.CreateParam(F::ftInteger, u"PIN_RMT_LOGP"_qs).SetValue(qint32(7));
    TParams dlogePrograma = dloge;
    // Written in lower case while the rows hold mixed case, so the 3 expected rows are found only
    // if the comparison ignores case.
    dlogePrograma.CreateParam(F::ftString, u"PST_COD_PROG"_qs).SetValue(u"qnmpncor"_qs);
    TParams dlogeProgramaNulo = dloge;
    // Created without a value: the parameter is present but null, which must mean no filter on the
    // program and so give all 5 lines of the session.
    dlogeProgramaNulo.CreateParam(F::ftString, u"PST_COD_PROG"_qs);
    TParams empresa1;
    empresa1.CreateParam(F::ftInteger, u"PCODEMPR"_qs).SetValue(qint32(1));

    struct Caso
    {
        const char *nombre;
        QString proveedor, texto;
        TParams params;
        qint64 filas;
    };
    // The expected counts are taken here, before any dataset opens. Those for NM_NCMOV name
    // company 1 outright although the texts sent do not, since the server is to add that
    // condition. The order matters: the fifth entry is read again further down as casos[4].
    const std::vector<Caso> casos = {
        {"seleccion", u"DtsPNmNcmov"_qs, u"SELECT * \nFROM NM_NCMOV\nWHERE FEC_PROC = :FECPROC\n"_qs, ParamFecha(enero), movEnero},
        {"seleccion con condiciones", u"DtsPNmNcmov"_qs,
         u"SELECT * \nFROM NM_NCMOV\nWHERE FEC_PROC = :FECPROC AND NAT_TRAN = 'D'\n"_qs, ParamFecha(enero),
         Escalar(u"SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC AND NAT_TRAN = 'D'"_qs, ParamFecha(enero))},
        {"agrupado", u"DtsPMovAgrupado"_qs, SentenciaAgrupada, ParamFecha(enero),
         Escalar(T("SELECT COUNT(*) FROM (%1) G").arg(QString(SentenciaAgrupada).replace(u"WHERE "_qs, u"WHERE COD_EMPR = 1 AND "_qs)),
                 ParamFecha(enero))},
        {"temporal", u"DtsPTemporal"_qs, u"select * from gn_paise"_qs, {}, Escalar(u"SELECT COUNT(*) FROM gn_paise"_qs)},
        {"borrador", u"DtsPCdsTemporal"_qs,
         u"SELECT MAX(NUM_PROC) AS NUM_PROC \nFROM   NM_PNCOR \nWHERE  COD_EMPR = :PCODEMPR \n"_qs, empresa1, 1},
        {"empresa", u"DtsGnEmpre"_qs, {}, empresa, 1},
        {"log de una sesion", u"DtsPGnDloge"_qs, {}, dloge, 5},
        {"log de un programa", u"DtsPGnDloge"_qs, {}, dlogePrograma, 3},
        {"programa nulo no filtra", u"DtsPGnDloge"_qs, {}, dlogeProgramaNulo, 5},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        SClientDataSet &ds = Conjunto(c.proveedor, c.texto, c.params);
        // Small packets force several trips for the larger results, so the count, the walk and the
        // limit on rows held are checked across packet borders.
        ds.SetPacketRecords(7);
        ASSERT_NO_THROW(ds.Open());
        EXPECT_EQ(ds.RecordCount(), c.filas);
        qint64 vistas = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            ++vistas;
        EXPECT_EQ(vistas, c.filas);
        // The client may keep at most PacketsHeld packets, so after a full walk the rows in memory
        // are bounded by that number times 7, however long the result is.
        EXPECT_LE(ds.RowsHeld(), SClientDataSet::PacketsHeld * 7);
    }
    SClientDataSet &emp = Conjunto(u"DtsGnEmpre"_qs, {}, empresa);
    emp.Open();
    EXPECT_EQ(Trim(emp.FieldByName(u"NOM_EMPR"_qs).AsString()), u"CORVENA"_qs);
    EXPECT_FALSE(emp.FieldByName(u"BMP_REPO"_qs).IsNull());

    SClientDataSet &log = Conjunto(u"DtsPGnDloge"_qs, {}, dloge);
    log.Open();
    // Starts below any expected number, and the comparison is strict, so a repeated RMT_ERRO fails
    // as well as one out of order.
    qint64 anterior = -1;
    for (log.First(); !log.Eof(); log.Next()) {
        const qint64 n = log.FieldByName(u"RMT_ERRO"_qs).AsLargeInt();
        EXPECT_GT(n, anterior) << "ordered by RMT_ERRO";
        anterior = n;
    }

    // MAX without GROUP BY gives one row even when nothing matches. That is why this case expects
    // a count of 1 above and a null NUM_PROC here.
    SClientDataSet &nuevo = Conjunto(u"DtsPCdsTemporal"_qs, casos[4].texto, empresa1);
    nuevo.Open();
    EXPECT_TRUE(nuevo.FieldByName(u"NUM_PROC"_qs).IsNull()) << "no rows yet for the company";
}

TEST_P(Servidor, UnRecorridoHaciaAtrasLeeLasMismasFilas)
{
    // The grouping is read once into a spool; the selection runs again for rows behind the last read.
    const std::pair<QString, QString> pedidos[] = {
        {u"DtsPMovAgrupado"_qs, SentenciaAgrupada},
        {u"DtsPNmNcmov"_qs, u"SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC"_qs},
    };
    for (const auto &[proveedor, texto] : pedidos) {
        SCOPED_TRACE(proveedor.toStdString());
        SClientDataSet &ds = Conjunto(proveedor, texto, ParamFecha(Fecha(2022, 3, 31)));
        ds.SetPacketRecords(5);
        ds.Open();
        // More than 20 rows at 5 to a packet, so walking back from the last row has to pass
        // through at least five packets.
        ASSERT_GT(ds.RecordCount(), 4 * 5);
        QStringList adelante, atras;
        // Joins four columns that the grouping and the plain selection both return, so one
        // comparison serves the two providers. It reads the row the dataset stands on at the time
        // of the call.
        auto clave = [&] {
            return T("%1|%2|%3|%4").arg(ds.FieldByName(u"TIP_CONT"_qs).AsString(), ds.FieldByName(u"COD_CUEN"_qs).AsString(),
                                        ds.FieldByName(u"NAT_TRAN"_qs).AsString(), ds.FieldByName(u"VAL_TRAN"_qs).AsString());
        };
        for (ds.First(); !ds.Eof(); ds.Next())
            adelante << clave();
        for (ds.Last(); !ds.Bof(); ds.Prior())
            atras.prepend(clave());
        EXPECT_EQ(adelante, atras);
        EXPECT_EQ(adelante.size(), ds.RecordCount());
        ds.Close();
    }
}

// Rows behind the last read come again as they were; on PostgreSQL the run left midway stays open
// in its transaction and snapshot.
TEST_P(Servidor, UnaLecturaDejadaAMitadSeVuelveALeerDesdeElPrincipio)
{
    // The recursive query makes 50000 rows with VAL_TRAN running from 1 to 50000 on a date of
    // their own. The count check below would also notice any other row of company 1 on that date.
    Db().ExecSQL(u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN) "
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                 "SELECT 1, '2030-01-31 00:00:00', 'C', 'N', 'D', i FROM n"_qs);
    TSesionServidor sesion{1, u"ADMIN"_qs, std::nullopt, false};
    // The cursor is opened on the server object itself, without a client dataset, so the test
    // chooses exactly which rows are asked for and in what order.
    const std::unique_ptr<IProviderCursor> c = servidor->OpenProvider(
        sesion, u"DtsPNmNcmov"_qs, u"SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC"_qs, ParamFecha(Fecha(2030, 1, 31)), {});
    ASSERT_EQ(c->RecordCount(), 50000);
    const QList<QList<Variant>> primeras = c->FetchRows(0, 10);
    // Jumps past rows 10 to 99 and stops far from the end, leaving the read halfway before the
    // first return to row 0.
    ASSERT_EQ(c->FetchRows(100, 10).size(), 10);
    // The second round starts after a read that reached the end, so going back is tried both from
    // the middle and from a finished read.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        SCOPED_TRACE(vuelta);
        EXPECT_EQ(c->FetchRows(0, 10), primeras);
        // Rows count from 0, so from 49990 only 10 are left of the 20 asked for: a range over the
        // end comes back short and is no error.
        EXPECT_EQ(c->FetchRows(49990, 20).size(), 10);
    }
}

// Any range, forward or back, gives the rows of a read start to end, and the statement runs once:
// the rows read are kept, those passed over too.
TEST_P(Servidor, UnaLecturaHaciaAtrasNoVuelveACorrerLaSentencia)
{
    // Here the account differs in each row too, 'C1' to 'C3000', so a range shifted by a single
    // row cannot compare equal.
    Db().ExecSQL(u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN) "
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "SELECT 1, '2030-01-31 00:00:00', 'C' || i, 'N', 'D', i FROM n"_qs);
    TSesionServidor sesion{1, u"ADMIN"_qs, std::nullopt, false};
    const auto abrir = [&] {
        return servidor->OpenProvider(sesion, u"DtsPNmNcmov"_qs, u"SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC"_qs,
                                      ParamFecha(Fecha(2030, 1, 31)), {});
    };
    // One read from start to end is the reference for the ranges below. Its cursor is a temporary
    // and is gone by the end of this statement.
    const QList<QList<Variant>> todas = abrir()->FetchRows(0, 3000);
    ASSERT_EQ(todas.size(), 3000);
    const std::unique_ptr<IProviderCursor> c = abrir();
    // The number of runs is not reached through the provider interface, so the test needs the
    // concrete cursor. The pointer form of the cast gives null on another type, which the next
    // line turns into a clear failure.
    auto *cursor = dynamic_cast<TCursorConsulta *>(c.get());
    ASSERT_NE(cursor, nullptr);
    // desde, cuantas: a jump ahead, then back across packets, a range half read, the end and the start.
    const std::pair<int, int> rangos[] = {{2000, 10}, {1990, 10}, {0, 5}, {1500, 1000}, {2995, 10}, {100, 1}, {2999, 1}, {0, 3000}};
    // The expected slice is cut short in the same way as a fetch: from 2995, asking for 10 gives
    // the 5 rows 2995 to 2999. The range at 1500 spans rows 1500 to 2499, of which those up to
    // 2009 lie behind the furthest range asked for before it and the rest ahead.
    for (const auto &[desde, cuantas] : rangos) {
        SCOPED_TRACE(desde);
        EXPECT_EQ(c->FetchRows(desde, cuantas), todas.mid(desde, cuantas));
    }
    EXPECT_EQ(cursor->Corridas(), 1);

    // A reader that goes only forward keeps nothing: going back runs the statement again.
    const std::unique_ptr<IProviderCursor> adelante = abrir();
    // Set before the first fetch, so no row has been kept yet when the read starts.
    adelante->SoloHaciaAdelante();
    EXPECT_EQ(adelante->FetchRows(2000, 10), todas.mid(2000, 10));
    EXPECT_EQ(adelante->FetchRows(5, 10), todas.mid(5, 10));
    // One run for the jump to row 2000 and a second to get back to row 5. The reference cast
    // throws if the cursor is of another type, which also fails the test.
    EXPECT_EQ(dynamic_cast<TCursorConsulta &>(*adelante).Corridas(), 2);
}

TEST_P(Servidor, UnaSeleccionAbiertaNoImpideEscribirASuConexionTrasElCommitDeOtra)
{
    if (Base().EsPg())
        GTEST_SKIP() << "en PostgreSQL cada lectura tiene su propia conexión";
    // In WAL mode a reader does not block another connection's commit. With a rollback journal,
    // the selection left open below could hold up the write made from the second connection.
    Db().ExecSQL(u"PRAGMA journal_mode = WAL"_qs);
    Db().ExecSQL(u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN) "
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "SELECT 1, '2030-01-31 00:00:00', 'C' || i, 'N', 'D', i FROM n"_qs);
    TSesionServidor sesion{1, u"ADMIN"_qs, std::nullopt, false};
    const auto abrir = [&] {
        return servidor->OpenProvider(sesion, u"DtsPNmNcmov"_qs, u"SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC"_qs,
                                      ParamFecha(Fecha(2030, 1, 31)), {});
    };
    const QList<QList<Variant>> todas = abrir()->FetchRows(0, 3000);
    const std::unique_ptr<IProviderCursor> c = abrir();
    // Stops after 100 of 3000 rows, so the statement is still running, with its snapshot held,
    // when the writes come.
    ASSERT_EQ(c->FetchRows(0, 100), todas.mid(0, 100));
    // Another process's commit makes the open read's snapshot stale: it could not become a write.
    Base().NuevaConexion()->ExecSQL(u"UPDATE GN_EMPRE SET NOM_EMPR = NOM_EMPR"_qs);
    // SQLite refuses to turn a read transaction into a write one once its snapshot is out of date.
    // The write on the shared connection can go through only if the open selection has let go of
    // its snapshot first.
    Db().StartWriteTransaction();
    Db().ExecSQL(u"UPDATE GN_EMPRE SET NOM_EMPR = NOM_EMPR"_qs);
    Db().Commit();
    // The selection reads on from where it was, and back among the rows it kept.
    EXPECT_EQ(c->FetchRows(100, 2900), todas.mid(100));
    EXPECT_EQ(c->FetchRows(0, 10), todas.mid(0, 10));
    // The second run is the one that carries the selection on after the write. Reading rows 0 to 9
    // again must not add a third, since they come from the kept rows.
    EXPECT_EQ(dynamic_cast<TCursorConsulta &>(*c).Corridas(), 2);
}

// Texts that are not the module's statements, among them the known ways around a
// checker of SQL: none reaches the database, on any provider.
TEST_P(Servidor, UnTextoQueNoEsDelModuloSeRechazaSinCambiarNada)
{
    // Gives the access tables rows of two users, so the full dump taken next covers them and a
    // change to either would be noticed.
    Db().ExecSQL(u"INSERT INTO GN_USUAR (COD_USUA, HSH_CLAV) VALUES ('ADMIN', '$argon2id$v=19$m=65536,t=2,p=1$uno'), "
                 "('OTRO', '$argon2id$v=19$m=65536,t=2,p=1$otro')"_qs);
    Db().ExecSQL(u"INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES ('ADMIN', 1), ('OTRO', 2)"_qs);
    const QString antes = Contenido();
    const TParams fecha = ParamFecha(Fecha(2022, 1, 31));
    const QString seleccion = u"SELECT * \nFROM NM_NCMOV\nWHERE FEC_PROC = :FECPROC"_qs;
    // motivo is a fragment of the message the server must give. Checking it keeps a text from
    // passing the test because it was refused for some other reason.
    struct Caso
    {
        QString proveedor, texto;
        const char *motivo;
    };
    // Positions in the messages count characters from 1, line breaks included. The accepted
    // selection is 10 + 14 + 25 = 49 characters long, so in the text with OR the blank is number
    // 50 and OR starts at 51. Changing the blanks or line breaks of the base text means working
    // these numbers out again.
    const std::vector<Caso> casos = {
        {u"DtsPNmNcmov"_qs, u"DELETE FROM NM_NCMOV"_qs, "se esperaba «SELECT» en la posición 1 y hay «DELETE»"},
        {u"DtsPMovAgrupado"_qs, u"UPDATE NM_NCMOV SET VAL_TRAN = 0"_qs, "se esperaba «SELECT»"},
        {u"DtsPTemporal"_qs, u"DROP TABLE NM_NCMOV"_qs, "no es la lista de empresas"},
        {u"DtsPCdsTemporal"_qs, u"PRAGMA query_only = OFF"_qs, "se esperaba «SELECT»"},
        {u"DtsPError"_qs, u"SELECT * FROM NM_NCMOV"_qs, "no ejecuta consultas"},
        {u"DtsPNmPncorIns"_qs, TQNmPncorDmr::SentenciasEjecutables().first(), "no ejecuta consultas"},
        {u"DtsPNmNcmov"_qs, seleccion + u"; DELETE FROM NM_NCMOV"_qs, "«;» en la posición"},
        {u"DtsPNmNcmov"_qs, u"WITH D AS (DELETE FROM NM_NCMOV RETURNING *) SELECT * FROM D"_qs, "hay «WITH»"},
        {u"DtsPNmNcmov"_qs, u"  "_qs, "falta el texto de la consulta"},
        {u"DtsGnEmpre"_qs, u"SELECT * FROM GN_EMPRE"_qs, "usa su propia sentencia"},
        // A comment ended by a carriage return, as PostgreSQL ends it.
        {u"DtsPNmNcmov"_qs, seleccion + u" --\r; DELETE FROM NM_NCMOV WHERE COD_EMPR = 2"_qs, "«-» en la posición"},
        // Nested comments, which PostgreSQL ends at the outer */.
        {u"DtsPNmNcmov"_qs, seleccion + u" /* /* */ ; DELETE FROM NM_NCMOV; /* */"_qs, "«/» en la posición"},
        // A COMMIT that would leave the read-only transaction of the count.
        {u"DtsPNmNcmov"_qs, seleccion + u") x; COMMIT; DELETE FROM NM_NCMOV; SELECT * FROM (SELECT 1"_qs, "«;» en la posición"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND 1 = (SELECT COUNT(*) FROM GN_USUAR)"_qs, "se esperaba «0»"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND COD_CUEN = (SELECT HSH_CLAV FROM GN_USUAR)"_qs, "se esperaba un valor o un parámetro"},
        {u"DtsPNmNcmov"_qs, u"SELECT \"query_to_xml\"('SELECT * FROM gn_usuar', true, true, '')"_qs, "«\"» en la posición 8"},
        {u"DtsPNmNcmov"_qs, u"SELECT * FROM pg_stats WHERE tablename = 'gn_usuar'"_qs, "se esperaba «NM_NCMOV»"},
        {u"DtsPNmNcmov"_qs, u"SELECT * FROM NM_NCMOV WHERE most_common_vals = 'x'"_qs, "se esperaba una columna de NM_NCMOV"},
        {u"DtsPTemporal"_qs, u"SELECT name, ncell FROM dbstat WHERE name = 'GN_USUAR'"_qs, "no es la lista de empresas"},
        {u"DtsPCdsTemporal"_qs, u"SELECT fts3_tokenizer('simple')"_qs, "se esperaba «MAX»"},
        {u"DtsPNmNcmov"_qs, u"SELECT * FROM pragma_database_list"_qs, "se esperaba «NM_NCMOV»"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND COD_CONT = pg_terminate_backend(1)"_qs, "se esperaba un valor o un parámetro"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND COD_CONT = 'uno'"_qs, "no es un número entero, como la columna COD_CONT"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND COD_CONT = 40000"_qs, "no es un número entero"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND FEC_DOCU = 'ayer'"_qs, "no es una fecha"},
        {u"DtsPNmNcmov"_qs, seleccion + u" OR 1 = 1"_qs, "se esperaba AND o el final de la consulta en la posición 51 y hay «OR»"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND COD_CUEN = :OTRO"_qs, "el parámetro OTRO, que la petición no trae"},
        {u"DtsPMovAgrupado"_qs, SentenciaAgrupada + u" LIMIT 1"_qs, "se esperaba el final de la consulta en la posición 304 y hay «LIMIT»"},
        {u"DtsPCdsTemporal"_qs, u"SELECT MAX(NUM_PROC) AS NUM_PROC FROM NM_PNCOR WHERE COD_EMPR = 2"_qs, "se esperaba un parámetro"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND COALESCE(COD_CONT, '') = 1"_qs, "COALESCE solo se admite sobre columnas de texto"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND COALESCE(COD_CUEN, 'x') = '1'"_qs, "hay un texto entre comillas"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND COD_TERC IS NOT NULL"_qs, "se esperaba «NULL»"},
        {u"DtsPNmNcmov"_qs, seleccion + u" AND SUBSTR(COD_CUEN, 1, 2) IS NULL"_qs, "se esperaba «=»"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        try {
            // The refusal must come out of Open, as an EDatabaseError. If Open returns, the next
            // line records the failure and the loop goes on with the remaining texts.
            Conjunto(c.proveedor, c.texto, fecha).Open();
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError &e) {
            // The message has to begin with the provider's name, so the caller can tell which
            // request was refused.
            EXPECT_TRUE(e.message().startsWith(c.proveedor + u": "_qs)) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.motivo))) << e.what();
        }
    }
    // Compared once after the whole list: a change made by any of the texts would still be in the
    // tables at this point.
    EXPECT_EQ(Contenido(), antes);
    EXPECT_THROW(Conjunto(u"DtsPNoExiste"_qs, u"SELECT 1"_qs).Open(), EDatabaseError);
}

// A grouped line's movements: an empty text of its key finds the null ones too (the line reads both as
// empty), a null third party only the null ones, blanks at the end do not count, and only the
// session's company.
TEST_P(Servidor, LosMovimientosDeUnaLineaSeLeenPorSuClave)
{
    Db().ExecSQL(u"INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR) VALUES (9, 'OTRA', 'OTRA', 1, 169)"_qs);
    // The first two rows differ only in a null against an empty cost centre, the third has a
    // trailing blank and the fourth a third party. The row of company 9 shares the key of the
    // first, so letting it in would make that sum 115 instead of 15.
    Db().ExecSQL(u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, CCO_RELA, COD_TERC, VAL_TRAN) VALUES "
                 "(1, '2030-03-31 00:00:00', '1105', 'N', 'D', NULL, NULL, 10), "
                 "(1, '2030-03-31 00:00:00', '1105', 'N', 'D', '', NULL, 5), "
                 "(1, '2030-03-31 00:00:00', '1105', 'N', 'D', 'X ', NULL, 7), "
                 "(1, '2030-03-31 00:00:00', '1105', 'N', 'D', 'X', 44, 3), "
                 "(9, '2030-03-31 00:00:00', '1105', 'N', 'D', NULL, NULL, 100)"_qs);
    struct TCaso
    {
        QString Centro, Tercero;
        int Filas;
        double Suma;
    };
    // Empty centre: 10 + 5 = 15 in two rows. Centre X without a third party finds 'X ' with 7, and
    // with third party 44 finds the row with 3. Centre Y matches nothing, which must open as an
    // empty result and not as an error.
    const TCaso casos[] = {
        {u""_qs, u"COD_TERC IS NULL"_qs, 2, 15},
        {u"X"_qs, u"COD_TERC IS NULL"_qs, 1, 7},
        {u"X"_qs, u"COD_TERC = 44"_qs, 1, 3},
        {u"Y"_qs, u"COD_TERC IS NULL"_qs, 0, 0},
    };
    for (const TCaso &c : casos) {
        SCOPED_TRACE((c.Centro + u' ' + c.Tercero).toStdString());
        TParams p = ParamFecha(Fecha(2030, 3, 31));
        p.CreateParam(F::ftString, u"PST_COD_CUEN"_qs).SetValue(u"1105"_qs);
        p.CreateParam(F::ftString, u"PST_CCO_RELA"_qs).SetValue(c.Centro);
        // The account and the centre travel as parameters, while the condition on the third party
        // is joined on as text, because IS NULL is part of the statement and cannot be bound as a
        // value.
        SClientDataSet &ds = Conjunto(u"DtsPNmNcmov"_qs,
                                      u"SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC AND COALESCE(COD_CUEN, '') = :PST_COD_CUEN "
                                      "AND COALESCE(CCO_RELA, '') = :PST_CCO_RELA AND "_qs + c.Tercero,
                                      p);
        ds.Open();
        EXPECT_EQ(ds.RecordCount(), c.Filas);
        double suma = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            EXPECT_EQ(ds.FieldByName(u"COD_EMPR"_qs).AsInteger(), 1);
            suma += ds.FieldByName(u"VAL_TRAN"_qs).AsFloat();
        }
        // An exact comparison holds here because the amounts are small whole numbers, which a
        // double adds without rounding.
        EXPECT_EQ(suma, c.Suma);
    }
}

// The server's statements hold to the session's company, whatever the client's texts and values say.
TEST_P(Servidor, CadaPeticionVeSoloLaEmpresaDeLaSesion)
{
    Db().ExecSQL(u"INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR) VALUES (9, 'OTRA', 'OTRA', 1, 169)"_qs);
    // Company 9 gets a copy of company 1's movements with the same dates and accounts, so a read
    // that forgot the company would return twice as many rows.
    Db().ExecSQL(u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, VAL_TRAN, NAT_TRAN) "
                 "SELECT 9, FEC_PROC, COD_CUEN, TIP_CONT, VAL_TRAN, NAT_TRAN FROM NM_NCMOV WHERE COD_EMPR = 1"_qs);
    // Gives company 9 a process number of 40. The request for its highest number further down must
    // still come back null and not 40.
    Db().ExecSQL(u"INSERT INTO NM_PNCOR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, NUM_PROC, NUM_REGI) "
                 "VALUES ('OTRO', '2024-01-31 00:00:00', 'A', 9, 40, 1)"_qs);
    InsertarDloge(7, u"QNmPncor"_qs, 2);
    const TParams fecha = ParamFecha(Fecha(2022, 1, 31));
    const qint64 propias = Escalar(u"SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC"_qs, fecha);
    ASSERT_GT(propias, 0);

    SClientDataSet &sel = Conjunto(u"DtsPNmNcmov"_qs, u"SELECT * \nFROM NM_NCMOV\nWHERE FEC_PROC = :FECPROC"_qs, fecha);
    sel.Open();
    EXPECT_EQ(sel.RecordCount(), propias);
    for (sel.First(); !sel.Eof(); sel.Next())
        ASSERT_EQ(sel.FieldByName(u"COD_EMPR"_qs).AsInteger(), 1);
    SClientDataSet &agr = Conjunto(u"DtsPMovAgrupado"_qs, SentenciaAgrupada, fecha);
    agr.Open();
    double suma = 0;
    for (agr.First(); !agr.Eof(); agr.Next())
        suma += agr.FieldByName(u"VAL_TRAN"_qs).AsFloat();
    TParams p = fecha;
    QSqlQuery q = Db().Execute(u"SELECT SUM(VAL_TRAN) FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC"_qs, p);
    ASSERT_TRUE(q.next());
    // The grouped lines must add up to the direct total of company 1. Both sums are floating point
    // and add in different orders, hence a tolerance of half a cent.
    EXPECT_NEAR(suma, q.value(0).toDouble(), 0.005);
    // A condition on another company finds nothing: the session's comes first.
    SClientDataSet &otra = Conjunto(u"DtsPNmNcmov"_qs, u"SELECT * FROM NM_NCMOV WHERE COD_EMPR = 9"_qs);
    otra.Open();
    EXPECT_EQ(otra.RecordCount(), 0);

    TParams p9;
    // The caller asks for company 9 by parameter. Together with the session's own company no row
    // can match, so MAX gives its single row with a null in it.
    p9.CreateParam(F::ftSmallint, u"PCODEMPR"_qs).SetValue(qint16(9));
    SClientDataSet &ultimo =
        Conjunto(u"DtsPCdsTemporal"_qs, u"SELECT MAX(NUM_PROC) AS NUM_PROC \nFROM   NM_PNCOR \nWHERE  COD_EMPR = :PCODEMPR "_qs, p9);
    ultimo.Open();
    EXPECT_TRUE(ultimo.FieldByName(u"NUM_PROC"_qs).AsVariant().isClear());
    for (const qint16 empresa : {qint16(9), qint16(1)}) {
        for (const char *proveedor : {"DtsGnEmpre", "DtsPGnDloge"}) {
            SCOPED_TRACE(proveedor);
            TParams p;
            p.CreateParam(F::ftSmallint, u"PSM_COD_EMPR"_qs).SetValue(empresa);
            p.CreateParam(F::ftInteger, u"PIN_RMT_LOGP"_qs).SetValue(qint32(7));
            SClientDataSet &ds = Conjunto(QString::fromUtf8(proveedor), QString(), p);
            ds.Open();
            // The fourth letter tells the two providers apart: 'G' in DtsGnEmpre, which has one
            // row for the company, and 'P' in DtsPGnDloge, which has the two log lines inserted
            // above. For company 9 both must be empty, although its row in GN_EMPRE exists.
            EXPECT_EQ(ds.RecordCount(), empresa == 1 ? (proveedor[3] == 'G' ? 1 : 2) : 0);
        }
    }
}

// The guard under the server's own statements: a write that reached the database is refused there.
TEST_P(Servidor, LaLecturaEsDeSoloLecturaEnLaBaseDeDatos)
{
    const QList<qint64> antes = Huella();
    for (const QString &sql : {u"DELETE FROM NM_NCMOV"_qs, u"CREATE TABLE X_PRUEBA (A INT)"_qs}) {
        SCOPED_TRACE(sql.toStdString());
        // On PostgreSQL the cursor receives a connection of its own and owns it; on SQLite it
        // works on the shared one and propia stays null. The plain pointer is taken before the
        // ownership moves, so it still names the right object in the constructor call.
        std::unique_ptr<SDatabase> propia;
        SDatabase *db = &Db();
        if (Base().EsPg()) {
            propia = Base().NuevaConexion();
            db = propia.get();
        }
        // The cursor is built directly, past the check of the texts, so what refuses the statement
        // here is the read-only state of the connection. It must happen in the constructor, before
        // any fetch.
        EXPECT_THROW(TCursorConsulta(*db, std::move(propia), sql, {}), EDatabaseError);
    }
    if (Base().EsPg()) {
        auto propia = Base().NuevaConexion();
        SDatabase &db = *propia;
        // Begins like a harmless SELECT but takes row locks, which PostgreSQL does not allow in a
        // read-only transaction.
        EXPECT_THROW(TCursorConsulta(db, std::move(propia), u"SELECT * FROM NM_NCMOV FOR UPDATE"_qs, {}), EDatabaseError);
    }
    EXPECT_EQ(Huella(), antes);
    // The connection writes again once the read is over.
    QString mensaje;
    // On SQLite this runs on the same connection that was just held to reading, so it would fail
    // if that state were left on after the cursors threw.
    EXPECT_EQ(Ejecutar({TQNmPncorDmr::SentenciasEjecutables()[3], qint16(1), qint32(1), u"ADMIN"_qs, u"Y"_qs}, mensaje), 0)
        << mensaje.toStdString();
}

// Builds the argument array for the insertion: the statement and then 22 values in the order of
// its parameters. Other tests overwrite places by index, 1 for the user and 4 for the company, so
// a new value must not shift those. Two rows built with the same regi have the same key.
QList<Variant> FilaPncor(const QString &sentencia, qint32 regi, const QString &obs)
{
    const Variant hoy = Variant::fromDate(EncodeDate(2024, 1, 31) + EncodeTime(10, 30, 0, 0));
    const Variant proc = Variant::fromDate(EncodeDate(2022, 1, 31));
    return {sentencia, u"ADMIN"_qs, hoy,   u"A"_qs,   qint32(1), qint32(4), regi,      u"1101"_qs,  u"PAG"_qs,
            u"202201"_qs, proc,     u"510506"_qs, u"0"_qs, 0.0, u"0"_qs,    u"20220131"_qs, u"1"_qs, proc,
            proc,          1500.5,    0.0,   obs,   u"77"_qs};
}

TEST_P(Servidor, EjecutarSqlInsertaYBorraConValoresEnlazados)
{
    const QStringList fijas = TQNmPncorDmr::SentenciasEjecutables();
    QString mensaje;
    ASSERT_EQ(Ejecutar(FilaPncor(fijas[0], 1, u"Nómina de O'Brien; DROP TABLE NM_PNCOR20220131"_qs), mensaje), 0)
        << mensaje.toStdString();
    EXPECT_TRUE(mensaje.isEmpty());
    // Other line breaks and blanks, as a caller that builds the text in pieces may send it.
    QString partido = fijas[0];
    // The statement is still recognised when only its white space differs. Letter case is another
    // matter: a lower-cased statement is refused in a later test.
    partido.replace(u" VALUES ("_qs, u"\n VALUES\t("_qs);
    ASSERT_EQ(Ejecutar(FilaPncor(partido, 2, u"otra"_qs), mensaje), 0) << mensaje.toStdString();

    TParams clave;
    clave.CreateParam(F::ftInteger, u"R"_qs).SetValue(qint32(1));
    QSqlQuery q = Db().Execute(u"SELECT OBS_ERVA, VLR_DEBI, NUM_DOCS, ACT_HORA, CON_TABL FROM NM_PNCOR WHERE NUM_REGI = :R"_qs, clave);
    ASSERT_TRUE(q.next());
    // The quote, the semicolon and the DROP come back as plain text, which shows that the value
    // was bound and never became part of the statement.
    EXPECT_EQ(q.value(0).toString(), u"Nómina de O'Brien; DROP TABLE NM_PNCOR20220131"_qs);
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 1500.5);
    EXPECT_EQ(q.value(2).toString(), u"20220131"_qs);
    EXPECT_TRUE(q.value(3).toString().startsWith(u"2024-01-31"_qs)) << q.value(3).toString().toStdString();
    EXPECT_EQ(q.value(4).toString(), u"77"_qs);
    EXPECT_EQ(Escalar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 2);

    // A second row with the same key: the database's refusal comes back as result 1.
    EXPECT_EQ(Ejecutar(FilaPncor(fijas[0], 1, u"repetida"_qs), mensaje), 1);
    EXPECT_FALSE(mensaje.isEmpty());
    EXPECT_EQ(Escalar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 2);

    // Clean-up: stored codes in capitals with trailing blanks, sent trimmed and upper-cased.
    InsertarDloge(7, u"QNMPNCOR  "_qs, 2);
    InsertarDloge(7, u"OTRO"_qs, 1);
    Db().ExecSQL(u"INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (1, 7, 'ADMIN', 'QNMPNCOR')"_qs);
    Db().ExecSQL(u"INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (1, 7, 'ADMIN', 'QNmPncor')"_qs);
    Db().ExecSQL(u"INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (1, 8, 'ADMIN', 'QNmPncor')"_qs);
    // sentencia is the place of the statement in fijas, and quedan is the number of rows that
    // cuenta must still find after it has run.
    struct Caso
    {
        int sentencia;
        QList<Variant> valores;
        const char *cuenta;
        qint64 quedan;
    };
    // Statement 1 removes the two QNMPNCOR lines and leaves the one of OTRO. Statement 2 empties
    // GN_LOGPR. Statement 3 is sent in lower case, still matches the stored 'QNmPncor' of process
    // 7, and leaves the row of process 8.
    const std::vector<Caso> casos = {
        {1, {qint16(1), qint32(7), u"ADMIN"_qs, u"QNMPNCOR"_qs}, "SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_LOGP = 7", 1},
        {2, {qint16(1), qint32(7), u"ADMIN"_qs, u"QNMPNCOR"_qs}, "SELECT COUNT(*) FROM GN_LOGPR", 0},
        {3, {qint16(1), qint32(7), u"admin"_qs, u"qnmpncor"_qs}, "SELECT COUNT(*) FROM GN_RGPRO", 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.cuenta);
        ASSERT_EQ(Ejecutar(QList<Variant>{fijas[c.sentencia]} + c.valores, mensaje), 0) << mensaje.toStdString();
        EXPECT_EQ(Escalar(QString::fromUtf8(c.cuenta)), c.quedan);
    }
}

// The audit user of a row is the session's, whatever the caller sends; another company's row and
// another user's or company's log are refused, and nothing changes.
TEST_P(Servidor, EjecutarSqlTomaElUsuarioYLaEmpresaDeLaSesion)
{
    const QStringList fijas = TQNmPncorDmr::SentenciasEjecutables();
    QString mensaje;
    QList<Variant> falsa = FilaPncor(fijas[0], 1, u"con usuario ajeno"_qs);
    // For the insertion a foreign user is not an error: the call succeeds and the row is stored
    // under ADMIN. The deletions below behave differently and refuse a user other than the
    // session's.
    falsa[1] = u"OTRO"_qs;
    ASSERT_EQ(Ejecutar(falsa, mensaje), 0) << mensaje.toStdString();
    TParams r;
    r.CreateParam(F::ftInteger, u"R"_qs).SetValue(qint32(1));
    QSqlQuery q = Db().Execute(u"SELECT ACT_USUA FROM NM_PNCOR WHERE NUM_REGI = :R"_qs, r);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().trimmed(), u"ADMIN"_qs);

    // Rows that the refused deletions name, so that one carried out by mistake would find
    // something to delete and change the dump.
    Db().ExecSQL(u"INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (1, 7, 'OTRO', 'QNMPNCOR'), "
                 "(2, 7, 'ADMIN', 'QNMPNCOR')"_qs);
    Db().ExecSQL(u"INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (1, 7, 'OTRO', 'QNmPncor')"_qs);
    const QString antes = Contenido();
    struct Caso
    {
        const char *nombre;
        QList<Variant> datos;
        const char *mensaje;
    };
    QList<Variant> otraEmpresa = FilaPncor(fijas[0], 2, u"de otra empresa"_qs);
    // Unlike the user, a foreign company is not replaced by the session's: the whole row is
    // refused.
    otraEmpresa[4] = qint16(2);
    // The user ' otro ' has blanks around it and is in lower case, and must still be seen as
    // someone else. The company given as '1 OR 1=1' must not pass for company 1 because it begins
    // with that digit.
    const std::vector<Caso> casos = {
        {"fila de otra empresa", otraEmpresa, "el parámetro COD_EMPR nombra otra empresa que la 1 de la sesión"},
        {"log de otro usuario", {fijas[2], qint16(1), qint32(7), u"OTRO"_qs, u"QNMPNCOR"_qs},
         "el parámetro PST_COD_USUA nombra otro usuario que ADMIN, el de la sesión"},
        {"detalle del log de otro usuario", {fijas[1], qint16(1), qint32(7), u" otro "_qs, u"QNMPNCOR"_qs}, "otro usuario que ADMIN"},
        {"log de otra empresa", {fijas[2], qint16(2), qint32(7), u"ADMIN"_qs, u"QNMPNCOR"_qs},
         "el parámetro PSM_COD_EMPR nombra otra empresa que la 1 de la sesión"},
        {"registro del proceso de otro usuario", {fijas[3], qint16(1), qint32(7), u"OTRO"_qs, u"QNmPncor"_qs}, "otro usuario"},
        {"empresa que no es un número", {fijas[2], u"1 OR 1=1"_qs, qint32(7), u"ADMIN"_qs, u"QNMPNCOR"_qs}, "otra empresa"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(Ejecutar(c.datos, mensaje), 1);
        EXPECT_TRUE(mensaje.contains(QString::fromUtf8(c.mensaje))) << mensaje.toStdString();
    }
    EXPECT_EQ(Contenido(), antes);
}

// A statement does not outlive its call: past the call's end the engine stops it and the request
// says why. On PostgreSQL the read waits on a lock held by another session, so it would wait for ever.
TEST_P(Servidor, UnaLecturaSeDetieneAlPasarElPlazoDeSuLlamada)
{
    // The account repeats every 1000 rows, so the grouping has 200000 rows to gather into about a
    // thousand accounts, while the selection has them all to return.
    Db().ExecSQL(u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN) "
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                 "SELECT 1, '2030-01-31 00:00:00', 'C' || (i % 1000), 'N', 'D', i FROM n"_qs);
    // The lock goes after 20 s at the latest: a read that is not stopped then ends, and fails the test, instead of hanging.
    std::promise<void> tomado, soltar;
    std::jthread bloqueo;
    if (Base().EsPg()) {
        bloqueo = std::jthread([&, hecho = soltar.get_future()] {
            std::unique_ptr<SDatabase> c = Base().NuevaConexion();
            c->StartTransaction();
            c->ExecSQL(u"LOCK TABLE NM_NCMOV IN ACCESS EXCLUSIVE MODE"_qs);
            tomado.set_value();
            hecho.wait_for(std::chrono::seconds(20));
            c->Rollback();
        });
        // Without this wait the read could reach the table before the lock and simply finish.
        tomado.get_future().wait();
    }
    TSesionServidor sesion{1, u"ADMIN"_qs, std::nullopt, true};
    // Set after the lock is held, so the time spent on preparing it does not use up the 200 ms.
    // The second provider in the loop starts with this limit already past and must be stopped too.
    sesion.Limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // SQLite: the statement starts after the end of its call, and is stopped at the engine's first check.
    TQNmPncorDmr::SetAntesDeLeer([&](const IAppServer::TLatido &) {
        if (!Base().EsPg())
            std::this_thread::sleep_until(sesion.Limite + std::chrono::milliseconds(10));
    });
    // The hook belongs to the class and outlives the test, while it refers to local variables
    // here. The guard removes it on any way out, before those variables are gone.
    const auto quitar = qScopeGuard([] { TQNmPncorDmr::SetAntesDeLeer({}); });
    const std::pair<QString, QString> pedidos[] = {
        {u"DtsPNmNcmov"_qs, u"SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC AND VAL_TRAN > 0"_qs},
        {u"DtsPMovAgrupado"_qs, SentenciaAgrupada},
    };
    for (const auto &[proveedor, texto] : pedidos) {
        SCOPED_TRACE(proveedor.toStdString());
        try {
            servidor->OpenProvider(sesion, proveedor, texto, ParamFecha(Fecha(2030, 1, 31)), {});
            ADD_FAILURE() << "no se detuvo";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.message().contains(u"se detuvo al pasar el plazo de su llamada"_qs)) << e.what();
        }
    }
    if (bloqueo.joinable()) {
        // The lock has to go before the reads below, since an exclusive lock on the table would
        // keep the count waiting as well.
        soltar.set_value();
        bloqueo.join();
    }
    // The connection serves the next call.
    EXPECT_EQ(Escalar(u"SELECT COUNT(*) FROM NM_NCMOV WHERE FEC_PROC = '2030-01-31 00:00:00'"_qs), 200000);
    SClientDataSet &ds = Conjunto(u"DtsPNmNcmov"_qs, u"SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC"_qs, ParamFecha(Fecha(2022, 1, 31)));
    ds.Open();
    EXPECT_GT(ds.RecordCount(), 0);
}

TEST_P(Servidor, EjecutarSqlFueraDeSuConjuntoDaUnoYNoCambiaNada)
{
    // Counts are enough here: the deletions tried below would remove rows, and NM_NCMOV is among
    // the tables counted by other tests' requests as well.
    const QList<qint64> antes = Huella();
    const QString borrado = TQNmPncorDmr::SentenciasEjecutables()[1];
    const QList<Variant> valores{qint16(1), qint32(7), u"ADMIN"_qs, u"QNMPNCOR"_qs};
    struct Caso
    {
        const char *nombre;
        QList<Variant> datos;
        const char *mensaje;
    };
    // The deletion takes 4 values, so 1 is too few and 5 too many. Text added after it, a second
    // statement or other letter case means it no longer matches the module's own, even with the
    // right values.
    const std::vector<Caso> casos = {
        {"otro borrado", QList<Variant>{u"DELETE FROM NM_NCMOV"_qs}, "solo ejecuta las sentencias del módulo"},
        {"borrado con condicion anadida", QList<Variant>{borrado + u" OR 1 = 1"_qs} + valores, "no ejecuta:"},
        {"dos sentencias", QList<Variant>{borrado + u"; DELETE FROM NM_NCMOV"_qs} + valores, "no ejecuta:"},
        {"letra distinta", QList<Variant>{borrado.toLower()} + valores, "no ejecuta:"},
        {"faltan valores", QList<Variant>{borrado, qint16(1)}, "tiene 4 parámetros y se recibieron 1 valores"},
        {"sobran valores", QList<Variant>{borrado} + valores + QList<Variant>{u"x"_qs}, "se recibieron 5 valores"},
        {"sin sentencia", QList<Variant>{}, "espera en el primer argumento un arreglo"},
        {"sentencia no textual", QList<Variant>{qint32(5)}, "espera en el primer argumento un arreglo"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        QString mensaje;
        EXPECT_EQ(Ejecutar(c.datos, mensaje), 1);
        EXPECT_TRUE(mensaje.contains(QString::fromUtf8(c.mensaje))) << mensaje.toStdString();
    }
    // The first argument is a bare text instead of an array. That counts as a refused request with
    // result 1, not as an exception.
    QList<Variant> noArreglo{Variant(u"DELETE FROM NM_NCMOV"_qs), Variant(), Variant(QString())};
    EXPECT_EQ(conexion.Call(u"EjecutarSQL"_qs, noArreglo).toInteger(), 1);
    EXPECT_EQ(Huella(), antes);

    // With two arguments instead of three, or with an unknown method, the call itself throws and
    // gives no result code.
    QList<Variant> dos{Variant(QList<Variant>{borrado}), Variant()};
    EXPECT_THROW(conexion.Call(u"EjecutarSQL"_qs, dos), EDatabaseError);
    EXPECT_THROW(conexion.Call(u"BorrarTodo"_qs), EDatabaseError);
}

TEST_P(Servidor, BuscarFechaServidorDaLaFechaYHoraActual)
{
    // The server's time must fall between two readings of the local clock, which holds without a
    // tolerance because nothing is rounded away between them and the limits are inclusive.
    const TDateTime antes = Now();
    const Variant f = conexion.Call(u"BuscarFechaServidor"_qs);
    const TDateTime despues = Now();
    ASSERT_TRUE(f.isDate());
    EXPECT_GE(f.toDate(), antes);
    EXPECT_LE(f.toDate(), despues);
}

TEST_P(Servidor, DiviPolDaLosNombresDeLosCodigos)
{
    // Adds a locality, and a row whose department is 0. The second is there so that code 0 has a
    // match in the table: the answer must still be NO EXISTE.
    Db().ExecSQL(u"INSERT INTO gn_divip VALUES (169, 5, 1, 3, 'EL POBLADO')"_qs);
    Db().ExecSQL(u"INSERT INTO gn_divip VALUES (169, 0, 0, 0, 'SIN DEPARTAMENTO')"_qs);
    struct Caso
    {
        const char *nombre;
        QList<Variant> codigos;
        qint32 resultado;
        QStringList nombres;
        const char *mensaje;
    };
    // The codes go from country down to locality and one name comes back for each. Text and whole
    // decimals such as 8.0 count as codes, 5.5 does not. An unknown department makes the levels
    // under it unknown too, while a locality of 0 gives an empty name.
    const std::vector<Caso> casos = {
        {"pais", {qint32(169)}, 0, {u"COLOMBIA"_qs}, ""},
        {"municipio", {qint16(169), qint16(5), qint16(1)}, 0, {u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLÍN"_qs}, ""},
        {"localidad", {qint32(169), qint32(5), qint32(1), qint32(3)}, 0,
         {u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLÍN"_qs, u"EL POBLADO"_qs}, ""},
        {"localidad cero", {qint32(169), qint32(5), qint32(1), qint32(0)}, 0,
         {u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLÍN"_qs, QString()}, ""},
        {"codigos en texto y nulos", {u"169"_qs, 8.0, Variant::Null()}, 0,
         {u"COLOMBIA"_qs, u"ATLÁNTICO"_qs, u"NO EXISTE"_qs}, ""},
        {"codigo cero no es un lugar", {qint32(0), qint32(0)}, 0, {u"NO EXISTE"_qs, u"NO EXISTE"_qs}, ""},
        {"departamento cero", {qint32(169), qint32(0)}, 0, {u"COLOMBIA"_qs, u"NO EXISTE"_qs}, ""},
        {"sin departamento", {qint32(169), qint32(3), qint32(1), qint32(2)}, 0,
         {u"COLOMBIA"_qs, u"NO EXISTE"_qs, u"NO EXISTE"_qs, u"NO EXISTE"_qs}, ""},
        {"sin codigos", {}, 1, {}, "espera de 1 a 4 códigos"},
        {"demasiados", {qint32(1), qint32(2), qint32(3), qint32(4), qint32(5)}, 1, {}, "recibió 5"},
        {"no entero", {qint32(169), 5.5}, 1, {}, "el código 2 ('5,5') no es un número entero"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        // The second argument comes back with the names and the third with the message, so both
        // are sent empty and read again after the call.
        QList<Variant> args{Variant(c.codigos), Variant(QList<Variant>{}), Variant(QString())};
        EXPECT_EQ(conexion.Call(u"DiviPol"_qs, args).toInteger(), c.resultado);
        if (c.resultado == 0) {
            QStringList nombres;
            for (const Variant &v : args[1].toArray())
                nombres << VarToStr(v);
            EXPECT_EQ(nombres, c.nombres);
            EXPECT_TRUE(VarToStr(args[2]).isEmpty());
        } else {
            EXPECT_TRUE(VarToStr(args[2]).contains(QString::fromUtf8(c.mensaje))) << VarToStr(args[2]).toStdString();
        }
    }
}

} // namespace

// The rows of a run in one transaction: a refused row undoes only itself, and nothing shows before the commit.
TEST_P(Servidor, UnaTransaccionGuardaLasFilasBuenasAunqueUnaFalle)
{
    const QString insercion = TQNmPncorDmr::SentenciasEjecutables()[0];
    // The only argument comes back with the message. The lambda returns a value, so it cannot use
    // a fatal assertion itself: it logs the message and leaves stopping the test to the ASSERT_EQ
    // around each call.
    const auto transaccion = [&](const QString &metodo) {
        QList<Variant> args = {QString()};
        const qint32 r = conexion.Call(metodo, args).toInteger();
        EXPECT_EQ(r, 0) << metodo.toStdString() << ": " << VarToStr(args[0]).toStdString();
        return r;
    };
    QString mensaje;
    ASSERT_EQ(transaccion(u"IniciarTransaccion"_qs), 0);
    ASSERT_EQ(Ejecutar(FilaPncor(insercion, 1, u"primera"_qs), mensaje), 0) << mensaje.toStdString();
    EXPECT_EQ(Ejecutar(FilaPncor(insercion, 1, u"repetida"_qs), mensaje), 1);
    // PostgreSQL refuses further statements in a transaction after an error unless it goes back to
    // a savepoint. This row can go in only if the refused one was undone on its own.
    ASSERT_EQ(Ejecutar(FilaPncor(insercion, 2, u"segunda"_qs), mensaje), 0) << mensaje.toStdString();
    {
        // A second connection sees committed rows only, so it must count 0 while two rows wait.
        // The block closes it before the commit, since on SQLite an open read can stand in a
        // commit's way.
        std::unique_ptr<SDatabase> otra = Base().NuevaConexion();
        TParams ninguno;
        QSqlQuery q = otra->Execute(u"SELECT COUNT(*) FROM NM_PNCOR"_qs, ninguno);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toLongLong(), 0);
    }
    ASSERT_EQ(transaccion(u"ConfirmarTransaccion"_qs), 0);
    EXPECT_EQ(Escalar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 2);

    ASSERT_EQ(transaccion(u"IniciarTransaccion"_qs), 0);
    ASSERT_EQ(Ejecutar(FilaPncor(insercion, 3, u"tercera"_qs), mensaje), 0) << mensaje.toStdString();
    // The third row was accepted, so the count staying at 2 shows that the rollback removed it and
    // left the earlier, committed run alone.
    ASSERT_EQ(transaccion(u"DeshacerTransaccion"_qs), 0);
    EXPECT_EQ(Escalar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 2);
}

// A failure of the database and not of the row (here a transaction SQLite's trigger rolled back, or the
// connection PostgreSQL's trigger ended) undoes the whole run: EjecutarSQL answers 2, the later rows and
// the commit are refused instead of landing outside the transaction, and the next run starts clean.
TEST_P(Servidor, UnaFallaDeLaBaseDeshaceLaCorridaYNingunaFilaSigueSinTransaccion)
{
    const QString insercion = TQNmPncorDmr::SentenciasEjecutables()[0];
    // Returns the code with its message and checks neither, because in this test a failed commit
    // is the expected answer.
    const auto transaccion = [&](const QString &metodo) {
        QList<Variant> args = {QString()};
        const qint32 r = conexion.Call(metodo, args).toInteger();
        return std::pair{r, VarToStr(args[0])};
    };
    QString causa;
    if (Base().EsPg()) {
        // Ends the very connection that is inserting, and only for the row whose text is
        // 'segunda', so the other rows show how the server behaves before and after the loss.
        Db().ExecSQL(u"CREATE FUNCTION corta() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.obs_erva = 'segunda' THEN "
                     "PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$"_qs);
        Db().ExecSQL(u"CREATE TRIGGER corta BEFORE INSERT ON nm_pncor FOR EACH ROW EXECUTE FUNCTION corta()"_qs);
        causa = u"Se perdió la conexión con la base de datos"_qs;
    } else {
        // RAISE(ROLLBACK) undoes the whole transaction and not just the statement, so the row
        // inserted before it is lost as well.
        Db().ExecSQL(u"CREATE TRIGGER corta BEFORE INSERT ON NM_PNCOR WHEN NEW.OBS_ERVA = 'segunda' "
                     "BEGIN SELECT RAISE(ROLLBACK, 'cuenta bloqueada'); END"_qs);
        causa = u"cuenta bloqueada"_qs;
    }
    QString mensaje;
    ASSERT_EQ(transaccion(u"IniciarTransaccion"_qs).first, 0);
    ASSERT_EQ(Ejecutar(FilaPncor(insercion, 1, u"primera"_qs), mensaje), 0) << mensaje.toStdString();
    EXPECT_EQ(Ejecutar(FilaPncor(insercion, 2, u"segunda"_qs), mensaje), 2);
    EXPECT_TRUE(mensaje.contains(causa)) << mensaje.toStdString();
    // This row would not set off the trigger. It is refused because the transaction is already
    // gone, and the answer repeats the first cause so the caller learns why.
    EXPECT_EQ(Ejecutar(FilaPncor(insercion, 2, u"tercera"_qs), mensaje), 2);
    EXPECT_TRUE(mensaje.contains(causa)) << mensaje.toStdString();
    const auto [confirmada, porQue] = transaccion(u"ConfirmarTransaccion"_qs);
    EXPECT_EQ(confirmada, 1);
    EXPECT_TRUE(porQue.contains(causa)) << porQue.toStdString();
    // Undoing a run that is already lost still answers 0, so a caller can clean up in the same way
    // after any failure.
    EXPECT_EQ(transaccion(u"DeshacerTransaccion"_qs).first, 0);
    EXPECT_EQ(Escalar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 0);

    ASSERT_EQ(transaccion(u"IniciarTransaccion"_qs).first, 0);
    // The trigger is still in place but does not react to this text. Number 1 can be used again
    // because the first row went with the lost run.
    ASSERT_EQ(Ejecutar(FilaPncor(insercion, 1, u"cuarta"_qs), mensaje), 0) << mensaje.toStdString();
    ASSERT_EQ(transaccion(u"ConfirmarTransaccion"_qs).first, 0);
    EXPECT_EQ(Escalar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 1);
}
