/*
 * Tests how the login settings are gathered, checked and saved. LeerLineaOrdenes turns the
 * arguments into options, and Aplicar merges the configuration file with them into the login
 * model, the modules folder and a list of warnings. The model then hands out the password and
 * Revisar names what is missing or wrong. The password can be typed, or come from the environment
 * or a private file, but is refused on the command line. The environment variable is shared by the
 * whole process, so the fixture clears it around each test.
 */
#include "app/quelma/ajustesquelma.h"
#include "app/quelma/eanfitrion.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Decodes the literals as UTF-8, so a call can list its arguments as plain text.
QStringList Lista(std::initializer_list<const char *> pTextos)
{
    QStringList l;
    for (const char *t : pTextos)
        l << QString::fromUtf8(t);
    return l;
}

// A value may follow its option as the next argument or after an equals sign. The one for
// --parametros keeps its blanks, quotes and inner equals sign, as it is a single argument.
TEST(LineaDeOrdenes, LeeLasOpcionesConYSinIgual)
{
    const TOpcionesQuelma o = TAjustesQuelma::LeerLineaOrdenes(
        Lista({"--config", "/c/q.ini", "--modulos=/m", "--protocolo", "PostgreSQL", "--servidor=bd:5433", "--bd", "nomina",
               "--usuario", "ANA", "--empresa", "2", "--parametros", "a \"AND B = 1\"", "--abrir", "CNmPncor", "--sin-dialogo"}));
    EXPECT_EQ(o.Configuracion, QStringLiteral("/c/q.ini"));
    EXPECT_EQ(o.Modulos, QStringLiteral("/m"));
    EXPECT_EQ(o.Abrir, QStringLiteral("CNmPncor"));
    EXPECT_TRUE(o.SinDialogo);
    EXPECT_FALSE(o.Ayuda);
    // Login options are kept under the names of the settings, so --bd arrives as BaseDatos.
    // Comparing the whole map also proves that --config, --modulos and --abrir, which have their
    // own fields, add no key to it.
    const QMap<QString, QString> ingreso{{QStringLiteral("Protocolo"), QStringLiteral("PostgreSQL")},
                                         {QStringLiteral("Servidor"), QStringLiteral("bd:5433")},
                                         {QStringLiteral("BaseDatos"), QStringLiteral("nomina")},
                                         {QStringLiteral("Usuario"), QStringLiteral("ANA")},
                                         {QStringLiteral("Empresa"), QStringLiteral("2")},
                                         {QStringLiteral("Parametros"), QStringLiteral("a \"AND B = 1\"")}};
    EXPECT_EQ(o.Ingreso, ingreso);
    EXPECT_TRUE(TAjustesQuelma::LeerLineaOrdenes(Lista({"--ayuda"})).Ayuda);
}

struct CasoRechazo
{
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char *Nombre;
    QStringList Argumentos;
    // A fragment: the full message may say more around it.
    const char *Mensaje;
};

class LineaRechazada : public testing::TestWithParam<CasoRechazo>
{
};

TEST_P(LineaRechazada, DiceElPorque)
{
    // Caught by hand instead of with EXPECT_THROW, because the text of the message is what matters
    // here. FAIL() ends the test when nothing is thrown.
    try {
        TAjustesQuelma::LeerLineaOrdenes(GetParam().Argumentos);
        FAIL() << "no se rechazó";
    } catch (const EAnfitrion &e) {
        EXPECT_TRUE(e.Mensaje().contains(QString::fromUtf8(GetParam().Mensaje))) << e.what();
        // The secret never shows in the message.
        EXPECT_FALSE(e.Mensaje().contains(QStringLiteral("s3creta"))) << e.what();
    }
}

