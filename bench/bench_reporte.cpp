// The error report laid out and written as a PDF: many short entries, and one
// very long entry (a session's messages in one row, a paragraph of words with no
// line break, a text with no blank). Each case runs in a child of its own, so its
// peak resident memory (wait4's ru_maxrss) is its own. Exit status: 0 every target
// is met, 1 some target is not, 2 a case failed or the command line is wrong.
//   bench_reporte [--entradas N] [--caracteres N]   (100,000 and 400,000 by default)

#include "db/demo/bddemo.h"
#include "library/rpterrores.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The program plays two parts. Without --caso, main goes through the table of cases and Medir
// starts this same executable again for each one, with --caso added. That child goes through
// main's same option parsing into Caso, which builds the report, times it and prints four numbers.
// Medir reads them from a pipe, collects the child's memory use, and main sets both against the
// targets. The order of those four numbers is the contract between Caso and Medir.
extern char **environ;

namespace {

const char *const Uso = "Uso: bench_reporte [--entradas N] [--caracteres N]\n"
                        "  --entradas N     entradas cortas del caso de muchas (por omisión 100000)\n"
                        "  --caracteres N   caracteres de la entrada larga (por omisión 400000)\n";

// Targets, seconds and MB (10^6 bytes).
constexpr double MetaEntradasS = 5;
constexpr double MetaEntradasMB = 200;
// Shared by the three cases with one long entry, which have no memory target.
constexpr double MetaLargaS = 1;

// Everything here is constant, the moment included, so each run lays out the same heading and only
// the errors vary with the case.
TDatosRptErrores Datos()
{
    TDatosRptErrores d;
    d.NomEmpr = QStringLiteral("CORVENA");
    d.NitEmpr = QStringLiteral("900123456");
    d.BmpRepo = TBdDemo::Logo();
    d.TituloReporte = QStringLiteral("Nómina - Plano Contable CORVENA");
    d.RptDefinicion = QStringLiteral("Reporte de errores.");
    d.NomProg = QStringLiteral("QNmPncor");
    d.CodUsua = QStringLiteral("ADMIN");
    d.Momento = QDateTime(QDate(2022, 3, 31), QTime(14, 5, 9));
    return d;
}

// The remainders repeat codes, accounts and concepts, but the employee number grows with i, so no
// two messages are equal. For i = 1000 the numbers are 5100, 510500, 120 and 79001000.
QString Mensaje(int i)
{
    return QStringLiteral("<b>%1:</b>  La cuenta %2 del concepto %3 no tiene centro de costo para el empleado %4")
        .arg(5000 + i % 900)
        .arg(510500 + i % 1000)
        .arg(100 + i % 70)
        .arg(79000000 + i);
}

/// Runs one case in this process and prints its figures on one line.
int Caso(const QString &pCaso, int pEntradas, int pCaracteres, int argc, char **argv)
{
    // Set before the QGuiApplication is built, since its constructor loads the platform plugin;
    // this one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TDatosRptErrores d = Datos();
    if (pCaso == u"entradas") {
        for (int i = 0; i < pEntradas; ++i)
            d.Errores << Mensaje(i);
    } else {
        QString larga;
        // The loop below stops only after reaching pCaracteres, so it can pass it by part of a
        // piece. The extra 200 holds that excess without growing the string again.
        larga.reserve(pCaracteres + 200);
        for (int i = 0; larga.size() < pCaracteres; ++i) {
            if (pCaso == u"renglones") {
                // The break goes between messages, so the entry doesn't start with an empty line.
                if (i > 0)
                    larga += QStringLiteral("\r\n");
                larga += Mensaje(i);
            } else if (pCaso == u"parrafo") {
                larga += QStringLiteral("cuenta%1 sin centro de costo ").arg(i);
            } else {
                // Each piece is eight hexadecimal digits padded with zeros, so no blank ever
                // appears: i = 0 gives 00000000 and i = 1 gives 9e3779b1. The constants are
                // unsigned, so the product wraps around instead of overflowing. 400,000 characters
                // take 50,000 pieces.
                larga += QStringLiteral("%1").arg(i * 2654435761u % 4294967291u, 8, 16, QChar(u'0'));
            }
        }
        // Cuts the excess so that the entry has exactly the length asked for, whatever the size of
        // its pieces.
        larga.truncate(pCaracteres);
        d.ErroresBd << larga;
    }
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("reporte.pdf"));
    TRptErrores rpt;
    QElapsedTimer reloj;
    // Building the text and the folder stays outside the clock. Layout and PDF writing are timed
    // apart, in the order they depend on each other.
    reloj.start();
    rpt.Preparar(d);
    const double preparar = reloj.nsecsElapsed() / 1e9;
    reloj.restart();
    rpt.ExportarPdf(ruta);
    const double pdf = reloj.nsecsElapsed() / 1e9;
    // Medir reads this line with the same four conversions; a change of order or type has to be
    // made in both places.
    std::printf("%.3f %.3f %lld %lld\n", preparar, pdf, static_cast<long long>(rpt.Paginas().size()),
                static_cast<long long>(QFileInfo(ruta).size()));
    return 0;
}

struct TFigura
{
    // Stays false on every early return of Medir, so figures left at zero aren't taken for a
    // measurement.
    bool Bien = false;
    double Preparar = 0, Pdf = 0;
    long long Paginas = 0, Bytes = 0;
    double PicoMB = 0;
};

