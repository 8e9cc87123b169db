/*
 * Checks, through two tables of literal cases, how a trailing ORDER BY is cut from a query and how
 * a query is wrapped to count its rows. Each test turns its UTF-8 literals into QString, calls a
 * static function and compares the whole text, so spaces and line breaks matter. The tables share
 * no state, and their rows can be reordered or extended freely.
 */
#include "common/impresion.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "server/consultasegura.h"
#include "server/cursorconsulta.h"

#include <gtest/gtest.h>

namespace {

struct CasoOrden
{
    const char *sentencia;
    // Equal to sentencia when the statement must come back untouched.
    const char *sinOrden;
};

TEST(ConsultaSegura, QuitaSoloElOrdenFinalQueNoCambiaLasFilas)
{
    // The cut starts at the word ORDER, so the blank or line break before it stays, while a
    // comment after the sort keys goes with them. An ORDER BY inside parentheses, quotes or a
    // comment is not the final one. With TOP, LIMIT or OFFSET the order decides which rows come
    // out, so it has to stay.
    const CasoOrden casos[] = {
        {"SELECT * FROM T ORDER BY A", "SELECT * FROM T "},
        {"SELECT * FROM GN_DLOGE\nWHERE COD_EMPR = :E\nORDER BY RMT_ERRO", "SELECT * FROM GN_DLOGE\nWHERE COD_EMPR = :E\n"},
        {"SELECT * FROM T order  by A DESC, B -- fin\n", "SELECT * FROM T "},
        {"SELECT A FROM T UNION SELECT B FROM U ORDER BY 1", "SELECT A FROM T UNION SELECT B FROM U "},
        {"SELECT * FROM (SELECT * FROM T ORDER BY A) X ORDER BY B", "SELECT * FROM (SELECT * FROM T ORDER BY A) X "},
        {"SELECT ROW_NUMBER() OVER (ORDER BY A) FROM T", "SELECT ROW_NUMBER() OVER (ORDER BY A) FROM T"},
        {"SELECT 'ORDER BY A' FROM T", "SELECT 'ORDER BY A' FROM T"},
        {"SELECT * FROM T /* ORDER BY A */", "SELECT * FROM T /* ORDER BY A */"},
        {"SELECT * FROM T -- ORDER BY A", "SELECT * FROM T -- ORDER BY A"},
        {"SELECT [ORDER] FROM T", "SELECT [ORDER] FROM T"},
        {"SELECT * FROM T ORDER BY A LIMIT 3", "SELECT * FROM T ORDER BY A LIMIT 3"},
        {"SELECT * FROM T ORDER BY A OFFSET 2 ROWS FETCH NEXT 3 ROWS ONLY",
         "SELECT * FROM T ORDER BY A OFFSET 2 ROWS FETCH NEXT 3 ROWS ONLY"},
        {"SELECT TOP 3 * FROM T ORDER BY A", "SELECT TOP 3 * FROM T ORDER BY A"},
        {"SELECT * FROM T ORDER BY A FOR XML PATH", "SELECT * FROM T ORDER BY A FOR XML PATH"},
        {"SELECT 'sin cerrar ORDER BY A", "SELECT 'sin cerrar ORDER BY A"},
    };
    for (const CasoOrden &c : casos) {
        // Names the failing row; EXPECT_EQ lets the remaining rows run.
        SCOPED_TRACE(c.sentencia);
        EXPECT_EQ(TConsultaSegura::SinOrdenFinal(QString::fromUtf8(c.sentencia)), QString::fromUtf8(c.sinOrden));
    }
}

struct CasoCuenta
{
    // " mssql " must match like "MSSQL", so case and outer blanks don't count; an empty name keeps
    // the order.
    const char *motor;
    const char *cuenta;
};

// SQL Server refuses ORDER BY in a derived table; the others keep the statement as it is.
TEST(CursorConsulta, LaCuentaDeSqlServerVaSinElOrdenFinal)
{
    const QString sentencia = u"SELECT * FROM GN_DLOGE\nWHERE RMT_LOGP = :PIN_RMT_LOGP\nORDER BY RMT_ERRO"_qs;
    // The wrapper puts a line break on each side of the statement. Without its order the statement
    // still ends in its own break, hence the two before the parenthesis in the MSSQL rows.
    const CasoCuenta casos[] = {
        {"MSSQL", "SELECT COUNT(*) FROM (\nSELECT * FROM GN_DLOGE\nWHERE RMT_LOGP = :PIN_RMT_LOGP\n\n) cnm_consulta"},
        {" mssql ", "SELECT COUNT(*) FROM (\nSELECT * FROM GN_DLOGE\nWHERE RMT_LOGP = :PIN_RMT_LOGP\n\n) cnm_consulta"},
        {"SQLITE", "SELECT COUNT(*) FROM (\nSELECT * FROM GN_DLOGE\nWHERE RMT_LOGP = :PIN_RMT_LOGP\nORDER BY RMT_ERRO\n) cnm_consulta"},
        {"", "SELECT COUNT(*) FROM (\nSELECT * FROM GN_DLOGE\nWHERE RMT_LOGP = :PIN_RMT_LOGP\nORDER BY RMT_ERRO\n) cnm_consulta"},
        {"PG", "SELECT COUNT(*) FROM (\nSELECT * FROM GN_DLOGE\nWHERE RMT_LOGP = :PIN_RMT_LOGP\nORDER BY RMT_ERRO\n) cnm_consulta"},
        {"ORA", "SELECT COUNT(*) FROM (\nSELECT * FROM GN_DLOGE\nWHERE RMT_LOGP = :PIN_RMT_LOGP\nORDER BY RMT_ERRO\n) cnm_consulta"},
    };
    for (const CasoCuenta &c : casos) {
        SCOPED_TRACE(c.motor);
        EXPECT_EQ(TCursorConsulta::SentenciaDeCuenta(sentencia, QString::fromUtf8(c.motor)), QString::fromUtf8(c.cuenta));
    }
}

} // namespace
