#include "common/impresion.h"

#include "db/sentenciaagrupada.h"
#include "generator/planocontable.h"
#include "platform/core/text.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMap>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// What a finished child leaves behind. Correr fills it by position, so the order of the fields
// matters.
struct TSalida
{
    int estado = -1;
    QString salida;
    QString errores;
};

class OrdenGenerar : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
        // static and outlast this function. The instance is created only when none exists, because
        // Qt allows one per process.
        static int argc = 1;
        static char nombre[] = "test_app";
        static char *argv[] = {nombre, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void SetUp() override
    {
        Bd = Carpeta.filePath(QStringLiteral("demo.db"));
        Plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a database
        // that was not created.
        ASSERT_EQ(Correr({QStringLiteral("bd"), QStringLiteral("demo"), QStringLiteral("--bd"), Bd}).estado, 0);
    }

    // Has to be called before start, since the environment is handed over when the child is
    // created. Both variables point into Carpeta, which keeps the run away from the settings and
    // work files of the user who launches the tests.
    void Preparar(QProcess &p) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUELMA_WRK"), Carpeta.filePath(QStringLiteral("wrk")));
        env.insert(QStringLiteral("QUELMA_CONFIG"), Configuracion);
        p.setProcessEnvironment(env);
    }

    TSalida Correr(const QStringList &args, const std::function<void()> &pEnElHijo = {},
                   const QString &pStPrograma = QStringLiteral(CNM_CNMPNCOR))
    {
        QProcess p;
        Preparar(p);
        if (pEnElHijo)
            p.setChildProcessModifier(pEnElHijo);
        p.start(pStPrograma, args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Returns the bytes as they are, and an empty array when the file cannot be opened. Two
    // missing files therefore compare equal, so a test that relies on an earlier file should first
    // make sure that it was written.
    static QByteArray Contenido(const QString &pStRuta)
    {
        QFile f(pStRuta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    /// Runs statements on the test database.
    void Sql(const QStringList &pSlSentencias)
    {
        {
            // The connection and the query live in an inner block because removeDatabase must find
            // no object that still uses the connection. The fixed name can be used again by the
            // next call once it has been removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("arreglo"));
            db.setDatabaseName(Bd);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            for (const QString &s : pSlSentencias)
                ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("arreglo"));
    }

    /// pInCuantos movements of 31/05/2023, each of an account of its own: as many lines.
    void Movimientos(int pInCuantos)
    {
        // The recursion starts at 1 and adds one while i is below the count: 3 gives accounts C1,
        // C2 and C3. The count must be at least 1, as the first row is produced unconditionally.
        // The rows are debits of 1 without a credit, so a flat file made from them alone does not
        // balance.
        Sql({u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
             "INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) "
             "SELECT 1, '2023-05-31 00:00:00', 'C' || i, 'N', 'D', 1, 'NOMINA' FROM n"_qs.arg(pInCuantos)});
    }

    /// Runs generar of 31/05/2023 with its standard error on a terminal, so that its windows
    /// draw there, and sends it pInSenal once that output shows `pStMarca`.
    TSalida InterrumpirAlVer(const QStringList &pSlMas, const QByteArray &pStMarca, int pInSenal)
    {
        return AlVer(pSlMas, pStMarca, [pInSenal](pid_t pHijo) { ::kill(pHijo, pInSenal); });
    }

    /// The same, doing `pAccion` with the run's process once its output shows `pStMarca`.
    TSalida AlVer(const QStringList &pSlMas, const QByteArray &pStMarca, const std::function<void(pid_t)> &pAccion)
    {
        int maestro = -1, esclavo = -1;
        EXPECT_EQ(::openpty(&maestro, &esclavo, nullptr, nullptr, nullptr), 0);
        int tubo[2];
        EXPECT_EQ(::pipe(tubo), 0);
        QList<QByteArray> args{QByteArrayLiteral(CNM_CNMPNCOR), "generar", "--bd", Bd.toLocal8Bit(), "--fecha", "31/05/2023",
                               "--contabilidad", "7"};
        for (const QString &a : pSlMas)
            args << a.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const QByteArray wrk = Carpeta.filePath(QStringLiteral("wrk")).toLocal8Bit(), config = Configuracion.toLocal8Bit();
        const pid_t hijo = ::fork();
        if (hijo == 0) {
            ::dup2(esclavo, 2);
            ::dup2(tubo[1], 1);
            ::setenv("QUELMA_WRK", wrk.constData(), 1);
            ::setenv("QUELMA_CONFIG", config.constData(), 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(esclavo);
        ::close(tubo[1]);
        QByteArray errores, salida;
        bool enviada = false;
        char b[4096];
        // Until standard output closes (the run ended), however long the run stays silent; a run
        // that outlasts the deadline is killed.
        const QDeadlineTimer plazo(120000);
        for (;;) {
            pollfd fds[2] = {{maestro, POLLIN, 0}, {tubo[0], POLLIN, 0}};
            if (plazo.hasExpired() || ::poll(fds, 2, int(plazo.remainingTime())) <= 0) {
                ADD_FAILURE() << "the run did not end in time";
                ::kill(hijo, SIGKILL);
                break;
            }
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(maestro, b, sizeof b);
                if (n > 0)
                    errores.append(b, n);
            }
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                const ssize_t n = ::read(tubo[0], b, sizeof b);
                if (n <= 0)
                    break;
                salida.append(b, n);
            }
            if (!enviada && errores.contains(pStMarca)) {
                pAccion(hijo);
                enviada = true;
            }
        }
        int estado = 0;
        ::waitpid(hijo, &estado, 0);
        for (pollfd f{maestro, POLLIN, 0}; ::poll(&f, 1, 0) > 0 && (f.revents & POLLIN);) {
            const ssize_t n = ::read(maestro, b, sizeof b);
            if (n <= 0)
                break;
            errores.append(b, n);
        }
        ::close(maestro);
        ::close(tubo[0]);
        EXPECT_TRUE(enviada) << "never showed " << pStMarca.toStdString() << ":\n" << errores.toStdString();
        return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, QString::fromUtf8(salida), QString::fromUtf8(errores)};
    }

    // Returns the first column of the first row as a number. The ASSERT macros need a function
    // that returns void, so a failure shows as -1 instead, which differs from the counts of 0 or
    // more that the tests expect.
    qint64 Contar(const QString &pStSql)
    {
        qint64 n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cuenta"));
            db.setDatabaseName(Bd);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(pStSql) && q.next())
                    n = q.value(0).toLongLong();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cuenta"));
        return n;
    }

    /// Every row of NM_PNCOR, each as its values joined, in key order.
    QStringList FilasPncor()
    {
        QStringList r;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("filas"));
            db.setDatabaseName(Bd);
            QSqlQuery q(db);
            if (db.open() && q.exec(u"SELECT * FROM NM_PNCOR ORDER BY COD_EMPR, NUM_PROC, NUM_REGI"_qs)) {
                while (q.next()) {
                    QStringList f;
                    for (int i = 0; i < q.record().count(); ++i)
                        f << q.value(i).toString();
                    r << f.join(u'|');
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("filas"));
        return r;
    }

    // The common run: accounting code 7 and the flat file Plano. The extra arguments come last and
    // do not replace these, so a test that needs another destination file or code has to build its
    // own list for Correr.
    TSalida Generar(const QString &fecha, const QStringList &mas = {})
    {
        return Correr(QStringList{QStringLiteral("generar"), QStringLiteral("--bd"), Bd, QStringLiteral("--fecha"), fecha,
                                  QStringLiteral("--contabilidad"), QStringLiteral("7"), QStringLiteral("--archivo"), Plano} +
                      mas);
    }

    // Members are initialized in the order of declaration, and the initializer of Configuracion
    // calls Carpeta.filePath, so Carpeta must stay ahead of it. Its destructor removes the folder
    // with what the test wrote there.
    QTemporaryDir Carpeta;
    QString Bd;
    QString Plano;
    // No such file exists at first, so runs use the default settings until a test writes one at
    // this path.
    QString Configuracion = Carpeta.filePath(QStringLiteral("no-existe.ini"));
};

} // namespace

TEST_F(OrdenGenerar, LasValidacionesDeLaFormaTerminanConEstado2)
{
    struct Caso
    {
        QString fecha;
        QStringList mas;
        QString mensaje;
    };
    // The refusals cover an empty date, impossible dates, a valid date without movements, an
    // unknown field, an operator outside the accepted set and an unknown option. The operator case
    // shows that LIKE is not passed on to the SQL, even though the database would understand it.
    const std::vector<Caso> casos = {
        {QString(), {}, QStringLiteral("Debe ingresar la Fecha de Proceso antes de seleccionar Registros")},
        // The selection reads the date first, as the form's does.
        {QStringLiteral("31/02/2022"), {}, QStringLiteral("'31/02/2022' no es una fecha válida")},
        {QStringLiteral("hoy"), {}, QStringLiteral("'hoy' no es una fecha válida")},
        {QStringLiteral("01/01/2021"), {}, QStringLiteral("No existen registros seleccionados para procesar")},
        {QStringLiteral("31/01/2022"), {QStringLiteral("--filtro"), QStringLiteral("NO_EXISTE"), QStringLiteral("="), QStringLiteral("1")},
         QStringLiteral("El campo «NO_EXISTE» no es un campo de la selección")},
        {QStringLiteral("31/01/2022"), {QStringLiteral("--filtro"), QStringLiteral("COD_CUEN"), QStringLiteral("LIKE"), QStringLiteral("5%")},
         QStringLiteral("Operador no válido")},
        {QStringLiteral("31/01/2022"), {QStringLiteral("--otra")}, QStringLiteral("Opción desconocida: --otra")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.mensaje.toStdString());
        const TSalida s = Generar(c.fecha, c.mas);
        EXPECT_EQ(s.estado, 2);
        EXPECT_TRUE(s.errores.contains(c.mensaje)) << s.errores.toStdString();
        // Plano does not exist before the first case, and no case may create it, so one check
        // serves the whole loop.
        EXPECT_FALSE(QFile::exists(Plano));
    }
    EXPECT_EQ(Correr({QStringLiteral("generar"), QStringLiteral("--bd"), Carpeta.filePath(QStringLiteral("otra.db")),
                      QStringLiteral("--fecha"), QStringLiteral("31/01/2022"), QStringLiteral("--archivo"), Plano})
                  .estado,
              2);
}

TEST_F(OrdenGenerar, UnaCorridaLimpiaTerminaExitosamenteYElPlanoSeVerifica)
{
    const TSalida s = Generar(QStringLiteral("31/01/2022"));
    EXPECT_EQ(s.estado, 0) << s.errores.toStdString();
    EXPECT_TRUE(s.salida.startsWith(QStringLiteral("Proceso Terminado Exitosamente\n"))) << s.salida.toStdString();
    EXPECT_TRUE(s.salida.contains(QStringLiteral("Débitos y créditos cuadran."))) << s.salida.toStdString();
    const TSalida v = Correr({QStringLiteral("verificar"), QStringLiteral("--archivo"), Plano});
    EXPECT_EQ(v.estado, 0) << v.salida.toStdString();
    EXPECT_TRUE(v.salida.contains(QStringLiteral("Débitos y créditos cuadran.\nSin problemas."))) << v.salida.toStdString();
}

