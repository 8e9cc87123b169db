/*
 * Exercises the Qt view of a payroll export form against a demo database in a temporary SQLite
 * file. Before each case init builds database, server, application, session and view, in that
 * order, and cleanup releases them in reverse. A case sets values through the form or sends clicks
 * and keys to the widgets, then compares the widgets with the form and with counts read straight
 * from the database. Fake dialogs collect the messages that would otherwise open modal boxes, so a
 * case can run without a user. The date and the selection must precede an accept or a preview.
 */
#include "db/bdesquema.h"
#include "db/demo/bddemo.h"
#include "forms/frmnmpneps.h"
#include "forms/sesionmodulo.h"
#include "forms/widgets/vistaqtnmpneps.h"
#include "framework/aplicacion.h"
#include "framework/gnproce.h"
#include "framework/widgets/vistaqtdbgrid.h"
#include "framework/widgets/vistaqtqbe.h"
#include "generator/dtmnmpncor.h"
#include "platform/core/text.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"
#include "windows/frminfop50.h"
#include "windows/ivistainfop50.h"
#include "windows/widgets/vistaqtinfop50.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QBoxLayout>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

using rtl::T;

namespace {

// Answers the form's dialogs at once and keeps what they would have shown, so a case can count
// messages and read their text.
struct TDialogosFalsos : IDialogosProceso
{
    // The path that Guardar hands back. While it is empty Guardar returns false, as a cancelled
    // save dialog does, so a case that runs the export sets it first.
    std::optional<QString> archivo;
    QStringList mensajes, errores;
    bool Guardar(TDialogoGuardar &d) override
    {
        if (!archivo)
            return false;
        d.FileName = *archivo;
        return true;
    }
    void Informar(const QString &m) override { mensajes << m; }
    void MostrarError(const QString &m) override { errores << m; }
    // The cases run the same date again on one database: each one a confirmed re-export.
    bool Preguntar(const QString &) override { return true; }
};

// Records the form's buttons as the run's pumps find them.
struct TInfoEspia : IVistaInfoP50
{
    // Run on each Procesar call, which lets a case look at the window in the middle of a run. It
    // may stay empty.
    std::function<void()> alProcesar;
    void Enlazar(TFrmInfoP50 *) override {}
    void Mostrar(const TFrmInfoP50 &) override {}
    void Ocultar(const TFrmInfoP50 &) override {}
    void Actualizar(const TFrmInfoP50 &) override {}
    void Procesar() override
    {
        if (alProcesar)
            alProcesar();
    }
};

// Searches the whole widget tree below padre by object name and type. The result is null when the
// name or W does not match, and the callers here mostly use it without a check.
template <class W> W *Hijo(QWidget &padre, const char *nombre)
{
    return padre.findChild<W *>(QString::fromLatin1(nombre));
}

} // namespace

// Qt Test calls init and cleanup around each slot and also around each data row, so no row sees
// the database changes or messages of another.
class VistaQtNmPneps : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void muestraLaFormaEnReposo();
    void laBarraDeEstadoSoloEnSuPropiaVentana();
    void columnasDeLaGrilla_data();
    void columnasDeLaGrilla();
    void laSeleccionLlenaLaGrillaYLaCuenta();
    void unaGrillaQueNoPuedeLeerAvisaUnaVez();
    void losCuadrosLleganAlModelo();
    void errores_data();
    void errores();
    void duranteLaCorridaLosControlesNoResponden();
    void calendarioCerradoSinElegirDejaLaFecha();
    void elCalendarioAbreEnLaFechaDelCuadroEnEspanol();
    void erroresDeshabilitadoSeVeDeshabilitado();
    void dialogoDeSeleccion();
    void vistaPreviaBajaALosMovimientosDeLaLinea();

private:
    int contar(const QString &pStSql);
    // Needs vista to exist, so it is usable from the end of init until cleanup.
    QPushButton *boton(const char *pNombre) { return Hijo<QPushButton>(*vista, pNombre); }

    std::unique_ptr<QTemporaryDir> carpeta;
    std::unique_ptr<rtl::SDatabase> db;
    std::unique_ptr<TQNmPncorDmr> servidor;
    std::unique_ptr<TAplicacion> app;
    std::unique_ptr<TSesionModulo> sesion;
    // Borrowed from sesion, as is forma: neither is deleted here, and both dangle once sesion is
    // reset.
    TDtmNmPncor *gen = nullptr;
    TFrmNmPneps *forma = nullptr;
    std::unique_ptr<TVistaQtNmPneps> vista;
    TDialogosFalsos dialogos;
};

