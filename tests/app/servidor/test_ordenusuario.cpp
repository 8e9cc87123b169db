#include "server/acceso/accesodeprueba.h"

#include "app/servidor/ordenusuario.h"
#include "platform/core/text.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>

using rtl::T;

namespace {

const QString Clave = QStringLiteral("clave-de-ana-1");

/// The command on an SQLite file with the schema and companies 1 to 3; the
/// command is the same code on every engine, so one engine is enough here.
class Orden : public testing::Test
{
protected:
    void SetUp() override
    {
        base = std::make_unique<prueba::BaseDePrueba>(QStringLiteral("SQLITE"));
        base->Db().Open();
        QSqlDatabase c = base->Db().Connection();
        TBdEsquema::Crear(c);
        for (int e : {1, 2, 3})
            base->Db().ExecSQL(T("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (%1, 'E', 'E', 1)").arg(e));
        base->Db().Close();
    }

    QString Bd() const { return base->Ajustes().Database; }

    /// Runs the command; the password reader answers `clave`, or raises what `lector` does.
    int Correr(QStringList pArgs, const QString &pStClave = Clave, std::function<QString(const QString &)> pLector = {})
    {
        salida.clear();
        errores.clear();
        preguntas.clear();
        QTextStream s(&salida);
        QTextStream e(&errores);
        if (!pLector)
            pLector = [&](const QString &pregunta) {
                preguntas << pregunta;
                return pStClave;
            };
        const int estado = OrdenUsuario(pArgs, s, e, pLector);
        s.flush();
        e.flush();
        return estado;
    }

    QStringList Crear(const QString &pStUsuario, const QString &pStEmpresas = {})
    {
        QStringList a{QStringLiteral("crear"), QStringLiteral("--bd"), Bd(), QStringLiteral("--usuario"), pStUsuario};
        if (!pStEmpresas.isEmpty())
            a << QStringLiteral("--empresas") << pStEmpresas;
        return a;
    }

    std::optional<TSesionAcceso> Sesion(const QString &pStUsuario, const QString &pStClave)
    {
        rtl::SDatabase db(base->Ajustes());
        TAcceso acceso(db, prueba::LimitesDePrueba(), TAcceso::TCostoClave::MinimoParaPruebas());
        try {
            return acceso.Validar(acceso.Ingresar(pStUsuario, pStClave, QStringLiteral("ipv4:127.0.0.1:1")));
        } catch (const EAccesoNegado &) {
            return std::nullopt;
        }
    }

