#pragma once

// What the parallel readings of the server share: a read connection per part.

#include "db/ajustessqlite.h"
#include "platform/core/archivonuevo.h"
#include "platform/core/text.h"
#include "platform/sql/autorizadorsqlite.h"
#include "platform/sql/sumaestricta.h"
#include "platform/sql/topelectura.h"
#include "platform/data/databaseerror.h"

#include <QString>

#include <optional>
#include <utility>

#include <sqlite3.h>

namespace parte {

inline void ejecutar(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString motivo = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw rtl::EDatabaseError(motivo);
    }
}

/// The caller's read lock, from the moment it is made until it goes: while it
/// holds, no write can commit, so the parts opened meanwhile read the same data.
struct TLecturaComun
{
    sqlite3 *Db;
    explicit TLecturaComun(sqlite3 *pDb) : Db(pDb)
    {
        ejecutar(Db, "BEGIN");
        try {
            ejecutar(Db, "SELECT 1 FROM NM_NCMOV LIMIT 1");
        } catch (...) {
            sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
            throw;
        }
    }
    ~TLecturaComun() { sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr); }
    TLecturaComun(const TLecturaComun &) = delete;
    TLecturaComun &operator=(const TLecturaComun &) = delete;
};

/// A read connection of one part, in a read transaction from the moment it is made.
struct TConexionParte
{
    sqlite3 *Db = nullptr;

    /// Bounded as `pComo`, the connection of the read it is a part of, and reading the file
    /// `pNodo` that connection opened: another file renamed into its place fails the part.
    TConexionParte(const char *pArchivo, sqlite3 *pComo, const std::optional<rtl::TNodoArchivo> &pNodo)
    {
        if (sqlite3_open_v2(pArchivo, &Db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            const QString motivo = QString::fromUtf8(Db ? sqlite3_errmsg(Db) : "sin memoria");
            sqlite3_close(Db);
            throw rtl::EDatabaseError(motivo);
        }
        try {
            sqlite3_busy_timeout(Db, 5000);
            if (!rtl::RegistrarSumaEstricta(Db))
                throw rtl::EDatabaseError(QString::fromUtf8(sqlite3_errmsg(Db)));
            // A part walks its range once: a small cache is enough, and keeps the parts' memory small.
            ejecutar(Db, "PRAGMA cache_size = -256");
            for (const QString &s : TAjustesSqlite::Lectura())
                ejecutar(Db, s.toUtf8().constData());
            ejecutar(Db, "BEGIN");
            ejecutar(Db, "SELECT 1 FROM NM_NCMOV LIMIT 1");
            // Its file is open and read: if the name still leads to the caller's file, so does this connection.
            if (pNodo && rtl::TNodoArchivo::De(QString::fromUtf8(pArchivo)) != *pNodo)
                throw rtl::EDatabaseError(rtl::T("La base de datos %1 cambió durante la lectura: otro archivo ocupa su lugar.")
                                              .arg(QString::fromUtf8(pArchivo)));
            rtl::ActivarDefensivo(Db);
            rtl::CopiarLimite(pComo, Db);
            Guardia.emplace(Db, rtl::PermisosProveedores());
        } catch (...) {
            Guardia.reset();
            sqlite3_close(Db);
            throw;
        }
    }
    ~TConexionParte()
    {
        Guardia.reset();
        sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(Db);
    }
    /// Every statement of a part is prepared under the providers' authorizer.
    std::optional<rtl::TLecturaAutorizada> Guardia;
    TConexionParte(const TConexionParte &) = delete;
    TConexionParte &operator=(const TConexionParte &) = delete;
};

/// The smallest and largest rowid of NM_NCMOV; none when it has no rows or no rowid (a view,
/// a WITHOUT ROWID table): its statements are then read whole.
inline std::optional<std::pair<qint64, qint64>> ExtremosDeRowid(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    const bool hay = sqlite3_prepare_v2(db, "SELECT (SELECT min(rowid) FROM NM_NCMOV), (SELECT max(rowid) FROM NM_NCMOV)", -1, &st,
                                        nullptr) == SQLITE_OK &&
                     sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_INTEGER &&
                     sqlite3_column_type(st, 1) == SQLITE_INTEGER;
    const std::optional<std::pair<qint64, qint64>> r =
        hay ? std::optional(std::pair<qint64, qint64>(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1))) : std::nullopt;
    sqlite3_finalize(st);
    return r;
}

/// The file of the caller's connection when parts may read it beside it: a
/// database file, and no transaction of the caller open (its changes would not
/// be seen). Null otherwise; `wal` tells whether the file is in WAL mode.
inline const char *ArchivoParaPartes(sqlite3 *db, bool &wal)
{
    if (!db || !sqlite3_get_autocommit(db))
        return nullptr;
    const char *archivo = sqlite3_db_filename(db, "main");
    if (!archivo || !*archivo)
        return nullptr;
    sqlite3_stmt *st = nullptr;
    wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW) {
        sqlite3_finalize(st);
        return nullptr;
    }
    wal = qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "wal") == 0;
    sqlite3_finalize(st);
    return archivo;
}

/// In WAL mode a read sees the commits made before it starts, and a reader does
/// not hold writers back: while this holds the write lock no commit can come
/// between the caller's read and those of the parts. It waits up to two seconds
/// for a writer to finish; Tomado() is false if the lock could not be had.
/// Every writer waits for it: hold it only while the reads start.
class TCerrojoEscritura
{
public:
    explicit TCerrojoEscritura(const char *pArchivo)
    {
        if (sqlite3_open_v2(pArchivo, &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return;
        sqlite3_busy_timeout(m_db, 2000);
        m_tomado = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~TCerrojoEscritura()
    {
        if (m_tomado)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    TCerrojoEscritura(const TCerrojoEscritura &) = delete;
    TCerrojoEscritura &operator=(const TCerrojoEscritura &) = delete;
    bool Tomado() const { return m_tomado; }

private:
    sqlite3 *m_db = nullptr;
    bool m_tomado = false;
};

} // namespace parte
