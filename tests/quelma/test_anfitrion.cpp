// The whole job through the host: it loads CNmPncor.xmod from its file and embeds the form in
// a tab; the user types the date, selects, types the accounting code, accepts, saves the flat
// file, reads the end message, opens the error report and closes the tab.
#include "app/quelma/mdlanfitrion.h"
#include "app/quelma/widgets/ventanaquelma.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <map>
#include <optional>

namespace {

const QString Modulo = QDir(QStringLiteral(CNM_MODULOS)).filePath(QStringLiteral("CNmPncor.xmod"));

bool ModuloEnMemoria()
{
    void *h = dlopen(Modulo.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

/// Answers each modal window as it shows, by its object name, and records what it saw.
class TRespuestas
{
public:
    using TRespuesta = std::function<void(QWidget &)>;
    std::map<QString, TRespuesta> Por;
    QStringList Vistas;

    TRespuestas()
    {
        FTemporizador.setInterval(20);
        QObject::connect(&FTemporizador, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal == FUltima)
                return;
            FUltima = modal;
            Vistas << modal->objectName();
            if (const auto r = Por.find(modal->objectName()); r != Por.end())
                r->second(*modal);
        });
        FTemporizador.start();
    }

private:
    QTimer FTemporizador;
    QPointer<QWidget> FUltima;
};

template <class W>
W *Hijo(QWidget *pPadre, const char *pNombre)
{
    W *w = pPadre ? pPadre->findChild<W *>(QString::fromLatin1(pNombre)) : nullptr;
    EXPECT_NE(w, nullptr) << pNombre;
    return w;
}

class Anfitrion : public testing::Test
{
protected:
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
    EXPECT_EQ(ventana.windowTitle(), QStringLiteral("Quelma - GESTION ADMON. REC. HUMANOS - Nómina - Plano Contable Apoteosys Corvena"));
    // The tab's size reaches the form through CambiarTamano.
    ventana.resize(1250, 800);
    const auto ajustada = [&] {
        return forma->width() == std::max(pagina->viewport()->width(), forma->minimumSizeHint().width()) &&
               forma->height() == std::max(pagina->viewport()->height(), forma->minimumSizeHint().height());
    };
    EXPECT_TRUE(QTest::qWaitFor(ajustada, 10000)) << forma->width() << "x" << forma->height();

