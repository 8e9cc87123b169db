#pragma once

#include "platform/core/variant.h"
#include "platform/data/field.h"
#include "platform/data/fielddef.h"
#include "platform/data/filterexpression.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace rtl {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TUpdateStatus { usUnmodified, usModified, usInserted };

/// Base of the datasets: an ordered set of records with a cursor, fields,
/// filter, locate and in-memory editing.
///
/// Fields: persistent fields added with AddField before opening fix names,
/// order, types, sizes and labels, and live as long as the dataset; without
/// them the fields come from the data at each Open and end at Close.
/// Cursor: after Open and First, Bof is true; Next past the last record sets Eof
/// and stays on the last one; an empty dataset has Bof and Eof set. Navigation
/// while editing posts the record first.
/// Editing (Append, Insert, Edit, Post, Cancel, Delete) works on datasets that
/// hold their records; the subclass says how it gets them.
/// Errors raise EDatabaseError with the dataset's name in front.
class TDataSet
{
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet &)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    const QString &Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }

    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    void SetActive(bool active);
    TDataSetState State() const { return m_state; }

    void First();
    void Next();
    void Prior();
    void Last();
    /// Moves over up to |distance| records (backward when negative); returns how far it moved.
    /// Without a filter it reads only the record it lands on.
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const;
    /// Position of the current record among the visible ones, from 1; -1 without one.
    int RecNo() const;
    /// Visible records; with a filter this reads every record.
    int RecordCount() const;

    /// Declares a persistent field; the dataset must be closed.
    TField &AddField(const TFieldDef &def);
    /// Removes the persistent fields; the dataset must be closed.
    void ClearFields();
    const QList<TField *> &Fields() const { return m_fieldList; }
    int FieldCount() const { return int(m_fieldList.size()); }
    TField *FindField(const QString &name) const;
    /// Raises EDatabaseError naming the field when there is none of that name.
    TField &FieldByName(const QString &name) const;
    QList<TFieldDef> FieldDefs() const;

    /// Moves to the first visible record whose fields `keyFields` ("A;B") equal
    /// `keyValues` (one value, or an array of as many values as fields). Exact
    /// match: texts with letter case, numbers and dates by value, null only with
    /// null. Returns false and stays where it was when no record matches.
    bool Locate(const QString &keyFields, const Variant &keyValues);

    /// See TFilterExpression for what a filter may say. Setting it checks the
    /// syntax at once; field names are checked when the filter takes effect.
    const QString &Filter() const { return m_filterText; }
    void SetFilter(const QString &filter);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);

    void Append();
    /// A new record before the current one.
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    TUpdateStatus UpdateStatus() const;

    TDataSetNotifyEvent AfterOpen;
    TDataSetNotifyEvent AfterClose;

protected:
    struct TRecord
    {
        QList<Variant> Values;
        TUpdateStatus Status = TUpdateStatus::usUnmodified;
        /// Sent to the database by a query's ApplyUpdates and not yet committed.
        bool Applied = false;
    };
    enum class TChange { Edit, Delete };

    /// Makes the data available: binds the fields (BindFields) and fills
    /// Records(), or serves rows through RowCount and ReadRow.
    virtual void OpenData() = 0;
    /// Default: drops the records.
    virtual void CloseData();
    /// Rows in storage order, filter not applied. Default: Records().
    virtual qint64 RowCount() const;
    virtual QList<Variant> ReadRow(qint64 row) const;
    /// Runs before a record is added, changed or deleted; after it, the change
    /// works on Records().
    virtual void PrepareChange() {}
    /// May refuse changing or deleting the record at `row` by raising.
    virtual void ValidateChange(TChange change, qint64 row);

    /// Fields for data with columns `source`: the persistent fields matched by
    /// name (a missing one raises), or new fields for every column. Returns, for
    /// each field, its column in `source`.
    QList<int> BindFields(const QList<TFieldDef> &source);
    /// A source row in field order, each value converted to its field's type.
    QList<Variant> AdaptRow(const QList<int> &columns, const QList<Variant> &source) const;
    /// The same, converting `row` where it stands when it has exactly the columns of the fields, in any order.
    void AdaptRowInPlace(const QList<int> &columns, QList<Variant> &row) const;

    std::vector<TRecord> &Records() { return m_records; }
    const std::vector<TRecord> &Records() const { return m_records; }
    qint64 CurrentRow() const { return m_row; }
    /// Reads the current record again after the records changed underneath.
    void Resync();
    [[noreturn]] void DatabaseError(const QString &message) const;
    void CheckActive() const;
    void CheckInactive() const;

private:
    friend class TField;
    struct TFilterTest
    {
        int field;
        TCompareOp op;
        Variant value;
    };

    /// Valid until the dataset moves or changes.
    const Variant &valorCampo(int index) const;
    void asignarCampo(const TField &field, const Variant &value);
    void reconstruirLista();
    void prepararFiltro();
    void aplicarFiltro();
    bool filtroActivo() const { return m_filtered && !m_filterTests.empty(); }
    bool visible(const QList<Variant> &valores) const;
    bool visible(qint64 row) const;
    qint64 buscarVisible(qint64 desde, int paso) const;
    void irA(qint64 row);
    void modoConsulta();
    void reubicar(qint64 row);
    void cerrarTodo();

    QString m_name;
    TDataSetState m_state = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<TField>> m_fields;
    QList<TField *> m_fieldList;
    bool m_persistentFields = false;
    std::vector<TRecord> m_records;

    qint64 m_row = -1;
    QList<Variant> m_current;
    bool m_bof = true;
    bool m_eof = true;
    QList<Variant> m_buffer;
    qint64 m_insertAt = -1;

    QString m_filterText;
    TFilterExpression m_filterExpression;
    bool m_filtered = false;
    std::vector<TFilterTest> m_filterTests;
    mutable qint64 m_filteredCount = -1;
};

} // namespace rtl
