/*
 * Shows the modules in a list and the open ones in tabs, with a module's own window inside a
 * scroll page. FPaginas runs parallel to the model's open modules: a page's index there is the
 * index the model is given, and indicePagina turns a tab's index into it. AbrirModulo loads a
 * module, finds its widget from the window handle and adds page and tab; closing asks that widget
 * first, and quitarPestana then undoes it all. A login changed while modules are open closes and
 * reloads them. Questions and failures go through replaceable callbacks, which the constructor
 * fills.
 */
#include "app/quelma/widgets/ventanaquelma.h"

#include "app/quelma/ajustesquelma.h"
#include "app/quelma/conexion/verificacioningreso.h"
#include "app/quelma/eanfitrion.h"
#include "app/quelma/widgets/dlgingreso.h"
#include "platform/core/traduccionqt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

TPaginaModulo::TPaginaModulo(QWidget *pPadre) : QScrollArea(pPadre)
{
    setObjectName(QStringLiteral("PaginaModulo"));
    setFrameShape(QFrame::NoFrame);
    // A frame of the module, not a stop of its own in the tab order.
    setFocusPolicy(Qt::NoFocus);
    // The module sizes its window from what it is told, never below what it needs.
    setWidgetResizable(false);
}

void TPaginaModulo::resizeEvent(QResizeEvent *pEvento)
{
    // The base class settles the scroll bars first, so the viewport size passed on is what they
    // leave for the module.
    QScrollArea::resizeEvent(pEvento);
    if (AlCambiarTamano)
        AlCambiarTamano(viewport()->size());
}

TVentanaQuelma::TVentanaQuelma(TMdlAnfitrion &pModelo, QString pStAjustes, QWidget *pPadre)
    : QMainWindow(pPadre), FModelo(pModelo), FAjustes(std::move(pStAjustes))
{
    // Qt's own dialogs and the calendar speak Spanish, whatever the system's language.
    rtl::TraducirQt();
    QLocale::setDefault(rtl::LocalEspanol());
    // A verifier already set in the model is kept; the default fills an empty place.
    if (!FModelo.Ingreso.Verificador)
        FModelo.Ingreso.Verificador = VerificarIngreso;

    setObjectName(QStringLiteral("VentanaQuelma"));
    setWindowTitle(TQ("Recursos Humanos"));
    resize(1100, 700);
    // Room for the list and a module's form at its smallest, whose scroll box then scrolls.
    setMinimumSize(720, 450);

    // Alt+A is the module's Aceptar.
    auto *archivo = menuBar()->addMenu(TQ("A&rchivo"));
    archivo->addAction(TQ("&Ingresar…"), this, [this] {
        Ingresar();
    });
    archivo->addAction(TQ("&Actualizar módulos"), this, [this] { ActualizarModulos(); });
    archivo->addSeparator();
    archivo->addAction(TQ("&Salir"), this, &QWidget::close);

    auto *grupo = new QGroupBox(TQ("Módulos"));
    ListaModulos = new QListWidget(grupo);
    ListaModulos->setObjectName(QStringLiteral("ListaModulos"));
    BtnAbrir = new QPushButton(TQ("A&brir"), grupo);
    BtnAbrir->setObjectName(QStringLiteral("BtnAbrir"));
    auto *izquierda = new QVBoxLayout(grupo);
    izquierda->addWidget(ListaModulos, 1);
    izquierda->addWidget(BtnAbrir);
    grupo->setFixedWidth(180);

    Pestanas = new QTabWidget;
    Pestanas->setObjectName(QStringLiteral("Pestanas"));
    Pestanas->setTabsClosable(true);
    Pestanas->setDocumentMode(true);
    FIndicacion = new QLabel(TQ("Elija un módulo y pulse Abrir."));
    FIndicacion->setAlignment(Qt::AlignCenter);
    FIndicacion->setStyleSheet(QStringLiteral("color: palette(mid)"));
    auto *derecha = new QVBoxLayout;
    derecha->setContentsMargins(0, 0, 0, 0);
    derecha->addWidget(FIndicacion);
    derecha->addWidget(Pestanas, 1);

    auto *central = new QWidget;
    auto *capa = new QHBoxLayout(central);
    capa->setContentsMargins(6, 6, 6, 6);
    capa->addWidget(grupo);
    capa->addLayout(derecha, 1);
    setCentralWidget(central);
    FEstado = new QLabel;
    statusBar()->addWidget(FEstado, 1);

    // The three callbacks get their defaults here and are plain public members, so a caller can
    // put others in their place once the window is built.
    AlFallar = [this](const QString &m) {
        QMessageBox caja(QMessageBox::Critical, windowTitle(), m, QMessageBox::Ok, this);
        caja.setObjectName(QStringLiteral("ErrorAnfitrion"));
        caja.exec();
    };
    AlPedirIngreso = [this](TMdlIngreso &m) { return TDlgIngreso(m, this).exec() == QDialog::Accepted; };
    AlPreguntar = [this](const QString &m) {
        QMessageBox caja(QMessageBox::Question, windowTitle(), m, QMessageBox::Yes | QMessageBox::No, this);
        caja.setObjectName(QStringLiteral("PreguntaAnfitrion"));
        // Enter pressed without reading means No, which leaves the open modules alone.
        caja.setDefaultButton(QMessageBox::No);
        return caja.exec() == QMessageBox::Yes;
    };

    connect(BtnAbrir, &QPushButton::clicked, this, [this] {
        // There is no current item when the list is empty.
        if (const QListWidgetItem *i = ListaModulos->currentItem())
            AbrirModulo(i->text());
    });
    connect(ListaModulos, &QListWidget::itemActivated, this, [this](QListWidgetItem *i) { AbrirModulo(i->text()); });
    connect(Pestanas, &QTabWidget::tabCloseRequested, this, [this](int i) { CerrarPestana(i); });
    connect(Pestanas, &QTabWidget::currentChanged, this, [this] { pintarEstado(); });
    ActualizarModulos();
    pintarEstado();
}