void VistaQtNmPneps::init()
{
    carpeta = std::make_unique<QTemporaryDir>();
    // Set before any of the tested objects is built, and pointing into the temporary folder, so
    // working files stay out of the user's own directories.
    qputenv("QUELMA_WRK", carpeta->filePath(QStringLiteral("wrk")).toLocal8Bit());
    rtl::SConnectionSettings ajustes;
    ajustes.DriverName = QStringLiteral("SQLITE");
    ajustes.Database = carpeta->filePath(QStringLiteral("demo.db"));
    db = std::make_unique<rtl::SDatabase>(ajustes);
    db->Open();
    QSqlDatabase q = db->Connection();
    TBdEsquema::Crear(q);
    TBdDemo::Cargar(q);
    // The lambda reads app when it is called, not when it is made. app is still null at this
    // point, so nothing may ask for the session before the application is created below. A Tag of
    // 0 counts as company 1.
    servidor = std::make_unique<TQNmPncorDmr>(*db, [this] {
        return TSesionServidor{qint16(app->Tag() != 0 ? app->Tag() : 1), gStCodiUsua, std::nullopt, false};
    });
    app = std::make_unique<TAplicacion>();
    sesion = std::make_unique<TSesionModulo>(*app);
    sesion->Crear(*servidor, {rtl::TCodePage(), nullptr});
    gen = sesion->DtmNmPncor();
    forma = sesion->FrmNmPneps();
    vista = std::make_unique<TVistaQtNmPneps>(*forma);
    // Drops the messages and file name of the previous case. The object itself stays in place, so
    // the address given to the form on the next line holds for the whole case.
    dialogos = {};
    forma->AsignarDialogos(&dialogos); // no modal boxes in these tests
    // Accepts the selection dialog as soon as it shows, with no conditions added. Without this a
    // click on the selection button would wait for a user.
    vista->VistaQbe().AlMostrar = [](TDlgQbe &d) { d.Seleccionar->click(); };
    forma->Show();
    // Visibility checks and painting need a window that is really on screen. If this fails, Qt
    // Test does not run the case.
    QVERIFY(QTest::qWaitForWindowExposed(vista.get()));
}

void VistaQtNmPneps::cleanup()
{
    // Each object goes before the ones it was built on: the view before the form's session, the
    // session before application and server, the server before the database. The folder is last
    // because the open database file lies in it.
    vista.reset();
    sesion.reset();
    forma = nullptr;
    gen = nullptr;
    app.reset();
    servidor.reset();
    db.reset();
    carpeta.reset();
    qunsetenv("QUELMA_WRK");
}

// Counts through its own query on the shared connection, independently of the form's dataset. A
// failed query gives -1, which no row count can equal, so the comparison fails instead of passing
// on a false zero.
int VistaQtNmPneps::contar(const QString &pStSql)
{
    QSqlQuery c(db->Connection());
    return c.exec(pStSql) && c.next() ? c.value(0).toInt() : -1;
}

