/*
 * Builds the schema with TBdEsquema::Crear and checks it by running SQL on it, in the dialects the
 * base fixture supplies. The Esquema fixture creates the schema before its tests, which then look
 * at tables, columns, types, keys, row limits, grouping and the statements the module sends.
 * EsquemaAtomico starts without the schema so that a creation can be made to fail part of the way.
 * FechasSqlite is SQLite alone: it fills one row per table and then tries good and bad values on
 * the date-time columns it found. The two plain tests at the end need no open database, since they
 * look at dialect detection and at the statement texts. Most tests are tables of cases run in a
 * loop, with SCOPED_TRACE naming the case that fails.
 */
#include "bdprueba.h"

#include "db/bdesquema.h"
#include "db/sentenciaagrupada.h"
#include "db/sentencias.h"
#include "platform/core/exception.h"

#include <QSqlDriver>

#include <optional>
#include <vector>
#include <utility>

using prueba::BdPorDialecto;
using prueba::Fecha;

namespace {

// Builds a positional INSERT and returns whether the row went in. False covers a failed prepare,
// such as an unknown column, as well as a row the database refuses. The placeholders are counted
// from pColumnas and the values bound from pValores, so both lists need the same length and order.
// pError is written on failure alone; after a success it keeps its earlier content. Table and
// column names become part of the SQL text because a placeholder can't stand for an identifier.
bool Insertar(QSqlDatabase &pBd, const QString &pTabla, const QStringList &pColumnas, const QVariantList &pValores,
              QString *pError = nullptr)
{
    QStringList marcas;
    for (qsizetype i = 0; i < pColumnas.size(); ++i)
        marcas << QStringLiteral("?");
    QSqlQuery q(pBd);
    const bool ok = q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(pTabla, pColumnas.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))));
    if (ok) {
        for (qsizetype i = 0; i < pValores.size(); ++i)
            q.bindValue(int(i), pValores[i]);
    }
    // The short circuit keeps a failed prepare from being executed, so lastError() below still
    // describes the prepare; otherwise it describes the exec.
    if (ok && q.exec())
        return true;
    if (pError)
        *pError = q.lastError().text();
    return false;
}

QStringList Lista(const std::vector<const char *> &pNombres)
{
    QStringList l;
    for (const char *n : pNombres)
        l << QString::fromUtf8(n);
    return l;
}

// Takes the list by value, so the loop changes its own copy and the caller's list keeps its letter
// case.
QStringList EnMayusculas(QStringList pLista)
{
    for (QString &s : pLista)
        s = s.toUpper();
    return pLista;
}

// Every test of this fixture starts from a newly created schema, so none may rely on rows left by
// another test.
class Esquema : public BdPorDialecto
{
protected:
    void SetUp() override
    {
        BdPorDialecto::SetUp();
        // A skip or a fatal assertion inside the base SetUp returns from that function alone, and
        // control comes back here. Without this condition Crear would still run after a setup that
        // had been given up.
        if (!IsSkipped() && !HasFatalFailure())
            TBdEsquema::Crear(Bd());
    }
};

TEST_P(Esquema, CreaCadaTablaDelSistema)
{
    // Tables are looked up in upper case because the system's list mixes cases, as in GN_EMPRE and
    // gn_paise. This first check tolerates extra tables; the comparison with TBdEsquema::Tablas()
    // at the end is strict about names, letter case and order.
    const QStringList existentes = P().Tablas();
    for (const QString &tabla : prueba::TablasDelSistema())
        EXPECT_TRUE(existentes.contains(tabla.toUpper())) << tabla.toStdString();
    EXPECT_EQ(TBdEsquema::Tablas(), prueba::TablasDelSistema());
}

// One table and the columns it must have. With exactas false the table may hold further columns in
// any position, and just the presence of the listed ones is checked.
struct CasoColumnas
{
    const char *tabla;
    std::vector<const char *> columnas;
    bool exactas; // the system fixes every column and their order
};

