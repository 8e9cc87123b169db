#include "common/basedeprueba.h"
#include "common/impresion.h"

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/sqlvalues.h"
#include "platform/sql/squery.h"
#include "platform/sql/ssqlcursor.h"

#include "platform/data/paramscanner.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace rtl;
using F = TFieldType;

// Readable values of Qt's own type in the messages of the cases below.
static void PrintTo(const QVariant &v, std::ostream *os)
{
    *os << v.metaType().name() << ' '
        << (v.isNull()                                  ? std::string("NULL")
            : v.metaType().id() == QMetaType::QByteArray ? v.toByteArray().toHex().toStdString()
            : v.metaType().id() == QMetaType::QDateTime  ? v.toDateTime().toString(Qt::ISODateWithMs).toStdString()
                                                         : v.toString().toStdString());
}

namespace {

class Conexion : public prueba::PruebaPorMotor
{
protected:
    // TiposDeLasColumnas depends on these declarations: the lengths 5 and 30 must come back as
    // field sizes, and each declared type as its own field type.
    void crearTabla()
    {
        Db().ExecSQL(u"CREATE TABLE MOV (ID INTEGER, COD CHAR(5), NOM VARCHAR(30), VAL DECIMAL(12,2), "
                     "FEC TIMESTAMP, TXT TEXT, IND BOOLEAN, SM SMALLINT, BIG BIGINT)"_qs);
    }

    // The condition is pasted in as SQL text, so callers quote their own literals. A colon inside
    // such a literal must not be taken for a parameter, or the query would lack a value.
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
    // In the first row ID came from :ID and SM from :id, so equality shows that one parameter
    // serves both spellings; the second row has 8 in both columns.
    EXPECT_EQ(contar(u"ID = SM"_qs), 2);
    // Doubled quotes stand for single ones, so this looks for the exact text bound to :NOM, quotes
    // and colon included.
    EXPECT_EQ(contar(u"NOM = 'Peña '':X'''"_qs), 1);
    EXPECT_EQ(contar(u"COD = ':NO'"_qs), 1);
    EXPECT_EQ(Db().ExecSQL(u"UPDATE MOV SET VAL = 1"_qs), 2);
}

TEST_P(Conexion, ParametroQueFaltaSeNombra)
{
    crearTabla();
    try {
        // No parameter list is passed, so the placeholder has no value; the error must quote its
        // name to let the caller find it.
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
    // The time has zero milliseconds, so the same value can be expected from both engines even
    // though SQLite stores whole seconds.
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
    // PostgreSQL pads CHAR(5) with blanks, yet COD is expected as plain AB, while the VARCHAR must
    // keep its two trailing blanks. The value of BIG, 9000000000, exceeds the 32-bit limit of
    // 2147483647, so it would be damaged by a detour through a plain integer.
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
    // One value has a fraction and one does not, to show what each engine does with the 250
    // milliseconds.
    const TDateTime conMs = EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 58, 250);
    const TDateTime entera = EncodeDate(2024, 2, 1) + EncodeTime(8, 0, 0, 0);
    TParams p;
    p.CreateParam(F::ftDateTime, u"F"_qs).SetValue(Variant::fromDate(conMs));
    Db().ExecSQL(u"INSERT INTO MOV (ID, FEC) VALUES (1, :F)"_qs, p);
    // A row written as text, as any tool would.
    Db().ExecSQL(u"INSERT INTO MOV (ID, FEC) VALUES (2, '2024-02-01 08:00:00')"_qs);

    SQuery q(&Db());
    q.SQL() << u"SELECT ID, FEC FROM MOV WHERE FEC = :F"_qs;
    // Searches with a bound date for the row that was written as text, which matches on SQLite
    // only if the parameter is given that same text form.
    q.ParamByName(u"F"_qs).SetAsDateTime(entera);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(u"ID"_qs).AsInteger(), 2);
    q.Close();
    // The reopened query must use the new value. On SQLite the row holds 23:59:58, so a search for
    // 23:59:58.250 finds it only because the parameter loses its fraction just as the stored value
    // did.
    q.ParamByName(u"F"_qs).SetAsDateTime(conMs);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(u"ID"_qs).AsInteger(), 1);
    // SQLite keeps the one stored form, to the second; PostgreSQL keeps the milliseconds.
    const TDateTime guardada = Base().EsPg() ? conMs : EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 58, 0);
    EXPECT_EQ(ToQDateTime(q.FieldByName(u"FEC"_qs).AsDateTime()), ToQDateTime(guardada));

    // Reads the column as raw text, since the date conversion would hide a difference in storage.
    // Both rows must have one layout, because SQLite compares these values as strings.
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
    // Transactions do not nest: a second start is refused and the first stays open, as the insert
    // and rollback that follow rely on.
    EXPECT_THROW(Db().StartTransaction(), EDatabaseError);
    Db().ExecSQL(u"INSERT INTO MOV (ID) VALUES (1)"_qs);
    Db().Rollback();
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(contar(), 0);

    Db().StartTransaction();
    Db().ExecSQL(u"INSERT INTO MOV (ID) VALUES (2)"_qs);
    Db().Commit();
    EXPECT_EQ(contar(), 1);
    // With nothing open, both ways of ending a transaction are errors rather than silent no-ops.
    EXPECT_THROW(Db().Commit(), EDatabaseError);
    EXPECT_THROW(Db().Rollback(), EDatabaseError);

    Db().StartTransaction();
    Db().ExecSQL(u"INSERT INTO MOV (ID) VALUES (3)"_qs);
    // Row 3 is lost with the connection. The count that follows connects again on demand and finds
    // just row 2, committed earlier.
    Db().Close();
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(contar(), 1) << "closing rolls back";
}

