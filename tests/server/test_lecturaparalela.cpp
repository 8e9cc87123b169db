/*
 * Reads the grouping and the row count of NM_NCMOV in parts on SQLite and compares them with the
 * same statement read whole. The fixture fills a database with 6000 movements and sets the static
 * number of parts and minimum size, which its teardown sets again for the tests that follow. An
 * empty result from a read in parts means that the whole statement must be used; otherwise the
 * rows have to match. Further cases change the table, its locks or the journal mode, or use the
 * heartbeat callback to write or stop during a read. The recognition of statement texts is checked
 * without a database.
 */
#include "common/basedeprueba.h"
#include "lecturaenpartes.h"
#include "common/impresion.h"

#include "db/bdesquema.h"
#include "db/sentenciaagrupada.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/ssqlcursor.h"
#include "server/agrupacionparalela.h"
#include "server/cuentaparalela.h"

#include <QSqlQuery>

#include <cmath>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace rtl;

namespace {

/// The grouping as the generator writes it, with `pStDonde` as its WHERE clause.
QString Agrupada(const QString &pStDonde) { return JoinLines(TSentenciaAgrupada::Lineas(pStDonde)); }

/// One write as a sign-in of the network server makes it: a short wait for the
/// lock, then it gives up. Empty when it committed, else SQLite's message.
QString Escribir(const QString &pStArchivo)
{
    sqlite3 *db = nullptr;
    // SQLite normally hands back a handle even when the open fails, with the error in it, so it
    // has to be closed on this path too. The message is copied into a QString first because
    // closing frees it.
    if (sqlite3_open_v2(pStArchivo.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString motivo = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return motivo;
    }
    // A lock held by another connection is retried for about 200 ms. After that the statement
    // fails and its message reaches the caller.
    sqlite3_busy_timeout(db, 200);
    QString motivo;
    // BEGIN IMMEDIATE asks for the write lock at once, so contention shows before anything is
    // changed. Rowid 2 is the movement with N = 1; 1 % 7 is not 0, so its date is 2022-03-31 and
    // the added 1000 changes a sum in the selection the tests read.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE NM_NCMOV SET VAL_TRAN = VAL_TRAN + 1000 WHERE rowid = 2; COMMIT", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        // The message is taken before the ROLLBACK, which would overwrite it. The result of the
        // ROLLBACK is ignored: if BEGIN itself failed there is no transaction to undo.
        motivo = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return motivo;
}

/// Movements of two dates over a spread of accounts, with repeated keys, blanks
/// after some accounts, texts outside ASCII and empty documents.
class LecturaParalela : public testing::Test
{
protected:
    void SetUp() override
    {
        Db().Open();
        QSqlDatabase c = Db().Connection();
        TBdEsquema::Crear(c);
        // N runs from 0 to 5999 and rowids start at 1, so rowid = N + 1. N = 5 gives the account
        // '515  ' and N = 88 gives '515', the same account with and without blanks. The amounts
        // are multiples of 0.25, which a double holds exactly, so a sum does not depend on the
        // order in which the parts add it up.
        Db().ExecSQL(QStringLiteral(
            "WITH RECURSIVE S(N) AS (SELECT 0 UNION ALL SELECT N + 1 FROM S WHERE N < 5999) "
            "INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, CCO_RELA, VAL_TRAN, NAT_TRAN, COD_TERC, NRO_DOCU, OBS_ERVA) "
            "SELECT 1, CASE WHEN N % 7 = 0 THEN '2022-02-28 00:00:00' ELSE '2022-03-31 00:00:00' END, "
            "'51' || (N % 83) || CASE WHEN N % 5 = 0 THEN '  ' ELSE '' END, CASE WHEN N % 3 = 0 THEN 'P' ELSE 'N' END, "
            "'CC' || (N % 4), (N % 97) / 4.0, CASE WHEN N % 2 = 0 THEN 'D' ELSE 'C' END, 800000 + N % 13, "
            "CASE WHEN N % 9 = 0 THEN NULL ELSE 'DOC' || (N % 3) END, 'NÓMINA ' || (N % 6) FROM S"));
        m_params.CreateParam(TFieldType::ftDateTime, QStringLiteral("FECPROC")).SetValue(Variant::fromDate(EncodeDate(2022, 3, 31)));
        // With the minimum at 0 the 6000 movements are enough to be read in parts; a high minimum
        // makes the read refuse, as a test below checks.
        TAgrupacionParalela::SetPartes(4);
        TAgrupacionParalela::SetMinimo(0);
    }
    void TearDown() override
    {
        // Both settings are static and outlive the fixture, so they are set again here or the next
        // test in the process would run with four parts and no minimum.
        TAgrupacionParalela::SetPartes(0);
        TAgrupacionParalela::SetMinimo(20000);
    }

    SDatabase &Db() { return m_base.Db(); }

    static QList<QList<Variant>> Filas(SSqlCursor &c) { return prueba::TodasLasFilas(c); }

    prueba::BaseDePrueba m_base{QStringLiteral("SQLITE")};
    TParams m_params;
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The condition carries its own WHERE, or is empty for a grouping of the whole table.
struct CasoParalelo
{
    const char *nombre;
    const char *donde;
    bool enPartes; ///< an index gives each part its range
};

class LecturaParalelaPorCondicion : public LecturaParalela, public testing::WithParamInterface<CasoParalelo>
{
};

// The parts, one after another, give the rows of the statement read whole.
TEST_P(LecturaParalelaPorCondicion, DaLasMismasFilasQueLaSentenciaEntera)
{
    // The conditions are UTF-8 literals, one with an accent in its comment, so they are converted
    // as such.
    const QString sql = Agrupada(QString::fromUtf8(GetParam().donde));
    SSqlCursor entera(Db(), sql, m_params);
    std::unique_ptr<SSqlCursor> partes = TAgrupacionParalela::Leer(Db(), sql, m_params, {});
    // A refusal is an expected outcome here and not an error: the caller gets a null cursor and
    // has nothing to compare.
    if (!GetParam().enPartes) {
        EXPECT_FALSE(partes) << "no index gives the parts their ranges";
        return;
    }
    ASSERT_TRUE(partes) << "read in parts";
    prueba::EsperarLaMismaLectura(*partes, entera);
}

// A condition ending in a -- comment would swallow whatever is put after it on the same line, and
// the quoted 'GROUP BY x' would mislead a plain search for the clause. The last three have no
// usable ranges: an OR at the top level lets rows in by either side, and an empty condition fixes
// neither company nor date.
INSTANTIATE_TEST_SUITE_P(
    Casos, LecturaParalelaPorCondicion,
    testing::Values(CasoParalelo{"LaFecha", "WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC", true},
                    CasoParalelo{"OtraCondicionYUnComentarioAlFinal", "WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC AND NAT_TRAN = 'D' -- débitos", true},
                    CasoParalelo{"UnaCuentaEntreComillas", "WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC AND COD_CUEN <> 'GROUP BY x'", true},
                    CasoParalelo{"UnOQueLosParentesisGuardan", "WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC AND NAT_TRAN = 'D' OR COD_EMPR = 1 AND FEC_PROC = :FECPROC AND COD_TERC > 800005", false},
                    CasoParalelo{"SinCondicionNoHayRangos", "", false},
                    CasoParalelo{"UnOSobreLaFechaNoDaRangos", "WHERE NAT_TRAN = 'D' OR FEC_PROC = :FECPROC", false}),
    [](const testing::TestParamInfo<CasoParalelo> &i) { return std::string(i.param.nombre); });

// Compares the keys of the finished groups after trimming them. If '515' and '515  ' were kept
// apart, or fell into two parts that each returned a group, two lines would give the same trimmed
// key.
TEST_F(LecturaParalela, LasCuentasConBlancosAlFinalSeAgrupanConLasQueNoLosTienen)
{
    const QString sql = Agrupada(QStringLiteral("WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC"));
    std::unique_ptr<SSqlCursor> partes = TAgrupacionParalela::Leer(Db(), sql, m_params, {});
    ASSERT_TRUE(partes);
    // Nulls become an empty text, so that an absent document still takes its place in the joined
    // key.
    const auto texto = [](const Variant &v) { return v.isClear() ? QString() : Trim(v.toString()); };
    QList<int> clave;
    // The key columns are looked up by name, in the order of the key, so the test does not depend
    // on where the statement puts them.
    for (const QString &c : TSentenciaAgrupada::Clave.toString().split(u", "_qs))
        for (int i = 0; i < partes->FieldDefs().size(); ++i)
            if (partes->FieldDefs()[i].Name == c)
                clave << i;
    // Seven positions mean that the key's columns were found; a missing one would shorten the key
    // and make different groups look alike.
    ASSERT_EQ(clave.size(), 7);
    QStringList cuentas;
    for (const QList<Variant> &f : Filas(*partes)) {
        QStringList grupo;
        for (int i : clave)
            grupo << (f[i].isString() || f[i].isClear() ? texto(f[i]) : QString::number(f[i].toDouble()));
        cuentas << grupo.join(u'/');
    }
    // A set drops duplicates, so equal sizes mean that no key came twice.
    EXPECT_EQ(cuentas.size(), QSet<QString>(cuentas.begin(), cuentas.end()).size()) << "no group twice";
}

// What cannot be read in parts is left to the whole statement, and changes nothing.
TEST_F(LecturaParalela, LoQueNoSeLeePorPartesQuedaParaLaSentenciaEntera)
{
    const QString sql = Agrupada(QStringLiteral("WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC"));
    EXPECT_FALSE(TAgrupacionParalela::Leer(Db(), sql + QStringLiteral(" LIMIT 5"), m_params, {})) << "another statement";
    {
        // A minimum far above the 6000 movements makes the read refuse. It goes back to 0
        // afterwards, or the refusals further down would pass for this reason and not for their
        // own.
        TAgrupacionParalela::SetMinimo(1000000);
        EXPECT_FALSE(TAgrupacionParalela::Leer(Db(), sql, m_params, {})) << "few movements";
        TAgrupacionParalela::SetMinimo(0);
    }
    {
        TAgrupacionParalela::SetPartes(1);
        // A single part is the whole statement, so there is nothing to divide.
        EXPECT_FALSE(TAgrupacionParalela::Leer(Db(), sql, m_params, {})) << "one part";
        TAgrupacionParalela::SetPartes(4);
    }
    Db().StartTransaction();
    EXPECT_FALSE(TAgrupacionParalela::Leer(Db(), sql, m_params, {})) << "inside a transaction";
    Db().Rollback();
    // Keys with nulls sort around the ranges.
    for (const char *columna : {"COD_CUEN", "TIP_CONT"}) {
        SCOPED_TRACE(columna);
        // Rowid 4321 is N = 4320, and 4320 % 7 = 1, so the row belongs to the selected date and
        // one null in it is enough for a refusal.
        Db().ExecSQL(QStringLiteral("UPDATE NM_NCMOV SET %1 = NULL WHERE rowid = 4321").arg(QString::fromLatin1(columna)));
        EXPECT_FALSE(TAgrupacionParalela::Leer(Db(), sql, m_params, {}));
        // The value put back is 'N' for either column, not what the row held before. Only the
        // absence of nulls matters to the reads that follow.
        Db().ExecSQL(QStringLiteral("UPDATE NM_NCMOV SET %1 = 'N' WHERE rowid = 4321").arg(QString::fromLatin1(columna)));
    }
    // A read in parts works again here, which shows that the refusals above came from their own
    // conditions and that none of them left the connection in a state that prevents it.
    EXPECT_TRUE(TAgrupacionParalela::Leer(Db(), sql, m_params, {}));
    // Without the grouping's index every part would walk the whole selection.
    Db().ExecSQL(QStringLiteral("DROP INDEX NM_NCMOV_AGRUPA"));
    EXPECT_FALSE(TAgrupacionParalela::Leer(Db(), sql, m_params, {}));
}

// In WAL mode the parts start their reads while no commit can come between them;
// a writer that holds the database keeps the grouping to one statement.
TEST_F(LecturaParalela, EnModoWalLasPartesLeenLoMismoYUnEscritorLasDejaParaLaSentenciaEntera)
{
    Db().ExecSQL(QStringLiteral("PRAGMA journal_mode = WAL"));
    const QString sql = Agrupada(QStringLiteral("WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC"));
    // Read before the parts, on the same data, as the reference for the comparison.
    SSqlCursor entera(Db(), sql, m_params);
    std::unique_ptr<SSqlCursor> partes = TAgrupacionParalela::Leer(Db(), sql, m_params, {});
    ASSERT_TRUE(partes);
    EXPECT_EQ(Filas(*partes), Filas(entera));
    const std::optional<qint64> cuenta = TCuentaParalela::Contar(Db(), QStringLiteral("SELECT * FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC"), m_params);
    ASSERT_TRUE(cuenta);
    // Integer division gives 6000 / 7 = 857, and N = 0 is a multiple of 7 as well, so 858
    // movements carry the February date and 6000 - 858 = 5142 remain.
    EXPECT_EQ(*cuenta, 6000 - 6000 / 7 - 1);

    auto escritor = m_base.NuevaConexion();
    escritor->Open();
    // The second connection keeps its write transaction open across the call, with a delete not
    // yet committed. The rollback afterwards discards that delete.
    escritor->StartWriteTransaction();
    escritor->ExecSQL(QStringLiteral("DELETE FROM NM_NCMOV WHERE rowid = 2"));
    EXPECT_FALSE(TAgrupacionParalela::Leer(Db(), sql, m_params, {}));
    escritor->Rollback();
}

// The sample and the check for nulls depend on the client's selection and may be slow:
// writers go on meanwhile, and the caller and the parts still read one snapshot.
TEST_F(LecturaParalela, EnModoWalUnEscritorNoEsperaMientrasSeEligenLosRangos)
{
    Db().ExecSQL(QStringLiteral("PRAGMA journal_mode = WAL"));
    const QString sql = Agrupada(QStringLiteral("WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC"));
    // Holds the rows from before the write, for comparison with the parts once the write has been
    // committed.
    SSqlCursor antes(Db(), sql, m_params);
    // An optional tells a heartbeat that never came (no value) from a write that committed (an
    // empty text).
    std::optional<QString> escrito;
    // The first heartbeat comes while the ranges are chosen, before the parts read.
    std::unique_ptr<SSqlCursor> partes = TAgrupacionParalela::Leer(Db(), sql, m_params, [&] {
        // Only the first beat writes. Later beats return true and let the read go on, so the
        // amount rises by 1000 just once.
        if (!escrito)
            escrito = Escribir(m_base.Ajustes().Database);
        return true;
    });
    ASSERT_TRUE(escrito);
    EXPECT_EQ(*escrito, QString()) << "the writer was kept waiting while the ranges were chosen";
    ASSERT_TRUE(partes);
    EXPECT_EQ(Filas(*partes), Filas(antes)) << "the data from before the write, in every part";
    SSqlCursor despues(Db(), sql, m_params);
    // Without this check the equality above would also hold if the write had changed nothing in
    // the selection.
    EXPECT_FALSE(Filas(despues) == Filas(antes)) << "the write was committed";
}

TEST_F(LecturaParalela, UnLatidoQueDiceBastaDetieneLasPartes)
{
    int latidos = 0;
    // The first beat makes the counter 1, and 1 < 1 is false, so the read is told to stop on its
    // very first question.
    EXPECT_THROW(TAgrupacionParalela::Leer(Db(), Agrupada(QStringLiteral("WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC")), m_params,
                                           [&] { return ++latidos < 1; }),
                 EConsultaDetenida);
    // A count above 1 would mean that the heartbeat was asked again after it had said stop.
    EXPECT_EQ(latidos, 1) << "heard at once, before the parts read";
    // The connection reads on afterwards: no read lock or transaction left behind.
    EXPECT_NO_THROW(Db().ExecSQL(QStringLiteral("DELETE FROM NM_NCMOV WHERE rowid = 1")));
}

TEST_F(LecturaParalela, LaSentenciaEnteraTambienOyeElLatido)
{
    // One part rules out a read in parts, so the stop has to come from the cursor's own reading,
    // inside its constructor.
    TAgrupacionParalela::SetPartes(1);
    EXPECT_THROW(SSqlCursor(Db(), Agrupada(QStringLiteral("WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC")), m_params, [] { return false; }),
                 EConsultaDetenida);
    int latidos = 0;
    // This heartbeat counts and always answers true, so the same statement runs to its end and
    // must return rows.
    SSqlCursor c(Db(), Agrupada(QStringLiteral("WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC")), m_params, [&] { return ++latidos > 0; });
    EXPECT_GE(latidos, 1);
    EXPECT_GT(c.RecordCount(), 0);
}

// The statement is a function pointer, so its text is built when the case runs and not when the
// cases are listed. The expected condition is compared only when the statement is recognised.
struct CasoForma
{
    const char *nombre;
    QString (*sql)();
    bool reconocida;
    const char *condicion;
};

// GoogleTest finds this by argument lookup, which requires it in the namespace of CasoForma. It
// prints the case's name in place of the raw bytes of the struct.
void PrintTo(const CasoForma &c, std::ostream *os) { *os << c.nombre; }

// Does not derive from the database fixture, because recognition works on the text alone.
class FormaAgrupada : public testing::TestWithParam<CasoForma>
{
};

// Recognised by building it again around its condition: whatever the builder writes, the
// generator's text and the server's are recognised, and nothing else is.
TEST_P(FormaAgrupada, SeReconoceSoloLaSentenciaDelGenerador)
{
    const QString sql = GetParam().sql();
    const auto f = TAgrupacionParalela::Reconocer(sql);
    // Asserts both ways, so a foreign statement that is recognised fails just like a generated one
    // that is not.
    ASSERT_EQ(f.has_value(), GetParam().reconocida) << sql.toStdString();
    if (f) {
        // Trimmed because the condition may come back with the blanks or line break around it, as
        // with the comment that ends in a newline.
        EXPECT_EQ(Trim(f->Condicion), QString::fromUtf8(GetParam().condicion));
    }
}

// Letter case, spacing after commas, a final semicolon and comments may vary without losing
// recognition. A condition ending in a bare -- is refused because the comment runs on over what
// follows, and a WHERE holding only a comment has no condition. An added column, another key
// order, another table or a join would each change the result, so they must be refused too.
INSTANTIATE_TEST_SUITE_P(
    Casos, FormaAgrupada,
    testing::Values(
        CasoForma{"ComoLaEscribeElGenerador", [] { return Agrupada(u"WHERE FEC_PROC = :FECPROC AND NAT_TRAN = 'D'"_qs); }, true,
                  "FEC_PROC = :FECPROC AND NAT_TRAN = 'D'"},
        CasoForma{"ComoLaEscribeElServidor",
                  [] { return TSentenciaAgrupada::Texto(u"COD_EMPR = :CNM_EMPRESA AND FEC_PROC = :CNM_V1"_qs); }, true,
                  "COD_EMPR = :CNM_EMPRESA AND FEC_PROC = :CNM_V1"},
        CasoForma{"SinWhere", [] { return TSentenciaAgrupada::Texto({}).toLower().replace(u", "_qs, u","_qs) + u";"_qs; }, true, ""},
        CasoForma{"ConComentarios",
                  [] {
                      return TSentenciaAgrupada::Texto(u"FEC_PROC = :FECPROC -- débitos\n"_qs)
                          .replace(u"SELECT "_qs, u"SELECT /* las líneas */ "_qs);
                  },
                  true, "FEC_PROC = :FECPROC -- débitos"},
        CasoForma{"UnGroupByEntreComillas", [] { return Agrupada(u"WHERE COD_CUEN <> 'x GROUP BY y' AND OBS_ERVA <> \"GROUP\""_qs); },
                  true, "COD_CUEN <> 'x GROUP BY y' AND OBS_ERVA <> \"GROUP\""},
        CasoForma{"ElGroupByEnUnComentario", [] { return TSentenciaAgrupada::Texto(u"FEC_PROC = :FECPROC --"_qs); }, false, ""},
        CasoForma{"WhereSinCondicion", [] { return Agrupada(u"WHERE -- nada"_qs); }, false, ""},
        CasoForma{"UnaColumnaDeMas", [] { return TSentenciaAgrupada::Texto({}).replace(u"SUM("_qs, u"COD_CONC, SUM("_qs); }, false, ""},
        CasoForma{"OtroOrden",
                  [] {
                      QString sql = TSentenciaAgrupada::Texto(u"FEC_PROC = :FECPROC"_qs);
                      QStringList clave = TSentenciaAgrupada::Clave.toString().split(u", "_qs);
                      clave.swapItemsAt(0, 1);
                      // Only the last occurrence of the key list is replaced, with its first two
                      // columns swapped; any earlier one stays as it was.
                      return sql.replace(sql.lastIndexOf(TSentenciaAgrupada::Clave), TSentenciaAgrupada::Clave.size(), clave.join(u", "_qs));
                  },
                  false, ""},
        CasoForma{"OtraTabla", [] { return TSentenciaAgrupada::Texto({}).replace(u"FROM NM_NCMOV"_qs, u"FROM NM_PNCOR"_qs); }, false, ""},
        CasoForma{"UnaJuntaEnLugarDeWhere",
                  [] {
                      return TSentenciaAgrupada::Texto({}).replace(u"FROM NM_NCMOV"_qs, u"FROM NM_NCMOV JOIN GN_EMPRE USING (COD_EMPR)"_qs);
                  },
                  false, ""}),
    [](const testing::TestParamInfo<CasoForma> &i) { return std::string(i.param.nombre); });

// The flag says whether a count in parts must be given at all; the number itself is compared with
// that of the database.
struct CasoCuenta
{
    const char *nombre;
    const char *sql;
    bool enPartes;
};

class CuentaParalela : public LecturaParalela, public testing::WithParamInterface<CasoCuenta>
{
};

// Counted in parts or not, the count is that of the statement.
TEST_P(CuentaParalela, CuentaLasFilasDeLaSeleccion)
{
    const QString sql = QString::fromUtf8(GetParam().sql);
    TParams p = m_params;
    // The line breaks around the statement matter: one case ends in a -- comment, which would
    // otherwise swallow the closing parenthesis.
    QSqlQuery q = Db().Execute(QStringLiteral("SELECT COUNT(*) FROM (\n%1\n)").arg(sql), p);
    ASSERT_TRUE(q.next());
    const std::optional<qint64> n = TCuentaParalela::Contar(Db(), sql, m_params);
    ASSERT_EQ(n.has_value(), GetParam().enPartes);
    if (n) {
        EXPECT_EQ(*n, q.value(0).toLongLong());
    }
}

// An OR is counted in parts here although the grouping above refuses one. The refused statements
// do not add up part by part: with LIMIT 10, four parts could count 40 rows, and with DISTINCT an
// account present in two parts would count twice.
INSTANTIATE_TEST_SUITE_P(
    Casos, CuentaParalela,
    testing::Values(CasoCuenta{"LaSeleccionDeLaForma", "SELECT * \nFROM NM_NCMOV\nWHERE FEC_PROC = :FECPROC", true},
                    CasoCuenta{"ConFiltroYComentario", "SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC AND NAT_TRAN = 'C' -- créditos", true},
                    CasoCuenta{"ColumnasYSinCondicion", "SELECT COD_CUEN, VAL_TRAN FROM NM_NCMOV", true},
                    CasoCuenta{"UnOQueLosParentesisGuardan", "SELECT * FROM NM_NCMOV WHERE NAT_TRAN = 'C' OR FEC_PROC = :FECPROC", true},
                    CasoCuenta{"UnAgregadoNoCuentaFilasDeLaTabla", "SELECT COUNT(*) FROM NM_NCMOV", false},
                    CasoCuenta{"Distinct", "SELECT DISTINCT COD_CUEN FROM NM_NCMOV", false},
                    CasoCuenta{"ConOrdenLasPartesNoCorren", "SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC ORDER BY COD_CUEN", false},
                    CasoCuenta{"ConLimite", "SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC LIMIT 10", false}),
    [](const testing::TestParamInfo<CasoCuenta> &i) { return std::string(i.param.nombre); });

// Rowids at the ends of their range, or none at all (a view, a WITHOUT ROWID table): the count and
// the grouping are those of the whole statement, never a crash, a wrong count or no rows.
struct CasoForma2
{
    const char *nombre;
    const char *cambio; // turns the fixture's table into the shape
};

class FormaDeLaTabla : public LecturaParalela, public testing::WithParamInterface<CasoForma2>
{
};

// The expected rows are read before the table changes shape, since the changes move or rename the
// rows but leave their values alone. A read in parts may then refuse or answer, but an answer must
// match.
TEST_P(FormaDeLaTabla, LaCuentaYLaAgrupacionSonLasDeLaSentenciaEntera)
{
    const QString seleccion = QStringLiteral("SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC");
    const QString agrupada = Agrupada(QStringLiteral("WHERE FEC_PROC = :FECPROC"));
    TParams p = m_params;
    // Forces a whole read by setting one part while the cursor is built, then goes back to the
    // fixture's four so that the calls under test can divide the work.
    const auto entera = [&](const QString &sql) {
        TAgrupacionParalela::SetPartes(1);
        SSqlCursor c(Db(), sql, p);
        TAgrupacionParalela::SetPartes(4);
        return Filas(c);
    };
    const QList<QList<Variant>> filas = entera(seleccion), grupos = entera(agrupada);
    ASSERT_FALSE(filas.isEmpty());
    QString cambio = QString::fromUtf8(GetParam().cambio);
    // This value is a marker and not SQL: the statements for this case are built from the schema
    // stored in the database.
    if (cambio == u"@SIN_ROWID") {
        // The schema's own table, its columns' types and collations, with a key and no rowid.
        TParams sin;
        QSqlQuery q = Db().Execute(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'NM_NCMOV'"), sin);
        // The query ends with this block, before the DROP TABLE below runs; SQLite refuses to drop
        // a table while a statement is still reading.
        ASSERT_TRUE(q.next());
        QString crear = q.value(0).toString();
        crear.replace(QStringLiteral("NM_NCMOV"), QStringLiteral("NM_NCMOV_S"));
        // A WITHOUT ROWID table must declare a primary key. The column goes in before the last
        // parenthesis and so comes last, where "SELECT *, rowid" delivers the old rowid.
        crear.insert(crear.lastIndexOf(u')'), QStringLiteral(", CNM_ID INTEGER PRIMARY KEY"));
        cambio = crear + QStringLiteral(" WITHOUT ROWID; INSERT INTO NM_NCMOV_S SELECT *, rowid FROM NM_NCMOV; DROP TABLE NM_NCMOV; "
                                        "ALTER TABLE NM_NCMOV_S RENAME TO NM_NCMOV");
    }
    // The statements run one at a time, split at each semicolon without regard to quotes, so no
    // change may hold a semicolon inside a literal.
    for (const QString &sentencia : cambio.split(u';', Qt::SkipEmptyParts))
        Db().ExecSQL(sentencia);
    // No value means the count was left to the whole statement, which these shapes permit; a value
    // must be exact.
    if (const std::optional<qint64> n = TCuentaParalela::Contar(Db(), seleccion, m_params)) {
        EXPECT_EQ(*n, filas.size());
    }
    std::unique_ptr<SSqlCursor> partes = TAgrupacionParalela::Leer(Db(), agrupada, m_params, {});
    if (partes) {
        EXPECT_EQ(Filas(*partes), grupos);
    }
    EXPECT_EQ(entera(agrupada), grupos);
    // Only the number of rows is compared, because the table without rowids has gained a column
    // and its rows are no longer equal field by field.
    EXPECT_EQ(entera(seleccion).size(), filas.size());
}

// With rowids at both ends, the distance from -2^63 to 2^63 - 1 is 2^64 - 1, which overflows a
// signed 64-bit integer. The scattered case leaves 10^12 between neighbours, from
// -3999999000000000000 for rowid 1 to -3994000000000000000 for rowid 6000, so ranges cut evenly by
// value can be nearly empty.
INSTANTIATE_TEST_SUITE_P(
    Casos, FormaDeLaTabla,
    testing::Values(
        CasoForma2{"RowidsEnLosExtremos", "UPDATE NM_NCMOV SET rowid = -9223372036854775808 WHERE rowid = (SELECT min(rowid) FROM NM_NCMOV);"
                                          "UPDATE NM_NCMOV SET rowid = 9223372036854775807 WHERE rowid = (SELECT max(rowid) FROM NM_NCMOV)"},
        CasoForma2{"RowidsDispersos", "UPDATE NM_NCMOV SET rowid = rowid * 1000000000000 - 4000000000000000000"},
        CasoForma2{"UnaVista", "ALTER TABLE NM_NCMOV RENAME TO NM_NCMOV_T; CREATE VIEW NM_NCMOV AS SELECT * FROM NM_NCMOV_T"},
        CasoForma2{"SinRowid", "@SIN_ROWID"}),
    [](const testing::TestParamInfo<CasoForma2> &i) { return std::string(i.param.nombre); });

} // namespace


// A movement whose amount is a text that is no number is not taken for zero, in the parts as in
// the whole statement: the sum of its line is infinite, and every other line is as before.
TEST_F(LecturaParalela, UnImporteDeTextoNoSeSumaComoCeroEnNingunaParte)
{
    const QString sql = Agrupada(QStringLiteral("WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC"));
    SSqlCursor antes(Db(), sql, m_params);
    const QList<QList<Variant>> filasAntes = Filas(antes);
    // Rowid 2 carries the selected date, so its text lands in exactly one group. Its key is
    // untouched, which keeps the number and order of the lines.
    Db().ExecSQL(QStringLiteral("UPDATE NM_NCMOV SET VAL_TRAN = 'NaN' WHERE rowid = 2"));
    SSqlCursor entera(Db(), sql, m_params);
    std::unique_ptr<SSqlCursor> partes = TAgrupacionParalela::Leer(Db(), sql, m_params, {});
    ASSERT_TRUE(partes);
    for (SSqlCursor *c : {&entera, partes.get()}) {
        const QList<QList<Variant>> filas = Filas(*c);
        ASSERT_EQ(filas.size(), filasAntes.size());
        int distintas = 0;
        for (qsizetype i = 0; i < filas.size(); ++i) {
            // Lines can be matched by position because both reads come in the same order; an
            // untouched line must be equal in each field.
            if (filas[i] == filasAntes[i])
                continue;
            ++distintas;
            EXPECT_FALSE(std::isfinite(filas[i][7].toDouble())) << "the sum of the line with the text";
        }
        // Zero would mean that the text was summed as if it were nothing, and more than one that
        // it had spoilt other groups.
        EXPECT_EQ(distintas, 1);
    }
}
