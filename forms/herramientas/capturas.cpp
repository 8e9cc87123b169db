// cnm_capturas CARPETA
// Shows the process form over the demo database and saves, as PNG files in CARPETA,
// the form with its grid filled, the selection dialog, the preview of the grouped lines and the
// movements of one of them, the information window while the movements are grouped and in the
// middle of a run, the end messages of a run with errors, a clean one and a stopped one, the form
// after the run with errors and at 640 x 360, and the progress window of a table run.

#include "db/bdesquema.h"
#include "db/demo/bddemo.h"
#include "forms/frmnmpneps.h"
#include "forms/sesionmodulo.h"
#include "forms/widgets/vistaqtnmpneps.h"
#include "forms/widgets/vistaqtvistaprevia.h"
#include "framework/aplicacion.h"
#include "framework/gnproce.h"
#include "framework/widgets/vistaqtqbe.h"
#include "generator/dtmnmpncor.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"
#include "windows/frminfop50.h"
#include "windows/frmprogress.h"
#include "windows/widgets/vistaqtinfop50.h"
#include "windows/widgets/vistaqtprogress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using rtl::T;

namespace {

// Set by main before Capturar runs, since Guardar builds each path from it.
QString gCarpeta;
// Paths in the order they were saved. They are printed only once Capturar returns, so a failed run
// lists none.
QStringList gGuardadas;

// Keeps the event loop turning instead of sleeping, so windows can lay out and paint before they
// are grabbed. Timers and other handlers also run meanwhile, so callers must be ready for
// re-entry.
void Esperar(int pInMs = 150)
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

void Guardar(QWidget &pVentana, const char *pNombre)
{
    const QString ruta = QDir(gCarpeta).filePath(QString::fromLatin1(pNombre) + QStringLiteral(".png"));
    if (!Imagen(pVentana).save(ruta))
        throw rtl::Exception(T("No se pudo guardar %1").arg(ruta));
    gGuardadas << ruta;
}

// The Qt information window, captured while the movements are grouped and once the run has
// passed an error and half its records; with DetenerEn, it stops the run at that share.
class TCapturaInfo : public IVistaInfoP50
{
public:
    explicit TCapturaInfo(TVistaQtInfoP50 &pVista) : FVista(pVista) {}
    /// Share of the records (0: none) at which the next run is stopped, as the stop button does.
    double DetenerEn = 0;
    void Enlazar(TFrmInfoP50 *pModelo) override
    {
        FModelo = pModelo;
        FVista.Enlazar(pModelo);
    }
    void Mostrar(const TFrmInfoP50 &m) override { FVista.Mostrar(m); }
    void Ocultar(const TFrmInfoP50 &m) override { FVista.Ocultar(m); }
    void Actualizar(const TFrmInfoP50 &m) override { FVista.Actualizar(m); }
    void Procesar() override
    {
        FVista.Procesar();
        if (!FEspera && FModelo && FModelo->GaugeOcupado() && FModelo->PasoOcupado() >= 1) {
            FEspera = true;
            FVista.Mostrar(*FModelo);
            Esperar(50);
            Guardar(FVista, "ventana-informacion-agrupando");
        }
        if (!FHecha && FModelo && FModelo->NumeroDeErroresProducidos() > 0 && !FModelo->GaugeOcupado() &&
            FModelo->ItemActual() >= FModelo->ItemsAProcesar() / 2) {
            FHecha = true;
            FVista.Mostrar(*FModelo); // draws the state of now
            Esperar(50);
            Guardar(FVista, "ventana-informacion");
        }
        if (DetenerEn > 0 && FModelo && !FModelo->GaugeOcupado() && !FModelo->LNombreItemActual().isEmpty() &&
            FModelo->ContinuarProceso() && FModelo->ItemActual() >= FModelo->ItemsAProcesar() * DetenerEn) {
            DetenerEn = 0;
            FModelo->BDetenerProcesoClick();
        }
    }

private:
    TVistaQtInfoP50 &FVista;
    TFrmInfoP50 *FModelo = nullptr;
    bool FHecha = false;
    bool FEspera = false;
};

// Passes everything on to the Qt progress window and takes one picture of it when about a third of
// the bar is done. The view is not owned and must outlive this object.
class TCapturaProgreso : public IVistaProgress
{
public:
    explicit TCapturaProgreso(TVistaQtProgress &pVista) : FVista(pVista) {}
    void Enlazar(TFrmProgress *pModelo) override
    {
        FModelo = pModelo;
        FVista.Enlazar(pModelo);
    }
    void Mostrar(const TFrmProgress &m) override { FVista.Mostrar(m); }
    void Ocultar(const TFrmProgress &m) override { FVista.Ocultar(m); }
    void Actualizar(const TFrmProgress &m) override { FVista.Actualizar(m); }
    bool Preguntar(const QString &pStMensaje, const QString &pStTitulo) override { return FVista.Preguntar(pStMensaje, pStTitulo); }
    void Procesar() override
    {
        FVista.Procesar();
        // With a maximum of 9 the picture is taken at position 3. The test for a position above 0
        // keeps an empty bar out: with a maximum of 0, position 0 would already satisfy the first
        // comparison.
        if (!FHecha && FModelo && FModelo->BarraPosicion() >= FModelo->BarraMaximo() / 3 && FModelo->BarraPosicion() > 0) {
            FHecha = true;
            FVista.Mostrar(*FModelo);
            Esperar(50);
            Guardar(FVista, "ventana-progreso");
        }
    }

private:
    TVistaQtProgress &FVista;
    TFrmProgress *FModelo = nullptr;
    bool FHecha = false;
};

// The view's dialogs, except that the save dialog answers with a file of the tool's.
class TDialogosCaptura : public IDialogosProceso
{
public:
    TDialogosCaptura(IDialogosProceso &pVista, QString pStArchivo) : FVista(pVista), FArchivo(std::move(pStArchivo)) {}
    // Answers as if the user had accepted the file, without opening a dialog, so the run needs
    // nobody at the keyboard.
    bool Guardar(TDialogoGuardar &d) override
    {
        d.FileName = FArchivo;
        return true;
    }
    void Informar(const QString &m) override { FVista.Informar(m); }
    void MostrarError(const QString &m) override { FVista.MostrarError(m); }
    IVistaReporte *VistaReporte() override { return FVista.VistaReporte(); }

private:
    IDialogosProceso &FVista;
    QString FArchivo;
};

// Grabs the next message box and closes it.
void CapturarMensaje(const char *pNombre)
{
    // A message box blocks its caller in a modal loop of its own, but timers still fire there.
    // This function must therefore be called before the action that shows the box; the timer then
    // looks for it every 20 ms.
    auto *t = new QTimer;
    QObject::connect(t, &QTimer::timeout, t, [t, pNombre] {
        auto *caja = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!caja || !caja->isVisible())
            return;
        // Stopped before the wait below, which processes events and would let the timer fire again
        // on the same box. It is deleted later, not at once, because it is still emitting the
        // signal that runs this code.
        t->stop();
        t->deleteLater();
        Esperar(100);
        Guardar(*caja, pNombre);
        // Closes the box and lets the blocked caller go on. The box must have an Ok button, since
        // button returns null for one it lacks.
        caja->button(QMessageBox::Ok)->click();
    });
    t->start(20);
}