// Covers a window destroyed with tabs still open. Unlike closeEvent, this does not ask the
// modules' windows whether they agree.
TVentanaQuelma::~TVentanaQuelma()
{
    // Every module goes before the pages that hold its window.
    while (FModelo.Cantidad() > 0)
        FModelo.Cerrar(FModelo.Cantidad() - 1);
}

// Only the list is rebuilt; tabs already open stay as they are, even if their module is no longer
// in the folder.
void TVentanaQuelma::ActualizarModulos()
{
    ListaModulos->clear();
    ListaModulos->addItems(FModelo.Modulos());
    // A first row is chosen so that Abrir has something to act on at once.
    if (ListaModulos->count() > 0)
        ListaModulos->setCurrentRow(0);
    BtnAbrir->setEnabled(ListaModulos->count() > 0);
    FIndicacion->setText(ListaModulos->count() > 0
                             ? TQ("Elija un módulo y pulse Abrir.")
                             : TQ("No hay módulos (*.xmod) en %1.").arg(QDir::toNativeSeparators(FModelo.Carpeta())));
}

bool TVentanaQuelma::Ingresar()
{
    TMdlIngreso &ingreso = FModelo.Ingreso;
    // A copy, not a reference: the dialog writes straight into ingreso.Datos, and this is what a
    // cancel, or a refusal to reopen, puts back.
    const TDatosIngreso anterior = ingreso.Datos;
    if (!AlPedirIngreso(ingreso)) {
        ingreso.Datos = anterior; // the dialog shows the engine it offers as it is chosen
        return false;
    }
    // Accepting the same data again, or having nothing open, skips the question and the reload.
    if (FModelo.Cantidad() > 0 && ingreso.Datos != anterior && !reabrirModulos(anterior)) {
        ingreso.Datos = anterior;
        // The typed password belongs to the login just given up, so it must not stay beside the
        // restored data.
        ingreso.SetClave(QString());
        pintarEstado();
        return false;
    }
    // Saved after the reopening is settled, so a login that was given up here does not reach the
    // settings file.
    if (!FAjustes.isEmpty())
        TAjustesQuelma::Guardar(FAjustes, ingreso.Datos);
    pintarEstado();
    return true;
}

