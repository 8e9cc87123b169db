/*
 * Manages the server's users from the command line: create, change password, grant or withdraw
 * companies, activate and deactivate. OrdenUsuario first reads and checks the whole request, then
 * opens the database and lets TAcceso carry it out. The password comes through a function given by
 * the caller; LeerClaveDeTerminal is the one for real use, reading with echo off on a terminal and
 * a plain line otherwise. The terminal's earlier state is kept in globals, because the SIGINT
 * handler has to reach it.
 */
#include "app/servidor/ordenusuario.h"

#include "platform/sql/pgconninfo.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/ordenes/lineaordenes.h"
#include "platform/sql/sdatabase.h"
#include "server/acceso/acceso.h"

#include <QDir>
#include <QFileInfo>

#include <sodium.h>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

using rtl::T;

namespace {

TLineaOrdenes LineaUsuario()
{
    TLineaOrdenes linea(T("cnmpncor-servidor usuario crear|clave|empresa|activar|desactivar --bd BD --usuario NOMBRE "
                          "[--empresas 1,2] [--otorgar 1,2] [--quitar 1,2]"));
    linea.Palabras(1)
        .Opcion(QStringLiteral("--bd"), QStringLiteral("BD"),
                T("archivo SQLite, o conexión PostgreSQL \"host=.. port=.. dbname=.. user=..\" "
                  "(la clave de PostgreSQL va en ~/.pgpass o PGPASSFILE)"))
        .Opcion(QStringLiteral("--usuario"), QStringLiteral("NOMBRE"), T("el usuario"))
        .Opcion(QStringLiteral("--empresas"), QStringLiteral("LISTA"), T("crear: empresas que se le otorgan"))
        .Opcion(QStringLiteral("--otorgar"), QStringLiteral("LISTA"), T("empresa: empresas que se le otorgan"))
        .Opcion(QStringLiteral("--quitar"), QStringLiteral("LISTA"), T("empresa: empresas que se le quitan"));
    return linea;
}

QString Uso(const TLineaOrdenes &pLinea)
{
    return pLinea.Uso() + T("\nAcciones:\n"
                            "  crear        crea el usuario; pide su clave\n"
                            "  clave        cambia la clave del usuario (pide la nueva) y cierra sus sesiones\n"
                            "  empresa      otorga (--otorgar) o quita (--quitar) empresas al usuario\n"
                            "  activar      permite ingresar al usuario\n"
                            "  desactivar   impide ingresar al usuario y cierra sus sesiones\n"
                            "La clave se lee de la terminal sin mostrarla, o de una línea de la entrada estándar;\n"
                            "nunca de la línea de órdenes.\n"
                            "Termina con 0 si se hizo, 1 si se rechazó y 2 si no se pudo ejecutar.\n");
}

/// "1,2" as company codes; raises rtl::Exception naming the option for anything else.
QList<qint16> Empresas(const QString &pStOpcion, const QString &pStLista)
{
    // Spaces around a number are accepted, so "1, 2" gives 1 and 2. An empty part is not: "1,,2"
    // or an empty list raises.
    QList<qint16> empresas;
    for (const QString &parte : pStLista.split(u',')) {
        bool ok = false;
        const int codigo = parte.trimmed().toInt(&ok);
        // 32767 is the most a qint16 holds; checking the int first keeps 32768 from wrapping to a
        // negative code.
        if (!ok || codigo < 0 || codigo > 32767)
            throw rtl::Exception(T("%1: «%2» no es un código de empresa (un número de 0 a 32767).").arg(pStOpcion, parte));
        empresas << qint16(codigo);
    }
    return empresas;
}

/// What the user asked for, read and checked before anything is opened.
struct TPedido
{
    QString Accion;
    QString Bd;
    QString Usuario;
    QList<qint16> Empresas;
    QList<qint16> Otorgar;
    QList<qint16> Quitar;
};

// Raises rtl::Exception at the first thing missing or out of place; what it returns has a known
// action, a database and a user.
TPedido LeerPedido(const TLineaOrdenes &pLinea)
{
    TPedido p;
    p.Accion = pLinea.PalabrasLeidas().value(0);
    static const QStringList acciones = {QStringLiteral("crear"), QStringLiteral("clave"), QStringLiteral("empresa"),
                                         QStringLiteral("activar"), QStringLiteral("desactivar")};
    if (p.Accion.isEmpty())
        throw rtl::Exception(T("Falta la acción: crear, clave, empresa, activar o desactivar."));
    if (!acciones.contains(p.Accion))
        throw rtl::Exception(T("Acción desconocida para usuario: %1").arg(p.Accion));
    p.Bd = pLinea.Valor(QStringLiteral("--bd"));
    if (p.Bd.trimmed().isEmpty())
        throw rtl::Exception(T("Falta la base de datos: use --bd ARCHIVO o --bd \"host=.. dbname=..\"."));
    p.Usuario = pLinea.Valor(QStringLiteral("--usuario"));
    if (p.Usuario.isEmpty())
        throw rtl::Exception(T("Falta el usuario: use --usuario NOMBRE."));
    // An option that belongs to another action is refused, not ignored: --empresas with clave
    // would otherwise seem to have been obeyed.
    const auto soloCon = [&](const QString &pStOpcion, const QString &pStAccion) {
        if (pLinea.Dada(pStOpcion) && p.Accion != pStAccion)
            throw rtl::Exception(T("La opción %1 solo se usa con %2.").arg(pStOpcion, pStAccion));
    };
    soloCon(QStringLiteral("--empresas"), QStringLiteral("crear"));
    soloCon(QStringLiteral("--otorgar"), QStringLiteral("empresa"));
    soloCon(QStringLiteral("--quitar"), QStringLiteral("empresa"));
    // Read only if given, because Empresas raises on an empty text and an absent option just means
    // no companies.
    if (pLinea.Dada(QStringLiteral("--empresas")))
        p.Empresas = Empresas(QStringLiteral("--empresas"), pLinea.Valor(QStringLiteral("--empresas")));
    if (pLinea.Dada(QStringLiteral("--otorgar")))
        p.Otorgar = Empresas(QStringLiteral("--otorgar"), pLinea.Valor(QStringLiteral("--otorgar")));
    if (pLinea.Dada(QStringLiteral("--quitar")))
        p.Quitar = Empresas(QStringLiteral("--quitar"), pLinea.Valor(QStringLiteral("--quitar")));
    // Without this the action would change nothing and still report the companies as updated.
    if (p.Accion == u"empresa" && p.Otorgar.isEmpty() && p.Quitar.isEmpty())
        throw rtl::Exception(T("empresa necesita --otorgar LISTA o --quitar LISTA."));
    return p;
}

} // namespace

