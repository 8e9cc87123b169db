#pragma once

#include "platform/core/datetime.h"
#include "platform/core/variant.h"
#include "platform/data/fielddef.h"

#include <QByteArray>
#include <QString>

namespace rtl {

class TDataSet;

/// One field of a dataset: its definition and access to its value in the
/// dataset's current record (or in the record being edited). Owned by the dataset.
///
/// Getters of a null value give "", 0, day zero or false; AsVariant gives null.
/// Setters convert to the field's type (text of a sized field is cut to its size,
/// fixed text loses its trailing blanks) and need the dataset in edit or insert
/// state. A value that does not convert raises EConvertError naming the field.
class TField
{
public:
    TField(TDataSet &dataSet, TFieldDef def, int index);
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    const TFieldDef &Def() const { return m_def; }
    const QString &FieldName() const { return m_def.Name; }
    TFieldType DataType() const { return m_def.DataType; }
    int Size() const { return m_def.Size; }
    bool Required() const { return m_def.Required; }
    void SetRequired(bool required) { m_def.Required = required; }
    /// The display label, or the field name when none was given.
    QString DisplayLabel() const;
    void SetDisplayLabel(const QString &label) { m_def.DisplayLabel = label; }
    /// A read-only field refuses setters.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    /// The database gives the value: the field is not required on post and is
    /// left out of the inserts a query generates.
    bool AutoIncrement() const { return m_autoIncrement; }
    void SetAutoIncrement(bool autoIncrement) { m_autoIncrement = autoIncrement; }
    /// Position in the dataset's fields, from 0.
    int Index() const { return m_index; }
    TDataSet &DataSet() const { return *m_dataSet; }

    bool IsNull() const;
    Variant AsVariant() const;
    QString AsString() const;
    qint32 AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    /// Bytes of a blob (each character of the stored text is one byte).
    QByteArray AsBytes() const;

    void SetAsVariant(const Variant &value);
    void SetAsString(const QString &value);
    void SetAsInteger(qint32 value);
    void SetAsLargeInt(qint64 value);
    void SetAsFloat(double value);
    void SetAsDateTime(TDateTime value);
    void SetAsBoolean(bool value);
    void SetAsBytes(const QByteArray &value);
    void Clear();

    /// `value` converted to the type of `def`: null for empty or null, fixed text
    /// without trailing blanks, sized text cut to its size, dates without time.
    /// Raises EConvertError naming the field when the value does not convert.
    static Variant Convert(const TFieldDef &def, const Variant &value);
    /// The same, where the value stands; a value already of the field's kind is kept.
    static void ConvertInPlace(const TFieldDef &def, Variant &value);

private:
    friend class TDataSet;

    template <typename F>
    auto leer(F &&conversion) const;

    TDataSet *m_dataSet;
    TFieldDef m_def;
    int m_index;
    bool m_readOnly = false;
    bool m_autoIncrement = false;
};

} // namespace rtl
