// The whole job through the host: it loads CNmPncor.xmod from its file and embeds the form in
// a tab; the user types the date, selects, types the accounting code, accepts, saves the flat
// file, reads the end message, opens the error report and closes the tab.
#include "app/quelma/mdlanfitrion.h"
#include "app/quelma/widgets/ventanaquelma.h"
#include "common/pkiprueba.h"
#include "platform/sql/sdatabase.h"
#include "server/acceso/acceso.h"
#include "server/red/servidorred.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

const QString Modulo = QDir(QStringLiteral(CNM_MODULOS)).filePath(QStringLiteral("CNmPncor.xmod"));

// RTLD_NOLOAD returns a handle only if the library is already loaded, so asking does not load it.
// That handle still adds a reference, and without the dlclose the module would stay in memory
// after the host's own unload.
bool ModuloEnMemoria()
{
    void *h = dlopen(Modulo.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

/// Answers each modal window as it shows, by its object name, and records what it saw.
template <class W>
W *Hijo(QWidget *pPadre, const char *pNombre)
{
    W *w = pPadre ? pPadre->findChild<W *>(QString::fromLatin1(pNombre)) : nullptr;
    EXPECT_NE(w, nullptr) << pNombre;
    return w;
}

class TRespuestas
{
public:
    using TRespuesta = std::function<void(QWidget &)>;
    // Keyed by objectName. A modal without an entry is recorded in Vistas but stays open, and a
    // caller waiting in its exec() would not return.
    std::map<QString, TRespuesta> Por;
    QStringList Vistas;

    // A modal's exec() blocks the test's own code but still runs an event loop, so a timer can act
    // where the test cannot. Create this object before the click that opens the modal.
    TRespuestas()
    {
        FTemporizador.setInterval(20);
        QObject::connect(&FTemporizador, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // Ticks come every 20 ms, so a modal that is still open after its answer would be
            // answered again without the comparison with FUltima.
            if (!modal || !modal->isVisible() || modal == FUltima)
                return;
            // Noted before the answer runs, since the answer may close and destroy the window.
            FUltima = modal;
            Vistas << modal->objectName();
            if (const auto r = Por.find(modal->objectName()); r != Por.end())
                r->second(*modal);
        });
        FTemporizador.start();
    }

    /// A run's own dialogs: Seleccionar in the selection, and pStPlano in the save dialog.
    void SeleccionarYGuardarEn(const QString &pStPlano)
    {
        Por[QStringLiteral("DlgQbe")] = [](QWidget &d) { Hijo<QPushButton>(&d, "Seleccionar")->click(); };
        Por[QStringLiteral("SvdGrabar")] = [pStPlano](QWidget &d) {
            auto *dialogo = qobject_cast<QFileDialog *>(&d);
            ASSERT_NE(dialogo, nullptr);
            dialogo->selectFile(pStPlano);
            static_cast<QDialog *>(dialogo)->accept();
        };
    }
    /// Each message and error box: its text (and its detail) kept, then closed.
    void AnotarMensajes(QStringList &pMensajes, QStringList *pDetalles = nullptr)
    {
        Por[QStringLiteral("Mensaje")] = [&pMensajes, pDetalles](QWidget &d) {
            auto *caja = qobject_cast<QMessageBox *>(&d);
            ASSERT_NE(caja, nullptr);
            pMensajes << caja->text();
            if (pDetalles)
                *pDetalles << caja->informativeText();
            caja->button(QMessageBox::Ok)->click();
        };
        Por[QStringLiteral("Error")] = Por[QStringLiteral("Mensaje")];
    }

private:
    QTimer FTemporizador;
    // A QPointer turns null when its window is destroyed, so a later dialog created at the same
    // address is not taken for the one already answered.
    QPointer<QWidget> FUltima;
};

class Anfitrion : public testing::Test
{
protected:
    // The variables are set first, so that the child process inherits them as well as the module
    // loaded in this one. The program builds the demo database in the test's own folder; if it
    // fails or takes over 60 s, the ASSERT keeps the test body from running.
    void SetUp() override
    {
        qputenv("QUELMA_WRK", Carpeta.filePath(QStringLiteral("wrk")).toLocal8Bit());
        qputenv("QUELMA_CONFIG", Carpeta.filePath(QStringLiteral("Textos.ini")).toLocal8Bit());
        QProcess bd;
        bd.start(QStringLiteral(CNM_CNMPNCOR), {QStringLiteral("bd"), QStringLiteral("demo"), QStringLiteral("--bd"), Demo()});
        ASSERT_TRUE(bd.waitForFinished(60000));
        ASSERT_EQ(bd.exitCode(), 0) << bd.readAllStandardError().toStdString();
    }

    QString Demo() const { return Carpeta.filePath(QStringLiteral("demo.db")); }

    /// The host on the demo database as DEMO; what it reports as failed is kept. Abrir shows its
    /// window with the module's form open, and finds the form's information window and counter.
    struct THostDemo
    {
        explicit THostDemo(Anfitrion &pPrueba) : Prueba(pPrueba)
        {
            Modelo.Ingreso.Datos.BaseDatos = pPrueba.Demo();
            Modelo.Ingreso.Datos.Usuario = QStringLiteral("DEMO");
            Ventana = std::make_unique<TVentanaQuelma>(Modelo, QString());
            Ventana->AlFallar = [this](const QString &m) { Fallos << m; };
        }
        void Abrir()
        {
            Ventana->resize(1150, 720);
            Ventana->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(Ventana.get()));
            Forma = Prueba.Abrir(*Ventana);
            ASSERT_NE(Forma, nullptr) << Fallos.join(u'\n').toStdString();
            Informacion = Hijo<QWidget>(Forma, "FrmInfoP50");
            ASSERT_NE(Informacion, nullptr);
            Contador = Hijo<QLabel>(Informacion, "LItemActual");
            ASSERT_NE(Contador, nullptr);
        }

        Anfitrion &Prueba;
        TMdlAnfitrion Modelo{QStringLiteral(CNM_MODULOS), QStringLiteral("0.1.0")};
        std::unique_ptr<TVentanaQuelma> Ventana;
        QStringList Fallos;
        QWidget *Forma = nullptr;
        QWidget *Informacion = nullptr;
        QLabel *Contador = nullptr;
    };

    /// The module opened through the window's list and button; its form, or null.
    QWidget *Abrir(TVentanaQuelma &pVentana)
    {
        const QList<QListWidgetItem *> items = pVentana.ListaModulos->findItems(QStringLiteral("CNmPncor"), Qt::MatchExactly);
        if (items.size() != 1)
            return nullptr;
        pVentana.ListaModulos->setCurrentItem(items[0]);
        QTest::mouseClick(pVentana.BtnAbrir, Qt::LeftButton);
        auto *pagina = pVentana.Pestanas->count() == 1 ? qobject_cast<QScrollArea *>(pVentana.Pestanas->widget(0)) : nullptr;
        return pagina ? pagina->widget() : nullptr;
    }

    /// Types the date into the form and selects (the selection dialog answered by pRespuestas); the rows of the grid.
    static int Seleccionar(QWidget *pForma, const QString &pStFecha)
    {
        auto *fecha = Hijo<QLineEdit>(pForma, "EdtFecProc");
        fecha->clear();
        QTest::keyClicks(fecha, pStFecha);
        QTest::mouseClick(Hijo<QPushButton>(pForma, "QMDBQbe1"), Qt::LeftButton);
        return Hijo<QTableView>(pForma, "DBGNmNcmov")->model()->rowCount();
    }

    /// pInCuentas more movements of 31/01/2022, each of an account of its own: as many more
    /// grouped lines, each one a debit of 1.
    void MasMovimientos(int pInCuentas)
    {
        rtl::SConnectionSettings a;
        a.Database = Demo();
        rtl::SDatabase db(a);
        db.Open();
        QSqlQuery q(db.Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                          "INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) "
                                          "SELECT 1, '2022-01-31 00:00:00', 'C' || i, 'N', 'D', 1, 'NOMINA' FROM n")
                               .arg(pInCuentas)))
            << q.lastError().text().toStdString();
    }

    static QString Estado(TVentanaQuelma &pVentana)
    {
        const QLabel *l = pVentana.statusBar()->findChild<QLabel *>();
        return l ? l->text() : QString();
    }

    /// The network application server over the demo database, with the user ana, and the
    /// suite settings that let the module and the host reach it.
    struct TRed
    {
        prueba::PkiDePrueba Pki;
        std::unique_ptr<TServidorRed> Servidor;
        QString Direccion() const { return QStringLiteral("127.0.0.1:%1").arg(Servidor->Puerto()); }
    };
    static inline const QString ClaveAna = QStringLiteral("clave-de-ana-1");

    void Red(TRed &pRed)
    {
        ASSERT_TRUE(pRed.Pki.Lista()) << pRed.Pki.Error().toStdString();
        rtl::SConnectionSettings bd;
        bd.Database = Demo();
        {
            rtl::SDatabase db(bd);
            db.Open();
            TAcceso(db, TAcceso::TLimites{}, TAcceso::TCostoClave::MinimoParaPruebas()).CrearUsuario(QStringLiteral("ana"), ClaveAna, {1});
        }
        TOpcionesServidorRed o;
        o.Bd = bd;
        o.Escuchar = QStringLiteral("127.0.0.1:0");
        o.Certificado = pRed.Pki.Certificado();
        o.ClavePrivada = pRed.Pki.Clave();
        pRed.Servidor = std::make_unique<TServidorRed>(o, nullptr);
        QFile ini(Carpeta.filePath(QStringLiteral("Textos.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Red]\nCertificadoCA=%1\n").arg(pRed.Pki.Ca()).toUtf8());
    }

    QTemporaryDir Carpeta;
};

