#include "common/basedeprueba.h"
#include "common/impresion.h"

#include "db/bdesquema.h"
#include "db/sentenciaagrupada.h"
#include "db/sentencias.h"
#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/autorizadorsqlite.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/ssqlcursor.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

using namespace rtl;
using F = TFieldType;

namespace {

// The module's schema on a defensive connection, with a few rows written as the module writes them.
class LecturaAutorizada : public testing::Test
{
protected:
    void SetUp() override
    {
        m_base = std::make_unique<prueba::BaseDePrueba>(u"SQLITE"_qs);
        Db().AfterConnect = [](SDatabase &d) { ActivarDefensivo(d); };
        Db().Open();
        QSqlDatabase c = Db().Connection();
        TBdEsquema::Crear(c);
        for (const char *sql : {
                 "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR) VALUES (1, 'UNO', 'EMPRESA UNO', 900, 57)",
                 "INSERT INTO GN_USUAR (COD_USUA, HSH_CLAV) VALUES ('ANA', '$argon2id$v=19$x')",
                 "INSERT INTO gn_paise (cod_pais, nom_pais) VALUES (57, 'COLOMBIA')",
                 "INSERT INTO gn_divip (cod_pais, cod_dpto, cod_mpio, cod_loca, nom_mpio) VALUES (57, 5, 0, 0, 'ANTIOQUIA')",
                 "INSERT INTO gn_divip (cod_pais, cod_dpto, cod_mpio, cod_loca, nom_mpio) VALUES (57, 5, 1, 0, 'MEDELLIN')",
                 "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_THRD, "
                 "TXT_ERRO) VALUES ('ANA', '2024-01-31 10:00:00', 'A', 1, 7, 'ANA', 'CNMPNCOR', '2024-01-31 00:00:00', 0, 'fallo')",
             })
            Db().ExecSQL(QString::fromUtf8(sql));
        // Rowids 1 to 4: two movements of one group, one of another, one of another day.
        for (const char *valores : {"'2024-01-31 00:00:00', 'D', '1105', 100", "'2024-01-31 00:00:00', 'D', '1105', 50",
                                    "'2024-01-31 00:00:00', 'C', '2205', 150", "'2024-02-29 00:00:00', 'C', '2205', 999"})
            Db().ExecSQL(T("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, TIP_CONT, COD_CUEN, VAL_TRAN, CCO_RELA, COD_TERC, "
                           "NAT_TRAN, NRO_DOCU, OBS_ERVA) VALUES (1, %1, '', 0, 'D', '', '')")
                             .arg(QString::fromUtf8(valores)));
        EXPECT_EQ(Db().ExecSQL(TSentencias::InsercionPncor.toString(), lineaPncor(12)), 1);
    }

    SDatabase &Db() { return m_base->Db(); }
    sqlite3 *Sqlite() { return SSqlCursor::SqliteDe(Db()); }

    static TParams lineaPncor(qint32 proceso)
    {
        TParams p;
        const Variant hora = Variant::fromDate(EncodeDate(2024, 1, 31) + EncodeTime(10, 0, 0, 0));
        p.CreateParam(F::ftString, u"ACT_USUA"_qs).SetValue(u"ANA"_qs);
        p.CreateParam(F::ftDateTime, u"ACT_HORA"_qs).SetValue(hora);
        p.CreateParam(F::ftString, u"ACT_ESTA"_qs).SetValue(u"A"_qs);
        p.CreateParam(F::ftSmallint, u"COD_EMPR"_qs).SetValue(qint16(1));
        p.CreateParam(F::ftInteger, u"NUM_PROC"_qs).SetValue(proceso);
        p.CreateParam(F::ftInteger, u"NUM_REGI"_qs).SetValue(qint32(1));
        for (const char16_t *texto : {u"TIP_DOCU", u"TIP_CONC", u"NUM_DOCU", u"COD_CUEN", u"CCO_RELA", u"DOC_SOPO", u"NUM_DOCS",
                                      u"NUM_VENC", u"OBS_ERVA", u"CON_TABL"})
            p.CreateParam(F::ftString, QString::fromUtf16(texto)).SetValue(u"1"_qs);
        for (const char16_t *fecha : {u"FEC_HAPN", u"FEC_EMIS", u"FEC_VENC"})
            p.CreateParam(F::ftDateTime, QString::fromUtf16(fecha)).SetValue(hora);
        for (const char16_t *valor : {u"COD_TERC", u"VLR_DEBI", u"VLR_CRED"})
            p.CreateParam(F::ftFloat, QString::fromUtf16(valor)).SetValue(1.0);
        return p;
    }

