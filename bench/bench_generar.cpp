// Flat-file generation against the bare grouped query, on one SQLite database.
//   bench_generar [MOVIMIENTOS] [CARPETA]
// Builds MOVIMIENTOS movements (1,000,000 by default) for one date, times the
// grouped query alone (executed and every value read), then a whole
// `cnmpncor generar` as a child process, and reports their ratio and the
// generation's peak resident memory.

#include "db/bdesquema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr int Grupos = 300000; // distinct accounting lines the movements fall into
// An odd count, so the median is the middle run: with 3 runs, the second fastest.
constexpr int Repeticiones = 3;

// Sorts its own copy, so the caller's order is kept. The list must not be empty; an even count
// would give the upper of the two middle values.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Failure ends the whole program with status 2, so callers carry on without checking.
void ejecutar(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        std::exit(2);
    }
}

// N runs from 0 to movimientos - 1. The multiplier shares no factor with Grupos, so any 300000
// consecutive N give each K once, and a million movements put 3 or 4 in each line. K = 5000 gives
// account 510553 (5000 % 97 = 53), centre CC1 (51 % 50) and third party 800000001 (5000 / 4850 =
// 1). Since 97 * 50 * 62 = 300700 exceeds Grupos, no two K share all three. The doubled percent
// signs become single before arg fills in the numbers.
void llenar(QSqlDatabase &db, qint64 movimientos)
{
    TBdEsquema::Crear(db);
    QSqlQuery q(db);
    // k picks the line; its mixed-radix digits give account, cost centre and third party.
    ejecutar(q, QStringLiteral(
                    "WITH RECURSIVE S(N) AS (SELECT 0 UNION ALL SELECT N + 1 FROM S WHERE N < %1), "
                    "K(N, K) AS (SELECT N, (N * 2654435761) %% %2 FROM S) "
                    "INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CONT, COD_IPRO, CAM_RELA, COD_CONC, COD_CUEN, TIP_CONT, "
                    "CCO_RELA, TIP_REGI, VAL_TRAN, NAT_TRAN, COD_CCOS, COD_TERC, NRO_DOCU, FEC_DOCU, EST_MOVI, OBS_ERVA) "
                    "SELECT 1, '2022-03-31 00:00:00', 1, 1, 'EMP' || (N %% 5000), N %% 300, '5105' || (K %% 97), "
                    "CASE WHEN K %% 3 = 0 THEN 'P' ELSE 'N' END, 'CC' || (K / 97 %% 50), 'NM', 1 + (N %% 100000) / 100.0, "
                    "CASE WHEN K %% 2 = 0 THEN 'D' ELSE 'C' END, K %% 50, 800000000 + (K / 4850 %% 62), "
                    "CASE WHEN K %% 5 = 0 THEN NULL ELSE 'NQ' || (K %% 7) END, '2022-03-31 00:00:00', 'A', "
                    "'NOMINA MARZO ' || (K %% 11) FROM K")
                    .replace(QStringLiteral("%%"), QStringLiteral("%"))
                    .arg(movimientos - 1)
                    .arg(Grupos));
}

double consultaAgrupada(QSqlDatabase &db, qint64 &lineas)
{
    // The clock covers preparing, executing and reading, so the figure is the full cost of getting
    // the rows into this process.
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    // Set before exec, so the driver need not keep rows already passed, which would add memory and
    // time to the measure.
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, TIP_CONT, OBS_ERVA, SUM(VAL_TRAN) AS VAL_TRAN\n"
                             " FROM NM_NCMOV\nWHERE FEC_PROC = ?\n"
                             " GROUP BY TIP_CONT, COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, OBS_ERVA\n"
                             " ORDER BY TIP_CONT, COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, OBS_ERVA\n"));
    // The same text that llenar stores in FEC_PROC, so each generated movement matches.
    q.addBindValue(QStringLiteral("2022-03-31 00:00:00"));
    if (!q.exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        std::exit(2);
    }
    lineas = 0;
    qint64 suma = 0;
    while (q.next()) {
        // All eight columns are converted to text and their lengths added up, so the reading is
        // really done. A null document counts as 0 characters.
        for (int j = 0; j < 8; ++j)
            suma += q.value(j).toString().size();
        ++lineas;
    }
    // Taken before the print below, which stays out of the time.
    const double s = double(t.nsecsElapsed()) / 1e9;
    std::fprintf(stderr, "(%lld caracteres leídos)\n", static_cast<long long>(suma));
    return s;
}