void VistaQtNmPneps::muestraLaFormaEnReposo()
{
    QCOMPARE(vista->windowTitle(), T("GESTION ADMON. REC. HUMANOS - Nómina - Plano Contable Apoteosys Corvena"));
    QCOMPARE(vista->size(), QSize(817, 457));
    QCOMPARE(Hijo<QLabel>(*vista, "LblCantRegi")->text(), QStringLiteral("Registros seleccionados: 0"));
    QCOMPARE(Hijo<QLabel>(*vista, "Label1")->text(), QStringLiteral("&Fecha Proceso"));
    QCOMPARE(Hijo<QLabel>(*vista, "Label2")->text(), QStringLiteral("&Contabilidad"));
    QCOMPARE(Hijo<QLabel>(*vista, "NotasQuelma")->text(), QStringLiteral("Plano Contable CORVENA"));
    QCOMPARE(Hijo<QFrame>(*vista, "PnlFechas")->size(), QSize(217, 65));
    QCOMPARE(Hijo<QComboBox>(*vista, "cmbEmpresa")->currentText(), QStringLiteral("1 - CORVENA"));
    QVERIFY(!boton("BbtErrores")->isEnabled());
    QCOMPARE(boton("BbtErrores")->text(), QStringLiteral("&Errores"));
    QVERIFY(boton("BitBtnAcepta")->isEnabled());
    QVERIFY(boton("QMDBQbe1")->isEnabled());
    QCOMPARE(vista->Grilla().model()->rowCount(), 0);
    QCOMPARE(Hijo<QToolButton>(*vista, "QmFecProc")->toolTip(), QStringLiteral("Fecha"));
    // Every control lies inside the form's client area.
    for (const char *nombre : {"PnlFechas", "EdtCont", "LblCantRegi", "DBGNmNcmov", "BbtErrores", "BitBtnAcepta", "QMDBQbe1"}) {
        QWidget *w = Hijo<QWidget>(*vista, nombre);
        QVERIFY2(w, nombre);
        // Some controls may sit inside panels, where their own position is relative to the panel.
        // mapTo turns the top left corner into the view's coordinates, the ones vista->rect()
        // uses.
        const QRect r(w->mapTo(vista.get(), QPoint(0, 0)), w->size());
        QVERIFY2(vista->rect().contains(r), nombre);
    }
}

// Embedded, the host's status bar names the user and the company; alone, the form's does.
void VistaQtNmPneps::laBarraDeEstadoSoloEnSuPropiaVentana()
{
    QLabel *estado = Hijo<QLabel>(*vista, "PnlEstado");
    QVERIFY(estado);
    QVERIFY(estado->isVisible());
    QVERIFY2(estado->text().startsWith(QStringLiteral("Empresa: 1 CORVENA")), qPrintable(estado->text()));
    {
        QWidget anfitrion;
        // Declared after anfitrion, so it runs first on leaving the block, even when a check
        // returns early. Otherwise anfitrion would delete vista as its child and the unique_ptr
        // would delete it a second time.
        const auto devolver = qScopeGuard([this] { vista->setParent(nullptr); });
        vista->setParent(&anfitrion);
        // Changing the parent hides a widget, so it must be shown again here, and once more after
        // the guard has detached it.
        vista->show();
        anfitrion.show();
        QVERIFY(QTest::qWaitForWindowExposed(&anfitrion));
        QVERIFY(vista->isVisible());
        QVERIFY(!estado->isVisible());
        // A later drawing of the form leaves it hidden.
        forma->CambiarTamano(900, 500);
        // Waits for the new width, up to five seconds, because the window may take it only after
        // events are processed. Checking the label earlier could miss the redraw that matters.
        QVERIFY(QTest::qWaitFor([this] { return vista->width() == 900; }, 5000));
        QVERIFY(!estado->isVisible());
    }
    vista->show();
    QVERIFY(QTest::qWaitForWindowExposed(vista.get()));
    QVERIFY(estado->isVisible());
}

void VistaQtNmPneps::columnasDeLaGrilla_data()
{
    // The column's position in the grid, counted from 0. The rows sample seven of the fifteen
    // columns.
    QTest::addColumn<int>("columna");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<int>("ancho");
    QTest::newRow("COD_CONT") << 0 << T("Contabilización") << 99;
    QTest::newRow("COD_CUEN") << 1 << QStringLiteral("Cuenta Contable") << 84;
    QTest::newRow("TIP_CONT") << 2 << T("Tipo Contabilización") << 60;
    QTest::newRow("VAL_TRAN") << 4 << QStringLiteral("Valor") << 112;
    QTest::newRow("NAT_TRAN") << 5 << QStringLiteral("Naturaleza") << 61;
    QTest::newRow("CAM_RELA") << 9 << QStringLiteral("Campo Relacionado") << 126;
    QTest::newRow("EST_MOVI") << 14 << QStringLiteral("Estado Movimiento") << 64;
}

void VistaQtNmPneps::columnasDeLaGrilla()
{
    QFETCH(int, columna);
    QFETCH(QString, titulo);
    QFETCH(int, ancho);
    const TVistaQtDBGrid &g = vista->Grilla();
    QCOMPARE(g.model()->columnCount(), 15);
    QCOMPARE(g.model()->headerData(columna, Qt::Horizontal).toString(), titulo);
    QCOMPARE(g.columnWidth(columna), ancho);
    // A default-width column holds its field's values.
    QVERIFY(g.columnWidth(3) >= g.fontMetrics().horizontalAdvance(QStringLiteral("800999011999999")));
}

