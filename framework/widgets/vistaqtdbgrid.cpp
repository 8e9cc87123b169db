/*
 * Feeds a read-only table view from a data grid, cell by cell as Qt asks. The view's Pintar
 * compares the grid's version with the one last shown and, when they differ, resets the item
 * model, which counts the rows again, and then sets the column widths. A failed read leaves its
 * message in FFallo, which blanks the data cells until the next reset and is reported later from
 * the event loop.
 */
#include "framework/widgets/vistaqtdbgrid.h"

#include "framework/controles.h"
#include "platform/core/exception.h"

#include <QHeaderView>
#include <QTimer>

TModeloDBGrid::TModeloDBGrid(const TDBGrid &pGrilla, QObject *pPadre) : QAbstractTableModel(pPadre), FGrilla(pGrilla) {}

void TModeloDBGrid::Reiniciar()
{
    // The reset makes the view drop its old indexes. The count's exceptions are caught inside it,
    // so endResetModel is reached in either case; after a failure the grid has no rows.
    beginResetModel();
    FFallo.clear();
    FFilas = 0;
    try {
        FFilas = FGrilla.Filas();
    } catch (const std::exception &e) {
        fallar(e);
    }
    endResetModel();
}

void TModeloDBGrid::fallar(const std::exception &pError) const
{
    // One paint asks for many cells and each could fail: the first message is kept and later ones
    // queue no further report.
    if (!FFallo.isEmpty())
        return;
    FFallo = rtl::MensajeDe(pError);
    // Never from inside the view's paint: a modal box there would paint the grid again.
    QTimer::singleShot(0, this, [this] {
        // Checked again because a reset may have cleared the failure before the timer fires. The
        // model is the timer's context, so its destruction cancels the call.
        if (AlFallar && !FFallo.isEmpty())
            AlFallar(FFallo);
    });
}

// A valid parent is a cell, and the cells of a table have no children.
int TModeloDBGrid::rowCount(const QModelIndex &pPadre) const { return pPadre.isValid() ? 0 : FFilas; }

int TModeloDBGrid::columnCount(const QModelIndex &pPadre) const { return pPadre.isValid() ? 0 : int(FGrilla.Columns.size()); }

QVariant TModeloDBGrid::data(const QModelIndex &pIndice, int pInRol) const
{
    if (!pIndice.isValid() || !FFallo.isEmpty())
        return {};
    // An exception must not leave the view's paint: Qt aborts.
    try {
        if (pInRol == Qt::DisplayRole)
            return FGrilla.Texto(pIndice.row(), pIndice.column());
        if (pInRol == Qt::TextAlignmentRole)
            return int((FGrilla.Numerica(pIndice.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    } catch (const std::exception &e) {
        fallar(e);
    }
    return {};
}

QVariant TModeloDBGrid::headerData(int pInSeccion, Qt::Orientation pOrientacion, int pInRol) const
{
    if (pOrientacion != Qt::Horizontal || pInSeccion < 0 || pInSeccion >= FGrilla.Columns.size())
        return QAbstractTableModel::headerData(pInSeccion, pOrientacion, pInRol);
    // The design's widths cut some titles; the tip shows them whole.
    if (pInRol == Qt::DisplayRole || pInRol == Qt::ToolTipRole)
        return FGrilla.Titulo(pInSeccion);
    if (pInRol == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

TVistaQtDBGrid::TVistaQtDBGrid(const TDBGrid &pGrilla, QWidget *pPadre)
    : QTableView(pPadre), FGrilla(pGrilla), FModelo(new TModeloDBGrid(pGrilla, this))
{
    setObjectName(pGrilla.Name);
    setModel(FModelo);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height for the rows, taken from the font, so no cell has to be read to size them.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (pGrilla.FondoInformacion) {
        QPalette p = palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
        setPalette(p);
    }
    if (!pGrilla.TitleFont.Nombre.isEmpty()) {
        QFont letra(pGrilla.TitleFont.Nombre);
        if (pGrilla.TitleFont.AltoPixeles > 0)
            letra.setPixelSize(pGrilla.TitleFont.AltoPixeles);
        horizontalHeader()->setFont(letra);
    }
    Pintar();
}

void TVistaQtDBGrid::Pintar()
{
    // A reset loses the selection, so it is done only for a new version. FVersion starts at -1,
    // which lets the constructor's call through for any other version.
    if (FVersion == FGrilla.Version())
        return;
    FVersion = FGrilla.Version();
    FModelo->Reiniciar();
    const QFontMetrics titulo(horizontalHeader()->font());
    const int cifra = fontMetrics().horizontalAdvance(u'0');
    for (int i = 0; i < FGrilla.Columns.size(); ++i) {
        // Without a width of its own a column fits its title and its field's values.
        const int ancho = FGrilla.Columns[i].Width;
        // With a title 50 pixels wide, 10 characters by default and a digit of 7 pixels, the
        // candidates are 64, 62 and 78, and the column gets 78.
        setColumnWidth(i, ancho > 0 ? ancho
                                    : std::max({64, titulo.horizontalAdvance(FGrilla.Titulo(i)) + 12,
                                                FGrilla.CaracteresPorDefecto(i) * cifra + 8}));
    }
}