    TRespuestas respuestas;
    respuestas.Por[QStringLiteral("DlgQbe")] = [](QWidget &d) { Hijo<QPushButton>(&d, "Seleccionar")->click(); };
    const QString plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    respuestas.Por[QStringLiteral("SvdGrabar")] = [plano](QWidget &d) {
        auto *dialogo = qobject_cast<QFileDialog *>(&d);
        ASSERT_NE(dialogo, nullptr);
        dialogo->selectFile(plano);
        static_cast<QDialog *>(dialogo)->accept();
    };
    QStringList mensajes, detalles;
    respuestas.Por[QStringLiteral("Mensaje")] = [&mensajes, &detalles](QWidget &d) {
        auto *caja = qobject_cast<QMessageBox *>(&d);
        ASSERT_NE(caja, nullptr);
        mensajes << caja->text();
        detalles << caja->informativeText();
        caja->button(QMessageBox::Ok)->click();
    };
    respuestas.Por[QStringLiteral("Error")] = respuestas.Por[QStringLiteral("Mensaje")];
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

protected:
    bool eventFilter(QObject *pObjeto, QEvent *pEvento) override
    {
        if (pObjeto == &FVentana && pEvento->type() == QEvent::Show)
            ++Mostrada;
        else if (pObjeto == &FVentana && pEvento->type() == QEvent::Hide)
            ++Ocultada;
        else if (pObjeto == &FContador && pEvento->type() == QEvent::Paint && !EnPantallaAlPrimerProgreso &&
                 FContador.text().contains(QStringLiteral(" de ")))
            EnPantallaAlPrimerProgreso = FVentana.isVisible() && FVentana.windowHandle() && FVentana.windowHandle()->isExposed();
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
    {
        QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("masmovimientos"));
        bd.setDatabaseName(Demo());
        ASSERT_TRUE(bd.open());
        QSqlQuery q(bd);
        ASSERT_TRUE(q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                          "INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) "
                                          "SELECT 1, '2022-01-31 00:00:00', 'C' || i, 'N', 'D', 1, 'NOMINA' FROM n")))
            << q.lastError().text().toStdString();
        bd.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("masmovimientos"));
    TMdlAnfitrion modelo(QStringLiteral(CNM_MODULOS), QStringLiteral("0.1.0"));
    modelo.Ingreso.Datos.BaseDatos = Demo();
    modelo.Ingreso.Datos.Usuario = QStringLiteral("DEMO");
    TVentanaQuelma ventana(modelo, QString());
    QStringList fallos;
    ventana.AlFallar = [&fallos](const QString &m) { fallos << m; };
    ventana.resize(1150, 720);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    ASSERT_TRUE(ventana.AbrirModulo(QStringLiteral("CNmPncor"))) << fallos.join(u'\n').toStdString();
    auto *pagina = qobject_cast<QScrollArea *>(ventana.Pestanas->widget(0));
    ASSERT_NE(pagina, nullptr);
    QWidget *forma = pagina->widget();
    auto *informacion = Hijo<QWidget>(forma, "FrmInfoP50");
    ASSERT_NE(informacion, nullptr);
    auto *contador = Hijo<QLabel>(informacion, "LItemActual");
    ASSERT_NE(contador, nullptr);
    TEspiaInformacion espia(*informacion, *contador);

    TRespuestas respuestas;
    respuestas.Por[QStringLiteral("DlgQbe")] = [](QWidget &d) { Hijo<QPushButton>(&d, "Seleccionar")->click(); };
    // The same file every run, removed after it: the dialog never asks to replace it.
    const QString plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    respuestas.Por[QStringLiteral("SvdGrabar")] = [this](QWidget &d) {
        auto *dialogo = qobject_cast<QFileDialog *>(&d);
        ASSERT_NE(dialogo, nullptr);
        dialogo->setDirectory(Carpeta.path());
        dialogo->selectFile(QStringLiteral("QNmPncor.txt"));
        static_cast<QDialog *>(dialogo)->accept();
    };
    QStringList mensajes;
    respuestas.Por[QStringLiteral("Mensaje")] = [&mensajes](QWidget &d) {
        auto *caja = qobject_cast<QMessageBox *>(&d);
        ASSERT_NE(caja, nullptr);
        mensajes << caja->text();
        caja->button(QMessageBox::Ok)->click();
    };
    respuestas.Por[QStringLiteral("Error")] = respuestas.Por[QStringLiteral("Mensaje")];

    QTest::keyClicks(Hijo<QLineEdit>(forma, "EdtFecProc"), QStringLiteral("31/01/2022"));
    QTest::mouseClick(Hijo<QPushButton>(forma, "QMDBQbe1"), Qt::LeftButton);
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
    }
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
    EXPECT_TRUE(ventana.CerrarPestana(0));
}

TEST_F(Anfitrion, UnaBaseQueNoExisteSeExplicaYNoAbrePestana)
{
    TMdlAnfitrion modelo(QStringLiteral(CNM_MODULOS), QStringLiteral("0.1.0"));
    modelo.Ingreso.Datos.BaseDatos = Carpeta.filePath(QStringLiteral("otra.db"));
    modelo.Ingreso.Datos.Usuario = QStringLiteral("DEMO");
    TVentanaQuelma ventana(modelo, QString());
    QStringList fallos;
    ventana.AlFallar = [&fallos](const QString &m) { fallos << m; };
    EXPECT_FALSE(ventana.AbrirModulo(QStringLiteral("CNmPncor")));
    ASSERT_EQ(fallos.size(), 1);
    EXPECT_EQ(fallos[0], QStringLiteral("El módulo «%1» no se pudo abrir: La base de datos «%2» no existe.")
                             .arg(QDir::toNativeSeparators(Modulo), modelo.Ingreso.Datos.BaseDatos));
    EXPECT_EQ(ventana.Pestanas->count(), 0);
    EXPECT_FALSE(ModuloEnMemoria());
}

TEST(ProgramaQuelma, RechazaLaClaveEnLaLineaDeOrdenes)
{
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
}

} // namespace