TEST_F(Anfitrion, ElTrabajoCompletoConElModuloIncrustado)
{
    TMdlAnfitrion modelo(QStringLiteral(CNM_MODULOS), QStringLiteral("0.1.0"));
    modelo.Ingreso.Datos.BaseDatos = Demo();
    modelo.Ingreso.Datos.Usuario = QStringLiteral("DEMO");
    TVentanaQuelma ventana(modelo, QString());
    QStringList fallos;
    ventana.AlFallar = [&fallos](const QString &m) { fallos << m; };
    ventana.AlPedirIngreso = [](TMdlIngreso &) { return true; };
    ventana.resize(1150, 720);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));

    const QList<QListWidgetItem *> items = ventana.ListaModulos->findItems(QStringLiteral("CNmPncor"), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    ventana.ListaModulos->setCurrentItem(items[0]);
    QTest::mouseClick(ventana.BtnAbrir, Qt::LeftButton);
    ASSERT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
    ASSERT_EQ(ventana.Pestanas->count(), 1);
    EXPECT_EQ(ventana.Pestanas->tabText(0), QStringLiteral("CNmPncor"));
    EXPECT_TRUE(ModuloEnMemoria());

    auto *pagina = qobject_cast<QScrollArea *>(ventana.Pestanas->widget(0));
    ASSERT_NE(pagina, nullptr);
    QPointer<QWidget> forma = pagina->widget();
    ASSERT_NE(forma, nullptr);
    EXPECT_EQ(forma->objectName(), QStringLiteral("FrmNmPneps"));
    EXPECT_FALSE(forma->isWindow());
    EXPECT_TRUE(ventana.isAncestorOf(forma));
    // The platform adds the application's name: the title does not repeat it.
    EXPECT_EQ(ventana.windowTitle(), QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina - Plano Contable Apoteosys Corvena"));
    // Each fact once: the host's status bar names the user and the company, the form's does not.
    EXPECT_TRUE(Estado(ventana).contains(QStringLiteral("Usuario: DEMO"))) << Estado(ventana).toStdString();
    EXPECT_FALSE(Hijo<QLabel>(forma, "PnlEstado")->isVisible());
    for (const QLabel *l : forma->findChildren<QLabel *>())
        EXPECT_FALSE(l->isVisible() && l->text().contains(QStringLiteral("Usuario:"))) << l->objectName().toStdString();
    // The tab's size reaches the form through CambiarTamano.
    ventana.resize(1250, 800);
    const auto ajustada = [&] {
        return forma->width() == std::max(pagina->viewport()->width(), forma->minimumSizeHint().width()) &&
               forma->height() == std::max(pagina->viewport()->height(), forma->minimumSizeHint().height());
    };
    EXPECT_TRUE(QTest::qWaitFor(ajustada, 10000)) << forma->width() << "x" << forma->height();

    TRespuestas respuestas;
    const QString plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    respuestas.SeleccionarYGuardarEn(plano);
    QStringList mensajes, detalles;
    respuestas.AnotarMensajes(mensajes, &detalles);
    QString paginasReporte;
    respuestas.Por[QStringLiteral("FrmVistaReporte")] = [&paginasReporte](QWidget &d) {
        QTest::qWait(50);
        paginasReporte = Hijo<QLabel>(&d, "LblTotal")->text();
        qobject_cast<QDialog *>(&d)->reject();
    };

    auto *fecha = Hijo<QLineEdit>(forma, "EdtFecProc");
    ASSERT_NE(fecha, nullptr);
    QTest::keyClicks(fecha, QStringLiteral("31/03/2022"));
    QTest::mouseClick(Hijo<QPushButton>(forma, "QMDBQbe1"), Qt::LeftButton);
    QTest::qWait(50);
    auto *grilla = Hijo<QTableView>(forma, "DBGNmNcmov");
    ASSERT_NE(grilla, nullptr);
    const int filas = grilla->model()->rowCount();
    EXPECT_GT(filas, 0);
    EXPECT_EQ(Hijo<QLabel>(forma, "LblCantRegi")->text(), QStringLiteral("Registros seleccionados: %1").arg(filas));

    QTest::keyClicks(Hijo<QLineEdit>(forma, "EdtCont"), QStringLiteral("7"));
    auto *errores = Hijo<QPushButton>(forma, "BbtErrores");
    EXPECT_FALSE(errores->isEnabled());
    QTest::mouseClick(Hijo<QPushButton>(forma, "BitBtnAcepta"), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(mensajes, QStringList{QStringLiteral("Proceso Terminado con Errores. Por Favor Verifique")});
    // Below the system's text, what the run wrote.
    ASSERT_EQ(detalles.size(), 1);
    EXPECT_TRUE(detalles[0].startsWith(QStringLiteral("Archivo: %1\n").arg(plano))) << detalles[0].toStdString();
    QFile archivo(plano);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly)) << plano.toStdString();
    const QList<QByteArray> lineas = archivo.readAll().split('\n');
    ASSERT_GT(lineas.size(), 1);
    EXPECT_EQ(lineas[0].endsWith('\r') ? lineas[0].size() - 1 : lineas[0].size(), 511);
    EXPECT_TRUE(errores->isEnabled());
    // Enabled, Errores is the stop after Aceptar.
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    Hijo<QPushButton>(forma, "BitBtnAcepta")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), errores);

    QTest::mouseClick(errores, Qt::LeftButton);
    EXPECT_TRUE(respuestas.Vistas.contains(QStringLiteral("FrmVistaReporte"))) << respuestas.Vistas.join(u' ').toStdString();
    EXPECT_FALSE(paginasReporte.isEmpty());

    // The close button of the tab unloads the module, window and file.
    QWidget *cerrar = ventana.Pestanas->tabBar()->tabButton(0, QTabBar::RightSide);
    ASSERT_NE(cerrar, nullptr);
    QTest::mouseClick(cerrar, Qt::LeftButton);
    EXPECT_EQ(ventana.Pestanas->count(), 0);
    EXPECT_EQ(modelo.Cantidad(), 0);
    EXPECT_TRUE(forma.isNull());
    EXPECT_FALSE(ModuloEnMemoria());
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();

    // Opened again, it is a new load with a new form.
    QTest::mouseClick(ventana.BtnAbrir, Qt::LeftButton);
    ASSERT_EQ(ventana.Pestanas->count(), 1);
    EXPECT_EQ(Hijo<QLabel>(ventana.Pestanas->widget(0), "LblCantRegi")->text(), QStringLiteral("Registros seleccionados: 0"));
    EXPECT_TRUE(ventana.CerrarPestana(0));
}

