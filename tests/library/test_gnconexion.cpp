/*
 * Checks how the connection module finds and reads its settings file, prepares a database session
 * and applies the regional formats. The fixture gives each test a file path of its own through
 * QUELMA_CONFIG; a test writes the file with Escribir and then calls TGnConexion, which reads it.
 * Session statements are observed through a subclass that records them, so the SQL Server and
 * Oracle cases need no server, while other tests open SQLite or, if one is configured, PostgreSQL.
 * Environment variables and FormatSettings are shared by the whole process, so TearDown must put
 * them back.
 */
#include "common/basedeprueba.h"
#include "common/impresion.h"

#include "library/gnconexion.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace rtl;

namespace {

// Points QUELMA_CONFIG at a settings file of the test's own and puts the
// environment and the format settings back afterwards.
class ConfiguracionDePrueba : public testing::Test
{
protected:
    // The file itself is not created here, so until a test calls Escribir the configured path
    // names a missing file.
    void SetUp() override
    {
        // An absent variable is stored as nullopt, which lets TearDown remove it instead of
        // leaving it defined as empty.
        for (const char *v : {"QUELMA_CONFIG", "XDG_CONFIG_HOME", "HOME"})
            guardadas.push_back({v, qEnvironmentVariableIsSet(v) ? std::optional(qgetenv(v)) : std::nullopt});
        // FormatSettings() returns the global settings by reference, so a copy is needed: tests
        // overwrite the original.
        formato = FormatSettings();
        archivo = carpeta.filePath(u"Textos.ini"_qs);
        qputenv("QUELMA_CONFIG", archivo.toLocal8Bit());
    }
    void TearDown() override
    {
        for (const auto &[nombre, valor] : guardadas) {
            if (valor)
                qputenv(nombre, *valor);
            else
                qunsetenv(nombre);
        }
        FormatSettings() = formato;
    }
    // Replaces the whole file, so nothing of an earlier case remains. The QFile closes on return,
    // which flushes the text before the code under test opens the same path.
    void Escribir(const QString &texto)
    {
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texto.toUtf8());
    }

    // Belongs to the fixture, so the folder is deleted after TearDown has already pointed
    // QUELMA_CONFIG elsewhere or removed it.
    QTemporaryDir carpeta;
    QString archivo;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> guardadas;
    TFormatSettings formato;
};

// Records the session statements instead of running them; `fallaEn` makes one fail.
class ConexionQueGraba : public TGnConexion
{
public:
    QStringList ejecutadas;
    QString fallaEn;

protected:
    // The failure comes before the recording, so ejecutadas holds only statements that completed,
    // in the order they were issued.
    void EjecutarSentenciaSesion(SDatabase &, const QString &pStSql) override
    {
        if (pStSql == fallaEn)
            throw Exception(u"falló "_qs + pStSql);
        ejecutadas << pStSql;
    }
};

// The driver name is compared as a whole and without regard to case: "mssql" gets the two SQL
// Server statements, but "MSSQL2005" gets none although it begins the same way.
TEST_F(ConfiguracionDePrueba, LaPreparacionDeLaSesionDependeDelNombreEnteroDelControlador)
{
    const QStringList mssql{u"SET NOCOUNT OFF"_qs, u"SET DATEFORMAT dmy"_qs};
    const QStringList ora{u"ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'"_qs};
    const struct
    {
        const char *driver;
        QStringList sentencias;
    } casos[] = {
        {"mssql", mssql}, {"MSSQL", mssql}, {"Ora", ora}, {"MySQL", {}}, {"MSSQL2005", {}}, {"SQLITE", {}}, {"", {}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.driver);
        ConexionQueGraba conexion;
        SConnectionSettings s;
        s.DriverName = QString::fromUtf8(c.driver);
        SDatabase db(s);
        // The handler is called directly on a database that was never opened; the recording
        // override makes that possible, since no statement reaches it.
        conexion.DBGnLibreAfterConnect(db);
        EXPECT_EQ(conexion.ejecutadas, c.sentencias);
    }

    ConexionQueGraba conexion;
    // Fails the first of the two SQL Server statements. The error must reach the caller, and an
    // empty list shows that the second was not attempted.
    conexion.fallaEn = u"SET NOCOUNT OFF"_qs;
    SConnectionSettings s;
    s.DriverName = u"MSSQL"_qs;
    SDatabase db(s);
    EXPECT_THROW(conexion.DBGnLibreAfterConnect(db), Exception);
    EXPECT_TRUE(conexion.ejecutadas.isEmpty()) << "the date statement does not run after a failure";
}

