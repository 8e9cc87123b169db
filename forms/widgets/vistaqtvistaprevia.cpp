/*
 * Shows the preview in a window of two tables: the grouped lines above and the movements of the
 * current line below. The upper table reads the preview model directly, cell by cell, without
 * copying it. A change of current row asks the model for that line's movements through the
 * generator, then refills the lower table and its sum. Both the model and the generator are held
 * by reference and must outlive the window.
 */
#include "forms/widgets/vistaqtvistaprevia.h"

#include "platform/core/text.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using rtl::T;

namespace {

// The lines of the preview as a table; 300,000 lines are read only as they are shown.
class TTablaLineas : public QAbstractTableModel
{
public:
    // Announces no changes to the view, so the lines must stay as they are while the table is
    // shown.
    TTablaLineas(const TModeloVistaPrevia &pModelo, QObject *pPadre) : QAbstractTableModel(pPadre), m(pModelo) {}
    // A valid parent is a cell, and cells have no children in a flat table, hence the zero;
    // columnCount follows the same rule.
    int rowCount(const QModelIndex &p) const override { return p.isValid() ? 0 : int(m.Lineas()); }
    int columnCount(const QModelIndex &p) const override { return p.isValid() ? 0 : TModeloVistaPrevia::NumeroColumnas; }
    QVariant data(const QModelIndex &i, int rol) const override
    {
        if (rol == Qt::DisplayRole)
            return m.Texto(i.row(), i.column());
        // Amounts are aligned right so their decimals line up; other columns keep the view's
        // default.
        if (rol == Qt::TextAlignmentRole && (i.column() == TModeloVistaPrevia::Debito || i.column() == TModeloVistaPrevia::Credito))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int s, Qt::Orientation o, int rol) const override
    {
        if (rol != Qt::DisplayRole)
            return {};
        // Rows are numbered from 1: section 0 shows 1.
        return o == Qt::Horizontal ? QVariant(TModeloVistaPrevia::Titulo(s)) : QVariant(s + 1);
    }

private:
    const TModeloVistaPrevia &m;
};

} // namespace

TVistaQtVistaPrevia::TVistaQtVistaPrevia(const TModeloVistaPrevia &pModelo, TDtmNmPncor &pGen, QWidget *pPadre)
    : QDialog(pPadre), FModelo(pModelo), FGen(pGen)
{
    setObjectName(QStringLiteral("FrmVistaPrevia"));
    setWindowTitle(T("Vista previa del Plano Contable"));
    resize(900, 560);
    auto *capa = new QVBoxLayout(this);
    auto *titulo = new QLabel(T("Líneas agrupadas (elija una para ver sus movimientos)"), this);
    FLineas = new QTableView(this);
    FLineas->setObjectName(QStringLiteral("TblLineas"));
    // The view does not take ownership of a model given to setModel, so the table model is made
    // its child and is freed with it.
    FLineas->setModel(new TTablaLineas(pModelo, FLineas));
    FLineas->setSelectionBehavior(QAbstractItemView::SelectRows);
    FLineas->setSelectionMode(QAbstractItemView::SingleSelection);
    FLineas->verticalHeader()->setDefaultSectionSize(20);
    FLineas->horizontalHeader()->setStretchLastSection(false);
    // No title cut: a column is at least as wide as its title.
    for (int c = 0; c < TModeloVistaPrevia::NumeroColumnas; ++c)
        FLineas->setColumnWidth(c, std::max(FLineas->columnWidth(c), FLineas->horizontalHeader()->sectionSizeHint(c)));
    // The totals are taken once, here, so the model must already hold the run's summary when the
    // window is made.
    FTotales = new QLabel(pModelo.TextoTotales(), this);
    FTotales->setObjectName(QStringLiteral("LblTotales"));
    FTotales->setTextFormat(Qt::PlainText);
    // Red and bold mark a file whose debits and credits differ, even by one hundredth.
    if (!pModelo.Cuadra())
        FTotales->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    FMovimientos = new QTableWidget(this);
    FMovimientos->setObjectName(QStringLiteral("TblMovimientos"));
    FMovimientos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FMovimientos->verticalHeader()->setDefaultSectionSize(20);
    FSuma = new QLabel(this);
    FSuma->setObjectName(QStringLiteral("LblSuma"));
    FSuma->setTextFormat(Qt::PlainText);
    auto *botones = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so the box emits rejected for it, not accepted.
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    capa->addWidget(titulo);
    capa->addWidget(FLineas, 3);
    capa->addWidget(FTotales);
    capa->addWidget(new QLabel(T("Movimientos de la línea"), this));
    capa->addWidget(FMovimientos, 2);
    capa->addWidget(FSuma);
    capa->addWidget(botones);
    // Connected after setModel, which creates the selection model, and before the first row is
    // selected, so that selection already fills the lower table. Moving with the arrow keys
    // triggers it as well as a click.
    connect(FLineas->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &pActual) { MostrarMovimientos(pActual.row()); });
    // With no lines nothing is selected, and the movements and the sum stay empty.
    if (pModelo.Lineas() > 0)
        FLineas->selectRow(0);
}

TVistaQtVistaPrevia::~TVistaQtVistaPrevia() = default;

// Empties the lower half before reading, so movements of the previous line never remain under a
// new one.
void TVistaQtVistaPrevia::MostrarMovimientos(int pInLinea)
{
    FMovimientos->clear();
    // clear() drops items and headers but keeps the table's dimensions, so the rows are removed
    // separately.
    FMovimientos->setRowCount(0);
    FSuma->clear();
    // An invalid index arrives as row -1, when no row is current.
    if (pInLinea < 0 || pInLinea >= FModelo.Lineas())
        return;
    const TMovimientosLinea m = FModelo.Movimientos(pInLinea, FGen);
    FMovimientos->setColumnCount(int(m.Columnas.size()));
    FMovimientos->setHorizontalHeaderLabels(m.Columnas);
    FMovimientos->setRowCount(int(m.Filas.size()));
    // The table takes ownership of each item set in it.
    for (int f = 0; f < m.Filas.size(); ++f)
        for (int c = 0; c < m.Filas[f].size(); ++c)
            FMovimientos->setItem(f, c, new QTableWidgetItem(m.Filas[f][c]));
    FMovimientos->resizeColumnsToContents();
    const TLineaVistaPrevia &l = FModelo.Linea(pInLinea);
    // Sets the sum of the movements beside the amount of the grouped record, for comparison by
    // eye. Both are doubles, rounded to whole hundredths first: a sum of 150.1499999999 becomes
    // 15014.99999999 and rounds to 15015, so tiny binary differences do not show.
    FSuma->setText(T("Cuenta %1: %2 movimientos, suma %3 (la línea lleva %4)")
                       .arg(l.Registro.COD_CUEN)
                       .arg(m.Filas.size())
                       .arg(TPlanoContable::TextoCentesimos(std::llround(m.Suma * 100)),
                            TPlanoContable::TextoCentesimos(std::llround(l.Registro.VAL_TRAN * 100))));
}