/// What the information window goes through in runs: how often it is shown and hidden, and
/// whether it was on screen (visible and exposed) when its counter first drew the lines.
class TEspiaInformacion : public QObject
{
public:
    TEspiaInformacion(QWidget &pVentana, QLabel &pContador) : FVentana(pVentana), FContador(pContador)
    {
        FVentana.installEventFilter(this);
        FContador.installEventFilter(this);
    }
    void Empezar()
    {
        Mostrada = Ocultada = 0;
        EnPantallaAlPrimerProgreso.reset();
    }

    int Mostrada = 0;
    int Ocultada = 0;
    std::optional<bool> EnPantallaAlPrimerProgreso;
    /// Called at each drawing of the counter while the lines are counted.
    std::function<void()> AlContar;

protected:
    bool eventFilter(QObject *pObjeto, QEvent *pEvento) override
    {
        if (pObjeto == &FVentana && pEvento->type() == QEvent::Show) {
            ++Mostrada;
        } else if (pObjeto == &FVentana && pEvento->type() == QEvent::Hide) {
            ++Ocultada;
        } else if (pObjeto == &FContador && pEvento->type() == QEvent::Paint && FContador.text().contains(QStringLiteral(" de "))) {
            if (!EnPantallaAlPrimerProgreso)
                EnPantallaAlPrimerProgreso = FVentana.isVisible() && FVentana.windowHandle() && FVentana.windowHandle()->isExposed();
            if (AlContar)
                AlContar();
        }
        return false;
    }

private:
    QWidget &FVentana;
    QLabel &FContador;
};

