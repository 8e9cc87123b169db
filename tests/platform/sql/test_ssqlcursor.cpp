/*
 * Tests a cursor that runs a query once, spools its rows and then serves any range of them by
 * position. The parameterized tests fill real tables through Db() and check the row count, the
 * ranges, the values, the refusal of bad statements and the stopping of a long one. The last test
 * needs no database: it builds the cursor from column definitions and appends rows itself, reading
 * between the writes.
 */
#include "common/basedeprueba.h"
#include "common/impresion.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/sqlvalues.h"
#include "platform/sql/ssqlcursor.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using rtl::SSqlCursor;
using rtl::Variant;

namespace {

class CursorSql : public prueba::PruebaPorMotor
{
protected:
    // Leaves N running from 0 to filas - 1. The recursion tests the previous N, so filas = 1 gives
    // WHERE N < 0 and just the seed row 0. TXT is null at multiples of 7, 0 included.
    void Llenar(int filas)
    {
        Db().ExecSQL(QStringLiteral("CREATE TABLE T (N INTEGER, TXT VARCHAR(40), VAL DOUBLE PRECISION, F TIMESTAMP)"));
        Db().ExecSQL(QStringLiteral("WITH RECURSIVE S(N) AS (SELECT 0 UNION ALL SELECT N + 1 FROM S WHERE N < %1) "
                                    "INSERT INTO T (N, TXT, VAL, F) SELECT N, CASE WHEN N % 7 = 0 THEN NULL ELSE "
                                    "'fila ñ ' || N END, 1.25, '2022-03-03 10:00:00' FROM S")
                         .arg(filas - 1));
    }
};

} // namespace

TEST_P(CursorSql, CuentaAlAbrirYSirveCualquierRango)
{
    Llenar(1000);
    // The parameter drops N = 0 to 9, so the row at position i holds N = i + 10 in all that
    // follows.
    SSqlCursor c(Db(), QStringLiteral("SELECT N, TXT, VAL, F FROM T WHERE N >= :DESDE ORDER BY N"), [] {
        rtl::TParams p;
        p.CreateParam(rtl::TFieldType::ftInteger, QStringLiteral("DESDE")).SetValue(qint32(10));
        return p;
    }());
    EXPECT_EQ(c.RecordCount(), 990);
    ASSERT_EQ(c.FieldDefs().size(), 4);
    // Start, rows asked for and first N expected. From 985 only 990 - 985 = 5 of the 50 rows are
    // left. The later starts go back, so reading is not tied to moving forward.
    for (const auto &[desde, cuantas, primera] : {std::tuple{0, 5, 10}, std::tuple{985, 50, 995}, std::tuple{300, 1, 310}, std::tuple{0, 1, 10}}) {
        SCOPED_TRACE(desde);
        const auto filas = c.FetchRows(desde, cuantas);
        ASSERT_EQ(filas.size(), std::min(cuantas, 990 - desde));
        EXPECT_EQ(filas[0][0].toInteger(), primera);
    }
    const auto f = c.FetchRows(4, 1).at(0); // N = 14, TXT null (14 % 7 == 0)
    EXPECT_TRUE(f[1].isNull());
    EXPECT_EQ(c.FetchRows(5, 1).at(0)[1].toString(), QStringLiteral(u"fila ñ 15"));
    EXPECT_DOUBLE_EQ(f[2].toDouble(), 1.25);
    EXPECT_TRUE(f[3].isDate());
    // A start just past the last row gives an empty list, not an error.
    EXPECT_TRUE(c.FetchRows(990, 10).isEmpty());
}

TEST_P(CursorSql, UnResultadoGrandePasaAUnArchivoTemporal)
{
    Llenar(200000); // about 10 MB of spool
    SSqlCursor c(Db(), QStringLiteral("SELECT N, TXT, VAL, F FROM T ORDER BY N"), {});
    EXPECT_EQ(c.RecordCount(), 200000);
    EXPECT_EQ(c.MemoryBytes(), 0) << "the spool moved to its file";
    const auto filas = c.FetchRows(199998, 10);
    ASSERT_EQ(filas.size(), 2);
    EXPECT_EQ(filas[1][0].toInteger(), 199999);
    // A read far back from the previous one. 31000 % 7 is 4, so its text is not null.
    EXPECT_EQ(c.FetchRows(31000, 1).at(0)[1].toString(), QStringLiteral(u"fila ñ 31000"));
}

TEST_P(CursorSql, UnaSentenciaQueNoDevuelveFilasSeRechaza)
{
    Llenar(1);
    // The table holds only N = 0, so this DELETE matches nothing: it is refused for giving no
    // result set, whatever it would touch.
    EXPECT_THROW(SSqlCursor(Db(), QStringLiteral("DELETE FROM T WHERE N = 5"), {}), rtl::EDatabaseError);
    EXPECT_THROW(SSqlCursor(Db(), QStringLiteral("SELECT * FROM NO_EXISTE"), {}), rtl::EDatabaseError);
}