TEST_P(Esquema, ColumnasQueUsaElSistema)
{
    // Names keep the letter case the system writes; the expected columns are put in upper case
    // before comparing, so cod_pais is looked for as COD_PAIS. GN_CORMT needs its exact order: the
    // module's insert into it gives no column list, so position alone decides that the third value
    // lands in RMT_MAXI.
    const CasoColumnas casos[] = {
        {"GN_EMPRE", {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR"}, true},
        {"GN_PROGR", {"COD_PROG"}, false},
        {"GN_DLOGE",
         {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG", "FEC_PROC", "RMT_ERRO",
          "RMT_THRD", "TXT_ERRO"},
         true},
        {"GN_LOGPR", {"COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG"}, false},
        {"GN_RGPRO", {"COD_EMPR", "RMT_IPRO", "COD_USUA", "COD_PROG"}, false},
        {"GN_DLOGF",
         {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG", "FEC_PROC", "RMT_FLAG",
          "TXT_FLAG"},
         true},
        {"GN_CORMT", {"COD_EMPR", "NOM_TABL", "RMT_MAXI"}, true},
        {"NM_NCMOV",
         {"COD_EMPR", "FEC_PROC", "COD_CONT", "COD_IPRO", "CAM_RELA", "COD_CONC", "COD_CUEN", "TIP_CONT", "CCO_RELA",
          "TIP_REGI", "VAL_TRAN", "NAT_TRAN", "COD_CCOS", "COD_TERC", "NRO_DOCU", "FEC_DOCU", "EST_MOVI", "OBS_ERVA"},
         false},
        {"NM_PNCOR",
         {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "NUM_PROC", "NUM_REGI", "TIP_DOCU", "TIP_CONC",
          "NUM_DOCU", "FEC_HAPN", "COD_CUEN", "CCO_RELA", "COD_TERC", "DOC_SOPO", "NUM_DOCS", "NUM_VENC",
          "FEC_EMIS", "FEC_VENC", "VLR_DEBI", "VLR_CRED", "OBS_ERVA", "CON_TABL"},
         true},
        {"gn_paise",
         {"cod_pais", "nom_pais", "abr_pais", "ind_pais", "cod_mone", "act_usua", "act_hora", "act_esta"},
         true},
        {"gn_divip", {"cod_pais", "cod_dpto", "cod_mpio", "cod_loca", "nom_mpio"}, true},
    };
    for (const CasoColumnas &c : casos) {
        SCOPED_TRACE(c.tabla);
        const QStringList reales = P().Columnas(QString::fromLatin1(c.tabla));
        const QStringList esperadas = EnMayusculas(Lista(c.columnas));
        if (c.exactas) {
            // List equality covers count, names and order at once, so a column added to or moved
            // within one of these tables fails here until the case is updated.
            EXPECT_EQ(reales, esperadas);
        } else {
            for (const QString &columna : esperadas)
                EXPECT_TRUE(reales.contains(columna)) << columna.toStdString();
        }
    }
}

// The same column seen through each engine's catalogue. SQLite keeps the declared text with its
// length, as in CHAR(30), while PostgreSQL reports the type name and the length apart, which is
// why longitud is compared on that side alone.
struct CasoTipo
{
    const char *tabla;
    const char *columna;
    const char *sqlite;     // declared type
    const char *postgresql; // information_schema data_type
    int longitud;           // character_maximum_length, 0 when none
};

// The data layer maps values by these types: TIMESTAMP columns read back as date-times,
// REAL / DOUBLE PRECISION as floats.
TEST_P(Esquema, TiposDeColumna)
{
    const CasoTipo casos[] = {
        {"NM_NCMOV", "FEC_PROC", "TIMESTAMP", "timestamp without time zone", 0},
        {"NM_NCMOV", "FEC_DOCU", "TIMESTAMP", "timestamp without time zone", 0},
        {"NM_NCMOV", "VAL_TRAN", "REAL", "double precision", 0},
        {"NM_NCMOV", "COD_TERC", "REAL", "double precision", 0},
        {"NM_NCMOV", "COD_CONT", "SMALLINT", "smallint", 0},
        {"NM_NCMOV", "COD_CUEN", "CHAR(30)", "character", 30},
        {"NM_NCMOV", "OBS_ERVA", "VARCHAR(250)", "character varying", 250},
        {"GN_DLOGE", "TXT_ERRO", "TEXT", "text", 0},
        {"GN_DLOGE", "RMT_LOGP", "INTEGER", "integer", 0},
        {"GN_EMPRE", "BMP_REPO", "BLOB", "bytea", 0},
        {"GN_EMPRE", "NIT_EMPR", "REAL", "double precision", 0},
        {"NM_PNCOR", "ACT_HORA", "TIMESTAMP", "timestamp without time zone", 0},
        {"NM_PNCOR", "VLR_CRED", "REAL", "double precision", 0},
        {"gn_divip", "cod_mpio", "SMALLINT", "smallint", 0},
        {"gn_paise", "nom_pais", "VARCHAR(40)", "character varying", 40},
    };
    for (const CasoTipo &c : casos) {
        SCOPED_TRACE(std::string(c.tabla) + "." + c.columna);
        QSqlQuery q(Bd());
        if (P().Dialecto() == TBdDialecto::SQLite) {
            // The table name is matched without regard to case, but name = '%2' is an ordinary
            // text comparison. The column in the case must therefore be spelt exactly as the
            // schema declares it: cod_mpio is found, COD_MPIO would give no row.
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT type FROM pragma_table_info('%1') WHERE name = '%2'")
                                   .arg(QString::fromLatin1(c.tabla), QString::fromLatin1(c.columna))));
            // A missing column is an empty result and not an SQL error, so this assertion is the
            // one that catches it.
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString().toStdString(), c.sqlite);
        } else {
            // PostgreSQL folds unquoted identifiers to lower case, hence lower() on both names.
            // Filtering by current_schema() keeps a table of the same name in another schema from
            // answering instead.
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT data_type, character_maximum_length FROM information_schema.columns"
                                              " WHERE table_schema = current_schema() AND table_name = lower('%1')"
                                              " AND column_name = lower('%2')")
                                   .arg(QString::fromLatin1(c.tabla), QString::fromLatin1(c.columna))));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString().toStdString(), c.postgresql);
            // For types without a length the catalogue gives NULL, which toInt() turns into 0, the
            // value those cases carry.
            EXPECT_EQ(q.value(1).toInt(), c.longitud);
        }
    }
}

// A statement, its named parameters and what must come of it. A case with neither expectation
// still has to prepare and execute, which proves that the tables and columns it names exist.
struct CasoSentencia
{
    const char *nombre;
    QString sql;
    QList<std::pair<QString, QVariant>> parametros;
    // When set, the query must return at least one row. When left empty, nothing is asserted about
    // the result, not even that there is one.
    std::optional<QVariant> primerValor = std::nullopt; // first column of the first row, for a query
    // -1 means not checked. 0 is a real expectation: the statement must run and change no row.
    int filasAfectadas = -1;             // for a write
};

// Joins the pieces with line feeds and adds none at the end. Blanks inside the pieces are kept, so
// the text has the same layout as a statement built line by line.
QString Lineas(std::initializer_list<const char *> pLineas)
{
    QStringList l;
    for (const char *s : pLineas)
        l << QString::fromUtf8(s);
    return l.join(QLatin1Char('\n'));
}

