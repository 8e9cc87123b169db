// Cost per record of the process information window in a generator-like loop:
// without a view, with the terminal view on a non-terminal (silent) and on a
// pseudo-terminal (redrawn at its normal rate).
//   bench_ventanas [records]   (1,000,000 by default)

#include "windows/frminfop50.h"
#include "windows/vistaterminalinfop50.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Times a whole run, from Inicializar to Finalizar, and divides by the record count, which must be
// at least 1. pVista may be null, which measures the window alone.
double NanosegundosPorRegistro(IVistaInfoP50 *pVista, int pInRegistros)
{
    TFrmInfoP50 frm;
    frm.AsignarVista(pVista);
    QElapsedTimer reloj;
    reloj.start();
    frm.Inicializar(pInRegistros, true);
    frm.MensajeDelProceso(QStringLiteral("Generando Plano Contable..."));
    const QString cuenta = QStringLiteral("Cuenta Contable ");
    for (int i = 0; i < pInRegistros && frm.ContinuarProceso(); ++i) {
        // Building this text is part of the measured time in all three runs, so the view's cost is
        // the difference between them, not the absolute figure.
        frm.EmpleadoActual(1, cuenta + QString::number(510500 + i % 1000));
        frm.EmpleadoActualTerminado();
    }
    frm.Finalizar();
    return double(reloj.nsecsElapsed()) / pInRegistros;
}

} // namespace

int main(int argc, char **argv)
{
    const int registros = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // atoi returns 0 for text that is not a number, so this also catches a mistyped argument
    // before the division by the count.
    if (registros < 1) {
        std::fprintf(stderr, "uso: bench_ventanas [registros >= 1]\n");
        return 2;
    }
    std::printf("registros: %d\n", registros);
    std::printf("sin vista:                 %8.1f ns/registro\n", NanosegundosPorRegistro(nullptr, registros));

    const int nulo = ::open("/dev/null", O_WRONLY);
    {
        // The inner block destroys the view before its descriptor is closed.
        TVistaTerminalInfoP50 silenciosa(nulo);
        std::printf("terminal, sin terminal:    %8.1f ns/registro\n", NanosegundosPorRegistro(&silenciosa, registros));
    }
    ::close(nulo);

    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the process.
    // Where none can be prepared, the third figure is left out and the exit code is still 0.
    const int maestro = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (maestro >= 0 && ::grantpt(maestro) == 0 && ::unlockpt(maestro) == 0) {
        const int esclavo = ::open(::ptsname(maestro), O_RDWR | O_NOCTTY);
        {
            TVistaTerminalInfoP50 enTerminal(esclavo);
            std::printf("terminal, en terminal:     %8.1f ns/registro\n", NanosegundosPorRegistro(&enTerminal, registros));
        }
        ::close(esclavo);
        ::close(maestro);
    }
    return 0;
}