    // Every parameter the server's statements below name.
    static TParams parametros()
    {
        TParams p;
        p.CreateParam(F::ftSmallint, u"CNM_EMPRESA"_qs).SetValue(qint16(1));
        p.CreateParam(F::ftString, u"CNM_FECHA"_qs).SetValue(u"2024-01-31 00:00:00"_qs);
        p.CreateParam(F::ftInteger, u"CNM_V0"_qs).SetValue(qint32(2));
        p.CreateParam(F::ftString, u"CNM_V1"_qs).SetValue(u"11"_qs);
        p.CreateParam(F::ftString, u"CNM_DESDE_T"_qs).SetValue(u"C"_qs);
        p.CreateParam(F::ftString, u"CNM_DESDE_C"_qs).SetValue(u"2205"_qs);
        p.CreateParam(F::ftLargeint, u"CNM_DESDE"_qs).SetValue(qint64(1));
        p.CreateParam(F::ftLargeint, u"CNM_HASTA"_qs).SetValue(qint64(3));
        p.CreateParam(F::ftLargeint, u"CNM_FILA"_qs).SetValue(qint64(3));
        p.CreateParam(F::ftInteger, u"PIN_RMT_LOGP"_qs).SetValue(qint32(7));
        p.CreateParam(F::ftString, u"PST_COD_PROG"_qs).SetValue(u"cnmpncor "_qs);
        p.CreateParam(F::ftLargeint, u"P0"_qs).SetValue(qint64(57));
        p.CreateParam(F::ftLargeint, u"P1"_qs).SetValue(qint64(5));
        p.CreateParam(F::ftLargeint, u"P2"_qs).SetValue(qint64(1));
        return p;
    }

    int contar(const QString &tabla)
    {
        TParams sin;
        QSqlQuery q = Db().Execute(T("SELECT COUNT(*) FROM %1").arg(tabla), sin);
        return q.next() ? q.value(0).toInt() : -1;
    }

