#pragma once

#include "platform/data/iprovidercursor.h"
#include "platform/data/params.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace rtl {

class SDatabase;

/// The rows of one statement as a provider serves them. The statement runs
/// once, when the cursor is made; its rows go to a compact spool (in memory,
/// moved to a temporary file past SpoolInMemory bytes), so the total is known
/// at once without running the statement twice, any range can be read again,
/// and the memory held stays bounded whatever the number of rows: a fetch reads
/// only the bytes of the rows it returns.
///
/// On SQLite the statement runs through SQLite's own API and each value goes
/// to the spool as it comes (text as UTF-8), without a Qt value or a variant.
class SSqlCursor : public IProviderCursor
{
public:
    static constexpr qint64 SpoolInMemory = 8 * 1024 * 1024;

    /// Heard while the statement runs, at least every tenth of a second; false stops it.
    using TLatido = std::function<bool()>;

    /// A run of spooled rows: those of one statement, or of one part of a
    /// statement read in parallel. Not shared between threads while written.
    class TTramo
    {
    public:
        explicit TTramo(qint64 pEnMemoria = SpoolInMemory);
        ~TTramo();
        TTramo(const TTramo &) = delete;
        TTramo &operator=(const TTramo &) = delete;

        qint64 Filas() const { return m_filas; }
        /// Bytes held in memory now.
        qint64 BytesEnMemoria() const { return m_memoria.size(); }

    private:
        friend class SSqlCursor;
        friend class TEscritorTramo;
        /// Room for `n` more bytes at the end; returns where they go.
        char *reservar(qsizetype n);
        void cerrarFila(const char *fin);
        void terminar();
        /// The bytes of rows [desde, hasta) of this run, from the mark at or before `desde`;
        /// the run may still be written.
        const char *leer(qint64 desde, qint64 hasta, qint64 &primera);

        qint64 m_enMemoria;
        qint64 m_filas = 0;
        QByteArray m_memoria;
        std::unique_ptr<QTemporaryFile> m_archivo;
        QByteArray m_leidos;
        qint64 m_escritos = 0;
        std::vector<qint64> m_marcas; ///< byte offset of every MarkEvery-th row, then the end
    };

    /// Raises EDatabaseError when the statement fails or returns no rows, and
    /// EConsultaDetenida when `latido` says stop.
    SSqlCursor(SDatabase &database, const QString &sql, TParams params, const TLatido &latido = {});
    /// Rows already read: the runs follow one another in order.
    SSqlCursor(QList<TFieldDef> pDefs, std::vector<std::unique_ptr<TTramo>> pTramos);
    /// No rows yet: Agregar appends them as they come, each readable at once.
    explicit SSqlCursor(QList<TFieldDef> pDefs, qint64 pEnMemoria = SpoolInMemory);
    ~SSqlCursor() override;

    QList<TFieldDef> FieldDefs() const override { return m_defs; }
    qint64 RecordCount() const override { return m_total; }
    QList<QList<Variant>> FetchRows(qint64 firstRow, int maxRows) override;
    bool ReadRaw(qint64 firstRow, int maxRows, const TLectorCrudo &fila) override;
    /// Appends a row, one value per field definition, after the last.
    void Agregar(const QList<Variant> &fila);

    /// Bytes of the spool held in memory (none once it moved to its file).
    qint64 MemoryBytes() const;
    /// The runs the rows came in: the parts of a parallel read, 1 for a statement read whole.
    int Partes() const { return int(m_tramos.size()); }

    /// The SQLite connection under `database`, or null when it is not SQLite. This and
    /// TSentenciaSqlite are defined with the SQLite engine (motores/motorsqlite.cpp).
    static sqlite3 *SqliteDe(SDatabase &database);

    /// One statement prepared on an SQLite connection, its parameters bound from
    /// `params` by name. Raises EDatabaseError with SQLite's message.
    class TSentenciaSqlite
    {
    public:
        TSentenciaSqlite(sqlite3 *pDb, const QString &pStSql, const TParams &pParams);
        ~TSentenciaSqlite();
        TSentenciaSqlite(const TSentenciaSqlite &) = delete;
        TSentenciaSqlite &operator=(const TSentenciaSqlite &) = delete;

        /// Runs to the end into `tramo`; the columns are those of the first row
        /// (or of the statement when it has none). A `latido` that says stop ends
        /// it with EConsultaDetenida; so does sqlite3_interrupt from another thread.
        QList<TFieldDef> Leer(TTramo &tramo, const TLatido &latido = {});
        sqlite3_stmt *Handle() const { return m_st; }

    private:
        sqlite3 *m_db;
        sqlite3_stmt *m_st = nullptr;
    };

private:
    void escribirFila(TTramo &tramo, const QList<Variant> &fila);
    /// Calls porFila(p, pedida, nueva) for each row from the mark at or before firstRow
    /// up to hasta: p at the row's bytes (advanced past them), pedida once the row is
    /// at or after firstRow, nueva for the first row of a run. False from it stops.
    template<typename PorFila> void recorrer(qint64 firstRow, qint64 hasta, PorFila porFila);

    QList<TFieldDef> m_defs;
    qint64 m_total = 0;
    /// Reads move a run's buffer and file position: a spool shared by streams is read by one at a time.
    std::mutex m_lectura;
    std::vector<std::unique_ptr<TTramo>> m_tramos;
    std::vector<qint64> m_inicios; ///< first row of each run
};

} // namespace rtl
