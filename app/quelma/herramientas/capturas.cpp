// quelma_capturas CARPETA MODULOS BASE
// Shows the host over the SQLite database BASE with the modules of MODULOS and saves, as PNG
// files in CARPETA, its login dialog, its window with CNmPncor open and the grid filled, the
// module's save dialog, and the window at its smallest.
#include "app/quelma/mdlanfitrion.h"
#include "app/quelma/widgets/dlgingreso.h"
#include "app/quelma/widgets/ventanaquelma.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

namespace {

// Keeps handling events until the time is up, so that windows get painted and timers fire; a plain
// sleep would leave the widgets undrawn.
void Esperar(int pInMs = 200)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < pInMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A window as the screen shows it, with the window manager's frame and title, on an X server;
// elsewhere (offscreen) as the widget draws itself.
QPixmap Imagen(QWidget &pVentana)
{
    QScreen *pantalla = pVentana.screen();
    if (!pVentana.isWindow() || !pVentana.isVisible() || !pantalla || QGuiApplication::platformName() != u"xcb")
        return pVentana.grab();
    const QRect marco = pVentana.frameGeometry().translated(-pantalla->geometry().topLeft());
    return pantalla->grabWindow(0, marco.x(), marco.y(), marco.width(), marco.height());
}

bool Guardar(QWidget &pVentana, const QString &pStCarpeta, const char *pNombre, QTextStream &pSalida)
{
    const QString ruta = QDir(pStCarpeta).filePath(QString::fromLatin1(pNombre) + QStringLiteral(".png"));
    if (!Imagen(pVentana).save(ruta))
        return false;
    pSalida << ruta << u'\n';
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quelma"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quelma"));
    QTextStream err(stderr);
    QTextStream out(stdout);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        err << "Uso: quelma_capturas CARPETA MODULOS BASE\n";
        return 2;
    }
    const QString carpeta = args[1];
    QDir().mkpath(carpeta);

    TMdlAnfitrion modelo(args[2], QStringLiteral("0.1.0"));
    modelo.Ingreso.Datos.BaseDatos = args[3];
    modelo.Ingreso.Datos.Usuario = QStringLiteral("DEMO");
    TVentanaQuelma ventana(modelo, QString());
    QString fallo;
    ventana.AlFallar = [&fallo](const QString &m) { fallo = m; };
    ventana.resize(1180, 760);
    ventana.show();
    Esperar();

    {
        TDlgIngreso ingreso(modelo.Ingreso, &ventana);
        ingreso.show();
        Esperar();
        if (!Guardar(ingreso, carpeta, "host-ingreso", out))
            return 1;
    }

    if (!ventana.AbrirModulo(QStringLiteral("CNmPncor"))) {
        err << fallo << u'\n';
        return 1;
    }
    Esperar();
    QWidget *forma = ventana.Pestanas->currentWidget();
    auto *fecha = forma->findChild<QLineEdit *>(QStringLiteral("EdtFecProc"));
    auto *seleccion = forma->findChild<QPushButton *>(QStringLiteral("QMDBQbe1"));
    if (!fecha || !seleccion) {
        err << "La forma no tiene EdtFecProc o QMDBQbe1\n";
        return 1;
    }
    fecha->setText(QStringLiteral("31/03/2022"));
    emit fecha->textEdited(fecha->text());
    if (auto *cont = forma->findChild<QLineEdit *>(QStringLiteral("EdtCont"))) {
        cont->setText(QStringLiteral("7"));
        emit cont->textEdited(cont->text());
    }
    QTimer::singleShot(300, [] {
        if (QWidget *d = QApplication::activeModalWidget())
            if (auto *b = d->findChild<QPushButton *>(QStringLiteral("Seleccionar")))
                b->click();
    });
    seleccion->click();
    Esperar(400);
    bool bien = Guardar(ventana, carpeta, "host-forma", out);

    // Aceptar: the save dialog, taken and cancelled.
    if (auto *acepta = forma->findChild<QPushButton *>(QStringLiteral("BitBtnAcepta"))) {
        QTimer::singleShot(400, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                bien = Guardar(*d, carpeta, "host-guardar", out) && bien;
                d->reject();
            }
        });
        acepta->click();
    }

    ventana.resize(ventana.minimumSize());
    Esperar(400);
    bien = Guardar(ventana, carpeta, "host-pequeno", out) && bien;
    ventana.CerrarPestana(0);
    return bien && fallo.isEmpty() ? 0 : 1;
}