// Four spellings of a password option get the same refusal, with the value apart or joined by an
// equals sign. In the last case --bd ends the list, so there is no value to take.
INSTANTIATE_TEST_SUITE_P(Casos, LineaRechazada,
                         testing::Values(CasoRechazo{"clave", Lista({"--usuario", "A", "--clave", "s3creta"}), "La clave no se da"},
                                         CasoRechazo{"clave_con_igual", Lista({"--clave=s3creta"}), "La clave no se da"},
                                         CasoRechazo{"password", Lista({"--password", "s3creta"}), "La clave no se da"},
                                         CasoRechazo{"p", Lista({"-p", "s3creta"}), "La clave no se da"},
                                         CasoRechazo{"desconocida", Lista({"--motor", "x"}), "Opción desconocida: --motor"},
                                         CasoRechazo{"sin_valor", Lista({"--bd"}), "Falta el valor de --bd"}),
                         [](const testing::TestParamInfo<CasoRechazo> &i) { return std::string(i.param.Nombre); });

// Gives each test its own temporary folder and an environment without the password variable.
class AjustesDelAnfitrion : public testing::Test
{
protected:
    // A value left in the shell that runs the tests would win over the file's password and change
    // the results.
    void SetUp() override { qunsetenv("QUELMA_CLAVE"); }
    // The variable outlives the test that sets it, so it is removed for whatever runs next in the
    // process.
    void TearDown() override { qunsetenv("QUELMA_CLAVE"); }

    // Writes the configuration file and returns its path. The name is fixed, so a second call in
    // one test would replace the first file. The check on open is EXPECT because GoogleTest's
    // ASSERT macros need a function returning void.
    QString Escribir(const char *pContenido, QFile::Permissions pPermisos)
    {
        const QString archivo = Carpeta.filePath(QStringLiteral("quelma.ini"));
        QFile f(archivo);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(pContenido);
        f.close();
        // Set explicitly because the mode of a new file depends on the umask, and the tests turn
        // on who may read it.
        QFile::setPermissions(archivo, pPermisos);
        return archivo;
    }

    QTemporaryDir Carpeta;
};

// Read and write for the owner alone, which is what lets a password in the file be used.
const QFile::Permissions Privado = QFile::ReadOwner | QFile::WriteOwner;

// The file says ANA and the options say LUIS, so LUIS stays, while the fields the options leave
// out come from the file. The protocol written as postgresql comes out in its proper spelling,
// PostgreSQL.
TEST_F(AjustesDelAnfitrion, ElArchivoLuegoLaLineaDeOrdenes)
{
    TOpcionesQuelma o;
    o.Configuracion = Escribir("[Conexion]\nProtocolo=postgresql\nServidor=bd\nBaseDatos=nomina\nUsuario=ANA\nEmpresa=3\n"
                               "[Modulos]\nCarpeta=/modulos\nParametros=uno dos\n",
                               Privado);
    o.Ingreso[QStringLiteral("Usuario")] = QStringLiteral("LUIS");
    TMdlIngreso ingreso;
    // Goes in holding the default and is overwritten, here by the folder the file names.
    QString carpeta = QStringLiteral("/por/defecto");
    QStringList avisos;
    TAjustesQuelma::Aplicar(o, ingreso, carpeta, avisos);
    EXPECT_EQ(ingreso.Datos.Protocolo, QStringLiteral("PostgreSQL"));
    EXPECT_EQ(ingreso.Datos.Servidor, QStringLiteral("bd"));
    EXPECT_EQ(ingreso.Datos.BaseDatos, QStringLiteral("nomina"));
    EXPECT_EQ(ingreso.Datos.Usuario, QStringLiteral("LUIS"));
    EXPECT_EQ(ingreso.Datos.Empresa, QStringLiteral("3"));
    EXPECT_EQ(ingreso.Datos.Parametros, QStringLiteral("uno dos"));
    EXPECT_EQ(carpeta, QStringLiteral("/modulos"));
    EXPECT_TRUE(avisos.isEmpty());
    // No password anywhere: there is no source to name and the user has to be asked.
    EXPECT_TRUE(ingreso.FuenteClave().isEmpty());
    EXPECT_TRUE(ingreso.PideClave());

    // Applied again over the same objects, the folder from the options beats the file's /modulos.
    o.Modulos = QStringLiteral("/otra");
    TAjustesQuelma::Aplicar(o, ingreso, carpeta, avisos);
    EXPECT_EQ(carpeta, QStringLiteral("/otra"));
}