// Creating the object does not connect; the first statement does. The real connection therefore
// goes through the session set-up on its own, without the test calling the handler.
TEST_F(ConfiguracionDePrueba, DBGnLibrePreparaLaSesionAlConectarse)
{
    Escribir(T("[DBGnLibre]\nDriverID=SQLITE\nDATABASE=%1\n").arg(carpeta.filePath(u"libre.db"_qs)));
    ConexionQueGraba conexion;
    EXPECT_FALSE(conexion.DBGnLibre.Connected());
    conexion.DBGnLibre.ExecSQL(u"CREATE TABLE T (A INT)"_qs);
    EXPECT_TRUE(conexion.DBGnLibre.Connected());
    EXPECT_TRUE(conexion.ejecutadas.isEmpty()) << "SQLITE gets no set-up";
}

TEST_F(ConfiguracionDePrueba, LosAjustesDeDBGnLibreVienenDelArchivoYLaClaveNoSeMuestra)
{
    // The section is written in lower case on purpose: it must be found just like [DBGnLibre].
    Escribir(u"[dbgnlibre]\nDriverID=PG\nSERVER=db.quelma\nPORT=5433\nDATABASE=suite\nUSER_NAME=quelma\nPASSWORD=s3cr3t0\n"_qs);
    TGnConexion conexion;
    const SConnectionSettings &s = conexion.DBGnLibre.Settings();
    EXPECT_EQ(s.DriverName, u"PG"_qs);
    EXPECT_EQ(s.Server, u"db.quelma"_qs);
    EXPECT_EQ(s.Port, 5433);
    EXPECT_EQ(s.Database, u"suite"_qs);
    EXPECT_EQ(s.User, u"quelma"_qs);
    EXPECT_EQ(s.Password, u"s3cr3t0"_qs);
    EXPECT_FALSE(conexion.DBGnLibre.Description().contains(u"s3cr3t0"_qs));

    // Asking for the settings directly raises the port error at once, unlike building a
    // TGnConexion, which puts it off until the connection is opened.
    Escribir(u"[DBGnLibre]\nPORT=cinco\n"_qs);
    EXPECT_THROW(TGnConexion::AjustesDBGnLibre(), Exception);
    QFile::remove(archivo);
    // With no file there is no error, and the driver falls back to MSSQL.
    EXPECT_EQ(TGnConexion::AjustesDBGnLibre().DriverName, u"MSSQL"_qs);
}

// A PORT that is no port number stops only a connection of DBGnLibre, and says which key, value and file.
TEST_F(ConfiguracionDePrueba, UnPuertoInvalidoSoloImpideConectarDBGnLibre)
{
    // The values cover text, one above the highest port, one below the lowest, and a number too
    // large even for 64 bits, which must be rejected and not wrapped into a valid port.
    for (const QString &puerto : {u"abc"_qs, u"65536"_qs, u"-1"_qs, u"99999999999999999999"_qs}) {
        SCOPED_TRACE(puerto.toStdString());
        // The driver and path would work for SQLite, so the port is the only reason for Open to
        // fail.
        Escribir(T("[DBGnLibre]\nDriverID=SQLITE\nDATABASE=%1\nPORT=%2\n").arg(carpeta.filePath(u"libre.db"_qs), puerto));
        // The optional lets the construction be checked by ASSERT_NO_THROW and still leaves the
        // object alive for the steps after it.
        std::optional<TGnConexion> conexion;
        ASSERT_NO_THROW(conexion.emplace());
        try {
            conexion->DBGnLibre.Open();
            ADD_FAILURE() << "se esperaba un error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), T("PORT de [DBGnLibre] en %1 debe ser un número de puerto, de 0 a 65535, y es '%2'").arg(archivo, puerto));
        }
        EXPECT_FALSE(conexion->DBGnLibre.Connected());
    }
}

