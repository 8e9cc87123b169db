/*
 * Builds the login form over a TMdlIngreso and closes it as accepted only once the model agrees to
 * the login. Picking an engine writes it to the model at once, and the model's answers then decide
 * which fields are enabled and what hints they show. The other fields reach the model in accept,
 * which runs the quick checks of the data first and then the slower check against the database or
 * server. A refusal is shown in the form, which stays open for another try.
 */
#include "app/quelma/widgets/dlgingreso.h"

#include "app/quelma/eanfitrion.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The object name lets findChild reach the field from outside the dialog.
QLineEdit *Cuadro(const char *pNombre, const QString &pStTexto, QWidget *pPadre)
{
    auto *e = new QLineEdit(pStTexto, pPadre);
    e->setObjectName(QString::fromLatin1(pNombre));
    e->setMinimumWidth(260);
    return e;
}

} // namespace

TDlgIngreso::TDlgIngreso(TMdlIngreso &pModelo, QWidget *pPadre) : QDialog(pPadre), FModelo(pModelo)
{
    setObjectName(QStringLiteral("DlgIngreso"));
    // The platform adds the application's name.
    setWindowTitle(TQ("Ingreso"));
    const TDatosIngreso &d = pModelo.Datos;

    Protocolo = new QComboBox(this);
    Protocolo->setObjectName(QStringLiteral("Protocolo"));
    Protocolo->addItems(TMdlIngreso::Protocolos());
    // indexOf gives -1 for an engine that is not in the list; max turns that into 0, the first
    // entry, SQLite.
    Protocolo->setCurrentIndex(std::max(0, int(TMdlIngreso::Protocolos().indexOf(d.Protocolo))));
    Servidor = Cuadro("Servidor", d.Servidor, this);
    Servidor->setPlaceholderText(TQ("servidor o servidor:puerto"));
    BaseDatos = Cuadro("BaseDatos", d.BaseDatos, this);
    BuscarBase = new QToolButton(this);
    BuscarBase->setObjectName(QStringLiteral("BuscarBase"));
    BuscarBase->setText(QStringLiteral("…"));
    BuscarBase->setToolTip(TQ("Buscar el archivo de la base de datos"));
    auto *base = new QHBoxLayout;
    base->setContentsMargins(0, 0, 0, 0);
    base->addWidget(BaseDatos, 1);
    base->addWidget(BuscarBase);
    Usuario = Cuadro("Usuario", d.Usuario, this);
    Clave = Cuadro("Clave", QString(), this);
    Clave->setEchoMode(QLineEdit::Password);
    Empresa = Cuadro("Empresa", d.Empresa, this);
    Problema = new QLabel(this);
    Problema->setObjectName(QStringLiteral("Problema"));
    Problema->setStyleSheet(QStringLiteral("color: #b00000"));
    Problema->setWordWrap(true);
    Problema->hide();

    auto *campos = new QFormLayout;
    campos->addRow(TQ("&Motor:"), Protocolo);
    campos->addRow(TQ("&Servidor:"), Servidor);
    auto *etiquetaBase = new QLabel(TQ("&Base de datos:"), this);
    // A row whose field is a layout gets no buddy from QFormLayout, so without this line Alt+B
    // would not lead to the database field.
    etiquetaBase->setBuddy(BaseDatos);
    campos->addRow(etiquetaBase, base);
    campos->addRow(TQ("&Usuario:"), Usuario);
    campos->addRow(TQ("C&lave:"), Clave);
    campos->addRow(TQ("Em&presa:"), Empresa);

    auto *botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    botones->button(QDialogButtonBox::Ok)->setText(TQ("&Entrar"));
    botones->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Entrar"));
    botones->button(QDialogButtonBox::Cancel)->setText(TQ("&Cancelar"));
    connect(botones, &QDialogButtonBox::accepted, this, &TDlgIngreso::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &TDlgIngreso::reject);

    auto *capa = new QVBoxLayout(this);
    capa->addLayout(campos);
    capa->addWidget(Problema);
    capa->addWidget(botones);

    // Connected after the initial index was set, so that setting does not reach pintarMotor; the
    // call below paints the first state.
    connect(Protocolo, &QComboBox::currentIndexChanged, this, [this] { pintarMotor(); });
    connect(BuscarBase, &QToolButton::clicked, this, [this] { buscarBase(); });
    pintarMotor();
    // The cursor starts in the first field still to be filled: database, user, then the password,
    // and that only when no other source gives one.
    if (d.BaseDatos.isEmpty())
        BaseDatos->setFocus();
    else if (d.Usuario.isEmpty())
        Usuario->setFocus();
    else if (FModelo.PideClave())
        Clave->setFocus();
}