rtl::SConnectionSettings AjustesDeBd(const QString &pStBd)
{
    // The batch's reading of a connection: libpq's two forms, and never a password in them.
    if (rtl::PgConnInfo::IsConnInfo(pStBd))
        return rtl::PgConnInfo::Parse(pStBd);
    // A mistyped path has to fail here, since SQLite would create a new file for it.
    if (!QFileInfo(pStBd).isFile())
        throw rtl::Exception(T("No existe la base de datos %1.").arg(QDir::toNativeSeparators(pStBd)));
    rtl::SConnectionSettings s;
    s.DriverName = QStringLiteral("SQLITE");
    s.Database = pStBd;
    return s;
}

// Two stages with their own handlers. A mistake in the request prints the usage too and returns 2;
// once the request is read, a refusal by the user rules returns 1 and other rtl exceptions return
// 2, with the message alone.
int OrdenUsuario(const QStringList &pArgs, QTextStream &pSalida, QTextStream &pErrores,
                 std::function<QString(const QString &pStPregunta)> pLeerClave)
{
    TLineaOrdenes linea = LineaUsuario();
    TPedido pedido;
    rtl::SConnectionSettings ajustes;
    try {
        linea.Analizar(pArgs);
        if (linea.PideAyuda()) {
            pSalida << Uso(linea);
            return 0;
        }
        pedido = LeerPedido(linea);
        ajustes = AjustesDeBd(pedido.Bd);
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << "\n\n" << Uso(linea);
        return 2;
    }

    try {
        // Checked before the password is asked for, so that a wrong name costs no typing.
        const QString nombre = TAcceso::NombreValido(pedido.Usuario);
        rtl::SDatabase bd(ajustes);
        bd.Open();
        TAcceso::CrearTablas(bd);
        TAcceso acceso(bd);
        if (pedido.Accion == u"crear" || pedido.Accion == u"clave") {
            const QString clave = pLeerClave(T("Clave del usuario %1: ").arg(nombre));
            // Checked before either action, so an unacceptable password changes no user.
            TAcceso::ValidarClave(clave);
            if (pedido.Accion == u"crear") {
                acceso.CrearUsuario(nombre, clave, pedido.Empresas);
                pSalida << T("Usuario %1 creado.\n").arg(nombre);
            } else {
                acceso.CambiarClave(nombre, clave);
                pSalida << T("Clave del usuario %1 cambiada; sus sesiones quedaron cerradas.\n").arg(nombre);
            }
        } else if (pedido.Accion == u"empresa") {
            // Grants go first, so a company in both lists ends up withdrawn: --otorgar 1,2
            // --quitar 2 leaves 1.
            for (qint16 e : pedido.Otorgar)
                acceso.OtorgarEmpresa(nombre, e);
            for (qint16 e : pedido.Quitar)
                acceso.QuitarEmpresa(nombre, e);
            pSalida << T("Empresas del usuario %1 actualizadas.\n").arg(nombre);
        } else {
            // LeerPedido lets five actions through and three are handled above, so this is activar
            // or desactivar.
            const bool activo = pedido.Accion == u"activar";
            acceso.Activar(nombre, activo);
            pSalida << (activo ? T("Usuario %1 activado.\n") : T("Usuario %1 desactivado; sus sesiones quedaron cerradas.\n"))
                           .arg(nombre);
        }
        return 0;
    } catch (const EUsuarioInvalido &e) {
        // Caught ahead of the general exception to keep a refusal, status 1, apart from a failure
        // to run, status 2.
        pErrores << e.message() << u'\n';
        return 1;
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << u'\n';
        return 2;
    }
}