// Run after run the information window is on screen when the run's progress is first drawn: the
// grouping and the lines share one window, which is never hidden and shown again in between (a
// window manager may then lose it, while Qt believes it visible). The runs last long enough for a
// window manager to map the window, so that the test holds on an X server too.
TEST_F(Anfitrion, LaVentanaDeInformacionSeVeEnCadaCorrida)
{
    ASSERT_NO_FATAL_FAILURE(MasMovimientos(20000));
    THostDemo host(*this);
    ASSERT_NO_FATAL_FAILURE(host.Abrir());
    TVentanaQuelma &ventana = *host.Ventana;
    QStringList &fallos = host.Fallos;
    QWidget *forma = host.Forma;
    QWidget *informacion = host.Informacion;
    QLabel *contador = host.Contador;
    TEspiaInformacion espia(*informacion, *contador);

    TRespuestas respuestas;
    // The same file every run, removed after it: the dialog never asks to replace it.
    const QString plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    respuestas.SeleccionarYGuardarEn(plano);
    QStringList mensajes;
    respuestas.AnotarMensajes(mensajes);
    // From the second run on the same date is exported again: the clerk confirms it.
    int preguntas = 0;
    respuestas.Por[QStringLiteral("Pregunta")] = [&preguntas](QWidget &d) {
        ++preguntas;
        qobject_cast<QMessageBox *>(&d)->button(QMessageBox::Yes)->click();
    };

    ASSERT_GT(Seleccionar(forma, QStringLiteral("31/01/2022")), 20000);
    QTest::keyClicks(Hijo<QLineEdit>(forma, "EdtCont"), QStringLiteral("7"));
    for (int corrida = 0; corrida < 50; ++corrida) {
        SCOPED_TRACE(corrida);
        espia.Empezar();
        QTest::mouseClick(Hijo<QPushButton>(forma, "BitBtnAcepta"), Qt::LeftButton);
        ASSERT_EQ(mensajes.size(), corrida + 1);
        ASSERT_EQ(mensajes.back(), QStringLiteral("Proceso Terminado Exitosamente"));
        ASSERT_TRUE(espia.EnPantallaAlPrimerProgreso.has_value()) << "the lines were never drawn";
        EXPECT_TRUE(*espia.EnPantallaAlPrimerProgreso);
        EXPECT_EQ(espia.Mostrada, 1);
        EXPECT_EQ(espia.Ocultada, 1) << "hidden once, at the end of the run";
        EXPECT_FALSE(informacion->isVisible());
        ASSERT_TRUE(QFile::remove(plano));
        EXPECT_EQ(preguntas, corrida);
    }
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
    EXPECT_TRUE(ventana.CerrarPestana(0));
}

// The clerk stops a run in the middle of its lines with the information window's button: the end
// message says it was stopped, and how many of the grouped lines the file holds.
TEST_F(Anfitrion, UnaCorridaDetenidaLoDiceConLasLineasEscritas)
{
    ASSERT_NO_FATAL_FAILURE(MasMovimientos(20000));
    THostDemo host(*this);
    ASSERT_NO_FATAL_FAILURE(host.Abrir());
    TVentanaQuelma &ventana = *host.Ventana;
    QStringList &fallos = host.Fallos;
    QWidget *forma = host.Forma;
    QWidget *informacion = host.Informacion;
    QLabel *contador = host.Contador;
    auto *detener = Hijo<QToolButton>(informacion, "BDetenerProceso");
    ASSERT_NE(detener, nullptr);
    TEspiaInformacion espia(*informacion, *contador);
    // Once the lines are drawn, the stop is pressed a number of the run's pumps later (the window
    // serves events at every line): in the middle of the lines however fast the machine is.
    constexpr int Pausas = 200;
    QTimer pausas;
    pausas.setInterval(0);
    int servidas = 0;
    QObject::connect(&pausas, &QTimer::timeout, [&] {
        if (++servidas == Pausas) {
            pausas.stop();
            detener->click();
        }
    });
    espia.AlContar = [&pausas, &servidas] {
        if (servidas == 0 && !pausas.isActive())
            pausas.start();
    };

    TRespuestas respuestas;
    const QString plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    respuestas.SeleccionarYGuardarEn(plano);
    QStringList mensajes, detalles;
    respuestas.AnotarMensajes(mensajes, &detalles);

    const int movimientos = Seleccionar(forma, QStringLiteral("31/01/2022"));
    ASSERT_GT(movimientos, 20000);
    QTest::keyClicks(Hijo<QLineEdit>(forma, "EdtCont"), QStringLiteral("7"));
    QTest::mouseClick(Hijo<QPushButton>(forma, "BitBtnAcepta"), Qt::LeftButton);
    ASSERT_EQ(servidas, Pausas) << "the run ended before the stop";
    ASSERT_EQ(mensajes, QStringList{QStringLiteral("Proceso detenido por el usuario")});
    ASSERT_EQ(detalles.size(), 1);

    // The lines the message names are the file's: some, and fewer than those grouped.
    const QRegularExpression escritas(QStringLiteral("^Líneas escritas: (\\d+) de (\\d+) \\(detenido por el usuario\\)$"),
                                      QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = escritas.match(detalles[0]);
    ASSERT_TRUE(m.hasMatch()) << detalles[0].toStdString();
    const int lineas = m.captured(1).toInt();
    const int agrupadas = m.captured(2).toInt();
    EXPECT_GE(agrupadas, 20000);
    EXPECT_GT(lineas, 0);
    EXPECT_LT(lineas, agrupadas);
    EXPECT_TRUE(detalles[0].startsWith(QStringLiteral("Archivo: %1\n").arg(plano))) << detalles[0].toStdString();
    QFile archivo(plano);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly)) << plano.toStdString();
    EXPECT_EQ(archivo.readAll().count('\n'), lineas);
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
    EXPECT_TRUE(ventana.CerrarPestana(0));
}