void TDlgIngreso::pintarMotor()
{
    // Must come first: PideServidor and EsRed read the engine from the model, not from the combo
    // box.
    FModelo.Datos.Protocolo = Protocolo->currentText();
    // True for gRPC as well as PostgreSQL; where the two differ, EsRed is asked too, as for the
    // database field, which gRPC leaves disabled.
    const bool pg = FModelo.PideServidor();
    Servidor->setEnabled(pg);
    Servidor->setPlaceholderText(FModelo.EsRed() ? TQ("HOST:PUERTO del servidor de aplicaciones") : QString());
    BuscarBase->setVisible(!pg);
    BaseDatos->setEnabled(!FModelo.EsRed());
    BaseDatos->setPlaceholderText(FModelo.EsRed() ? TQ("la del servidor de aplicaciones")
                                  : pg            ? TQ("nombre de la base de datos")
                                                  : TQ("archivo de la base de datos SQLite"));
    Clave->setEnabled(pg);
    // With a source at hand the field may stay empty, and the hint names where the password will
    // come from.
    const QString fuente = FModelo.FuenteClave();
    Clave->setPlaceholderText(!pg                ? TQ("SQLite no usa clave")
                              : fuente.isEmpty() ? QString()
                                                 : TQ("si se deja vacía, se toma de %1").arg(fuente));
}

void TDlgIngreso::buscarBase()
{
    const QString archivo = QFileDialog::getOpenFileName(this, TQ("Base de datos SQLite"), QFileInfo(BaseDatos->text()).absolutePath(),
                                                         TQ("Bases de datos SQLite (*.db *.sqlite *.sqlite3);;Todos los archivos (*)"));
    // An empty name means the file dialog was cancelled; the path already there is kept.
    if (!archivo.isEmpty())
        BaseDatos->setText(archivo);
}

void TDlgIngreso::mostrarProblema(const QString &pStProblema)
{
    Problema->setText(pStProblema);
    Problema->show();
}

void TDlgIngreso::accept()
{
    TDatosIngreso &d = FModelo.Datos;
    d.Protocolo = Protocolo->currentText();
    // Disabled fields are copied too, so a server typed before switching to SQLite stays in the
    // data.
    d.Servidor = Servidor->text().trimmed();
    d.BaseDatos = BaseDatos->text().trimmed();
    d.Usuario = Usuario->text().trimmed();
    d.Empresa = Empresa->text().trimmed();
    // Incomplete data stop here, before any connection is tried, and the typed password stays in
    // its field.
    if (const QString problema = FModelo.Revisar(); !problema.isEmpty()) {
        mostrarProblema(problema);
        return;
    }
    // The login is checked here, so that a refusal keeps the dialog and what was typed.
    const QString clave = Clave->isEnabled() ? Clave->text() : QString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The check blocks until the database or server answers, hence the wait cursor. Comprobar
    // returns an EAnfitrion refusal as text instead of throwing, so the cursor is restored after
    // it.
    const QString problema = FModelo.Comprobar(clave);
    QApplication::restoreOverrideCursor();
    if (!problema.isEmpty()) {
        Clave->clear();
        mostrarProblema(TQ("No se pudo ingresar: %1").arg(problema));
        if (Clave->isEnabled())
            Clave->setFocus();
        return;
    }
    // An empty field leaves the model's password as it was. With none stored, TomarClave later
    // falls back to the environment or the settings file, the same sources Comprobar has just
    // used.
    if (!clave.isEmpty())
        FModelo.SetClave(clave);
    Clave->clear();
    Problema->hide();
    // The base class closes the dialog with the accepted result; the returns above skip it, which
    // is what keeps the dialog open.
    QDialog::accept();
}
