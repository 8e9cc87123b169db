/*
 * Turns a save dialog's filter into name filters and answers a grid's questions about its titles,
 * rows and cells. The grid keeps no copy of the data: answers come from Columns and the dataset at
 * the moment of the call, with a fallback where the dataset or field is missing. Column indexes
 * are not range-checked, so callers pass valid ones. Reading a cell moves the dataset's own
 * cursor, which other users of that dataset share.
 */
#include "framework/controles.h"

#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QRegularExpression>

QStringList TDialogoGuardar::FiltrosNombre() const
{
    QStringList r;
    const QStringList partes = Filter.split(u'|');
    for (qsizetype i = 0; i + 1 < partes.size(); i += 2) {
        QStringList patrones = partes[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString &p : patrones)
            p = p.trimmed();
        const QString descripcion = partes[i].trimmed();
        const QString lista = patrones.join(u' ');
        // A description that already shows its patterns in brackets is taken as it is.
        const qsizetype abre = descripcion.lastIndexOf(u'(');
        // "Datos (*.txt;*.csv)" with those two patterns becomes "Datos (*.txt *.csv)" instead of
        // listing them twice; "Datos (viejos)" keeps its brackets and gets the list after them.
        if (abre >= 0 && descripcion.endsWith(u')')
            && descripcion.mid(abre + 1, descripcion.size() - abre - 2).split(QRegularExpression(QStringLiteral("[ ;]+")), Qt::SkipEmptyParts) == patrones)
            r << descripcion.left(abre).trimmed() + QStringLiteral(" (") + lista + u')';
        else
            r << descripcion + QStringLiteral(" (") + lista + u')';
    }
    return r;
}

QString TDialogoGuardar::ExtensionSinPunto() const { return DefaultExt.startsWith(u'.') ? DefaultExt.mid(1) : DefaultExt; }

QString TDBGrid::Titulo(int pInColumna) const
{
    const TColumnaGrilla &c = Columns.at(pInColumna);
    if (!c.Title.isEmpty())
        return c.Title;
    if (DataSet)
        if (const rtl::TField *f = DataSet->FindField(c.FieldName))
            return f->DisplayLabel();
    return c.FieldName;
}

int TDBGrid::Filas() const { return DataSet && DataSet->Active() ? DataSet->RecordCount() : 0; }

QString TDBGrid::Texto(int pInFila, int pInColumna) const
{
    if (!DataSet || !DataSet->Active() || pInFila < 0 || pInFila >= DataSet->RecordCount())
        return {};
    // A jump of any length reads only the record it lands on: a scroll to the top fetches only the first packet.
    if (DataSet->RecNo() < 1)
        DataSet->First();
    // RecNo counts from 1 and rows from 0: from record 3, row 9 is a move of 9 + 1 - 3 = 7.
    DataSet->MoveBy(pInFila + 1 - DataSet->RecNo());
    const rtl::TField *f = DataSet->FindField(Columns.at(pInColumna).FieldName);
    return f ? f->AsString() : QString();
}

bool TDBGrid::Numerica(int pInColumna) const
{
    const rtl::TField *f = DataSet ? DataSet->FindField(Columns.at(pInColumna).FieldName) : nullptr;
    if (!f)
        return false;
    return rtl::IsIntegerType(f->DataType()) || f->DataType() == rtl::TFieldType::ftFloat;
}

int TDBGrid::CaracteresPorDefecto(int pInColumna) const
{
    const rtl::TField *f = DataSet ? DataSet->FindField(Columns.at(pInColumna).FieldName) : nullptr;
    if (!f)
        return 10;
    switch (f->DataType()) {
    case rtl::TFieldType::ftString:
    // A size of 12 gives 12, 120 is capped at 40, and an unset size gives 20.
    case rtl::TFieldType::ftFixedChar: return f->Size() > 0 ? std::min(f->Size(), 40) : 20;
    case rtl::TFieldType::ftSmallint: return 6;
    case rtl::TFieldType::ftInteger: return 11;
    case rtl::TFieldType::ftLargeint:
    case rtl::TFieldType::ftFloat: return 15;
    case rtl::TFieldType::ftDate:
    case rtl::TFieldType::ftDateTime: return 10;
    case rtl::TFieldType::ftBoolean: return 5;
    default: return 20;
    }
}