// Follows the order in which TomarClave looks: the typed password, then the environment, then the
// file. Taking the typed one uses it up, while the file's can be taken again, as the two reads of
// it here show.
TEST_F(AjustesDelAnfitrion, LaClaveDeUnArchivoPrivadoSeLeeAlCargar)
{
    TOpcionesQuelma o;
    o.Configuracion = Escribir("[Conexion]\nProtocolo=PostgreSQL\nClave=s3creta\n", Privado);
    TMdlIngreso ingreso;
    QString carpeta;
    QStringList avisos;
    TAjustesQuelma::Aplicar(o, ingreso, carpeta, avisos);
    EXPECT_TRUE(avisos.isEmpty());
    EXPECT_FALSE(ingreso.PideClave());
    EXPECT_EQ(ingreso.TomarClave(), QStringLiteral("s3creta"));
    // A typed one goes first, once.
    ingreso.SetClave(QStringLiteral("tecleada"));
    EXPECT_EQ(ingreso.TomarClave(), QStringLiteral("tecleada"));
    // False although the file's password is still there to take: the typed one has been spent.
    EXPECT_FALSE(ingreso.TieneClave());
    EXPECT_EQ(ingreso.TomarClave(), QStringLiteral("s3creta"));
    // The environment's before the file's.
    qputenv("QUELMA_CLAVE", "del-entorno");
    // Gives the name of the variable, not its value.
    EXPECT_EQ(ingreso.FuenteClave(), QStringLiteral("QUELMA_CLAVE"));
    EXPECT_EQ(ingreso.TomarClave(), QStringLiteral("del-entorno"));
}

// With read permission for group and others, the password is left unused and one warning says why
// without quoting it. The login goes on as if none were given, so the user is asked. LeerClave,
// called directly, returns nothing either.
TEST_F(AjustesDelAnfitrion, LaClaveDeUnArchivoQueOtrosLeenNoSeUsa)
{
    TOpcionesQuelma o;
    o.Configuracion = Escribir("[Conexion]\nProtocolo=PostgreSQL\nClave=s3creta\n", Privado | QFile::ReadOther | QFile::ReadGroup);
    TMdlIngreso ingreso;
    QString carpeta;
    QStringList avisos;
    TAjustesQuelma::Aplicar(o, ingreso, carpeta, avisos);
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos[0].contains(QStringLiteral("otros usuarios pueden leerlo")));
    EXPECT_FALSE(avisos[0].contains(QStringLiteral("s3creta")));
    EXPECT_TRUE(ingreso.PideClave());
    EXPECT_TRUE(ingreso.TomarClave().isEmpty());
    EXPECT_TRUE(TAjustesQuelma::LeerClave(o.Configuracion).isEmpty());
}

// Saving over an existing file changes the login fields, keeps the password already there and
// leaves the file private.
TEST_F(AjustesDelAnfitrion, GuardarNoEscribeLaClaveNiAbreElArchivo)
{
    const QString archivo = Escribir("[Conexion]\nClave=s3creta\n", Privado);
    TDatosIngreso d;
    d.BaseDatos = QStringLiteral("/datos/demo.db");
    d.Usuario = QStringLiteral("ANA");
    TAjustesQuelma::Guardar(archivo, d);
    const QSettings s(archivo, QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("Conexion/BaseDatos")).toString(), d.BaseDatos);
    EXPECT_EQ(s.value(QStringLiteral("Conexion/Usuario")).toString(), d.Usuario);
    EXPECT_EQ(s.value(QStringLiteral("Conexion/Clave")).toString(), QStringLiteral("s3creta"));
    EXPECT_TRUE(TAjustesQuelma::EsPrivado(archivo));

    // The folder nueva does not exist yet. A file started from nothing gets no password entry.
    const QString nuevo = Carpeta.filePath(QStringLiteral("nueva/quelma.ini"));
    TAjustesQuelma::Guardar(nuevo, d);
    EXPECT_FALSE(QSettings(nuevo, QSettings::IniFormat).contains(QStringLiteral("Conexion/Clave")));
}

