/*
 * Keeps the preview's grouped lines in memory and turns them into text when a reader asks for it.
 * Filling goes in order: clear, append one line per grouped record, then close with the totals and
 * errors. Titles, cell texts and the totals line come from those stored values, but the movements
 * behind a line are read again through the generator on each request.
 */
#include "forms/vistaprevia.h"

#include "forms/corrida.h"
#include "platform/core/text.h"
#include "platform/remote/sclientdataset.h"
#include "platform/data/field.h"

#include <QScopeGuard>

using rtl::T;

QString TModeloVistaPrevia::Titulo(int pInColumna)
{
    switch (pInColumna) {
    case Cuenta: return T("Cuenta");
    case Naturaleza: return T("Naturaleza");
    case Tercero: return T("Tercero");
    case CentroCosto: return T("Centro de costo");
    case Documento: return T("Documento");
    case Tipo: return T("Tipo");
    case Observacion: return T("Observación");
    case Debito: return T("Débito");
    case Credito: return T("Crédito");
    default: return QString();
    }
}

// pInLinea must be an existing line, since at() does no recovery; a column outside the enumeration
// gives empty text.
QString TModeloVistaPrevia::Texto(qsizetype pInLinea, int pInColumna) const
{
    const TLineaVistaPrevia &l = m_lineas.at(pInLinea);
    const TRegistroAgrupado &r = l.Registro;
    switch (pInColumna) {
    case Cuenta: return r.COD_CUEN;
    case Naturaleza: return r.NAT_TRAN;
    // A third party with no value shows as an empty cell.
    case Tercero: return r.COD_TERC.isClear() ? QString() : r.COD_TERC.toString();
    case CentroCosto: return r.CCO_RELA;
    case Documento: return r.NRO_DOCU;
    case Tipo: return r.TIP_CONT;
    case Observacion: return r.OBS_ERVA;
    // Amounts are held in hundredths, so 123450 stands for 1234.50.
    case Debito: return TPlanoContable::TextoCentesimos(l.Importes.Debito);
    case Credito: return TPlanoContable::TextoCentesimos(l.Importes.Credito);
    default: return QString();
    }
}

void TModeloVistaPrevia::Limpiar()
{
    m_lineas.clear();
    m_resumen = {};
    m_errores.clear();
}

void TModeloVistaPrevia::Agregar(const TRegistroAgrupado &pRegistro, const TImportesPlano &pImportes)
{
    m_lineas.append({pRegistro, pImportes});
}

// Replaces the totals and errors rather than adding to them, so one call closes the whole run.
void TModeloVistaPrevia::Terminar(const TResumenCorrida &pResumen, const QList<TErrorRegistro> &pErrores)
{
    m_resumen = pResumen;
    m_errores = pErrores;
}

// The count comes from the stored lines and the amounts from the summary, so the two agree only
// after Terminar.
QString TModeloVistaPrevia::TextoTotales() const
{
    return T("Líneas: %1   ").arg(m_lineas.size()) + LineasTotales(m_resumen).join(QStringLiteral("   "));
}

TMovimientosLinea TModeloVistaPrevia::Movimientos(qsizetype pInLinea, TDtmNmPncor &pGen) const
{
    TMovimientosLinea m;
    rtl::SClientDataSet &ds = pGen.QryDesglose;
    pGen.AbrirDesglose(m_lineas.at(pInLinea).Registro);
    // Closes the breakdown on each way out, including an exception while its rows are read.
    const auto cerrar = qScopeGuard([&ds] { ds.Close(); });
    for (const rtl::TField *f : ds.Fields())
        m.Columnas << f->FieldName();
    // Looked up once: the field follows the dataset's current record, so the loop reads each row's
    // amount through it.
    const rtl::TField &valor = ds.FieldByName(QStringLiteral("VAL_TRAN"));
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList fila;
        for (const rtl::TField *f : ds.Fields())
            fila << f->AsString();
        m.Filas << fila;
        m.Suma += valor.AsFloat();
    }
    return m;
}