/// The case in a child of its own: its figures and its peak resident memory.
TFigura Medir(const char *pCaso, int pEntradas, int pCaracteres)
{
    TFigura f;
    int tubo[2];
    if (pipe(tubo) != 0)
        return f;
    // args keeps pointers into these two strings, so they must live until the child has been
    // started.
    const std::string entradas = std::to_string(pEntradas), caracteres = std::to_string(pCaracteres);
    std::vector<char *> args = {const_cast<char *>("bench_reporte"), const_cast<char *>("--caso"), const_cast<char *>(pCaso),
                                const_cast<char *>("--entradas"), const_cast<char *>(entradas.c_str()),
                                const_cast<char *>("--caracteres"), const_cast<char *>(caracteres.c_str()), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // In the child, standard output becomes the write end of the pipe, and the read end, which
    // only the parent uses, is closed.
    posix_spawn_file_actions_adddup2(&fa, tubo[1], 1);
    posix_spawn_file_actions_addclose(&fa, tubo[0]);
    pid_t pid = 0;
    // /proc/self/exe is this very program, wherever it was started from. posix_spawn returns the
    // error number itself, hence strerror(e) and not errno.
    const int e = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to drop its copy of the write end: while it stays open, read never reports
    // end of file and the loop below wouldn't finish.
    close(tubo[1]);
    if (e != 0) {
        std::fprintf(stderr, "no se pudo lanzar el caso %s: %s\n", pCaso, std::strerror(e));
        close(tubo[0]);
        return f;
    }
    std::string salida;
    char buf[256];
    // Reads to end of file before waiting for the child, so the child can't block on a full pipe
    // while the parent waits for it. A read interrupted by a signal is repeated.
    for (ssize_t n; (n = read(tubo[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        salida.append(buf, size_t(n));
    }
    close(tubo[0]);
    int estado = 0;
    rusage uso{};
    while (wait4(pid, &estado, 0, &uso) < 0 && errno == EINTR) {
    }
    // A peak of 100,000 KiB gives 102.4 MB.
    f.PicoMB = uso.ru_maxrss * 1024.0 / 1e6; // ru_maxrss is in KiB
    // The exit code has a meaning only if the child ended by itself, so that is tested first. A
    // clean exit with fewer than four numbers is still a failure.
    f.Bien = WIFEXITED(estado) && WEXITSTATUS(estado) == 0 &&
             std::sscanf(salida.c_str(), "%lf %lf %lld %lld", &f.Preparar, &f.Pdf, &f.Paginas, &f.Bytes) == 4;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    int entradas = 100000, caracteres = 400000;
    QString caso;
    for (int i = 1; i < argc; ++i) {
        const QString o = QString::fromLocal8Bit(argv[i]);
        // An option at the end of the line without its value falls through to the usage message.
        const bool hayValor = i + 1 < argc;
        if (o == u"--entradas" && hayValor)
            entradas = std::atoi(argv[++i]);
        else if (o == u"--caracteres" && hayValor)
            caracteres = std::atoi(argv[++i]);
        else if (o == u"--caso" && hayValor)
            caso = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fputs(Uso, stderr);
            return 2;
        }
    }
    // Also catches values that aren't numbers, which atoi turns into 0.
    if (entradas < 1 || caracteres < 1) {
        std::fputs(Uso, stderr);
        return 2;
    }
    // Only the children started by Medir are meant to come this way; the usage text leaves --caso
    // out.
    if (!caso.isEmpty())
        return Caso(caso, entradas, caracteres, argc, argv);

    struct TCaso
    {
        const char *nombre;
        std::string titulo;
        double metaS, metaMB; // 0: none
    };
    const std::vector<TCaso> casos = {
        {"entradas", std::to_string(entradas) + " entradas cortas", MetaEntradasS, MetaEntradasMB},
        {"renglones", "una entrada de " + std::to_string(caracteres) + " caracteres en renglones", MetaLargaS, 0},
        {"parrafo", "una entrada de " + std::to_string(caracteres) + " caracteres sin saltos", MetaLargaS, 0},
        {"palabra", "una entrada de " + std::to_string(caracteres) + " caracteres sin espacios", MetaLargaS, 0},
    };
    bool fallo = false, cumple = true;
    std::printf("%-52s %9s %9s %9s %8s %10s %9s\n", "caso", "preparar", "pdf", "total", "páginas", "bytes", "pico MB");
    for (const TCaso &c : casos) {
        const TFigura f = Medir(c.nombre, entradas, caracteres);
        // A failed case doesn't stop the rest, but it decides the exit status: 2 wins over a
        // missed target.
        if (!f.Bien) {
            std::printf("%-52s FALLA\n", c.titulo.c_str());
            fallo = true;
            continue;
        }
        const double total = f.Preparar + f.Pdf;
        // Both limits are strict, and the time is the sum of layout and PDF: 0.4 s and 0.6 s
        // together miss a target of 1 s.
        const bool bien = total < c.metaS && (c.metaMB == 0 || f.PicoMB < c.metaMB);
        cumple = cumple && bien;
        std::printf("%-52s %8.3fs %8.3fs %8.3fs %8lld %10lld %9.1f  %s (< %.0f s%s)\n", c.titulo.c_str(), f.Preparar, f.Pdf, total,
                    f.Paginas, f.Bytes, f.PicoMB, bien ? "CUMPLE" : "NO CUMPLE", c.metaS,
                    c.metaMB > 0 ? (", < " + std::to_string(int(c.metaMB)) + " MB").c_str() : "");
    }
    return fallo ? 2 : cumple ? 0 : 1;
}
