#include "app/ordenbd.h"
#include "app/ordengenerar.h"
#include "app/ordenverificar.h"
#include "library/gnconexion.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

const char *const Uso =
    "Uso: cnmpncor ORDEN [opciones]\n"
    "\n"
    "Órdenes:\n"
    "  version      muestra la versión\n"
    "  ayuda        muestra esta ayuda\n"
    "  bd           crea una base de datos: bd crear|demo --bd ARCHIVO [--reemplazar]\n"
    "  generar      genera el plano contable de una fecha (generar --ayuda para sus opciones)\n"
    "  verificar    revisa un plano contable: verificar --archivo RUTA\n";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cnmpncor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CNM_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        TGnConexion::AplicarFormatoRegional();
    } catch (const rtl::Exception &e) {
        err << e.message() << u'\n';
        return 1;
    }

    const QStringList args = QCoreApplication::arguments().mid(1);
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
        return OrdenBd(args.mid(1), out, err);
    if (orden == u"generar")
        return OrdenGenerar(args.mid(1), out, err);
    if (orden == u"verificar")
        return OrdenVerificar(args.mid(1), out, err);
    err << rtl::T("Orden desconocida: %1\n\n").arg(orden) << QString::fromUtf8(Uso);
    return 2;
}