// A thread that cannot start (here each new thread's stack is too large to reserve) fails the run
// with its reason and status 2, never by abort, and the earlier file stays.
TEST_F(OrdenGenerar, UnHiloQueNoPuedeEmpezarTerminaLaCorridaConEstado2)
{
    Movimientos(30000);
    const QByteArray anterior("plano anterior\n");
    {
        QFile f(Plano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(anterior);
    }
    const TSalida s = Correr({u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/05/2023"_qs, u"--contabilidad"_qs, u"7"_qs,
                              u"--archivo"_qs, Plano},
                             [] {
                                 rlimit pila{};
                                 ::getrlimit(RLIMIT_STACK, &pila);
                                 pila.rlim_cur = rlim_t(1) << 46; // 64 TB
                                 if (pila.rlim_max != RLIM_INFINITY && pila.rlim_max < pila.rlim_cur)
                                     pila.rlim_cur = pila.rlim_max;
                                 ::setrlimit(RLIMIT_STACK, &pila);
                             });
    if (s.estado == 0)
        GTEST_SKIP() << "this system reserves such stacks: every thread started";
    EXPECT_EQ(s.estado, 2) << s.salida.toStdString() << s.errores.toStdString();
    EXPECT_TRUE(s.errores.contains(u"No se pudo iniciar un hilo"_qs)) << s.errores.toStdString();
    EXPECT_EQ(Contenido(Plano), anterior);
}

// A key read from the database reaches the terminal with what does not print escaped: a line
// break or an escape sequence in an account cannot forge a line or drive the terminal.
TEST_F(OrdenGenerar, LosErroresMuestranEscapadoLoQueNoSeImprime)
{
    Sql({u"UPDATE NM_NCMOV SET COD_CUEN = '5105' || char(10) || char(27) || '[31m' WHERE rowid = "
         "(SELECT min(rowid) FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = '2022-01-31 00:00:00')"_qs});
    const TSalida s = Generar(QStringLiteral("31/01/2022"));
    EXPECT_EQ(s.estado, 1) << s.errores.toStdString();
    const QString errores = s.salida.mid(s.salida.indexOf(u"Errores:\n"_qs));
    EXPECT_TRUE(errores.contains(u"5105\\x0a\\x1b[31m"_qs)) << errores.toStdString();
    EXPECT_FALSE(s.salida.contains(QChar(0x1B)));
}

TEST_F(OrdenGenerar, UnaCorridaConErroresTerminaConEstado1YLosMuestra)
{
    // This date holds a movement of account 510515 with the character ✓, which the default code
    // page windows-1252 cannot represent. That record is reported and the run ends with 1.
    const TSalida s = Generar(QStringLiteral("31/03/2022"));
    EXPECT_EQ(s.estado, 1) << s.errores.toStdString();
    EXPECT_TRUE(s.salida.startsWith(QStringLiteral("Proceso Terminado con Errores. Por Favor Verifique\n"))) << s.salida.toStdString();
    EXPECT_TRUE(s.salida.contains(QStringLiteral("Errores:\n"))) << s.salida.toStdString();
    EXPECT_TRUE(s.salida.contains(QStringLiteral("\n  510515:  El carácter «✓»"))) << s.salida.toStdString();
    // The failed record must not damage the rest: the file that was written still passes the
    // verifier with 0.
    EXPECT_EQ(Correr({QStringLiteral("verificar"), QStringLiteral("--archivo"), Plano}).estado, 0);
}

// Cron and CI run without XDG_RUNTIME_DIR: a run that has no error to report leaves standard error empty,
// the report's font set-up included.
TEST_F(OrdenGenerar, SinCarpetaRuntimeLaSalidaDeErroresQuedaVacia)
{
    // The runs inherit this process's environment, which is put back as it was.
    struct TSinVariable
    {
        const char *nombre;
        const bool habia = qEnvironmentVariableIsSet(nombre);
        const QByteArray valor = qgetenv(nombre);
        ~TSinVariable()
        {
            if (habia)
                qputenv(nombre, valor);
        }
    } const sinRuntime{"XDG_RUNTIME_DIR"};
    qunsetenv(sinRuntime.nombre);
    const QString reporte = Carpeta.filePath(u"reporte.pdf"_qs);
    const struct
    {
        QString fecha;
        QStringList mas;
        int estado;
    } casos[] = {
        {u"31/01/2022"_qs, {}, 0},
        {u"31/01/2022"_qs, {u"--reporte"_qs, reporte, u"--reexportar"_qs}, 0},
        {u"31/03/2022"_qs, {u"--reporte"_qs, reporte}, 1},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE((c.fecha + u' ' + c.mas.join(u' ')).toStdString());
        const TSalida s = Generar(c.fecha, c.mas);
        EXPECT_EQ(s.estado, c.estado);
        EXPECT_EQ(s.errores, QString());
    }
    EXPECT_TRUE(QFileInfo::exists(reporte));
}

// Two companies on the same dates: each file holds only its own company's lines, and the first
// company's files are byte for byte the ones it had when it was the only one.
TEST_F(OrdenGenerar, CadaEmpresaTieneSoloSusMovimientos)
{
    struct Caso
    {
        const char *fecha, *sqlFecha, *sha256Empresa1;
    };
    const Caso casos[] = {
        {"31/01/2022", "2022-01-31 00:00:00", "4893ba1b2da4ca188d2bd59fd25211a18b36232f15d9b37454185b6e82ec0438"},
        {"28/02/2022", "2022-02-28 00:00:00", "f26290a5cf7114f56a94e13bf3f5de4058974f997fb7c869a50a38d744b89e27"},
        {"31/03/2022", "2022-03-31 00:00:00", "5bfbc4932a543adbbc17d7d558e2c13f1e8d9cdb5c48805bcff5bcccf7407297"},
        {"30/06/2022", "2022-06-30 00:00:00", "169d3cea80ca481bb5ef78d38d6f4369ee4689cc72c341644db9a6da4e2f3c27"},
    };
    const auto lineas = [](const QByteArray &b) {
        QList<QByteArray> r = b.split('\n');
        if (!r.isEmpty() && r.last().isEmpty())
            r.removeLast();
        return r;
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fecha);
        QMap<int, QList<QByteArray>> planos;
        for (const int empresa : {1, 2}) {
            SCOPED_TRACE(empresa);
            const QString plano = Carpeta.filePath(QStringLiteral("plano-%1.txt").arg(empresa));
            const TSalida s = Correr({u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, QString::fromUtf8(c.fecha), u"--contabilidad"_qs,
                                      u"1"_qs, u"--archivo"_qs, plano, u"--empresa"_qs, QString::number(empresa)});
            ASSERT_LE(s.estado, 1) << s.errores.toStdString();
            const QString donde = QStringLiteral("WHERE COD_EMPR = %1 AND FEC_PROC = '%2'").arg(empresa).arg(QString::fromUtf8(c.sqlFecha));
            const qint64 movimientos = Contar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV %1").arg(donde));
            ASSERT_GT(movimientos, 0);
            EXPECT_TRUE(s.salida.contains(QStringLiteral("Registros seleccionados: %1\n").arg(movimientos))) << s.salida.toStdString();
            const qint64 grupos =
                Contar(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(rtl::JoinLines(TSentenciaAgrupada::Lineas(donde))));
            EXPECT_TRUE(s.salida.contains(QStringLiteral("Líneas agrupadas: %1\n").arg(grupos))) << s.salida.toStdString();
            const QByteArray contenido = Contenido(plano);
            planos[empresa] = lineas(contenido);
            if (empresa == 1) {
                EXPECT_EQ(QCryptographicHash::hash(contenido, QCryptographicHash::Sha256).toHex(), QByteArray(c.sha256Empresa1));
            }
        }
        for (const QByteArray &l : planos[2])
            EXPECT_FALSE(planos[1].contains(l)) << l.toStdString();
    }
}

TEST_F(OrdenGenerar, ConTablaLasLineasVanANmPncor)
{
    // Generar also passes --archivo. With --tabla the lines go to the table instead, so Plano must
    // not appear.
    const TSalida s = Generar(QStringLiteral("28/02/2022"), {QStringLiteral("--tabla")});
    EXPECT_EQ(s.estado, 0) << s.errores.toStdString();
    EXPECT_FALSE(QFile::exists(Plano));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("revision"));
        db.setDatabaseName(Bd);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Numbering from 1 without gaps gives a minimum of 1 and a maximum equal to the count; 12
        // rows, for example, would carry the numbers 1 to 12. NUM_PROC is 1 because this is the
        // first table run on a new database.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*), MIN(NUM_REGI), MAX(NUM_REGI), MAX(NUM_PROC) FROM NM_PNCOR")));
        ASSERT_TRUE(q.next());
        EXPECT_GT(q.value(0).toInt(), 0);
        EXPECT_EQ(q.value(1).toInt(), 1);
        EXPECT_EQ(q.value(2).toInt(), q.value(0).toInt());
        EXPECT_EQ(q.value(3).toInt(), 1);
        EXPECT_TRUE(s.salida.contains(QStringLiteral("Filas escritas en NM_PNCOR: %1").arg(q.value(0).toInt()))) << s.salida.toStdString();
    }
    // Comes after the block for the same reason as in Sql: db and q must be gone by then.
    QSqlDatabase::removeDatabase(QStringLiteral("revision"));
}

// The table rows of a company are its own lines, numbered in its own processes, beside the other's.
TEST_F(OrdenGenerar, ConTablaCadaEmpresaEscribeSusLineas)
{
    ASSERT_EQ(Generar(QStringLiteral("28/02/2022"), {QStringLiteral("--tabla")}).estado, 0);
    const TSalida s = Generar(QStringLiteral("28/02/2022"), {QStringLiteral("--tabla"), QStringLiteral("--empresa"), QStringLiteral("2")});
    EXPECT_EQ(s.estado, 0) << s.errores.toStdString();
    const auto lineas = [this](int empresa) {
        const QString condicion = QStringLiteral("COD_EMPR = %1 AND FEC_PROC = '2022-02-28 00:00:00'").arg(empresa);
        return Contar(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(TSentenciaAgrupada::Texto(condicion)));
    };
    for (const int empresa : {1, 2}) {
        SCOPED_TRACE(empresa);
        EXPECT_EQ(Contar(QStringLiteral("SELECT COUNT(*) FROM NM_PNCOR WHERE COD_EMPR = %1").arg(empresa)), lineas(empresa));
        EXPECT_EQ(Contar(QStringLiteral("SELECT MAX(NUM_PROC) FROM NM_PNCOR WHERE COD_EMPR = %1").arg(empresa)), 1);
    }
    // No line of the second company has an account of the first.
    EXPECT_EQ(Contar(QStringLiteral("SELECT COUNT(*) FROM NM_PNCOR p WHERE COD_EMPR = 2 AND EXISTS (SELECT 1 FROM NM_NCMOV m "
                                    "WHERE m.COD_EMPR = 1 AND m.COD_CUEN = p.COD_CUEN)")),
              0);
}

