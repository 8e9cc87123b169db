/*
 * Turns a list of field, operator and value conditions into SQL text and reopens a dataset with
 * it. SetDataset keeps the dataset's statement as a base; Seleccionar checks and translates each
 * condition, appends them to that base and opens the result. Field types decide how a value is
 * parsed and written, and come from the dataset's own fields or, failing that, from a query to the
 * provider that returns no rows.
 */
#include "platform/remote/tqmdbqbe.h"

#include "platform/core/datetext.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/numbertext.h"
#include "platform/core/text.h"
#include "platform/data/field.h"
#include "platform/data/fieldtype.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/sdcomconnection.h"

#include <cmath>

namespace rtl {

namespace {

QString textoSql(const QString &s)
{
    // Quotes inside the text are doubled, so O'Higgins becomes 'O''Higgins' and does not end the
    // literal early.
    QString r = s;
    r.replace(u'\'', QStringLiteral("''"));
    return u'\'' + r + u'\'';
}

QString operadorSql(TOperadorQbe op)
{
    switch (op) {
    case TOperadorQbe::Igual: return QStringLiteral("=");
    case TOperadorQbe::Distinto: return QStringLiteral("<>");
    case TOperadorQbe::Menor: return QStringLiteral("<");
    case TOperadorQbe::MenorIgual: return QStringLiteral("<=");
    case TOperadorQbe::Mayor: return QStringLiteral(">");
    case TOperadorQbe::MayorIgual: return QStringLiteral(">=");
    // Has no operator of its own: Condicion writes it with SUBSTR and returns before calling here.
    case TOperadorQbe::EmpiezaCon: break;
    }
    return {};
}

// A text longer than its column is no value of it, and would select nothing. A fixed-length
// column pads its values with blanks: blanks at the end do not count.
void revisarLargo(const TFieldDef &d, const QString &v)
{
    if (d.Size <= 0 || (d.DataType != TFieldType::ftString && d.DataType != TFieldType::ftFixedChar))
        return;
    QStringView texto(v);
    if (d.DataType == TFieldType::ftFixedChar)
        while (texto.endsWith(u' '))
            texto.chop(1);
    // Counted in code points, not UTF-16 units, so a character stored as a surrogate pair counts
    // as one.
    const qsizetype largo = texto.toUcs4().size();
    if (largo > d.Size)
        throw Exception(T("El valor «%1» tiene %2 caracteres y el campo %3 admite %4").arg(v, QString::number(largo), d.Name, QString::number(d.Size)));
}

bool conWhere(const QStringList &pSlSql) { return pSlSql.join(u'\n').contains(QStringLiteral("WHERE"), Qt::CaseInsensitive); }

} // namespace

void TQMDBQbe::SetDataset(SClientDataSet *pDataset)
{
    m_dataset = pDataset;
    // A copy taken once: each selection starts again from it, so conditions do not pile up from
    // one selection to the next. They are added at the end, so the statement must be one that can
    // be continued there.
    m_base = pDataset ? pDataset->SQL() : QStringList();
    m_columnas.reset();
}

// Asks the provider the first time and answers from the kept list until SetDataset drops it. The
// dataset must not be null; campo checks that before calling.
const QList<TFieldDef> &TQMDBQbe::columnas() const
{
    if (!m_columnas) {
        m_columnas.emplace();
        if (SDCOMConnection *conexion = m_dataset->RemoteServer(); conexion && !m_dataset->ProviderName().isEmpty()) {
            // No rows: only the columns are wanted.
            QStringList sql = m_base;
            sql << (conWhere(m_base) ? QStringLiteral("  AND 1 = 0") : QStringLiteral("WHERE 1 = 0"));
            *m_columnas = conexion->OpenProvider(m_dataset->ProviderName(), sql.join(u'\n'), m_dataset->Params())->FieldDefs();
        }
    }
    return *m_columnas;
}

TOperadorQbe TQMDBQbe::Operador(const QString &pStTexto)
{
    static const QList<std::pair<QString, TOperadorQbe>> tabla = {
        {QStringLiteral("="), TOperadorQbe::Igual},        {QStringLiteral("<>"), TOperadorQbe::Distinto},
        {QStringLiteral("<"), TOperadorQbe::Menor},        {QStringLiteral("<="), TOperadorQbe::MenorIgual},
        {QStringLiteral(">"), TOperadorQbe::Mayor},        {QStringLiteral(">="), TOperadorQbe::MayorIgual},
        {QStringLiteral("empieza"), TOperadorQbe::EmpiezaCon},
    };
    for (const auto &[texto, op] : tabla)
        if (texto == pStTexto)
            return op;
    throw Exception(T("Operador no válido: «%1». Use =, <>, <, <=, >, >= o empieza.").arg(pStTexto));
}

TFieldDef TQMDBQbe::campo(const QString &pStNombre) const
{
    if (!m_dataset)
        throw Exception(T("La selección de registros no tiene un conjunto de datos"));
    // Fields of the dataset are tried first because they cost no request. Condicion writes the
    // name found here into the SQL, not the one typed in the condition.
    if (const TField *f = m_dataset->FindField(pStNombre))
        return f->Def();
    for (const TFieldDef &d : columnas())
        if (d.Name.compare(pStNombre, Qt::CaseInsensitive) == 0)
            return d;
    throw Exception(T("El campo «%1» no es un campo de la selección").arg(pStNombre));
}

QString TQMDBQbe::Condicion(const TCondicionQbe &pCondicion) const
{
    const TFieldDef d = campo(pCondicion.Campo);
    const QString &v = pCondicion.Valor;
    const auto valorInvalido = [&](const QString &tipo) {
        return Exception(T("El valor «%1» no es %2 para el campo %3").arg(v, tipo, d.Name));
    };
    if (pCondicion.Operador == TOperadorQbe::EmpiezaCon) {
        if (!IsTextType(d.DataType))
            throw Exception(T("«empieza» solo se aplica a campos de texto; %1 no lo es").arg(d.Name));
        revisarLargo(d, v);
        // A value of Sa gives SUBSTR(field, 1, 2) = 'Sa'. As this is not a LIKE, % and _ in the
        // value are ordinary characters.
        return T("SUBSTR(%1, 1, %2) = %3").arg(d.Name).arg(v.size()).arg(textoSql(v));
    }
    QString literal;
    switch (d.DataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        qint64 e = 0;
        if (!TryStrToInt(v, e))
            throw valorInvalido(T("un número entero"));
        // A limit of 0 means no check, since a large integer field has the range of qint64 itself.
        // For a small one the limit 32767 allows -32768 to 32767, so 40000 is refused.
        const qint64 limite = d.DataType == TFieldType::ftSmallint ? 32767 : d.DataType == TFieldType::ftInteger ? 2147483647 : 0;
        if (limite != 0 && (e > limite || e < -limite - 1))
            throw Exception(T("El valor %1 está fuera del rango del campo %2 (de %3 a %4)").arg(v, d.Name).arg(-limite - 1).arg(limite));
        literal = QString::number(e);
        break;
    }
    case TFieldType::ftFloat: {
        long double n = 0;
        // The test is made on the double, which is what gets written: a number that fits a wider
        // long double may become infinite in the conversion.
        if (!TryStrToFloat(v, n) || !std::isfinite(double(n)))
            throw valorInvalido(T("un número"));
        // Seventeen significant digits are enough to get the same double back; 0.1 is written
        // 0.10000000000000001. The decimal separator is a point in any locale.
        literal = QString::number(double(n), 'g', 17);
        break;
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
        TDateTime f = 0;
        if (!TryStrToDateTime(v, f))
            throw valorInvalido(T("una fecha"));
        // The date is rewritten from its parsed value, so the format in which it was typed does
        // not reach the statement.
        literal = textoSql(SqlDateTimeText(f));
        break;
    }
    default:
        if (!IsTextType(d.DataType))
            throw Exception(T("El campo %1 no admite condiciones").arg(d.Name));
        revisarLargo(d, v);
        literal = textoSql(v);
        break;
    }
    return T("%1 %2 %3").arg(d.Name, operadorSql(pCondicion.Operador), literal);
}

void TQMDBQbe::Seleccionar(const QList<TCondicionQbe> &pCondiciones)
{
    if (OnClick)
        OnClick();
    if (!m_dataset)
        throw Exception(T("La selección de registros no tiene un conjunto de datos"));
    // All conditions are translated before the dataset is closed: an invalid one throws and leaves
    // it with its previous statement and rows.
    QStringList condiciones;
    for (const TCondicionQbe &c : pCondiciones)
        condiciones << Condicion(c);
    m_dataset->Close();
    QStringList sql = m_base;
    const bool base = conWhere(m_base);
    // Two conditions on a base without WHERE add a WHERE line and an AND line; on a base that has
    // one, both lines start with AND. With no conditions the base is run as it is.
    for (qsizetype i = 0; i < condiciones.size(); ++i)
        sql << ((i == 0 && !base) ? QStringLiteral("WHERE ") : QStringLiteral("  AND ")) + condiciones[i];
    m_dataset->SQL() = sql;
    // Runs with the new statement in place and before Open, which sends the parameters along with
    // it.
    if (OnSetupParametros)
        OnSetupParametros();
    m_dataset->Open();
}

} // namespace rtl
