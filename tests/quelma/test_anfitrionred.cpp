// The clerk's job through the host and the network server cnmpncor-servidor: the host loads
// CNmPncor.xmod with the protocol gRPC, the run reads the movements through the server, and
// Errores shows the report of the run's errors with the log its company has on the server.
#include "app/quelma/mdlanfitrion.h"
#include "app/quelma/widgets/ventanaquelma.h"
#include "app/servidor/servidorred.h"
#include "common/impresion.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using prueba::TSalida;

// Prepares what the run through the server needs before the test starts: a demo database, the user
// ana with rights to companies 1 and 2, and the environment the module reads. Both companies are
// granted on purpose, so a missing entry of company 2 can't be put down to the user's lack of
// rights to it.
class AnfitrionRed : public prueba::PruebaDeServidorRed
{
protected:
    void SetUp() override
    {
        PruebaDeServidorRed::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so this one has
        // to look for the failure itself or it would go on with a half-made fixture.
        if (HasFatalFailure())
            return;
        Bd = Carpeta.filePath(QStringLiteral("demo.db"));
        // The database has to exist before the next command, which adds the user to that same
        // file.
        ASSERT_EQ(Correr(CNM_CNMPNCOR, {QStringLiteral("bd"), QStringLiteral("demo"), QStringLiteral("--bd"), Bd}).estado, 0);
        // The password goes in through standard input, ended by a newline, and not among the
        // arguments.
        const TSalida u = Correr(CNM_SERVIDOR, {QStringLiteral("usuario"), QStringLiteral("crear"), QStringLiteral("--bd"), Bd,
                                                QStringLiteral("--usuario"), QStringLiteral("ana"), QStringLiteral("--empresas"),
                                                QStringLiteral("1,2")},
                                 (prueba::ClaveDeAna + u'\n').toUtf8());
        ASSERT_EQ(u.estado, 0) << u.errores.toStdString();
        // The module in this process reads the client's [Red] settings there.
        qputenv("QUELMA_WRK", Carpeta.filePath(QStringLiteral("wrk")).toLocal8Bit());
        qputenv("QUELMA_CONFIG", Configuracion.toLocal8Bit());
    }

    /// A GN_DLOGE row of session 0 of the company, as another run in direct mode leaves it.
    void Registrar(int pInEmpresa, const QString &pStTexto)
    {
        {
            // The inner block destroys the query and the connection object before removeDatabase
            // runs; Qt warns that a connection is still in use if any copy of it is alive at that
            // point.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dloge"));
            db.setDatabaseName(Bd);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            // Company and text are the only values that vary. User, program and date are the same
            // in both rows, so the company is what has to tell them apart in the report.
            q.prepare(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
                                     "FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ANA', '2022-03-31 00:00:00', 'A', ?, 0, 'ANA', "
                                     "'QNMPNCOR', '2022-03-31 00:00:00', 0, ?)"));
            q.addBindValue(pInEmpresa);
            q.addBindValue(pStTexto);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("dloge"));
    }
};

template <class W>
W *Hijo(QWidget *pPadre, const char *pNombre)
{
    // A null parent counts as not found. The failure is an EXPECT because gtest's ASSERT can't be
    // used in a function that returns a value; the name is printed to show which widget is
    // missing.
    W *w = pPadre ? pPadre->findChild<W *>(QString::fromLatin1(pNombre)) : nullptr;
    EXPECT_NE(w, nullptr) << pNombre;
    return w;
}