// In the middle of a run the clerk closes the tab, then the window, then the tab again: each is
// refused with one notice that holds nothing, and the run goes on to its end message while the
// notice is up; the window and the tab stay.
TEST_F(Anfitrion, CerrarDuranteUnaCorridaAvisaSinDetenerla)
{
    ASSERT_NO_FATAL_FAILURE(MasMovimientos(20000));
    TMdlAnfitrion modelo(QStringLiteral(CNM_MODULOS), QStringLiteral("0.1.0"));
    modelo.Ingreso.Datos.BaseDatos = Demo();
    modelo.Ingreso.Datos.Usuario = QStringLiteral("DEMO");
    // The host's own ways of telling: a box that holds the run is answered, so that the run ends.
    TVentanaQuelma ventana(modelo, QString());
    TRespuestas respuestas;
    QStringList fallos;
    respuestas.Por[QStringLiteral("ErrorAnfitrion")] = [&fallos](QWidget &d) {
        fallos << qobject_cast<QMessageBox *>(&d)->text();
        qobject_cast<QDialog *>(&d)->reject();
    };
    respuestas.Por[QStringLiteral("AvisoAnfitrion")] = [](QWidget &d) { qobject_cast<QDialog *>(&d)->reject(); };
    ventana.resize(1150, 720);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    QWidget *forma = Abrir(ventana);
    ASSERT_NE(forma, nullptr) << fallos.join(u'\n').toStdString();
    auto *informacion = Hijo<QWidget>(forma, "FrmInfoP50");
    ASSERT_NE(informacion, nullptr);
    auto *contador = Hijo<QLabel>(informacion, "LItemActual");
    ASSERT_NE(contador, nullptr);
    TEspiaInformacion espia(*informacion, *contador);
    const auto avisos = [&ventana] { return ventana.findChildren<QMessageBox *>(QStringLiteral("AvisoAnfitrion")); };

    // The requests come from the run's own pumps, once its lines are drawn.
    QTimer pausas;
    pausas.setInterval(0);
    int servidas = 0;
    bool pedidos = false;
    QObject::connect(&pausas, &QTimer::timeout, [&] {
        if (++servidas < 50)
            return;
        pausas.stop();
        QTest::mouseClick(ventana.Pestanas->tabBar()->tabButton(0, QTabBar::RightSide), Qt::LeftButton);
        EXPECT_FALSE(ventana.close());
        EXPECT_FALSE(ventana.CerrarPestana(0));
        pedidos = true;
    });
    espia.AlContar = [&pausas, &servidas] {
        if (servidas == 0 && !pausas.isActive())
            pausas.start();
    };

    const QString plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    respuestas.SeleccionarYGuardarEn(plano);
    QStringList mensajes;
    int avisosAlFinal = -1;
    respuestas.Por[QStringLiteral("Mensaje")] = [&](QWidget &d) {
        auto *caja = qobject_cast<QMessageBox *>(&d);
        ASSERT_NE(caja, nullptr);
        mensajes << caja->text();
        const QList<QMessageBox *> a = avisos();
        avisosAlFinal = int(std::count_if(a.cbegin(), a.cend(), [](const QMessageBox *b) { return b->isVisible(); }));
        caja->button(QMessageBox::Ok)->click();
    };
    respuestas.Por[QStringLiteral("Error")] = respuestas.Por[QStringLiteral("Mensaje")];

    const int movimientos = Seleccionar(forma, QStringLiteral("31/01/2022"));
    ASSERT_GT(movimientos, 20000);
    QTest::keyClicks(Hijo<QLineEdit>(forma, "EdtCont"), QStringLiteral("7"));
    QTest::mouseClick(Hijo<QPushButton>(forma, "BitBtnAcepta"), Qt::LeftButton);
    ASSERT_TRUE(pedidos) << "the run ended before the requests";
    EXPECT_EQ(mensajes, QStringList{QStringLiteral("Proceso Terminado Exitosamente")});
    EXPECT_FALSE(respuestas.Vistas.contains(QStringLiteral("AvisoAnfitrion"))) << respuestas.Vistas.join(u' ').toStdString();
    EXPECT_FALSE(respuestas.Vistas.contains(QStringLiteral("ErrorAnfitrion"))) << respuestas.Vistas.join(u' ').toStdString();
    EXPECT_EQ(avisosAlFinal, 1);
    const QList<QMessageBox *> vistos = avisos();
    ASSERT_EQ(vistos.size(), 1);
    QMessageBox &aviso = *vistos[0];
    EXPECT_EQ(aviso.text(), QStringLiteral("El módulo «CNmPncor» está trabajando: espere a que termine para cerrarlo."));
    // The title, with the name the platform adds, fits the box's width.
    const QString titulo = aviso.windowTitle() + QStringLiteral(" — ") + QGuiApplication::applicationDisplayName();
    EXPECT_LT(aviso.fontMetrics().horizontalAdvance(titulo) + 120, aviso.width()) << titulo.toStdString();
    EXPECT_TRUE(ventana.isVisible());
    ASSERT_EQ(ventana.Pestanas->count(), 1);
    EXPECT_EQ(modelo.Cantidad(), 1);
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();

    // Once the run is over the tab closes.
    aviso.close();
    EXPECT_TRUE(ventana.CerrarPestana(0));
    EXPECT_FALSE(ModuloEnMemoria());
}

