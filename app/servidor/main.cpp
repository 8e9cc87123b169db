/*
 * Prepares the process, then hands the arguments to OrdenServidor and exits with its status; an
 * rtl::Exception during the preparation ends with 2 before the command runs.
 */
#include "app/servidor/ordenservidor.h"
#include "library/gnconexion.h"
#include "platform/core/exception.h"
#include "platform/core/secretos.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cnmpncor-servidor"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        rtl::SinVolcadoDeMemoria();
        TGnConexion::AplicarFormatoRegional();
    } catch (const rtl::Exception &e) {
        err << e.message() << u'\n';
        return 2;
    }
    // mid(1) drops the program's own name.
    const int estado = OrdenServidor(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return estado;
}