TEST_P(Conexion, TransaccionDeEscrituraTomaElBloqueoAlEmpezar)
{
    crearTabla();
    // A write transaction shares the state of an ordinary one: InTransaction reports it, a second
    // start throws, and the same Commit and Rollback end it.
    Db().StartWriteTransaction();
    EXPECT_TRUE(Db().InTransaction());
    EXPECT_THROW(Db().StartWriteTransaction(), EDatabaseError);
    Db().ExecSQL(u"INSERT INTO MOV (ID) VALUES (1)"_qs);
    if (!Base().EsPg()) {
        // Another writer that will not wait is refused while the transaction is open.
        QSqlDatabase otra = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"escritor_impaciente"_qs);
        // The second connection must open the same database file, or there would be no lock for it
        // to run into.
        otra.setDatabaseName(Base().Ajustes().Database);
        // With a zero timeout SQLite reports the lock at once instead of retrying for a while.
        otra.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=0"_qs);
        ASSERT_TRUE(otra.open());
        {
            // The inner scope destroys the query before its connection is closed and removed.
            QSqlQuery q(otra);
            EXPECT_FALSE(q.exec(u"BEGIN IMMEDIATE"_qs));
        }
        otra.close();
        // Qt wants no QSqlDatabase object still referring to a connection when it is removed, so
        // this handle is emptied first.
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
    // No parent 99 exists, but the deferred check lets the insert through, and the error appears
    // at Commit.
    Db().ExecSQL(u"INSERT INTO HIJO VALUES (1, 99)"_qs);
    EXPECT_THROW(Db().Commit(), EDatabaseError);
    // A failed Commit does not end the transaction for the caller, who must still close it: with
    // Rollback here, with Close in the next block.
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
    // The same key commits once its parent is inserted in the same transaction. The final count of
    // 1 is row 3 alone, so neither failed attempt left anything behind.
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
    // The argument is a Unicode code point, not a byte: 241 gives ñ and 8364 gives €, both outside
    // ASCII.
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
    // Limited to SQLite, where the function is the program's own: NULL in gives NULL out, and a
    // negative code is an error.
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
    // Assigning AfterConnect replaces the handler already there, so it is kept and called first in
    // both replacements below.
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
    // One run for the connection made on demand and one for the Open after Close; the repeated
    // Open finds a live connection and must not add a third.
    EXPECT_EQ(veces, 2);

    Db().Close();
    // A handler that throws must make Open fail and leave the object disconnected, not open with
    // its setup half done.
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
    // The first case carries the password inside the database text as well, so hiding the Password
    // setting alone would not be enough. The last names an ODBC driver, which makes the connection
    // text be built from its parts.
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
            // ADD_FAILURE records the problem and lets the loop go on, where FAIL would leave the
            // test and skip the other drivers.
            ADD_FAILURE() << "no debía conectar";
        } catch (const EDatabaseError &e) {
            EXPECT_FALSE(e.message().contains(clave)) << e.what();
            // The message must remain useful: the password is absent but the driver name is still
            // there.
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
    // Runs an action on a fresh connection and returns the error text. The settings are captured
    // by reference, so a later change to s.Database applies to the next call. ADD_FAILURE is
    // needed because FAIL cannot be used in a function that returns a value.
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

    // The folder named after the password does not exist, so opening fails on a path that contains
    // it.
    s.Database = carpeta.filePath(T("no_existe/%1/nomina.db").arg(clave));
    const QString alConectar = mensaje([](SDatabase &db) { db.Open(); });
    EXPECT_FALSE(alConectar.contains(clave)) << alConectar.toStdString();
    EXPECT_FALSE(alConectar.isEmpty());

    s.Database = carpeta.filePath(u"nomina.db"_qs);
    // Here the file can be created, so the failure comes from the statement; SQLite names the
    // missing table in its error, and that name is the password.
    const QString alEjecutar = mensaje([&](SDatabase &db) { db.ExecSQL(T("SELECT * FROM \"%1\"").arg(clave)); });
    EXPECT_FALSE(alEjecutar.contains(clave)) << alEjecutar.toStdString();
    EXPECT_FALSE(alEjecutar.isEmpty());
}

// The one-letter case is the strictest: the whole message may not contain a k, not even within an
// ordinary word.
INSTANTIATE_TEST_SUITE_P(Largos, ClaveCorta, testing::Values(u"k", u"k9", u"k9z", u"clave-de-nomina"));

