// The module's file, loaded with dlopen as the host loads it: its exports, the texts it
// returns, and a load, resize and unload through them.
#include "module/cnmpncor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The complete list of names the module may export. It is compared as a set, so the order is free,
// but a new export has to be added here.
const QStringList Exportaciones{
    QStringLiteral("QOpLoadDll"),        QStringLiteral("QOpLoadDllW"),       QStringLiteral("QOpUnLoadDll"),
    QStringLiteral("QOpUltimoError"),    QStringLiteral("QOpUltimoErrorW"),
    QStringLiteral("getServerGuidNet"),  QStringLiteral("getServerNameNet"),  QStringLiteral("getServerPublicT"),
    QStringLiteral("getServerGuidNetW"), QStringLiteral("getServerNameNetW"), QStringLiteral("getServerPublicTW"),
    QStringLiteral("CambiarAltura"),     QStringLiteral("CambiarTamano"),     QStringLiteral("CambiarTamanoW")};

// Points into the string's own zero-terminated buffer: the QString must outlive the use of the
// pointer and not change meanwhile.
const char16_t *U(const QString &s) { return reinterpret_cast<const char16_t *>(s.utf16()); }

// The module's file and a temporary folder with the demo database are shared by the whole suite
// through static members; a form belongs to one test and is unloaded after it. The functions are
// reached through dlsym and not by linking.
class ArchivoDelModulo : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Carpeta = std::make_unique<QTemporaryDir>();
        // Set before the child process starts, since it inherits them, and before the module is
        // loaded into this one.
        qputenv("QUELMA_WRK", Carpeta->filePath(QStringLiteral("wrk")).toLocal8Bit());
        qputenv("QUELMA_CONFIG", Carpeta->filePath(QStringLiteral("Textos.ini")).toLocal8Bit());
        QProcess bd;
        bd.start(QStringLiteral(CNM_CNMPNCOR), {QStringLiteral("bd"), QStringLiteral("demo"), QStringLiteral("--bd"), Demo()});
        ASSERT_TRUE(bd.waitForFinished(60000));
        ASSERT_EQ(bd.exitCode(), 0) << bd.readAllStandardError().toStdString();
        // RTLD_NOW resolves every symbol here, so an undefined one fails the load instead of a
        // later call. RTLD_LOCAL keeps the module's names out of the global scope.
        Biblioteca = dlopen(CNM_MODULO, RTLD_NOW | RTLD_LOCAL);
        // A failure here leaves Biblioteca null, and SetUp then skips the tests.
        ASSERT_NE(Biblioteca, nullptr) << dlerror();
    }
    static void TearDownTestSuite()
    {
        if (Biblioteca) {
            EXPECT_EQ(dlclose(Biblioteca), 0) << dlerror();
        }
        Biblioteca = nullptr;
        // After dlclose, because the demo database used by the module lies in this folder.
        Carpeta.reset();
    }
    void SetUp() override
    {
        if (!Biblioteca)
            GTEST_SKIP() << "el módulo no se cargó";
    }
    void TearDown() override
    {
        // Unloading with nothing loaded is harmless, so this runs after every test, whether or not
        // it left a form.
        if (Biblioteca)
            Funcion<TQOpUnLoadDll>("QOpUnLoadDll")();
    }

    template <class F>
    static F Funcion(const char *pNombre)
    {
        // Looked up again on each call and never cached: DescargaEnUso closes and reopens the
        // file, after which an old address could be stale.
        void *f = dlsym(Biblioteca, pNombre);
        EXPECT_NE(f, nullptr) << pNombre;
        return reinterpret_cast<F>(f);
    }

    static QString Demo() { return Carpeta->filePath(QStringLiteral("demo.db")); }

    static CnmVentana CargarW(const QString &pStProtocolo = QStringLiteral("SQLite"))
    {
        const QString alias = Demo();
        return Funcion<TQOpLoadDllW>("QOpLoadDllW")(0, U(pStProtocolo), U(alias), u"", u"DEMO", u"clave", u"1", u"", u"1.0;31/03/2022");
    }

    /// Through either load function, as a host that uses it does.
    static CnmVentana Cargar(bool pBoCom, const QString &pStProtocolo, const QString &pStAlias, const QString &pStServidor)
    {
        // A named array, so that the strings outlive the pointers U takes from them.
        const QString argumentos[] = {pStProtocolo, pStAlias, pStServidor, QStringLiteral("DEMO"), QStringLiteral("clave"),
                                      QStringLiteral("1"), QString(), QStringLiteral("1.0;31/03/2022")};
        if (!pBoCom) {
            const auto a = [&argumentos](int i) { return U(argumentos[i]); };
            return Funcion<TQOpLoadDllW>("QOpLoadDllW")(0, a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7));
        }
        // This route gives the lengths explicitly, while the W route relies on the terminating
        // zero.
        std::vector<CnmTextoCom> t;
        for (const QString &s : argumentos)
            t.push_back(CnmCrearTextoCom(U(s), uint32_t(s.size())));
        const CnmVentana ventana = Funcion<TQOpLoadDll>("QOpLoadDll")(0, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
        // The host owns its arguments and frees them once the load has returned, whether it worked
        // or not.
        for (CnmTextoCom c : t)
            CnmLiberarTextoCom(c);
        return ventana;
    }

    /// The host's tab, as quelma embeds the form: a child widget painted with the page's window.
    static QScrollArea *Pagina(QWidget *pForma)
    {
        // The scroll area takes ownership of the form through setWidget, so deleting the page
        // deletes a form still inside it. The caller owns the page.
        auto *pagina = new QScrollArea;
        // Cleared so the form stops asking for a native window of its own and is painted as part
        // of the page.
        pForma->setAttribute(Qt::WA_NativeWindow, false);
        pagina->setWidget(pForma);
        pagina->resize(1100, 700);
        pagina->show();
        return pagina;
    }

    /// The calling thread's last message, read through both functions, which must agree.
    static QString UltimoError()
    {
        const char16_t *w = nullptr;
        Funcion<TQOpUltimoErrorW>("QOpUltimoErrorW")(&w);
        // Called while w is still to be read: reading the message must neither clear it nor
        // invalidate the pointer already handed out.
        const CnmTextoCom com = Funcion<TQOpUltimoError>("QOpUltimoError")();
        const QString deCom = QString::fromUtf16(com, CnmLargoTextoCom(com));
        CnmLiberarTextoCom(com);
        EXPECT_NE(w, nullptr);
        const QString deW = w ? QString::fromUtf16(w) : QString();
        EXPECT_EQ(deW, deCom);
        return deW;
    }

    static std::unique_ptr<QTemporaryDir> Carpeta;
    static void *Biblioteca;
};