namespace {

/// One line of standard input without its line break, into a buffer wiped afterwards.
QString LeerLinea()
{
    // A UTF-8 character takes up to four bytes; the three more are for a carriage return, a line
    // feed and the closing zero.
    char buffer[4 * TAcceso::ClaveMaxima + 3];
    const bool leida = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    std::size_t largo = leida ? std::strlen(buffer) : 0;
    const bool completa = largo > 0 && buffer[largo - 1] == '\n';
    // No line break and no end of input means the buffer filled before the line ended. A last line
    // that simply lacks its break is complete and accepted.
    const bool larga = leida && !completa && !std::feof(stdin);
    // Also drops the carriage return of a line ended in the Windows way.
    while (largo > 0 && (buffer[largo - 1] == '\n' || buffer[largo - 1] == '\r'))
        --largo;
    const QString linea = QString::fromUtf8(buffer, qsizetype(largo));
    // Wiped before the checks below, so that the paths that throw leave no password on the stack
    // buffer either. sodium_memzero is not optimised away as a plain memset could be.
    sodium_memzero(buffer, sizeof buffer);
    // End of input is an error, while an empty line is returned as an empty password for the
    // caller to judge.
    if (!leida)
        throw rtl::Exception(T("No se leyó la clave: la entrada terminó."));
    if (larga)
        throw EUsuarioInvalido(T("La clave puede tener a lo sumo %1 caracteres.").arg(TAcceso::ClaveMaxima));
    return linea;
}

// The terminal as it was before echo went off, put back if the user stops the
// command with Ctrl-C at the prompt; tcsetattr may be called in a signal handler.
termios gTerminalAntes{};
struct sigaction gAccionAntes{};

// Puts the terminal and the earlier SIGINT action back, then raises the signal again. It is
// blocked while its handler runs, so it is delivered on return, and by default the process ends as
// killed by Ctrl-C.
extern "C" void RestaurarTerminalYSalir(int pInSenal)
{
    tcsetattr(STDIN_FILENO, TCSADRAIN, &gTerminalAntes);
    sigaction(pInSenal, &gAccionAntes, nullptr);
    raise(pInSenal);
}

QString LeerSinEco(const QString &pStPregunta)
{
    // The prompt goes to stderr, which keeps it out of redirected standard output.
    std::fputs(pStPregunta.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    const bool terminal = tcgetattr(STDIN_FILENO, &gTerminalAntes) == 0;
    if (terminal) {
        struct sigaction restaurar{};
        restaurar.sa_handler = RestaurarTerminalYSalir;
        sigemptyset(&restaurar.sa_mask);
        // Installed before echo goes off, so there is no moment when Ctrl-C would leave the
        // terminal silent.
        sigaction(SIGINT, &restaurar, &gAccionAntes);
        termios sinEco = gTerminalAntes;
        sinEco.c_lflag &= ~tcflag_t(ECHO);
        // The Enter key still shows as a line break, so what is printed next starts on its own
        // line.
        sinEco.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSADRAIN, &sinEco);
    }
    // Undoes it in the opposite order, echo first and the handler after, for the same reason.
    const auto restaurar = [&] {
        if (!terminal)
            return;
        tcsetattr(STDIN_FILENO, TCSADRAIN, &gTerminalAntes);
        sigaction(SIGINT, &gAccionAntes, nullptr);
    };
    try {
        QString linea = LeerLinea();
        restaurar();
        return linea;
    } catch (...) {
        // Reading can throw at the end of input or on a line too long, and echo must come back
        // then too.
        restaurar();
        throw;
    }
}

} // namespace

// When input is piped or redirected, one line is read with no prompt and no repetition, so scripts
// can supply the password.
QString LeerClaveDeTerminal(const QString &pStPregunta)
{
    if (!isatty(STDIN_FILENO))
        return LeerLinea();
    const QString clave = LeerSinEco(pStPregunta);
    // Typed blind, so asked twice. A mismatch ends the command with status 1 before the user is
    // touched.
    if (LeerSinEco(T("Repita la clave: ")) != clave)
        throw EUsuarioInvalido(T("Las claves no coinciden."));
    return clave;
}
