#include "common/basedeprueba.h"
#include "common/impresion.h"

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/sqlvalues.h"
#include "platform/sql/squery.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

using namespace rtl;
using F = TFieldType;

namespace {

class Conexion : public prueba::PruebaPorMotor
{
protected:
    void crearTabla()
    {
        Db().ExecSQL(u"CREATE TABLE MOV (ID INTEGER, COD CHAR(5), NOM VARCHAR(30), VAL DECIMAL(12,2), "
                     "FEC TIMESTAMP, TXT TEXT, IND BOOLEAN, SM SMALLINT, BIG BIGINT)"_qs);
    }

    int contar(const QString &donde = u"1 = 1"_qs)
    {
        SQuery q(&Db());
        q.SQL() << T("SELECT COUNT(*) AS N FROM MOV WHERE %1").arg(donde);
        q.Open();
        return q.FieldByName(u"N"_qs).AsInteger();
    }
};

CNM_INSTANCIAR_POR_MOTOR(Conexion);

TEST_P(Conexion, ParametrosConNombreRepetidoYFilasAfectadas)
{
    crearTabla();
    TParams p;
    p.CreateParam(F::ftInteger, u"ID"_qs).SetValue(qint32(7));
    p.CreateParam(F::ftString, u"NOM"_qs).SetValue(u"Peña ':X'"_qs);
    // :ID twice, a literal and a comment that look like parameters.
    EXPECT_EQ(Db().ExecSQL(u"INSERT INTO MOV (ID, SM, NOM, COD) VALUES (:ID, :id, :NOM, ':NO') -- :TAMPOCO"_qs, p), 1);
    EXPECT_EQ(Db().ExecSQL(u"INSERT INTO MOV (ID, SM) VALUES (8, 8)"_qs), 1);
    EXPECT_EQ(contar(u"ID = SM"_qs), 2);
    EXPECT_EQ(contar(u"NOM = 'Peña '':X'''"_qs), 1);
    EXPECT_EQ(contar(u"COD = ':NO'"_qs), 1);
    EXPECT_EQ(Db().ExecSQL(u"UPDATE MOV SET VAL = 1"_qs), 2);
}

TEST_P(Conexion, ParametroQueFaltaSeNombra)
{
    crearTabla();
    try {
        Db().ExecSQL(u"DELETE FROM MOV WHERE ID = :PIN_RMT_LOGP"_qs);
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(u"'PIN_RMT_LOGP'"_qs)) << e.what();
    }
}

TEST_P(Conexion, TiposDeLasColumnas)
{
    crearTabla();
    TParams p;
    p.CreateParam(F::ftDateTime, u"F"_qs).SetValue(Variant::fromDate(EncodeDate(2024, 1, 31) + EncodeTime(10, 30, 15, 0)));
    p.CreateParam(F::ftBoolean, u"B"_qs).SetValue(true);
    p.CreateParam(F::ftFloat, u"V"_qs).SetValue(1234.5);
    Db().ExecSQL(u"INSERT INTO MOV VALUES (1, 'AB', 'Ñandú  ', :V, :F, 'línea 1\nlínea 2', :B, -3, 9000000000)"_qs, p);

    SQuery q(&Db());
    q.SQL() << u"SELECT ID, COD, NOM, VAL, FEC, TXT, IND, SM, BIG FROM MOV"_qs;
    q.Open();
    struct Esperado
    {
        const char *campo;
        TFieldType tipo;
        int tamano;
        Variant valor;
    };
    const std::vector<Esperado> esperados = {
        {"ID", F::ftInteger, 0, qint32(1)},
        {"COD", F::ftFixedChar, 5, u"AB"_qs},
        {"NOM", F::ftString, 30, u"Ñandú  "_qs},
        {"VAL", F::ftFloat, 0, 1234.5},
        {"FEC", F::ftDateTime, 0, Variant::fromDate(EncodeDate(2024, 1, 31) + EncodeTime(10, 30, 15, 0))},
        {"TXT", F::ftMemo, 0, u"línea 1\nlínea 2"_qs},
        {"IND", F::ftBoolean, 0, true},
        {"SM", F::ftSmallint, 0, qint16(-3)},
        {"BIG", F::ftLargeint, 0, qint64(9000000000)},
    };
    for (const Esperado &e : esperados) {
        SCOPED_TRACE(e.campo);
        const TField &f = q.FieldByName(QString::fromLatin1(e.campo));
        EXPECT_EQ(f.DataType(), e.tipo) << FieldTypeName(f.DataType()).toStdString();
        EXPECT_EQ(f.Size(), e.tamano);
        EXPECT_EQ(f.AsVariant(), e.valor) << f.AsString().toStdString();
    }
}