std::unique_ptr<QTemporaryDir> ArchivoDelModulo::Carpeta;
void *ArchivoDelModulo::Biblioteca = nullptr;

TEST_F(ArchivoDelModulo, ExportaSusFuncionesYNadaMas)
{
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty())
        GTEST_SKIP() << "sin nm (binutils)";
    QProcess p;
    // Lists the dynamic symbols that the file defines, leaving out those it imports.
    p.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(CNM_MODULO)});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QSet<QString> definidos;
    const QString salida = QString::fromLocal8Bit(p.readAllStandardOutput());
    // The name is the last field of a line such as "0000000000001234 T QOpLoadDll".
    for (const QString &linea : salida.split(u'\n', Qt::SkipEmptyParts))
        definidos << linea.section(u' ', -1);
    EXPECT_EQ(definidos, QSet<QString>(Exportaciones.begin(), Exportaciones.end())) << salida.toStdString();
    // T marks a global symbol in the code section, so exported data would not pass. The line break
    // after the name keeps QOpLoadDll from matching the line of QOpLoadDllW.
    for (const QString &e : Exportaciones)
        EXPECT_TRUE(QRegularExpression(QStringLiteral(" T %1\\n").arg(e)).match(salida).hasMatch()) << e.toStdString();
}

TEST_F(ArchivoDelModulo, LosTextosComSonCopiasNuevasQueElAnfitrionLibera)
{
    const struct
    {
        const char *Funcion;
        const char16_t *Texto;
    } casos[] = {{"getServerGuidNet", u"{752AF887-DF22-4C81-982C-A30B593DBEE8}"},
                 {"getServerNameNet", u"QNmPncorBD.QNmPncor"},
                 {"getServerPublicT", u"7e3a58d1c2f06b4a"}};
    for (const auto &c : casos) {
        const TGetServerTexto f = Funcion<TGetServerTexto>(c.Funcion);
        const CnmTextoCom uno = f();
        const CnmTextoCom otro = f();
        ASSERT_NE(uno, nullptr) << c.Funcion;
        // Different addresses prove that each call allocates; a shared buffer would be freed twice
        // below.
        EXPECT_NE(uno, otro) << c.Funcion;
        EXPECT_EQ(QString::fromUtf16(uno, CnmLargoTextoCom(uno)), QString::fromUtf16(c.Texto)) << c.Funcion;
        // Besides its stored length, the text ends in a zero, so it can also be read as a plain C
        // string.
        EXPECT_EQ(uno[CnmLargoTextoCom(uno)], u'\0');
        CnmLiberarTextoCom(uno);
        CnmLiberarTextoCom(otro);
    }
}

