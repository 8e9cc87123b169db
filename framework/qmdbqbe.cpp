/*
 * Keeps the list of selection conditions and runs a click from handler to dialog to selection. The
 * inner FQbe checks each condition before the list takes it, and receives the whole list only in
 * Seleccionar.
 */
#include "framework/qmdbqbe.h"

#include "platform/core/exception.h"
#include "platform/data/field.h"
#include "platform/remote/sclientdataset.h"

void TQMDBQbe::SetDataset(rtl::SClientDataSet *pDataset)
{
    FQbe.SetDataset(pDataset);
    // Conditions name fields of the former dataset, so they go with it.
    FCondiciones.clear();
}

QList<TQMDBQbe::TCampoQbe> TQMDBQbe::Campos() const
{
    QList<TCampoQbe> r;
    if (const rtl::SClientDataSet *ds = Dataset())
        for (const rtl::TField *f : ds->Fields())
            r << TCampoQbe{f->FieldName(), f->DisplayLabel()};
    return r;
}

QStringList TQMDBQbe::Operadores()
{
    return {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),      QStringLiteral("<="),
            QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("empieza")};
}

void TQMDBQbe::AgregarCondicion(const rtl::TCondicionQbe &pCondicion)
{
    // A refusal raises here, before the list has changed.
    FQbe.Condicion(pCondicion);
    FCondiciones << pCondicion;
}

void TQMDBQbe::QuitarCondicion(int pInIndice)
{
    if (pInIndice >= 0 && pInIndice < FCondiciones.size())
        FCondiciones.removeAt(pInIndice);
}

void TQMDBQbe::SetCondiciones(const QList<rtl::TCondicionQbe> &pCondiciones)
{
    // Every condition is checked before the assignment, so one refusal leaves the old list
    // complete.
    for (const rtl::TCondicionQbe &c : pCondiciones)
        FQbe.Condicion(c);
    FCondiciones = pCondiciones;
}

QString TQMDBQbe::TextoCondicion(int pInIndice) const
{
    const rtl::TCondicionQbe &c = FCondiciones.at(pInIndice);
    QString etiqueta = c.Campo;
    if (const rtl::SClientDataSet *ds = Dataset())
        if (const rtl::TField *f = ds->FindField(c.Campo))
            etiqueta = f->DisplayLabel();
    const int op = int(c.Operador);
    // The operator's number indexes Operadores, so both must keep the same order.
    return QStringLiteral("%1 %2 %3").arg(etiqueta, Operadores().value(op), c.Valor);
}

bool TQMDBQbe::Click()
{
    if (OnClick)
        OnClick(this);
    // Copied after OnClick, so conditions that handler sets survive a cancelled dialog.
    const QList<rtl::TCondicionQbe> antes = FCondiciones;
    if (FVista && !FVista->Ejecutar(*this)) {
        FCondiciones = antes; // a cancelled dialog changes nothing
        return false;
    }
    Seleccionar();
    return true;
}

void TQMDBQbe::Seleccionar()
{
    // Passed on at each selection, so a handler assigned late still counts.
    FQbe.OnSetupParametros = OnSetupParametros;
    FQbe.Seleccionar(FCondiciones);
}
