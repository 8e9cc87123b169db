/*
 * Cuts and rewrites the text of SQL queries and reopens datasets with new parameter values. The
 * public ReConsultar overloads hand a dataset and its parameters to reConsultar, which leaves an
 * open dataset open when mismosValores finds the values unchanged, and otherwise closes it,
 * assigns through asignar, checks and opens. The text methods look for keywords as plain text,
 * without parsing the SQL.
 */
#include "library/gnconsultas.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/params.h"
#include "platform/remote/sclientdataset.h"
#include "platform/sql/squery.h"

#include <algorithm>

using namespace rtl;

QString TGnConsultas::SentenciaWhere(const SClientDataSet &pQry) { return SentenciaWhere(pQry.CommandText()); }

QString TGnConsultas::SentenciaWhere(const QString &pStTexto)
{
    const QString u = UpperCase(pStTexto);
    // The first match counts, even inside a subquery or a quoted text. Positions found in u are
    // used on pStTexto, so upper-casing must keep the length.
    const qsizetype donde = u.indexOf(u"WHERE");
    if (donde < 0)
        return {};
    const qsizetype grupo = u.indexOf(u"GROUP BY");
    const qsizetype orden = u.indexOf(u"ORDER BY");
    qsizetype fin = pStTexto.size();
    if (grupo >= 0 && orden >= 0)
        fin = std::min(grupo, orden);
    else if (grupo >= 0)
        fin = grupo;
    else if (orden >= 0)
        fin = orden;
    if (fin <= donde)
        return {};
    // In "SELECT * FROM T WHERE A=1 ORDER BY B", donde is 16 and fin is 26, which gives "WHERE A=1
    // " with its trailing space.
    return pStTexto.mid(donde, fin - donde);
}

void TGnConsultas::VerOrden(SQuery &pQuery, const QString &pStFiltro)
{
    pQuery.Close();
    const QString texto = pQuery.Text();
    const qsizetype orden = UpperCase(texto).indexOf(u"ORDER BY");
    // The text from the first ORDER BY on is dropped, so repeated calls replace the order instead
    // of stacking it. A blank pStFiltro leaves the query unordered.
    if (orden >= 0) {
        pQuery.SQL().clear();
        pQuery.SQL() << texto.left(orden);
    }
    if (!Trim(pStFiltro).isEmpty())
        pQuery.SQL() << QStringLiteral(" ORDER BY ") + pStFiltro;
    pQuery.Open();
}

void TGnConsultas::ReConsultar(SClientDataSet &pDataset, const QList<Variant> &pValores)
{
    reConsultar(pDataset, pDataset.Params(), pValores, false);
}

void TGnConsultas::ReConsultar(SQuery &pDataset, const QList<Variant> &pValores)
{
    reConsultar(pDataset, pDataset.Params(), pValores, false);
}

void TGnConsultas::ReConsultar(SClientDataSet &pDataset, const QList<Variant> &pValores, bool pBoForzar)
{
    reConsultar(pDataset, pDataset.Params(), pValores, pBoForzar);
}

void TGnConsultas::ReConsultar(SQuery &pDataset, const QList<Variant> &pValores, bool pBoForzar)
{
    reConsultar(pDataset, pDataset.Params(), pValores, pBoForzar);
}

namespace {

bool mismosValores(const TParams &pParams, const QList<Variant> &pValores)
{
    // An empty list counts as different, so a call without values reopens the dataset.
    if (pValores.isEmpty())
        return false;
    // Parameters beyond the end of pValores are not compared.
    for (int i = 0; i < pValores.size(); ++i) {
        if (pValores[i].isClear() || i >= pParams.Count())
            return false;
        if (VarCompare(pValores[i], pParams[i].Value()) != std::partial_ordering::equivalent)
            return false;
    }
    return true;
}

void asignar(TParam &pParam, const Variant &pValor)
{
    using F = TFieldType;
    // The declared type of the parameter decides the conversion; the kind of the value matters
    // just for types not listed here.
    switch (pParam.DataType()) {
    case F::ftString:
    case F::ftFixedChar: pParam.SetAsString(pValor.toString()); return;
    case F::ftSmallint: pParam.SetAsSmallInt(qint16(pValor.toInteger())); return;
    case F::ftInteger: pParam.SetAsInteger(pValor.toInteger()); return;
    case F::ftFloat: pParam.SetAsFloat(pValor.toDouble()); return;
    case F::ftDate: pParam.SetAsDate(pValor.toDate()); return;
    case F::ftDateTime: pParam.SetAsDateTime(pValor.toDate()); return;
    default: break;
    }
    using K = Variant::Kind;
    switch (pValor.kind()) {
    case K::SmallInt: pParam.SetAsSmallInt(qint16(pValor.toInteger())); return;
    case K::Byte:
    case K::Word:
    case K::Integer: pParam.SetAsInteger(pValor.toInteger()); return;
    case K::Double: pParam.SetAsFloat(pValor.toDouble()); return;
    case K::Date: pParam.SetAsDateTime(pValor.toDate()); return;
    case K::String: pParam.SetAsString(pValor.toString()); return;
    default: pParam.SetValue(pValor); return;
    }
}

} // namespace

void TGnConsultas::reConsultar(TDataSet &pDataset, TParams &pParams, const QList<Variant> &pValores, bool pBoForzar)
{
    if (pBoForzar || !pDataset.Active() || !mismosValores(pParams, pValores)) {
        pDataset.Close();
        for (int i = 0; i < pValores.size(); ++i) {
            // A clear value holds its place but leaves the parameter as it was: {clear, 5} changes
            // the second one alone.
            if (pValores[i].isClear())
                continue;
            asignar(pParams[i], pValores[i]);
        }
        // Runs over the parameters, not the values, so an input missing from a short list is found
        // too. After the raise the dataset stays closed.
        for (int i = 0; i < pParams.Count(); ++i)
            if (pParams[i].ParamType() == TParamType::ptInput && pParams[i].IsNull())
                throw Exception(T("No se ha asignado el parámetro %1 de la consulta %2").arg(i + 1).arg(pDataset.Name()));
        pDataset.Open();
    }
    // Also reached when nothing was reopened, so the caller starts at the first row either way.
    if (pDataset.Active() && !pDataset.IsEmpty())
        pDataset.First();
}

TDataSet *TGnConsultas::BuscarDataset(TDataSet *pDataset, const QString &pStPropietario, const TBuscarComponente &pBuscar)
{
    // Without "_" in the owner's name no search is made. With it, an empty pBuscar gives null, not
    // pDataset.
    if (!pDataset || !pStPropietario.contains(u'_'))
        return pDataset;
    return pBuscar ? pBuscar(pStPropietario, pDataset->Name()) : nullptr;
}

int TGnConsultas::NumeroColumna(const QStringList &Columnas, const QString &NomCampo)
{
    // Zero-based and case-sensitive: -1 when the name is absent, the first position when it is
    // repeated.
    return int(Columnas.indexOf(NomCampo));
}