TEST_P(Conexion, FechaHoraIdaYVuelta)
{
    crearTabla();
    const TDateTime conMs = EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 58, 250);
    const TDateTime entera = EncodeDate(2024, 2, 1) + EncodeTime(8, 0, 0, 0);
    TParams p;
    p.CreateParam(F::ftDateTime, u"F"_qs).SetValue(Variant::fromDate(conMs));
    Db().ExecSQL(u"INSERT INTO MOV (ID, FEC) VALUES (1, :F)"_qs, p);
    // A row written as text, as any tool would.
    Db().ExecSQL(u"INSERT INTO MOV (ID, FEC) VALUES (2, '2024-02-01 08:00:00')"_qs);

    SQuery q(&Db());
    q.SQL() << u"SELECT ID, FEC FROM MOV WHERE FEC = :F"_qs;
    q.ParamByName(u"F"_qs).SetAsDateTime(entera);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(u"ID"_qs).AsInteger(), 2);
    q.Close();
    q.ParamByName(u"F"_qs).SetAsDateTime(conMs);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(u"ID"_qs).AsInteger(), 1);
    // SQLite keeps the one stored form, to the second; PostgreSQL keeps the milliseconds.
    const TDateTime guardada = Base().EsPg() ? conMs : EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 58, 0);
    EXPECT_EQ(ToQDateTime(q.FieldByName(u"FEC"_qs).AsDateTime()), ToQDateTime(guardada));

    if (!Base().EsPg()) {
        SQuery texto(&Db());
        texto.SQL() << u"SELECT typeof(FEC) AS T, CAST(FEC AS TEXT) AS V FROM MOV ORDER BY ID"_qs;
        texto.Open();
        EXPECT_EQ(texto.FieldByName(u"T"_qs).AsString(), u"text"_qs);
        EXPECT_EQ(texto.FieldByName(u"V"_qs).AsString(), u"2023-12-31 23:59:58"_qs);
        texto.Next();
        EXPECT_EQ(texto.FieldByName(u"V"_qs).AsString(), u"2024-02-01 08:00:00"_qs);
    }
}

TEST_P(Conexion, Transacciones)
{
    crearTabla();
    Db().StartTransaction();
    EXPECT_TRUE(Db().InTransaction());
    EXPECT_THROW(Db().StartTransaction(), EDatabaseError);
    Db().ExecSQL(u"INSERT INTO MOV (ID) VALUES (1)"_qs);
    Db().Rollback();
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(contar(), 0);

    Db().StartTransaction();
    Db().ExecSQL(u"INSERT INTO MOV (ID) VALUES (2)"_qs);
    Db().Commit();
    EXPECT_EQ(contar(), 1);
    EXPECT_THROW(Db().Commit(), EDatabaseError);
    EXPECT_THROW(Db().Rollback(), EDatabaseError);

    Db().StartTransaction();
    Db().ExecSQL(u"INSERT INTO MOV (ID) VALUES (3)"_qs);
    Db().Close();
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(contar(), 1) << "closing rolls back";
}