// Works in stages: ask the user, get the agreement of the modules' windows, unload, load again.
// False means nothing was unloaded. True means the old modules are gone, even if one failed to
// load again; AbrirModulo has then told the user.
bool TVentanaQuelma::reabrirModulos(const TDatosIngreso &pAnterior)
{
    // The names and the current one are noted now, because the tabs they come from are removed
    // below.
    QStringList nombres;
    for (int t = 0; t < Pestanas->count(); ++t)
        nombres << FModelo.Nombre(indicePagina(t));
    const QString actual = Pestanas->count() > 0 ? FModelo.Nombre(indicePagina(Pestanas->currentIndex())) : QString();
    const TDatosIngreso &d = FModelo.Ingreso.Datos;
    // A throwaway model, made to ask EsRed about the previous data; the real one already holds the
    // new login.
    TMdlIngreso antes;
    antes.Datos = pAnterior;
    const QString donde = antes.EsRed() ? pAnterior.Servidor : pAnterior.BaseDatos;
    const QString nueva = FModelo.Ingreso.EsRed() ? d.Servidor : d.BaseDatos;
    if (!AlPreguntar(TQ("Los módulos abiertos (%1) trabajan con el ingreso anterior (%2). Para trabajar con el nuevo "
                        "(%3) se cierran y se abren de nuevo. ¿Cerrarlos y abrirlos de nuevo?")
                         .arg(nombres.join(QStringLiteral(", ")), QDir::toNativeSeparators(donde), QDir::toNativeSeparators(nueva))))
        return false;
    // Every module's window agrees before any is unloaded; one that is working refuses them all.
    QList<QWidget *> cerradas;
    for (TPaginaModulo *pagina : std::as_const(FPaginas)) {
        QWidget *forma = pagina->widget();
        if (!forma)
            continue;
        // With three modules and the third one working, the first two have agreed and are hidden
        // by then; show() brings them back and the tabs stay as they were.
        if (!forma->close()) {
            for (QWidget *c : std::as_const(cerradas))
                c->show();
            fallar(TQ("El módulo «%1» está trabajando: espere a que termine para ingresar de nuevo.")
                       .arg(FModelo.Nombre(int(FPaginas.indexOf(pagina)))));
            return false;
        }
        cerradas << forma;
    }
    // From the last tab down, so that the indexes of those still to be removed do not shift.
    while (Pestanas->count() > 0)
        quitarPestana(Pestanas->count() - 1);
    // One password for every load: each load takes and wipes what it is given.
    QString clave = FModelo.Ingreso.TomarClave();
    for (const QString &n : std::as_const(nombres)) {
        FModelo.Ingreso.SetClave(clave);
        AbrirModulo(n);
    }
    // Clears the local copy, and then whatever the model still holds if a load did not take its
    // password.
    TMdlIngreso::Borrar(clave);
    FModelo.Ingreso.SetClave(QString());
    // The module that was in front may have failed to load; then the last one opened stays in
    // front.
    if (const int i = FModelo.IndiceDe(actual); i >= 0)
        Pestanas->setCurrentWidget(FPaginas[i]);
    return true;
}

// A module is open at most once: a second request brings its tab to the front. Otherwise the order
// is login, load, find the window, build the page, and a failure on the way leaves no tab behind.
bool TVentanaQuelma::AbrirModulo(const QString &pStNombre)
{
    if (const int i = FModelo.IndiceDe(pStNombre); i >= 0) {
        Pestanas->setCurrentWidget(FPaginas[i]);
        return true;
    }
    TMdlIngreso &ingreso = FModelo.Ingreso;
    // A load uses up the password, so with an engine that asks for one, opening a second module
    // shows the login again although the rest of the data is complete.
    if (!ingreso.Revisar().isEmpty() || (ingreso.PideClave() && !ingreso.TieneClave()))
        if (!Ingresar())
            return false;
    quintptr ventana = 0;
    int indice = -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        indice = FModelo.Abrir(pStNombre, ventana);
    } catch (const EAnfitrion &e) {
        // Before the failure box, which would otherwise be shown under the wait cursor.
        QApplication::restoreOverrideCursor();
        fallar(e.Mensaje());
        return false;
    }
    QApplication::restoreOverrideCursor();
    // QWidget::find knows the widgets of this process alone. A null result means the handle cannot
    // be embedded, and the module just loaded is unloaded again.
    QWidget *forma = QWidget::find(WId(ventana));
    if (!forma) {
        FModelo.Cerrar(indice);
        fallar(TQ("El módulo «%1» devolvió una ventana que no es de este programa.").arg(pStNombre));
        return false;
    }
    auto *pagina = new TPaginaModulo;
    // An ordinary child of the page, painted with the host's window.
    forma->setAttribute(Qt::WA_NativeWindow, false);
    pagina->setWidget(forma);
    // Taking the page as its parent hides the window, so it has to be shown explicitly.
    forma->show();
    // The index is looked up at each resize and not captured: once module 0 is closed, the page
    // that was at 2 is at 1.
    pagina->AlCambiarTamano = [this, pagina](QSize s) {
        if (const int i = int(FPaginas.indexOf(pagina)); i >= 0)
            FModelo.Redimensionar(i, s.width(), s.height());
    };
    // Ahead of addTab, because adding the first tab emits currentChanged and pintarEstado looks
    // the page up here.
    FPaginas << pagina;
    const int pestana = Pestanas->addTab(pagina, FModelo.Nombre(indice));
    Pestanas->setTabToolTip(pestana, forma->windowTitle());
    Pestanas->setCurrentIndex(pestana);
    // The module's first control, not the host's list, takes the keyboard.
    forma->setFocus(Qt::OtherFocusReason);
    // The module is told its first size outright, now that its tab is in front, and not left to
    // wait for a later resize.
    FModelo.Redimensionar(indice, pagina->viewport()->width(), pagina->viewport()->height());
    pintarEstado();
    return true;
}