// The file names the server as the batch's tests reach it; PostgreSQL takes a missing
// password from PGPASSWORD or ~/.pgpass, and one in the file is never shown.
TEST_F(ConfiguracionDePrueba, DBGnLibreSeConectaAPostgreSQLSinClaveEnElArchivo)
{
    prueba::AsegurarAplicacion();
    const auto pg = prueba::AjustesPg();
    if (!pg)
        GTEST_SKIP() << "sin servidor PostgreSQL: CNM_PRUEBA_PG no está definida";
    const QString seccion = T("[DBGnLibre]\nDriverID=PG\nSERVER=%1\nPORT=%2\nDATABASE=%3\nUSER_NAME=%4\n")
                                .arg(pg->Server)
                                .arg(pg->Port)
                                .arg(pg->Database, pg->User);
    // The section has no PASSWORD line, so the setting must stay empty and the PostgreSQL client
    // library looks for one itself.
    Escribir(seccion);
    {
        ConexionQueGraba conexion;
        EXPECT_TRUE(conexion.DBGnLibre.Settings().Password.isEmpty());
        TParams sin;
        // Asking the server for current_user proves that USER_NAME from the file was the one used
        // to log in.
        QSqlQuery q = conexion.DBGnLibre.Execute(u"SELECT current_user"_qs, sin);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), pg->User);
        EXPECT_TRUE(conexion.ejecutadas.isEmpty()) << "PG gets no set-up";
    }

    Escribir(seccion + u"PASSWORD=s3cr3t0\n"_qs);
    {
        TGnConexion conexion;
        EXPECT_NO_THROW(conexion.DBGnLibre.Open()) << "the test server trusts its user";
    }

    // Port 1 is a valid number, so this passes the settings check and fails while connecting; the
    // message then carries the connection failure and must still leave out the password.
    Escribir(T("[DBGnLibre]\nDriverID=PG\nSERVER=%1\nPORT=1\nDATABASE=%2\nUSER_NAME=%3\nPASSWORD=s3cr3t0\n")
                 .arg(pg->Server, pg->Database, pg->User));
    TGnConexion inalcanzable;
    try {
        inalcanzable.DBGnLibre.Open();
        ADD_FAILURE() << "nothing listens on port 1";
    } catch (const Exception &e) {
        EXPECT_FALSE(e.message().contains(u"s3cr3t0"_qs)) << e.message().toStdString();
    }
}

// The search order is QUELMA_CONFIG as a full file path, then XDG_CONFIG_HOME, then .config under
// HOME. Each variable is removed before the next is tried because the earlier one would win. The
// last two name base folders, to which "quelma/Textos.ini" is added.
TEST_F(ConfiguracionDePrueba, ElArchivoDeConfiguracionSeBuscaEnLaCarpetaDeLaSuite)
{
    EXPECT_EQ(TGnConexion::ArchivoConfiguracion(), archivo);
#ifndef Q_OS_WIN
    qunsetenv("QUELMA_CONFIG");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg");
    EXPECT_EQ(TGnConexion::ArchivoConfiguracion(), u"/tmp/xdg/quelma/Textos.ini"_qs);
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/nomina");
    EXPECT_EQ(TGnConexion::ArchivoConfiguracion(), u"/home/nomina/.config/quelma/Textos.ini"_qs);
#endif
}

// Whatever cannot be read as a 16-bit integer gives 65 and no error: "8.0" is not a whole number,
// and 70000 exceeds the qint16 limit of 32767.
TEST_F(ConfiguracionDePrueba, VersionMSSQL)
{
    const struct
    {
        const char *nombre;
        std::optional<const char *> contenido;
        qint16 version;
    } casos[] = {
        {"80", "[VERSION]\nMSSQL=80\n", 80},
        {"sin distinguir letras", "[version]\nmssql = 70\n", 70},
        {"no entero", "[VERSION]\nMSSQL=8.0\n", 65},
        {"sin clave", "[VERSION]\nORA=9\n", 65},
        {"sin seccion", "[OTRA]\nMSSQL=80\n", 65},
        {"fuera de 16 bits", "[VERSION]\nMSSQL=70000\n", 65},
        {"sin archivo", std::nullopt, 65},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        // Removes the previous case's file; otherwise the case without a file would read the
        // contents left by the one before.
        QFile::remove(archivo);
        if (c.contenido)
            Escribir(QString::fromUtf8(*c.contenido));
        EXPECT_EQ(TGnConexion::VersionMSSQL(), c.version);
    }
}