// The module's own statements, as it sends them, run on the schema in this order.
TEST_P(Esquema, SentenciasDelModuloCorren)
{
    // 260 characters: 250 letters that take two bytes each in UTF-8 plus a 10-character date, 510
    // bytes in all. It goes into NM_PNCOR.OBS_ERVA and is read back by a later case, so a column
    // cut at 250, the size NM_NCMOV gives its own OBS_ERVA, would be noticed.
    const QString observacion = QString(250, QChar(0x00D1)) + QStringLiteral("03/03/2022");
    const QVariant fecha = Fecha(2022, 3, 3);
    // The order matters because later cases use rows written by earlier ones. Flag 15 is inserted,
    // so MAX(RMT_FLAG) gives 15; the counter is then added with 16, moved to 17 under the name
    // Gn_DlogF, and found by its 17 as GN_DLOGF. The counter read expects nothing, as its row is
    // added two cases later. The log detail delete binds QNMPNCOR while the inserts stored
    // QNmPncor, and still must remove one row, so letter case can't count. The last two deletes
    // must find nothing.
    const CasoSentencia casos[] = {
        {"alta de programa", QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES (:COD_PROG)"),
         {{QStringLiteral(":COD_PROG"), QStringLiteral("QNmPncor")}}, std::nullopt, 1},
        {"maestro de programas", Lineas({"SELECT COD_PROG", "FROM GN_PROGR", "WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)"}),
         {{QStringLiteral(":PSTCODPROG"), QStringLiteral("qnmpncor")}}, QVariant(QStringLiteral("QNmPncor"))},
        {"registro del log",
         Lineas({" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, ", "                       COD_EMPR, RMT_LOGP, COD_USUA, ",
                 "                       COD_PROG, FEC_PROC, ", "                       RMT_THRD, TXT_ERRO  ", ") ",
                 " VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, ",
                 "         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, ", "         :PST_COD_PROG, :PDT_FEC_PROC, ",
                 "         :PIN_RMT_THRD, :PST_TXT_ERRO  ", ") "}),
         {{QStringLiteral(":PST_ACT_USUA"), QStringLiteral("admin")}, {QStringLiteral(":PDT_ACT_HORA"), fecha},
          {QStringLiteral(":PST_ACT_ESTA"), QStringLiteral("A")}, {QStringLiteral(":PSM_COD_EMPR"), 1},
          {QStringLiteral(":PIN_RMT_LOGP"), 7}, {QStringLiteral(":PST_COD_USUA"), QStringLiteral("admin")},
          {QStringLiteral(":PST_COD_PROG"), QStringLiteral("QNmPncor")}, {QStringLiteral(":PDT_FEC_PROC"), fecha},
          {QStringLiteral(":PIN_RMT_THRD"), 0}, {QStringLiteral(":PST_TXT_ERRO"), QStringLiteral("<b>51:</b>  falla")}},
         std::nullopt, 1},
        {"conteo del log",
         Lineas({"SELECT COUNT(COD_EMPR) AS CONTEO", "FROM GN_DLOGE", "WHERE COD_EMPR = :PSM_COD_EMPR",
                 "  AND RMT_LOGP = :PIN_RMT_LOGP", "  AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)",
                 "  AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)", "  AND RMT_THRD = :PIN_RMT_THRD"}),
         {{QStringLiteral(":PSM_COD_EMPR"), 1}, {QStringLiteral(":PIN_RMT_LOGP"), 7},
          {QStringLiteral(":PST_COD_USUA"), QStringLiteral("ADMIN")}, {QStringLiteral(":PST_COD_PROG"), QStringLiteral("QNMPNCOR")},
          {QStringLiteral(":PIN_RMT_THRD"), 0}},
         QVariant(1)},
        {"bandera",
         QStringLiteral("INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA,                      COD_EMPR, RMT_LOGP, COD_USUA, "
                        "COD_PROG,                      FEC_PROC, RMT_FLAG, TXT_FLAG )               VALUES(:PSTACT_USUA, "
                        ":PDTACT_HORA,                      :PSTACT_ESTA, :PSMCOD_EMPR,                      :PINRMT_LOGP,   "
                        "                                 :PSTCOD_USUA, :PSTCOD_PROG,                      :PDTFEC_PROC, "
                        ":PINRMT_FLAG,                      :PSTTXT_FLAG ) "),
         {{QStringLiteral(":PSTACT_USUA"), QStringLiteral("ADMIN")}, {QStringLiteral(":PDTACT_HORA"), fecha},
          {QStringLiteral(":PSTACT_ESTA"), QStringLiteral("A")}, {QStringLiteral(":PSMCOD_EMPR"), 1},
          {QStringLiteral(":PINRMT_LOGP"), 7}, {QStringLiteral(":PSTCOD_USUA"), QStringLiteral("ADMIN")},
          {QStringLiteral(":PSTCOD_PROG"), QStringLiteral("QNmPncor")}, {QStringLiteral(":PDTFEC_PROC"), fecha},
          {QStringLiteral(":PINRMT_FLAG"), 15}, {QStringLiteral(":PSTTXT_FLAG"), QStringLiteral("Inicio")}},
         std::nullopt, 1},
        {"contador: lectura",
         QStringLiteral(" SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "),
         {{QStringLiteral(":P_COD_EMPR"), 1}, {QStringLiteral(":P_NOM_TABL"), QStringLiteral("gn_dlogf")}}},
        {"contador: mayor en uso",
         QStringLiteral(" SELECT MAX (RMT_FLAG) AS SECUENCIAL  FROM GN_DLOGF WHERE (COD_EMPR = :P_COD_EMPR) "),
         {{QStringLiteral(":P_COD_EMPR"), 1}}, QVariant(15)},
        {"contador: alta", QStringLiteral(" INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) "),
         {{QStringLiteral(":P_COD_EMPR"), 1}, {QStringLiteral(":P_NOM_TABL"), QStringLiteral("gn_dlogf")},
          {QStringLiteral(":P_RMT_MAXI"), 16}},
         std::nullopt, 1},
        {"contador: avance",
         QStringLiteral(" UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "),
         {{QStringLiteral(":P_RMT_MAXI"), 17}, {QStringLiteral(":P_COD_EMPR"), 1}, {QStringLiteral(":P_NOM_TABL"), QStringLiteral("Gn_DlogF")}},
         std::nullopt, 1},
        {"contador: nombre en mayúsculas", QStringLiteral("SELECT NOM_TABL FROM GN_CORMT WHERE RMT_MAXI = 17"), {},
         QVariant(QStringLiteral("GN_DLOGF"))},
        {"línea contable en tabla",
         TSentencias::InsercionPncor.toString(),
         {{QStringLiteral(":ACT_USUA"), QStringLiteral("ADMIN")}, {QStringLiteral(":ACT_HORA"), fecha},
          {QStringLiteral(":ACT_ESTA"), QStringLiteral("A")}, {QStringLiteral(":COD_EMPR"), 1},
          {QStringLiteral(":NUM_PROC"), 1}, {QStringLiteral(":NUM_REGI"), 1}, {QStringLiteral(":TIP_DOCU"), QStringLiteral("1101")},
          {QStringLiteral(":TIP_CONC"), QStringLiteral("PROV")}, {QStringLiteral(":NUM_DOCU"), QStringLiteral("20220302")},
          {QStringLiteral(":FEC_HAPN"), fecha}, {QStringLiteral(":COD_CUEN"), QStringLiteral("51")},
          {QStringLiteral(":CCO_RELA"), QStringLiteral("1001")}, {QStringLiteral(":COD_TERC"), 8001.0},
          {QStringLiteral(":DOC_SOPO"), QStringLiteral("0")}, {QStringLiteral(":NUM_DOCS"), QStringLiteral("03/03/2022")},
          {QStringLiteral(":NUM_VENC"), QStringLiteral("1")}, {QStringLiteral(":FEC_EMIS"), fecha},
          {QStringLiteral(":FEC_VENC"), fecha}, {QStringLiteral(":VLR_DEBI"), 12.5}, {QStringLiteral(":VLR_CRED"), 0.0},
          {QStringLiteral(":OBS_ERVA"), observacion}, {QStringLiteral(":CON_TABL"), QStringLiteral("7")}},
         std::nullopt, 1},
        {"línea contable: observación completa", QStringLiteral("SELECT OBS_ERVA FROM NM_PNCOR"), {}, QVariant(observacion)},
        {"número de proceso",
         Lineas({"SELECT MAX(NUM_PROC) AS NUM_PROC ", "FROM   NM_PNCOR ", "WHERE  COD_EMPR = :PCODEMPR "}),
         {{QStringLiteral(":PCODEMPR"), 1}}, QVariant(1)},
        {"selección de movimientos", Lineas({"SELECT * ", "FROM NM_NCMOV", "WHERE FEC_PROC = :FECPROC"}),
         {{QStringLiteral(":FECPROC"), fecha}}},
        {"movimientos agrupados", TSentenciaAgrupada::Lineas(QStringLiteral("WHERE FEC_PROC = :FECPROC")).join(QLatin1Char('\n')),
         {{QStringLiteral(":FECPROC"), fecha}}},
        {"países", QStringLiteral("select * from gn_paise"), {}},
        {"departamentos", QStringLiteral("select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0"), {}},
        {"municipios",
         QStringLiteral("select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip where   cod_mpio  >  0 and cod_loca = 0"), {}},
        {"localidades", QStringLiteral("select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0"), {}},
        {"limpieza del detalle del log",
         TSentencias::BorradoDetalleLog.toString(),
         {{QStringLiteral(":PSM_COD_EMPR"), 1}, {QStringLiteral(":PIN_RMT_LOGP"), 7},
          {QStringLiteral(":PST_COD_USUA"), QStringLiteral("ADMIN")}, {QStringLiteral(":PST_COD_PROG"), QStringLiteral("QNMPNCOR")}},
         std::nullopt, 1},
        {"limpieza de la cabecera del log",
         TSentencias::BorradoLog.toString(),
         {{QStringLiteral(":PSM_COD_EMPR"), 1}, {QStringLiteral(":PIN_RMT_LOGP"), 7},
          {QStringLiteral(":PST_COD_USUA"), QStringLiteral("ADMIN")}, {QStringLiteral(":PST_COD_PROG"), QStringLiteral("QNMPNCOR")}},
         std::nullopt, 0},
        {"limpieza del registro del proceso",
         TSentencias::BorradoRegistroProc.toString(),
         {{QStringLiteral(":PSM_COD_EMPR"), 1}, {QStringLiteral(":PIN_RMT_IPRO"), 7},
          {QStringLiteral(":PST_COD_USUA"), QStringLiteral("ADMIN")}, {QStringLiteral(":PST_COD_PROG"), QStringLiteral("QNmPncor")}},
         std::nullopt, 0},
    };
    for (const CasoSentencia &c : casos) {
        SCOPED_TRACE(c.nombre);
        QSqlQuery q(Bd());
        // Assertions are used from here on, not expectations: a failed statement ends the test,
        // because the cases after it would fail for want of its rows.
        ASSERT_TRUE(q.prepare(c.sql)) << q.lastError().text().toStdString();
        for (const auto &[nombre, valor] : c.parametros)
            q.bindValue(nombre, valor);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        if (c.primerValor) {
            ASSERT_TRUE(q.next());
            // The driver may deliver COUNT or MAX in a wider integer type, so whole numbers are
            // compared after toInt() and not as variants.
            if (c.primerValor->typeId() == QMetaType::Int) {
                EXPECT_EQ(q.value(0).toInt(), c.primerValor->toInt());
            } else {
                // PostgreSQL pads a CHAR value with blanks up to its declared length and SQLite
                // does not. Trimming lets one expected text serve both; it also means that this
                // check can't tell whether blanks were stored at the ends.
                EXPECT_EQ(q.value(0).toString().trimmed(), c.primerValor->toString());
            }
        }
        // Checked after the optional first value, as the two expectations are independent of each
        // other.
        if (c.filasAfectadas >= 0) {
            EXPECT_EQ(q.numRowsAffected(), c.filasAfectadas);
        }
    }
}