TEST_F(Anfitrion, OtroIngresoConElModuloAbiertoPreguntaYLoAbreEnLaOtraBase)
{
    // A second database with fewer movements of the date.
    const QString otra = Carpeta.filePath(QStringLiteral("otra.db"));
    ASSERT_TRUE(QFile::copy(Demo(), otra));
    {
        rtl::SConnectionSettings a;
        a.Database = otra;
        rtl::SDatabase db(a);
        db.Open();
        QSqlQuery q(db.Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM NM_NCMOV WHERE FEC_PROC = '2022-03-31 00:00:00' AND rowid % 2 = 0")));
    }
    TMdlAnfitrion modelo(QStringLiteral(CNM_MODULOS), QStringLiteral("0.1.0"));
    modelo.Ingreso.Datos.BaseDatos = Demo();
    modelo.Ingreso.Datos.Usuario = QStringLiteral("DEMO");
    TVentanaQuelma ventana(modelo, QString());
    QStringList fallos;
    ventana.AlFallar = [&fallos](const QString &m) { fallos << m; };
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));

    TRespuestas respuestas;
    respuestas.Por[QStringLiteral("DlgQbe")] = [](QWidget &d) { Hijo<QPushButton>(&d, "Seleccionar")->click(); };
    QPointer<QWidget> forma = Abrir(ventana);
    ASSERT_NE(forma, nullptr) << fallos.join(u'\n').toStdString();
    const int enDemo = Seleccionar(forma, QStringLiteral("31/03/2022"));
    ASSERT_GT(enDemo, 1);
    EXPECT_TRUE(Estado(ventana).contains(QStringLiteral("demo.db"))) << Estado(ventana).toStdString();

    // The dialog filled in as the user would: the other database.
    respuestas.Por[QStringLiteral("DlgIngreso")] = [&otra](QWidget &d) {
        Hijo<QLineEdit>(&d, "BaseDatos")->setText(otra);
        Hijo<QPushButton>(&d, "Entrar")->click();
    };
    QStringList preguntas;
    QString si;
    bool acepta = false;
    respuestas.Por[QStringLiteral("PreguntaAnfitrion")] = [&](QWidget &d) {
        auto *caja = qobject_cast<QMessageBox *>(&d);
        ASSERT_NE(caja, nullptr);
        preguntas << caja->text();
        si = caja->button(QMessageBox::Yes)->text();
        caja->button(acepta ? QMessageBox::Yes : QMessageBox::No)->click();
    };

    // Refused: the module and the login stay on the first database.
    EXPECT_FALSE(ventana.Ingresar());
    ASSERT_EQ(preguntas.size(), 1);
    EXPECT_TRUE(preguntas[0].contains(QStringLiteral("CNmPncor"))) << preguntas[0].toStdString();
    EXPECT_EQ(si, QStringLiteral("&Sí"));
    EXPECT_FALSE(forma.isNull());
    EXPECT_EQ(modelo.Ingreso.Datos.BaseDatos, Demo());
    EXPECT_TRUE(Estado(ventana).contains(QStringLiteral("demo.db"))) << Estado(ventana).toStdString();

    // Agreed: the module is unloaded and loaded again, on the other database.
    acepta = true;
    EXPECT_TRUE(ventana.Ingresar());
    EXPECT_EQ(preguntas.size(), 2);
    EXPECT_TRUE(forma.isNull());
    ASSERT_EQ(ventana.Pestanas->count(), 1);
    QWidget *nueva = qobject_cast<QScrollArea *>(ventana.Pestanas->widget(0))->widget();
    ASSERT_NE(nueva, nullptr);
    EXPECT_EQ(Hijo<QLabel>(nueva, "LblCantRegi")->text(), QStringLiteral("Registros seleccionados: 0"));
    const int enOtra = Seleccionar(nueva, QStringLiteral("31/03/2022"));
    EXPECT_GT(enOtra, 0);
    EXPECT_LT(enOtra, enDemo);
    EXPECT_TRUE(Estado(ventana).contains(QStringLiteral("otra.db"))) << Estado(ventana).toStdString();
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
    EXPECT_TRUE(ventana.CerrarPestana(0));
}

TEST_F(Anfitrion, UnaClaveErradaDejaElDialogoConElMotivo)
{
    TRed red;
    ASSERT_NO_FATAL_FAILURE(Red(red));
    const QString clave = ClaveAna;
    TMdlAnfitrion modelo(QStringLiteral(CNM_MODULOS), QStringLiteral("0.1.0"));
    TDatosIngreso &d = modelo.Ingreso.Datos;
    d.Protocolo = QStringLiteral("gRPC");
    d.Servidor = red.Direccion();
    d.Usuario = QStringLiteral("ana");
    TVentanaQuelma ventana(modelo, QString());
    QStringList fallos;
    ventana.AlFallar = [&fallos](const QString &m) { fallos << m; };

    TRespuestas respuestas;
    QString problema, usuario, servidorVisto, claveQueQueda;
    bool seguia = false;
    respuestas.Por[QStringLiteral("DlgIngreso")] = [&](QWidget &dialogo) {
        auto *cuadro = Hijo<QLineEdit>(&dialogo, "Clave");
        QTest::keyClicks(cuadro, QStringLiteral("otra-clave-1"));
        Hijo<QPushButton>(&dialogo, "Entrar")->click();
        // The dialog stays and says why; what was typed stays, except the password.
        seguia = dialogo.isVisible();
        problema = Hijo<QLabel>(&dialogo, "Problema")->text();
        usuario = Hijo<QLineEdit>(&dialogo, "Usuario")->text();
        servidorVisto = Hijo<QLineEdit>(&dialogo, "Servidor")->text();
        claveQueQueda = cuadro->text();
        QTest::keyClicks(cuadro, clave);
        Hijo<QPushButton>(&dialogo, "Entrar")->click();
    };
    EXPECT_TRUE(ventana.Ingresar());
    EXPECT_TRUE(seguia);
    EXPECT_TRUE(problema.startsWith(QStringLiteral("No se pudo ingresar: "))) << problema.toStdString();
    EXPECT_TRUE(problema.contains(QStringLiteral("no acepta la sesión"))) << problema.toStdString();
    EXPECT_FALSE(problema.contains(QStringLiteral("otra-clave-1")));
    EXPECT_EQ(usuario, QStringLiteral("ana"));
    EXPECT_EQ(servidorVisto, d.Servidor);
    EXPECT_TRUE(claveQueQueda.isEmpty());

    // The module opens with the password the dialog took.
    ventana.show();
    ASSERT_NE(Abrir(ventana), nullptr) << fallos.join(u'\n').toStdString();
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
    EXPECT_TRUE(ventana.CerrarPestana(0));
}