TEST(ConexionSinServidor, ControladoresYCadenasOdbc)
{
    // Driver names are matched without regard to case, SQLite is the choice when none is given,
    // and an unknown name throws instead of falling back.
    EXPECT_EQ(SDatabase::QtDriverName(u"sqlite"_qs), u"QSQLITE"_qs);
    EXPECT_EQ(SDatabase::QtDriverName(QString()), u"QSQLITE"_qs);
    EXPECT_EQ(SDatabase::QtDriverName(u"PG"_qs), u"QPSQL"_qs);
    EXPECT_EQ(SDatabase::QtDriverName(u"ORA"_qs), u"QODBC"_qs);
    EXPECT_THROW(SDatabase::QtDriverName(u"MySQL"_qs), EDatabaseError);

    // The settings are changed step by step, so each expectation depends on the fields left by the
    // earlier ones. Server and port appear only once a driver is named; SQL Server puts a comma
    // before the port, Oracle a colon and then a slash before the database.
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

// A read-only connection changes no file of the database, and writes nothing. The files are those a
// process leaves when it ends in the middle: in WAL mode commits that no checkpoint has merged, which
// it reads; in rollback mode a transaction not ended, whose hot journal only a writer may roll back.
TEST(ConexionSinServidor, SoloLecturaNoCambiaNingunArchivoDeLaBase)
{
    prueba::AsegurarAplicacion();
    const auto contenido = [](const QString &pStRuta) {
        QFile f(pStRuta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const struct
    {
        QString modo, lateral, leido, error;
    } casos[] = {
        {u"WAL"_qs, u"-wal"_qs, u"del wal"_qs, {}},
        {u"DELETE"_qs, u"-journal"_qs, {}, u"tiene una transacción interrumpida"_qs},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.modo.toStdString());
        QTemporaryDir carpeta;
        const QString origen = carpeta.filePath(u"origen.db"_qs), archivo = carpeta.filePath(u"base.db"_qs);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"a_medias"_qs);
            db.setDatabaseName(origen);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            const QStringList antes = {T("PRAGMA journal_mode = %1").arg(c.modo), u"PRAGMA wal_autocheckpoint = 0"_qs,
                                       u"CREATE TABLE T (A TEXT)"_qs, u"INSERT INTO T (A) VALUES ('antes')"_qs,
                                       u"CREATE TABLE G (B BLOB)"_qs,
                                       u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                       "INSERT INTO G (B) SELECT randomblob(1000) FROM n"_qs};
            // A cache of two pages spills the open transaction's changes into the file.
            const QStringList aMedias = c.modo == u"WAL" ? QStringList{u"UPDATE T SET A = 'del wal'"_qs}
                                                         : QStringList{u"PRAGMA cache_size = 2"_qs, u"BEGIN"_qs,
                                                                       u"UPDATE G SET B = randomblob(1000)"_qs,
                                                                       u"UPDATE T SET A = 'a medias'"_qs};
            for (const QString &sql : antes + aMedias)
                ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
            ASSERT_TRUE(QFile::copy(origen, archivo));
            ASSERT_TRUE(QFile::copy(origen + c.lateral, archivo + c.lateral));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"a_medias"_qs);
        const QByteArray base = contenido(archivo), lateral = contenido(archivo + c.lateral);
        ASSERT_FALSE(lateral.isEmpty());

        SConnectionSettings s;
        s.Database = archivo;
        s.ReadOnly = true;
        {
            SDatabase db(s);
            TParams sin;
            try {
                QSqlQuery q = db.Execute(u"SELECT A FROM T"_qs, sin);
                ASSERT_TRUE(q.next());
                EXPECT_EQ(q.value(0).toString(), c.leido);
                q = QSqlQuery();
                EXPECT_THROW(db.ExecSQL(u"UPDATE T SET A = 'escrito'"_qs), EDatabaseError);
                EXPECT_TRUE(c.error.isEmpty());
            } catch (const EDatabaseError &e) {
                EXPECT_FALSE(c.error.isEmpty()) << e.what();
                EXPECT_TRUE(e.message().contains(c.error)) << e.what();
            }
        }
        EXPECT_TRUE(contenido(archivo) == base);
        EXPECT_TRUE(contenido(archivo + c.lateral) == lateral);
    }
}

TEST(ValoresSql, TextoDeFechaHoraYTiposDeclarados)
{
    // Milliseconds are written only when they are not zero, padded to three digits: 9 becomes
    // .009.
    EXPECT_EQ(SqlDateTimeText(EncodeDate(2024, 1, 31) + EncodeTime(7, 5, 3, 0)), u"2024-01-31 07:05:03"_qs);
    EXPECT_EQ(SqlDateTimeText(EncodeDate(2024, 1, 31) + EncodeTime(7, 5, 3, 9)), u"2024-01-31 07:05:03.009"_qs);
    struct Caso
    {
        const char *declarado;
        TFieldType tipo;
        int tamano;
    };
    // Type names match in either case, with or without a blank before the parenthesis. The size is
    // kept for character types alone, so NUMERIC(12,2) gives 0 while VARCHAR(250) gives 250.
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

// GoogleTest finds this overload through the parameter's namespace and prints the case name;
// otherwise it would show the struct as raw bytes.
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
        // The offending value must be in the message as Qt writes it, which also covers infinities
        // and NaN.
        EXPECT_TRUE(e.message().contains(QVariant(c.real).toString())) << e.what();
    }
}

// This is 2 to the 63rd, one more than the largest qint64 and exact as a double. The upper limit
// is therefore exclusive, while its negative is the smallest qint64 and still fits. The largest
// qint64 itself rounds up to this value when converted to double, so it cannot serve as the limit.
constexpr double DosA63 = 9223372036854775808.0;

// Just below the limit doubles are 1024 apart, so the largest that fits is 9223372036854775808 -
// 1024 = 9223372036854774784. Beyond the negative limit the step is 2048, so the next value is
// already out of range. NaN compares false with both limits and needs a check that does not let it
// slip through.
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
        // Day-first text is refused rather than guessed at, and the error names the column.
        FromSqlValue(QVariant(u"31/01/2024"_qs), F::ftDateTime, u"FEC_PROC"_qs);
        FAIL() << "se esperaba un error";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.message().contains(u"'FEC_PROC'"_qs)) << e.what();
    }
    // Stored text may have a T between date and time, and a plain date is enough for ftDate.
    EXPECT_EQ(FromSqlValue(QVariant(u"2024-01-31T10:00:00"_qs), F::ftDateTime, u"F"_qs),
              Variant::fromDate(EncodeDate(2024, 1, 31) + EncodeTime(10, 0, 0, 0)));
    EXPECT_EQ(FromSqlValue(QVariant(u"2024-01-31"_qs), F::ftDate, u"F"_qs), Variant::fromDate(EncodeDate(2024, 1, 31)));
}

/// The machine's zone for one test: the earlier one comes back when it ends.
class TZonaDePrueba
{
public:
    TZonaDePrueba() : m_zona(qgetenv("TZ")), m_habia(qEnvironmentVariableIsSet("TZ")) {}
    ~TZonaDePrueba()
    {
        if (m_habia)
            qputenv("TZ", m_zona);
        else
            qunsetenv("TZ");
        tzset();
    }
    TZonaDePrueba(const TZonaDePrueba &) = delete;
    TZonaDePrueba &operator=(const TZonaDePrueba &) = delete;
    void Poner(const char *pZona) const
    {
        qputenv("TZ", pZona);
        tzset();
    }

private:
    QByteArray m_zona;
    bool m_habia;
};