// The insert leaves out RMT_ERRO, so the database has to number the rows itself, and in a new
// schema the numbers must run 1, 2, 3 on both engines.
TEST_P(Esquema, RegistroDelLogNumeradoPorLaBase)
{
    const QStringList columnas = {QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA"),
                                  QStringLiteral("COD_EMPR"), QStringLiteral("RMT_LOGP"), QStringLiteral("COD_USUA"),
                                  QStringLiteral("COD_PROG"), QStringLiteral("FEC_PROC"), QStringLiteral("RMT_THRD"),
                                  QStringLiteral("TXT_ERRO")};
    const QVariant fecha = Fecha(2022, 1, 31);
    for (int i = 0; i < 3; ++i) {
        QString error;
        ASSERT_TRUE(Insertar(Bd(), QStringLiteral("GN_DLOGE"), columnas,
                             {QStringLiteral("ADMIN"), fecha, QStringLiteral("A"), 1, 7, QStringLiteral("ADMIN"),
                              QStringLiteral("QNmPncor"), fecha, 0, QStringLiteral("entrada %1").arg(i)},
                             &error))
            << error.toStdString();
    }
    QSqlQuery q(Bd());
    // Sorting by the number itself checks which numbers were given, not which entry received
    // which. The order is needed because SQL promises none without it.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT RMT_ERRO FROM GN_DLOGE ORDER BY RMT_ERRO")));
    QList<int> numeros;
    while (q.next())
        numeros << q.value(0).toInt();
    EXPECT_EQ(numeros, QList<int>({1, 2, 3}));
}