TEST_F(OrdenGenerar, ElFiltroLlegaAlPlano)
{
    const TSalida s = Generar(QStringLiteral("31/01/2022"),
                              {QStringLiteral("--filtro"), QStringLiteral("COD_CUEN"), QStringLiteral("empieza"), QStringLiteral("2505")});
    // Credits only: the file does not balance, and the run says so.
    EXPECT_EQ(s.estado, 1) << s.errores.toStdString();
    EXPECT_TRUE(s.salida.contains(QStringLiteral("Débitos y créditos NO cuadran."))) << s.salida.toStdString();
    QFile f(Plano);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lineas = f.readAll().split('\n');
    // Each line ends in a newline, so splitting leaves one empty piece at the end. A size above 1
    // proves that at least one line is there; otherwise the loop below would check nothing and
    // pass.
    ASSERT_GT(lineas.size(), 1);
    for (const QByteArray &l : lineas) {
        if (!l.isEmpty()) {
            // The account starts at offset 26, counted from 0, and its first four bytes must be
            // the prefix given to the filter.
            EXPECT_TRUE(l.mid(26, 4) == "2505") << l.left(60).constData();
        }
    }
}

// Runs that must not start: each leaves the database and an earlier flat file as they were.
TEST_F(OrdenGenerar, UnaCorridaRechazadaNoTocaLaBaseNiElPlanoAnterior)
{
    ASSERT_EQ(Generar(QStringLiteral("31/01/2022")).estado, 0);
    const QByteArray planoAnterior = Contenido(Plano);
    const QByteArray bdAnterior = Contenido(Bd);
    ASSERT_FALSE(planoAnterior.isEmpty());
    const QString enlace = Carpeta.filePath(QStringLiteral("enlace.db"));
    const QString duro = Carpeta.filePath(QStringLiteral("duro.db"));
    ASSERT_TRUE(QFile::link(Bd, enlace));
    ASSERT_EQ(::link(QFile::encodeName(Bd).constData(), QFile::encodeName(duro).constData()), 0);
    const QString otraGrafia = Carpeta.path() + QStringLiteral("/./wrk/../demo.db");
    QDir(Carpeta.path()).mkpath(QStringLiteral("wrk"));
    // A new file, and the same folder by another name.
    const QString nuevo = Carpeta.filePath(QStringLiteral("nuevo.txt"));
    const QString alias = Carpeta.filePath(QStringLiteral("alias"));
    ASSERT_TRUE(QFile::link(Carpeta.path(), alias));

    struct Caso
    {
        QStringList args;
        QString mensaje;
    };
    const QString cien(100, u'7');
    const auto generar = [&](const QString &archivo, const QString &fecha, const QString &contabilidad) {
        return QStringList{u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, fecha, u"--contabilidad"_qs, contabilidad, u"--archivo"_qs, archivo};
    };
    const std::vector<Caso> casos = {
        {generar(Bd, u"31/01/2022"_qs, u"7"_qs), u"es también la base de datos"_qs},
        {generar(enlace, u"31/01/2022"_qs, u"7"_qs), u"es también la base de datos"_qs},
        {generar(duro, u"31/01/2022"_qs, u"7"_qs), u"es también la base de datos"_qs},
        {generar(otraGrafia, u"31/01/2022"_qs, u"7"_qs), u"es también la base de datos"_qs},
        {generar(Bd + u"-wal"_qs, u"31/01/2022"_qs, u"7"_qs), u"es también un archivo de la base de datos"_qs},
        {QStringList{u"generar"_qs, u"--bd"_qs, enlace, u"--fecha"_qs, u"31/01/2022"_qs, u"--contabilidad"_qs, u"7"_qs, u"--archivo"_qs,
                     Bd + u"-shm"_qs},
         u"es también un archivo de la base de datos"_qs},
        {generar(Bd + u"-journal"_qs, u"31/01/2022"_qs, u"7"_qs), u"es también un archivo de la base de datos"_qs},
        {generar(Configuracion, u"31/01/2022"_qs, u"7"_qs), u"es también el archivo de configuración"_qs},
        {generar(nuevo, u"31/01/2022"_qs, u"7"_qs) + QStringList{u"--reporte"_qs, alias + u"/nuevo.txt"_qs}, u"es también el plano"_qs},
        {generar(Carpeta.path(), u"31/01/2022"_qs, u"7"_qs), u"es una carpeta"_qs},
        {generar(Plano, u"31/01/2022"_qs, u"Дж"_qs), u"«Д»"_qs},
        {generar(Plano, u"31/01/2022"_qs, u""_qs), u"contabilidad"_qs},
        {generar(Plano, u"31/01/2022"_qs, u"  "_qs), u"Falta el código de contabilidad"_qs},
        {generar(Plano, u"31/01/2022"_qs, u"7\r\n1"_qs), u"U+000D"_qs},
        {generar(Plano, u"31/01/2022"_qs, cien), u"contabilidad"_qs},
        {generar(Plano, u"31/01/2022\u00017"_qs, u"7"_qs), u"no es una fecha válida"_qs},
        {generar(Plano, u"31/01/2022"_qs, u"7"_qs) + QStringList{u"--empresa"_qs, u"99"_qs}, u"La empresa 99 no existe"_qs},
        {generar(Plano, u"31/01/2022"_qs, u"7"_qs) + QStringList{u"--filtro"_qs, u"COD_CONC"_qs, u"="_qs, u"99999999"_qs},
         u"fuera del rango del campo COD_CONC"_qs},
        {generar(Plano, u"31/01/2022"_qs, u"7"_qs) + QStringList{u"--filtro"_qs, u"COD_CUEN"_qs, u"="_qs, QString(31, u'5')},
         u"tiene 31 caracteres y el campo COD_CUEN admite 30"_qs},
        {{u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/01/2022"_qs, u"--archivo"_qs, Plano}, u"Falta --contabilidad."_qs},
        {{u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/01/2022"_qs, u"--contabilidad"_qs, u"7"_qs, u"--archivo"_qs, u"--tabla"_qs},
         u"«--tabla» es una opción"_qs},
        {generar(Plano, u"31/01/2022"_qs, u"7"_qs) + QStringList{u"--archivo"_qs, Plano}, u"se dio más de una vez"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const TSalida s = Correr(c.args);
        EXPECT_EQ(s.estado, 2) << s.salida.toStdString();
        EXPECT_TRUE(s.errores.contains(c.mensaje)) << s.errores.toStdString();
        EXPECT_EQ(Contenido(Plano), planoAnterior);
        EXPECT_EQ(Contenido(Bd), bdAnterior);
    }
    EXPECT_FALSE(QFile::exists(Carpeta.filePath(QStringLiteral("--tabla"))));
    EXPECT_FALSE(QFile::exists(nuevo));
    EXPECT_FALSE(QFile::exists(Configuracion));
}

// Settings are a small regular file: a device, a FIFO without writer or a folder is refused at once,
// with the reason, and the earlier flat file stays.
TEST_F(OrdenGenerar, UnArchivoDeConfiguracionQueNoEsUnArchivoSeRechaza)
{
    ASSERT_EQ(Generar(QStringLiteral("31/01/2022")).estado, 0);
    const QByteArray anterior = Contenido(Plano);
    const QString fifo = Carpeta.filePath(QStringLiteral("ajustes-tubo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString grande = Carpeta.filePath(QStringLiteral("grande.ini"));
    {
        QFile f(grande);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2 * 1024 * 1024, ';'));
    }
    const struct
    {
        QString ruta, mensaje;
    } casos[] = {{u"/dev/zero"_qs, u"no es un archivo regular"_qs},
                 {fifo, u"no es un archivo regular"_qs},
                 {Carpeta.path(), u"es una carpeta"_qs},
                 {grande, u"tiene 2097152 bytes, más de los 1048576 que admite"_qs}};
    const QString propia = Configuracion;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.ruta.toStdString());
        Configuracion = c.ruta;
        const TSalida s = Generar(QStringLiteral("31/01/2022"));
        EXPECT_EQ(s.estado, 2);
        EXPECT_TRUE(s.errores.contains(u"No se puede leer el archivo de configuración "_qs + c.ruta + u": "_qs + c.mensaje))
            << s.errores.toStdString();
        EXPECT_EQ(Contenido(Plano), anterior);
    }
    Configuracion = propia;
}

TEST_F(OrdenGenerar, UnArchivoEspecialNoSeReemplaza)
{
    // Opening a FIFO for writing normally blocks until someone reads from it, so the program has
    // to look at the kind of file before it opens the destination.
    const QString fifo = Carpeta.filePath(QStringLiteral("tubo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString dispositivo = Carpeta.filePath(QStringLiteral("nulo"));
    // Creating a device node needs privileges. Where mknod fails, the test goes on with the FIFO
    // alone.
    const bool conDispositivo = ::mknod(QFile::encodeName(dispositivo).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    for (const QString &destino : conDispositivo ? QStringList{fifo, dispositivo} : QStringList{fifo}) {
        SCOPED_TRACE(destino.toStdString());
        const TSalida s = Correr({u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/01/2022"_qs, u"--contabilidad"_qs, u"7"_qs,
                                  u"--archivo"_qs, destino});
        EXPECT_EQ(s.estado, 2);
        EXPECT_TRUE(s.errores.contains(u"el plano se escribe solo en un archivo regular"_qs)) << s.errores.toStdString();
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(destino).constData(), &st), 0);
        // Writing a temporary file and renaming it over the destination would succeed on a FIFO or
        // a device and turn it into a regular file. This check would notice that.
        EXPECT_FALSE(S_ISREG(st.st_mode));
    }
}

TEST_F(OrdenGenerar, UnDiscoLlenoTerminaEnSeguidaConEstado2YDejaElPlanoAnterior)
{
    // The earlier file comes from another date than the run that fails, so finding its bytes again
    // means that it was kept and not written anew with the same content.
    ASSERT_EQ(Generar(QStringLiteral("31/03/2022")).estado, 1);
    const QByteArray anterior = Contenido(Plano);
    const QByteArray bdAnterior = Contenido(Bd);
    // Any write past 8 KiB fails, as on a full disk; the database is only read.
    const TSalida s = Correr({u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/01/2022"_qs, u"--contabilidad"_qs, u"7"_qs,
                              u"--archivo"_qs, Plano},
                             [] {
                                 ::signal(SIGXFSZ, SIG_IGN);
                                 struct rlimit r = {8192, 8192};
                                 ::setrlimit(RLIMIT_FSIZE, &r);
                             });
    EXPECT_EQ(s.estado, 2) << s.salida.toStdString();
    EXPECT_TRUE(s.errores.contains(u"No se puede escribir el archivo"_qs)) << s.errores.toStdString();
    // A run that could not save its file must not announce that the process ended, whatever it
    // managed to do before.
    EXPECT_FALSE(s.salida.contains(u"Proceso Terminado"_qs)) << s.salida.toStdString();
    EXPECT_EQ(Contenido(Plano), anterior);
    EXPECT_EQ(Contenido(Bd), bdAnterior);
}

TEST_F(OrdenGenerar, LaFechaSeRecortaYLaOpcionConIgualFunciona)
{
    // The spaces around the date are trimmed. The two filters use the form with separate arguments
    // because a three-value option has no equals form.
    const TSalida s = Correr({u"generar"_qs, u"--bd="_qs + Bd, u"--fecha= 31/01/2022 "_qs, u"--contabilidad=7"_qs, u"--archivo="_qs + Plano,
                              u"--empresa=1"_qs, u"--filtro"_qs, u"COD_EMPR"_qs, u"="_qs, u"1"_qs, u"--filtro"_qs, u"OBS_ERVA"_qs,
                              u"empieza"_qs, u"N"_qs});
    EXPECT_EQ(s.estado, 0) << s.errores.toStdString();
    EXPECT_TRUE(s.salida.contains(u"Débitos y créditos cuadran."_qs)) << s.salida.toStdString();
}

TEST_F(OrdenGenerar, UnaSumaNegativaSeNombraYElDescuadreTerminaConEstado1)
{
    // As movements these balance: debits 100 - 30 = 70 against a credit of 70. The flat file
    // carries amounts without sign, so it holds debits 100 + 30 = 130 against 70 and does not
    // balance. Hence the run ends with 1 and names account 2205 as the cause.
    Sql({u"DELETE FROM NM_NCMOV WHERE FEC_PROC <> '2022-01-31 00:00:00'"_qs,
         u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) VALUES "
         "(1, '2023-05-31 00:00:00', '1105', 'N', 'D', 100, 'NOMINA'), "
         "(1, '2023-05-31 00:00:00', '2205', 'N', 'D', -30, 'NOMINA'), "
         "(1, '2023-05-31 00:00:00', '2505', 'N', 'C', 70, 'NOMINA')"_qs});
    const TSalida s = Generar(QStringLiteral("31/05/2023"));
    EXPECT_EQ(s.estado, 1) << s.errores.toStdString();
    EXPECT_TRUE(s.salida.startsWith(u"Débitos y créditos del plano NO cuadran"_qs)) << s.salida.toStdString();
    EXPECT_TRUE(s.salida.contains(u"Líneas con suma negativa, escritas sin signo:\n  Cuenta 2205 (débito): -30"_qs)) << s.salida.toStdString();
    EXPECT_TRUE(s.salida.contains(u"Débitos y créditos NO cuadran."_qs)) << s.salida.toStdString();
}

TEST_F(OrdenGenerar, UnSaltoDeLineaEnLaObservacionFallaSuRegistroYElPlanoSigueSano)
{
    // The second observation holds a carriage return and a line feed. Copied as it is, it would
    // cut its line in two, so the record fails while the first one is written.
    Sql({u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) VALUES "
         "(1, '2023-05-31 00:00:00', '1105', 'N', 'D', 100, 'NOMINA'), "
         "(1, '2023-05-31 00:00:00', '2505', 'N', 'C', 100, 'NOMINA' || char(13, 10) || 'MAYO')"_qs});
    const TSalida s = Generar(QStringLiteral("31/05/2023"));
    EXPECT_EQ(s.estado, 1) << s.errores.toStdString();
    EXPECT_TRUE(s.salida.contains(u"Líneas escritas: 1\n"_qs)) << s.salida.toStdString();
    EXPECT_TRUE(s.salida.contains(u"OBS_ERVA"_qs) && s.salida.contains(u"U+000D"_qs)) << s.salida.toStdString();
    EXPECT_EQ(Contenido(Plano).count("\r\n"), 1);
    // Together with the count above, this shows that the only line feed in the file belongs to the
    // ending of the one written line.
    EXPECT_EQ(Contenido(Plano).count('\n'), 1);
}

TEST_F(OrdenGenerar, UnValorQueNoEsNumeroNombraSuRegistro)
{
    // SQLite lets a numeric column keep text that is not a number, so a value such as abc can
    // really reach the program.
    Sql({u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) VALUES "
         "(1, '2023-05-31 00:00:00', '1105', 'N', 'D', 'abc', 'NOMINA')"_qs});
    const TSalida s = Generar(QStringLiteral("31/05/2023"));
    // Only success is ruled out; the message may come on either channel, but it has to give both
    // the account and the field.
    EXPECT_NE(s.estado, 0);
    EXPECT_TRUE((s.salida + s.errores).contains(u"1105"_qs)) << (s.salida + s.errores).toStdString();
    EXPECT_TRUE((s.salida + s.errores).contains(u"VAL_TRAN"_qs)) << (s.salida + s.errores).toStdString();
}

