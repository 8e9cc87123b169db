/*
 * Turns the command line into server options and runs the network server until a signal stops it.
 * OrdenServidor passes the word usuario on to OrdenUsuario; otherwise LineaServidor describes the
 * options, Leer checks them and TServidorRed is built from the result. One thread waits for
 * SIGTERM or SIGINT and calls Detener while the calling thread sits in Esperar. The signals have
 * to be blocked before the server is built, because threads inherit the mask.
 */
#include "app/servidor/ordenservidor.h"

#include "app/bdorden.h"
#include "app/servidor/ordenusuario.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/ordenes/lineaordenes.h"
#include "server/red/servidorred.h"

#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>

using rtl::T;

namespace {

TLineaOrdenes LineaServidor()
{
    TLineaOrdenes l(T("cnmpncor-servidor --bd BASE --escuchar HOST:PUERTO --certificado ARCHIVO --clave-privada ARCHIVO\n"
                      "                         [--conexiones N] [--max-flujos N] [--max-flujos-usuario N] [--max-mensaje-mb N]\n"
                      "                         [--plazo-max SEGUNDOS] [--max-ingresos N] [--max-volcado-mb N]\n"
                      "                         [--proxies-confiables LISTA]\n"
                      "       cnmpncor-servidor usuario crear|clave|empresa ... (usuario --ayuda)"));
    l.Opcion(QStringLiteral("--bd"), QStringLiteral("BASE"), TBdOrden::Ayuda())
        .Opcion(QStringLiteral("--escuchar"), QStringLiteral("HOST:PUERTO"), T("dirección en que escucha; puerto 0 toma uno libre"))
        .Opcion(QStringLiteral("--certificado"), QStringLiteral("ARCHIVO"), T("certificado TLS del servidor, PEM (con su cadena)"))
        .Opcion(QStringLiteral("--clave-privada"), QStringLiteral("ARCHIVO"), T("clave privada del certificado, PEM"))
        .Bandera(QStringLiteral("--sin-tls"), T("sin TLS, solo en una dirección local y para pruebas"))
        .Opcion(QStringLiteral("--conexiones"), QStringLiteral("N"), T("conexiones a la base de datos (4 si no se indica)"))
        .Opcion(QStringLiteral("--max-flujos"), QStringLiteral("N"), T("llamadas atendidas a la vez (16 si no se indica)"))
        .Opcion(QStringLiteral("--max-flujos-usuario"), QStringLiteral("N"), T("consultas abiertas a la vez de un usuario (4 si no se indica)"))
        .Opcion(QStringLiteral("--max-mensaje-mb"), QStringLiteral("N"), T("tamaño máximo de un mensaje en MB (4 si no se indica)"))
        .Opcion(QStringLiteral("--plazo-max"), QStringLiteral("SEGUNDOS"), T("duración máxima de una llamada (900 si no se indica)"))
        .Opcion(QStringLiteral("--max-ingresos"), QStringLiteral("N"), T("ingresos en curso a la vez; más se rechazan (64 si no se indica)"))
        .Opcion(QStringLiteral("--max-volcado-mb"), QStringLiteral("N"),
                T("filas que una consulta guarda mientras su cliente las lee, en MB (1024 si no se indica)"))
        .Opcion(QStringLiteral("--proxies-confiables"), QStringLiteral("LISTA"),
                T("direcciones o redes (DIRECCIÓN/PREFIJO), separadas por comas, de los proxies cuyo X-Forwarded-For se cree"));
    return l;
}

// Raises rtl::Exception at the first problem found, which the caller prints above the usage text.
// The last word is Revisar's, over the options as a whole.
TOpcionesServidorRed Leer(const TLineaOrdenes &l)
{
    TOpcionesServidorRed o;
    const QString bd = l.Valor(QStringLiteral("--bd"));
    if (bd.isEmpty())
        throw rtl::Exception(T("Falta --bd."));
    const TBdOrden orden = TBdOrden::Leer(bd);
    // SQLite would make an empty database where none is.
    if (!orden.EsPostgres() && !QFileInfo(orden.Archivo()).isFile())
        throw rtl::Exception(T("La base de datos «%1» no existe.").arg(orden.Nombre()));
    o.Bd = orden.Ajustes;
    o.Escuchar = l.Valor(QStringLiteral("--escuchar"));
    if (o.Escuchar.isEmpty())
        throw rtl::Exception(T("Falta --escuchar."));
    o.Certificado = l.Valor(QStringLiteral("--certificado"));
    o.ClavePrivada = l.Valor(QStringLiteral("--clave-privada"));
    o.SinTls = l.Dada(QStringLiteral("--sin-tls"));
    if (o.SinTls && (l.Dada(QStringLiteral("--certificado")) || l.Dada(QStringLiteral("--clave-privada"))))
        throw rtl::Exception(T("--sin-tls no se usa con --certificado ni --clave-privada."));
    // The numbers after the name are the smallest and largest value accepted and the one used when
    // the option is absent.
    o.Conexiones = int(l.Entero(QStringLiteral("--conexiones"), 1, 256, 4));
    o.MaxFlujos = int(l.Entero(QStringLiteral("--max-flujos"), 1, 4096, 16));
    o.MaxFlujosPorUsuario = int(l.Entero(QStringLiteral("--max-flujos-usuario"), 1, 4096, 4));
    // Fits an int at its largest: 256 MB is 268435456 bytes.
    o.MaxMensaje = int(l.Entero(QStringLiteral("--max-mensaje-mb"), 1, 256, 4)) * 1024 * 1024;
    o.PlazoMaximo = std::chrono::seconds(l.Entero(QStringLiteral("--plazo-max"), 1, 86400, 900));
    o.MaxIngresos = int(l.Entero(QStringLiteral("--max-ingresos"), 1, 4096, 64));
    // Not narrowed to int like the others: 2048 MB is already 2147483648 bytes, one more than an
    // int holds, and the limit accepted here is 1048576 MB.
    o.MaxVolcado = l.Entero(QStringLiteral("--max-volcado-mb"), 1, 1024 * 1024, 1024) * 1024 * 1024;
    if (l.Dada(QStringLiteral("--proxies-confiables")))
        o.ProxiesConfiables = l.Valor(QStringLiteral("--proxies-confiables")).split(u',');
    if (const QString problema = o.Revisar(); !problema.isEmpty())
        throw rtl::Exception(problema);
    return o;
}

} // namespace