// Runs the program to its end; returns seconds and the child's peak resident memory in MiB.
double correr(const QStringList &args, double &picoMiB, int &estado)
{
    QList<QByteArray> bytes;
    for (const QString &a : args)
        bytes << a.toLocal8Bit();
    // argv holds bare pointers into the arrays of bytes, which must therefore live until the
    // spawn. posix_spawn needs the closing null pointer to find the end.
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    // argv[0] is used as a path as it stands; posix_spawn does not search PATH.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(2);
    }
    int st = 0;
    struct rusage uso = {};
    // wait4 returns the usage of this one child, so a larger earlier run does not hide its peak.
    wait4(pid, &st, 0, &uso);
    const double s = double(t.nsecsElapsed()) / 1e9;
    // Linux gives ru_maxrss in KiB: 204800 becomes 200 MiB.
    picoMiB = double(uso.ru_maxrss) / 1024.0;
    // A child ended by a signal has no exit code and is reported as -1.
    estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 movimientos = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1000000;
    QTemporaryDir temporal;
    // Without a folder argument the database lives in a temporary one, deleted at the end. With
    // one, the database stays and a later run of the same size skips the filling.
    const QString carpeta = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporal.path();
    QDir().mkpath(carpeta);
    const QString archivoBd = QDir(carpeta).filePath(QStringLiteral("bench-%1.db").arg(movimientos));
    const QString plano = QDir(carpeta).filePath(QStringLiteral("bench.txt"));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        // Asked before open, because SQLite creates a file that does not exist.
        const bool nueva = !QFileInfo::exists(archivoBd);
        db.setDatabaseName(archivoBd);
        if (!db.open())
            return 2;
        if (nueva) {
            std::printf("Creando %lld movimientos en %s ...\n", static_cast<long long>(movimientos), qPrintable(archivoBd));
            llenar(db, movimientos);
        }
        // Each figure is the median of Repeticiones runs, after one run that warms the page cache.
        qint64 lineas = 0;
        consultaAgrupada(db, lineas);
        std::vector<double> consultas, generaciones;
        double pico = 0;
        int estado = 0;
        // Query and generation alternate, so a slow spell of the machine tends to touch both
        // figures and not just one side of the ratio.
        for (int i = 0; i < Repeticiones; ++i) {
            consultas.push_back(consultaAgrupada(db, lineas));
            double picoCorrida = 0;
            generaciones.push_back(correr({QStringLiteral(CNM_CNMPNCOR), QStringLiteral("generar"), QStringLiteral("--bd"), archivoBd,
                                           QStringLiteral("--fecha"), QStringLiteral("31/03/2022"), QStringLiteral("--contabilidad"),
                                           QStringLiteral("7"), QStringLiteral("--archivo"), plano},
                                          picoCorrida, estado));
            // The peak is the highest of the runs, not their median, while estado keeps the last
            // run's exit code.
            pico = std::max(pico, picoCorrida);
        }
        db.close();
        const double consulta = mediana(consultas);
        const double generar = mediana(generaciones);
        std::printf("Consulta agrupada sola: %.3f s (%lld líneas)\n", consulta, static_cast<long long>(lineas));
        std::printf("cnmpncor generar:       %.3f s (salida %d, %lld bytes)\n", generar, estado,
                    static_cast<long long>(QFileInfo(plano).size()));
        // A query of 2.0 s and a generation of 2.4 s give 1.20, which meets the goal. The verdicts
        // are printed and do not change the exit status.
        const double razon = generar / consulta;
        std::printf("Razón generar / consulta: %.2f (meta <= 1.25) %s\n", razon, razon <= 1.25 ? "CUMPLE" : "NO CUMPLE");
        std::printf("Memoria pico de generar: %.1f MiB (meta < 200) %s\n", pico, pico < 200 ? "CUMPLE" : "NO CUMPLE");
    }
    // The inner block has ended and destroyed db by now; removeDatabase expects no live handle to
    // the connection.
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return 0;
}