    std::unique_ptr<prueba::BaseDePrueba> base;
    QString salida, errores;
    QStringList preguntas;
};

TEST_F(Orden, CreaElUsuarioConLaClaveLeidaYSusEmpresas)
{
    ASSERT_EQ(Correr(Crear(QStringLiteral("ana"), QStringLiteral("1, 3"))), 0) << errores.toStdString();
    EXPECT_EQ(preguntas, QStringList{T("Clave del usuario ANA: ")});
    EXPECT_TRUE(salida.contains(u"ANA")) << salida.toStdString();
    EXPECT_FALSE((salida + errores).contains(Clave));
    const auto sesion = Sesion(QStringLiteral("ana"), Clave);
    ASSERT_TRUE(sesion);
    EXPECT_EQ(sesion->Empresas, (QList<qint16>{1, 3}));
}

TEST_F(Orden, CambiaLaClaveCierraLasSesionesYCambiaLasEmpresas)
{
    ASSERT_EQ(Correr(Crear(QStringLiteral("ana"), QStringLiteral("1"))), 0);
    rtl::SDatabase db(base->Ajustes());
    TAcceso acceso(db, prueba::LimitesDePrueba(), TAcceso::TCostoClave::MinimoParaPruebas());
    const QString token = acceso.Ingresar(QStringLiteral("ana"), Clave, QStringLiteral("ipv4:127.0.0.1:1"));

    ASSERT_EQ(Correr({QStringLiteral("clave"), QStringLiteral("--bd"), Bd(), QStringLiteral("--usuario"), QStringLiteral("ana")},
                     QStringLiteral("otra-clave-1")),
              0)
        << errores.toStdString();
    EXPECT_FALSE(acceso.Validar(token));
    EXPECT_FALSE(Sesion(QStringLiteral("ana"), Clave));

    ASSERT_EQ(Correr({QStringLiteral("empresa"), QStringLiteral("--bd"), Bd(), QStringLiteral("--usuario"), QStringLiteral("ana"),
                      QStringLiteral("--otorgar"), QStringLiteral("2,3"), QStringLiteral("--quitar=1")}),
              0)
        << errores.toStdString();
    EXPECT_TRUE(preguntas.isEmpty()) << "no password for grants";
    EXPECT_EQ(Sesion(QStringLiteral("ana"), QStringLiteral("otra-clave-1"))->Empresas, (QList<qint16>{2, 3}));

    ASSERT_EQ(Correr({QStringLiteral("desactivar"), QStringLiteral("--bd"), Bd(), QStringLiteral("--usuario"), QStringLiteral("ana")}), 0);
    EXPECT_FALSE(Sesion(QStringLiteral("ana"), QStringLiteral("otra-clave-1")));
    ASSERT_EQ(Correr({QStringLiteral("activar"), QStringLiteral("--bd"), Bd(), QStringLiteral("--usuario"), QStringLiteral("ana")}), 0);
    EXPECT_TRUE(Sesion(QStringLiteral("ana"), QStringLiteral("otra-clave-1")));
}

TEST_F(Orden, AgregaLasTablasAUnaBaseHechaAntesDeEllas)
{
    {
        rtl::SDatabase db(base->Ajustes());
        for (const QString &t : TAcceso::Tablas())
            db.ExecSQL(T("DROP TABLE %1").arg(t));
    }
    EXPECT_EQ(Correr(Crear(QStringLiteral("ana"))), 0) << errores.toStdString();
    EXPECT_TRUE(Sesion(QStringLiteral("ana"), Clave));
}

struct CasoOrden
{
    const char *nombre;
    QStringList args; // "BD" stands for the test's database
    int estado;
    const char *mensaje;
};

TEST_F(Orden, RechazaLoQueNoPuedeHacerYDiceQue)
{
    ASSERT_EQ(Correr(Crear(QStringLiteral("ana"))), 0);
    const auto L = [](std::initializer_list<const char *> p) {
        QStringList l;
        for (const char *s : p)
            l << QString::fromUtf8(s);
        return l;
    };
    const CasoOrden casos[] = {
        {"sin acción", L({"--bd", "BD", "--usuario", "eva"}), 2, "Falta la acción"},
        {"acción desconocida", L({"borrar", "--bd", "BD", "--usuario", "eva"}), 2, "Acción desconocida"},
        {"sin --bd", L({"crear", "--usuario", "eva"}), 2, "Falta la base de datos"},
        {"base que no existe", L({"crear", "--bd", "/no/existe.db", "--usuario", "eva"}), 2, "No existe la base"},
        {"sin --usuario", L({"crear", "--bd", "BD"}), 2, "Falta el usuario"},
        {"clave en la línea", L({"crear", "--bd", "BD", "--usuario", "eva", "--clave", "secreta123"}), 2, "--clave"},
        {"empresa que no es número", L({"crear", "--bd", "BD", "--usuario", "eva", "--empresas", "1,x"}), 2, "«x»"},
        {"empresa fuera de rango", L({"crear", "--bd", "BD", "--usuario", "eva", "--empresas", "40000"}), 2, "40000"},
        {"--empresas fuera de crear", L({"clave", "--bd", "BD", "--usuario", "ana", "--empresas", "1"}), 2, "solo se usa con crear"},
        {"empresa sin listas", L({"empresa", "--bd", "BD", "--usuario", "ana"}), 2, "--otorgar"},
        {"clave de PostgreSQL en --bd", L({"crear", "--bd", "host=x dbname=y password=z", "--usuario", "eva"}), 2, ".pgpass"},
        {"parte desconocida en --bd", L({"crear", "--bd", "host=x dbname=y colorido=k", "--usuario", "eva"}), 2, "colorido"},
        {"puerto inválido", L({"crear", "--bd", "host=x port=0 dbname=y", "--usuario", "eva"}), 2, "puerto"},
        {"nombre inválido", L({"crear", "--bd", "BD", "--usuario", "la eva"}), 1, "U+0020"},
        {"usuario que ya existe", L({"crear", "--bd", "BD", "--usuario", "ANA"}), 1, "ya existe"},
        {"empresa que no existe", L({"crear", "--bd", "BD", "--usuario", "eva", "--empresas", "9"}), 1, "La empresa 9 no existe"},
        {"clave de quien no existe", L({"clave", "--bd", "BD", "--usuario", "pedro"}), 1, "no existe"},
        {"empresas de quien no existe", L({"empresa", "--bd", "BD", "--usuario", "pedro", "--otorgar", "1"}), 1, "no existe"},
    };
    for (const CasoOrden &c : casos) {
        SCOPED_TRACE(c.nombre);
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("BD"), Bd());
        EXPECT_EQ(Correr(args), c.estado) << errores.toStdString();
        EXPECT_TRUE(errores.contains(QString::fromUtf8(c.mensaje))) << errores.toStdString();
        EXPECT_TRUE(salida.isEmpty()) << salida.toStdString();
    }
    EXPECT_FALSE(Sesion(QStringLiteral("eva"), Clave)) << "no refused request made the user";
}

