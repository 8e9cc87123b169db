#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace bench {

/// One run of a program as a child process.
struct TCorrida
{
    double Segundos = 0;       // spawn to exit
    double PrimeraSalida = -1; // spawn to the first byte on its terminal; -1 when it wrote none
    double DesdeSenal = -1;    // SIGINT to exit; -1 when no signal was sent
    bool TerminoAntes = false; // a signal was due and the child had ended already
    double PicoMB = 0;         // peak resident memory, in 10^6 bytes
    int Estado = -1;           // exit status; -1 when a signal ended it
    int Senal = 0;             // the signal that ended it, or 0
    QByteArray Salida;         // the end of what it wrote on its terminal
    QString PantallaAlSenal;   // its terminal's last line when the signal was sent

    /// "salió con N" or "terminó por la señal N".
    QString ComoTermino() const;
    /// The last lines it wrote, for a failure's message.
    QString Cola() const;
};

/// A run that lasts longer is killed and ends by SIGKILL, which no caller takes for a result.
constexpr double LimiteCorrida = 1800;
/// After SIGINT, the child gets this long to end before it is killed.
constexpr double LimiteParada = 120;

/// Runs pArgumentos (the program's path first) to its end, with standard output and error on a
/// pseudo-terminal of its own, so that it writes what it writes for a user at a terminal, and
/// standard input from /dev/null. pSenalA >= 0 sends SIGINT that many seconds after spawn;
/// pEntorno adds "NOMBRE=valor" variables to ours. With pStSalida, standard output goes to that
/// file instead (created or emptied), as a user sends a long listing. Raises TFalla when it cannot
/// be started.
TCorrida Correr(const QStringList &pArgumentos, double pSenalA = -1, const QByteArrayList &pEntorno = {},
                const QByteArray &pMarca = {}, const QString &pStSalida = {});

} // namespace bench