// Three rows for one table: the first is stored, the second shares its key and must be refused,
// the third differs in the key and must be stored.
struct CasoClave
{
    const char *tabla;
    std::vector<const char *> columnas;
    QVariantList fila;
    QVariantList mismaClave; // same key, another value outside it
    QVariantList otraClave;
};

TEST_P(Esquema, ClavesRechazanDuplicados)
{
    const QVariant f = Fecha(2022, 1, 31);
    const QVariant admin = QStringLiteral("ADMIN");
    const QVariant programa = QStringLiteral("QNmPncor");
    const QVariant a = QStringLiteral("A");
    // Each third row changes a single key column where it can show that the column belongs to the
    // key: GN_RGPRO changes the user, gn_divip goes from cod_loca 0 to 1. The GN_DLOGF case shows
    // the reverse too: RMT_LOGP goes from 7 to 8 with the same company and flag and is still
    // refused, so RMT_LOGP does not widen that key.
    const CasoClave casos[] = {
        {"GN_EMPRE",
         {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "NIT_EMPR"},
         {1, QStringLiteral("CORVENA"), QStringLiteral("CORVENA"), 900123456.0},
         {1, QStringLiteral("OTRA"), QStringLiteral("OTRA"), 800123456.0},
         {2, QStringLiteral("CORVENA"), QStringLiteral("CORVENA"), 900123456.0}},
        {"GN_PROGR", {"COD_PROG", "NOM_PROG"}, {programa, QStringLiteral("uno")}, {programa, QStringLiteral("dos")},
         {QStringLiteral("QNmOtro"), QStringLiteral("uno")}},
        {"GN_LOGPR",
         {"COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG", "FEC_PROC"},
         {1, 7, admin, programa, f},
         {1, 7, admin, programa, Fecha(2022, 2, 28)},
         {1, 8, admin, programa, f}},
        {"GN_RGPRO",
         {"COD_EMPR", "RMT_IPRO", "COD_USUA", "COD_PROG", "FEC_PROC"},
         {1, 7, admin, programa, f},
         {1, 7, admin, programa, Fecha(2022, 2, 28)},
         {1, 7, QStringLiteral("OTRO"), programa, f}},
        {"GN_DLOGF",
         {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG", "FEC_PROC", "RMT_FLAG"},
         {admin, f, a, 1, 7, admin, programa, f, 1},
         {admin, f, a, 1, 8, admin, programa, f, 1},
         {admin, f, a, 2, 7, admin, programa, f, 1}},
        {"GN_CORMT",
         {"COD_EMPR", "NOM_TABL", "RMT_MAXI"},
         {1, QStringLiteral("GN_DLOGF"), 5},
         {1, QStringLiteral("GN_DLOGF"), 9},
         {2, QStringLiteral("GN_DLOGF"), 5}},
        {"NM_PNCOR",
         {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "NUM_PROC", "NUM_REGI", "COD_CUEN"},
         {admin, f, a, 1, 1, 1, QStringLiteral("510506")},
         {admin, f, a, 1, 1, 1, QStringLiteral("250505")},
         {admin, f, a, 1, 1, 2, QStringLiteral("510506")}},
        {"gn_paise",
         {"cod_pais", "nom_pais"},
         {169, QStringLiteral("COLOMBIA")},
         {169, QStringLiteral("OTRO")},
         {170, QStringLiteral("COLOMBIA")}},
        {"gn_divip",
         {"cod_pais", "cod_dpto", "cod_mpio", "cod_loca", "nom_mpio"},
         {169, 5, 1, 0, QStringLiteral("MEDELLÍN")},
         {169, 5, 1, 0, QStringLiteral("OTRO")},
         {169, 5, 1, 1, QStringLiteral("MEDELLÍN")}},
    };
    for (const CasoClave &c : casos) {
        SCOPED_TRACE(c.tabla);
        const QString tabla = QString::fromLatin1(c.tabla);
        QString error;
        const QStringList columnas = Lista(c.columnas);
        ASSERT_TRUE(Insertar(Bd(), tabla, columnas, c.fila, &error)) << error.toStdString();
        // Repeating the identical row proves that some uniqueness exists. The next line proves
        // that it rests on the key alone: a constraint that also took in the other columns would
        // let mismaClave through.
        EXPECT_FALSE(Insertar(Bd(), tabla, columnas, c.fila));
        EXPECT_FALSE(Insertar(Bd(), tabla, columnas, c.mismaClave));
        // This insert follows two refused ones. In PostgreSQL an error inside an open transaction
        // blocks the statements after it, so the test depends on the inserts running outside one.
        EXPECT_TRUE(Insertar(Bd(), tabla, columnas, c.otraClave, &error)) << error.toStdString();
        // Two rows remain, fila and otraClave, which confirms that the refused inserts left
        // nothing behind.
        EXPECT_EQ(P().Escalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).toInt(), 2);
    }
}

