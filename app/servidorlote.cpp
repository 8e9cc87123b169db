/*
 * Signs a batch run in to the network application server through a client library loaded with
 * dlopen. ConectarServidorLote settles the user name, gets the library's table of functions from
 * clienteRed and hands Conectar a callback that fetches the password when it is called.
 * LeerClaveUnaVez reads a password without echo; it shares gTerminal with the signal handler
 * restaurarEco, so the terminal's settings must be saved there before the handler is installed.
 */
#include "app/servidorlote.h"

#include "app/clientered.h"

#include "library/gnconexion.h"
#include "platform/core/exception.h"
#include "platform/core/secretos.h"
#include "platform/core/text.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

using rtl::T;

namespace {

// At file scope because a signal handler receives nothing but the signal number.
struct termios gTerminal;

// Ctrl-C at the prompt gives the terminal its echo back before the process ends.
extern "C" void restaurarEco(int pInSenal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &gTerminal);
    // With the default action back, the signal raised again ends the process, so a parent shell
    // sees an interruption and not a normal exit.
    std::signal(pInSenal, SIG_DFL);
    std::raise(pInSenal);
}

// Loaded once and never unloaded: the servers it makes live until the process ends.
const TClienteRed &clienteRed()
{
    static const TClienteRed *cliente = nullptr;
    if (cliente)
        return *cliente;
    const QString ruta = QCoreApplication::applicationDirPath() + QStringLiteral("/cnmpncor-red.so");
    void *biblioteca = dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!biblioteca)
        throw rtl::Exception(T("No se pudo cargar el cliente de red %1: %2").arg(ruta, QString::fromLocal8Bit(dlerror())));
    const auto simbolo = reinterpret_cast<const TClienteRed *(*)()>(dlsym(biblioteca, CNM_CLIENTE_RED_SIMBOLO));
    const TClienteRed *c = simbolo ? simbolo() : nullptr;
    // Version is compared before Conectar is read, since a table of another version may be laid
    // out differently.
    if (!c || c->Version != TClienteRed::VersionActual || !c->Conectar)
        throw rtl::Exception(T("El cliente de red %1 no es el de este programa").arg(ruta));
    // Kept only after the checks, so a call that raised leaves it null and the next one tries
    // again.
    cliente = c;
    return *cliente;
}

} // namespace

QString LeerClaveUnaVez(const QString &pStPregunta)
{
    QTextStream err(stderr);
    QTextStream in(stdin);
    if (!isatty(STDIN_FILENO))
        return in.readLine();
    err << pStPregunta << Qt::flush;
    if (tcgetattr(STDIN_FILENO, &gTerminal) != 0)
        return in.readLine();
    struct termios sinEco = gTerminal;
    // Only the echo goes: the terminal still delivers whole lines, and backspace still works.
    sinEco.c_lflag &= ~tcflag_t(ECHO);
    struct sigaction sa = {}, anterior = {};
    sa.sa_handler = restaurarEco;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &anterior);
    tcsetattr(STDIN_FILENO, TCSANOW, &sinEco);
    const QString clave = in.readLine();
    tcsetattr(STDIN_FILENO, TCSANOW, &gTerminal);
    sigaction(SIGINT, &anterior, nullptr);
    // The Enter that ended the password was not echoed either, so the line break is written here.
    err << Qt::endl;
    return clave;
}

std::unique_ptr<rtl::IAppServer> ConectarServidorLote(const QString &pStDireccion, const QString &pStUsuario,
                                                      qint16 pSmEmpresa,
                                                      const std::function<QString(const QString &)> &pLeerClave)
{
    const QString usuario = rtl::Trim(pStUsuario).isEmpty() ? qEnvironmentVariable("USER") : rtl::Trim(pStUsuario);
    if (usuario.isEmpty())
        throw rtl::Exception(T("Falta el usuario del servidor de aplicaciones: --usuario o la variable USER."));
    const TClienteRed &cliente = clienteRed();
    QString clave;
    const auto borrar = qScopeGuard([&clave] { std::fill(clave.begin(), clave.end(), QChar(0)); });
    // Returns a reference to the local clave, valid only until ConectarServidorLote returns. The
    // variable comes first, and pLeerClave is asked only when it gave nothing.
    const auto darClave = [&]() -> const QString & {
        clave = rtl::TomarVariableSecreta(VariableClaveServidor().toLatin1().constData());
        if (clave.isEmpty() && pLeerClave)
            clave = pLeerClave(T("Clave de %1 en %2: ").arg(usuario, pStDireccion));
        if (clave.isEmpty())
            throw rtl::Exception(T("Falta la clave de %1: la variable %2 o la terminal.").arg(usuario, VariableClaveServidor()));
        return clave;
    };
    return cliente.Conectar(TGnConexion::ArchivoConfiguracion(), pStDireccion, usuario, darClave, pSmEmpresa);
}