TEST_F(ArchivoDelModulo, LosTextosWSonLosDelModulo)
{
    const struct
    {
        const char *Funcion;
        const char16_t *Texto;
    } casos[] = {{"getServerGuidNetW", u"{752AF887-DF22-4C81-982C-A30B593DBEE8}"},
                 {"getServerNameNetW", u"QNmPncorBD.QNmPncor"},
                 {"getServerPublicTW", u"7e3a58d1c2f06b4a"}};
    for (const auto &c : casos) {
        const TGetServerTextoW f = Funcion<TGetServerTextoW>(c.Funcion);
        const char16_t *uno = nullptr;
        const char16_t *otro = nullptr;
        f(&uno);
        f(&otro);
        ASSERT_NE(uno, nullptr) << c.Funcion;
        // The same address both times: the text stays the module's, and the host must not free it.
        EXPECT_EQ(uno, otro) << c.Funcion;
        EXPECT_EQ(QString::fromUtf16(uno), QString::fromUtf16(c.Texto)) << c.Funcion;
    }
    // A null destination must be tolerated; the test passes here if the call returns.
    Funcion<TGetServerTextoW>("getServerGuidNetW")(nullptr);
}

TEST_F(ArchivoDelModulo, DescargarSinCargarYDosVecesNoHaceNada)
{
    const TQOpUnLoadDll descargar = Funcion<TQOpUnLoadDll>("QOpUnLoadDll");
    descargar();
    descargar();
    // Without a form the resize functions find nothing to resize.
    Funcion<TCambiarTamano>("CambiarTamano")(800, 600);
    Funcion<TCambiarAltura>("CambiarAltura")(600);
    Funcion<TCambiarTamanoW>("CambiarTamanoW")(u"800", u"600");
    const CnmVentana ventana = CargarW();
    descargar();
    descargar();
    // The window number no longer belongs to a widget, so the form was destroyed and not merely
    // hidden.
    EXPECT_EQ(QWidget::find(WId(ventana)), nullptr);
}

