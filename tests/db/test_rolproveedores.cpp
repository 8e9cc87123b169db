/*
 * Checks on a live PostgreSQL server that the providers' role can read the module's tables, cannot
 * read the access tables and cannot write. The fixture has TBdPostgres::Crear build a schema with
 * demo data, then keeps the notice it returned and the number of movements loaded. Tests open
 * further connections, switch them with SET ROLE and compare the SQLSTATE each statement yields,
 * while the owner's connection confirms the real state. Roles belong to the whole server and
 * schemas to one test, so the order is fixed: create, connect, take the role, query. Without
 * CNM_PRUEBA_PG the fixture's tests are skipped.
 */
#include "bdprueba.h"

#include "db/bdesquema.h"
#include "db/bdpostgres.h"
#include "db/demo/bddemo.h"
#include "platform/core/exception.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

using prueba::TBdPrueba;

namespace {

/// One more connection to the test server, closed at the end.
class TConexion
{
public:
    explicit TConexion(const QString &pStEsquema)
    {
        // Each connection needs a name of its own, because addDatabase replaces a connection whose
        // name is already in use. The first is rol_proveedores_1, the second rol_proveedores_2.
        static int contador = 0;
        m_nombre = QStringLiteral("rol_proveedores_%1").arg(++contador);
        m_bd = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_nombre);
        prueba::AjustarPostgres(m_bd);
        m_abierta = m_bd.open();
        EXPECT_TRUE(m_abierta) << m_bd.lastError().text().toStdString();
        // The search path is a session setting that outlives SET ROLE, so the tests can name
        // tables without a schema under either role. An empty schema leaves the server's default
        // path.
        if (m_abierta && !pStEsquema.isEmpty()) {
            EXPECT_EQ(Ejecutar(QStringLiteral("SET search_path TO \"%1\"").arg(pStEsquema)), QString());
        }
    }
    ~TConexion()
    {
        m_bd.close();
        // The member handle must let go of the connection before removeDatabase; Qt warns that the
        // connection is still in use if a QSqlDatabase refers to it.
        m_bd = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_nombre);
    }
    // A copy would close and remove the same named connection a second time.
    TConexion(const TConexion &) = delete;
    TConexion &operator=(const TConexion &) = delete;

    bool Abierta() const { return m_abierta; }
    QSqlDatabase &Bd() { return m_bd; }

    /// Runs a statement; returns the SQLSTATE of its failure, or an empty text.
    QString Ejecutar(const QString &pSql)
    {
        QSqlQuery q(m_bd);
        if (q.exec(pSql))
            return QString();
        const QString estado = q.lastError().nativeErrorCode();
        // An empty text means success, so a failure that carries no SQLSTATE is returned as a
        // question mark and cannot pass for one.
        return estado.isEmpty() ? QStringLiteral("?") : estado;
    }

    QVariant Escalar(const QString &pSql) { return prueba::EscalarDe(m_bd, pSql); }

private:
    QString m_nombre;
    QSqlDatabase m_bd;
    bool m_abierta = false;
};

// Runs accion when the scope ends, even if a failed ASSERT returns from the test early. accion
// must hold a function: calling an empty one throws, and a throw from a destructor ends the
// program.
struct TAlSalir
{
    std::function<void()> accion;
    ~TAlSalir() { accion(); }
};

// PostgreSQL's SQLSTATE for insufficient privilege. Comparing the exact code tells a refusal from
// a misspelt table or a syntax error, which fail with other codes.
const QString PermisoDenegado = QStringLiteral("42501");

// Derived by subtraction, so a table added to the schema is expected to be readable by the role
// unless it is also listed among the access tables.
QStringList TablasDeProveedores()
{
    QStringList r = TBdEsquema::Tablas();
    for (const QString &t : TBdEsquema::TablasDeAcceso())
        r.removeAll(t);
    return r;
}

/// Whether the current user may create roles and set log_parameter_max_length, as the test server lets it.
bool PuedeTodo(TConexion &pBd)
{
    // A superuser passes at once; another user needs both rights, and one of them alone gives
    // false.
    return pBd.Escalar(QStringLiteral("SELECT rolsuper OR (rolcreaterole AND has_parameter_privilege("
                                      "'log_parameter_max_length', 'SET')) FROM pg_roles WHERE rolname = current_user"))
        .toBool();
}