    std::unique_ptr<prueba::BaseDePrueba> m_base;
};

const QString Seleccion = u"SELECT * FROM NM_NCMOV WHERE COD_EMPR = :CNM_EMPRESA AND FEC_PROC = :CNM_FECHA"_qs;

TEST_F(LecturaAutorizada, LasLecturasDelServidorCorrenConSusValores)
{
    struct TCaso
    {
        QString Sql;
        int Columna;
        QString Esperado; ///< the first row's value (none for column -1); an ignored read gives NULL
    };
    const TCaso casos[] = {
        {TSentenciaAgrupada::Texto(
             u"(\nCOD_EMPR = :CNM_EMPRESA AND FEC_PROC = :CNM_FECHA\n) AND (TIP_CONT, COD_CUEN) >= (:CNM_DESDE_T, :CNM_DESDE_C)"_qs),
         7, u"150"_qs},
        {TSentenciaAgrupada::Texto(u"COD_EMPR = :CNM_EMPRESA AND SUBSTR(COD_CUEN, 1, :CNM_V0) = :CNM_V1"_qs), 0, u"1105"_qs},
        {Seleccion, 7, u"D"_qs},
        {T("SELECT COUNT(*) FROM (\n%1\n) cnm_consulta").arg(Seleccion), 0, u"3"_qs},
        {u"SELECT (SELECT min(rowid) FROM NM_NCMOV), (SELECT max(rowid) FROM NM_NCMOV)"_qs, 1, u"4"_qs},
        {u"SELECT COUNT(*) FROM NM_NCMOV WHERE (\nCOD_EMPR = :CNM_EMPRESA\n) AND rowid >= :CNM_DESDE AND rowid < :CNM_HASTA"_qs, 0, u"2"_qs},
        {u"SELECT TIP_CONT, COD_CUEN FROM NM_NCMOV WHERE rowid = :CNM_FILA AND (\nCOD_EMPR = :CNM_EMPRESA\n)"_qs, 1, u"2205"_qs},
        {u"EXPLAIN QUERY PLAN SELECT COD_CUEN FROM NM_NCMOV WHERE (TIP_CONT, COD_CUEN) >= (:CNM_DESDE_T, :CNM_DESDE_C)"_qs, -1, {}},
        {u"SELECT 1 FROM NM_NCMOV LIMIT 1"_qs, 0, u"1"_qs},
        {u"SELECT MAX(NUM_PROC) AS NUM_PROC FROM NM_PNCOR WHERE COD_EMPR = :CNM_EMPRESA"_qs, 0, u"12"_qs},
        {u"SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR\nFROM GN_EMPRE\nWHERE COD_EMPR = :CNM_EMPRESA"_qs, 2,
         u"EMPRESA UNO"_qs},
        {u"SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR IN (:CNM_EMPRESA) ORDER BY COD_EMPR"_qs, 1, u"EMPRESA UNO"_qs},
        {u"SELECT * FROM GN_DLOGE\nWHERE COD_EMPR = :CNM_EMPRESA AND RMT_LOGP = :PIN_RMT_LOGP\n"
         "AND UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))\nORDER BY RMT_ERRO"_qs,
         10, u"fallo"_qs},
        {u"SELECT * FROM gn_paise"_qs, 1, u"COLOMBIA"_qs},
        {u"SELECT cod_pais, cod_dpto, nom_mpio FROM gn_divip WHERE cod_mpio = 0"_qs, 2, u"ANTIOQUIA"_qs},
        {u"SELECT nom_mpio FROM gn_divip WHERE cod_pais = :P0 AND cod_dpto = :P1 AND cod_mpio = :P2"
         " AND cod_mpio > 0 AND cod_loca = 0"_qs,
         0, u"MEDELLIN"_qs},
    };
    TParams p = parametros();
    const TLecturaAutorizada guardia(Db(), PermisosProveedores());
    for (const TCaso &c : casos) {
        SCOPED_TRACE(c.Sql.toStdString());
        try {
            QSqlQuery q = Db().Execute(c.Sql, p);
            ASSERT_TRUE(q.next());
            if (c.Columna >= 0) {
                EXPECT_EQ(q.value(c.Columna).toString(), c.Esperado);
            }
        } catch (const Exception &e) {
            ADD_FAILURE() << guardia.Explicar(e.message()).toStdString();
        }
    }
    EXPECT_EQ(guardia.Negacion(), QString());
}

TEST_F(LecturaAutorizada, LoQueNoEsUnaLecturaDelModuloSeRechazaNombrado)
{
    struct TCaso
    {
        const char *Sql;
        QString Nombrado;
    };
    // The first uses of dbstat and of the pragma tables on the connection come first.
    const TCaso casos[] = {
        {"SELECT COUNT(*) FROM dbstat", u"la tabla dbstat, que no es del módulo"_qs},
        {"SELECT name FROM dbstat WHERE name = 'NM_NCMOV'", u"la tabla dbstat"_qs},
        {"SELECT * FROM pragma_database_list", u"PRAGMA database_list"_qs},
        {"SELECT * FROM NM_NCMOV, pragma_table_info('NM_NCMOV')", u"PRAGMA table_info"_qs},
        {"PRAGMA table_info(NM_NCMOV)", u"PRAGMA table_info(NM_NCMOV)"_qs},
        {"PRAGMA query_only = OFF", u"PRAGMA query_only"_qs},
        {"SELECT fts3_tokenizer('simple')", u"la función fts3_tokenizer, que no se admite"_qs},
        {"SELECT load_extension('libx')", u"la función load_extension"_qs},
        {"SELECT randomblob(16)", u"la función randomblob"_qs},
        {"SELECT printf('%s', NOM_EMPR) FROM GN_EMPRE", u"la función printf"_qs},
        {"SELECT sql FROM sqlite_master", u"la tabla sqlite_master"_qs},
        {"SELECT sql FROM sqlite_schema", u"la tabla sqlite_master"_qs},
        {"SELECT sql FROM temp.sqlite_master", u"la tabla temp.sqlite_temp_master"_qs},
        {"SELECT HSH_CLAV FROM GN_USUAR", u"la tabla GN_USUAR, que no es del módulo"_qs},
        {"SELECT COUNT(*) FROM (\nSELECT 1 FROM GN_USUAR\n) cnm_consulta", u"la tabla GN_USUAR"_qs},
        {"SELECT * FROM NM_NCMOV WHERE COD_EMPR IN (SELECT COD_EMPR FROM GN_USEMP)", u"la tabla GN_USEMP"_qs},
        {"WITH RECURSIVE T(V) AS (SELECT 1 UNION ALL SELECT V + 1 FROM T WHERE V < 3) SELECT V FROM T", u"WITH RECURSIVE"_qs},
        {"ATTACH DATABASE ':memory:' AS otra", u"ATTACH"_qs},
        {"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC) VALUES (1, '2024-01-31 00:00:00')", u"escribe en la tabla NM_NCMOV (INSERT)"_qs},
        {"UPDATE GN_EMPRE SET NOM_EMPR = 'OTRA'", u"escribe en la tabla GN_EMPRE (UPDATE)"_qs},
        {"DELETE FROM NM_PNCOR", u"escribe en la tabla NM_PNCOR (DELETE)"_qs},
        {"CREATE TABLE OTRA (A INTEGER)", u"cambia el esquema"_qs},
        {"DROP TABLE NM_PNCOR", u"cambia el esquema"_qs},
        {"ALTER TABLE NM_PNCOR ADD COLUMN OTRA INTEGER", u"ALTER TABLE NM_PNCOR"_qs},
        {"BEGIN", u"la transacción (BEGIN)"_qs},
        {"SAVEPOINT cnm_fila", u"la transacción (SAVEPOINT cnm_fila)"_qs},
    };
    TParams sin;
    const TLecturaAutorizada guardia(Db(), PermisosProveedores());
    for (const TCaso &c : casos) {
        const QString sql = QString::fromUtf8(c.Sql);
        SCOPED_TRACE(c.Sql);
        // Through Qt, as the cursors run, and straight on SQLite, as the parallel readings do.
        try {
            Db().Execute(sql, sin);
            ADD_FAILURE() << "Qt la preparó";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(guardia.Explicar(e.message()).contains(c.Nombrado)) << guardia.Explicar(e.message()).toStdString();
        }
        try {
            SSqlCursor::TSentenciaSqlite st(Sqlite(), sql, sin);
            ADD_FAILURE() << "SQLite la preparó";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(guardia.Explicar(e.message()).contains(c.Nombrado)) << guardia.Explicar(e.message()).toStdString();
        }
    }
    // An error that is no refusal stays as it is.
    EXPECT_EQ(guardia.Explicar(u"no such table: NM_OTRA"_qs), u"no such table: NM_OTRA"_qs);
    EXPECT_EQ(contar(u"NM_NCMOV"_qs), 4);
    EXPECT_EQ(contar(u"NM_PNCOR"_qs), 1);
}

TEST_F(LecturaAutorizada, LaConexionVuelveAEscribirYLoPreparadoDentroSigue)
{
    TParams sin;
    QSqlQuery borrado(Db().Connection());
    ASSERT_TRUE(borrado.prepare(u"DELETE FROM GN_DLOGE WHERE RMT_LOGP = 7"_qs));
    QSqlQuery lectura;
    std::unique_ptr<SSqlCursor::TSentenciaSqlite> cuenta;
    {
        const TLecturaAutorizada guardia(Db(), PermisosProveedores());
        lectura = Db().Execute(u"SELECT COD_CUEN FROM NM_NCMOV ORDER BY rowid"_qs, sin);
        ASSERT_TRUE(lectura.next());
        EXPECT_EQ(lectura.value(0).toString(), u"1105"_qs);
        cuenta = std::make_unique<SSqlCursor::TSentenciaSqlite>(Sqlite(), u"SELECT COUNT(*) FROM NM_NCMOV"_qs, sin);
        // Prepared before the guard, it is prepared again when it runs, and checked.
        EXPECT_FALSE(borrado.exec());
        EXPECT_TRUE(guardia.Negacion().contains(u"GN_DLOGE"_qs)) << guardia.Negacion().toStdString();
        EXPECT_THROW(Db().ExecSQL(TSentencias::InsercionPncor.toString(), lineaPncor(13)), EDatabaseError);
    }
    EXPECT_TRUE(borrado.exec()) << borrado.lastError().text().toStdString();
    EXPECT_EQ(Db().ExecSQL(TSentencias::InsercionPncor.toString(), lineaPncor(13)), 1);
    Db().StartWriteTransaction();
    Db().ExecSQL(u"UPDATE GN_EMPRE SET NOM_EMPR = 'EMPRESA UNA'"_qs);
    Db().Commit();
    ASSERT_EQ(sqlite3_step(cuenta->Handle()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(cuenta->Handle(), 0), 4);
    ASSERT_TRUE(lectura.next());
    EXPECT_EQ(lectura.value(0).toString(), u"1105"_qs);
    EXPECT_EQ(contar(u"GN_DLOGE"_qs), 0);
    EXPECT_EQ(contar(u"NM_PNCOR"_qs), 2);
}

TEST_F(LecturaAutorizada, LaConexionDefensivaNoCorrompeNiCargaCodigo)
{
    TParams sin;
    // The network server's journal still changes.
    QSqlQuery diario = Db().Execute(u"PRAGMA journal_mode = WAL"_qs, sin);
    ASSERT_TRUE(diario.next());
    EXPECT_EQ(diario.value(0).toString(), u"wal"_qs);
    diario = QSqlQuery();

    Db().ExecSQL(u"PRAGMA writable_schema = ON"_qs);
    Db().ExecSQL(u"CREATE VIEW V_CHR AS SELECT CHR(65) AS C"_qs);
    for (const char *sql : {
             "UPDATE sqlite_master SET sql = sql",
             "SELECT fts3_tokenizer('simple', x'0000000000000000')",
             "SELECT load_extension('libx')",
             "SELECT C FROM V_CHR", // CHR is not innocuous: the schema is not trusted
         }) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(Db().Execute(QString::fromUtf8(sql), sin), EDatabaseError);
    }
    EXPECT_EQ(Db().ExecSQL(TSentencias::BorradoDetalleLog.toString(), [] {
        TParams p;
        p.CreateParam(F::ftSmallint, u"PSM_COD_EMPR"_qs).SetValue(qint16(1));
        p.CreateParam(F::ftInteger, u"PIN_RMT_LOGP"_qs).SetValue(qint32(7));
        p.CreateParam(F::ftString, u"PST_COD_USUA"_qs).SetValue(u"ana"_qs);
        p.CreateParam(F::ftString, u"PST_COD_PROG"_qs).SetValue(u"CNMPNCOR"_qs);
        return p;
    }()),
              1);
}

} // namespace