// A missing file that was named explicitly gives a warning, not an exception, so the login can
// still go on.
TEST_F(AjustesDelAnfitrion, UnArchivoNombradoQueNoExisteSeAvisa)
{
    TOpcionesQuelma o;
    o.Configuracion = Carpeta.filePath(QStringLiteral("no-existe.ini"));
    TMdlIngreso ingreso;
    QString carpeta;
    QStringList avisos;
    TAjustesQuelma::Aplicar(o, ingreso, carpeta, avisos);
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos[0].contains(QStringLiteral("No existe el archivo de configuración")));
}

struct CasoRevisar
{
    const char *Nombre;
    TDatosIngreso Datos;
    const char *Mensaje; // empty: fine
};

class IngresoRevisado : public testing::TestWithParam<CasoRevisar>
{
};

// Compares the whole message, so any change to its wording in Revisar must be made in the cases
// too.
TEST_P(IngresoRevisado, DaElPrimerProblema)
{
    TMdlIngreso m;
    m.Datos = GetParam().Datos;
    EXPECT_EQ(m.Revisar(), QString::fromUtf8(GetParam().Mensaje));
}

// Builds the data of a case in one line. The server comes last with an empty default, since only
// the gRPC case that must pass needs one.
TDatosIngreso Datos(const char *pProtocolo, const char *pBase, const char *pUsuario, const char *pEmpresa, const char *pServidor = "")
{
    TDatosIngreso d;
    d.Servidor = QString::fromUtf8(pServidor);
    d.Protocolo = QString::fromUtf8(pProtocolo);
    d.BaseDatos = QString::fromUtf8(pBase);
    d.Usuario = QString::fromUtf8(pUsuario);
    d.Empresa = QString::fromUtf8(pEmpresa);
    return d;
}

// Blanks around the company are accepted, as in " 12 ", but a database of blanks alone counts as
// missing. gRPC passes without a database and asks for a server instead, in any of the two
// spellings used. The company must fit 16 signed bits: 40000 is a number but exceeds 32767, so it
// gets the same message as "uno".
INSTANTIATE_TEST_SUITE_P(
    Casos, IngresoRevisado,
    testing::Values(CasoRevisar{"completo", Datos("SQLite", "demo.db", "DEMO", "1"), ""},
                    CasoRevisar{"postgresql", Datos("PostgreSQL", "nomina", "ANA", " 12 "), ""},
                    CasoRevisar{"otro_motor", Datos("Oracle", "x", "A", "1"), "El motor de base de datos debe ser SQLite, PostgreSQL o gRPC."},
                    CasoRevisar{"red_sin_base", Datos("gRPC", "", "ANA", "1", "nomina.example:50051"), ""},
                    CasoRevisar{"red_sin_servidor", Datos("grpc", "nomina", "ANA", "1"), "Falta el servidor de aplicaciones (HOST:PUERTO)."},
                    CasoRevisar{"sin_base", Datos("SQLite", "  ", "A", "1"), "Falta la base de datos."},
                    CasoRevisar{"sin_usuario", Datos("SQLite", "demo.db", "", "1"), "Falta el usuario."},
                    CasoRevisar{"empresa_no_numerica", Datos("SQLite", "demo.db", "A", "uno"),
                                "La empresa debe ser un código numérico (de -32768 a 32767)."},
                    CasoRevisar{"empresa_fuera_de_rango", Datos("SQLite", "demo.db", "A", "40000"),
                                "La empresa debe ser un código numérico (de -32768 a 32767)."}),
    [](const testing::TestParamInfo<CasoRevisar> &i) { return std::string(i.param.Nombre); });

} // namespace