// A row and whether both engines must take it. For a refused row, columnas leaves out a required
// column or fila holds a text that is too long.
struct CasoFila
{
    const char *descripcion;
    const char *tabla;
    std::vector<const char *> columnas;
    QVariantList fila;
    bool aceptada;
};

// Both dialects refuse the same rows: required columns and text sizes, counted in characters.
TEST_P(Esquema, RestriccionesDeFila)
{
    const QVariant f = Fecha(2022, 1, 31);
    const QVariant admin = QStringLiteral("ADMIN");
    const QVariant a = QStringLiteral("A");
    // Sizes count characters: QNmPñcor is 8 characters but 9 bytes in UTF-8 and is accepted, as
    // are 250 letters of two bytes each. Blanks beyond the size don't count against it: QNmOtro
    // with three blanks is 10 characters long and 250 x with two blanks is 252, and both go in.
    // One visible character too many, 9, 31 or 251, is refused. Rows stay between cases, so a new
    // case needs a key not yet stored, or it would be refused as a duplicate instead.
    const CasoFila casos[] = {
        {"empresa sin nombre", "GN_EMPRE", {"COD_EMPR", "INI_EMPR", "NIT_EMPR"}, {1, QStringLiteral("CORVENA"), 1.0}, false},
        {"empresa sin NIT", "GN_EMPRE", {"COD_EMPR", "INI_EMPR", "NOM_EMPR"}, {1, QStringLiteral("C"), QStringLiteral("C")}, false},
        {"programa de 9 caracteres", "GN_PROGR", {"COD_PROG"}, {QStringLiteral("QNmPncor9")}, false},
        {"programa de 8 caracteres", "GN_PROGR", {"COD_PROG"}, {QStringLiteral("QNmPñcor")}, true},
        {"programa de 8 caracteres y blancos", "GN_PROGR", {"COD_PROG"}, {QStringLiteral("QNmOtro   ")}, true},
        {"observación de 250 caracteres y blancos", "NM_NCMOV", {"COD_EMPR", "FEC_PROC", "OBS_ERVA"},
         {1, f, QString(250, QLatin1Char('x')) + QStringLiteral("  ")}, true},
        {"movimiento sin empresa", "NM_NCMOV", {"FEC_PROC", "COD_CUEN"}, {f, QStringLiteral("510506")}, false},
        {"movimiento sin fecha", "NM_NCMOV", {"COD_EMPR", "COD_CUEN"}, {1, QStringLiteral("510506")}, false},
        {"observación de 250 eñes", "NM_NCMOV", {"COD_EMPR", "FEC_PROC", "OBS_ERVA"}, {1, f, QString(250, QChar(0x00D1))}, true},
        {"observación de 251 caracteres", "NM_NCMOV", {"COD_EMPR", "FEC_PROC", "OBS_ERVA"}, {1, f, QString(251, QLatin1Char('x'))}, false},
        {"cuenta de 31 caracteres", "NM_NCMOV", {"COD_EMPR", "FEC_PROC", "COD_CUEN"}, {1, f, QString(31, QLatin1Char('5'))}, false},
        {"log sin hora", "GN_DLOGE",
         {"ACT_USUA", "ACT_ESTA", "COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG", "FEC_PROC", "RMT_THRD"},
         {admin, a, 1, 1, admin, admin, f, 0}, false},
        {"usuario de 9 caracteres", "NM_PNCOR",
         {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "NUM_PROC", "NUM_REGI"},
         {QStringLiteral("ADMINISTR"), f, a, 1, 1, 1}, false},
        {"contador sin máximo", "GN_CORMT", {"COD_EMPR", "NOM_TABL"}, {1, QStringLiteral("GN_DLOGF")}, true},
        {"división sin nombre", "gn_divip", {"cod_pais", "cod_dpto", "cod_mpio", "cod_loca"}, {169, 5, 0, 0}, false},
    };
    for (const CasoFila &c : casos) {
        SCOPED_TRACE(c.descripcion);
        QString error;
        // An expectation and not an assertion, so one wrong row doesn't hide the cases after it.
        // The cases don't build on each other's rows. If a row that should be refused goes in, the
        // message is empty, since there was no error to report.
        EXPECT_EQ(Insertar(Bd(), QString::fromLatin1(c.tabla), Lista(c.columnas), c.fila, &error), c.aceptada) << error.toStdString();
    }
}