// There is no default format here: a missing key, an empty value and an empty file raise the same
// error. The letters work in either case, so YYYY-MM-DD turns 31 January 2024 into 2024-01-31.
TEST_F(ConfiguracionDePrueba, FechaServidor)
{
    const TDateTime fecha = EncodeDate(2024, 1, 31);
    const struct
    {
        const char *contenido;
        const char *texto; // nullptr: raises
    } casos[] = {
        {"[FormatoFechaServidor]\nFormato=yyyymmdd\n", "20240131"},
        {"[FormatoFechaServidor]\nFormato=dd/mm/yyyy\n", "31/01/2024"},
        {"[FormatoFechaServidor]\nFormato=YYYY-MM-DD\n", "2024-01-31"},
        {"[FormatoFechaServidor]\nOtro=yyyymmdd\n", nullptr},
        {"[FormatoFechaServidor]\nFormato=\n", nullptr},
        {"", nullptr},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.contenido);
        Escribir(QString::fromUtf8(c.contenido));
        if (c.texto) {
            EXPECT_EQ(TGnConexion::FechaServidor(fecha), QString::fromUtf8(c.texto));
            // The rest of the loop body is for the cases that must raise.
            continue;
        }
        try {
            TGnConexion::FechaServidor(fecha);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), u"No se ha configurado un formato para fecha de servidor"_qs);
        }
    }
}

TEST_F(ConfiguracionDePrueba, ElFormatoRegionalSeLeeDeLaConfiguracion)
{
    // The separators differ from the Colombian defaults, so the checks below cannot pass just
    // because the file was ignored.
    Escribir(u"[FormatoRegional]\nSeparadorDecimal=.\nSeparadorMiles=,\nSeparadorFecha=-\nFormatoFechaCorta=yyyy-mm-dd\n"_qs);
    TGnConexion::AplicarFormatoRegional();
    EXPECT_EQ(FormatSettings().DecimalSeparator, u'.');
    EXPECT_EQ(FormatSettings().ThousandSeparator, u',');
    EXPECT_EQ(FormatSettings().DateSeparator, u'-');
    EXPECT_EQ(FormatSettings().ShortDateFormat, u"yyyy-mm-dd"_qs);

    // Without a file the call must go back to the Colombian defaults, not keep the values applied
    // just before.
    QFile::remove(archivo);
    TGnConexion::AplicarFormatoRegional();
    const TFormatSettings omision = TFormatSettings::espanolColombia();
    EXPECT_EQ(FormatSettings().DecimalSeparator, omision.DecimalSeparator);
    EXPECT_EQ(FormatSettings().ThousandSeparator, omision.ThousandSeparator);
    EXPECT_EQ(FormatSettings().ShortDateFormat, omision.ShortDateFormat);

    // The keys are checked together with the defaults of the absent ones: setting only
    // SeparadorDecimal to '.' fails because it meets a default separator that is also '.'. A
    // separator has to be one sign, so two commas, an empty value, a digit, a letter and the
    // control character U+007F are refused.
    const struct
    {
        const char *contenido;
        const char *mensaje;
    } errores[] = {
        {"[FormatoRegional]\nSeparadorDecimal=,,\n", "SeparadorDecimal de [FormatoRegional]"},
        {"[FormatoRegional]\nSeparadorFecha=\n", "SeparadorFecha de [FormatoRegional]"},
        {"[FormatoRegional]\nSeparadorDecimal=.\n", "no pueden ser el mismo carácter ('.')"},
        {"[FormatoRegional]\nFormatoFechaCorta=mm/yyyy\n", "debe tener día, mes y año"},
        {"[FormatoRegional]\nSeparadorDecimal=5\n", "no puede ser un dígito ni un carácter de control"},
        {"[FormatoRegional]\nSeparadorMiles=\x7f\n", "no puede ser un dígito ni un carácter de control (U+007f)"},
        {"[FormatoRegional]\nSeparadorDecimal=d\n", "debe ser un signo"},
    };
    for (const auto &c : errores) {
        SCOPED_TRACE(c.contenido);
        Escribir(QString::fromUtf8(c.contenido));
        // Starting each case from known settings makes a change left behind by a failed call
        // visible in the check after it.
        FormatSettings() = omision;
        try {
            TGnConexion::AplicarFormatoRegional();
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mensaje))) << e.what();
        }
        EXPECT_EQ(FormatSettings().DecimalSeparator, omision.DecimalSeparator) << "nothing applied";
    }
}

} // namespace