void VistaQtNmPneps::laSeleccionLlenaLaGrillaYLaCuenta()
{
    forma->SetEdtFecProc(QStringLiteral("31/01/2022"));
    QCOMPARE(Hijo<QLineEdit>(*vista, "EdtFecProc")->text(), QStringLiteral("31/01/2022"));
    QTest::mouseClick(boton("QMDBQbe1"), Qt::LeftButton);
    // The expected figure comes from the table itself, filtered by company 1 and the process date
    // at midnight. The check for more than zero rows keeps an empty selection from passing.
    const int filas = contar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = '2022-01-31 00:00:00'"));
    QVERIFY(filas > 0);
    QCOMPARE(vista->Grilla().model()->rowCount(), filas);
    QCOMPARE(Hijo<QLabel>(*vista, "LblCantRegi")->text(), QStringLiteral("Registros seleccionados: %1").arg(filas));
    // The cells are the dataset's values.
    gen->QryNmNcmov.Last();
    const QString ultima = gen->QryNmNcmov.FieldByName(QStringLiteral("COD_CUEN")).AsString();
    QCOMPARE(vista->Grilla().model()->index(filas - 1, 1).data().toString(), ultima);
    QVERIFY(dialogos.errores.isEmpty());
}

void VistaQtNmPneps::unaGrillaQueNoPuedeLeerAvisaUnaVez()
{
    forma->SetEdtFecProc(QStringLiteral("31/01/2022"));
    // Small packets: the grid reads the selection from the server as it scrolls.
    gen->QryNmNcmov.SetPacketRecords(3);
    QVERIFY(forma->PulsarSeleccion());
    TVistaQtDBGrid &g = vista->Grilla();
    const int filas = g.model()->rowCount();
    // More than twelve rows means more than four packets, so the top and the bottom of the grid
    // lie in different packets and scrolling has to fetch.
    QVERIFY(filas > 4 * 3);
    // Another session deletes the rows; going back to the first ones reads them again.
    QSqlQuery borrar(db->Connection());
    QVERIFY(borrar.exec(QStringLiteral("DELETE FROM NM_NCMOV")));
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        g.scrollToBottom();
        // repaint draws at once, whereas update would only queue it and several scrolls could
        // merge into one drawing. Three rounds give the failure several chances to be reported
        // more than once.
        g.viewport()->repaint();
        g.scrollToTop();
        g.viewport()->repaint();
    }
    // Retries while events are processed, since the message may arrive after the painting that
    // caused it. One message must come out of all the failed reads.
    QTRY_COMPARE(dialogos.errores.size(), 1);
    QVERIFY2(dialogos.errores[0].startsWith(QStringLiteral("No se pudieron mostrar los registros seleccionados: ")),
             qPrintable(dialogos.errores[0]));
    // Draws once more and leaves 50 ms for a late second message. The cell that could not be read
    // then shows as empty text.
    g.scrollToBottom();
    g.viewport()->repaint();
    QTest::qWait(50);
    QCOMPARE(dialogos.errores.size(), 1);
    QVERIFY(g.model()->index(0, 1).data().toString().isEmpty());

    // A new selection reads again, and tells a new failure again.
    QVERIFY(forma->PulsarSeleccion());
    QCOMPARE(g.model()->rowCount(), 0);
    QVERIFY(g.Modelo().Fallo().isEmpty());
}

void VistaQtNmPneps::losCuadrosLleganAlModelo()
{
    // Sends real key events, so the path tested runs from widget to form, the opposite of the
    // SetEdt calls elsewhere.
    QTest::keyClicks(Hijo<QLineEdit>(*vista, "EdtFecProc"), QStringLiteral("31/03/2022"));
    QTest::keyClicks(Hijo<QLineEdit>(*vista, "EdtCont"), QStringLiteral("7"));
    QCOMPARE(forma->EdtFecProc(), QStringLiteral("31/03/2022"));
    QCOMPARE(forma->EdtCont(), QStringLiteral("7"));
    // Accept without a selection: the model's message, through its dialogs.
    QTest::mouseClick(boton("BitBtnAcepta"), Qt::LeftButton);
    QCOMPARE(dialogos.errores, QStringList{T("No existen registros seleccionados para procesar")});
}