// The spool reads each engine through its own library; what it serves is what
// the values read through Qt give, column types included.
TEST_P(CursorSql, LeeLoMismoQueLosValoresQueDaQt)
{
    Db().ExecSQL(QStringLiteral("CREATE TABLE V (C CHAR(6), V VARCHAR(30), D DOUBLE PRECISION, I INTEGER, G BIGINT)"));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a BIGINT passed through one
    // would come out changed. The rows also set the empty string apart from NULL and keep trailing
    // blanks.
    Db().ExecSQL(QStringLiteral("INSERT INTO V VALUES ('ab', 'ñandú ✓', 0.1, 7, 9007199254740993), ('', '', -2.5e-300, NULL, -1), "
                                "(NULL, NULL, NULL, 0, NULL), ('x  y', 'dos  blancos  ', 123456789.125, -32768, 0)"));
    const QString sql = QStringLiteral("SELECT C, V, D, I, G, D * 2 AS DOBLE, V || '!' AS MAS, COUNT(*) OVER () AS TOTAL FROM V ORDER BY I");
    SSqlCursor c(Db(), sql, {});
    rtl::TParams ninguno;
    QSqlQuery q = Db().Execute(sql, ninguno);
    const QList<rtl::TFieldDef> defs = rtl::ResultColumnDefs(q, Db().DriverName());
    EXPECT_EQ(c.FieldDefs(), defs);
    QList<QList<Variant>> esperadas;
    QList<Variant> fila;
    while (q.next()) {
        rtl::FromSqlRow(q, defs, fila);
        esperadas << fila;
    }
    ASSERT_EQ(esperadas.size(), 4);
    EXPECT_EQ(c.FetchRows(0, 10), esperadas);
}

// A stop heard while the engine works ends the statement there, and the connection reads on.
TEST_P(CursorSql, UnLatidoQueDiceBastaCortaLaSentencia)
{
    // The count yields a single row at the very end, so a stop can only come while the engine is
    // still working, not between rows.
    const QString larga = Base().EsPg()
                              ? QStringLiteral("SELECT COUNT(*) AS N FROM (SELECT generate_series(1, 100000000000) AS G) AS S")
                              : QStringLiteral("WITH RECURSIVE S(N) AS (SELECT 0 UNION ALL SELECT N + 1 FROM S WHERE N < 100000000000) "
                                               "SELECT COUNT(*) AS N FROM S");
    int latidos = 0;
    // The callback answers true to go on: beats 1 and 2 do, beat 3 returns false. The count of
    // exactly 3 shows it is not called again after that.
    EXPECT_THROW(SSqlCursor(Db(), larga, {}, [&] { return ++latidos < 3; }), rtl::EConsultaDetenida);
    EXPECT_EQ(latidos, 3);
    SSqlCursor despues(Db(), QStringLiteral("SELECT 1 AS UNO"), {});
    EXPECT_EQ(despues.RecordCount(), 1);
}

CNM_INSTANCIAR_POR_MOTOR(CursorSql);

// A spool filled as rows come is read between its writes, across the move to its file and the
// rows still in memory, each range giving the rows appended.
TEST(CursorSqlLlenado, CadaFilaAgregadaSeLeeAlMomento)
{
    const QList<rtl::TFieldDef> defs{{QStringLiteral("N"), rtl::TFieldType::ftInteger}, {QStringLiteral("TXT"), rtl::TFieldType::ftString, 40}};
    SSqlCursor c(defs, 64 * 1024);
    // A row depends only on n, so the expected ranges can be rebuilt without keeping what was
    // written. With four digits the text is 3 * 12 = 36 characters, within the 40 declared.
    const auto fila = [](int n) {
        return QList<Variant>{Variant(qint32(n)), n % 7 ? Variant(QStringLiteral("fila ñ %1 ").arg(n).repeated(3)) : Variant::Null()};
    };
    const auto esperadas = [&](int desde, int hasta) {
        QList<QList<Variant>> r;
        for (int n = desde; n < hasta; ++n)
            r << fila(n);
        return r;
    };
    int escritas = 0;
    // The totals after each batch are 1, 256, 257, 557, 2557, 5557 and 5564. Appending goes on
    // after each round of reads, so a read must not disturb where the next row is written.
    for (int lote : {1, 255, 1, 300, 2000, 3000, 7}) {
        for (int i = 0; i < lote; ++i)
            c.Agregar(fila(escritas++));
        SCOPED_TRACE(escritas);
        ASSERT_EQ(c.RecordCount(), escritas);
        for (const auto &[desde, cuantas] : {std::pair{0, 3}, std::pair{escritas - 1, 5}, std::pair{escritas / 2, 300},
                                             std::pair{std::max(0, escritas - 300), 300}})
            EXPECT_EQ(c.FetchRows(desde, cuantas), esperadas(desde, std::min(escritas, desde + cuantas))) << desde;
    }
    // Below the limit rather than 0, since the latest rows may still wait in memory.
    EXPECT_LT(c.MemoryBytes(), 64 * 1024) << "the spool moved to its file";
}
