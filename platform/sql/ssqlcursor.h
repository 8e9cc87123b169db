#pragma once

#include "platform/data/iprovidercursor.h"
#include "platform/data/params.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <memory>
#include <vector>

namespace rtl {

class SDatabase;

/// The rows of one statement as a provider serves them. The statement runs
/// once, when the cursor is made; its rows go to a compact spool (in memory,
/// moved to a temporary file past SpoolInMemory bytes), so the total is known
/// at once without running the statement twice, any range can be read again,
/// and the memory held stays bounded whatever the number of rows: a fetch reads
/// only the bytes of the rows it returns.
class SSqlCursor : public IProviderCursor
{
public:
    static constexpr qint64 SpoolInMemory = 8 * 1024 * 1024;

    /// Raises EDatabaseError when the statement fails or returns no rows.
    SSqlCursor(SDatabase &database, const QString &sql, TParams params);
    ~SSqlCursor() override;

    QList<TFieldDef> FieldDefs() const override { return m_defs; }
    qint64 RecordCount() const override { return m_total; }
    QList<QList<Variant>> FetchRows(qint64 firstRow, int maxRows) override;

    /// Bytes of the spool held in memory (none once it moved to its file).
    qint64 MemoryBytes() const { return m_memoria.size(); }

private:
    void escribirFila(const QList<Variant> &fila);
    void vaciarAlArchivo();

    QList<TFieldDef> m_defs;
    qint64 m_total = 0;
    QByteArray m_memoria;
    std::unique_ptr<QTemporaryFile> m_archivo;
    QByteArray m_leidos; ///< the bytes of the last fetch from the file; kept, as fetches come one after another
    qint64 m_escritos = 0;        ///< bytes already in the file
    std::vector<qint64> m_marcas; ///< byte offset of every MarkEvery-th row, then the end
};

} // namespace rtl