void VistaQtNmPneps::errores_data()
{
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<bool>("habilitado");
    // The same export for two dates of the demo data: March leaves errors to look at and enables
    // the button, January leaves none.
    QTest::newRow("con errores") << QStringLiteral("31/03/2022") << true;
    QTest::newRow("limpia") << QStringLiteral("31/01/2022") << false;
}

void VistaQtNmPneps::errores()
{
    QFETCH(QString, fecha);
    QFETCH(bool, habilitado);
    forma->SetEdtFecProc(fecha);
    forma->SetEdtCont(QStringLiteral("7"));
    QVERIFY(forma->PulsarSeleccion());
    dialogos.archivo = carpeta->filePath(QStringLiteral("QNmPncor.txt"));
    QTest::mouseClick(boton("BitBtnAcepta"), Qt::LeftButton);
    // One closing message is expected for both dates, so a run with errors still comes to its end
    // and reports.
    QCOMPARE(dialogos.mensajes.size(), 1);
    QCOMPARE(boton("BbtErrores")->isEnabled(), habilitado);
    // The information window has gone with its run.
    QVERIFY(!vista->VistaInfo().isVisible());
}

void VistaQtNmPneps::duranteLaCorridaLosControlesNoResponden()
{
    forma->SetEdtFecProc(QStringLiteral("31/01/2022"));
    forma->SetEdtCont(QStringLiteral("7"));
    QVERIFY(forma->PulsarSeleccion());
    dialogos.archivo = carpeta->filePath(QStringLiteral("QNmPncor.txt"));
    // Takes the place of the information window during the run. It is local, so it must outlive
    // the run; the run is over when the click below returns.
    TInfoEspia espia;
    int vistos = 0;
    bool habilitados = false, cerrada = false;
    espia.alProcesar = [&] {
        ++vistos;
        // Once true the flag stays true, so a single moment with a control enabled is enough to
        // fail the case, however many times the run calls back.
        habilitados = habilitados || boton("BitBtnAcepta")->isEnabled() || boton("QMDBQbe1")->isEnabled()
                      || Hijo<QToolButton>(*vista, "QmFecProc")->isEnabled() || Hijo<QComboBox>(*vista, "cmbEmpresa")->isEnabled();
        // close returns true only when the window accepts it. After one accepted close the short
        // circuit stops further attempts.
        cerrada = cerrada || vista->close(); // the title bar's close, as the user may click it
    };
    forma->AsignarVistasCorrida(&espia, nullptr);
    QTest::mouseClick(boton("BitBtnAcepta"), Qt::LeftButton);
    // Without at least one call from the run the flags would still be false and the next checks
    // would prove nothing.
    QVERIFY(vistos > 0);
    QVERIFY(!habilitados);
    QVERIFY2(!cerrada, "the window stays while the run is on");
    QVERIFY(vista->isVisible());
    QVERIFY(boton("BitBtnAcepta")->isEnabled());
    QCOMPARE(dialogos.mensajes.size(), 1);
    // Compares the first line only; the rest of the message is left free.
    QCOMPARE(dialogos.mensajes[0].section(u'\n', 0, 0), T("Proceso Terminado Exitosamente"));
}