int OrdenServidor(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores)
{
    // value(0) is an empty string when there are no arguments, so that case goes on to the normal
    // parsing.
    if (pArgumentos.value(0) == u"usuario")
        return OrdenUsuario(pArgumentos.mid(1), pSalida, pErrores, LeerClaveDeTerminal);
    TLineaOrdenes linea = LineaServidor();
    TOpcionesServidorRed opciones;
    try {
        linea.Analizar(pArgumentos);
        // Asked before Leer, so that help can be had without the options Leer insists on.
        if (linea.PideAyuda()) {
            pSalida << linea.Uso();
            return 0;
        }
        opciones = Leer(linea);
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << "\n\n" << linea.Uso();
        return 2;
    }

    // The signals are waited for by one thread; every other thread, gRPC's included, is made after this.
    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGTERM);
    sigaddset(&senales, SIGINT);
    // A signal that arrives while the server is still starting stays pending until sigwait takes
    // it, instead of killing the process.
    pthread_sigmask(SIG_BLOCK, &senales, nullptr);

    std::mutex mutexRegistro;
    // Called from the signal thread as well as this one, and handed to the server; the mutex keeps
    // lines whole. It holds references to locals, so the server must be gone before they are.
    auto registro = [&](const QString &pStLinea) {
        std::lock_guard l(mutexRegistro);
        pErrores << pStLinea << Qt::endl;
    };
    std::unique_ptr<TServidorRed> servidor;
    try {
        servidor = std::make_unique<TServidorRed>(opciones, registro);
    } catch (const std::exception &e) {
        pErrores << T("No se pudo iniciar el servidor: %1\n").arg(rtl::MensajeDe(e));
        return 2;
    }
    // Cut at the last colon, since an IPv6 host has its own: [::1]:5000 gives [::1]. The port
    // shown comes from the server, because 0 asks for a free one.
    const QString host = opciones.Escuchar.left(opciones.Escuchar.lastIndexOf(u':'));
    registro(T("cnmpncor-servidor escuchando en %1:%2 (%3), %4 conexiones a la base de datos")
                 .arg(host)
                 .arg(servidor->Puerto())
                 .arg(opciones.SinTls ? T("sin TLS") : T("TLS"))
                 .arg(opciones.Conexiones));
    // Qt::endl flushes, so a program reading this output through a pipe learns the port at once.
    pSalida << T("Escuchando en %1:%2").arg(host).arg(servidor->Puerto()) << Qt::endl;

    std::thread esperaSenal([&] {
        int senal = 0;
        sigwait(&senales, &senal);
        registro(T("Señal %1: el servidor termina las llamadas en curso y se detiene").arg(senal));
        servidor->Detener();
    });
    servidor->Esperar();
    // Joined before the reset below, because the thread may still be inside Detener on this
    // server.
    esperaSenal.join();
    // Destroyed here and not at the end of the scope, so that the closing line is logged once the
    // server is really gone.
    servidor.reset();
    registro(T("cnmpncor-servidor detenido"));
    return 0;
}