/// A schema of the test server made by bd demo, and the providers' role reading it.
class RolProveedores : public testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("CNM_PRUEBA_PG"))
            GTEST_SKIP() << "CNM_PRUEBA_PG no está definida: sin servidor PostgreSQL de prueba";
        m_duenio = std::make_unique<TBdPrueba>(TBdDialecto::PostgreSQL);
        ASSERT_TRUE(m_duenio->Abierta());
        // The loader's count is kept as the reference: later tests expect the role to see exactly
        // this many rows in NM_NCMOV.
        m_aviso = TBdPostgres::Crear(m_duenio->Bd(), QStringLiteral("prueba"), false,
                                     [this](QSqlDatabase &pBd) { m_movimientos = TBdDemo::CargarEnTransaccion(pBd); });
        // The catalogue decides whether the role exists, not the notice, whose text then serves as
        // the reason for skipping. A skip here keeps the test body from running, but TearDown
        // still runs.
        if (!m_duenio->Escalar(QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = '%1'").arg(TBdPostgres::RolProveedores()))
                 .toInt())
            GTEST_SKIP() << "el usuario de prueba no puede crear el rol: " << m_aviso.toStdString();
    }
    void TearDown() override { m_duenio.reset(); }

    /// A connection of the login role to the schema, under the providers' role.
    std::unique_ptr<TConexion> Proveedor()
    {
        // Connects as the login role and then takes the providers' role, which PostgreSQL allows
        // only to its members or a superuser. The checks are EXPECT because ASSERT cannot be used
        // in a function that returns a value.
        auto c = std::make_unique<TConexion>(m_duenio->Esquema());
        EXPECT_TRUE(c->Abierta());
        EXPECT_EQ(c->Ejecutar(QStringLiteral("SET ROLE %1").arg(TBdPostgres::RolProveedores())), QString());
        // current_user follows SET ROLE while session_user stays the login role, so this proves
        // that the switch took effect before a test relies on it.
        EXPECT_EQ(c->Escalar(QStringLiteral("SELECT current_user")).toString(), TBdPostgres::RolProveedores());
        return c;
    }

    std::unique_ptr<TBdPrueba> m_duenio;
    QString m_aviso;
    int m_movimientos = 0;
};

TEST_F(RolProveedores, CrearLoDejaListoSinAviso)
{
    // Opened after SetUp ran Crear, since settings stored for a role are applied when a session
    // starts and an older session would not show them.
    TConexion otra(m_duenio->Esquema());
    if (!PuedeTodo(otra))
        GTEST_SKIP() << "el usuario de prueba no tiene CREATEROLE o SET sobre log_parameter_max_length";
    EXPECT_EQ(m_aviso, QString());
    const TRevisionRolProveedores revision = TBdPostgres::RevisarRolProveedores(m_duenio->Bd());
    EXPECT_TRUE(revision.apta) << revision.mensaje.toStdString();
    EXPECT_TRUE(revision.mensaje.contains(TBdPostgres::RolProveedores())) << revision.mensaje.toStdString();

    // The attributes are joined with OR, so a single one of them makes the result true and fails
    // the test.
    EXPECT_FALSE(otra.Escalar(QStringLiteral("SELECT rolcanlogin OR rolsuper OR rolcreaterole OR rolcreatedb OR rolbypassrls"
                                             " FROM pg_roles WHERE rolname = '%1'")
                                  .arg(TBdPostgres::RolProveedores()))
                     .toBool());
    // A new session of the login role keeps the values of bind parameters out of the server's log.
    EXPECT_EQ(otra.Escalar(QStringLiteral("SHOW log_parameter_max_length")).toString(), QStringLiteral("0"));
}