void VistaQtNmPneps::calendarioCerradoSinElegirDejaLaFecha()
{
    forma->SetEdtFecProc(QStringLiteral("31/01/2022"));
    auto *picker = Hijo<QToolButton>(*vista, "QmFecProc");
    // Queued before the click because the popup holds the click until it closes: the timer fires
    // in the event loop that runs meanwhile. If no popup opens, the lambda does nothing.
    QTimer::singleShot(0, [] {
        // Escape closes the popup without a choice.
        if (QWidget *popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::mouseClick(picker, Qt::LeftButton);
    // The picker reports Unknown after a closing without choice, yet the text box must keep the
    // date it had.
    QCOMPARE(forma->QmFecProc.Fecha(), QStringLiteral("Unknown"));
    QCOMPARE(Hijo<QLineEdit>(*vista, "EdtFecProc")->text(), QStringLiteral("31/01/2022"));

    QTimer::singleShot(0, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            if (auto *c = popup->findChild<QCalendarWidget *>()) {
                c->setSelectedDate(QDate(2022, 2, 28));
                // Selecting a date in code does not emit activated, the signal for a date
                // confirmed by Enter or double click, so it is emitted by hand to complete the
                // choice.
                emit c->activated(c->selectedDate());
            }
    });
    QTest::mouseClick(picker, Qt::LeftButton);
    QCOMPARE(Hijo<QLineEdit>(*vista, "EdtFecProc")->text(), QStringLiteral("28/02/2022"));
    QCOMPARE(forma->EdtFecProc(), QStringLiteral("28/02/2022"));
}

void VistaQtNmPneps::elCalendarioAbreEnLaFechaDelCuadroEnEspanol()
{
    forma->SetEdtFecProc(QStringLiteral("28/02/2021"));
    // Starts as an invalid date, and idioma as AnyLanguage, so the comparisons fail if the popup
    // or its calendar is never found. A date in 2021 also cannot be mistaken for a calendar opened
    // on today.
    QDate abierta;
    QLocale::Language idioma = QLocale::AnyLanguage;
    QTimer::singleShot(0, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            if (const auto *c = popup->findChild<QCalendarWidget *>()) {
                abierta = c->selectedDate();
                idioma = c->locale().language();
            }
            // Closes the popup after reading it; otherwise the click that opened it would not
            // return.
            QTest::keyClick(popup, Qt::Key_Escape);
        }
    });
    QTest::mouseClick(Hijo<QToolButton>(*vista, "QmFecProc"), Qt::LeftButton);
    QCOMPARE(abierta, QDate(2021, 2, 28));
    // Spanish month names also where the system speaks another language.
    QCOMPARE(idioma, QLocale::Spanish);
}

void VistaQtNmPneps::erroresDeshabilitadoSeVeDeshabilitado()
{
    QPushButton *errores = boton("BbtErrores");
    QVERIFY(!errores->isEnabled());
    // Colours are asked for by group because the button is disabled at this moment. One colour set
    // for all groups would pass the black check and fail the next one.
    const QPalette p = errores->palette();
    QCOMPARE(p.color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));
    QVERIFY(p.color(QPalette::Disabled, QPalette::ButtonText) != p.color(QPalette::Active, QPalette::ButtonText));
}

void VistaQtNmPneps::dialogoDeSeleccion()
{
    forma->SetEdtFecProc(QStringLiteral("31/01/2022"));
    QString aviso;
    int condiciones = -1;
    // Replaces the handler from init, which accepts at once. This one plays a user who enters a
    // bad value, corrects it and then accepts.
    vista->VistaQbe().AlMostrar = [&](TDlgQbe &d) {
        // Finds the field by the name stored as item data, not by the label the user reads.
        d.Campo->setCurrentIndex(d.Campo->findData(QStringLiteral("VAL_TRAN")));
        d.Operador->setCurrentIndex(d.Operador->findText(QStringLiteral(">")));
        QTest::keyClicks(d.Valor, QStringLiteral("mucho"));
        QTest::keyClick(d.Valor, Qt::Key_Return); // refused: the dialog stays open and says why
        aviso = d.Aviso->text();
        d.Valor->clear();
        QTest::keyClicks(d.Valor, QStringLiteral("300000"));
        d.Agregar->click();
        // One entry is expected: the refused text left nothing in the list, and only VAL_TRAN >
        // 300000 was added.
        condiciones = d.Lista->count();
        d.Seleccionar->click();
    };
    QTest::mouseClick(boton("QMDBQbe1"), Qt::LeftButton);
    QVERIFY(aviso.contains(QStringLiteral("mucho")));
    QCOMPARE(condiciones, 1);
    const int filas = contar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = '2022-01-31 00:00:00' AND VAL_TRAN > 300000"));
    QCOMPARE(vista->Grilla().model()->rowCount(), filas);
    QVERIFY(dialogos.errores.isEmpty());
}

