// N clients at once (16 by default), each generating the flat file of a date of many
// movements: first each as the batch over the database itself, then each through one
// cnmpncor-servidor over the same SQLite file. Reports, for both, the throughput (runs per
// second), the run time at the 50th and 99th percentile, and the server's peak resident
// memory. Exits 1 when a run fails or a file through the server differs from the one made
// in process.
//   bench_red [clientes] [rondas] [movimientos]   (16, 2, 20000 by default)

#include "common/pkiprueba.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Prepares a temporary folder with settings, a demo database and one user per client, then passes
// two sets of arguments through the same measuring loop. medir starts child processes and fills a
// TResultado. percentil needs that result's times sorted, which medir does before returning. The
// database, users and movements must exist before the first measurement, and the server starts
// only once the in-process runs are over, so the two loads never overlap. Both measurements leave
// their files in the shared folder, where main compares them at the end.
struct TResultado
{
    // Seconds of each finished run, failed ones included, in ascending order once medir returns.
    std::vector<double> Segundos;
    // Wall time of all the rounds together, not the sum of Segundos: 16 runs of 1 s side by side
    // add about 1 s here, and throughput is the number of runs divided by it.
    double Total = 0;
    int Fallos = 0;
};

// Every child gets this environment, server and clients alike. It extends the caller's own, so
// PATH and library paths survive, and it points the work and settings paths into the temporary
// folder. The password here must equal the one main writes when it creates the users, or the
// network runs can't sign in.
QProcessEnvironment entorno(const QTemporaryDir &carpeta)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUELMA_WRK"), carpeta.filePath(QStringLiteral("wrk")));
    env.insert(QStringLiteral("QUELMA_CONFIG"), carpeta.filePath(QStringLiteral("Textos.ini")));
    env.insert(QStringLiteral("CNMPNCOR_CLAVE"), QStringLiteral("clave-de-banco-1"));
    return env;
}

