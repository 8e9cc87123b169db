/*
 * Runs one command per process: it builds the Qt application the command needs, sets the regional
 * format and hands the words after the command's name to its function. The exit status of that
 * function goes through ConSalida, which may replace it when the output could not be written. The
 * order at the start matters: the platform variable and the message handler must be in place
 * before the application object is built.
 */
#include "app/ordenbd.h"
#include "app/ordengenerar.h"
#include "app/ordenhistorial.h"
#include "app/ordenreporte.h"
#include "app/ordenverificar.h"
#include "library/gnconexion.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char *const Uso =
    "Uso: cnmpncor ORDEN [opciones]\n"
    "\n"
    "Órdenes:\n"
    "  version      muestra la versión\n"
    "  ayuda        muestra esta ayuda\n"
    "  bd           crea o revisa una base de datos: bd crear|demo|revisar --bd BASE [--reemplazar]\n"
    "  generar      genera el plano contable de una fecha (generar --ayuda para sus opciones)\n"
    "  historial    lista el registro de exportaciones: historial --bd BASE [--empresa CODIGO] [--fecha FECHA]\n"
    "  reporte      escribe en PDF el reporte de errores de una sesión: reporte --bd BASE --sesion N --pdf RUTA\n"
    "  verificar    revisa un plano contable: verificar --archivo RUTA [--pagina-codigos NOMBRE] [--bd BASE]\n"
    "\n"
    "BASE es un archivo SQLite o una conexión PostgreSQL: postgresql://USUARIO@SERVIDOR:PUERTO/BASE o\n"
    "\"host=SERVIDOR port=PUERTO dbname=BASE user=USUARIO\". La contraseña no va en la conexión:\n"
    "PostgreSQL la toma de PGPASSWORD o del archivo de contraseñas (~/.pgpass, o PGPASSFILE).\n";

// A summary that did not reach standard output is a failure the script must see. A command that
// writes (pBoEscribe) has written by then: it is no 2, which promises nothing written, but 1.
int ConSalida(int pInEstado, QTextStream &pSalida, QTextStream &pErrores, bool pBoEscribe = false)
{
    // Two buffers stand before the system: the stream's flush empties the first into stdout, and
    // fflush empties the second. ferror also catches a failure from an earlier write that a last
    // flush with nothing left to send would miss.
    pSalida.flush();
    const bool fallo = pSalida.status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!fallo)
        return pInEstado;
    pErrores << rtl::T("No se pudo escribir la salida de la orden: %1\n").arg(QString::fromLocal8Bit(std::strerror(errno)));
    pErrores.flush();
    // Statuses other than 0 and 1 already tell of a failure or a stop and are kept. With lost
    // output, a 0 from generar becomes 1 and a 0 from historial becomes 2.
    if (pInEstado != 0 && pInEstado != 1)
        return pInEstado;
    return pBoEscribe ? 1 : 2;
}

// The error report lays out text, and fonts need a GUI application; a batch never shows a window.
bool PideReporte(int argc, char *argv[])
{
    if (argc < 2)
        return false;
    if (std::strcmp(argv[1], "reporte") == 0)
        return true;
    // Both spellings count, "--reporte RUTA" and "--reporte=RUTA"; 10 is the length of
    // "--reporte=". A new option that lays out text has to be added here, or its command runs
    // without a GUI application.
    if (std::strcmp(argv[1], "generar") == 0)
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], "--reporte") == 0 || std::strncmp(argv[i], "--reporte=", 10) == 0)
                return true;
    return false;
}

// The handler that was installed before, kept so that every other message still reaches it.
QtMessageHandler gManejadorQt = nullptr;

// Without XDG_RUNTIME_DIR (cron, CI) Qt's GUI start warns and takes a folder of its own, which the
// batch never uses; its standard error carries only its own messages.
void SinAvisoDeCarpetaRuntime(QtMsgType pTipo, const QMessageLogContext &pContexto, const QString &pStTexto)
{
    if (pStTexto.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set"))
        return;
    gManejadorQt(pTipo, pContexto, pStTexto);
}

} // namespace

int main(int argc, char *argv[])
{
    // Read from the raw argv because the answer decides which application class is built, and Qt's
    // argument list needs that object first.
    const bool conReporte = PideReporte(argc, argv);
    if (conReporte) {
        // Qt reads this variable while QGuiApplication is constructed, so setting it later would
        // have no effect; with it, no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            gManejadorQt = qInstallMessageHandler(SinAvisoDeCarpetaRuntime);
    }
    const std::unique_ptr<QCoreApplication> app =
        conReporte ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cnmpncor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CNM_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        // Done before any command is called; a failure here ends the process with 2 and nothing
        // has run.
        TGnConexion::AplicarFormatoRegional();
    } catch (const rtl::Exception &e) {
        err << e.message() << u'\n';
        return 2;
    }

    const QStringList args = QCoreApplication::arguments().mid(1);
    // value(0) gives an empty text when there are no words, so a bare call shows the version and
    // the usage.
    const QString orden = args.value(0);
    if (orden.isEmpty() || orden == u"version" || orden == u"--version") {
        out << rtl::T("CNmPncor %1 - Plano Contable Apoteosys Corvena\n\n").arg(QStringLiteral(CNM_VERSION)) << QString::fromUtf8(Uso);
        return 0;
    }
    if (orden == u"ayuda" || orden == u"--help" || orden == u"-h") {
        out << QString::fromUtf8(Uso);
        return 0;
    }
    if (orden == u"bd")
        return ConSalida(OrdenBd(args.mid(1), out, err), out, err, true);
    if (orden == u"generar")
        return ConSalida(OrdenGenerar(args.mid(1), out, err), out, err, true);
    if (orden == u"historial")
        return ConSalida(OrdenHistorial(args.mid(1), out, err), out, err);
    if (orden == u"reporte")
        return ConSalida(OrdenReporte(args.mid(1), out, err), out, err, true);
    if (orden == u"verificar")
        return ConSalida(OrdenVerificar(args.mid(1), out, err), out, err);
    err << rtl::T("Orden desconocida: %1\n\n").arg(orden) << QString::fromUtf8(Uso);
    return 2;
}