TEST_P(Conexion, TransaccionDeEscrituraTomaElBloqueoAlEmpezar)
{
    crearTabla();
    Db().StartWriteTransaction();
    EXPECT_TRUE(Db().InTransaction());
    EXPECT_THROW(Db().StartWriteTransaction(), EDatabaseError);
    Db().ExecSQL(u"INSERT INTO MOV (ID) VALUES (1)"_qs);
    if (!Base().EsPg()) {
        // Another writer that will not wait is refused while the transaction is open.
        QSqlDatabase otra = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"escritor_impaciente"_qs);
        otra.setDatabaseName(Base().Ajustes().Database);
        otra.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=0"_qs);
        ASSERT_TRUE(otra.open());
        {
            QSqlQuery q(otra);
            EXPECT_FALSE(q.exec(u"BEGIN IMMEDIATE"_qs));
        }
        otra.close();
        otra = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"escritor_impaciente"_qs);
    }
    Db().Rollback();
    EXPECT_EQ(contar(), 0);
    Db().StartWriteTransaction();
    Db().ExecSQL(u"INSERT INTO MOV (ID) VALUES (2)"_qs);
    Db().Commit();
    EXPECT_EQ(contar(), 1);
}

// A deferred key fails only at COMMIT, which leaves the transaction open.
TEST_P(Conexion, ConfirmacionFallidaDejaLaTransaccionAbierta)
{
    const auto preparar = [&] {
        if (!Base().EsPg())
            Db().ExecSQL(u"PRAGMA foreign_keys = ON"_qs);
    };
    preparar();
    Db().ExecSQL(u"CREATE TABLE PADRE (ID INTEGER PRIMARY KEY)"_qs);
    Db().ExecSQL(u"CREATE TABLE HIJO (ID INTEGER, PADRE INTEGER REFERENCES PADRE (ID) DEFERRABLE INITIALLY DEFERRED)"_qs);
    const auto hijos = [&] {
        SQuery q(&Db());
        q.SQL() << u"SELECT COUNT(*) AS N FROM HIJO"_qs;
        q.Open();
        return q.FieldByName(u"N"_qs).AsInteger();
    };

    Db().StartTransaction();
    Db().ExecSQL(u"INSERT INTO HIJO VALUES (1, 99)"_qs);
    EXPECT_THROW(Db().Commit(), EDatabaseError);
    EXPECT_TRUE(Db().InTransaction());
    Db().Rollback();
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(hijos(), 0);

    Db().StartTransaction();
    Db().ExecSQL(u"INSERT INTO HIJO VALUES (2, 99)"_qs);
    EXPECT_THROW(Db().Commit(), EDatabaseError);
    Db().Close();
    EXPECT_FALSE(Db().InTransaction());
    preparar();
    EXPECT_EQ(hijos(), 0);
    Db().StartTransaction();
    Db().ExecSQL(u"INSERT INTO PADRE VALUES (99)"_qs);
    Db().ExecSQL(u"INSERT INTO HIJO VALUES (3, 99)"_qs);
    Db().Commit();
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(hijos(), 1);
}

// CHR is native on PostgreSQL and registered on every SQLite connection, so
// statements that build line breaks with it run on both.
TEST_P(Conexion, FuncionChr)
{
    struct Caso
    {
        QString expresion;
        QString esperado;
    };
    const std::vector<Caso> casos = {
        {u"'a' || CHR(13)||CHR(10) || 'b'"_qs, u"a\r\nb"_qs},
        {u"CHR(65)"_qs, u"A"_qs},
        {u"CHR(241)"_qs, u"ñ"_qs},
        {u"CHR(8364)"_qs, u"€"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.expresion.toStdString());
        SQuery q(&Db());
        q.SQL() << T("SELECT %1 AS R").arg(c.expresion);
        q.Open();
        EXPECT_EQ(q.FieldByName(u"R"_qs).AsString(), c.esperado);
    }
    Db().Close();
    SQuery q(&Db()); // again after reconnecting
    q.SQL() << u"SELECT CHR(66) AS R"_qs;
    q.Open();
    EXPECT_EQ(q.FieldByName(u"R"_qs).AsString(), u"B"_qs);
    if (!Base().EsPg()) {
        SQuery nulo(&Db());
        nulo.SQL() << u"SELECT CHR(NULL) AS R"_qs;
        nulo.Open();
        EXPECT_TRUE(nulo.FieldByName(u"R"_qs).IsNull());
        EXPECT_THROW(Db().ExecSQL(u"SELECT CHR(-1)"_qs), EDatabaseError);
    }
}