TEST_F(Orden, UnaClaveQueNoSirveOQueNoSeLeyoNoCreaElUsuario)
{
    EXPECT_EQ(Correr(Crear(QStringLiteral("eva")), QStringLiteral("corta")), 1);
    EXPECT_TRUE(errores.contains(u"al menos 8")) << errores.toStdString();
    EXPECT_FALSE(errores.contains(u"corta"));
    EXPECT_EQ(Correr(Crear(QStringLiteral("eva")), Clave, [](const QString &) -> QString {
                  throw EUsuarioInvalido(T("Las claves no coinciden."));
              }),
              1);
    EXPECT_EQ(Correr(Crear(QStringLiteral("eva")), Clave, [](const QString &) -> QString {
                  throw rtl::Exception(T("No se leyó la clave: la entrada terminó."));
              }),
              2);
    EXPECT_TRUE(errores.contains(u"entrada terminó"));
    EXPECT_FALSE(Sesion(QStringLiteral("eva"), Clave));
}

TEST_F(Orden, LaAyudaTerminaConCero)
{
    EXPECT_EQ(Correr({QStringLiteral("--ayuda")}), 0);
    EXPECT_TRUE(salida.contains(u"nunca de la línea de órdenes")) << salida.toStdString();
}

TEST(AjustesDeBd, LaConexionDePostgreSQL)
{
    const rtl::SConnectionSettings s = AjustesDeBd(QStringLiteral("host=db.local port=5433 dbname=cnm user=servidor"));
    EXPECT_EQ(s.DriverName, u"PG");
    EXPECT_EQ(s.Server, u"db.local");
    EXPECT_EQ(s.Port, 5433);
    EXPECT_EQ(s.Database, u"cnm");
    EXPECT_EQ(s.User, u"servidor");
    EXPECT_TRUE(s.Password.isEmpty());
    // The batch's reading: a URI too, and never a password.
    EXPECT_EQ(AjustesDeBd(QStringLiteral("postgresql://servidor@db.local:5433/cnm")).Database, u"cnm");
    EXPECT_THROW(AjustesDeBd(QStringLiteral("host=db.local dbname=cnm password=secreto")), rtl::Exception);
    EXPECT_THROW(AjustesDeBd(QStringLiteral("postgresql://servidor:secreto@db.local/cnm")), rtl::Exception);
    EXPECT_THROW(AjustesDeBd(QStringLiteral("no-existe.db")), rtl::Exception);
}

/// Standard input made a pipe holding `texto` for the call, as when the password is piped in.
class EntradaDesdeTuberia
{
public:
    explicit EntradaDesdeTuberia(const QByteArray &pTexto)
    {
        int extremos[2];
        EXPECT_EQ(pipe(extremos), 0);
        EXPECT_EQ(write(extremos[1], pTexto.constData(), size_t(pTexto.size())), pTexto.size());
        close(extremos[1]);
        m_guardada = dup(STDIN_FILENO);
        dup2(extremos[0], STDIN_FILENO);
        close(extremos[0]);
        clearerr(stdin);
    }
    ~EntradaDesdeTuberia()
    {
        char resto[256];
        while (std::fgets(resto, sizeof resto, stdin)) {
        }
        clearerr(stdin);
        dup2(m_guardada, STDIN_FILENO);
        close(m_guardada);
    }

private:
    int m_guardada;
};

