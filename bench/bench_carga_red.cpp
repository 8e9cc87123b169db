// N clients at once, each a whole `cnmpncor generar`, through one cnmpncor-servidor on loopback,
// against the same N runs in process, and once more beside an abusive caller that floods the
// server with wrong sign-ins. `bench_carga_red --ayuda` lists the options. Exit status:
// 0 every run worked and every file equals the in-process one; 2 a run failed, a file differs, or
// the command line is wrong (a failure is never a figure).

#include "generar/basepg.h"
#include "generar/basessqlite.h"
#include "generar/datos.h"
#include "generar/falla.h"

#include "cnmpncor.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; correrJuntos copies the list to build its
// children's environment.
extern char **environ;

using namespace bench;
using Reloj = std::chrono::steady_clock;

namespace {

struct TOpciones
{
    int Clientes = 16;
    int Abusadores = 24; // threads of the abusive caller; 0: no such run
    int Rondas = 1;
    qint64 Movimientos = 1000000;
    // Still empty after parsing when the option is not given; main then puts datos/ beside the
    // executable.
    QString Carpeta;
    QString Pg; // libpq connection string; empty: SQLite only
};

const char *const Uso =
    "Uso: bench_carga_red [--clientes N] [--abusadores N] [--rondas N] [--movimientos N] [--carpeta CARPETA]\n"
    "                     [--pg CONEXION | --sin-pg]\n"
    "  --clientes N        corridas a la vez, de 1 a 256 (por omisión 16)\n"
    "  --abusadores N      hilos que inundan el servidor de ingresos errados junto a las corridas, de 0 a 256\n"
    "                      (por omisión 24; 0 no mide esa vuelta)\n"
    "  --rondas N          veces que se lanzan las N corridas de cada lado, de 1 a 100 (por omisión 1)\n"
    "  --movimientos N     movimientos de la base (por omisión 1000000)\n"
    "  --carpeta CARPETA   donde quedan las bases para reusarlas (por omisión datos/ junto al programa)\n"
    "  --pg CONEXION       mide también sobre PostgreSQL, cadena de libpq (por omisión CNM_PRUEBA_PG)\n"
    "  --sin-pg            solo SQLite aunque CNM_PRUEBA_PG esté definida\n"
    "Salida: 0 todas las corridas funcionan y dan el plano de la corrida en proceso; 2 alguna falla.\n";

// Words apply from left to right over the defaults, so the last one wins: "--pg X --sin-pg" leaves
// Pg empty, and the reverse order measures PostgreSQL.
TOpciones leerOpciones(const QStringList &a)
{
    TOpciones o;
    o.Pg = qEnvironmentVariable("CNM_PRUEBA_PG").trimmed();
    // Moves the caller's i on to the value, so that a[i - 1] is the option's name in the message.
    // A missing value reads as an empty string, which fails the conversion: "--clientes" as the
    // last word and "--clientes 300" both give "--clientes pide un número de 1 a 256".
    const auto entero = [&](int &i, qint64 min, qint64 max) {
        bool ok = false;
        const qint64 v = a.value(++i).toLongLong(&ok);
        if (!ok || v < min || v > max)
            Fallar(QStringLiteral("%1 pide un número de %2 a %3").arg(a[i - 1]).arg(min).arg(max));
        return v;
    };
    for (int i = 1; i < a.size(); ++i) {
        const QString &x = a[i];
        if (x == u"--ayuda" || x == u"-h" || x == u"--help") {
            std::fputs(Uso, stdout);
            std::exit(0);
        } else if (x == u"--clientes") {
            o.Clientes = int(entero(i, 1, 256));
        } else if (x == u"--abusadores") {
            o.Abusadores = int(entero(i, 0, 256));
        } else if (x == u"--rondas") {
            o.Rondas = int(entero(i, 1, 100));
        } else if (x == u"--movimientos") {
            o.Movimientos = entero(i, 1000, 100000000);
        } else if (x == u"--carpeta" && i + 1 < a.size()) {
            o.Carpeta = a[++i];
        } else if (x == u"--pg" && i + 1 < a.size()) {
            o.Pg = a[++i].trimmed();
        } else if (x == u"--sin-pg") {
            o.Pg.clear();
        } else {
            // A --carpeta or --pg that ends the command line also lands here, because their
            // branches require a word after them.
            Fallar(QStringLiteral("Opción desconocida o sin valor: %1").arg(x));
        }
    }
    return o;
}

/// A process's peak resident memory so far, MB, from /proc (VmHWM), or -1.
double picoDe(qint64 pPid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pPid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(QString::fromLatin1(f.readAll()));
    // The kernel's kB is 1024 bytes and the MB printed here is a million: 100000 kB gives 102.4. A
    // process that has ended but is not yet waited for has no VmHWM line, which gives -1.
    return m.hasMatch() ? m.captured(1).toDouble() * 1024.0 / 1e6 : -1;
}

/// A child that ran to its end.
struct THijo
{
    // Counted from just after the spawn until the polling loop in correrJuntos notices the end, so
    // it can run some 10 ms over.
    double Segundos = 0;
    double PicoMB = 0; // the last VmHWM seen
    int Estado = -1;   // -1: ended by a signal
    QString Errores; // what it wrote on standard error
};

/// Runs every argument list at once (stdout and stderr to files in pStCarpeta, stdin from
/// /dev/null, pEntorno added to ours) and waits for them all.
std::vector<THijo> correrJuntos(const std::vector<QStringList> &pCorridas, const QString &pStCarpeta, const QByteArrayList &pEntorno)
{
    std::vector<QByteArray> entorno;
    for (char **e = environ; *e; ++e)
        entorno.emplace_back(*e);
    for (const QByteArray &e : pEntorno)
        entorno.push_back(e);
    // Holds bare pointers into the buffers of entorno, which must stay alive and unchanged until
    // the last posix_spawn.
    std::vector<char *> env;
    for (QByteArray &e : entorno)
        env.push_back(e.data());
    // A null pointer marks the end of the list, as it does for argv below.
    env.push_back(nullptr);

    std::vector<THijo> r(pCorridas.size());
    // Maps each running child to its index in pCorridas and its start time. Children end in
    // whatever order they like, and the index puts each result back in the place of its argument
    // list.
    std::map<pid_t, std::pair<size_t, Reloj::time_point>> vivos;
    for (size_t i = 0; i < pCorridas.size(); ++i) {
        // Owns the bytes that argv points to, so it has to live until posix_spawn has returned.
        std::vector<QByteArray> args;
        for (const QString &a : pCorridas[i])
            args.push_back(a.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const QByteArray salida = QDir(pStCarpeta).filePath(QStringLiteral("salida-%1.txt").arg(i)).toLocal8Bit();
        const QByteArray errores = QDir(pStCarpeta).filePath(QStringLiteral("errores-%1.txt").arg(i)).toLocal8Bit();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // With /dev/null as its input, a child that tries to read a password gets the end of input
        // at once and does not wait on the terminal of whoever runs the benchmark.
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, salida.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, errores.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        // posix_spawn does not search PATH, so the first word of each list must be a path. It
        // returns the error number itself, which is why e and not errno goes to strerror.
        const int e = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&fa);
        if (e != 0)
            Fallar(QStringLiteral("No se pudo iniciar %1: %2").arg(pCorridas[i].first(), QString::fromLocal8Bit(std::strerror(e))));
        vivos[pid] = {i, Reloj::now()};
    }
    // The children's own peak is their VmHWM, sampled while they run: wait4's ru_maxrss would also
    // count this process's memory, which a spawned child shares until its exec.
    while (!vivos.empty()) {
        // The maximum keeps the last good sample: the -1 that picoDe gives for a child that has
        // just ended cannot lower it.
        for (auto &[pid, v] : vivos)
            r[v.first].PicoMB = std::max(r[v.first].PicoMB, picoDe(pid));
        int estado = 0;
        // WNOHANG returns 0 while no child has ended, which lets the loop go on sampling memory
        // instead of blocking.
        const pid_t pid = ::waitpid(-1, &estado, WNOHANG);
        if (pid < 0)
            Fallar(QStringLiteral("waitpid: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        // The pause of 10 ms sets both how often memory is sampled and how finely the run times
        // are resolved. After a child is collected the loop goes round without pausing, so several
        // that end together are taken one after another.
        if (pid == 0) {
            ::usleep(10000);
            continue;
        }
        const auto it = vivos.find(pid);
        // waitpid(-1) answers for any child of this process, and the server that medirBase starts
        // is one of them, so a pid not launched here is passed over.
        if (it == vivos.end())
            continue;
        THijo &h = r[it->second.first];
        h.Segundos = std::chrono::duration<double>(Reloj::now() - it->second.second).count();
        // An exit status lies between 0 and 255, so -1 cannot be mistaken for one; medirLado
        // rejects it like any status other than 0 and 1.
        h.Estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
        QFile f(QDir(pStCarpeta).filePath(QStringLiteral("errores-%1.txt").arg(it->second.first)));
        // Only the last 600 characters are kept, enough to quote the end of the output in a
        // failure message.
        if (f.open(QIODevice::ReadOnly))
            h.Errores = QString::fromLocal8Bit(f.readAll()).trimmed().right(600);
        vivos.erase(it);
    }
    return r;
}

// A file that cannot be read and an empty one give the same empty result, and medirLado takes both
// as a run that left no output.
QByteArray contenido(const QString &pStRuta)
{
    QFile f(pStRuta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Nearest rank: the value at position p times the count, rounded up, in sorted order. With 16
// times, p 0.5 gives index 7, the eighth smallest, and p 0.99 gives ceil(15.84) - 1 = 15, the
// largest. The list is taken by value, so sorting leaves the caller's as it was, and it must not
// be empty.
double percentil(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t k = size_t(std::ceil(p * double(v.size()))) - 1;
    return v[std::min(k, v.size() - 1)];
}

/// The figures of one side: N runs at once, Rondas times.
/// A caller with no session that floods the server with sign-ins under made-up names and wrong
/// passwords, each thread on a connection of its own, from its start to its end.
class TAbusador
{
public:
    TAbusador(const QString &pStDireccion, const QString &pStCa, int pInHilos)
    {
        QFile f(pStCa);
        // Read before any thread starts, so an unreadable certificate raises with nothing running.
        if (!f.open(QIODevice::ReadOnly))
            Fallar(QStringLiteral("No se puede leer %1").arg(pStCa));
        grpc::SslCredentialsOptions ssl;
        ssl.pem_root_certs = f.readAll().toStdString();
        for (int h = 0; h < pInHilos; ++h)
            m_hilos.emplace_back([this, h, ssl, direccion = pStDireccion.toStdString()](std::stop_token alto) {
                auto stub = cnmpncor::ServidorNmPncor::NewStub(grpc::CreateChannel(direccion, grpc::SslCredentials(ssl)));
                for (int n = 0; !alto.stop_requested(); ++n) {
                    grpc::ClientContext c;
                    // A thread looks at its stop request only between calls, so this deadline also
                    // bounds how long the destructor may wait for it.
                    c.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
                    cnmpncor::IngresarPeticion p;
                    // Thread 3 on its eighth turn sends "a3x7". The thread number keeps names
                    // apart between threads, and within one thread they repeat after 100000 turns.
                    p.set_usuario(QStringLiteral("a%1x%2").arg(h).arg(n % 100000).toStdString());
                    p.set_clave("no-es-la-clave");
                    cnmpncor::IngresarRespuesta r;
                    (void)stub->Ingresar(&c, p, &r);
                    // Counted when the call has returned, whatever its status.
                    ++m_intentos;
                }
            });
    }
    // May be called while the threads are still sending, as medirBase does; the counter is atomic
    // for that reason.
    qint64 Intentos() const { return m_intentos; }

private:
    std::atomic<qint64> m_intentos{0};
    // Must stay declared after m_intentos. Members are destroyed in reverse order, and the
    // destructor of a jthread asks its thread to stop and joins it, so the threads are gone before
    // the counter they write to.
    std::vector<std::jthread> m_hilos;
};

// What medirLado gathers and the table of medirBase is worked out from. Tiempos gets one entry for
// each run that passed its checks, over all rounds: 16 clients and 2 rounds leave 32.
struct TLado
{
    std::vector<double> Tiempos;
    double Pared = 0;       // the rounds' wall time
    double PicoCliente = 0; // the largest client's peak resident memory, MB
};

/// The side's runs; every output must equal pReferencia (the first in-process file when empty,
/// which it then becomes). A failed run or a different file raises TFalla.
TLado medirLado(const QString &pStNombre, const TOpciones &o, const std::function<QStringList(int)> &pOrigen, const QString &pStCarpeta,
                const QByteArrayList &pEntorno, QByteArray &pReferencia)
{
    TLado l;
    for (int ronda = 0; ronda < o.Rondas; ++ronda) {
        std::vector<QStringList> corridas;
        std::vector<QString> planos;
        for (int i = 0; i < o.Clientes; ++i) {
            planos.push_back(QDir(pStCarpeta).filePath(QStringLiteral("plano-%1.txt").arg(i)));
            // Without this, a run that wrote nothing could pass with the file an earlier round or
            // side left under the same name.
            QFile::remove(planos.back());
            // Every run exports the same date again, each with the same work.
            corridas.push_back(QStringList{QStringLiteral(CNM_CNMPNCOR), QStringLiteral("generar")} + pOrigen(i) +
                               QStringList{QStringLiteral("--fecha"), QString::fromLatin1(FechaForma), QStringLiteral("--contabilidad"),
                                           QStringLiteral("7"), QStringLiteral("--archivo"), planos.back(), QStringLiteral("--reexportar")});
        }
        // The wall time covers launching and waiting only. Reading and comparing the files comes
        // after the clock has been read, so the size of the output does not weigh on the figures
        // through these checks.
        const Reloj::time_point inicio = Reloj::now();
        const std::vector<THijo> hijos = correrJuntos(corridas, pStCarpeta, pEntorno);
        l.Pared += std::chrono::duration<double>(Reloj::now() - inicio).count();
        for (size_t i = 0; i < hijos.size(); ++i) {
            const THijo &h = hijos[i];
            // 1 is a finished run whose debits and credits do not balance, as with these movements.
            if (h.Estado != 0 && h.Estado != 1)
                Fallar(QStringLiteral("%1: la corrida %2 terminó con %3: %4").arg(pStNombre).arg(i).arg(h.Estado).arg(h.Errores));
            const QByteArray plano = contenido(planos[i]);
            if (plano.isEmpty())
                Fallar(QStringLiteral("%1: la corrida %2 no dejó plano: %3").arg(pStNombre).arg(i).arg(h.Errores));
            // Since the reference belongs to the caller and is passed from side to side, the first
            // call fixes what later ones are compared with. The file that becomes the reference
            // then equals itself in the test below.
            if (pReferencia.isEmpty())
                pReferencia = plano;
            if (plano != pReferencia)
                Fallar(QStringLiteral("%1: el plano de la corrida %2 no es el de la corrida en proceso (%3 y %4 bytes)")
                           .arg(pStNombre)
                           .arg(i)
                           .arg(plano.size())
                           .arg(pReferencia.size()));
            // Reached only by a run whose status and file were accepted, so no failed run enters
            // the percentiles.
            l.Tiempos.push_back(h.Segundos);
            l.PicoCliente = std::max(l.PicoCliente, h.PicoMB);
        }
    }
    return l;
}

// Runs one helper command to its end. Closing the write channel after pEntrada gives a child that
// reads its input an end to find, and a command that takes more than 600000 ms, ten minutes,
// counts as failed just like a crash or a status other than 0.
void correrOFallar(const QString &pStQue, const QString &pStPrograma, const QStringList &pArgs, const QByteArray &pEntrada = {},
                   const QProcessEnvironment &pEnv = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(pEnv);
    p.start(pStPrograma, pArgs);
    p.write(pEntrada);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        Fallar(QStringLiteral("%1 falló: %2").arg(pStQue, QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
}

/// Forgets the failed sign-ins an earlier run's abusive caller left: the server would brake this run's
/// clients, who sign in from the same loopback address. Raises TFalla when it cannot.
void olvidarFallos(const QString &pStBd, const QString &pStEsquemaPg)
{
    const char *borrar = "DELETE FROM GN_FALLO";
    // The schema's name also selects the engine: when it is empty pStBd is the path of an SQLite
    // file, otherwise a libpq connection string.
    if (pStEsquemaPg.isEmpty()) {
        sqlite3 *db = nullptr;
        // Opened without SQLITE_OPEN_CREATE, so a wrong path is an error and does not leave a new
        // empty database behind.
        const bool ok = sqlite3_open_v2(pStBd.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                        sqlite3_exec(db, borrar, nullptr, nullptr, nullptr) == SQLITE_OK;
        // The text belongs to the connection, so it is copied before sqlite3_close; the PostgreSQL
        // branch does the same before PQfinish.
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        if (!ok)
            Fallar(QStringLiteral("No se pudieron borrar los ingresos errados de %1: %2").arg(pStBd, error));
        return;
    }
    PGconn *c = PQconnectdb(pStBd.toUtf8().constData());
    // Both statements go in one PQexec, which returns the result of the last: the status checked
    // below is that of the DELETE. The search path comes first because the table's name carries no
    // schema.
    const QByteArray sql = "SET search_path = " + pStEsquemaPg.toUtf8() + "; " + borrar;
    PGresult *r = PQstatus(c) == CONNECTION_OK ? PQexec(c, sql.constData()) : nullptr;
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString error = QString::fromUtf8(PQerrorMessage(c));
    // r is null when the connection failed, and PQclear accepts that.
    PQclear(r);
    PQfinish(c);
    if (!ok)
        Fallar(QStringLiteral("No se pudieron borrar los ingresos errados en PostgreSQL: %1").arg(error));
}

/// One database: the server and its clients against the runs in process. Raises TFalla on a failure.
void medirBase(const QString &pStMotor, const QString &pStBd, const QString &pStEsquemaPg, const TOpciones &o, const QString &pStCarpeta,
               const QString &pStCertificado, const QString &pStClave, const QString &pStConfiguracion)
{
    std::printf("\n%s, %lld movimientos, %d clientes a la vez, %d ronda(s)\n", qPrintable(pStMotor), o.Movimientos, o.Clientes, o.Rondas);
    // Shows the heading before the long runs begin, even when the output goes to a pipe or a file.
    std::fflush(stdout);
    // A password of this run only, never shown: the users are made again or given it.
    const QByteArray clave = QByteArray::number(QRandomGenerator::system()->generate64(), 36) + "-carga";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUELMA_CONFIG"), pStConfiguracion);
    env.insert(QStringLiteral("QUELMA_WRK"), QDir(pStCarpeta).filePath(QStringLiteral("wrk")));
    // The same settings as env in the form correrJuntos takes: env serves the commands started
    // with QProcess, entorno the measured clients. Only this one carries the password, because the
    // user commands below get it on their standard input. A setting that both the server and the
    // clients need has to be added to both.
    QByteArrayList entorno{"QUELMA_CONFIG=" + pStConfiguracion.toLocal8Bit(),
                           "QUELMA_WRK=" + QDir(pStCarpeta).filePath(QStringLiteral("wrk")).toLocal8Bit(), "CNMPNCOR_CLAVE=" + clave};
    // The size's schema, for every connection of the batch and of the server.
    if (!pStEsquemaPg.isEmpty()) {
        env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c search_path=") + pStEsquemaPg);
        entorno.append("PGOPTIONS=-c search_path=" + pStEsquemaPg.toLocal8Bit());
    }
    // A user per client: sign-ins of one user at once count as attempts against it until checked.
    for (int i = 0; i < o.Clientes; ++i) {
        const QString usuario = QStringLiteral("carga%1").arg(i);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CNM_SERVIDOR), {QStringLiteral("usuario"), QStringLiteral("crear"), QStringLiteral("--bd"), pStBd,
                                               QStringLiteral("--usuario"), usuario, QStringLiteral("--empresas"), QStringLiteral("1")});
        p.write(clave + '\n');
        p.closeWriteChannel();
        p.waitForFinished(60000);
        // The database is reused between invocations, so the user may be there already with the
        // password of an earlier one. Any failure to create it is therefore followed by "usuario
        // clave", and only if that fails too does the measurement stop.
        if (p.exitCode() != 0)
            correrOFallar(QStringLiteral("usuario clave"), QStringLiteral(CNM_SERVIDOR),
                          {QStringLiteral("usuario"), QStringLiteral("clave"), QStringLiteral("--bd"), pStBd, QStringLiteral("--usuario"), usuario},
                          clave + '\n', env);
    }

    // Done before the server starts, so it begins with no earlier failures in the table.
    olvidarFallos(pStBd, pStEsquemaPg);
    QByteArray referencia;
    // Has to be the first side measured: referencia is still empty, so the first file made in
    // process becomes the one both server sides must match.
    const TLado local = medirLado(
        QStringLiteral("en proceso"), o, [&](int) { return QStringList{QStringLiteral("--bd"), pStBd}; }, pStCarpeta, entorno, referencia);

    // As many calls as the clients hold at once (a run keeps up to three streams and a method call open),
    // and two connections each, so that neither the server's threads nor its pool queue them.
    QProcess servidor;
    servidor.setProcessEnvironment(env);
    servidor.setStandardErrorFile(QDir(pStCarpeta).filePath(QStringLiteral("servidor.log")));
    // With 16 clients this gives 64 calls and 32 connections.
    const QString llamadas = QString::number(4 * o.Clientes), conexiones = QString::number(2 * o.Clientes);
    // Port 0 lets the system choose a free one; the real number is read from the line the server
    // prints.
    servidor.start(QStringLiteral(CNM_SERVIDOR), {QStringLiteral("--bd"), pStBd, QStringLiteral("--escuchar"), QStringLiteral("127.0.0.1:0"),
                                                  QStringLiteral("--certificado"), pStCertificado, QStringLiteral("--clave-privada"), pStClave,
                                                  QStringLiteral("--conexiones"), conexiones, QStringLiteral("--max-flujos"), llamadas});
    QString direccion;
    const QRegularExpression escuchando(QStringLiteral("Escuchando en (127\\.0\\.0\\.1:\\d+)"));
    // Waits at most 300 times 100 ms, about 30 seconds, and gives up sooner if the server ends.
    // peek leaves the text in the buffer, so an address that arrives in two pieces is matched
    // whole on a later turn.
    for (int i = 0; i < 300 && direccion.isEmpty() && servidor.state() != QProcess::NotRunning; ++i) {
        servidor.waitForReadyRead(100);
        if (const auto m = escuchando.match(QString::fromUtf8(servidor.peek(4096))); m.hasMatch())
            direccion = m.captured(1);
    }
    if (direccion.isEmpty())
        Fallar(QStringLiteral("el servidor no arrancó; vea %1").arg(QDir(pStCarpeta).filePath(QStringLiteral("servidor.log"))));
    const qint64 pid = servidor.processId();
    TLado red, abusado;
    double picoServidor = -1;
    qint64 intentos = 0;
    double picoAbuso = -1;
    // Client i signs in as the user the loop above prepared under the same number, which is why
    // both count up to Clientes.
    const auto alServidor = [&](int i) {
        return QStringList{QStringLiteral("--servidor"), direccion, QStringLiteral("--usuario"), QStringLiteral("carga%1").arg(i)};
    };
    try {
        red = medirLado(QStringLiteral("por el servidor"), o, alServidor, pStCarpeta, entorno, referencia);
        // Read before the abusive caller starts. VmHWM is a peak and does not fall back, so
        // picoAbuso below covers both sets of runs and not the second alone.
        picoServidor = picoDe(pid);
        if (o.Abusadores > 0) {
            // Floods from here to the end of this block. Its destructor joins the threads there,
            // also when medirLado raises, so none of them is still calling when the server is told
            // to stop.
            TAbusador abusador(direccion, pStCertificado, o.Abusadores);
            abusado = medirLado(QStringLiteral("por el servidor con un abusador"), o, alServidor, pStCarpeta, entorno, referencia);
            // Taken while the threads are still at work, so it leaves out the calls that finish
            // during the joining.
            intentos = abusador.Intentos();
            picoAbuso = picoDe(pid);
        }
    } catch (...) {
        // A failed side must not leave the server running; the exception then goes on unchanged to
        // main, which reports it for this database.
        servidor.kill();
        servidor.waitForFinished(10000);
        throw;
    }
    ::kill(pid_t(pid), SIGTERM);
    // Stopping cleanly is part of the test: a server that takes over 60 seconds or ends with a
    // status other than 0 raises here, before any figure is printed.
    if (!servidor.waitForFinished(60000) || servidor.exitStatus() != QProcess::NormalExit || servidor.exitCode() != 0)
        Fallar(QStringLiteral("el servidor no terminó bien tras SIGTERM"));

    const qint64 lineas = referencia.count('\n');
    std::printf("%s líneas por plano; cada plano de las %zu corridas por el servidor es idéntico al de la corrida en proceso\n",
                qPrintable(QString::number(lineas)), red.Tiempos.size());
    // False when --abusadores is 0: abusado was then never filled, and percentil must not be given
    // its empty list.
    const bool conAbuso = !abusado.Tiempos.empty();
    std::printf("| Figura | En proceso | Por el servidor |%s\n|---|---|---|%s\n",
                conAbuso ? qPrintable(QStringLiteral(" Con %1 hilos abusando |").arg(o.Abusadores)) : "", conAbuso ? "---|" : "");
    // Prints one row of the table, applying the same formula to each side so that the columns stay
    // comparable.
    const auto fila = [&](const char *nombre, const std::function<double(const TLado &)> &figura, int decimales) {
        std::printf("| %s | %.*f | %.*f |", nombre, decimales, figura(local), decimales, figura(red));
        if (conAbuso)
            std::printf(" %.*f |", decimales, figura(abusado));
        std::printf("\n");
    };
    const auto n = [](const TLado &l) { return double(l.Tiempos.size()); };
    // Runs divided by the summed wall time of the rounds, not by the sum of the runs' own times:
    // 16 runs in one round of 4 seconds give 4.000.
    fila("Corridas/s", [&](const TLado &l) { return n(l) / l.Pared; }, 3);
    // Each accepted file equals the reference, so its line count holds for every run: at 4 runs a
    // second, files of 1000 lines give 4000.
    fila("Líneas/s", [&](const TLado &l) { return n(l) * double(lineas) / l.Pared; }, 0);
    fila("p50 de una corrida (s)", [](const TLado &l) { return percentil(l.Tiempos, 0.5); }, 3);
    fila("p99 de una corrida (s)", [](const TLado &l) { return percentil(l.Tiempos, 0.99); }, 3);
    fila("Memoria pico de un cliente (MB)", [](const TLado &l) { return l.PicoCliente; }, 1);
    // The first column has a dash because the runs in process have no server.
    std::printf("| Memoria pico del servidor (MB, VmHWM) | — | %.1f |%s\n", picoServidor,
                conAbuso ? qPrintable(QStringLiteral(" %1 |").arg(picoAbuso, 0, 'f', 1)) : "");
    if (conAbuso)
        std::printf("Ingresos errados del abusador mientras corrían: %lld\n", intentos);
    std::fflush(stdout);
}

} // namespace

// Works in two stages. A wrong command line or a folder that cannot be made ends at once with the
// usage text on standard error; after that, failures are printed on standard output among the
// results and turn the exit status into 2.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TOpciones o;
    try {
        o = leerOpciones(app.arguments());
        if (o.Carpeta.isEmpty())
            o.Carpeta = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("datos"));
        if (!QDir().mkpath(o.Carpeta))
            Fallar(QStringLiteral("No se puede crear la carpeta %1").arg(o.Carpeta));
    } catch (const TFalla &e) {
        std::fprintf(stderr, "%s\n\n%s", e.what(), Uso);
        return 2;
    }
    // Holds the certificate, its key, the settings and the output of the runs, and is removed when
    // main returns. The databases go to Carpeta instead, so they survive for the next invocation.
    QTemporaryDir tmp;
    int salida = 0;
    try {
        // A throw-away certificate for 127.0.0.1, which the clients take as their authority.
        const QString cert = tmp.filePath(QStringLiteral("servidor.pem"));
        const QString clave = tmp.filePath(QStringLiteral("servidor.key"));
        correrOFallar(QStringLiteral("openssl"), QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), clave,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=localhost"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        const QString configuracion = tmp.filePath(QStringLiteral("Textos.ini"));
        QFile f(configuracion);
        if (!f.open(QIODevice::WriteOnly) || f.write(QStringLiteral("[Red]\nCertificadoCA=%1\nPlazoSegundos=600\n").arg(cert).toUtf8()) < 0)
            Fallar(QStringLiteral("No se puede escribir %1").arg(configuracion));
        // write may leave the text in the buffer; closing puts it in the file before the child
        // processes open it.
        f.close();

        struct TBase
        {
            // Bd is a file path or a connection string, and an empty EsquemaPg marks SQLite, the
            // convention medirBase and olvidarFallos rely on.
            QString Motor, Bd, EsquemaPg;
        };
        std::vector<TBase> bases;
        // The size is part of the name, as in bench-1000000.db, so runs with different
        // --movimientos do not share a file.
        const QString sqlite = QDir(o.Carpeta).filePath(QStringLiteral("bench-%1.db").arg(o.Movimientos));
        std::printf("Preparando %s ...\n", qPrintable(sqlite));
        std::fflush(stdout);
        PrepararBaseSqlite(sqlite, o.Movimientos, false, false);
        bases.push_back({QStringLiteral("SQLite"), sqlite, {}});
        if (!o.Pg.isEmpty()) {
            PrepararPg(o.Pg, o.Movimientos, false);
            bases.push_back({QStringLiteral("PostgreSQL"), o.Pg, EsquemaPg(o.Movimientos)});
        }
        for (const TBase &b : bases) {
            // Caught for each database, so a failure on SQLite does not keep PostgreSQL from being
            // measured; salida stays at 2 whatever the next one gives.
            try {
                medirBase(b.Motor, b.Bd, b.EsquemaPg, o, tmp.path(), cert, clave, configuracion);
            } catch (const std::exception &e) {
                salida = 2;
                std::printf("FALLA en %s, sin resultado: %s\n", qPrintable(b.Motor), e.what());
            }
        }
    } catch (const std::exception &e) {
        std::printf("FALLA, sin resultado: %s\n", e.what());
        salida = 2;
    }
    std::printf("\n%s\n", salida == 0 ? "Todas las corridas funcionan y dan el mismo plano." : "Alguna corrida falló: no hay figura de ella.");
    return salida;
}