TEST_P(Conexion, DespuesDeConectarCorreEnCadaConexion)
{
    int veces = 0;
    auto previo = Db().AfterConnect;
    Db().AfterConnect = [&](SDatabase &d) {
        if (previo)
            previo(d);
        ++veces;
        d.ExecSQL(u"CREATE TABLE IF NOT EXISTS HECHO (N INTEGER)"_qs);
    };
    Db().ExecSQL(u"SELECT 1"_qs); // connects on demand
    EXPECT_TRUE(Db().Connected());
    Db().Close();
    Db().Open();
    Db().Open();
    EXPECT_EQ(veces, 2);

    Db().Close();
    Db().AfterConnect = [&](SDatabase &d) {
        if (previo)
            previo(d);
        d.ExecSQL(u"SELECT * FROM NO_EXISTE"_qs);
    };
    EXPECT_THROW(Db().Open(), EDatabaseError);
    EXPECT_FALSE(Db().Connected());
}

TEST(ConexionSinServidor, LaClaveNuncaSeMuestra)
{
    prueba::AsegurarAplicacion();
    const QString clave = u"Secreto#2024"_qs;
    struct Caso
    {
        QString driver, database, odbc;
    };
    const std::vector<Caso> casos = {{u"MSSQL"_qs, T("DSN=no_existe;UID=sa;PWD=%1").arg(clave), {}},
                                     {u"ORA"_qs, u"no_existe"_qs, {}},
                                     {u"MSSQL"_qs, u"BD"_qs, u"Controlador que no existe"_qs}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.database.toStdString());
        SConnectionSettings s;
        s.DriverName = c.driver;
        s.Server = u"127.0.0.1"_qs;
        s.Database = c.database;
        s.User = u"sa"_qs;
        s.Password = clave;
        s.OdbcDriver = c.odbc;
        SDatabase db(s);
        EXPECT_FALSE(db.Description().contains(clave)) << db.Description().toStdString();
        try {
            db.Open();
            ADD_FAILURE() << "no debía conectar";
        } catch (const EDatabaseError &e) {
            EXPECT_FALSE(e.message().contains(clave)) << e.what();
            EXPECT_TRUE(e.message().contains(c.driver)) << e.what();
        }
        EXPECT_FALSE(db.Connected());
    }
}

// However short the password, no message shows it.
class ClaveCorta : public testing::TestWithParam<const char16_t *>
{
};