TEST_F(ArchivoDelModulo, LaCargaWDevuelveLaVentanaDeLaForma)
{
    const CnmVentana ventana = CargarW();
    // The load returns the form's WId. Host and module share one Qt in the same process, which is
    // why QWidget::find can turn it back into the widget.
    QWidget *forma = QWidget::find(WId(ventana));
    ASSERT_NE(forma, nullptr);
    EXPECT_EQ(forma->windowTitle(), QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina - Plano Contable Apoteosys Corvena"));
    Funcion<TQOpUnLoadDll>("QOpUnLoadDll")();
    EXPECT_EQ(QWidget::find(WId(ventana)), nullptr);
    // A load after the unload makes a new window.
    EXPECT_NE(QWidget::find(WId(CargarW())), nullptr);
}

TEST_F(ArchivoDelModulo, LaCargaConTextosComLeeSuLargo)
{
    const QString demo = Demo();
    std::vector<CnmTextoCom> textos;
    // Returns the pointer by value and keeps a copy for freeing, so neither the growth of the
    // vector nor the order in which the arguments are evaluated matters.
    const auto com = [&textos](const QString &s) {
        textos.push_back(CnmCrearTextoCom(U(s), uint32_t(s.size())));
        return textos.back();
    };
    // A null COM text is a valid way to pass an empty one, and the load must accept it.
    const CnmVentana ventana = Funcion<TQOpLoadDll>("QOpLoadDll")(0, com(QStringLiteral("SQLite")), com(demo), nullptr, com(QStringLiteral("DEMO")),
                                                                  nullptr, com(QStringLiteral("1")), nullptr, com(QStringLiteral("1.0;31/03/2022")));
    for (CnmTextoCom t : textos)
        CnmLiberarTextoCom(t);
    EXPECT_NE(QWidget::find(WId(ventana)), nullptr);
}

// No exception leaves a load: it returns 0 and the message waits for the host, through
// either load function.
TEST_F(ArchivoDelModulo, UnaCargaFallidaDevuelveCeroYElMensaje)
{
    const struct
    {
        const char *Nombre;
        QString Protocolo, Alias, Servidor;
        // Loads a good form first, so the load under test is the second one.
        bool YaCargado;
        // A fragment that the message must contain; the rest of its wording is free.
        QString Mensaje;
    } casos[] = {
        {"protocolo_desconocido", QStringLiteral("Oracle"), Demo(), {}, false, QStringLiteral("«Oracle» no se conoce")},
        {"base_que_no_existe", QStringLiteral("SQLite"), Carpeta->filePath(QStringLiteral("no-existe.db")), {}, false,
         QStringLiteral("no-existe.db» no existe")},
        // Port 1 of this machine: nothing listens there, the connection is refused.
        {"conexion_rechazada", QStringLiteral("PostgreSQL"), QStringLiteral("nomina"), QStringLiteral("127.0.0.1:1"), false,
         QStringLiteral("127.0.0.1")},
        {"segunda_carga", QStringLiteral("SQLite"), Demo(), {}, true, QStringLiteral("ya está cargado")},
    };
    const TQOpUnLoadDll descargar = Funcion<TQOpUnLoadDll>("QOpUnLoadDll");
    for (const auto &c : casos)
        for (const bool com : {false, true}) {
            SCOPED_TRACE(std::string(c.Nombre) + (com ? " QOpLoadDll" : " QOpLoadDllW"));
            const CnmVentana primera = c.YaCargado ? CargarW() : 0;
            // Checks both directions: the preparatory load worked where it was asked for, and
            // primera is 0 elsewhere.
            ASSERT_EQ(c.YaCargado, primera != 0);
            EXPECT_EQ(Cargar(com, c.Protocolo, c.Alias, c.Servidor), 0u);
            const QString mensaje = UltimoError();
            EXPECT_TRUE(mensaje.contains(c.Mensaje)) << mensaje.toStdString();
            if (c.YaCargado) {
                // The refused second load must leave the first form alive.
                EXPECT_NE(QWidget::find(WId(primera)), nullptr);
            }
            // Clears the form of the segunda_carga case, so the next round starts with nothing
            // loaded.
            descargar();
        }
    // A load that works leaves no message.
    EXPECT_NE(QWidget::find(WId(CargarW())), nullptr);
    // The earlier rounds left messages on this thread, so an empty text shows that a good load
    // resets it.
    EXPECT_EQ(UltimoError(), QString());
}

// A load from a thread other than the GUI thread would make widgets there.
TEST_F(ArchivoDelModulo, UnaCargaDesdeOtroHiloSeRechaza)
{
    // Starts at a value other than 0, so the 0 expected below must come from the call.
    CnmVentana ventana = 1;
    QString mensaje;
    // The GUI thread is blocked in join() meanwhile, so the refusal has to be immediate; a load
    // that waited for the GUI thread would never return.
    std::thread([&] {
        ventana = CargarW();
        // Read on the same thread, because each thread has its own last message.
        mensaje = UltimoError();
    }).join();
    EXPECT_EQ(ventana, 0u);
    EXPECT_TRUE(mensaje.contains(QStringLiteral("hilo de la interfaz"))) << mensaje.toStdString();
    // The message is the thread's: this one's last call made none.
    EXPECT_EQ(UltimoError(), QString());
    EXPECT_NE(QWidget::find(WId(CargarW())), nullptr);
}

// A host in C has no Qt application and no C++ runtime to catch with: the loads return 0 and
// the message reaches it.
TEST_F(ArchivoDelModulo, UnAnfitrionEnCSinAplicacionRecibeCeroYElMensaje)
{
    QProcess anfitrion;
    // The C program passes the relative name demo.db, and this keeps whatever it resolves or
    // writes inside the temporary folder.
    anfitrion.setWorkingDirectory(Carpeta->path());
    anfitrion.start(QStringLiteral(CNM_ANFITRION_C), {QStringLiteral(CNM_MODULO)});
    ASSERT_TRUE(anfitrion.waitForFinished(60000));
    const QString errores = QString::fromUtf8(anfitrion.readAllStandardError());
    // Checked before the exit code: an exception reaching the C frames would abort the process,
    // and that shows up as a crash exit.
    ASSERT_EQ(anfitrion.exitStatus(), QProcess::NormalExit) << errores.toStdString();
    EXPECT_EQ(anfitrion.exitCode(), 0) << errores.toStdString();
    const QString mensaje = QStringLiteral("El módulo CNmPncor necesita la aplicación Qt (QApplication) del programa anfitrión.");
    // The whole output is compared: a window number of 0 and the same message for each function.
    // arg() fills both places of %1.
    EXPECT_EQ(QString::fromUtf8(anfitrion.readAllStandardOutput()),
              QStringLiteral("QOpLoadDllW 0 %1\nQOpLoadDll 0 %1\n").arg(mensaje));
    // Standard error has it too, for a host that does not ask.
    EXPECT_TRUE(errores.contains(mensaje)) << errores.toStdString();
}

TEST_F(ArchivoDelModulo, CambiarTamanoWRechazaLoQueNoEsUnEntero)
{
    QWidget *forma = QWidget::find(WId(CargarW()));
    ASSERT_NE(forma, nullptr);
    const TCambiarTamanoW cambiar = Funcion<TCambiarTamanoW>("CambiarTamanoW");
    // Blanks around a number are accepted.
    cambiar(u"1200", u" 800 ");
    EXPECT_EQ(forma->size(), QSize(1200, 800));
    EXPECT_EQ(UltimoError(), QString());
    // Several pairs join a valid side with an invalid one, such as 1300 with "8OO", written with
    // letters. Had the valid side been applied on its own, the width would change from 1200 to
    // 1300. "99999999999" is all digits but does not fit in 32 bits.
    const char16_t *malos[][2] = {{u"abc", u"800"}, {u"1300", u"8OO"}, {u"", u"900"},        {nullptr, u"900"},
                                  {u"1300", nullptr}, {u"99999999999", u"900"}, {u"1e3", u"900"}, {u"-5", u"900"},
                                  {u"1300", u"-1"}};
    for (const auto &m : malos) {
        cambiar(m[0], m[1]);
        EXPECT_EQ(forma->size(), QSize(1200, 800));
        const QString mensaje = UltimoError();
        EXPECT_TRUE(mensaje.contains(QStringLiteral("no sirve"))) << mensaje.toStdString();
    }
    // A valid call after the refusals resizes again and clears the message they left.
    Funcion<TCambiarTamano>("CambiarTamano")(1100, 750);
    EXPECT_EQ(forma->size(), QSize(1100, 750));
    Funcion<TCambiarAltura>("CambiarAltura")(760);
    // CambiarAltura keeps the width, here 1100, and changes the height alone.
    EXPECT_EQ(forma->size(), QSize(1100, 760));
    EXPECT_EQ(UltimoError(), QString());
}

// A negative side is refused with its message; before, it counted as 0 and the form shrank.
TEST_F(ArchivoDelModulo, UnTamanoNegativoSeRechaza)
{
    QWidget *forma = QWidget::find(WId(CargarW()));
    ASSERT_NE(forma, nullptr);
    Funcion<TCambiarTamano>("CambiarTamano")(1100, 750);
    // One call per negative side: the width, the height, and the height given alone.
    const std::function<void()> llamadas[] = {[] { Funcion<TCambiarTamano>("CambiarTamano")(-1, 750); },
                                              [] { Funcion<TCambiarTamano>("CambiarTamano")(1100, -750); },
                                              [] { Funcion<TCambiarAltura>("CambiarAltura")(-3); }};
    for (const auto &llamada : llamadas) {
        llamada();
        EXPECT_EQ(forma->size(), QSize(1100, 750));
        const QString mensaje = UltimoError();
        EXPECT_TRUE(mensaje.contains(QStringLiteral("no sirve"))) << mensaje.toStdString();
    }
}

// A window takes its size in memory: 20000 x 20000 would be 1.6 GB.
TEST_F(ArchivoDelModulo, UnTamanoEnormeSeAcota)
{
    QWidget *forma = QWidget::find(WId(CargarW()));
    ASSERT_NE(forma, nullptr);
    // Each side is cut to 8192 on its own: 1000 x 2000000000 keeps its width and becomes 1000 x
    // 8192. At four bytes a pixel, the largest form takes 8192 * 8192 * 4 bytes, 256 MiB.
    const struct
    {
        const char *Nombre;
        std::function<void()> Llamada;
        QSize Esperado;
    } casos[] = {
        {"CambiarTamanoW", [] { Funcion<TCambiarTamanoW>("CambiarTamanoW")(u"20000", u"20000"); }, QSize(8192, 8192)},
        {"CambiarTamano", [] { Funcion<TCambiarTamano>("CambiarTamano")(1000, 2000000000); }, QSize(1000, 8192)},
        {"CambiarAltura", [] { Funcion<TCambiarAltura>("CambiarAltura")(INT32_MAX); }, QSize(1000, 8192)},
    };
    for (const auto &c : casos) {
        // Back to a known size before each case, because CambiarAltura keeps the width that it
        // finds.
        Funcion<TCambiarTamano>("CambiarTamano")(1000, 700);
        c.Llamada();
        EXPECT_EQ(forma->size(), c.Esperado) << c.Nombre;
        // Cutting a size is not a refusal, so it leaves no message.
        EXPECT_EQ(UltimoError(), QString()) << c.Nombre;
    }
}

/// Records the threads that resize a widget.
class THilosDeTamano : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *pEvento) override
    {
        if (pEvento->type() == QEvent::Resize) {
            // The filter runs on whichever thread delivers the event. If a resize came from the
            // wrong one, the list would be written there while the test reads it here.
            const std::lock_guard bloqueo(FCandado);
            FHilos << QThread::currentThread();
        }
        // Lets the event go on to the widget, which must still handle its resize.
        return false;
    }
    // Returns a copy taken under the lock, so the caller can walk it freely.
    QList<QThread *> Hilos()
    {
        const std::lock_guard bloqueo(FCandado);
        return FHilos;
    }

