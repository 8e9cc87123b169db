#pragma once

#include "platform/iprovidercursor.h"
#include "platform/params.h"

#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>

namespace rtl {
class SDatabase;
}

/// Rows of one read-only statement, streamed: the statement runs once, forward
/// only, and rows are read as FetchRows reaches them; asking for rows before
/// the last ones read runs it again and skips ahead. Only the rows of one
/// packet are held. The count comes from SELECT COUNT(*) over the statement,
/// run when the cursor opens.
///
/// Read-only guard: on SQLite the statement runs on the given connection with
/// PRAGMA query_only on while it starts (a SELECT writes nothing afterwards);
/// on other engines the cursor owns its connection and reads in a read-only
/// transaction (PostgreSQL: REPEATABLE READ, so a repeated run sees the same
/// rows), rolled back when the cursor ends.
class TCursorConsulta : public rtl::IProviderCursor
{
public:
    /// `pDb`: the connection to read on; `pPropia`, when given, is the same
    /// connection, owned by the cursor. Raises rtl::EDatabaseError when the
    /// statement fails.
    TCursorConsulta(rtl::SDatabase &pDb, std::unique_ptr<rtl::SDatabase> pPropia, QString pStSentencia,
                    rtl::TParams pParams);
    ~TCursorConsulta() override;

    QList<rtl::TFieldDef> FieldDefs() const override { return m_campos; }
    qint64 RecordCount() const override { return m_total; }
    QList<QList<rtl::Variant>> FetchRows(qint64 firstRow, int maxRows) override;

private:
    QSqlQuery ejecutar(const QString &pStSql);
    void abrir();

    rtl::SDatabase &m_db;
    std::unique_ptr<rtl::SDatabase> m_propia;
    QString m_sql;
    rtl::TParams m_params;
    bool m_esSqlite;
    QList<rtl::TFieldDef> m_campos;
    qint64 m_total = 0;
    QSqlQuery m_consulta;
    qint64 m_siguiente = 0; // index of the row the next q.next() gives
    bool m_agotada = false;
};