// Vista previa, beside the selection, opens the grouped lines with their totals; choosing a line shows
// its movements, whose sum is the line's amount; nothing is written.
void VistaQtNmPneps::vistaPreviaBajaALosMovimientosDeLaLinea()
{
    QPushButton *previa = boton("BbtVistaPrevia");
    QCOMPARE(previa->text(), QStringLiteral("&Vista previa"));
    QWidget *panel = previa->parentWidget();
    QCOMPARE(panel, boton("QMDBQbe1")->parentWidget());
    auto *capa = qobject_cast<QBoxLayout *>(panel->layout());
    QVERIFY(capa);
    // The preview button must come directly after the selection button in their common layout.
    QCOMPARE(capa->indexOf(previa), capa->indexOf(boton("QMDBQbe1")) + 1);
    QVERIFY(!previa->isEnabled());
    forma->SetEdtFecProc(QStringLiteral("31/01/2022"));
    QTest::mouseClick(boton("QMDBQbe1"), Qt::LeftButton);
    QVERIFY(previa->isEnabled());
    forma->SetEdtCont(QStringLiteral("7"));
    // Taken before the preview and compared after it, to show that opening the preview adds no
    // rows to NM_PNCOR.
    const int pncor = contar(QStringLiteral("SELECT COUNT(*) FROM NM_PNCOR"));
    QTest::mouseClick(previa, Qt::LeftButton);
    QVERIFY(dialogos.errores.isEmpty());
    TVistaQtVistaPrevia *ventana = vista->VentanaVistaPrevia();
    QVERIFY(ventana);
    QVERIFY(QTest::qWaitForWindowExposed(ventana));
    QAbstractItemModel *lineas = ventana->Lineas()->model();
    QCOMPARE(lineas->rowCount(), 66);
    QCOMPARE(lineas->headerData(TModeloVistaPrevia::Cuenta, Qt::Horizontal).toString(), QStringLiteral("Cuenta"));
    // Every title shows whole ("Centro de costo" did not fit the default width).
    QHeaderView *titulos = ventana->Lineas()->horizontalHeader();
    // A header section narrower than its size hint would cut its title, so each column is checked
    // and a failure names the title.
    for (int c = 0; c < TModeloVistaPrevia::NumeroColumnas; ++c)
        QVERIFY2(titulos->sectionSize(c) >= titulos->sectionSizeHint(c), qPrintable(TModeloVistaPrevia::Titulo(c)));
    QVERIFY(ventana->Totales()->text().contains(rtl::T("Total débitos: 19018945,23")));
    QVERIFY(ventana->Totales()->text().contains(rtl::T("Débitos y créditos cuadran.")));
    QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM NM_PNCOR")), pncor);

    // The line of account 510506, cost centre 3001: three movements of 31/01/2022 in the demo.
    const TModeloVistaPrevia &m = forma->ModeloVistaPrevia();
    int fila = -1;
    for (int i = 0; i < m.Lineas(); ++i)
        if (m.Linea(i).Registro.COD_CUEN == u"510506" && m.Linea(i).Registro.CCO_RELA == u"3001")
            fila = i;
    QVERIFY(fila >= 0);
    ventana->Lineas()->selectRow(fila);
    // Counts the movements behind that line by the same account and cost centre, plus company,
    // date and type N.
    const int esperadas = contar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = '2022-01-31 00:00:00' "
                                                "AND COD_CUEN = '510506' AND CCO_RELA = '3001' AND TIP_CONT = 'N'"));
    QVERIFY(esperadas > 0);
    QCOMPARE(ventana->Movimientos()->rowCount(), esperadas);
    // Looks the column up by its header text, so the case does not depend on the column order. -1
    // means that no header matched.
    const int cuenta = [&] {
        for (int c = 0; c < ventana->Movimientos()->columnCount(); ++c)
            if (ventana->Movimientos()->horizontalHeaderItem(c)->text() == u"COD_CUEN")
                return c;
        return -1;
    }();
    QVERIFY(cuenta >= 0);
    for (int r = 0; r < esperadas; ++r)
        QCOMPARE(ventana->Movimientos()->item(r, cuenta)->text(), QStringLiteral("510506"));
    // The movements must add up to the amount on the line, and the label shows both figures:
    // 4150000,00 on each side.
    QVERIFY2(ventana->SumaMovimientos()->text().contains(QStringLiteral("suma 4150000,00 (la línea lleva 4150000,00)")),
             qPrintable(ventana->SumaMovimientos()->text()));
}

// Supplies a main that creates the QApplication the widgets need. The moc output is included below
// it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(VistaQtNmPneps)
#include "test_vistaqtnmpneps.moc"