private:
    std::mutex FCandado;
    QList<QThread *> FHilos;
};

// The form's widgets belong to the GUI thread: another thread's size waits for it there.
TEST_F(ArchivoDelModulo, LosTamanosDesdeOtroHiloLleganPorElDeLaInterfaz)
{
    QPointer<QWidget> forma = QWidget::find(WId(CargarW()));
    ASSERT_NE(forma, nullptr);
    // The order matters: CambiarAltura expects the width of 1010 left by the case before it.
    const struct
    {
        const char *Nombre;
        std::function<void()> Llamada;
        QSize Esperado;
    } casos[] = {
        {"CambiarTamanoW", [] { Funcion<TCambiarTamanoW>("CambiarTamanoW")(u"1000", u"700"); }, QSize(1000, 700)},
        {"CambiarTamano", [] { Funcion<TCambiarTamano>("CambiarTamano")(1010, 710); }, QSize(1010, 710)},
        {"CambiarAltura", [] { Funcion<TCambiarAltura>("CambiarAltura")(720); }, QSize(1010, 720)},
        {"CambiarTamanoW_enorme", [] { Funcion<TCambiarTamanoW>("CambiarTamanoW")(u"20000", u"20000"); }, QSize(8192, 8192)},
    };
    // The page owns the form, so the form is destroyed with it when the test ends, before TearDown
    // asks for the unload.
    const std::unique_ptr<QScrollArea> pagina(Pagina(forma));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pagina.get()));
    THilosDeTamano hilos;
    // Installed after the page is on screen, so the resizes caused by embedding and showing are
    // not recorded.
    forma->installEventFilter(&hilos);
    for (const auto &c : casos) {
        // A text that no call returns, so an empty one below proves that the thread did read its
        // message.
        QString mensaje = QStringLiteral("sin leer");
        // The GUI thread waits in join(), so the size cannot be applied yet: the call has to
        // return at once, without a message, leaving the resize queued.
        std::thread([&] {
            c.Llamada();
            mensaje = UltimoError();
        }).join();
        EXPECT_EQ(mensaje, QString()) << c.Nombre;
        // The event loop runs here and delivers the queued resize. The QPointer guards against a
        // form that disappears during the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return forma && forma->size() == c.Esperado; }, 10000))
            << c.Nombre << ": " << (forma ? forma->width() : 0) << "x" << (forma ? forma->height() : 0);
    }
    ASSERT_FALSE(hilos.Hilos().isEmpty());
    for (QThread *h : hilos.Hilos())
        EXPECT_EQ(h, qApp->thread());
    // A refusal is the calling thread's message.
    QString mensaje;
    // The text is checked on the calling thread before anything is queued, so its refusal is there
    // as soon as the call returns.
    std::thread([&] {
        Funcion<TCambiarTamanoW>("CambiarTamanoW")(u"ancho", u"700");
        mensaje = UltimoError();
    }).join();
    EXPECT_TRUE(mensaje.contains(QStringLiteral("«ancho»"))) << mensaje.toStdString();
    forma->removeEventFilter(&hilos);
}

