/*
 * Runs a program as a child on a pseudo-terminal and measures its time, memory and output,
 * optionally interrupting it with SIGINT. Correr prepares the child's descriptors, signals and
 * environment, starts it, and closes its own copy of the child's side of the terminal. One loop
 * then reads the output, samples the memory peak, sends the signal when it is due and enforces the
 * time limits. It ends when the terminal hangs up or a limit passes, and only then is the child
 * waited for and the result filled in.
 */
#include "corridahija.h"

#include "falla.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// POSIX leaves this declaration to the program.
extern char **environ;

namespace bench {

namespace {

using Reloj = std::chrono::steady_clock;

double segundosDesde(Reloj::time_point t0, Reloj::time_point t1 = Reloj::now())
{
    return std::chrono::duration<double>(t1 - t0).count();
}

// Bytes of output kept, the latest ones. The mark is searched for within them, so it has to be
// found before later output pushes it out.
constexpr qsizetype SalidaGuardada = 65536;

/// A pseudo-terminal of 120 columns: the parent's side and the child's.
struct TSeudoterminal
{
    int Maestro = -1;
    int Esclavo = -1;

    TSeudoterminal()
    {
        // Close-on-exec keeps both descriptors out of the child, which receives the terminal only
        // as the duplicates made for its standard streams; those do not carry the flag.
        Maestro = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (Maestro < 0 || grantpt(Maestro) != 0 || unlockpt(Maestro) != 0)
            Fallar(QStringLiteral("No se puede abrir un seudoterminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        Esclavo = ::open(ptsname(Maestro), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (Esclavo < 0)
            Fallar(QStringLiteral("No se puede abrir el lado del hijo del seudoterminal."));
        // A new pseudo-terminal reports a size of zero, so a program that fits its lines to the
        // width needs one set before it starts.
        winsize w{};
        w.ws_col = 120;
        w.ws_row = 40;
        ::ioctl(Esclavo, TIOCSWINSZ, &w);
    }
    ~TSeudoterminal()
    {
        CerrarEsclavo();
        if (Maestro >= 0)
            ::close(Maestro);
    }
    // May be called twice: Correr closes this side early, and the -1 makes the destructor's call
    // do nothing.
    void CerrarEsclavo()
    {
        if (Esclavo >= 0)
            ::close(Esclavo);
        Esclavo = -1;
    }
    TSeudoterminal(const TSeudoterminal &) = delete;
    TSeudoterminal &operator=(const TSeudoterminal &) = delete;
};

// The line a terminal shows after this output: the text after the last carriage return or line
// feed that has any, without the erase-to-end sequence.
QString ultimaLinea(QByteArray pSalida)
{
    // The search goes backwards through lines and then through the pieces between carriage
    // returns, skipping blank ones: "10%\r20%\r" gives "20%".
    pSalida.replace("\x1b[K", "");
    const QList<QByteArray> partes = pSalida.split('\n');
    for (auto l = partes.crbegin(); l != partes.crend(); ++l) {
        const QList<QByteArray> trozos = l->split('\r');
        for (auto t = trozos.crbegin(); t != trozos.crend(); ++t)
            if (!t->trimmed().isEmpty())
                return QString::fromUtf8(t->trimmed());
    }
    return {};
}

} // namespace

QString TCorrida::ComoTermino() const
{
    // The signal is looked at first because Estado is only -1 when a signal ended the child.
    return Senal ? QStringLiteral("terminó por la señal %1").arg(Senal) : QStringLiteral("salió con %1").arg(Estado);
}

QString TCorrida::Cola() const
{
    // The last 2000 bytes, with the CR LF that the terminal writes for each line feed turned back
    // into a line feed.
    QString s = QString::fromLocal8Bit(Salida.right(2000));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

namespace {

// VmHWM of /proc/PID/status, in KiB; 0 when it cannot be read (the process has ended).
qint64 picoDe(const QByteArray &pEstado)
{
    FILE *f = std::fopen(pEstado.constData(), "r");
    if (!f)
        return 0;
    char linea[256];
    qint64 r = 0;
    while (std::fgets(linea, sizeof linea, f))
        if (std::strncmp(linea, "VmHWM:", 6) == 0) {
            // The number is followed by its unit; atoll skips the blanks before it and stops at
            // the letters.
            r = std::atoll(linea + 6);
            break;
        }
    std::fclose(f);
    return r;
}

} // namespace

TCorrida Correr(const QStringList &pArgumentos, double pSenalA, const QByteArrayList &pEntorno, const QByteArray &pMarca,
                const QString &pStSalida)
{
    TSeudoterminal terminal;

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    const QByteArray salida = pStSalida.toLocal8Bit();
    // With an output file, only standard error reaches the terminal, so Salida, PrimeraSalida and
    // the search for the mark see nothing of standard output.
    if (salida.isEmpty())
        posix_spawn_file_actions_adddup2(&acciones, terminal.Esclavo, 1);
    else
        posix_spawn_file_actions_addopen(&acciones, 1, salida.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&acciones, terminal.Esclavo, 2);
    // SIGINT as a shell leaves it for a program it starts, whatever ours is.
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGINT);
    posix_spawnattr_setsigdefault(&atributos, &senales);
    // The mask also passes to the child through exec: a SIGINT blocked here would stay blocked
    // there and the stop would never arrive.
    sigemptyset(&senales);
    posix_spawnattr_setsigmask(&atributos, &senales);
    // Without these flags posix_spawn ignores both signal sets.
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // Owns the bytes that argv points to, so it must not change or go away before the child is
    // started.
    QByteArrayList argumentos;
    for (const QString &a : pArgumentos)
        argumentos << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : argumentos)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QByteArrayList agregadas = pEntorno;
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    for (QByteArray &e : agregadas)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    TCorrida c;
    pid_t pid = 0;
    const auto t0 = Reloj::now();
    // The first argument is the program's path, with no search in PATH, so pArgumentos cannot be
    // empty. The error comes as the return value, not in errno.
    const int rc = posix_spawn(&pid, argv[0], &acciones, &atributos, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    // Only the child holds its side now: the terminal hangs up when the child has ended.
    terminal.CerrarEsclavo();
    if (rc != 0)
        Fallar(QStringLiteral("No se puede iniciar %1: %2").arg(pArgumentos.value(0), QString::fromLocal8Bit(std::strerror(rc))));

    bool abierto = true;
    bool senalEnviada = false;
    Reloj::time_point tSenal;
    char buf[65536];
    // The child's own peak, read while it runs: the ru_maxrss that wait4 gives keeps, across the
    // exec, that of the memory it was spawned from, which is ours.
    qint64 picoKiB = 0;
    const QByteArray estado = "/proc/" + QByteArray::number(pid) + "/status";
    while (abierto) {
        picoKiB = std::max(picoKiB, picoDe(estado));
        int espera = 10;
        // Waits at most 10 ms so that the memory peak is sampled often, and less when the signal
        // is near: with 3.5 ms left it waits 4. Once the time has passed it does not wait at all.
        if (pSenalA >= 0 && !senalEnviada)
            espera = std::clamp(int(std::ceil((pSenalA - segundosDesde(t0)) * 1000)), 0, 10);
        pollfd p{terminal.Maestro, POLLIN, 0};
        if (::poll(&p, 1, espera) > 0) {
            const ssize_t leidos = ::read(terminal.Maestro, buf, sizeof buf);
            if (leidos > 0) {
                if (c.PrimeraSalida < 0)
                    c.PrimeraSalida = segundosDesde(t0);
                // The tail is cut after each read, so memory stays bounded however much the child
                // writes.
                c.Salida.append(buf, qsizetype(leidos));
                if (c.Salida.size() > SalidaGuardada)
                    c.Salida.remove(0, c.Salida.size() - SalidaGuardada);
            } else if (leidos == 0 || errno != EINTR) {
                abierto = false; // EIO: no one holds the child's side any more
            }
        }
        // With a mark, the signal waits for the terminal to show it as well.
        if (abierto && pSenalA >= 0 && !senalEnviada && segundosDesde(t0) >= pSenalA &&
            (pMarca.isEmpty() || c.Salida.contains(pMarca))) {
            ::kill(pid, SIGINT);
            tSenal = Reloj::now();
            senalEnviada = true;
            // Taken from what had been read when the signal was sent, so it leaves out anything
            // the child writes in reply.
            c.PantallaAlSenal = ultimaLinea(c.Salida);
        }
        // Two limits, one for the whole run and one for stopping after the signal. Reaching either
        // kills the child, and the result then shows SIGKILL in Senal.
        if (segundosDesde(t0) > LimiteCorrida || (senalEnviada && segundosDesde(tSenal) > LimiteParada)) {
            ::kill(pid, SIGKILL);
            abierto = false;
        }
    }
    int st = 0;
    struct rusage uso = {};
    // Repeated when a signal interrupts the wait; otherwise the child would be left unreaped and
    // st without its result.
    while (::wait4(pid, &st, 0, &uso) < 0 && errno == EINTR) {
    }
    const auto fin = Reloj::now();
    c.Segundos = segundosDesde(t0, fin);
    if (pSenalA >= 0) {
        // True when a signal was requested but the child ended, or was killed by the limit, before
        // it could be sent.
        c.TerminoAntes = !senalEnviada;
        if (senalEnviada)
            c.DesdeSenal = segundosDesde(tSenal, fin);
    }
    // The sampled peak is preferred, and wait4's figure serves only when no sample was obtained.
    // 100,000 KiB give 102.4 MB.
    c.PicoMB = double(picoKiB > 0 ? picoKiB : uso.ru_maxrss) * 1024.0 / 1e6; // in KiB
    // Exit and signal exclude each other: leaving with 3 gives Estado 3 and Senal 0, and dying by
    // signal 9 gives -1 and 9.
    c.Estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    c.Senal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return c;
}

} // namespace bench