// SetUp has already created the schema, so this second Crear meets existing tables. It must throw
// and neither drop nor empty them.
TEST_P(Esquema, CrearOtraVezFallaSinTocarLoQueHay)
{
    P().Ejecutar(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES ('QNmPncor')"));
    EXPECT_THROW(TBdEsquema::Crear(Bd()), rtl::Exception);
    // Besides the surviving row, this shows that the connection still works after the failure; a
    // transaction left open in error would make PostgreSQL refuse the query.
    EXPECT_EQ(P().Escalar(QStringLiteral("SELECT COUNT(*) FROM GN_PROGR")).toInt(), 1);
}

// One change to the second of two otherwise alike movements. grupos is 1 when both must fall into
// the same line and 2 when they must stay apart.
struct CasoAgrupado
{
    const char *columna;
    QVariant otroValor; // the second row's value; the first row has the base value
    int grupos;
};

// Fixed texts that differ only in trailing blanks are one key on both engines, so the
// generator's grouped lines add up; variable texts keep their blanks on both.
TEST_P(Esquema, AgrupadoIgnoraBlancosFinalesDeTextosFijos)
{
    // Texto receives the bare condition, whereas the call to Lineas in the statement test passes
    // it with the word WHERE included.
    const QString agrupado = TSentenciaAgrupada::Texto(QStringLiteral("FEC_PROC = :FECPROC"));
    const QStringList columnas = {QStringLiteral("COD_EMPR"), QStringLiteral("FEC_PROC"), QStringLiteral("COD_CUEN"),
                                  QStringLiteral("CCO_RELA"), QStringLiteral("COD_TERC"), QStringLiteral("NAT_TRAN"),
                                  QStringLiteral("NRO_DOCU"), QStringLiteral("TIP_CONT"), QStringLiteral("OBS_ERVA"),
                                  QStringLiteral("VAL_TRAN")};
    const QVariantList base = {1, Fecha(2022, 1, 31), QStringLiteral("71"), QStringLiteral("1001"), 8001.0, QStringLiteral("D"),
                               QStringLiteral("NOM202201"), QStringLiteral("N"), QStringLiteral("NOMINA"), 10.0};
    // The fixed-length columns get the base text plus blanks and must merge. OBS_ERVA is VARCHAR,
    // so its extra blank makes a second group. The last case, 710 against 71, guards against a
    // grouping that merges too much.
    const CasoAgrupado casos[] = {
        {"COD_CUEN", QStringLiteral("71   "), 1}, {"CCO_RELA", QStringLiteral("1001 "), 1},
        {"NRO_DOCU", QStringLiteral("NOM202201  "), 1}, {"NAT_TRAN", QStringLiteral("D "), 1},
        {"TIP_CONT", QStringLiteral("N "), 1},   {"OBS_ERVA", QStringLiteral("NOMINA "), 2},
        {"COD_CUEN", QStringLiteral("710"), 2},
    };
    for (const CasoAgrupado &c : casos) {
        SCOPED_TRACE(std::string(c.columna) + " = '" + c.otroValor.toString().toStdString() + "'");
        // Empties the table so that just the two rows of this case are grouped; rows from earlier
        // cases would add to the sums and the group count.
        P().Ejecutar(QStringLiteral("DELETE FROM NM_NCMOV"));
        QVariantList otra = base;
        // The column of the case has to appear in columnas: indexOf gives -1 for an unknown name,
        // which is no valid position in the row.
        otra[columnas.indexOf(QString::fromLatin1(c.columna))] = c.otroValor;
        // The amounts differ, 10 and 5, so a merged line must show 15. Seeing 10 or 5 would mean
        // that a row was dropped and not added.
        otra[columnas.indexOf(QStringLiteral("VAL_TRAN"))] = 5.0;
        QString error;
        ASSERT_TRUE(Insertar(Bd(), QStringLiteral("NM_NCMOV"), columnas, base, &error)) << error.toStdString();
        ASSERT_TRUE(Insertar(Bd(), QStringLiteral("NM_NCMOV"), columnas, otra, &error)) << error.toStdString();

        QSqlQuery q(Bd());
        ASSERT_TRUE(q.prepare(agrupado)) << q.lastError().text().toStdString();
        q.bindValue(QStringLiteral(":FECPROC"), Fecha(2022, 1, 31));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QList<double> sumas;
        // The sum is read by name, so the grouped statement must return it under VAL_TRAN.
        while (q.next())
            sumas << q.value(QStringLiteral("VAL_TRAN")).toDouble();
        EXPECT_EQ(sumas.size(), c.grupos);
        // With two groups the count is enough, and their order isn't relied on. value(0) gives 0
        // on an empty list, so a query without rows fails the comparison without reading past the
        // end. The exact comparison of doubles holds because 10, 5 and 15 have exact binary forms.
        if (c.grupos == 1) {
            EXPECT_EQ(sumas.value(0), 15.0);
        }
    }
}

// A TEST_P suite has no tests to run until it is instantiated, so each parameterised fixture needs
// its own instantiation.
CNM_INSTANCIAR_POR_DIALECTO(Esquema);

// Kept apart from Esquema because that fixture's SetUp would already have created the tables,
// leaving no way to plant a conflicting one first.
class EsquemaAtomico : public BdPorDialecto
{
};

// A statement that fails half-way leaves no table behind.
TEST_P(EsquemaAtomico, UnaSentenciaFallidaNoDejaNada)
{
    // A table with one of the system's names but another shape makes the matching CREATE TABLE
    // inside Crear fail.
    P().Ejecutar(QStringLiteral("CREATE TABLE NM_NCMOV (X INTEGER)"));
    // Written as try and catch because the message is checked as well: it must name the table that
    // clashed. If Crear returns normally, FAIL() records the error and leaves the test.
    try {
        TBdEsquema::Crear(Bd());
        FAIL() << "Crear debió fallar";
    } catch (const rtl::Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NM_NCMOV"))) << e.what();
    }
    // The planted table must be the only one left: those Crear had made before the clash have to
    // be gone, and the one it didn't make must still be there. This also requires the database to
    // be empty when the test begins.
    EXPECT_EQ(P().Tablas(), QStringList({QStringLiteral("NM_NCMOV")}));
}

CNM_INSTANCIAR_POR_DIALECTO(EsquemaAtomico);

struct CasoFecha
{
    const char *nombre;
    // A variant, so that a case can send a text, an integer or a double, and the column is tried
    // with the type as well as the form of the value.
    QVariant valor;
    bool aceptada;
};

// GoogleTest finds this overload through the namespace of CasoFecha, so it has to stay in the same
// one. Without it, a failing parameter would be printed as raw bytes.
void PrintTo(const CasoFecha &pCaso, std::ostream *pSalida)
{
    *pSalida << pCaso.nombre;
}

// SQLite compares date-times as text: every date-time column takes only "YYYY-MM-DD HH:MM:SS",
// or the generator's FEC_PROC = '2022-01-31 00:00:00' would pass over the row.
class FechasSqlite : public testing::TestWithParam<CasoFecha>
{
protected:
    // Fills the tables from the schema's own description, so a new table or date-time column is
    // covered without a change here. A fatal failure in this function keeps the test body from
    // running.
    void SetUp() override
    {
        m_prueba = std::make_unique<prueba::TBdPrueba>(TBdDialecto::SQLite);
        ASSERT_TRUE(m_prueba->Abierta());
        TBdEsquema::Crear(m_prueba->Bd());
        // One row in every table, each column with a value of its type.
        for (const QString &tabla : TBdEsquema::Tablas()) {
            QStringList columnas;
            QVariantList valores;
            QSqlQuery q(m_prueba->Bd());
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT name, type FROM pragma_table_info('%1')").arg(tabla)));
            while (q.next()) {
                const QString tipo = q.value(1).toString();
                columnas << q.value(0).toString();
                // The declared type picks the value. TIMESTAMP columns are also noted in m_fechas
                // for the test. A one-letter text fits a CHAR or VARCHAR of any length, and what
                // is left, the numeric types, takes 1.
                if (tipo == u"TIMESTAMP") {
                    valores << Fecha(2022, 1, 31);
                    m_fechas << std::pair(tabla, q.value(0).toString());
                } else if (tipo.contains(u"CHAR") || tipo == u"TEXT") {
                    valores << QStringLiteral("A");
                } else if (tipo == u"BLOB") {
                    valores << QByteArray("x");
                } else {
                    valores << 1;
                }
            }
            QString error;
            // The row must exist before the test: an UPDATE on an empty table succeeds without
            // touching anything, so bad dates would look accepted.
            ASSERT_TRUE(Insertar(m_prueba->Bd(), tabla, columnas, valores, &error)) << tabla.toStdString() << ": " << error.toStdString();
        }
    }

    // Created in SetUp and held by the fixture, so the test database lives until the test is over;
    // both SetUp and the test body run their queries on it.
    std::unique_ptr<prueba::TBdPrueba> m_prueba;
    QList<std::pair<QString, QString>> m_fechas; // table and column of every date-time
};

TEST_P(FechasSqlite, CadaColumnaTomaSoloLaFormaGuardada)
{
    // Without this check an empty m_fechas would let the loop below pass with nothing tried. It
    // would become empty if, say, the schema declared its dates under another type name.
    ASSERT_TRUE(m_fechas.contains(std::pair(QStringLiteral("NM_NCMOV"), QStringLiteral("FEC_PROC"))));
    for (const auto &[tabla, columna] : m_fechas) {
        SCOPED_TRACE((tabla + u'.' + columna).toStdString());
        QSqlQuery q(m_prueba->Bd());
        ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE %1 SET %2 = ?").arg(tabla, columna)));
        // Binding the variant hands a number over as a number; written into the SQL as quoted text
        // it would test something else.
        q.addBindValue(GetParam().valor);
        // The UPDATE has no WHERE, but the table holds a single row, so changing a date that is
        // part of a key can't collide with another row.
        EXPECT_EQ(q.exec(), GetParam().aceptada) << q.lastError().text().toStdString();
    }
}

// The refused values show that a pattern of digits is not enough: 2022-02-30 and hour 24 have the
// right shape but are no stored form, while 2024-02-29 is a real leap day and passes. 2459610.5 is
// the Julian day of 2022-01-31 at midnight, a number SQLite's date functions can read, and it must
// still be refused. The lambda makes nombre part of the test name, so names must be unique and
// free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Valores, FechasSqlite,
    testing::Values(CasoFecha{"FormaGuardada", QStringLiteral("2022-01-31 00:00:00"), true},
                    CasoFecha{"BisiestoConHora", QStringLiteral("2024-02-29 23:59:59"), true},
                    CasoFecha{"SoloFecha", QStringLiteral("2022-01-31"), false},
                    CasoFecha{"DiaInexistente", QStringLiteral("2022-02-30 00:00:00"), false},
                    CasoFecha{"Hora24", QStringLiteral("2022-01-31 24:00:00"), false},
                    CasoFecha{"DiaMesAnio", QStringLiteral("31/01/2022"), false},
                    CasoFecha{"ConMilisegundos", QStringLiteral("2022-01-31 10:20:30.456"), false},
                    CasoFecha{"ConT", QStringLiteral("2022-01-31T00:00:00"), false},
                    CasoFecha{"ConBlancoFinal", QStringLiteral("2022-01-31 00:00:00 "), false},
                    CasoFecha{"Numero", QVariant(20220131), false},
                    CasoFecha{"DiaJuliano", QVariant(2459610.5), false}),
    [](const testing::TestParamInfo<CasoFecha> &pInfo) { return std::string(pInfo.param.nombre); });