// The unload from another thread is done on the GUI thread, where the widgets are.
TEST_F(ArchivoDelModulo, UnaDescargaDesdeOtroHiloSeHaceEnElDeLaInterfaz)
{
    QPointer<QWidget> forma = QWidget::find(WId(CargarW()));
    ASSERT_NE(forma, nullptr);
    QThread *hilo = nullptr;
    // A direct connection runs the lambda on the thread that destroys the form, which is the
    // thread to be checked.
    QObject::connect(forma, &QObject::destroyed, forma, [&hilo] { hilo = QThread::currentThread(); }, Qt::DirectConnection);
    std::thread([] { Funcion<TQOpUnLoadDll>("QOpUnLoadDll")(); }).join();
    // The unload returned while this thread was blocked in join(); the form is destroyed once
    // events are served here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return forma.isNull(); }, 10000));
    EXPECT_EQ(hilo, qApp->thread());
    EXPECT_NE(QWidget::find(WId(CargarW())), nullptr);
}

/// Answers each modal window as it shows, by its object name.
class TRespuestas
{
public:
    // From a window's object name to what to do with it. A window with no entry stays open, and
    // the code that opened it goes on waiting.
    std::map<QString, std::function<void(QWidget &)>> Por;

    TRespuestas()
    {
        // The timer also fires inside the loops of modal windows, which is how code blocked in a
        // click can be answered.
        FTemporizador.setInterval(20);
        QObject::connect(&FTemporizador, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal == FUltima)
                return;
            // Noted before the answer runs: an answer may serve events itself, and the timer would
            // otherwise answer the same window again. A QPointer goes null when the window is
            // deleted, so a new one at the same address is not taken for it.
            FUltima = modal;
            if (const auto r = Por.find(modal->objectName()); r != Por.end())
                r->second(*modal);
        });
        FTemporizador.start();
    }