TEST_F(AnfitrionRed, ErroresMuestraLasEntradasDeLaCorridaYElLogDeSuEmpresa)
{
    // One row for each company: the first must turn up in the report, the second must not.
    Registrar(1, QStringLiteral("anotado por otra corrida de la empresa 1"));
    Registrar(2, QStringLiteral("anotado por otra corrida de la empresa 2"));
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());

    TMdlAnfitrion modelo(QStringLiteral(CNM_MODULOS), QStringLiteral("0.1.0"));
    modelo.Ingreso.Datos.Protocolo = QStringLiteral("gRPC");
    modelo.Ingreso.Datos.Servidor = direccion;
    modelo.Ingreso.Datos.Usuario = QStringLiteral("ana");
    modelo.Ingreso.Datos.Empresa = QStringLiteral("1");
    modelo.Ingreso.SetClave(prueba::ClaveDeAna);
    TVentanaQuelma ventana(modelo, QString());
    QStringList fallos;
    ventana.AlFallar = [&fallos](const QString &m) { fallos << m; };
    // Accepts the sign-in as it was filled in above, so no login window has to be answered.
    ventana.AlPedirIngreso = [](TMdlIngreso &) { return true; };
    ventana.resize(1150, 720);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    ASSERT_TRUE(ventana.AbrirModulo(QStringLiteral("CNmPncor"))) << fallos.join(u'\n').toStdString();
    auto *pagina = qobject_cast<QScrollArea *>(ventana.Pestanas->widget(0));
    ASSERT_NE(pagina, nullptr);
    // Guarded pointer, since the page belongs to the window and goes away with its tab.
    QPointer<QWidget> forma = pagina->widget();
    ASSERT_NE(forma, nullptr);

    // Each modal window is answered as it shows, by its name; the report is searched for each entry.
    const QStringList buscadas{QStringLiteral("250505"), QStringLiteral("510515"), QStringLiteral("de la empresa 1"),
                               QStringLiteral("de la empresa 2")};
    QStringList mensajes, hallazgos;
    bool reporte = false;
    // Answers by object name of the modal window. A new modal window in this flow needs its own
    // entry, or the click that opened it stays blocked.
    std::map<QString, std::function<void(QWidget &)>> por;
    por[QStringLiteral("DlgQbe")] = [](QWidget &d) { Hijo<QPushButton>(&d, "Seleccionar")->click(); };
    const QString plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    por[QStringLiteral("SvdGrabar")] = [plano](QWidget &d) {
        auto *dialogo = qobject_cast<QFileDialog *>(&d);
        ASSERT_NE(dialogo, nullptr);
        dialogo->selectFile(plano);
        // QFileDialog declares accept() as protected, while QDialog has it public. The call
        // through the base is still virtual, so the file dialog's own checks run.
        static_cast<QDialog *>(dialogo)->accept();
    };
    por[QStringLiteral("Mensaje")] = [&mensajes](QWidget &d) {
        auto *caja = qobject_cast<QMessageBox *>(&d);
        ASSERT_NE(caja, nullptr);
        // The text is kept before the click, which closes the box.
        mensajes << caja->text();
        caja->button(QMessageBox::Ok)->click();
    };
    // Error boxes land in the same list, so an unexpected one shows up in the message counts
    // checked below.
    por[QStringLiteral("Error")] = por[QStringLiteral("Mensaje")];
    por[QStringLiteral("FrmVistaReporte")] = [&](QWidget &d) {
        reporte = true;
        // The outcome of each search is read from the status label: a text that starts with
        // "Coincidencia" means found. For "250505" that adds "250505: está" to hallazgos,
        // otherwise "250505: no está".
        for (const QString &texto : buscadas) {
            Hijo<QLineEdit>(&d, "EdtBuscar")->setText(texto);
            d.findChild<QAction *>(QStringLiteral("ActBuscar"))->trigger();
            const QString estado = Hijo<QLabel>(&d, "LblEstado")->text();
            hallazgos << texto + (estado.startsWith(QStringLiteral("Coincidencia")) ? QStringLiteral(": está") : QStringLiteral(": no está"));
        }
        // Closes the report, so that the click on Errores can return.
        qobject_cast<QDialog *>(&d)->reject();
    };
    // Last window answered. As a QPointer it turns null when that window is destroyed, so a later
    // window created at the same address isn't taken for it.
    QPointer<QWidget> ultima;
    QTimer respuestas;
    respuestas.setInterval(20);
    // A modal window runs its own event loop inside the click that opened it, and the test's next
    // line waits meanwhile. The timer keeps firing in that loop, which is how the window gets its
    // answer.
    QObject::connect(&respuestas, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == ultima)
            return;
        // Noted before the answer runs, so a later tick that still finds the window open doesn't
        // answer it twice.
        ultima = modal;
        if (const auto r = por.find(modal->objectName()); r != por.end())
            r->second(*modal);
    });
    respuestas.start();

    // The same date as the rows put in by Registrar, so the date can't be what leaves company 2
    // out.
    QTest::keyClicks(Hijo<QLineEdit>(forma, "EdtFecProc"), QStringLiteral("31/03/2022"));
    QTest::mouseClick(Hijo<QPushButton>(forma, "QMDBQbe1"), Qt::LeftButton);
    QTest::keyClicks(Hijo<QLineEdit>(forma, "EdtCont"), QStringLiteral("7"));
    QTest::mouseClick(Hijo<QPushButton>(forma, "BitBtnAcepta"), Qt::LeftButton);
    // Fatal, because the next line reads the first message.
    ASSERT_EQ(mensajes.size(), 1);
    EXPECT_TRUE(mensajes[0].startsWith(QStringLiteral("Proceso Terminado con Errores. Por Favor Verifique"))) << mensajes[0].toStdString();
    auto *errores = Hijo<QPushButton>(forma, "BbtErrores");
    ASSERT_TRUE(errores->isEnabled());

    QTest::mouseClick(errores, Qt::LeftButton);
    EXPECT_TRUE(reporte);
    // Still the one message from the run: opening the report added neither a notice nor an error.
    EXPECT_EQ(mensajes.size(), 1) << mensajes.join(u'\n').toStdString();
    // The two account numbers must come up along with the row of company 1, the company of the
    // sign-in. The row of company 2 proves the filter, as it has the same date, user and program.
    EXPECT_EQ(hallazgos, (QStringList{QStringLiteral("250505: está"), QStringLiteral("510515: está"),
                                      QStringLiteral("de la empresa 1: está"), QStringLiteral("de la empresa 2: no está")}));
    // The tab is closed before the failures are read, so one reported while closing counts too.
    EXPECT_TRUE(ventana.CerrarPestana(0));
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
}

} // namespace
