/*
 * Lets the user build a record selection in a modal dialog. Each condition goes into the model as
 * soon as it is added, and listar rebuilds the visible list from the model after each change, so
 * the widgets keep no copy of their own to maintain. Seleccionar and Cancelar only decide what
 * Ejecutar returns; the edits are already in the model by then.
 */
#include "framework/widgets/vistaqtqbe.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using rtl::T;

namespace {

QPushButton *Boton(const QString &pStTexto, const char *pNombre, QWidget *pPadre)
{
    auto *b = new QPushButton(pStTexto, pPadre);
    b->setObjectName(QString::fromLatin1(pNombre));
    // Enter in the value box adds the condition; it never closes the dialog.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TDlgQbe::TDlgQbe(TQMDBQbe &pQbe, QWidget *pPadre) : QDialog(pPadre), FQbe(pQbe)
{
    setObjectName(QStringLiteral("DlgQbe"));
    setWindowTitle(T("Selección de Registros"));

    Campo = new QComboBox(this);
    Campo->setObjectName(QStringLiteral("Campo"));
    // Each entry shows the label and carries the field's name as its data, which is what
    // AgregarCondicion reads.
    for (const TQMDBQbe::TCampoQbe &c : FQbe.Campos())
        Campo->addItem(c.Etiqueta, c.Nombre);
    Operador = new QComboBox(this);
    Operador->setObjectName(QStringLiteral("Operador"));
    // The position in this list is later cast to TOperadorQbe, so Operadores() must keep the order
    // of that enum's values.
    Operador->addItems(TQMDBQbe::Operadores());
    Valor = new QLineEdit(this);
    Valor->setObjectName(QStringLiteral("Valor"));
    Valor->setMinimumWidth(160);
    Agregar = Boton(QStringLiteral("&Agregar"), "Agregar", this);

    auto *condicion = new QGridLayout;
    condicion->addWidget(new QLabel(QStringLiteral("Campo"), this), 0, 0);
    condicion->addWidget(new QLabel(QStringLiteral("Operador"), this), 0, 1);
    condicion->addWidget(new QLabel(QStringLiteral("Valor"), this), 0, 2);
    condicion->addWidget(Campo, 1, 0);
    condicion->addWidget(Operador, 1, 1);
    condicion->addWidget(Valor, 1, 2);
    condicion->addWidget(Agregar, 1, 3);
    condicion->setColumnStretch(2, 1);

    Aviso = new QLabel(this);
    Aviso->setObjectName(QStringLiteral("Aviso"));
    Aviso->setTextFormat(Qt::PlainText);
    Aviso->setWordWrap(true);
    QPalette rojo = Aviso->palette();
    rojo.setColor(QPalette::WindowText, QColor(170, 0, 0));
    Aviso->setPalette(rojo);

    Lista = new QListWidget(this);
    Lista->setObjectName(QStringLiteral("Lista"));
    Lista->setMinimumHeight(110);
    Quitar = Boton(QStringLiteral("&Quitar"), "Quitar", this);
    Limpiar = Boton(QStringLiteral("&Limpiar"), "Limpiar", this);
    auto *acciones = new QVBoxLayout;
    acciones->addWidget(Quitar);
    acciones->addWidget(Limpiar);
    acciones->addStretch();
    auto *lista = new QHBoxLayout;
    lista->addWidget(Lista, 1);
    lista->addLayout(acciones);

    Seleccionar = Boton(QStringLiteral("&Seleccionar"), "Seleccionar", this);
    Seleccionar->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    Cancelar = Boton(QStringLiteral("&Cancelar"), "Cancelar", this);
    Cancelar->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(Seleccionar);
    botones->addWidget(Cancelar);

    auto *capa = new QVBoxLayout(this);
    capa->addLayout(condicion);
    capa->addWidget(Aviso);
    capa->addWidget(new QLabel(T("Condiciones (todas deben cumplirse):"), this));
    capa->addLayout(lista);
    capa->addLayout(botones);

    connect(Agregar, &QPushButton::clicked, this, &TDlgQbe::AgregarCondicion);
    connect(Valor, &QLineEdit::returnPressed, this, &TDlgQbe::AgregarCondicion);
    connect(Quitar, &QPushButton::clicked, this, [this] {
        // Quitar is enabled only while a row is selected, so currentRow is a valid position when
        // the user clicks it.
        FQbe.QuitarCondicion(Lista->currentRow());
        listar();
    });
    connect(Limpiar, &QPushButton::clicked, this, [this] {
        FQbe.LimpiarCondiciones();
        listar();
    });
    connect(Lista, &QListWidget::currentRowChanged, this, [this](int fila) { Quitar->setEnabled(fila >= 0); });
    connect(Seleccionar, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The model may already hold conditions; this shows them and sets the first state of Quitar
    // and Limpiar.
    listar();
    resize(sizeHint().expandedTo(QSize(520, 0)));
}

bool TDlgQbe::AgregarCondicion()
{
    // The operator comes from its position: the third entry, index 2, becomes the enum value 2.
    rtl::TCondicionQbe c{Campo->currentData().toString(), rtl::TOperadorQbe(Operador->currentIndex()), Valor->text()};
    try {
        FQbe.AgregarCondicion(c);
    } catch (const std::exception &e) {
        // After a refusal the boxes and the list stay as they were, so the user can correct the
        // value and try again.
        Aviso->setText(rtl::MensajeDe(e));
        return false;
    }
    Aviso->clear();
    Valor->clear();
    listar();
    // listar leaves no row selected; choosing the new last one also enables Quitar through
    // currentRowChanged.
    Lista->setCurrentRow(Lista->count() - 1);
    return true;
}

// Row i of the list is condition i of the model. Quitar passes its row straight to
// QuitarCondicion, so the list must not be sorted or filtered.
void TDlgQbe::listar()
{
    Lista->clear();
    for (int i = 0; i < FQbe.Condiciones().size(); ++i)
        Lista->addItem(FQbe.TextoCondicion(i));
    Quitar->setEnabled(Lista->currentRow() >= 0);
    Limpiar->setEnabled(Lista->count() > 0);
}

bool TVistaQtQbe::Ejecutar(TQMDBQbe &pQbe)
{
    TDlgQbe dialogo(pQbe, FPadre);
    // The zero timer fires once exec's event loop is running, so the callback can drive the open
    // dialog. With the dialog as its context, the timer is dropped if the dialog is destroyed
    // first.
    if (AlMostrar)
        QTimer::singleShot(0, &dialogo, [this, &dialogo] { AlMostrar(dialogo); });
    return dialogo.exec() == QDialog::Accepted;
}
