#pragma once

#include "platform/data/params.h"

#include <QString>

#include <optional>

namespace rtl {
class SDatabase;
}

/// The row count of a plain selection of movements on SQLite, counted in
/// parallel parts over ranges of rowid: the index on the process date keeps
/// each date's entries in rowid order, so every part is one walk of its own
/// stretch of that index.
class TCuentaParalela
{
public:
    /// The condition of "SELECT * (or a list of columns) FROM NM_NCMOV [WHERE
    /// condition]", empty when there is none; nothing for any other statement.
    static std::optional<QString> Condicion(const QString &pStSql);

    /// The count, or nothing when it cannot be counted in parts here (another
    /// statement, not SQLite, inside a transaction, a WAL database, a small
    /// table): the caller then counts it whole.
    static std::optional<qint64> Contar(rtl::SDatabase &pDb, const QString &pStSql, const rtl::TParams &pParams);
};