TEST_F(Anfitrion, LosDialogosDeQtHablanEspanolYElDeGuardarRecuerdaSuCarpeta)
{
    THostDemo host(*this);
    TVentanaQuelma &ventana = *host.Ventana;
    QStringList &fallos = host.Fallos;
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    TRespuestas respuestas;
    respuestas.Por[QStringLiteral("DlgQbe")] = [](QWidget &d) { Hijo<QPushButton>(&d, "Seleccionar")->click(); };
    QWidget *forma = Abrir(ventana);
    ASSERT_NE(forma, nullptr) << fallos.join(u'\n').toStdString();
    ASSERT_GT(Seleccionar(forma, QStringLiteral("31/01/2022")), 0);
    QTest::keyClicks(Hijo<QLineEdit>(forma, "EdtCont"), QStringLiteral("7"));

    // An earlier file where the clerk saves: the dialog asks before it replaces it.
    const QString planos = Carpeta.filePath(QStringLiteral("planos"));
    ASSERT_TRUE(QDir().mkpath(planos));
    const QString plano = QDir(planos).filePath(QStringLiteral("QNmPncor.txt"));
    QFile viejo(plano);
    ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
    viejo.close();
    QStringList carpetas, botones, preguntas, aceptar;
    respuestas.Por[QStringLiteral("SvdGrabar")] = [&](QWidget &d) {
        auto *dialogo = qobject_cast<QFileDialog *>(&d);
        ASSERT_NE(dialogo, nullptr);
        carpetas << dialogo->directory().absolutePath();
        botones.clear();
        for (const QPushButton *b : dialogo->findChildren<QPushButton *>())
            if (b->isVisible())
                botones << b->text();
        dialogo->selectFile(plano);
        // The question comes inside accept, while this answer is still running: another timer answers it.
        QTimer::singleShot(50, &d, [&preguntas] {
            if (auto *caja = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                preguntas << caja->text();
                caja->button(QMessageBox::Yes)->click();
            }
        });
        static_cast<QDialog *>(dialogo)->accept();
    };
    respuestas.Por[QStringLiteral("Mensaje")] = [&](QWidget &d) {
        auto *caja = qobject_cast<QMessageBox *>(&d);
        ASSERT_NE(caja, nullptr);
        aceptar << caja->button(QMessageBox::Ok)->text();
        caja->button(QMessageBox::Ok)->click();
    };
    // The second run repeats the first export: the form asks, Yes and No in Spanish, before the save dialog.
    QStringList reexportar;
    respuestas.Por[QStringLiteral("Pregunta")] = [&](QWidget &d) {
        auto *caja = qobject_cast<QMessageBox *>(&d);
        ASSERT_NE(caja, nullptr);
        reexportar << caja->button(QMessageBox::Yes)->text() + u'/' + caja->button(QMessageBox::No)->text();
        caja->button(QMessageBox::Yes)->click();
    };
    auto *acepta = Hijo<QPushButton>(forma, "BitBtnAcepta");
    QTest::mouseClick(acepta, Qt::LeftButton);
    QTest::mouseClick(acepta, Qt::LeftButton);
    EXPECT_EQ(reexportar, QStringList{QStringLiteral("&Sí/&No")});
    EXPECT_TRUE(botones.contains(QStringLiteral("&Guardar"))) << botones.join(u' ').toStdString();
    EXPECT_TRUE(botones.contains(QStringLiteral("Cancelar"))) << botones.join(u' ').toStdString();
    ASSERT_EQ(preguntas.size(), 2);
    EXPECT_TRUE(preguntas[0].contains(QStringLiteral("QNmPncor.txt ya existe"))) << preguntas[0].toStdString();
    EXPECT_EQ(aceptar, QStringList(2, QStringLiteral("Aceptar")));
    // The second run's dialog opens where the first one saved.
    ASSERT_EQ(carpetas.size(), 2);
    EXPECT_EQ(carpetas[1], planos);
    EXPECT_GT(QFileInfo(plano).size(), 0);
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
    EXPECT_TRUE(ventana.CerrarPestana(0));
}

TEST_F(Anfitrion, ElTecladoSigueElTrabajo)
{
    THostDemo host(*this);
    TVentanaQuelma &ventana = *host.Ventana;
    QStringList &fallos = host.Fallos;
    ventana.show();
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    QWidget *forma = Abrir(ventana);
    ASSERT_NE(forma, nullptr) << fallos.join(u'\n').toStdString();

    // The form's first field takes the keyboard, not the host's list.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("EdtFecProc"));

    // One control per accelerator in the whole window, the host's and the module's.
    std::map<QChar, QStringList> letras;
    const auto anotar = [&letras](const QString &pStTexto) {
        for (qsizetype i = pStTexto.indexOf(u'&'); i >= 0 && i + 1 < pStTexto.size(); i = pStTexto.indexOf(u'&', i + 2))
            if (pStTexto[i + 1] != u'&') {
                letras[pStTexto[i + 1].toLower()] << pStTexto;
                break;
            }
    };
    for (const QAction *a : ventana.menuBar()->actions())
        anotar(a->text());
    for (const QAbstractButton *b : ventana.findChildren<QAbstractButton *>())
        if (b->isVisibleTo(&ventana))
            anotar(b->text());
    for (const QLabel *l : ventana.findChildren<QLabel *>())
        if (l->buddy() && l->isVisibleTo(&ventana))
            anotar(l->text());
    for (const auto &[letra, textos] : letras)
        EXPECT_EQ(textos.size(), 1) << textos.join(QStringLiteral(", ")).toStdString();
    for (const char *control : {"QMDBQbe1", "BitBtnAcepta", "BbtErrores"})
        EXPECT_TRUE(Hijo<QPushButton>(forma, control)->text().contains(u'&')) << control;

    // Alt+A is Aceptar: without a date the form says so.
    TRespuestas respuestas;
    QStringList errores;
    respuestas.Por[QStringLiteral("Error")] = [&errores](QWidget &d) {
        auto *caja = qobject_cast<QMessageBox *>(&d);
        ASSERT_NE(caja, nullptr);
        errores << caja->text();
        caja->button(QMessageBox::Ok)->click();
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&errores] { return !errores.isEmpty(); }, 5000));
    EXPECT_EQ(errores, QStringList{QStringLiteral("Fecha inicial no es fecha válida")});

    // Tab follows the work; Errores, disabled, is no stop yet.
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    Hijo<QLineEdit>(forma, "EdtFecProc")->setFocus();
    QStringList orden;
    for (int i = 0; i < 5; ++i) {
        QWidget *foco = QApplication::focusWidget();
        ASSERT_NE(foco, nullptr) << orden.join(u' ').toStdString();
        QTest::keyClick(foco, Qt::Key_Tab);
        orden << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    EXPECT_EQ(orden, (QStringList{QStringLiteral("QmFecProc"), QStringLiteral("EdtCont"), QStringLiteral("QMDBQbe1"),
                                  QStringLiteral("BitBtnAcepta"), QStringLiteral("DBGNmNcmov")}));
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
    EXPECT_TRUE(ventana.CerrarPestana(0));
}

