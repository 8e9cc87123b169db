#pragma once

#include "platform/data/iprovidercursor.h"
#include "platform/data/params.h"
#include "platform/sql/sdatabase.h"

#include <QSqlQuery>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace rtl {
class SSqlCursor;
} // namespace rtl

/// Rows of one read-only statement, streamed: the statement runs once, forward
/// only, and rows are read as FetchRows reaches them. Each row read goes on to a
/// spool (SSqlCursor, moved to a temporary file past its share of memory), so
/// rows before the last ones read come from there without running the statement
/// again (on PostgreSQL the rows come from the server one at a time). A reader
/// that says it reads only forward gets no spool; rows before the last read then
/// run the statement again and skip ahead.
/// The count comes from SELECT COUNT(*) over the statement (on SQLite in
/// parallel parts where it can), run when the cursor opens. In one-pass mode the statement instead runs
/// once, into a spool (SSqlCursor), and the rows are served from there: the
/// count then costs nothing more, which matters for a grouping statement
/// whose count would run the whole grouping twice.
///
/// A one-pass grouping of movements on SQLite is read in parallel parts
/// (TAgrupacionParalela); `pLatido` hears it work and can stop it.
///
/// Read-only guard: on SQLite the statement runs on the given connection with
/// PRAGMA query_only on while it starts (a SELECT writes nothing afterwards),
/// the connection defensive and the providers' authorizer on while it is prepared;
/// on other engines the cursor owns its connection and reads in a read-only
/// transaction (PostgreSQL: REPEATABLE READ, so a repeated run sees the same
/// rows, under the providers' role TBdPostgres::RolProveedores()), rolled back
/// when the cursor ends.
///
/// A value or a row past the connection's SConnectionSettings::MaxRowBytes is refused
/// before it is built (SQLite's length limit; on PostgreSQL each row is measured before
/// a value of it is converted), the refusal naming the column and the bound; the
/// parallel parts share the bound.
class TCursorConsulta : public rtl::IProviderCursor, private rtl::SDatabase::ILecturaSuspendible
{
public:
    /// `pDb`: the connection to read on; `pPropia`, when given, is the same
    /// connection, owned by the cursor. Raises rtl::EDatabaseError when the
    /// statement fails.
    /// No statement of the cursor runs past `pLimite`: PostgreSQL cancels it
    /// (statement_timeout), SQLite interrupts it, and the cursor raises saying so.
    TCursorConsulta(rtl::SDatabase &pDb, std::unique_ptr<rtl::SDatabase> pPropia, QString pStSentencia,
                    rtl::TParams pParams, bool pBoUnaPasada = false, const std::function<bool()> &pLatido = {},
                    std::chrono::steady_clock::time_point pLimite = std::chrono::steady_clock::time_point::max());
    ~TCursorConsulta() override;

    QList<rtl::TFieldDef> FieldDefs() const override;
    qint64 RecordCount() const override;
    QList<QList<rtl::Variant>> FetchRows(qint64 firstRow, int maxRows) override;
    void SoloHaciaAdelante() override;
    /// Only a one-pass cursor keeps its rows compact.
    bool ReadRaw(qint64 firstRow, int maxRows, const TLectorCrudo &fila) override;

    /// The statement that counts the rows of pStSentencia on engine pStMotor (a
    /// driver name). SQL Server refuses an ORDER BY in a derived table, so there
    /// the statement is counted without its final one.
    static QString SentenciaDeCuenta(const QString &pStSentencia, const QString &pStMotor);

    /// The spool of a one-pass cursor; null otherwise.
    std::shared_ptr<rtl::SSqlCursor> Pasada() const { return m_unaPasada; }
    /// Times the statement ran to give rows (its count aside).
    int Corridas() const { return m_corridas; }

private:
    QSqlQuery ejecutar(const QString &pStSql, bool pBoFilaAFila = false);
    /// SQLite's refusal of a value past the connection's limit, said with that limit; any other message as it is.
    QString valorGrande(const QString &pStMensaje) const;
    /// Runs `accion` with SQLite's authorizer of the providers' tables and functions
    /// (TLecturaAutorizada); as it is on other engines.
    void autorizado(const std::function<void()> &accion);
    /// Runs `accion` with the read-only guard of this engine.
    void protegido(const std::function<void()> &accion);
    void abrir();
    /// A statement read row by row on SQLite lets its snapshot go before its connection writes;
    /// the next rows past those read then come from a new run of it, from where it was.
    void Suspender() override;
    void reanudar();
    void abrirCon(bool pBoUnaPasada, const std::function<bool()> &pLatido);
    /// Raises the error of a statement that failed, saying so when the deadline passed.
    [[noreturn]] void fallo(const QString &pStMensaje) const;
    static QString plazoVencido(const QString &pStMensaje);
    static int alPlazo(void *pCursor);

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
    bool m_suspendida = false;
    std::unique_ptr<rtl::SDatabase::TLecturaRegistrada> m_registrada; // among m_db's suspendable reads
    int m_corridas = 0;
    std::shared_ptr<rtl::SSqlCursor> m_unaPasada;
    std::unique_ptr<rtl::SSqlCursor> m_leidas; // the rows before m_siguiente, unless read only forward

    std::chrono::steady_clock::time_point m_limite;
    bool m_conPlazo = false; // SQLite: the progress handler is ours
    qint64 m_tope;           // SConnectionSettings::MaxRowBytes of the connection
};