// A stored date-time is the one written, whatever the machine's zone: a time that its
// zone skips when the clocks go forward (02:30 of 27/03/2022 in Madrid) included.
TEST(ValoresSql, FechaConHoraSeLeeComoSeEscribioEnCualquierZona)
{
    const TZonaDePrueba zona;
    zona.Poner("Europe/Madrid");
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

// A process date is a calendar date: written for SQLite, as text or as Qt's value, it keeps its midnight
// in a zone whose clocks skip that midnight (Beirut, 31/03/2024; Santiago, 08/09/2024).
TEST(ValoresSql, UnaFechaSeEscribeConSuMedianocheEnCualquierZona)
{
    const TZonaDePrueba zona;
    const struct
    {
        const char *zona;
        int anio, mes, dia;
    } casos[] = {{"Asia/Beirut", 2024, 3, 31}, {"America/Santiago", 2024, 9, 8}, {"America/Sao_Paulo", 2018, 11, 4}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.zona);
        zona.Poner(c.zona);
        TParam p;
        p.SetDataType(F::ftDateTime);
        p.SetValue(Variant::fromDate(EncodeDate(c.anio, c.mes, c.dia)));
        const QString esperado = QDate(c.anio, c.mes, c.dia).toString(u"yyyy-MM-dd"_qs) + u" 00:00:00"_qs;
        EXPECT_EQ(ToSqlValue(p, u"SQLITE"_qs).toString(), esperado);
        EXPECT_EQ(SqlDateTimeText(EncodeDate(c.anio, c.mes, c.dia)), esperado);
        const QDateTime qt = ToSqlValue(p, u"PG"_qs).toDateTime();
        EXPECT_EQ(qt.date(), QDate(c.anio, c.mes, c.dia));
        EXPECT_EQ(qt.time(), QTime(0, 0));
    }
}

// ---------------------------------------------------------------------------
// PostgreSQL alone: what reaches the server, and what comes back, against what Qt's own
// driver gave before SDatabase spoke libpq's extended protocol.

class EnPostgres : public testing::Test
{
protected:
    void SetUp() override
    {
        m_base = std::make_unique<prueba::BaseDePrueba>(u"PG"_qs);
        if (!m_base->Disponible())
            GTEST_SKIP() << "sin servidor PostgreSQL: CNM_PRUEBA_PG no está definida";
    }

    SDatabase &Db() { return m_base->Db(); }

    /// Another connection to the test's schema, with further libpq options.
    std::unique_ptr<SDatabase> otra(const QList<std::pair<QString, QString>> &opciones = {})
    {
        auto db = m_base->NuevaConexion();
        SConnectionSettings s = db->Settings();
        s.Options += opciones;
        db->SetSettings(s);
        return db;
    }

