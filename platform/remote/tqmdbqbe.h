#pragma once

#include "platform/data/fielddef.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace rtl {

class SClientDataSet;

/// Comparison of a record-selection condition.
enum class TOperadorQbe { Igual, Distinto, Menor, MenorIgual, Mayor, MayorIgual, EmpiezaCon };

/// One condition: a field of the dataset, an operator and the value as the user typed it.
struct TCondicionQbe
{
    QString Campo;
    TOperadorQbe Operador = TOperadorQbe::Igual;
    QString Valor;
};

/// Record selection over a client dataset. The conditions land in the
/// condition part of the dataset's command text, after its own WHERE, so that
/// anything that copies that part carries them. A condition never carries
/// SQL of the user's: the field must be one of the dataset's fields or of the
/// columns its command text returns, the operator one of a fixed set, and the
/// value is written as a literal of the field's type (text quoted and no longer
/// than the field, numbers and dates checked, kept within the type's range and
/// rewritten).
class TQMDBQbe
{
public:
    /// The dataset's command text at this moment is the base that conditions extend.
    void SetDataset(SClientDataSet *pDataset);
    SClientDataSet *Dataset() const { return m_dataset; }

    /// Runs before a selection; may raise to stop it.
    std::function<void()> OnClick;
    /// Runs after the command text is built and before the dataset opens.
    std::function<void()> OnSetupParametros;

    /// "=", "<>", "<", "<=", ">", ">=", or "empieza" (begins with). Raises rtl::Exception otherwise.
    static TOperadorQbe Operador(const QString &pStTexto);

    /// Checks a condition against the dataset's fields and returns its SQL text.
    /// Raises rtl::Exception naming the field or value that is not acceptable.
    QString Condicion(const TCondicionQbe &pCondicion) const;

    /// OnClick, then the command text with the conditions, OnSetupParametros, and opens the dataset.
    void Seleccionar(const QList<TCondicionQbe> &pCondiciones);

private:
    TFieldDef campo(const QString &pStNombre) const;
    /// The columns the base command text returns, asked of the provider once.
    const QList<TFieldDef> &columnas() const;

    SClientDataSet *m_dataset = nullptr;
    QStringList m_base;
    mutable std::optional<QList<TFieldDef>> m_columnas;
};

} // namespace rtl