// A text the selection reads as a number that is not finite ('NaN', 'inf') is not added as zero:
// its line fails and is named, the others are written, and the run is not a success.
TEST_F(OrdenGenerar, UnImporteDeTextoNoFinitoFallaSuLineaEnVezDeSumarCero)
{
    for (const QString &valor : {u"NaN"_qs, u"inf"_qs}) {
        SCOPED_TRACE(valor.toStdString());
        Sql({u"DELETE FROM NM_NCMOV WHERE FEC_PROC = '2023-05-31 00:00:00'"_qs,
             u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) VALUES "
             "(1, '2023-05-31 00:00:00', '1105', 'N', 'D', 100, 'NOMINA'), (1, '2023-05-31 00:00:00', '1105', 'N', 'D', '%1', 'NOMINA'), "
             "(1, '2023-05-31 00:00:00', '2505', 'N', 'C', 100, 'NOMINA')"_qs.arg(valor)});
        const TSalida s = Generar(QStringLiteral("31/05/2023"), {u"--reexportar"_qs});
        EXPECT_EQ(s.estado, 1) << s.salida.toStdString() << s.errores.toStdString();
        EXPECT_TRUE(s.salida.contains(u"1105:"_qs) && s.salida.contains(u"no es un importe"_qs)) << s.salida.toStdString();
        EXPECT_TRUE(s.salida.contains(u"Líneas escritas: 1\n"_qs)) << s.salida.toStdString();
        EXPECT_EQ(Contenido(Plano).count("\r\n"), 1);
    }
}

// The table run reads its records as the file run does: an amount that is no finite number fails
// its row instead of going into NM_PNCOR as an infinity.
TEST_F(OrdenGenerar, ConTablaUnImporteNoFinitoFallaSuFila)
{
    Sql({u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) VALUES "
         "(1, '2023-05-31 00:00:00', '1105', 'N', 'D', 100, 'NOMINA'), (1, '2023-05-31 00:00:00', '1105', 'N', 'D', 'NaN', 'NOMINA'), "
         "(1, '2023-05-31 00:00:00', '2505', 'N', 'C', 100, 'NOMINA')"_qs});
    const TSalida s = Generar(QStringLiteral("31/05/2023"), {QStringLiteral("--tabla")});
    EXPECT_EQ(s.estado, 1) << s.salida.toStdString() << s.errores.toStdString();
    EXPECT_TRUE(s.salida.contains(u"1105:"_qs) && s.salida.contains(u"no es un importe"_qs)) << s.salida.toStdString();
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 1);
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_PNCOR WHERE COD_CUEN = '1105'"_qs), 0);
}

TEST_F(OrdenGenerar, UnaPaginaDeCodigosDeVariosBytesSeRechaza)
{
    ASSERT_EQ(Generar(QStringLiteral("31/01/2022")).estado, 0);
    const QByteArray anterior = Contenido(Plano);
    // Lines have a fixed length in bytes, which holds only if each character takes one byte. UTF-8
    // uses from one to four and UTF-16 two or four, so both are refused before the earlier file is
    // touched.
    for (const char *pagina : {"UTF-16", "UTF-8"}) {
        SCOPED_TRACE(pagina);
        QFile ini(Configuracion);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QByteArray("[PlanoContable]\nPaginaCodigos=") + pagina + "\n");
        // Closing flushes the buffer; the child would otherwise read an empty or partial settings
        // file.
        ini.close();
        const TSalida s = Generar(QStringLiteral("31/01/2022"));
        EXPECT_EQ(s.estado, 2) << s.salida.toStdString();
        EXPECT_TRUE(s.errores.contains(QString::fromLatin1(pagina))) << s.errores.toStdString();
        EXPECT_EQ(Contenido(Plano), anterior);
    }
}

TEST_F(OrdenGenerar, UnaSalidaQueNoSePuedeEscribirNoEsUnExito)
{
    QProcess p;
    Preparar(p);
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(CNM_CNMPNCOR), {u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/01/2022"_qs, u"--contabilidad"_qs,
                                           u"7"_qs, u"--archivo"_qs, Plano});
    ASSERT_TRUE(p.waitForFinished(120000));
    // The file is written by then: 1, to be looked at, not 2, which would say nothing was.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(u"No se pudo escribir la salida"_qs));
    EXPECT_FALSE(Contenido(Plano).isEmpty());
}