    static QString unico()
    {
        return T("%1_%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate64(), 0, 16);
    }

    QVariant valor(SDatabase &db, const QString &sql, TParams params = {})
    {
        QSqlQuery q = db.Execute(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }

    /// Waits until `sql` gives a row, up to a time no loaded machine reaches; its first value.
    QVariant esperarFila(SDatabase &db, const QString &sql, const TParams &params)
    {
        for (QDeadlineTimer plazo(30000); !plazo.hasExpired(); QThread::msleep(20)) {
            const QVariant v = valor(db, sql, params);
            if (v.isValid())
                return v;
        }
        return {};
    }

    /// Qt's own driver on the test's schema, as SDatabase ran statements before.
    class ConexionQt
    {
    public:
        explicit ConexionQt(EnPostgres &prueba) : m_nombre(u"qpsql_"_qs + unico())
        {
            const SConnectionSettings &s = prueba.Db().Settings();
            QSqlDatabase c = QSqlDatabase::addDatabase(u"QPSQL"_qs, m_nombre);
            c.setHostName(s.Server);
            c.setPort(s.Port > 0 ? s.Port : -1);
            c.setDatabaseName(s.Database);
            c.setUserName(s.User);
            c.setPassword(s.Password);
            EXPECT_TRUE(c.open()) << c.lastError().text().toStdString();
            const QString esquema = prueba.valor(prueba.Db(), u"SELECT current_schema()"_qs).toString();
            QSqlQuery(c).exec(T("SET search_path TO %1").arg(esquema));
        }
        ~ConexionQt()
        {
            QSqlDatabase::database(m_nombre, false).close();
            QSqlDatabase::removeDatabase(m_nombre);
        }

        QSqlQuery Ejecutar(const QString &sql, const TParams &params = {})
        {
            QSqlQuery q(QSqlDatabase::database(m_nombre, false));
            q.setForwardOnly(true);
            q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
            const TParsedSql p = TParamScanner::Scan(sql);
            EXPECT_TRUE(q.prepare(p.Text)) << q.lastError().text().toStdString();
            for (const QString &nombre : p.Occurrences)
                q.addBindValue(ToSqlValue(params.ParamByName(nombre), u"PG"_qs));
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
            return q;
        }

    private:
        QString m_nombre;
    };

    // A column of every type the schema uses, and of the others the driver names.
    void crearTipos()
    {
        Db().ExecSQL(u"CREATE TABLE TIPOS (ID INTEGER, SM SMALLINT, ENT INTEGER, BIG BIGINT, DBL DOUBLE PRECISION, RE REAL, "
                     "NUM NUMERIC(12,2), IND BOOLEAN, COD CHAR(5), NOM VARCHAR(30), TXT TEXT, NMB NAME, CH \"char\", "
                     "FEC DATE, HORA TIME, MOM TIMESTAMP, MOMZ TIMESTAMPTZ, BMP BYTEA)"_qs);
        Db().ExecSQL(u"INSERT INTO TIPOS VALUES "
                     "(1, -3, 7, 9000000000, 0.1, 1.5, 1234.5, TRUE, 'AB', 'Ñandú  ', E'línea 1\\nlínea 2', 'nm', 'x', "
                     "'2024-01-31', '10:30:15.5', '2024-01-31 10:30:15.123456', '2024-01-31 10:30:15+02', '\\x00ff41'), "
                     "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                     "(3, 32767, -2147483648, -9000000000, 'Infinity', '-Infinity', -0.5, FALSE, '', '', '', '', '', "
                     "'0001-01-01', '08:05:03', '1999-12-31 23:59:59.999', '1999-12-31 07:00:00-05', '\\x')"_qs);
    }

    static constexpr const char16_t *LeerTipos = u"SELECT SM, ENT, BIG, DBL, RE, NUM, IND, COD, NOM, TXT, NMB, CH, FEC, HORA, "
                                                 "MOM, MOMZ, BMP FROM TIPOS ORDER BY ID";

private:
    std::unique_ptr<prueba::BaseDePrueba> m_base;
};

TEST_F(EnPostgres, UnTextoConVariasSentenciasSeRechazaSinQueNingunaCorra)
{
    Db().ExecSQL(u"CREATE TABLE UNA (A INTEGER)"_qs);
    const struct
    {
        const char16_t *sql;
        const char16_t *creada; // the table the text would have made
    } casos[] = {
        {u"SELECT 1; CREATE TABLE OTRA_A (A INTEGER)", u"otra_a"},
        {u"CREATE TABLE OTRA_B (A INTEGER); SELECT 1", u"otra_b"},
        {u"SELECT :P; CREATE TABLE OTRA_C (A INTEGER)", u"otra_c"},
        {u"INSERT INTO UNA VALUES (:P); COMMIT; CREATE TABLE OTRA_D (A INTEGER)", u"otra_d"},
    };
    for (const auto &c : casos) {
        const QString sql = QString::fromUtf16(c.sql);
        SCOPED_TRACE(sql.toStdString());
        TParams p;
        p.CreateParam(F::ftInteger, u"P"_qs).SetValue(qint32(1));
        EXPECT_THROW(Db().Execute(sql, p), EDatabaseError);
        TParams t;
        t.CreateParam(F::ftString, u"T"_qs).SetValue(QString::fromUtf16(c.creada));
        EXPECT_EQ(valor(Db(), u"SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema() AND tablename = :T"_qs, t).toInt(), 0);
    }
    EXPECT_EQ(valor(Db(), u"SELECT COUNT(*) FROM UNA"_qs).toInt(), 0);
    // One statement with its closing semicolon is still one.
    EXPECT_EQ(Db().ExecSQL(u"INSERT INTO UNA VALUES (2);"_qs), 1);
    EXPECT_EQ(valor(Db(), u"SELECT COUNT(*) FROM UNA;"_qs).toInt(), 1);
}

// A role's or a database's settings shape the text of values: the connection reads them exactly whatever they say.
TEST_F(EnPostgres, LosAjustesDeLaSesionNoCambianLosValoresLeidos)
{
    crearTipos();
    Db().ExecSQL(u"INSERT INTO TIPOS (ID, DBL, MOM, BMP) VALUES (4, 123456789012.23, '2022-01-31 08:30:00', '\\x00ff41')"_qs);
    const QString lectura = u"SELECT DBL, MOM, BMP FROM TIPOS WHERE ID = 4"_qs;
    const auto leer = [&](SDatabase &db) {
        TParams sin;
        QSqlQuery q = db.Execute(lectura, sin);
        EXPECT_TRUE(q.next());
        return QVariantList{q.value(0), q.value(1), q.value(2)};
    };
    const QVariantList esperados = leer(Db());
    EXPECT_EQ(esperados[0].toDouble(), 123456789012.23);
    EXPECT_EQ(esperados[1].toDateTime(), QDateTime(QDate(2022, 1, 31), QTime(8, 30)));
    const std::unique_ptr<SDatabase> torcida =
        otra({{u"options"_qs, u"-c extra_float_digits=-3 -c DateStyle=SQL,DMY -c bytea_output=escape"_qs}});
    EXPECT_EQ(leer(*torcida), esperados);
}

// Nothing to run, or rows that would not travel in the statement: refused, and the connection serves on.
TEST_F(EnPostgres, UnCopyOUnaSentenciaVaciaSeRechazanYLaConexionSigue)
{
    Db().ExecSQL(u"CREATE TABLE COPIADA (A INTEGER)"_qs);
    for (const char16_t *sql : {u"COPY (SELECT 1) TO STDOUT", u"COPY COPIADA FROM STDIN", u"", u"-- un comentario"}) {
        SCOPED_TRACE(QString::fromUtf16(sql).toStdString());
        EXPECT_THROW(Db().ExecSQL(QString::fromUtf16(sql)), EDatabaseError);
        EXPECT_EQ(valor(Db(), u"SELECT COUNT(*) FROM COPIADA"_qs).toInt(), 0);
    }
    EXPECT_FALSE(Db().Perdida());
}

// The statement waits, as it runs, on a lock this connection holds, while another reads
// pg_stat_activity.
TEST_F(EnPostgres, ElValorDeUnParametroNoApareceEnLaActividadDelServidor)
{
    Db().ExecSQL(u"CREATE TABLE CLAVES (HSH VARCHAR(128))"_qs);
    const QString marca = u"hash-"_qs + unico();
    const QString aplicacion = u"cnm_actividad_"_qs + unico();
    const QString llave = QString::number(qint64(QRandomGenerator::global()->generate64() >> 1));
    Db().ExecSQL(T("SELECT pg_advisory_lock(%1)").arg(llave));

    QString fallo, visto;
    int filas = -1;
    {
        std::thread espera([&, db = otra({{u"application_name"_qs, aplicacion}})]() mutable {
            try {
                TParams p;
                p.CreateParam(F::ftString, u"HASH"_qs).SetValue(marca);
                QSqlQuery q = db->Execute(T("SELECT COUNT(*), pg_advisory_xact_lock(%1) FROM CLAVES WHERE HSH = :HASH").arg(llave), p);
                filas = q.next() ? q.value(0).toInt() : -1;
            } catch (const std::exception &e) {
                fallo = QString::fromUtf8(e.what());
            }
            db.reset();
        });
        const auto soltar = qScopeGuard([&] {
            Db().ExecSQL(T("SELECT pg_advisory_unlock(%1)").arg(llave));
            espera.join();
        });
        auto mirador = otra();
        TParams p;
        p.CreateParam(F::ftString, u"APP"_qs).SetValue(aplicacion);
        visto = esperarFila(*mirador, u"SELECT query FROM pg_stat_activity WHERE application_name = :APP "
                                      "AND wait_event_type = 'Lock'"_qs, p).toString();
    }
    ASSERT_FALSE(visto.isEmpty()) << "la sentencia nunca se vio esperando el bloqueo";
    EXPECT_TRUE(visto.contains(u"HSH = $1"_qs)) << visto.toStdString();
    EXPECT_FALSE(visto.contains(marca)) << visto.toStdString();
    EXPECT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    EXPECT_EQ(filas, 0);
}

// Needs a server that lets the test user log its own statements and read the log, as
// scripts/pg-prueba grants.
TEST_F(EnPostgres, NingunValorEnlazadoLlegaAlRegistroDeSentencias)
{
    bool permitido = false;
    try {
        permitido = valor(Db(), u"SELECT has_parameter_privilege('log_statement', 'SET') "
                                "AND has_parameter_privilege('log_parameter_max_length', 'SET') "
                                "AND has_function_privilege('pg_current_logfile()', 'EXECUTE') "
                                "AND has_function_privilege('pg_read_binary_file(text)', 'EXECUTE')"_qs)
                        .toBool();
    } catch (const EDatabaseError &e) {
        GTEST_SKIP() << "el servidor no dice qué permite (lo dice PostgreSQL 15): " << e.what();
    }
    if (!permitido)
        GTEST_SKIP() << "el usuario de prueba no puede registrar sus sentencias ni leer el registro del servidor "
                        "(log_statement, log_parameter_max_length, pg_current_logfile, pg_read_binary_file): "
                        "vea scripts/pg-prueba";
    if (valor(Db(), u"SELECT pg_current_logfile()"_qs).isNull())
        GTEST_SKIP() << "el servidor no escribe un registro que se pueda leer (logging_collector)";

    Db().ExecSQL(u"CREATE TABLE REGISTRADA (HSH VARCHAR(128))"_qs);
    const QString marca = u"hash-"_qs + unico();
    const QString sello = u"sello_"_qs + unico();
    auto registrada = otra({{u"options"_qs, u"-c log_statement=all -c log_parameter_max_length=0"_qs}});
    TParams p;
    p.CreateParam(F::ftString, u"HASH"_qs).SetValue(marca);
    registrada->ExecSQL(T("/* %1 */ INSERT INTO REGISTRADA (HSH) VALUES (:HASH)").arg(sello), p);
    EXPECT_EQ(valor(*registrada, T("/* %1 */ SELECT COUNT(*) FROM REGISTRADA WHERE HSH = :HASH").arg(sello), p).toInt(), 1);
    registrada.reset();

    // The server writes its log in a process of its own: the two statements show up in time.
    QByteArray registro;
    for (QDeadlineTimer plazo(30000); !plazo.hasExpired() && registro.count(sello.toUtf8()) < 2; QThread::msleep(50))
        registro = valor(Db(), u"SELECT pg_read_binary_file(pg_current_logfile())"_qs).toByteArray();
    ASSERT_GE(registro.count(sello.toUtf8()), 2) << "el registro no muestra las dos sentencias";
    EXPECT_FALSE(registro.contains(marca.toUtf8()));
}

TEST_F(EnPostgres, CadaTipoSeLeeConElTipoYElValorDeQt)
{
    crearTipos();
    const QDateTime conZona(QDate(2024, 1, 31), QTime(8, 30, 15), Qt::UTC);
    const QDateTime conZona3(QDate(1999, 12, 31), QTime(12, 0), Qt::UTC);
    const struct
    {
        const char *columna;
        QMetaType::Type tipo;
        QVariant uno, tres; // row 2 is all NULL
    } columnas[] = {
        {"SM", QMetaType::Int, -3, 32767},
        {"ENT", QMetaType::Int, 7, std::numeric_limits<int>::min()},
        {"BIG", QMetaType::LongLong, qlonglong(9000000000), qlonglong(-9000000000)},
        {"DBL", QMetaType::Double, 0.1, std::numeric_limits<double>::infinity()},
        {"RE", QMetaType::Double, 1.5, -std::numeric_limits<double>::infinity()},
        {"NUM", QMetaType::Double, 1234.5, -0.5},
        {"IND", QMetaType::Bool, true, false},
        {"COD", QMetaType::QString, u"AB   "_qs, u"     "_qs},
        {"NOM", QMetaType::QString, u"Ñandú  "_qs, u""_qs},
        {"TXT", QMetaType::QString, u"línea 1\nlínea 2"_qs, u""_qs},
        {"NMB", QMetaType::QString, u"nm"_qs, u""_qs},
        {"CH", QMetaType::QString, u"x"_qs, u""_qs},
        {"FEC", QMetaType::QDate, QDate(2024, 1, 31), QDate(1, 1, 1)},
        {"HORA", QMetaType::QTime, QTime(10, 30, 15, 500), QTime(8, 5, 3)},
        {"MOM", QMetaType::QDateTime, QDateTime(QDate(2024, 1, 31), QTime(10, 30, 15, 123)),
         QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999))},
        {"MOMZ", QMetaType::QDateTime, conZona.toLocalTime(), conZona3.toLocalTime()},
        {"BMP", QMetaType::QByteArray, QByteArray("\0\xff" "A", 3), QByteArray()},
    };
    TParams sin;
    QSqlQuery q = Db().Execute(QString::fromUtf16(LeerTipos), sin);
    ASSERT_TRUE(q.isSelect());
    EXPECT_EQ(q.size(), 3);
    const QSqlRecord campos = q.record();
    ASSERT_EQ(campos.count(), int(std::size(columnas)));
    for (int fila = 1; fila <= 3; ++fila) {
        ASSERT_TRUE(q.next()) << fila;
        for (int j = 0; j < campos.count(); ++j) {
            const auto &c = columnas[j];
            SCOPED_TRACE(T("%1, fila %2").arg(QString::fromLatin1(c.columna)).arg(fila).toStdString());
            EXPECT_EQ(campos.fieldName(j), QString::fromLatin1(c.columna).toLower());
            EXPECT_EQ(campos.field(j).metaType().id(), c.tipo);
            const QVariant v = q.value(j);
            EXPECT_EQ(v.metaType().id(), c.tipo) << v.metaType().name();
            EXPECT_EQ(v.isNull(), fila == 2);
            EXPECT_EQ(q.isNull(j), fila == 2);
            if (fila == 2)
                continue;
            EXPECT_EQ(v, fila == 1 ? c.uno : c.tres);
            if (c.tipo == QMetaType::QDateTime) {
                EXPECT_EQ(v.toDateTime().timeSpec(), Qt::LocalTime);
            }
        }
    }
    EXPECT_FALSE(q.next());
}

TEST_F(EnPostgres, ValoresYColumnasSonLosDelControladorDeQt)
{
    crearTipos();
    ConexionQt qt(*this);
    TParams sin;
    QSqlQuery nuestra = Db().Execute(QString::fromUtf16(LeerTipos), sin);
    QSqlQuery suya = qt.Ejecutar(QString::fromUtf16(LeerTipos));
    const QSqlRecord a = nuestra.record(), b = suya.record();
    ASSERT_EQ(a.count(), b.count());
    for (int j = 0; j < a.count(); ++j) {
        SCOPED_TRACE(b.fieldName(j).toStdString());
        EXPECT_EQ(a.fieldName(j), b.fieldName(j));
        EXPECT_EQ(a.field(j).metaType(), b.field(j).metaType());
        EXPECT_EQ(a.field(j).typeID(), b.field(j).typeID());
        EXPECT_EQ(a.field(j).length(), b.field(j).length());
        EXPECT_EQ(a.field(j).precision(), b.field(j).precision());
        EXPECT_EQ(ReportedColumnDef(a.field(j), u"PG"_qs), ReportedColumnDef(b.field(j), u"PG"_qs));
    }
    while (suya.next()) {
        ASSERT_TRUE(nuestra.next());
        for (int j = 0; j < a.count(); ++j) {
            SCOPED_TRACE(T("%1 = %2").arg(b.fieldName(j), suya.value(j).toString()).toStdString());
            const QVariant v = nuestra.value(j), w = suya.value(j);
            EXPECT_EQ(v.isNull(), w.isNull());
            EXPECT_EQ(nuestra.isNull(j), suya.isNull(j));
            // Qt's driver gives a bigint that is not negative as qulonglong; here it is the qlonglong its column says.
            if (w.metaType().id() == QMetaType::ULongLong) {
                EXPECT_EQ(v.metaType().id(), QMetaType::LongLong);
                EXPECT_EQ(v.toLongLong(), w.toLongLong());
                continue;
            }
            EXPECT_EQ(v.metaType(), w.metaType());
            EXPECT_EQ(v, w);
            if (w.metaType().id() == QMetaType::QDateTime) {
                EXPECT_EQ(v.toDateTime().timeSpec(), w.toDateTime().timeSpec());
            }
        }
    }
    EXPECT_FALSE(nuestra.next());
}

// Each value bound, then read back as the server keeps it, against the same bound through Qt's driver.
TEST_F(EnPostgres, CadaValorEnlazadoSeGuardaComoLoGuardabaElControladorDeQt)
{
    Db().ExecSQL(u"CREATE TABLE ESCRITOS (ID INTEGER, V VARCHAR(40), N NUMERIC, D DOUBLE PRECISION, I INTEGER, "
                 "S SMALLINT, G BIGINT, B BOOLEAN, F TIMESTAMP, FD DATE, BY BYTEA, T TEXT)"_qs);
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char *columna;
        TFieldType tipo;
        Variant valor; // Null: a NULL of that type
        const char16_t *guardado; // nullptr: NULL
    } casos[] = {
        {"B", F::ftBoolean, true, u"true"},
        {"V", F::ftBoolean, false, u"false"},
        {"D", F::ftFloat, 0.1, u"0.1"},
        {"N", F::ftFloat, 0.1, u"0.1"},
        {"N", F::ftFloat, 1.0 / 3, u"0.3333333333333333"},
        {"V", F::ftFloat, 1234.5, u"1234.5"},
        {"D", F::ftFloat, inf, u"Infinity"},
        {"D", F::ftFloat, -inf, u"-Infinity"},
        {"D", F::ftFloat, std::numeric_limits<double>::quiet_NaN(), u"NaN"},
        {"I", F::ftFloat, 7.0, u"7"},
        {"S", F::ftInteger, qint32(-7), u"-7"},
        {"G", F::ftLargeint, qint64(9000000000), u"9000000000"},
        {"G", F::ftUnknown, qint64(5), u"5"},
        {"V", F::ftLargeint, qint64(-9000000000), u"-9000000000"},
        {"I", F::ftString, u"12"_qs, u"12"},
        {"T", F::ftString, u"Peña 'x' \\ \"y\"\nz; $1 ?"_qs, u"Peña 'x' \\ \"y\"\nz; $1 ?"},
        {"F", F::ftDateTime, Variant::fromDate(EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 58, 250)), u"2023-12-31 23:59:58.25"},
        {"V", F::ftDateTime, Variant::fromDate(EncodeDate(2024, 1, 31) + EncodeTime(7, 5, 3, 0)), u"2024-01-31 07:05:03"},
        {"FD", F::ftDate, Variant::fromDate(EncodeDate(2024, 2, 29)), u"2024-02-29"},
        {"BY", F::ftBlob, QString::fromLatin1("\0\xff'\\a", 5), u"00ff275c61"},
        {"BY", F::ftBlob, u""_qs, u""},
        {"T", F::ftString, Variant::Null(), nullptr},
        {"I", F::ftInteger, Variant::Null(), nullptr},
        {"BY", F::ftBlob, Variant::Null(), nullptr},
        {"F", F::ftDateTime, Variant::Null(), nullptr},
    };
    ConexionQt qt(*this);
    int id = 0;
    for (const auto &c : casos) {
        const QString columna = QString::fromLatin1(c.columna);
        SCOPED_TRACE(T("%1 <- %2").arg(columna, FieldTypeName(c.tipo)).toStdString());
        const QString insercion = T("INSERT INTO ESCRITOS (ID, %1) VALUES (:ID, :V)").arg(columna);
        const auto guardado = [&](int fila) {
            TParams p;
            p.CreateParam(F::ftInteger, u"ID"_qs).SetValue(qint32(fila));
            // Bytes in hexadecimal whatever the session's bytea_output.
            const QString texto = columna == u"BY" ? u"encode(BY, 'hex')"_qs : columna + u"::text"_qs;
            const QVariant v = valor(Db(), T("SELECT %1 FROM ESCRITOS WHERE ID = :ID").arg(texto), p);
            return v.isNull() ? std::optional<QString>() : v.toString();
        };
        const std::optional<QString> esperado =
            c.guardado ? std::optional<QString>(QString::fromUtf16(c.guardado)) : std::nullopt;
        TParams p;
        p.CreateParam(F::ftInteger, u"ID"_qs).SetValue(qint32(++id));
        p.CreateParam(c.tipo, u"V"_qs).SetValue(c.valor);
        EXPECT_EQ(Db().ExecSQL(insercion, p), 1);
        EXPECT_EQ(guardado(id), esperado) << "SDatabase";
        p.ParamByName(u"ID"_qs).SetValue(qint32(++id));
        EXPECT_EQ(qt.Ejecutar(insercion, p).numRowsAffected(), 1);
        EXPECT_EQ(guardado(id), esperado) << "Qt";
    }
}