int Capturar()
{
    QTemporaryDir temporal;
    qputenv("QUELMA_WRK", temporal.filePath(QStringLiteral("wrk")).toLocal8Bit());
    rtl::SConnectionSettings ajustes;
    ajustes.DriverName = QStringLiteral("SQLITE");
    ajustes.Database = temporal.filePath(QStringLiteral("demo.db"));
    rtl::SDatabase db(ajustes);
    db.Open();
    QSqlDatabase q = db.Connection();
    TBdEsquema::Crear(q);
    TBdDemo::Cargar(q);
    TQNmPncorDmr servidor(db, [] {
        return TSesionServidor{qint16(Application().Tag() != 0 ? Application().Tag() : 1), gStCodiUsua, std::nullopt, false};
    });

    TAplicacion &app = Application();
    app.SetTitle(T("Quelma - Nómina"));
    gStCodiUsua = QStringLiteral("DEMO");
    gStParEmp = QString::number(TBdDemo::CodigoEmpresa);

    TSesionModulo sesion(app);
    sesion.Crear(servidor);
    TDtmNmPncor &gen = *sesion.DtmNmPncor();
    TFrmNmPneps &forma = *sesion.FrmNmPneps();
    TVistaQtNmPneps vista(forma);
    forma.Show();
    Esperar();
    forma.SetEdtFecProc(QStringLiteral("31/03/2022"));
    forma.SetEdtCont(QStringLiteral("7"));

    // The selection dialog with a condition added and a second one being typed.
    vista.VistaQbe().AlMostrar = [](TDlgQbe &d) {
        Esperar();
        d.Campo->setCurrentIndex(d.Campo->findData(QStringLiteral("TIP_REGI")));
        d.Operador->setCurrentIndex(int(rtl::TOperadorQbe::Distinto));
        d.Valor->setText(QStringLiteral("XX"));
        d.AgregarCondicion();
        d.Campo->setCurrentIndex(d.Campo->findData(QStringLiteral("COD_CUEN")));
        d.Operador->setCurrentIndex(int(rtl::TOperadorQbe::EmpiezaCon));
        d.Valor->setText(QStringLiteral("5"));
        Esperar();
        Guardar(d, "dialogo-seleccion");
        d.Valor->clear();
        d.accept();
    };
    if (!forma.PulsarSeleccion())
        throw rtl::Exception(T("La selección no se abrió"));
    Esperar();
    Guardar(vista, "forma-nmpneps");

    // The preview of the selection's lines, then the movements of one of them.
    if (!forma.Pulsar(forma.BbtVistaPrevia) || !vista.VentanaVistaPrevia())
        throw rtl::Exception(T("La vista previa no se abrió"));
    TVistaQtVistaPrevia &previa = *vista.VentanaVistaPrevia();
    Esperar(300);
    Guardar(previa, "vista-previa");
    const TModeloVistaPrevia &modelo = forma.ModeloVistaPrevia();
    int conVarios = 0;
    for (int i = 0; i < modelo.Lineas(); ++i)
        if (modelo.Linea(i).Registro.COD_CUEN == u"510506") {
            conVarios = i;
            break;
        }
    previa.Lineas()->selectRow(conVarios);
    Esperar(300);
    Guardar(previa, "vista-previa-movimientos");
    previa.close();

    // A run of the flat file, with its information window and its end message.
    TCapturaInfo info(vista.VistaInfo());
    TCapturaProgreso progreso(vista.VistaProgreso());
    forma.AsignarVistasCorrida(&info, &progreso);
    TDialogosCaptura dialogos(vista, temporal.filePath(QStringLiteral("QNmPncor.txt")));
    forma.AsignarDialogos(&dialogos);
    CapturarMensaje("mensaje-final");
    forma.Pulsar(forma.BitBtnAcepta);
    Esperar();
    Guardar(vista, "forma-nmpneps-errores");

    // A clean run of another date, and the same stopped at a third of its lines.
    vista.VistaQbe().AlMostrar = [](TDlgQbe &d) { d.accept(); };
    forma.SetEdtFecProc(QStringLiteral("31/01/2022"));
    if (!forma.PulsarSeleccion())
        throw rtl::Exception(T("La selección no se abrió"));
    CapturarMensaje("mensaje-final-exitoso");
    forma.Pulsar(forma.BitBtnAcepta);
    Esperar();
    info.DetenerEn = 1.0 / 3;
    CapturarMensaje("mensaje-final-detenido");
    forma.Pulsar(forma.BitBtnAcepta);
    Esperar();

    // The host's page at 640 x 360: the form keeps its width and its scroll box scrolls.
    const int ancho = forma.ClientWidth, alto = forma.ClientHeight;
    forma.CambiarTamano(640, 360);
    Esperar(300);
    Guardar(vista, "forma-nmpneps-640x360");
    forma.CambiarTamano(ancho, alto);

    // The progress window belongs to the table run, which the form does not offer.
    gen.PrepararNmNcmovAgrupado();
    gen.InsertarAgrupadosTabla();
    gen.QryMovAgrupado.Close();

    forma.AsignarDialogos(&vista);
    forma.AsignarVistasCorrida(nullptr, nullptr);
    return 0;
}

} // namespace

// Exits with 0 when the pictures are saved, 1 when an exception stops the work and 2 when the
// folder argument is missing or there are extra ones.
int main(int argc, char *argv[])
{
    QApplication aplicacion(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cnmpncor"));
    QTextStream err(stderr);
    if (argc != 2) {
        err << "Uso: cnm_capturas CARPETA\n";
        return 2;
    }
    gCarpeta = QString::fromLocal8Bit(argv[1]);
    try {
        QDir().mkpath(gCarpeta);
        const int r = Capturar();
        QTextStream out(stdout);
        for (const QString &g : std::as_const(gGuardadas))
            out << g << u'\n';
        return r;
    } catch (const std::exception &e) {
        err << rtl::MensajeDe(e) << u'\n';
        return 1;
    }
}