// Gives -1 when there is no such page. With no tabs currentIndex() is -1, widget(-1) is null, and
// a null page is not in the list.
int TVentanaQuelma::indicePagina(int pInPestana) const
{
    return int(FPaginas.indexOf(qobject_cast<TPaginaModulo *>(Pestanas->widget(pInPestana))));
}

bool TVentanaQuelma::CerrarPestana(int pInIndice)
{
    const int i = indicePagina(pInIndice);
    if (i < 0)
        return false;
    TPaginaModulo *pagina = FPaginas[i];
    // close() is how the module's window is asked; a page whose window is already gone closes
    // without a question.
    if (QWidget *forma = pagina->widget(); forma && !forma->close()) {
        // The run serves this window's events: a modal box's loop would hold it until answered.
        avisar(FModelo.Nombre(i), TQ("El módulo «%1» está trabajando: espere a que termine para cerrarlo.").arg(FModelo.Nombre(i)));
        return false;
    }
    quitarPestana(pInIndice);
    return true;
}

// Removes without asking, so callers must have the window's agreement first.
void TVentanaQuelma::quitarPestana(int pInPestana)
{
    const int i = indicePagina(pInPestana);
    if (i < 0)
        return;
    TPaginaModulo *pagina = FPaginas[i];
    // Dropped first, so that no resize reaches a module while it is being unloaded.
    pagina->AlCambiarTamano = nullptr;
    // The model and FPaginas lose the same index together, before removeTab emits currentChanged
    // and pintarEstado reads them.
    FModelo.Cerrar(i);
    FPaginas.removeAt(i);
    Pestanas->removeTab(pInPestana);
    // removeTab takes the page out of the tabs but does not delete it.
    delete pagina;
    pintarEstado();
}

void TVentanaQuelma::closeEvent(QCloseEvent *pEvento)
{
    // Closes from the last tab back and stops at the first refusal. With three tabs and the second
    // one working, the third is closed, two remain and the window stays open.
    while (Pestanas->count() > 0)
        if (!CerrarPestana(Pestanas->count() - 1)) {
            pEvento->ignore();
            return;
        }
    pEvento->accept();
}

void TVentanaQuelma::fallar(const QString &pStMensaje)
{
    if (AlFallar)
        AlFallar(pStMensaje);
}

// The box deletes itself when closed and FAviso, a QPointer, then turns null, so the next notice
// makes a new one; while it is up, the same box gets the new text.
void TVentanaQuelma::avisar(const QString &pStTitulo, const QString &pStMensaje)
{
    if (!FAviso) {
        FAviso = new QMessageBox(QMessageBox::Information, QString(), QString(), QMessageBox::Ok, this);
        FAviso->setObjectName(QStringLiteral("AvisoAnfitrion"));
        FAviso->setAttribute(Qt::WA_DeleteOnClose);
        FAviso->setWindowModality(Qt::NonModal);
    }
    // A short title: the window manager cuts one wider than the box.
    FAviso->setWindowTitle(pStTitulo);
    FAviso->setText(pStMensaje);
    FAviso->show();
    FAviso->raise();
    FAviso->activateWindow();
}

void TVentanaQuelma::pintarEstado()
{
    const TDatosIngreso &d = FModelo.Ingreso.Datos;
    // An SQLite file by its name; the whole path in the tooltip.
    const bool red = FModelo.Ingreso.EsRed();
    // A network login shows its server, a database server its database name, and a file its name
    // alone: /datos/rh.db gives rh.db.
    const QString base = red ? d.Servidor : FModelo.Ingreso.PideServidor() ? d.BaseDatos : QFileInfo(d.BaseDatos).fileName();
    FEstado->setText(base.isEmpty() ? TQ("Sin ingresar")
                                           : TQ("%1: %2    Usuario: %3    Empresa: %4").arg(d.Protocolo, base, d.Usuario, d.Empresa));
    FEstado->setToolTip(QDir::toNativeSeparators(d.BaseDatos));
    FIndicacion->setVisible(Pestanas->count() == 0);
    Pestanas->setVisible(Pestanas->count() > 0);
    // With no tab in front this is -1 and the window goes back to its own title.
    const int i = indicePagina(Pestanas->currentIndex());
    const QWidget *forma = i >= 0 ? FPaginas[i]->widget() : nullptr;
    // The platform adds the application's name.
    setWindowTitle(forma ? forma->windowTitle() : TQ("Recursos Humanos"));
}
