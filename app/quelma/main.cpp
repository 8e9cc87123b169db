// quelma: the suite's host. Asks for the login, lists the modules of its folder and opens
// each in a tab of its window (see TAjustesQuelma::Uso).
#include "app/quelma/ajustesquelma.h"
#include "app/quelma/eanfitrion.h"
#include "app/quelma/mdlanfitrion.h"
#include "app/quelma/widgets/ventanaquelma.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quelma"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quelma"));
    QApplication::setApplicationVersion(QStringLiteral(CNM_VERSION));
    QTextStream err(stderr);

    TOpcionesQuelma opciones;
    try {
        // mid(1) drops the program's name, which LeerLineaOrdenes does not expect.
        opciones = TAjustesQuelma::LeerLineaOrdenes(QApplication::arguments().mid(1));
    } catch (const EAnfitrion &e) {
        err << e.Mensaje() << "\n\n" << TAjustesQuelma::Uso();
        return 2;
    }
    if (opciones.Ayuda) {
        QTextStream(stdout) << TAjustesQuelma::Uso();
        return 0;
    }

    TMdlIngreso ingreso;
    // The executable's folder is the default that Aplicar may replace, so it must be set before
    // that call.
    QString carpeta = QApplication::applicationDirPath();
    QStringList avisos;
    TAjustesQuelma::Aplicar(opciones, ingreso, carpeta, avisos);
    for (const QString &a : std::as_const(avisos))
        err << a << u'\n';
    // exec below runs until the application ends; unflushed, the warnings could stay in the
    // stream's buffer all that time.
    err.flush();
    TMdlAnfitrion modulos(carpeta, QStringLiteral(CNM_VERSION));
    modulos.Ingreso = ingreso;

    const QString ajustes = opciones.Configuracion.isEmpty() ? TAjustesQuelma::ArchivoPorDefecto() : opciones.Configuracion;
    // Declared after modulos, which it is given, so it is destroyed first.
    TVentanaQuelma ventana(modulos, ajustes);
    if (opciones.SinDialogo) {
        // With no dialog there is no typed password: the empty string makes Comprobar turn to the
        // environment or the settings file. A refusal ends with 2, like a bad option, while
        // cancelling the dialog ends with 0.
        if (const QString problema = modulos.Ingreso.Comprobar(QString()); !problema.isEmpty()) {
            err << problema << u'\n';
            return 2;
        }
    } else if (!ventana.Ingresar()) {
        return 0;
    }
    ventana.show();
    if (!opciones.Abrir.isEmpty())
        ventana.AbrirModulo(opciones.Abrir);
    return QApplication::exec();
}