TEST_P(ClaveCorta, NoApareceEnLosMensajes)
{
    prueba::AsegurarAplicacion();
    const QString clave = QString::fromUtf16(GetParam());
    QTemporaryDir carpeta;
    SConnectionSettings s;
    s.DriverName = u"SQLITE"_qs;
    s.Password = clave;
    const auto mensaje = [&](auto &&accion) {
        SDatabase db(s);
        try {
            accion(db);
        } catch (const EDatabaseError &e) {
            return e.message();
        }
        ADD_FAILURE() << "se esperaba un error";
        return QString();
    };

    s.Database = carpeta.filePath(T("no_existe/%1/nomina.db").arg(clave));
    const QString alConectar = mensaje([](SDatabase &db) { db.Open(); });
    EXPECT_FALSE(alConectar.contains(clave)) << alConectar.toStdString();
    EXPECT_FALSE(alConectar.isEmpty());

    s.Database = carpeta.filePath(u"nomina.db"_qs);
    const QString alEjecutar = mensaje([&](SDatabase &db) { db.ExecSQL(T("SELECT * FROM \"%1\"").arg(clave)); });
    EXPECT_FALSE(alEjecutar.contains(clave)) << alEjecutar.toStdString();
    EXPECT_FALSE(alEjecutar.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Largos, ClaveCorta, testing::Values(u"k", u"k9", u"k9z", u"clave-de-nomina"));

TEST(ConexionSinServidor, ControladoresYCadenasOdbc)
{
    EXPECT_EQ(SDatabase::QtDriverName(u"sqlite"_qs), u"QSQLITE"_qs);
    EXPECT_EQ(SDatabase::QtDriverName(QString()), u"QSQLITE"_qs);
    EXPECT_EQ(SDatabase::QtDriverName(u"PG"_qs), u"QPSQL"_qs);
    EXPECT_EQ(SDatabase::QtDriverName(u"ORA"_qs), u"QODBC"_qs);
    EXPECT_THROW(SDatabase::QtDriverName(u"MySQL"_qs), EDatabaseError);

    SConnectionSettings s;
    s.DriverName = u"MSSQL"_qs;
    s.Server = u"srv"_qs;
    s.Port = 1433;
    s.Database = u"QUELMA"_qs;
    EXPECT_EQ(SDatabase::OdbcConnectionText(s), u"QUELMA"_qs) << "without a driver the database is a data source name";
    s.OdbcDriver = u"ODBC Driver 18 for SQL Server"_qs;
    EXPECT_EQ(SDatabase::OdbcConnectionText(s), u"DRIVER={ODBC Driver 18 for SQL Server};SERVER=srv,1433;DATABASE=QUELMA;"_qs);
    s.DriverName = u"ORA"_qs;
    s.OdbcDriver = u"Oracle"_qs;
    s.Port = 1521;
    EXPECT_EQ(SDatabase::OdbcConnectionText(s), u"DRIVER={Oracle};DBQ=srv:1521/QUELMA;"_qs);

    prueba::AsegurarAplicacion();
    SDatabase sinArchivo;
    EXPECT_THROW(sinArchivo.Open(), EDatabaseError);
}

TEST(ValoresSql, TextoDeFechaHoraYTiposDeclarados)
{
    EXPECT_EQ(SqlDateTimeText(EncodeDate(2024, 1, 31) + EncodeTime(7, 5, 3, 0)), u"2024-01-31 07:05:03"_qs);
    EXPECT_EQ(SqlDateTimeText(EncodeDate(2024, 1, 31) + EncodeTime(7, 5, 3, 9)), u"2024-01-31 07:05:03.009"_qs);
    struct Caso
    {
        const char *declarado;
        TFieldType tipo;
        int tamano;
    };
    const std::vector<Caso> casos = {
        {"DATE", F::ftDateTime, 0},          {"datetime", F::ftDateTime, 0},       {"TIMESTAMP", F::ftDateTime, 0},
        {"CHAR(8)", F::ftFixedChar, 8},      {"NCHAR (3)", F::ftFixedChar, 3},     {"VARCHAR(250)", F::ftString, 250},
        {"CHARACTER VARYING(9)", F::ftString, 9}, {"TEXT", F::ftMemo, 0},          {"NUMERIC(12,2)", F::ftFloat, 0},
        {"DOUBLE PRECISION", F::ftFloat, 0}, {"SMALLINT", F::ftSmallint, 0},       {"INTEGER", F::ftInteger, 0},
        {"BIGINT", F::ftLargeint, 0},        {"BLOB", F::ftBlob, 0},               {"BOOLEAN", F::ftBoolean, 0},
        {"", F::ftUnknown, 0}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.declarado);
        const TFieldDef d = DeclaredColumnDef(u"C"_qs, QString::fromLatin1(c.declarado));
        EXPECT_EQ(d.DataType, c.tipo);
        EXPECT_EQ(d.Size, c.tamano);
    }
}

struct CasoEnteroDesdeReal
{
    const char *nombre;
    double real;
    std::optional<qint64> entero; // nullopt: the value does not fit
};

void PrintTo(const CasoEnteroDesdeReal &c, std::ostream *os) { *os << c.nombre; }

class EnteroDesdeReal : public testing::TestWithParam<CasoEnteroDesdeReal>
{
};

TEST_P(EnteroDesdeReal, SoloSiCabeSinDecimales)
{
    const CasoEnteroDesdeReal &c = GetParam();
    if (c.entero) {
        EXPECT_EQ(FromSqlValue(QVariant(c.real), F::ftLargeint, u"IMPORTE"_qs), Variant(*c.entero));
        return;
    }
    try {
        FromSqlValue(QVariant(c.real), F::ftLargeint, u"IMPORTE"_qs);
        FAIL() << "se esperaba un error";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.message().contains(u"'IMPORTE'"_qs)) << e.what();
        EXPECT_TRUE(e.message().contains(QVariant(c.real).toString())) << e.what();
    }
}

constexpr double DosA63 = 9223372036854775808.0;