TEST_F(RolProveedores, LeeLasTablasDelModuloYNoLasDeAcceso)
{
    auto proveedor = Proveedor();
    EXPECT_EQ(proveedor->Escalar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV")).toInt(), m_movimientos);
    for (const QString &tabla : TablasDeProveedores()) {
        SCOPED_TRACE(tabla.toStdString());
        // Reading every column needs the right on each of them, so a grant on only some columns
        // would fail here.
        EXPECT_EQ(proveedor->Ejecutar(QStringLiteral("SELECT * FROM %1").arg(tabla)), QString());
    }
    for (const QString &tabla : TBdEsquema::TablasDeAcceso()) {
        SCOPED_TRACE(tabla.toStdString());
        EXPECT_EQ(proveedor->Ejecutar(QStringLiteral("SELECT * FROM %1").arg(tabla)), PermisoDenegado);
        // COUNT(*) is allowed with the right on a single column, so its refusal shows that not
        // even one column of the table is granted.
        EXPECT_EQ(proveedor->Ejecutar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)), PermisoDenegado);
    }
    // Back on the login role, the same connection reads them again.
    EXPECT_EQ(proveedor->Ejecutar(QStringLiteral("RESET ROLE")), QString());
    EXPECT_EQ(proveedor->Ejecutar(QStringLiteral("SELECT * FROM GN_USUAR")), QString());
}

TEST_F(RolProveedores, NoEscribe)
{
    auto proveedor = Proveedor();
    // Covers writing to tables the role can read, writing to an access table, and creating a table
    // in the schema, which depends on a right on the schema and not on a table.
    const char *sentencias[] = {
        "INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC) VALUES (1, '2022-07-31 00:00:00')",
        "UPDATE NM_NCMOV SET VAL_TRAN = 0",
        "DELETE FROM NM_NCMOV",
        "TRUNCATE NM_NCMOV",
        "INSERT INTO NM_PNCOR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, NUM_PROC, NUM_REGI)"
        " VALUES ('X', '2022-07-31 00:00:00', 'A', 1, 1, 1)",
        "INSERT INTO GN_USUAR (COD_USUA, HSH_CLAV) VALUES ('INTRUSO', 'x')",
        "CREATE TABLE otra (a INT)",
    };
    for (const char *sql : sentencias) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(proveedor->Ejecutar(QString::fromLatin1(sql)), PermisoDenegado);
    }
    // The owner counts again, so the refusals are backed by unchanged data: all the movements are
    // there and no user was added.
    EXPECT_EQ(m_duenio->Escalar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV")).toInt(), m_movimientos);
    EXPECT_EQ(m_duenio->Escalar(QStringLiteral("SELECT COUNT(*) FROM GN_USUAR")).toInt(), 0);
}

// Column statistics show samples of the values: the role sees those of the tables it reads only.
TEST_F(RolProveedores, LasEstadisticasNoMuestranLasTablasDeAcceso)
{
    // ANALYZE records no column statistics for an empty table, so each access table gets a row
    // first; NM_NCMOV already has the demo's.
    const char *filas[] = {
        "INSERT INTO GN_USUAR (COD_USUA, HSH_CLAV) VALUES ('ANA', '$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA')",
        "INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES ('ANA', 1)",
        "INSERT INTO GN_SESIO (HSH_SESI, COD_USUA, FEC_CREA, FEC_EXPI) VALUES (repeat('ab', 32), 'ANA', 1, 2)",
        "INSERT INTO GN_FALLO (TIP_FALL, COD_FALL, NUM_FALL, FEC_ULTI) VALUES ('O', 'ipv4:10.0.0.7', 3, 1)",
    };
    for (const char *sql : filas)
        m_duenio->Ejecutar(QString::fromLatin1(sql));
    QStringList tablas = TBdEsquema::TablasDeAcceso();
    tablas << QStringLiteral("NM_NCMOV");
    for (const QString &t : tablas)
        m_duenio->Ejecutar(QStringLiteral("ANALYZE %1").arg(t));

    auto proveedor = Proveedor();
    // PostgreSQL folds unquoted names to lower case, so GN_USUAR is found in the catalogue as
    // gn_usuar.
    const QString consulta =
        QStringLiteral("SELECT COUNT(*) FROM pg_stats WHERE schemaname = current_schema() AND tablename = lower('%1')");
    for (const QString &t : tablas) {
        SCOPED_TRACE(t.toStdString());
        // Without this check, a zero for the role could simply mean that the table has no
        // statistics at all.
        EXPECT_GT(m_duenio->Escalar(consulta.arg(t)).toInt(), 0) << "el dueño ve las estadísticas";
        const int vistas = proveedor->Escalar(consulta.arg(t)).toInt();
        if (TBdEsquema::TablasDeAcceso().contains(t))
            EXPECT_EQ(vistas, 0);
        else
            EXPECT_GT(vistas, 0);
    }
}