// Runs one preparation step to its end, which is what keeps the steps in order. On a failed exit
// it prints the child's error output and returns false, and main then stops.
bool correr(const QTemporaryDir &carpeta, const char *exe, const QStringList &args, const QByteArray &entrada = {})
{
    QProcess p;
    p.setProcessEnvironment(entorno(carpeta));
    p.start(QString::fromUtf8(exe), args);
    p.write(entrada);
    // Closing the channel gives the child end of file, so one that reads its input to the end
    // doesn't wait for more.
    p.closeWriteChannel();
    p.waitForFinished(600000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s: %s\n", exe, qPrintable(args.join(u' ')), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

/// pInClientes runs at once, pInRondas times; the arguments of run k come from pArgs(k).
TResultado medir(const QTemporaryDir &carpeta, int pInClientes, int pInRondas, const std::function<QStringList(int)> &pArgs)
{
    TResultado r;
    QElapsedTimer total;
    total.start();
    for (int ronda = 0; ronda < pInRondas; ++ronda) {
        std::vector<std::unique_ptr<QProcess>> hijos;
        // The braces still select the count constructor, since a QElapsedTimer can't be made from
        // a size_t: 16 clients give 16 clocks, not a list of one.
        std::vector<QElapsedTimer> relojes{size_t(pInClientes)};
        for (int k = 0; k < pInClientes; ++k) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(entorno(carpeta));
            // The clock starts before the process does, so launch and program start-up are part of
            // the run time. All the children are started before the first wait, which is what
            // makes them run at once.
            relojes[size_t(k)].start();
            p->start(QStringLiteral(CNM_CNMPNCOR), pArgs(k));
            hijos.push_back(std::move(p));
        }
        std::vector<bool> listo(size_t(pInClientes), false);
        // Polls the children in turn, up to 5 ms each, so that one slow run doesn't hide the end
        // of the others. listo keeps a finished child from being counted twice, and pendientes
        // ends the round; the next round starts only when it reaches 0.
        for (int pendientes = pInClientes; pendientes > 0;) {
            for (int k = 0; k < pInClientes; ++k) {
                if (listo[size_t(k)] || !hijos[size_t(k)]->waitForFinished(5))
                    continue;
                listo[size_t(k)] = true;
                --pendientes;
                // The time is stored before the exit status is examined, so a failed run counts in
                // the percentiles and in the throughput as well as in Fallos.
                r.Segundos.push_back(double(relojes[size_t(k)].nsecsElapsed()) / 1e9);
                if (hijos[size_t(k)]->exitStatus() != QProcess::NormalExit || hijos[size_t(k)]->exitCode() != 0) {
                    ++r.Fallos;
                    std::fprintf(stderr, "corrida fallida (estado %d): %s%s\n", hijos[size_t(k)]->exitCode(),
                                 hijos[size_t(k)]->readAllStandardOutput().right(400).constData(),
                                 hijos[size_t(k)]->readAllStandardError().constData());
                }
            }
        }
    }
    r.Total = double(total.nsecsElapsed()) / 1e9;
    std::sort(r.Segundos.begin(), r.Segundos.end());
    return r;
}

double percentil(const std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Reads the kernel's high-water mark of resident memory from /proc, so a peak that has already
// passed still counts. Returns -1 when the file can't be opened or has no such line.
long residenteMaximoKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression hwm(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    const auto m = hwm.match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

// A file that can't be opened reads as empty, which is why main tests for emptiness besides
// comparing.
QByteArray contenido(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int clientes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
    const int rondas = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    // At least 2, because movements go in pairs; the date balances only with an even number.
    const int movimientos = argc > 3 ? std::max(2, std::atoi(argv[3])) : 20000;

    QTemporaryDir carpeta;
    prueba::PkiDePrueba pki;
    if (!pki.Lista()) {
        std::fprintf(stderr, "%s\n", qPrintable(pki.Error()));
        return 1;
    }
    QFile ini(carpeta.filePath(QStringLiteral("Textos.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    // The children find this file through QUELMA_CONFIG. It names the test authority that belongs
    // to the certificate given to the server below.
    ini.write(QStringLiteral("[Red]\nCertificadoCA=%1\nPlazoSegundos=300\n").arg(pki.Ca()).toUtf8());
    ini.close();
    const QString bd = carpeta.filePath(QStringLiteral("banco.db"));
    if (!correr(carpeta, CNM_CNMPNCOR, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, bd}))
        return 1;
    // A user per client: sign-ins of one user at once count as failures until each one's password is checked.
    for (int k = 0; k < clientes; ++k)
        if (!correr(carpeta, CNM_SERVIDOR,
                    {u"usuario"_qs, u"crear"_qs, u"--bd"_qs, bd, u"--usuario"_qs, QStringLiteral("banco%1").arg(k), u"--empresas"_qs, u"1"_qs},
                    "clave-de-banco-1\n"))
            return 1;
    {
        // Pairs of a debit and a credit of one account each: the date balances, one line per movement.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("banco"));
        // Rows 1 and 2 become a credit and a debit of 101 on account 51051, rows 3 and 4 the same
        // with 102 on 51052, and so on. The recursive query makes them all in a single statement.
        // The enclosing block destroys q and db before removeDatabase, which needs the connection
        // to be out of use.
        db.setDatabaseName(bd);
        QSqlQuery q(db);
        if (!db.open()
            || !q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                      "INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) "
                                      "SELECT 1, '2023-05-31 00:00:00', '5105' || ((i + 1) / 2), 'N', CASE i % 2 WHEN 0 THEN 'D' ELSE 'C' END, "
                                      "100 + (i + 1) / 2, 'NOMINA MAYO' FROM n")
                           .arg(movimientos))) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return 1;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("banco"));

    // The name depends on the kind and the client but not on the round, so each round overwrites
    // the files of the one before and the final comparison sees the last round's.
    const auto plano = [&](const char *tipo, int k) { return carpeta.filePath(QStringLiteral("%1-%2.txt").arg(QString::fromLatin1(tipo)).arg(k)); };
    // Every run exports the same date again, each with the same work.
    const QStringList comun{u"generar"_qs, u"--fecha"_qs, u"31/05/2023"_qs, u"--contabilidad"_qs, u"7"_qs, u"--reexportar"_qs};
    const TResultado local = medir(carpeta, clientes, rondas, [&](int k) { return comun + QStringList{u"--bd"_qs, bd, u"--archivo"_qs, plano("local", k)}; });

    QProcess servidor;
    servidor.setProcessEnvironment(entorno(carpeta));
    servidor.setProcessChannelMode(QProcess::SeparateChannels);
    // Nobody reads the server's error output while medir runs; sent to a pipe, it could fill it
    // and block the server.
    servidor.setStandardErrorFile(QProcess::nullDevice());
    // Port 0 lets the system choose a free port, so the real address has to be read from the
    // server's output. With 40 clients the limits passed are 16 for --conexiones and 160 for
    // --max-flujos.
    servidor.start(QStringLiteral(CNM_SERVIDOR), {u"--bd"_qs, bd, u"--escuchar"_qs, u"127.0.0.1:0"_qs, u"--certificado"_qs, pki.Certificado(),
                                                  u"--clave-privada"_qs, pki.Clave(), u"--conexiones"_qs, QString::number(std::min(clientes, 16)),
                                                  u"--max-flujos"_qs, QString::number(clientes * 4)});
    QString direccion;
    // Waits up to 300 times 100 ms, about 30 s, and stops sooner if the server exits.
    for (int i = 0; i < 300 && direccion.isEmpty() && servidor.state() != QProcess::NotRunning; ++i) {
        servidor.waitForReadyRead(100);
        const auto m = QRegularExpression(QStringLiteral("Escuchando en (\\S+)")).match(QString::fromUtf8(servidor.readAllStandardOutput()));
        if (m.hasMatch())
            direccion = m.captured(1);
    }
    if (direccion.isEmpty()) {
        std::fprintf(stderr, "el servidor no arrancó\n");
        return 1;
    }
    const TResultado red = medir(carpeta, clientes, rondas, [&](int k) {
        return comun + QStringList{u"--servidor"_qs, direccion, u"--usuario"_qs, QStringLiteral("banco%1").arg(k), u"--archivo"_qs, plano("red", k)};
    });
    // Must be read while the server lives: its /proc entry goes away with the process.
    const long rss = residenteMaximoKb(servidor.processId());
    servidor.terminate();
    servidor.waitForFinished(20000);

    // The in-process file of client 0 is the reference for all the network files. A client adds at
    // most 1, either because its network file differs or because its own in-process file is empty;
    // without the second test, two missing files would pass as equal.
    int distintos = 0;
    for (int k = 0; k < clientes; ++k)
        distintos += contenido(plano("red", k)) != contenido(plano("local", 0)) || contenido(plano("local", k)).isEmpty();

    std::printf("bench_red: %d clientes a la vez, %d rondas, %d movimientos (%d líneas por plano)\n", clientes, rondas, movimientos,
                int(contenido(plano("local", 0)).count('\n')));
    std::printf("%-12s %12s %10s %10s %12s\n", "", "corridas/s", "p50 (s)", "p99 (s)", "fallidas");
    for (const auto &[nombre, r] : {std::pair{"en proceso", &local}, std::pair{"por la red", &red}})
        std::printf("%-12s %12.2f %10.3f %10.3f %12d\n", nombre, double(r->Segundos.size()) / r->Total, percentil(r->Segundos, 0.5),
                    percentil(r->Segundos, 0.99), r->Fallos);
    std::printf("memoria residente máxima del servidor: %.1f MiB\n", double(rss) / 1024.0);
    if (distintos > 0)
        std::printf("%d planos por la red difieren del hecho en proceso\n", distintos);
    return local.Fallos + red.Fallos + distintos == 0 ? 0 : 1;
}