TEST_F(Anfitrion, EnLaVentanaMasPequenaLaFormaCabeYSuCajaDesplaza)
{
    THostDemo host(*this);
    TVentanaQuelma &ventana = *host.Ventana;
    QStringList &fallos = host.Fallos;
    ventana.resize(200, 150);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    QWidget *forma = Abrir(ventana);
    ASSERT_NE(forma, nullptr) << fallos.join(u'\n').toStdString();
    auto *pagina = qobject_cast<QScrollArea *>(ventana.Pestanas->widget(0));
    QWidget *vista = pagina->viewport();
    // The whole width of the form is in sight: its buttons and the scroll bar of its box.
    EXPECT_TRUE(QTest::qWaitFor([&] { return forma->width() <= vista->width(); }, 5000)) << forma->width() << " > " << vista->width();
    const auto enVista = [vista](const QWidget *w) { return vista->rect().contains(QRect(w->mapTo(vista, QPoint(0, 0)), w->size())); };
    for (const char *boton : {"QMDBQbe1", "BitBtnAcepta", "BbtErrores"})
        EXPECT_TRUE(enVista(Hijo<QPushButton>(forma, boton))) << boton;
    auto *caja = Hijo<QScrollArea>(forma, "ScbPrincipal");
    ASSERT_NE(caja, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([caja] { return caja->verticalScrollBar()->isVisible(); }, 5000));
    EXPECT_TRUE(enVista(caja->verticalScrollBar()));
    EXPECT_GT(caja->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(ventana.CerrarPestana(0));
}

TEST_F(Anfitrion, UnaGrillaSinServidorAvisaUnaVezYElAnfitrionSigue)
{
    // More movements of the date than the grid's dataset holds at once.
    {
        rtl::SConnectionSettings a;
        a.Database = Demo();
        rtl::SDatabase db(a);
        db.Open();
        QSqlQuery q(db.Connection());
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO NM_NCMOV SELECT * FROM NM_NCMOV WHERE FEC_PROC = '2022-03-31 00:00:00'")));
    }
    TRed red;
    ASSERT_NO_FATAL_FAILURE(Red(red));
    TMdlAnfitrion modelo(QStringLiteral(CNM_MODULOS), QStringLiteral("0.1.0"));
    TDatosIngreso &d = modelo.Ingreso.Datos;
    d.Protocolo = QStringLiteral("gRPC");
    d.Servidor = red.Direccion();
    d.Usuario = QStringLiteral("ana");
    modelo.Ingreso.SetClave(ClaveAna);
    TVentanaQuelma ventana(modelo, QString());
    QStringList fallos;
    ventana.AlFallar = [&fallos](const QString &m) { fallos << m; };
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    TRespuestas respuestas;
    respuestas.Por[QStringLiteral("DlgQbe")] = [](QWidget &dialogo) { Hijo<QPushButton>(&dialogo, "Seleccionar")->click(); };
    QStringList errores;
    respuestas.Por[QStringLiteral("Error")] = [&errores](QWidget &dialogo) {
        auto *caja = qobject_cast<QMessageBox *>(&dialogo);
        ASSERT_NE(caja, nullptr);
        errores << caja->text();
        caja->button(QMessageBox::Ok)->click();
    };
    QWidget *forma = Abrir(ventana);
    ASSERT_NE(forma, nullptr) << fallos.join(u'\n').toStdString();
    ASSERT_GT(Seleccionar(forma, QStringLiteral("31/03/2022")), 4000);
    auto *grilla = Hijo<QTableView>(forma, "DBGNmNcmov");

    // The server goes away; the rows past those fetched cannot be read.
    red.Servidor.reset();
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        grilla->scrollToBottom();
        grilla->viewport()->repaint();
        grilla->scrollToTop();
        grilla->viewport()->repaint();
    }
    EXPECT_TRUE(QTest::qWaitFor([&errores] { return !errores.isEmpty(); }, 30000));
    QTest::qWait(100);
    ASSERT_EQ(errores.size(), 1);
    EXPECT_TRUE(errores[0].startsWith(QStringLiteral("No se pudieron mostrar los registros seleccionados: "))) << errores[0].toStdString();
    // The host goes on: the tab closes and the module unloads.
    EXPECT_TRUE(ventana.CerrarPestana(0));
    EXPECT_FALSE(ModuloEnMemoria());
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
}

TEST_F(Anfitrion, UnaBaseQueNoExisteSeExplicaYNoAbrePestana)
{
    TMdlAnfitrion modelo(QStringLiteral(CNM_MODULOS), QStringLiteral("0.1.0"));
    modelo.Ingreso.Datos.BaseDatos = Carpeta.filePath(QStringLiteral("otra.db"));
    modelo.Ingreso.Datos.Usuario = QStringLiteral("DEMO");
    TVentanaQuelma ventana(modelo, QString());
    QStringList fallos;
    ventana.AlFallar = [&fallos](const QString &m) { fallos << m; };
    // Called directly, without showing the window or clicking. The host must join its own prefix
    // with the module's reason, report it once, and leave neither a tab nor the library behind.
    EXPECT_FALSE(ventana.AbrirModulo(QStringLiteral("CNmPncor")));
    ASSERT_EQ(fallos.size(), 1);
    EXPECT_EQ(fallos[0], QStringLiteral("El módulo «%1» no se pudo abrir: La base de datos «%2» no existe.")
                             .arg(QDir::toNativeSeparators(Modulo), modelo.Ingreso.Datos.BaseDatos));
    EXPECT_EQ(ventana.Pestanas->count(), 0);
    EXPECT_FALSE(ModuloEnMemoria());
}

TEST(ProgramaQuelma, RechazaLaClaveEnLaLineaDeOrdenes)
{
    // Runs the real program, to check what the parser's tests cannot: exit code 2, the usage text
    // on standard error, and that the password is not echoed there.
    QProcess p;
    p.start(QStringLiteral(CNM_QUELMA), {QStringLiteral("--usuario"), QStringLiteral("DEMO"), QStringLiteral("--clave"), QStringLiteral("s3creta")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("La clave no se da en la línea de órdenes"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("s3creta")));
    EXPECT_TRUE(err.contains(QStringLiteral("Uso: quelma")));
}

TEST(ProgramaQuelma, AyudaDiceComoDarLaClave)
{
    QProcess p;
    p.start(QStringLiteral(CNM_QUELMA), {QStringLiteral("--ayuda")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString salida = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(salida.contains(QStringLiteral("QUELMA_CLAVE"))) << salida.toStdString();
    EXPECT_TRUE(salida.contains(QStringLiteral("--modulos CARPETA")));
    // The network application server, as the dialog offers it.
    EXPECT_TRUE(salida.contains(QStringLiteral("gRPC"))) << salida.toStdString();
    EXPECT_TRUE(salida.contains(QStringLiteral("HOST:PUERTO"))) << salida.toStdString();
}

} // namespace