TEST_F(RolProveedores, NoTerminaNiCancelaOtrasSesiones)
{
    TConexion otra(m_duenio->Esquema());
    ASSERT_TRUE(otra.Abierta());
    // The target is a session of the login role. PostgreSQL refuses signals to sessions of a role
    // the caller does not belong to, unless it was given the right to signal.
    const qint64 pid = otra.Escalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    auto proveedor = Proveedor();
    for (const char *funcion : {"pg_cancel_backend", "pg_terminate_backend"}) {
        SCOPED_TRACE(funcion);
        EXPECT_EQ(proveedor->Ejecutar(QStringLiteral("SELECT %1(%2)").arg(QLatin1String(funcion)).arg(pid)), PermisoDenegado);
        EXPECT_EQ(otra.Ejecutar(QStringLiteral("SELECT 1")), QString()) << "la otra sesión sigue";
    }
    EXPECT_EQ(m_duenio->Escalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)).toInt(), 1);
}

TEST_F(RolProveedores, ReemplazarLasTablasLasDejaLegibles)
{
    // Privileges belong to the table itself, so one that is dropped and made again starts without
    // them. Reading as the role after this second call shows that the grants are in place again.
    const QString aviso = TBdPostgres::Crear(m_duenio->Bd(), QStringLiteral("prueba"), true, TBdDemo::CargarEnTransaccion);
    EXPECT_EQ(aviso, m_aviso);
    auto proveedor = Proveedor();
    EXPECT_EQ(proveedor->Escalar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV")).toInt(), m_movimientos);
    EXPECT_EQ(proveedor->Ejecutar(QStringLiteral("SELECT * FROM GN_SESIO")), PermisoDenegado);
}

// Each fault of the grants is named; the connection is left as it was.
TEST_F(RolProveedores, LaRevisionNombraCadaFalla)
{
    // Each row breaks one thing and gives the text the review must mention. The faults include a
    // right on a single column and one given to PUBLIC, which reaches the role without naming it.
    const struct
    {
        const char *falla; // %1: the schema, %2: the role
        const char *nombrada;
    } casos[] = {
        {"GRANT SELECT ON %1.gn_usuar TO %2", "GN_USUAR"},
        {"GRANT SELECT (COD_USUA) ON %1.gn_sesio TO %2", "GN_SESIO"},
        {"GRANT SELECT ON %1.gn_fallo TO PUBLIC", "GN_FALLO"},
        {"REVOKE SELECT ON %1.nm_ncmov FROM %2", "NM_NCMOV"},
        {"REVOKE SELECT ON %1.gn_empre FROM %2", "GN_EMPRE"},
        {"REVOKE USAGE ON SCHEMA %1 FROM %2", "uso del esquema"},
        {"DROP TABLE %1.nm_ncmov", "NM_NCMOV"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.falla);
        // A new schema for each case keeps the faults from adding up and leaves the fixture's own
        // schema intact.
        TBdPrueba bd(TBdDialecto::PostgreSQL);
        ASSERT_TRUE(bd.Abierta());
        TBdPostgres::Crear(bd.Bd(), QStringLiteral("prueba"), false, {});
        // The review must approve the schema before the fault is applied, so that the later
        // refusal can only come from the fault.
        ASSERT_TRUE(TBdPostgres::RevisarRolProveedores(bd.Bd()).apta);
        // replace is used because not every statement has both marks: the DROP TABLE row has no
        // second one, and arg would warn about it.
        bd.Ejecutar(QString::fromLatin1(c.falla)
                        .replace(QStringLiteral("%1"), bd.Esquema())
                        .replace(QStringLiteral("%2"), TBdPostgres::RolProveedores()));
        const TRevisionRolProveedores revision = TBdPostgres::RevisarRolProveedores(bd.Bd());
        EXPECT_FALSE(revision.apta);
        EXPECT_TRUE(revision.mensaje.contains(QString::fromUtf8(c.nombrada)) && revision.mensaje.contains(u"README"))
            << revision.mensaje.toStdString();
        EXPECT_EQ(bd.Escalar(QStringLiteral("SELECT current_user")).toString(),
                  bd.Escalar(QStringLiteral("SELECT session_user")).toString());
    }
}

// A user who may not create roles nor set the parameter still creates the database, and hears
// what is left to an administrator. It is played by a role without those rights that the login
// role takes (the test server lets only the test user in).
TEST_F(RolProveedores, SinPermisosCreaLasTablasYAvisa)
{
    // Roles are shared by the whole server, so the process number keeps two runs at the same time
    // from using the same name.
    const QString limitado = QStringLiteral("cnm_prueba_limitado_%1").arg(QCoreApplication::applicationPid());
    const QString esquema = limitado + QStringLiteral("_esquema");
    if (!m_duenio->Escalar(QStringLiteral("SELECT rolcreaterole FROM pg_roles WHERE rolname = current_user")).toBool())
        GTEST_SKIP() << "el usuario de prueba no puede crear roles";
    m_duenio->Ejecutar(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(limitado));
    // Membership comes before the schema: a user who is not a superuser must be able to act as a
    // role to create a schema owned by it, and to take it later with SET ROLE.
    m_duenio->Ejecutar(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(limitado));
    m_duenio->Ejecutar(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2").arg(esquema, limitado));
    // The schema goes first, because a role that still owns objects cannot be dropped. The
    // connections live in the inner block, so they are closed before this runs.
    const TAlSalir limpieza{[&] {
        QSqlQuery q(m_duenio->Bd());
        q.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(esquema));
        q.exec(QStringLiteral("DROP ROLE %1").arg(limitado));
    }};
    {
        TConexion conexion(esquema);
        ASSERT_TRUE(conexion.Abierta());
        ASSERT_EQ(conexion.Ejecutar(QStringLiteral("SET ROLE %1").arg(limitado)), QString());
        QString aviso;
        int movimientos = 0;
        ASSERT_NO_THROW(aviso = TBdPostgres::Crear(conexion.Bd(), QStringLiteral("prueba"), false, [&](QSqlDatabase &pBd) {
            movimientos = TBdDemo::CargarEnTransaccion(pBd);
        }));
        EXPECT_EQ(movimientos, m_movimientos);
        EXPECT_EQ(conexion.Escalar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV")).toInt(), m_movimientos);
        for (const QString &parte : {limitado, TBdPostgres::RolProveedores(), QStringLiteral("log_parameter_max_length"),
                                     QStringLiteral("README.md")})
            EXPECT_TRUE(aviso.contains(parte)) << parte.toStdString() << " en " << aviso.toStdString();
        // What it owns, it granted.
        auto proveedor = std::make_unique<TConexion>(esquema);
        // Proveedor() would point at the fixture's schema, so the role is taken by hand on a
        // connection to this one.
        EXPECT_EQ(proveedor->Ejecutar(QStringLiteral("SET ROLE %1").arg(TBdPostgres::RolProveedores())), QString());
        EXPECT_EQ(proveedor->Escalar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV")).toInt(), m_movimientos);
        EXPECT_EQ(proveedor->Ejecutar(QStringLiteral("SELECT * FROM GN_USUAR")), PermisoDenegado);
    }
}

// Needs no server. A name in the access list that is not a table of the schema would make the
// subtraction in TablasDeProveedores remove nothing, without any error.
TEST(TablasDeAcceso, SonTablasDelEsquema)
{
    for (const QString &t : TBdEsquema::TablasDeAcceso())
        EXPECT_TRUE(TBdEsquema::Tablas().contains(t)) << t.toStdString();
    EXPECT_TRUE(TablasDeProveedores().contains(QStringLiteral("NM_NCMOV")));
}

} // namespace