TEST(EsquemaDialecto, SoloSqliteYPostgresql)
{
    {
        // The connection is never opened, so Dialecto has to decide without talking to a server.
        // The inner block ends the life of this handle before removeDatabase, because Qt warns
        // about a connection still in use if a copy of it is alive.
        QSqlDatabase odbc = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("prueba_odbc"));
        EXPECT_THROW(TBdEsquema::Dialecto(odbc), rtl::Exception);
    }
    // Qt keeps connections in a list for the whole process, so the name is taken out again once
    // the test is done with it.
    QSqlDatabase::removeDatabase(QStringLiteral("prueba_odbc"));
}

TEST(EsquemaScript, MismasTablasEnAmbosDialectos)
{
    // Collects table names from the statement texts, with no database involved. Split at blanks,
    // "CREATE TABLE GN_CORMT (" has the name as word 2, counting from 0. The statements must keep
    // that form: with IF NOT EXISTS the word taken would be IF, and a bracket joined to the name
    // would become part of it.
    const auto tablas = [](TBdDialecto d) {
        QStringList t;
        for (const QString &s : TBdEsquema::Sentencias(d)) {
            if (s.startsWith(QStringLiteral("CREATE TABLE ")))
                t << s.section(QLatin1Char(' '), 2, 2);
        }
        return t;
    };
    // Compares the order as well as the names, so a table added to one dialect must be added to
    // the other in the same place.
    EXPECT_EQ(tablas(TBdDialecto::SQLite), tablas(TBdDialecto::PostgreSQL));
    for (TBdDialecto d : {TBdDialecto::SQLite, TBdDialecto::PostgreSQL}) {
        for (const QString &s : TBdEsquema::Sentencias(d)) {
            // Each element must be a bare statement, without the semicolon that would separate it
            // from the next in a script. The check below looks for two hyphens anywhere in the
            // text, so even a quoted literal containing them would fail.
            EXPECT_FALSE(s.endsWith(QLatin1Char(';'))) << s.toStdString();
            EXPECT_FALSE(s.contains(QStringLiteral("--"))) << s.toStdString();
        }
    }
}

} // namespace