TEST(LeerClave, DeUnaEntradaQueNoEsTerminalLeeUnaLinea)
{
    {
        EntradaDesdeTuberia entrada("clave con ñ\r\nsegunda línea\n");
        EXPECT_EQ(LeerClaveDeTerminal(QStringLiteral("Clave: ")), QStringLiteral("clave con ñ"));
    }
    {
        EntradaDesdeTuberia entrada("sin fin de línea");
        EXPECT_EQ(LeerClaveDeTerminal(QStringLiteral("Clave: ")), QStringLiteral("sin fin de línea"));
    }
    {
        EntradaDesdeTuberia entrada(QByteArray(2000, 'x') + '\n');
        EXPECT_THROW(LeerClaveDeTerminal(QStringLiteral("Clave: ")), EUsuarioInvalido);
    }
    {
        EntradaDesdeTuberia entrada("");
        EXPECT_THROW(LeerClaveDeTerminal(QStringLiteral("Clave: ")), rtl::Exception);
    }
}

/// Standard input made a terminal (a pseudo-terminal) whose keyboard is `Teclear`;
/// what the terminal shows is read back from its other end.
class EntradaDesdeTerminal
{
public:
    EntradaDesdeTerminal()
    {
        if (openpty(&m_maestro, &m_esclavo, nullptr, nullptr, nullptr) != 0)
            return;
        m_guardada = dup(STDIN_FILENO);
        dup2(m_esclavo, STDIN_FILENO);
        clearerr(stdin);
    }
    ~EntradaDesdeTerminal()
    {
        if (!Abierta())
            return;
        if (m_teclado.joinable())
            m_teclado.join();
        dup2(m_guardada, STDIN_FILENO);
        close(m_guardada);
        clearerr(stdin);
        close(m_esclavo);
        close(m_maestro);
    }

    bool Abierta() const { return m_maestro >= 0; }

    /// Types `texto` once echo is off, as a user answering the prompt.
    void Teclear(QByteArray pTexto)
    {
        m_teclado = std::thread([this, pTexto] {
            const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            termios t{};
            while (tcgetattr(m_esclavo, &t) == 0 && (t.c_lflag & ECHO) && std::chrono::steady_clock::now() < limite)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(write(m_maestro, pTexto.constData(), size_t(pTexto.size())), pTexto.size());
        });
    }

    bool ConEco() const
    {
        termios t{};
        return tcgetattr(m_esclavo, &t) == 0 && (t.c_lflag & ECHO);
    }

    /// What the terminal showed.
    QByteArray Mostrado()
    {
        if (m_teclado.joinable())
            m_teclado.join();
        QByteArray r;
        char b[256];
        for (;;) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(m_maestro, &fds);
            timeval espera{0, 100000};
            if (select(m_maestro + 1, &fds, nullptr, nullptr, &espera) <= 0)
                break;
            const ssize_t n = read(m_maestro, b, sizeof b);
            if (n <= 0)
                break;
            r.append(b, n);
        }
        return r;
    }

private:
    int m_maestro = -1;
    int m_esclavo = -1;
    int m_guardada = -1;
    std::thread m_teclado;
};

TEST(LeerClave, EnUnaTerminalNoMuestraLaClaveYLaPideDosVeces)
{
    {
        EntradaDesdeTerminal terminal;
        if (!terminal.Abierta())
            GTEST_SKIP() << "no se pudo abrir una pseudoterminal";
        ASSERT_TRUE(terminal.ConEco());
        terminal.Teclear("clave-secreta\nclave-secreta\n");
        EXPECT_EQ(LeerClaveDeTerminal(QStringLiteral("Clave: ")), QStringLiteral("clave-secreta"));
        EXPECT_FALSE(terminal.Mostrado().contains("clave-secreta"));
        EXPECT_TRUE(terminal.ConEco()) << "echo is back after the prompt";
    }
    {
        EntradaDesdeTerminal terminal;
        terminal.Teclear("clave-secreta\nclave-distinta\n");
        EXPECT_THROW(LeerClaveDeTerminal(QStringLiteral("Clave: ")), EUsuarioInvalido);
        EXPECT_TRUE(terminal.ConEco());
    }
}

} // namespace
