#include "common/impresion.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "server/consultasegura.h"
#include "server/cursorconsulta.h"

#include <gtest/gtest.h>

namespace {

struct CasoAceptado
{
    const char *sentencia;
    const char *ejecuta;
};

TEST(ConsultaSegura, AceptaUnaConsultaYQuitaElPuntoYComaFinal)
{
    const CasoAceptado casos[] = {
        {"SELECT * \nFROM NM_NCMOV\nWHERE FEC_PROC = :FECPROC\n", "SELECT * \nFROM NM_NCMOV\nWHERE FEC_PROC = :FECPROC\n"},
        {"select 1;", "select 1"},
        {"SELECT 1 ;  -- fin\n", "SELECT 1 "},
        {"SELECT ';' AS A, 'DELETE' AS B", "SELECT ';' AS A, 'DELETE' AS B"},
        {"SELECT 'it''s; fine'", "SELECT 'it''s; fine'"},
        {"SELECT \"a;b\" FROM T", "SELECT \"a;b\" FROM T"},
        {"SELECT 1 -- ; DELETE FROM T\n", "SELECT 1 -- ; DELETE FROM T\n"},
        {"/* DELETE; */ SELECT 1", "/* DELETE; */ SELECT 1"},
        {"(SELECT 1) UNION (SELECT 2)", "(SELECT 1) UNION (SELECT 2)"},
        {"WITH X AS (SELECT 1 AS A) SELECT * FROM X", "WITH X AS (SELECT 1 AS A) SELECT * FROM X"},
        {"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 3), M AS MATERIALIZED (VALUES (1)) "
         "SELECT * FROM N",
         "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 3), M AS MATERIALIZED (VALUES (1)) "
         "SELECT * FROM N"},
        {"SELECT $$;$$, $t$ ' ; $t$", "SELECT $$;$$, $t$ ' ; $t$"},
        {"SELECT E'\\';' AS A", "SELECT E'\\';' AS A"},
        {"SELECT REPLACE(NOM, 'a', 'b') FROM T", "SELECT REPLACE(NOM, 'a', 'b') FROM T"},
        {"SELECT GN_USUARIO, XGN_USUAR FROM T", "SELECT GN_USUARIO, XGN_USUAR FROM T"},
    };
    for (const CasoAceptado &c : casos) {
        SCOPED_TRACE(c.sentencia);
        EXPECT_EQ(TConsultaSegura::Verificar(QString::fromUtf8(c.sentencia)), QString::fromUtf8(c.ejecuta));
    }
}

struct CasoRechazado
{
    const char *sentencia;
    const char *motivo;
};

TEST(ConsultaSegura, RechazaConElMotivo)
{
    const CasoRechazado casos[] = {
        {"", "no hay ninguna sentencia"},
        {"  -- solo un comentario\n", "no hay ninguna sentencia"},
        {";", "no hay ninguna sentencia antes del ';'"},
        {"DELETE FROM NM_NCMOV", "empieza por DELETE, que modifica datos"},
        {"update NM_NCMOV set VAL_TRAN = 0", "empieza por UPDATE, que modifica datos"},
        {"INSERT INTO T VALUES (1)", "empieza por INSERT, que modifica datos"},
        {"DROP TABLE NM_NCMOV", "DROP, que cambia la estructura de la base de datos"},
        {"CREATE TABLE X (A INT)", "CREATE, que cambia la estructura"},
        {"PRAGMA query_only = OFF", "empieza por PRAGMA, que no es una consulta"},
        {"ATTACH DATABASE 'x.db' AS x", "empieza por ATTACH"},
        {"SET search_path TO otro", "empieza por SET"},
        {"SELECT 1; DELETE FROM NM_NCMOV", "solo se admite una sentencia; después del ';' de la posición 9"},
        {"SELECT 1; SELECT 2", "solo se admite una sentencia"},
        {"SELECT 1;;", "solo se admite una sentencia"},
        {"SELECT ''; DELETE FROM T --'", "solo se admite una sentencia"},
        {"SELECT $$ ' $$; DELETE FROM T; --'", "solo se admite una sentencia"},
        {"SELECT [']; DELETE FROM T; --'", "solo se admite una sentencia"},
        {"SELECT 'sin cerrar", "texto entre comillas sin cerrar (empieza en la posición 8)"},
        {"SELECT 1 /* sin cerrar", "comentario sin cerrar"},
        {"WITH D AS (DELETE FROM T RETURNING *) SELECT * FROM D", "empieza por DELETE, que modifica datos"},
        {"WITH X AS (SELECT 1) DELETE FROM T", "después de WITH; sigue DELETE, que modifica datos"},
        {"WITH X AS (SELECT 1)", "le falta la consulta SELECT"},
        {"VALUES (1)", "empieza por VALUES"},
        {"(DELETE FROM T)", "empieza por DELETE"},
        {"SELECT COD_USUA, HSH_CLAV FROM GN_USUAR", "nombra GN_USUAR, una tabla de los usuarios y sesiones"},
        {"select * from public.\"gn_sesio\"", "nombra GN_SESIO"},
        {"SELECT * FROM [Gn_Fallo]", "nombra GN_FALLO"},
        {"SELECT * FROM NM_NCMOV JOIN gn_usemp ON 1 = 1", "nombra GN_USEMP"},
        {"SELECT query_to_xml('SELECT * FROM gn_' || 'usuar', true, true, '')", "llama a query_to_xml"},
        {"SELECT SCHEMA_TO_XML ('public', true, true, '')", "llama a SCHEMA_TO_XML"},
        {"SELECT * FROM ts_stat('SELECT 1')", "llama a ts_stat"},
        {"SELECT * FROM U&\"\\0067n_usuar\"", "escapes Unicode"},
    };
    for (const CasoRechazado &c : casos) {
        SCOPED_TRACE(c.sentencia);
        try {
            TConsultaSegura::Verificar(QString::fromUtf8(c.sentencia));
            ADD_FAILURE() << "aceptada";
        } catch (const rtl::EDatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.motivo))) << e.what();
        }
    }
}

struct CasoOrden
{
    const char *sentencia;
    const char *sinOrden;
};

TEST(ConsultaSegura, QuitaSoloElOrdenFinalQueNoCambiaLasFilas)
{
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
        SCOPED_TRACE(c.sentencia);
        EXPECT_EQ(TConsultaSegura::SinOrdenFinal(QString::fromUtf8(c.sentencia)), QString::fromUtf8(c.sinOrden));
    }
}

struct CasoCuenta
{
    const char *motor;
    const char *cuenta;
};

// SQL Server refuses ORDER BY in a derived table; the others keep the statement as it is.
TEST(CursorConsulta, LaCuentaDeSqlServerVaSinElOrdenFinal)
{
    const QString sentencia = u"SELECT * FROM GN_DLOGE\nWHERE RMT_LOGP = :PIN_RMT_LOGP\nORDER BY RMT_ERRO"_qs;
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