// The statement is cut while it runs: the caller hears the server's words, and Perdida knows.
TEST_F(EnPostgres, UnaConexionCortadaEnMedioDeUnaSentenciaSeDaPorPerdida)
{
    Db().Open(); // makes the test's schema before the other connections look for it
    const QString aplicacion = u"cnm_cortada_"_qs + unico();
    QString mensaje;
    bool perdida = false, vuelve = false;
    {
        std::thread corrida([&, db = otra({{u"application_name"_qs, aplicacion}})]() mutable {
            try {
                db->ExecSQL(u"SELECT pg_sleep(60)"_qs);
            } catch (const EDatabaseError &e) {
                mensaje = e.message();
            }
            perdida = db->Perdida();
            db->Close();
            try {
                vuelve = valor(*db, u"SELECT 1"_qs).toInt() == 1;
            } catch (const EDatabaseError &) {
            }
            db.reset();
        });
        auto mirador = otra();
        TParams p;
        p.CreateParam(F::ftString, u"APP"_qs).SetValue(aplicacion);
        const auto cortar = qScopeGuard([&] {
            valor(*mirador, u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = :APP"_qs, p);
            corrida.join();
        });
        EXPECT_TRUE(esperarFila(*mirador, u"SELECT pid FROM pg_stat_activity WHERE application_name = :APP "
                                          "AND wait_event = 'PgSleep'"_qs, p).isValid())
            << "la sentencia nunca se vio en curso";
    }
    EXPECT_TRUE(mensaje.startsWith(u"Se perdió la conexión con la base de datos: "_qs)) << mensaje.toStdString();
    EXPECT_TRUE(perdida);
    EXPECT_TRUE(vuelve) << "tras cerrar y abrir la conexión sirve de nuevo";
}

TEST_F(EnPostgres, ElErrorEsElDelServidorSinLaClave)
{
    SConnectionSettings s = Db().Settings();
    s.Password = u"Secreto#2024"_qs; // the test server asks for none
    SDatabase db(s);
    try {
        db.ExecSQL(T("SELECT * FROM \"%1\" WHERE 1 = :P").arg(s.Password), [] {
            TParams p;
            p.CreateParam(F::ftInteger, u"P"_qs).SetValue(qint32(1));
            return p;
        }());
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_FALSE(e.message().contains(s.Password)) << e.what();
        EXPECT_TRUE(e.message().contains(u"\"****\""_qs)) << e.what();
    }
    EXPECT_FALSE(db.Perdida());
    EXPECT_EQ(valor(db, u"SELECT 2"_qs).toInt(), 2);
}

// The one-pass reading binds as Execute does: each value finds the row that holds it.
TEST_F(EnPostgres, LaLecturaDeUnaPasadaEnlazaLosValoresComoExecute)
{
    Db().ExecSQL(u"CREATE TABLE BUSCADOS (ID INTEGER, N NUMERIC, D DOUBLE PRECISION, B BOOLEAN, BY BYTEA, "
                 "F TIMESTAMP, T VARCHAR(20))"_qs);
    Db().ExecSQL(u"INSERT INTO BUSCADOS VALUES (1, 0.1, 0.1, TRUE, '\\x00ff27', '2023-12-31 23:59:58.25', 'true')"_qs);
    const struct
    {
        const char *columna;
        TFieldType tipo;
        Variant valor;
    } casos[] = {
        {"N", F::ftFloat, 0.1},
        {"D", F::ftFloat, 0.1},
        {"B", F::ftBoolean, true},
        {"T", F::ftBoolean, true},
        {"BY", F::ftBlob, QString::fromLatin1("\0\xff'", 3)},
        {"F", F::ftDateTime, Variant::fromDate(EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 58, 250))},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.columna);
        const QString sql = T("SELECT ID FROM BUSCADOS WHERE %1 = :V").arg(QString::fromLatin1(c.columna));
        TParams p;
        p.CreateParam(c.tipo, u"V"_qs).SetValue(c.valor);
        EXPECT_EQ(SSqlCursor(Db(), sql, p).RecordCount(), 1);
        EXPECT_EQ(valor(Db(), sql, p), QVariant(1));
    }
}

TEST_F(EnPostgres, LaVersionDeLosDatosCambiaConLaConfirmacionDeOtro)
{
    Db().ExecSQL(u"CREATE TABLE CAMBIADA (A INTEGER)"_qs);
    const QString antes = Db().DataVersion();
    EXPECT_FALSE(antes.isEmpty());
    auto otraConexion = otra();
    otraConexion->StartTransaction();
    otraConexion->ExecSQL(u"INSERT INTO CAMBIADA VALUES (1)"_qs);
    otraConexion->Commit();
    const QString despues = Db().DataVersion();
    EXPECT_FALSE(despues.isEmpty());
    EXPECT_NE(despues, antes);
}

} // namespace