TEST_F(OrdenGenerar, ConTablaUnaBaseDeSoloLecturaDaUnSoloMensajeYNingunaFila)
{
    ASSERT_EQ(::chmod(QFile::encodeName(Bd).constData(), 0444), 0);
    // root writes a read-only file all the same: the run is made as an ordinary user.
    ASSERT_EQ(::chmod(QFile::encodeName(Carpeta.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir(Carpeta.path()).mkpath(u"wrk"_qs));
    ASSERT_EQ(::chmod(QFile::encodeName(Carpeta.filePath(u"wrk"_qs)).constData(), 0777), 0);
    // The build folder may be out of that user's reach (a clone in a 0700 folder): it runs a copy.
    const QString copia = Carpeta.filePath(u"cnmpncor"_qs);
    ASSERT_TRUE(QFile::copy(QStringLiteral(CNM_CNMPNCOR), copia));
    const QByteArray exe = QFile::encodeName(copia);
    const TSalida s = Correr({u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"28/02/2022"_qs, u"--contabilidad"_qs, u"7"_qs,
                              u"--tabla"_qs},
                             [exe] {
                                 if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                                     ::_exit(99);
                                 if (::access(exe.constData(), X_OK) != 0)
                                     ::_exit(98);
                             },
                             copia);
    if (s.estado == 98)
        GTEST_SKIP() << "user 65534 cannot reach " << copia.toStdString() << "; the temporary folder is private";
    EXPECT_EQ(s.estado, 2) << s.salida.toStdString();
    EXPECT_EQ(s.errores.count(u"No se pueden escribir filas en NM_PNCOR"_qs), 1) << s.errores.toStdString();
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 0);
}

// A failure of the database and not of a row ends the table run at once, with one message that names
// it and status 2, and leaves NM_PNCOR as it was: no later row goes in outside the run's transaction.
TEST_F(OrdenGenerar, ConTablaUnaFallaDeLaBaseTerminaLaCorridaSinDejarFilas)
{
    ASSERT_EQ(Generar(QStringLiteral("28/02/2022"), {QStringLiteral("--tabla")}).estado, 0);
    const QStringList antes = FilasPncor();
    ASSERT_FALSE(antes.isEmpty());
    // Rows enough that the page cache spills to the file in the middle of the run.
    Movimientos(30000);
    struct Caso
    {
        const char *nombre;
        QString fecha;
        QString disparador; ///< made before the run, dropped after it
        bool discoLleno;    ///< the file cannot grow past its size
        QStringList causas; ///< one of them names the failure
    };
    const std::vector<Caso> casos = {
        {"un disparador deshace la transaccion", u"28/02/2022"_qs,
         u"CREATE TRIGGER bloqueo BEFORE INSERT ON NM_PNCOR WHEN NEW.COD_CUEN = '238030' "
         "BEGIN SELECT RAISE(ROLLBACK, 'cuenta bloqueada'); END"_qs,
         false, {u"cuenta bloqueada"_qs}},
        // A file past RLIMIT_FSIZE fails its writes as a full disk does.
        {"disco lleno", u"31/05/2023"_qs, QString(), true, {u"disk I/O error"_qs, u"database or disk is full"_qs}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        if (!c.disparador.isEmpty())
            Sql({c.disparador});
        const qint64 tamano = QFileInfo(Bd).size();
        const bool lleno = c.discoLleno;
        const TSalida s = Correr({u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, c.fecha, u"--contabilidad"_qs, u"7"_qs, u"--tabla"_qs,
                                  u"--reexportar"_qs},
                                 [lleno, tamano] {
                                     if (!lleno)
                                         return;
                                     ::signal(SIGXFSZ, SIG_IGN);
                                     const struct rlimit tope = {rlim_t(tamano), rlim_t(tamano)};
                                     ::setrlimit(RLIMIT_FSIZE, &tope);
                                 });
        EXPECT_EQ(s.estado, 2) << s.salida.toStdString();
        EXPECT_EQ(s.errores.count(u"No se pueden escribir filas en NM_PNCOR"_qs), 1) << s.errores.toStdString();
        EXPECT_TRUE(std::any_of(c.causas.begin(), c.causas.end(), [&](const QString &x) { return s.errores.contains(x); }))
            << s.errores.toStdString();
        EXPECT_FALSE(s.salida.contains(u"Filas escritas"_qs)) << s.salida.toStdString();
        const QStringList despues = FilasPncor();
        EXPECT_EQ(despues.size(), antes.size());
        EXPECT_TRUE(despues == antes) << "las filas de NM_PNCOR cambiaron";
        if (!c.disparador.isEmpty())
            Sql({u"DROP TRIGGER bloqueo"_qs});
    }
}

// A row the database leaves out without failing (a trigger's RAISE(IGNORE)) or undoes after a trigger fails
// it (RAISE(FAIL), which keeps what its statement did) is not written: the summary counts the rows that are
// there, and the error list names each row left out.
TEST_F(OrdenGenerar, ConTablaUnaFilaQueLaBaseNoGuardaNoSeCuentaYQuedaEnLosErrores)
{
    const qint64 agrupadas = Contar(u"SELECT COUNT(*) FROM (SELECT 1 FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = '2022-02-28 00:00:00' "
                                    "GROUP BY TIP_CONT, COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, OBS_ERVA)"_qs);
    const qint64 omitidas = Contar(u"SELECT COUNT(*) FROM (SELECT 1 FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = '2022-02-28 00:00:00' "
                                   "AND COD_CUEN = '238030' GROUP BY TIP_CONT, COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, OBS_ERVA)"_qs);
    ASSERT_GT(omitidas, 0);
    const struct
    {
        const char *nombre;
        QString disparador;
        QString error;
    } casos[] = {
        {"descartada", u"CREATE TRIGGER omite BEFORE INSERT ON NM_PNCOR WHEN NEW.COD_CUEN = '238030' BEGIN SELECT RAISE(IGNORE); END"_qs,
         u"238030:  La base de datos descartó la fila sin dar un error"_qs},
        {"falla despues de insertarla",
         u"CREATE TRIGGER omite AFTER INSERT ON NM_PNCOR WHEN NEW.COD_CUEN = '238030' BEGIN SELECT RAISE(FAIL, 'cuenta cerrada'); END"_qs,
         u"238030:  cuenta cerrada"_qs},
        // The terminal shows the database's message as it came, marks that the report renders included.
        {"con marcas del reporte",
         u"CREATE TRIGGER omite AFTER INSERT ON NM_PNCOR WHEN NEW.COD_CUEN = '238030' BEGIN SELECT RAISE(FAIL, 'cuenta <b>cerrada</b>'); END"_qs,
         u"238030:  cuenta <b>cerrada</b>"_qs},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        Sql({u"DELETE FROM NM_PNCOR"_qs, c.disparador});
        const TSalida s = Generar(QStringLiteral("28/02/2022"), {QStringLiteral("--tabla"), QStringLiteral("--reexportar")});
        EXPECT_EQ(s.estado, 1) << s.errores.toStdString();
        EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_PNCOR WHERE COD_CUEN = '238030'"_qs), 0);
        EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), agrupadas - omitidas);
        EXPECT_TRUE(s.salida.contains(u"Filas escritas en NM_PNCOR: %1 (proceso 1)"_qs.arg(agrupadas - omitidas))) << s.salida.toStdString();
        EXPECT_EQ(s.salida.count(c.error), omitidas) << s.salida.toStdString();
        Sql({u"DROP TRIGGER omite"_qs});
    }
}

// A report only reads the database: a WAL database with commits that no checkpoint has merged, as a
// process that ends without closing leaves it, keeps its file and its -wal byte for byte. A file run
// reads what the -wal holds, and writes only its row of the export register.
TEST_F(OrdenGenerar, UnaOrdenQueSoloLeeNoTocaLaBaseNiSuWal)
{
    const QString copia = Carpeta.filePath(u"copia.db"_qs);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"wal"_qs);
        db.setDatabaseName(Bd);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &sql : {u"PRAGMA journal_mode = WAL"_qs, u"PRAGMA wal_autocheckpoint = 0"_qs,
                                   u"UPDATE NM_NCMOV SET OBS_ERVA = 'DEL WAL' WHERE FEC_PROC = '2022-01-31 00:00:00'"_qs,
                                   u"INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) "
                                   "VALUES ('ADMIN', '2022-03-31 10:00:00', 'A', 1, 1, 'ADMIN', 'QNmPncor', '2022-03-31 10:00:00', 1, 'uno')"_qs})
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        ASSERT_TRUE(QFile::copy(Bd, copia));
        ASSERT_TRUE(QFile::copy(Bd + u"-wal"_qs, copia + u"-wal"_qs));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"wal"_qs);
    for (const QString &f : {Bd, Bd + u"-wal"_qs, Bd + u"-shm"_qs})
        QFile::remove(f);
    ASSERT_TRUE(QFile::rename(copia, Bd));
    ASSERT_TRUE(QFile::rename(copia + u"-wal"_qs, Bd + u"-wal"_qs));
    const QByteArray wal = Contenido(Bd + u"-wal"_qs);
    ASSERT_FALSE(wal.isEmpty());

    const QString pdf = Carpeta.filePath(u"reporte.pdf"_qs);
    const QList<QStringList> ordenes = {
        {u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/01/2022"_qs, u"--contabilidad"_qs, u"7"_qs, u"--archivo"_qs, Plano},
        {u"reporte"_qs, u"--bd"_qs, Bd, u"--sesion"_qs, u"1"_qs, u"--pdf"_qs, pdf},
    };
    for (const QStringList &orden : ordenes) {
        SCOPED_TRACE(orden.first().toStdString());
        const QByteArray antes = Contenido(Bd), walAntes = Contenido(Bd + u"-wal"_qs);
        const TSalida s = Correr(orden);
        EXPECT_EQ(s.estado, 0) << s.errores.toStdString();
        if (orden.first() == u"reporte") {
            EXPECT_TRUE(Contenido(Bd) == antes);
            EXPECT_TRUE(Contenido(Bd + u"-wal"_qs) == walAntes);
        }
    }
    EXPECT_TRUE(Contenido(Plano).contains("DEL WAL"));
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_REXPO"_qs), 1);
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM GN_DLOGE WHERE TXT_ERRO = 'uno'"_qs), 1);
}