private:
    QTimer FTemporizador;
    QPointer<QWidget> FUltima;
};

// Accepts a null parent, as a QPointer to a destroyed form would give, and reports it like a child
// that was not found.
template <class W>
W *Hijo(QWidget *pPadre, const char *pNombre)
{
    W *w = pPadre ? pPadre->findChild<W *>(QString::fromLatin1(pNombre)) : nullptr;
    EXPECT_NE(w, nullptr) << pNombre;
    return w;
}

struct CasoDescargaEnUso
{
    // Also the test's name, so it is limited to letters, digits and underscores.
    const char *Nombre;
    const char *Momento; // the window on screen when the host unloads
    bool Seleccionar;    // with records the run goes on to its end
    // The one message box expected during the case.
    const char16_t *Mensaje;
};

// GoogleTest calls this to show the parameter in its output; without it the bytes of the struct
// would be printed.
void PrintTo(const CasoDescargaEnUso &pCaso, std::ostream *pSalida) { *pSalida << pCaso.Nombre; }

// A suite of its own, so SetUpTestSuite runs again for it and makes a new folder and a new handle
// in the inherited static members.
class DescargaEnUso : public ArchivoDelModulo, public testing::WithParamInterface<CasoDescargaEnUso>
{
};

// The module serves the host's events while its form is busy, and a host that unloads when
// its tab closes can do it then: the form goes once it has finished, never under itself.
TEST_P(DescargaEnUso, EsperaAQueLaFormaTermine)
{
    const CasoDescargaEnUso &c = GetParam();
    // If the test stops early with the file closed, this opens it again as the body ends. TearDown
    // and the remaining cases need a valid handle.
    const auto reabrir = qScopeGuard([] {
        if (!Biblioteca)
            Biblioteca = dlopen(CNM_MODULO, RTLD_NOW | RTLD_LOCAL);
    });
    // QPointers here and below, because the form, its page and its information window are all
    // destroyed during the test.
    QPointer<QWidget> forma = QWidget::find(WId(CargarW()));
    ASSERT_NE(forma, nullptr);
    QPointer<QScrollArea> pagina = Pagina(forma);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pagina));
    QPointer<QWidget> informacion = forma->findChild<QWidget *>(QStringLiteral("FrmInfoP50"));
    ASSERT_NE(informacion, nullptr);

    bool descargado = false;
    // What the host does at the chosen moment. It is called from inside the module's own event
    // handling, so the form still has code running further down the stack.
    const auto descargar = [&] {
        // Set first, so the test can tell a moment that never came from a check that failed within
        // it.
        descargado = true;
        Funcion<TQOpUnLoadDll>("QOpUnLoadDll")();
        EXPECT_EQ(UltimoError(), QString());
        // The unload is put off: the form still exists, but it is hidden and has no parent. Were
        // it still in the page, deleting the page would destroy it while its handler runs.
        ASSERT_FALSE(forma.isNull());
        EXPECT_FALSE(forma->isVisible());
        EXPECT_EQ(forma->parentWidget(), nullptr);
        // Until the pending form goes, a new load is refused with a message saying that it will be
        // unloaded.
        EXPECT_EQ(Cargar(false, QStringLiteral("SQLite"), Demo(), QString()), 0u);
        const QString mensaje = UltimoError();
        EXPECT_TRUE(mensaje.contains(QStringLiteral("se descargará"))) << mensaje.toStdString();
        // It frees its page and the module's file at once.
        delete pagina.data();
        // Releases the host's handle, yet the module's code has to stay mapped, since the form's
        // handler continues after this returns.
        EXPECT_EQ(dlclose(Biblioteca), 0) << dlerror();
        // Null marks the handle as closed, so nothing looks up a function through it until the
        // file is opened again.
        Biblioteca = nullptr;
    };

    TRespuestas respuestas;
    QStringList mensajes;
    // The dialog's own name for the file, in a folder of the case's.
    const QString carpeta = Carpeta->filePath(QString::fromLatin1(c.Nombre));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    const QString plano = QDir(carpeta).filePath(QStringLiteral("QNmPncor.txt"));
    // Registers the answer to a window. When that window is the case's moment, the host unloads
    // first and the answer follows, so the handler goes on after the unload. Name and answer are
    // captured by copy because the parameters end with this call.
    const auto en = [&](const char *pNombre, std::function<void(QWidget &)> pRespuesta) {
        respuestas.Por[QString::fromLatin1(pNombre)] = [&, pNombre, pRespuesta](QWidget &d) {
            if (qstrcmp(pNombre, c.Momento) == 0)
                descargar();
            pRespuesta(d);
        };
    };
    en("DlgQbe", [](QWidget &d) { Hijo<QPushButton>(&d, "Seleccionar")->click(); });
    en("SvdGrabar", [&plano](QWidget &d) {
        auto *dialogo = qobject_cast<QFileDialog *>(&d);
        ASSERT_NE(dialogo, nullptr);
        dialogo->selectFile(plano);
        // QFileDialog declares accept() protected, so it is called through QDialog, where it is
        // public; the virtual call still reaches the file dialog's own version.
        static_cast<QDialog *>(dialogo)->accept();
    });
    const auto leer = [&mensajes](QWidget &d) {
        auto *caja = qobject_cast<QMessageBox *>(&d);
        ASSERT_NE(caja, nullptr);
        // Collected before the click, which closes the box.
        mensajes << caja->text();
        caja->button(QMessageBox::Ok)->click();
    };
    en("Mensaje", leer);
    en("Error", leer);
    // During the run: the information window shows and the run serves events between records.
    QTimer enLaCorrida;
    // An interval of 0 fires on each pass of the event loop, so the short time between two records
    // is enough to catch the run.
    enLaCorrida.setInterval(0);
    QObject::connect(&enLaCorrida, &QTimer::timeout, [&] {
        if (informacion && informacion->isVisible()) {
            // Stopped before unloading, so that the unload happens once even if more events are
            // served.
            enLaCorrida.stop();
            descargar();
        }
    });
    if (qstrcmp(c.Momento, "FrmInfoP50") == 0)
        enLaCorrida.start();

    // Fills in a whole request; the click on QMDBQbe1 blocks until the timer answers DlgQbe.
    // Without this step the date stays empty and the run ends in the Error box.
    if (c.Seleccionar) {
        QTest::keyClicks(Hijo<QLineEdit>(forma, "EdtFecProc"), QStringLiteral("31/03/2022"));
        Hijo<QPushButton>(forma, "QMDBQbe1")->click();
        QTest::keyClicks(Hijo<QLineEdit>(forma, "EdtCont"), QStringLiteral("7"));
    }
    // Blocks until the handler has finished. The dialogs, their answers and the unload all take
    // place inside this click.
    Hijo<QPushButton>(forma, "BitBtnAcepta")->click();
    ASSERT_TRUE(descargado);
    // The handler has ended as it would have: its end message, its whole file.
    EXPECT_EQ(mensajes, QStringList{QString::fromUtf16(c.Mensaje)});
    if (c.Seleccionar) {
        QFile archivo(plano);
        ASSERT_TRUE(archivo.open(QIODevice::ReadOnly)) << plano.toStdString();
        const QList<QByteArray> lineas = archivo.readAll().split('\n');
        // Splitting gives one element more than there are line breaks, so this asks for at least
        // one complete line.
        ASSERT_GT(lineas.size(), 1);
        // The first line must be 511 bytes long, not counting the carriage return that may come
        // before the line break.
        EXPECT_EQ(lineas[0].endsWith('\r') ? lineas[0].size() - 1 : lineas[0].size(), 511);
    }
    // Then the form goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return forma.isNull(); }, 10000));
    EXPECT_TRUE(informacion.isNull());

    // The host loads the file again: a new load works.
    Biblioteca = dlopen(CNM_MODULO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Biblioteca, nullptr) << dlerror();
    EXPECT_NE(QWidget::find(WId(CargarW())), nullptr);
    EXPECT_EQ(UltimoError(), QString());
}

// Three cases run to the end and differ in the window that is open at the unload; the fourth stops
// at the date check, so it writes no file. The lambda gives each test its case's name instead of a
// number.
INSTANTIATE_TEST_SUITE_P(
    Momentos, DescargaEnUso,
    testing::Values(CasoDescargaEnUso{"durante_la_corrida", "FrmInfoP50", true, u"Proceso Terminado con Errores. Por Favor Verifique"},
                    CasoDescargaEnUso{"en_el_dialogo_de_guardar", "SvdGrabar", true,
                                      u"Proceso Terminado con Errores. Por Favor Verifique"},
                    CasoDescargaEnUso{"en_el_mensaje_final", "Mensaje", true, u"Proceso Terminado con Errores. Por Favor Verifique"},
                    CasoDescargaEnUso{"en_un_mensaje_de_error", "Error", false, u"Fecha inicial no es fecha válida"}),
    [](const testing::TestParamInfo<CasoDescargaEnUso> &i) { return std::string(i.param.Nombre); });

} // namespace
