#pragma once

#include "platform/data/dataset.h"
#include "platform/data/params.h"

#include <QStringList>

namespace rtl {

class SDatabase;

/// A direct statement on an SDatabase (not owned). SQL lines; Params follow the
/// ":NAME" parameters of the text (rebuilt when the text changes, keeping the
/// type, direction and value of names that stay). Open runs a statement that
/// returns rows and holds them all; ExecSQL runs any other.
///
/// Without cached updates the rows are read-only. With cached updates, records
/// appended (or inserted) and posted stay local as pending inserts until
/// ApplyUpdates sends them; editing or deleting a record read from the
/// database is refused.
class SQuery : public TDataSet
{
public:
    SQuery();
    explicit SQuery(SDatabase *database);
    ~SQuery() override;

    SDatabase *Database() const { return m_database; }
    /// Closes the query first.
    void SetDatabase(SDatabase *database);

    QStringList &SQL() { return m_sql; }
    const QStringList &SQL() const { return m_sql; }
    /// The lines, each followed by a line break.
    QString Text() const;

    TParams &Params();
    const TParams &Params() const;
    TParam &ParamByName(const QString &name);

    /// Runs the statement without opening the query.
    void ExecSQL();
    /// Rows touched by the last ExecSQL.
    int RowsAffected() const { return m_rowsAffected; }

    bool CachedUpdates() const { return m_cachedUpdates; }
    /// Turning them off needs no pending changes.
    void SetCachedUpdates(bool cachedUpdates);
    /// Inserted records not yet committed (pending, or sent and awaiting CommitUpdates).
    int ChangeCount() const;
    /// Sends every pending insert with InsertStatement(), one statement each,
    /// outside any transaction of its own. A refused insert stays pending and
    /// counts as a failure; the send stops once failures exceed `maxErrors`
    /// (-1: no limit). Returns the number of failures.
    int ApplyUpdates(int maxErrors = -1);
    /// Forgets the inserts that were sent; the ones refused stay pending.
    void CommitUpdates();
    /// Message of the last insert the database refused.
    const QString &LastUpdateError() const { return m_lastUpdateError; }

    /// Table the inserts go to; by default the first table after FROM.
    QString UpdateTableName() const;
    void SetUpdateTableName(const QString &table) { m_updateTable = table; }
    /// Custom insert statement; its ":NAME" parameters take the fields of that name.
    QStringList &InsertSQL() { return m_insertSql; }
    /// The custom insert, or INSERT INTO the update table of every field that is
    /// not AutoIncrement, from parameters named as the fields.
    QString InsertStatement() const;

protected:
    void OpenData() override;
    void PrepareChange() override;
    void ValidateChange(TChange change, qint64 row) override;

private:
    void sincronizarParams() const;
    SDatabase &base() const;

    SDatabase *m_database = nullptr;
    QStringList m_sql;
    mutable TParams m_params;
    mutable QStringList m_sqlDeParams;
    int m_rowsAffected = 0;
    bool m_cachedUpdates = false;
    QString m_updateTable;
    QStringList m_insertSql;
    QString m_lastUpdateError;
};

} // namespace rtl