// The library's own connection is not the one --bd names: a PORT of [DBGnLibre] that is no port
// number stops none of the commands.
TEST_F(OrdenGenerar, UnPuertoInvalidoDeDBGnLibreNoImpideLasOrdenesConBd)
{
    Configuracion = Carpeta.filePath(u"Textos.ini"_qs);
    {
        QFile f(Configuracion);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[DBGnLibre]\nDriverID=MSSQL\nSERVER=otro\nPORT=abc\n");
    }
    // A session with an entry, so that reporte has a report to write.
    Sql({u"INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) "
         "VALUES ('ADMIN', '2022-03-31 10:00:00', 'A', 1, 1, 'ADMIN', 'QNmPncor', '2022-03-31 10:00:00', 1, 'uno')"_qs});
    const QList<QStringList> ordenes = {
        {u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/01/2022"_qs, u"--contabilidad"_qs, u"7"_qs, u"--archivo"_qs, Plano},
        {u"generar"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/01/2022"_qs, u"--contabilidad"_qs, u"7"_qs, u"--tabla"_qs, u"--reexportar"_qs},
        {u"reporte"_qs, u"--bd"_qs, Bd, u"--sesion"_qs, u"1"_qs, u"--pdf"_qs, Carpeta.filePath(u"reporte.pdf"_qs)},
    };
    for (const QStringList &orden : ordenes) {
        SCOPED_TRACE(orden.join(u' ').toStdString());
        const TSalida s = Correr(orden);
        EXPECT_EQ(s.estado, 0) << s.errores.toStdString();
    }
}

// verificar

TEST_F(OrdenGenerar, VerificarLeeLaPaginaDeCodigosDeLaConfiguracion)
{
    ASSERT_EQ(Generar(QStringLiteral("31/01/2022")).estado, 0);
    QByteArray plano = Contenido(Plano);
    // Offset 299 counted from 0 is position 300 counted from 1, which is how the expected message
    // gives it.
    plano[299] = '\x81'; // undefined in windows-1252, a character in ISO-8859-1
    {
        QFile f(Plano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(plano);
    }
    struct Caso
    {
        const char *configuracion; // nullptr: no settings file
        QStringList mas;
        int estado;
        QString texto;
    };
    // With no settings file the page is windows-1252, and the byte is a problem. The settings can
    // change the page, which makes the same file pass, and the command-line option wins over the
    // settings. An unknown page is refused with 2 instead of falling back to the default.
    const std::vector<Caso> casos = {
        {nullptr, {}, 1, u"Línea 1: byte no definido en la página de códigos windows-1252 en la posición 300"_qs},
        {"[PlanoContable]\nPaginaCodigos=ISO-8859-1\n", {}, 0, u"Página de códigos: ISO-8859-1\n"_qs},
        {"[PlanoContable]\nPaginaCodigos=ISO-8859-1\n", {u"--pagina-codigos"_qs, u"windows-1252"_qs}, 1,
         u"Página de códigos: windows-1252\n"_qs},
        {"[PlanoContable]\nPaginaCodigos=no-existe\n", {}, 2, u"no-existe"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        // Removes the file of the previous case, so that a case with nullptr really runs without
        // settings.
        QFile::remove(Configuracion);
        if (c.configuracion) {
            QFile ini(Configuracion);
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            // The file is closed, and so flushed, when ini goes out of scope at the end of this
            // block, ahead of the run.
            ini.write(c.configuracion);
        }
        const TSalida v = Correr(QStringList{u"verificar"_qs, u"--archivo"_qs, Plano} + c.mas);
        EXPECT_EQ(v.estado, c.estado) << v.errores.toStdString();
        EXPECT_TRUE((v.salida + v.errores).contains(c.texto)) << (v.salida + v.errores).toStdString();
    }
}

TEST_F(OrdenGenerar, VerificarMuestraSuUsoYRechazaLoQueNoEntiende)
{
    struct Caso
    {
        QStringList args;
        int estado;
        QString texto;
    };
    const std::vector<Caso> casos = {
        {{u"--ayuda"_qs}, 0, u"--pagina-codigos NOMBRE"_qs},
        {{u"--otra"_qs}, 2, u"Opción desconocida: --otra"_qs},
        {{}, 2, u"Falta --archivo."_qs},
        {{u"--archivo"_qs}, 2, u"Falta RUTA después de --archivo."_qs},
        {{u"--archivo"_qs, Carpeta.path()}, 2, u"es una carpeta"_qs},
        {{u"--archivo"_qs, Carpeta.filePath(u"no-hay.txt"_qs)}, 2, u"No se puede leer el archivo"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        const TSalida v = Correr(QStringList{u"verificar"_qs} + c.args);
        EXPECT_EQ(v.estado, c.estado);
        // Help that was asked for is a normal result and goes to standard output; a refusal goes
        // to standard error.
        const QString &donde = c.estado == 0 ? v.salida : v.errores;
        EXPECT_TRUE(donde.contains(c.texto)) << donde.toStdString();
        // Bad arguments show the usage, with every option.
        if (c.args.size() < 2) {
            EXPECT_TRUE(donde.contains(u"Uso: cnmpncor verificar"_qs)) << donde.toStdString();
            EXPECT_TRUE(donde.contains(u"--archivo RUTA"_qs)) << donde.toStdString();
        }
    }
}

// A FIFO with no writer is refused at once, with what it is, instead of being waited on.
TEST_F(OrdenGenerar, VerificarYRevisarNoEsperanUnaTuberia)
{
    const QString fifo = Carpeta.filePath(QStringLiteral("tubo-sin-escritor"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QStringList &args : {QStringList{u"verificar"_qs, u"--archivo"_qs, fifo}, QStringList{u"bd"_qs, u"revisar"_qs, u"--bd"_qs, fifo}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const TSalida s = Correr(args);
        EXPECT_EQ(s.estado, 2);
        EXPECT_TRUE(s.errores.contains(u"es una tubería (FIFO)"_qs)) << s.errores.toStdString();
    }
}

TEST_F(OrdenGenerar, VerificarNombraElCampoYCuentaLosProblemasQueNoMuestra)
{
    ASSERT_EQ(Generar(QStringLiteral("31/01/2022")).estado, 0);
    QByteArray plano = Contenido(Plano);
    plano[269] = 'x'; // in VLR_DEBI of the first line
    // The changed byte gives one problem and each added line another, as it is far too short: 1 +
    // 1005 = 1006. The listing stops at 1000, which is the first problem and 999 short lines, and
    // the remaining 6 are only counted.
    for (int i = 0; i < 1005; ++i)
        plano += "x\r\n";
    {
        QFile f(Plano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(plano);
    }
    const TSalida v = Correr({u"verificar"_qs, u"--archivo"_qs, Plano});
    EXPECT_EQ(v.estado, 1) << v.errores.toStdString();
    EXPECT_TRUE(v.salida.contains(u"Línea 1, campo 24 (VLR_DEBI): valor no numérico\n"_qs)) << v.salida.left(2000).toStdString();
    EXPECT_EQ(v.salida.count(u"demasiado corta"_qs), 999);
    EXPECT_TRUE(v.salida.contains(u"\n… y 6 problemas más\nProblemas: 1006\n"_qs)) << v.salida.right(300).toStdString();
}

// A file that reads well but would not balance in the accounting system is a problem: one line gone.
TEST_F(OrdenGenerar, VerificarCuentaComoProblemaUnPlanoQueNoCuadra)
{
    ASSERT_EQ(Generar(QStringLiteral("31/01/2022")).estado, 0);
    QByteArray plano = Contenido(Plano);
    plano.remove(0, plano.indexOf("\r\n") + 2);
    {
        QFile f(Plano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(plano);
    }
    const TSalida v = Correr({u"verificar"_qs, u"--archivo"_qs, Plano});
    EXPECT_EQ(v.estado, 1) << v.errores.toStdString();
    EXPECT_TRUE(v.salida.contains(u"Débitos y créditos NO cuadran.\n"_qs)) << v.salida.toStdString();
    EXPECT_TRUE(v.salida.endsWith(u"Problemas: 1\n"_qs)) << v.salida.toStdString();
}

// Ctrl-C in the file run is the window's stop: the lines so far are written and the exit status says so.
TEST_F(OrdenGenerar, UnaParadaTerminaConEstado3YDiceCuantasLineasQuedaron)
{
    Movimientos(300000);
    // Once the file's lines are under way.
    const TSalida r = InterrumpirAlVer({u"--archivo"_qs, Plano}, " de 300000", SIGINT);
    const QString &salida = r.salida;
    EXPECT_EQ(r.estado, 3) << salida.toStdString();
    EXPECT_TRUE(salida.startsWith(u"Proceso detenido por el usuario"_qs)) << salida.toStdString();
    EXPECT_FALSE(r.errores.contains(u"Cancelación"_qs)) << "the table run's notice";
    EXPECT_TRUE(salida.contains(u"Líneas agrupadas: 300000\n"_qs)) << salida.toStdString();
    const qsizetype i = salida.indexOf(u"Líneas escritas: "_qs);
    ASSERT_GE(i, 0);
    const qint64 escritas = salida.mid(i + 17).section(u' ', 0, 0).toLongLong();
    EXPECT_TRUE(salida.contains(u"Líneas escritas: %1 de 300000 (detenido por el usuario)"_qs.arg(escritas))) << salida.toStdString();
    EXPECT_LT(escritas, 300000);
    EXPECT_EQ(Contenido(Plano).size(), escritas * 513);
}

// Ctrl-C in the table run is the progress window's confirmed cancel: the window closes and the rows go on to the end.
TEST_F(OrdenGenerar, ConTablaCtrlCCierraLaVentanaYLasFilasSiguenHastaElFinal)
{
    // Enough rows that the run is still writing when the signal lands, however slow the machine.
    Movimientos(60000);
    // Once the progress window counts rows.
    const TSalida r = InterrumpirAlVer({u"--tabla"_qs}, "/60000", SIGINT);
    EXPECT_EQ(r.estado, 0) << r.salida.toStdString();
    EXPECT_TRUE(r.errores.contains(u"Cancelación confirmada"_qs));
    EXPECT_TRUE(r.salida.contains(u"Filas escritas en NM_PNCOR: 60000 (proceso 1)"_qs)) << r.salida.toStdString();
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 60000);
}

// A table run killed in the middle leaves the database as it was: no row, and the next run takes process number 1.
TEST_F(OrdenGenerar, ConTablaUnaCorridaMuertaNoDejaFilasNiNumeroDeProceso)
{
    Movimientos(60000);
    const QByteArray anterior = Contenido(Bd);
    // Once the progress window counts rows, so that the rows are under way.
    const TSalida r = InterrumpirAlVer({u"--tabla"_qs}, "/60000", SIGKILL);
    EXPECT_EQ(r.estado, -1) << r.salida.toStdString();
    // The next connection rolls back what the dead run left in its journal.
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 0);
    EXPECT_EQ(Contenido(Bd), anterior);
    const TSalida s = Generar(QStringLiteral("28/02/2022"), {QStringLiteral("--tabla")});
    EXPECT_TRUE(s.salida.contains(u"(proceso 1)"_qs)) << s.salida.toStdString();
}

TEST_F(OrdenGenerar, UnaRutaConBytesIlegiblesSeRechazaConClaridad)
{
    // QProcess takes its arguments as QString and encodes them, so it cannot pass a lone 0xFF. The
    // shell's printf makes the byte from octal 377. With sh -c the arguments after the script
    // start at $0, here the program, and $1 is the database. Since exec replaces the shell, the
    // status and the messages are the program's own.
    QProcess p;
    Preparar(p);
    // The shell passes the byte 0xFF as it is; no valid text in UTF-8 holds it.
    p.start(QStringLiteral("/bin/sh"), {u"-c"_qs, u"exec \"$0\" generar --bd \"$1\" --fecha 31/01/2022 --contabilidad 7 --archivo \"$(printf 'a\\377.txt')\""_qs,
                                        QStringLiteral(CNM_CNMPNCOR), Bd});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(u"bytes que no son texto válido"_qs));
    EXPECT_TRUE(QDir(Carpeta.path()).entryList({u"a*.txt"_qs}).isEmpty());
}

// The error report, as the form's Errores button shows it, written as a PDF.
TEST_F(OrdenGenerar, ConReporteUnaCorridaConErroresDejaElPdfYUnaLimpiaNo)
{
    const QString pdf = Carpeta.filePath(u"errores.pdf"_qs);
    const TSalida s = Generar(QStringLiteral("31/03/2022"), {u"--reporte"_qs, pdf});
    EXPECT_EQ(s.estado, 1) << s.errores.toStdString();
    EXPECT_TRUE(s.salida.contains(u"Reporte de errores: %1\n"_qs.arg(pdf))) << s.salida.toStdString();
    // A PDF begins with this signature, so the check tells a real document from an empty or plain
    // text file without depending on its layout.
    EXPECT_TRUE(Contenido(pdf).startsWith("%PDF-"));

    const QString otro = Carpeta.filePath(u"limpia.pdf"_qs);
    const TSalida limpia = Generar(QStringLiteral("31/01/2022"), {u"--reporte="_qs + otro});
    EXPECT_EQ(limpia.estado, 0) << limpia.errores.toStdString();
    EXPECT_TRUE(limpia.salida.contains(u"Sin errores: no se escribió el reporte de errores."_qs)) << limpia.salida.toStdString();
    // Asking for a report does not create one when there is nothing to report, not even an empty
    // file.
    EXPECT_FALSE(QFile::exists(otro));
}

TEST_F(OrdenGenerar, ElReporteNoPuedeSerNiLaBaseNiElPlano)
{
    ASSERT_EQ(Generar(QStringLiteral("31/01/2022")).estado, 0);
    const QByteArray plano = Contenido(Plano);
    const QByteArray bd = Contenido(Bd);
    // The last path is Plano with a ./ step in it, so comparing the texts of the two paths would
    // not be enough.
    for (const QString &destino : {Bd, Plano, Carpeta.filePath(u"./QNmPncor.txt"_qs)}) {
        SCOPED_TRACE(destino.toStdString());
        // This date has errors, so an accepted run would write both the flat file and the report.
        // Finding the old bytes afterwards shows that the refusal came before either was written.
        const TSalida s = Generar(QStringLiteral("31/03/2022"), {u"--reporte"_qs, destino});
        EXPECT_EQ(s.estado, 2);
        EXPECT_TRUE(s.errores.contains(u"elija otra ruta para el reporte de errores"_qs)) << s.errores.toStdString();
        EXPECT_EQ(Contenido(Plano), plano);
        EXPECT_EQ(Contenido(Bd), bd);
    }
}

TEST_F(OrdenGenerar, ReporteEscribeLasEntradasDeUnaSesionRegistrada)
{
    // Both entries carry 7 in RMT_LOGP, the number given to --sesion below, and the same time. One
    // contains markup and a double space, the other is plain text; the two must be counted.
    Sql({u"INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) "
         "VALUES ('ADMIN', '2022-03-31 10:00:00', 'A', 1, 7, 'ADMIN', 'QNmPncor', '2022-03-31 10:00:00', 1, '<b>51:</b>  primera'), "
         "('ADMIN', '2022-03-31 10:00:00', 'A', 1, 7, 'ADMIN', 'QNmPncor', '2022-03-31 10:00:00', 1, 'segunda')"_qs});
    const QString pdf = Carpeta.filePath(u"sesion.pdf"_qs);
    const TSalida s = Correr({u"reporte"_qs, u"--bd"_qs, Bd, u"--sesion"_qs, u"7"_qs, u"--pdf"_qs, pdf});
    EXPECT_EQ(s.estado, 0) << s.errores.toStdString();
    EXPECT_TRUE(s.salida.contains(u"Errores registrados: 2"_qs)) << s.salida.toStdString();
    EXPECT_TRUE(Contenido(pdf).startsWith("%PDF-"));

    struct Caso
    {
        QStringList args;
        QString mensaje;
    };
    // A missing session, one that is not a number, the database as destination and an unknown
    // company are each refused with 2 and a message that names the cause.
    const std::vector<Caso> casos = {
        {{u"reporte"_qs, u"--bd"_qs, Bd, u"--pdf"_qs, pdf}, u"Falta --sesion."_qs},
        {{u"reporte"_qs, u"--bd"_qs, Bd, u"--sesion"_qs, u"siete"_qs, u"--pdf"_qs, pdf}, u"no es un número entero"_qs},
        {{u"reporte"_qs, u"--bd"_qs, Bd, u"--sesion"_qs, u"7"_qs, u"--pdf"_qs, Bd}, u"elija otra ruta"_qs},
        {{u"reporte"_qs, u"--bd"_qs, Bd, u"--sesion"_qs, u"7"_qs, u"--empresa"_qs, u"9"_qs, u"--pdf"_qs, pdf},
         u"La empresa 9 no existe"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.mensaje.toStdString());
        const TSalida r = Correr(c.args);
        EXPECT_EQ(r.estado, 2);
        EXPECT_TRUE(r.errores.contains(c.mensaje)) << r.errores.toStdString();
    }
}

// The flat file's place swapped for a link to another database while the lines are written: the
// link is neither followed nor replaced, the run fails with status 2, and that database stays byte
// for byte. A run whose file was already in place before the swap is left out of the count.
TEST_F(OrdenGenerar, UnPlanoCambiadoPorUnEnlaceDuranteLaCorridaNoSeSigueNiSeReemplaza)
{
    const QString otra = Carpeta.filePath(QStringLiteral("otra.db"));
    ASSERT_TRUE(QFile::copy(Bd, otra));
    const QByteArray victima = Contenido(otra);
    Movimientos(200000);
    const qint64 completo = qint64(200000) * 513;
    int concluyentes = 0;
    for (int intento = 0; intento < 60 && concluyentes < 20; ++intento) {
        SCOPED_TRACE(intento);
        const bool anterior = intento % 2 == 0;
        QFile::remove(Plano);
        if (anterior) {
            QFile f(Plano);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("anterior");
        }
        bool aTiempo = false;
        // A run that ended before the swap exported the date: the next ones repeat it.
        const TSalida r = AlVer({u"--archivo"_qs, Plano, u"--reexportar"_qs}, " de 200000", [&](pid_t pHijo) {
            ::kill(pHijo, SIGSTOP);
            aTiempo = QFileInfo(Plano).size() != completo;
            QFile::remove(Plano);
            QFile::link(otra, Plano);
            ::kill(pHijo, SIGCONT);
        });
        EXPECT_EQ(Contenido(otra), victima);
        EXPECT_EQ(QFile::symLinkTarget(Plano), otra);
        if (!aTiempo)
            continue;
        ++concluyentes;
        EXPECT_EQ(r.estado, 2) << r.salida.toStdString();
        EXPECT_TRUE(r.errores.contains(u"cambió mientras se escribía"_qs)) << r.errores.toStdString();
    }
    EXPECT_EQ(concluyentes, 20);
    // Each file that could not be put in place after its row was written is a failed export in the register.
    EXPECT_GE(Contar(u"SELECT COUNT(*) FROM NM_REXPO WHERE EST_EXPO = 'F'"_qs), concluyentes);
}

// Another database renamed over the one being read, as `bd crear --reemplazar` does, while the
// movements are grouped: no line may come from either file, so the run fails with status 2 and
// the earlier flat file stays.
TEST_F(OrdenGenerar, UnaBaseCambiadaDuranteLaCorridaLaTerminaSinTocarElPlano)
{
    const QString otra = Carpeta.filePath(QStringLiteral("otra.db"));
    ASSERT_TRUE(QFile::copy(Bd, otra));
    Movimientos(200000);
    const QString original = Carpeta.filePath(QStringLiteral("original.db"));
    ASSERT_TRUE(QFile::copy(Bd, original));
    {
        QFile f(Plano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior");
    }
    const QString intrusa = Carpeta.filePath(QStringLiteral("intrusa.db"));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        QFile::remove(Bd);
        QFile::remove(intrusa);
        ASSERT_TRUE(QFile::copy(original, Bd));
        ASSERT_TRUE(QFile::copy(otra, intrusa));
        const TSalida r = AlVer({u"--archivo"_qs, Plano}, "Agrupando movimientos", [&](pid_t pHijo) {
            ::kill(pHijo, SIGSTOP);
            ::rename(QFile::encodeName(intrusa).constData(), QFile::encodeName(Bd).constData());
            ::kill(pHijo, SIGCONT);
        });
        EXPECT_EQ(r.estado, 2) << r.salida.toStdString();
        EXPECT_TRUE(r.errores.contains(u"cambió durante"_qs)) << r.errores.toStdString();
        EXPECT_EQ(Contenido(Plano), QByteArray("anterior"));
    }
}

// The same in a table run: rows written into a file no longer in the database's place would be
// reported and lost, so the run fails with status 2 and the file now there gets no row.
TEST_F(OrdenGenerar, ConTablaUnaBaseCambiadaDuranteLaCorridaNoDaPorEscritasSusFilas)
{
    const QString intrusa = Carpeta.filePath(QStringLiteral("intrusa.db"));
    ASSERT_TRUE(QFile::copy(Bd, intrusa));
    Movimientos(60000);
    const TSalida r = AlVer({u"--tabla"_qs}, "/60000", [&](pid_t pHijo) {
        ::kill(pHijo, SIGSTOP);
        ::rename(QFile::encodeName(intrusa).constData(), QFile::encodeName(Bd).constData());
        ::kill(pHijo, SIGCONT);
    });
    EXPECT_EQ(r.estado, 2) << r.salida.toStdString();
    EXPECT_TRUE(r.errores.contains(u"cambió durante"_qs)) << r.errores.toStdString();
    EXPECT_FALSE(r.salida.contains(u"Filas escritas en NM_PNCOR: 60000"_qs)) << r.salida.toStdString();
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), 0);
}

// A session that logged nothing has no report to write: it says so, exits 1 and leaves the earlier file.
TEST_F(OrdenGenerar, ReporteDeUnaSesionSinErroresLoDiceYNoEscribeElPdf)
{
    Sql({u"INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) "
         "VALUES ('ADMIN', '2022-03-31 10:00:00', 'A', 1, 7, 'ADMIN', 'QNmPncor', '2022-03-31 10:00:00', 1, 'de la sesión 7')"_qs});
    const QString pdf = Carpeta.filePath(u"sesion.pdf"_qs);
    const QByteArray antes = "un archivo de antes";
    {
        QFile previo(pdf);
        ASSERT_TRUE(previo.open(QIODevice::WriteOnly));
        previo.write(antes);
    }
    struct Caso
    {
        QStringList mas;
        QString mensaje;
    };
    const std::vector<Caso> casos = {
        {{u"--sesion"_qs, u"8"_qs}, u"La sesión 8 de la empresa 1 no tiene errores registrados"_qs},
        {{u"--sesion"_qs, u"7"_qs, u"--empresa"_qs, u"2"_qs}, u"La sesión 7 de la empresa 2 no tiene errores registrados"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.mensaje.toStdString());
        const TSalida r = Correr(QStringList{u"reporte"_qs, u"--bd"_qs, Bd, u"--pdf"_qs, pdf} + c.mas);
        EXPECT_EQ(r.estado, 1) << r.errores.toStdString();
        EXPECT_TRUE(r.errores.contains(c.mensaje)) << r.errores.toStdString();
        EXPECT_TRUE(r.errores.contains(u"no se escribió el reporte de errores"_qs)) << r.errores.toStdString();
        EXPECT_FALSE(r.salida.contains(u"Reporte de errores de la sesión"_qs)) << r.salida.toStdString();
        EXPECT_EQ(Contenido(pdf), antes);
    }
    EXPECT_EQ(QDir(Carpeta.path()).entryList({u"*.pdf*"_qs, u".*pdf*"_qs}, QDir::Files | QDir::Hidden), QStringList{u"sesion.pdf"_qs})
        << "ningún archivo a medias";
}

namespace {

// Every file of a folder, by its path, with its content: a run that writes nothing leaves it the same.
QMap<QString, QByteArray> Arbol(const QString &pStCarpeta)
{
    QMap<QString, QByteArray> r;
    QDirIterator it(pStCarpeta, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        QFile f(ruta);
        r.insert(ruta, it.fileInfo().isDir() ? QByteArray("<carpeta>") : (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()));
    }
    return r;
}

// A line of the flat file as the preview shows it: type, account, nature, third party, cost centre,
// debit and credit, separated by "|".
QString ComoVistaPrevia(const QByteArray &pLinea, const QString &pStTipo, const QString &pStNaturaleza)
{
    const QString l = QString::fromLatin1(pLinea);
    const auto campo = [&l](TCampo c) { return TPlanoContable::Campo(l, c).trimmed().toString(); };
    const auto importe = [&](TCampo c) { return TPlanoContable::TextoCentesimos(campo(c).toLongLong()); };
    return QStringList{pStTipo, campo(TCampo::COD_CUEN), pStNaturaleza, campo(TCampo::COD_TERC), campo(TCampo::CCO_RELA),
                       importe(TCampo::VLR_DEBI), importe(TCampo::VLR_CRED)}
        .join(u'|');
}

// The same columns of a printed line of the preview, which has them at fixed places.
QString ColumnasImpresas(const QString &pLinea)
{
    QStringList r;
    for (const auto &[desde, ancho] : {std::pair{0, 4}, {5, 16}, {22, 3}, {26, 16}, {43, 16}, {77, 18}, {95, 18}})
        r << pLinea.mid(desde, ancho).trimmed();
    return r.join(u'|');
}

} // namespace

// The preview prints every line the file run writes, with the same amounts and totals, and leaves the
// database and its folder as they were: no flat file, no error file, no work folder.
TEST_F(OrdenGenerar, LaVistaPreviaMuestraLasLineasDelPlanoSinEscribirNada)
{
    const QMap<QString, QByteArray> antes = Arbol(Carpeta.path());
    const TSalida p = Correr({u"generar"_qs, u"--vista-previa"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/01/2022"_qs,
                              u"--contabilidad"_qs, u"7"_qs});
    EXPECT_EQ(p.estado, 0) << p.errores.toStdString();
    EXPECT_TRUE(Arbol(Carpeta.path()) == antes);
    EXPECT_FALSE(QFileInfo::exists(Plano));

    const TSalida g = Generar(u"31/01/2022"_qs);
    ASSERT_EQ(g.estado, 0) << g.errores.toStdString();
    QStringList impresas = p.salida.split(u'\n');
    ASSERT_TRUE(impresas.first().startsWith(u"Tipo Cuenta"_qs)) << p.salida.toStdString();
    impresas.removeFirst();
    QStringList esperadas;
    // The preview's type and nature, which the file's line carries elsewhere (TIP_CONC and the amount's field).
    for (const QByteArray &linea : Contenido(Plano).split('\n')) {
        if (linea.isEmpty())
            continue;
        const QString tipo = TPlanoContable::Campo(QString::fromLatin1(linea), TCampo::TIP_CONC).trimmed() == u"PROV" ? u"P"_qs : u"N"_qs;
        const QString nat =
            TPlanoContable::Campo(QString::fromLatin1(linea), TCampo::VLR_DEBI).toString().toLongLong() != 0 ? u"D"_qs : u"C"_qs;
        esperadas << ComoVistaPrevia(linea.chopped(1), tipo, nat);
    }
    ASSERT_EQ(esperadas.size(), 66);
    for (qsizetype i = 0; i < esperadas.size(); ++i)
        EXPECT_EQ(ColumnasImpresas(impresas[i]).toStdString(), esperadas[i].toStdString()) << "line " << i + 1;
    for (const QString &total : {u"Total débitos: 19018945,23\n"_qs, u"Total créditos: 19018945,23\n"_qs, u"Líneas agrupadas: 66\n"_qs}) {
        EXPECT_TRUE(p.salida.contains(total)) << p.salida.toStdString();
        EXPECT_TRUE(g.salida.contains(total)) << g.salida.toStdString();
    }
    EXPECT_TRUE(p.salida.contains(u"Líneas mostradas: 66\nTotal débitos"_qs)) << p.salida.toStdString();
    EXPECT_TRUE(p.salida.contains(u"Débitos y créditos cuadran.\n"_qs)) << p.salida.toStdString();
}

// The preview's status tells whether the file would balance and carry every line; what it cannot
// preview, or is asked together with it, ends with 2; in every case nothing is written.
TEST_F(OrdenGenerar, LaVistaPreviaTerminaConElEstadoDeLoQueMuestra)
{
    Sql({u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) VALUES "
         "(1, '2023-05-31 00:00:00', '1105', 'N', 'D', 100, 'NOMINA'), "
         "(1, '2023-05-31 00:00:00', '2505', 'N', 'C', 70, 'NOMINA'), "
         "(1, '2023-06-30 00:00:00', '1105', 'N', 'D', 100, 'NOMINA'), "
         "(1, '2023-06-30 00:00:00', '2505', 'N', 'C', 100, 'NOMINA' || char(10) || 'JUNIO')"_qs});
    struct TCaso
    {
        const char *nombre;
        QStringList argumentos;
        int estado;
        QString salida;
    };
    const QList<TCaso> casos = {
        {"balances", {u"--fecha"_qs, u"31/01/2022"_qs}, 0, u"Débitos y créditos cuadran.\n"_qs},
        {"does not balance", {u"--fecha"_qs, u"31/05/2023"_qs}, 1, u"Total débitos: 100,00\nTotal créditos: 70,00\nDébitos y créditos NO cuadran.\n"_qs},
        {"a line the file cannot carry", {u"--fecha"_qs, u"30/06/2023"_qs}, 1, u"Registros que el plano no podría llevar:\n  2505:"_qs},
        {"no movement", {u"--fecha"_qs, u"28/02/2021"_qs}, 2, {}},
        {"with --tabla", {u"--fecha"_qs, u"31/01/2022"_qs, u"--tabla"_qs}, 2, {}},
        {"with --reporte", {u"--fecha"_qs, u"31/01/2022"_qs, u"--reporte"_qs, Carpeta.filePath(u"r.pdf"_qs)}, 2, {}},
        {"with --archivo, not written", {u"--fecha"_qs, u"31/01/2022"_qs, u"--archivo"_qs, Plano}, 0, u"no se escribió nada"_qs},
    };
    const QByteArray base = Contenido(Bd);
    for (const TCaso &c : casos) {
        SCOPED_TRACE(c.nombre);
        const TSalida s = Correr(QStringList{u"generar"_qs, u"--vista-previa"_qs, u"--bd"_qs, Bd, u"--contabilidad"_qs, u"7"_qs} +
                                 c.argumentos);
        EXPECT_EQ(s.estado, c.estado) << s.salida.toStdString() << s.errores.toStdString();
        EXPECT_TRUE(s.salida.contains(c.salida)) << s.salida.toStdString();
        if (c.estado == 2) {
            EXPECT_FALSE(s.errores.isEmpty());
        }
        EXPECT_TRUE(Contenido(Bd) == base);
        EXPECT_FALSE(QFileInfo::exists(Plano));
        EXPECT_FALSE(QFileInfo::exists(Carpeta.filePath(u"wrk"_qs)));
    }
}

// A second export of the same company, date and code needs --reexportar: without it nothing is
// written, the earlier file stays byte for byte and the message names the earlier run; with it the
// run goes on, and the register lists both runs with the file's hash and totals.
TEST_F(OrdenGenerar, UnaSegundaExportacionPideReexportarYElHistorialListaAmbas)
{
    ASSERT_EQ(Generar(u"31/01/2022"_qs).estado, 0);
    const QByteArray primero = Contenido(Plano);
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(primero, QCryptographicHash::Sha256).toHex());
    // Another company, another date or another code is no re-export.
    EXPECT_EQ(Generar(u"31/01/2022"_qs, {u"--empresa"_qs, u"2"_qs}).estado, 0);
    EXPECT_EQ(Generar(u"28/02/2022"_qs).estado, 0);
    ASSERT_EQ(Generar(u"31/01/2022"_qs).estado, 2) << "a repeated export ran without --reexportar";
    {
        QFile f(Plano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(primero);
    }
    const TSalida rehusada = Generar(u"31/01/2022"_qs);
    EXPECT_EQ(rehusada.estado, 2);
    EXPECT_TRUE(rehusada.errores.contains(u"ya se exportaron: la exportación 1, del "_qs)) << rehusada.errores.toStdString();
    EXPECT_TRUE(rehusada.errores.contains(hash)) << rehusada.errores.toStdString();
    EXPECT_TRUE(rehusada.errores.contains(u"--reexportar"_qs));
    EXPECT_TRUE(Contenido(Plano) == primero);
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_REXPO WHERE COD_EMPR = 1"_qs), 2);

    const TSalida otra = Generar(u"31/01/2022"_qs, {u"--reexportar"_qs});
    EXPECT_EQ(otra.estado, 0) << otra.errores.toStdString();
    const TSalida h = Correr({u"historial"_qs, u"--bd"_qs, Bd, u"--empresa"_qs, u"1"_qs, u"--fecha"_qs, u"31/01/2022"_qs});
    EXPECT_EQ(h.estado, 0) << h.errores.toStdString();
    const QStringList lineas = h.salida.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), 4) << h.salida.toStdString();
    EXPECT_TRUE(lineas[0].startsWith(u"Empresa\tNúmero\tFecha proceso"_qs));
    const QString totales = u"\t66\t19018945,23\t19018945,23\t"_qs;
    EXPECT_TRUE(lineas[1].startsWith(u"1\t1\t31/01/2022\t7\t"_qs) && lineas[1].contains(u"\tlimpia\tno"_qs + totales) &&
                lineas[1].endsWith(hash))
        << lineas[1].toStdString();
    EXPECT_TRUE(lineas[2].startsWith(u"1\t3\t31/01/2022\t7\t"_qs) && lineas[2].contains(u"\tlimpia\tsí"_qs + totales) &&
                lineas[2].endsWith(hash))
        << lineas[2].toStdString();
    EXPECT_EQ(lineas[3], u"Exportaciones: 2"_qs);
}

// The register names a run that failed its lines "con errores", and one whose file could not be written
// ends the run before the earlier file is replaced.
TEST_F(OrdenGenerar, UnRegistroQueNoSePuedeEscribirFallaLaCorridaSinReemplazarElPlano)
{
    const TSalida errores = Generar(u"31/03/2022"_qs);
    ASSERT_EQ(errores.estado, 1);
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_REXPO WHERE EST_EXPO = 'E' AND IND_REEX = 'N'"_qs), 1);
    const QByteArray anterior = Contenido(Plano);
    Sql({u"CREATE TRIGGER sin_registro BEFORE INSERT ON NM_REXPO BEGIN SELECT RAISE(ABORT, 'registro cerrado'); END"_qs});
    const TSalida s = Generar(u"31/03/2022"_qs, {u"--reexportar"_qs});
    EXPECT_EQ(s.estado, 2) << s.salida.toStdString();
    EXPECT_TRUE(s.errores.contains(u"registro cerrado"_qs)) << s.errores.toStdString();
    EXPECT_TRUE(Contenido(Plano) == anterior);
    // A database of before the register says what it lacks, and nothing is written.
    Sql({u"DROP TABLE NM_REXPO"_qs});
    const TSalida vieja = Generar(u"31/01/2022"_qs);
    EXPECT_EQ(vieja.estado, 2);
    EXPECT_TRUE(vieja.errores.contains(u"NM_REXPO"_qs) && vieja.errores.contains(u"bd revisar"_qs)) << vieja.errores.toStdString();
    EXPECT_TRUE(Contenido(Plano) == anterior);
}

// verificar --bd names the run that wrote a file by its hash; one byte changed makes it unknown.
TEST_F(OrdenGenerar, VerificarConBdNombraLaCorridaDelArchivoODiceDesconocido)
{
    ASSERT_EQ(Generar(u"31/01/2022"_qs).estado, 0);
    const TSalida conocido = Correr({u"verificar"_qs, u"--archivo"_qs, Plano, u"--bd"_qs, Bd});
    EXPECT_EQ(conocido.estado, 0) << conocido.errores.toStdString();
    EXPECT_TRUE(conocido.salida.contains(u"Registro: empresa 1, fecha 31/01/2022, contabilidad 7: la exportación 1, del "_qs))
        << conocido.salida.toStdString();
    QByteArray cambiado = Contenido(Plano);
    cambiado[100] = cambiado[100] == 'X' ? 'Y' : 'X';
    {
        QFile f(Plano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cambiado);
    }
    const TSalida otro = Correr({u"verificar"_qs, u"--archivo"_qs, Plano, u"--bd"_qs, Bd});
    EXPECT_TRUE(otro.salida.contains(u"Registro: desconocido"_qs)) << otro.salida.toStdString();
    EXPECT_FALSE(otro.salida.contains(u"la exportación 1"_qs));
}
