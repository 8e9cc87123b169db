#include "windows/lineaterminal.h"

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

TLineaTerminal::TLineaTerminal(int pInDescriptor, int pInIntervaloMs)
    : FDescriptor(pInDescriptor), FActiva(::isatty(pInDescriptor) == 1), FRitmo(pInIntervaloMs)
{
}

void TLineaTerminal::Escribir(const QString &pStTexto)
{
    if (!FActiva)
        return;
    FRitmo.Dibujado();
    // One column is left free: writing the last one makes some terminals wrap.
    const int maximo = std::max(1, Ancho() - 1);
    QString linea = pStTexto;
    if (linea.size() > maximo) {
        int corte = maximo;
        if (linea.at(corte - 1).isHighSurrogate())
            --corte;
        linea.truncate(corte);
    }
    if (FAbierta && linea == FDibujado)
        return;
    // Carriage return, the text, then erase what an earlier, longer text left.
    Enviar("\r" + linea.toUtf8() + "\x1b[K");
    FAbierta = true;
    FDibujado = linea;
}

void TLineaTerminal::Terminar()
{
    if (FActiva && FAbierta)
        Enviar(QByteArrayLiteral("\n"));
    FAbierta = false;
    FDibujado.clear();
}

void TLineaTerminal::Enviar(const QByteArray &pBytes)
{
    const char *p = pBytes.constData();
    qsizetype resto = pBytes.size();
    while (resto > 0) {
        const ssize_t n = ::write(FDescriptor, p, size_t(resto));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FActiva = false; // the terminal went away; stay silent from now on
            return;
        }
        p += n;
        resto -= n;
    }
}

int TLineaTerminal::Ancho() const
{
    winsize w{};
    if (::ioctl(FDescriptor, TIOCGWINSZ, &w) == 0 && w.ws_col > 0)
        return w.ws_col;
    return 80;
}