INSTANTIATE_TEST_SUITE_P(ValoresSql, EnteroDesdeReal, testing::Values(
    CasoEnteroDesdeReal{"Entero", 42.0, 42},
    CasoEnteroDesdeReal{"CeroNegativo", -0.0, 0},
    CasoEnteroDesdeReal{"ConDecimales", 1.5, std::nullopt},
    CasoEnteroDesdeReal{"MinimoExacto", -DosA63, std::numeric_limits<qint64>::min()},
    CasoEnteroDesdeReal{"MayorBajoElLimite", std::nextafter(DosA63, 0.0), qint64(9223372036854774784)},
    CasoEnteroDesdeReal{"LimiteSuperior", DosA63, std::nullopt},
    CasoEnteroDesdeReal{"BajoElMinimo", std::nextafter(-DosA63, -1e300), std::nullopt},
    CasoEnteroDesdeReal{"Enorme", 1e300, std::nullopt},
    CasoEnteroDesdeReal{"EnormeNegativo", -1e300, std::nullopt},
    CasoEnteroDesdeReal{"Infinito", std::numeric_limits<double>::infinity(), std::nullopt},
    CasoEnteroDesdeReal{"InfinitoNegativo", -std::numeric_limits<double>::infinity(), std::nullopt},
    CasoEnteroDesdeReal{"NoEsNumero", std::numeric_limits<double>::quiet_NaN(), std::nullopt}));

TEST(ValoresSql, TextoDeFechaQueNoSeLeeNombraLaColumna)
{
    try {
        FromSqlValue(QVariant(u"31/01/2024"_qs), F::ftDateTime, u"FEC_PROC"_qs);
        FAIL() << "se esperaba un error";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.message().contains(u"'FEC_PROC'"_qs)) << e.what();
    }
    EXPECT_EQ(FromSqlValue(QVariant(u"2024-01-31T10:00:00"_qs), F::ftDateTime, u"F"_qs),
              Variant::fromDate(EncodeDate(2024, 1, 31) + EncodeTime(10, 0, 0, 0)));
    EXPECT_EQ(FromSqlValue(QVariant(u"2024-01-31"_qs), F::ftDate, u"F"_qs), Variant::fromDate(EncodeDate(2024, 1, 31)));
}

// A stored date-time is the one written, whatever the machine's zone: a time that its
// zone skips when the clocks go forward (02:30 of 27/03/2022 in Madrid) included.
TEST(ValoresSql, FechaConHoraSeLeeComoSeEscribioEnCualquierZona)
{
    const QByteArray zona = qgetenv("TZ");
    const bool habiaZona = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Madrid");
    tzset();
    const auto volver = qScopeGuard([&] {
        if (habiaZona)
            qputenv("TZ", zona);
        else
            qunsetenv("TZ");
        tzset();
    });
    const struct
    {
        const char16_t *texto;
        TDateTime esperado;
    } casos[] = {
        {u"2022-03-27 02:30:00", EncodeDate(2022, 3, 27) + EncodeTime(2, 30, 0, 0)},
        {u"2022-03-27T02:30:00", EncodeDate(2022, 3, 27) + EncodeTime(2, 30, 0, 0)},
        {u"2022-10-30 02:30:00", EncodeDate(2022, 10, 30) + EncodeTime(2, 30, 0, 0)},
        {u"2024-01-31 10:00:00.250", EncodeDate(2024, 1, 31) + EncodeTime(10, 0, 0, 250)},
        {u" 2024-02-29 23:59:59 ", EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 0)},
        {u"1899-12-29 06:00:00", -1.25},
    };
    for (const auto &c : casos) {
        const QString texto = QString::fromUtf16(c.texto);
        EXPECT_EQ(FromSqlValue(QVariant(texto), F::ftDateTime, u"F"_qs), Variant::fromDate(c.esperado)) << texto.toStdString();
    }
    for (const char16_t *malo : {u"2024-02-30 10:00:00", u"2024-01-31 24:00:01", u"2024-01-31 10:61:00"})
        EXPECT_THROW(FromSqlValue(QVariant(QString::fromUtf16(malo)), F::ftDateTime, u"F"_qs), EConvertError)
            << QString::fromUtf16(malo).toStdString();
}

} // namespace
