#pragma once

#include "platform/core/archivonuevo.h"
#include "platform/data/params.h"
#include "platform/sql/sconnectionsettings.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rtl {

class IMotor;

/// A database connection. Statements name their parameters ":NAME" (see
/// TParamScanner); each occurrence is bound, in order, to the parameter of that
/// name. Statements connect first when the connection is closed. Errors raise
/// EDatabaseError with the driver's text; the password never appears in them.
/// One thread; the SDatabase must outlive the queries that use it. Qt loads its
/// SQL drivers only once a QCoreApplication exists.
class SDatabase
{
public:
    SDatabase();
    explicit SDatabase(const SConnectionSettings &settings);
    ~SDatabase();
    SDatabase(const SDatabase &) = delete;
    SDatabase &operator=(const SDatabase &) = delete;

    const QString &Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }

    const SConnectionSettings &Settings() const { return m_settings; }
    /// The connection must be closed.
    void SetSettings(const SConnectionSettings &settings);
    /// As given ("SQLITE", "PG", "MSSQL", "ORA"; the connection is chosen without
    /// regard to letter case; empty means "SQLITE").
    const QString &DriverName() const { return m_settings.DriverName; }
    void SetDriverName(const QString &driverName);
    /// The engine of the driver name (see motor.h); null for an unknown one.
    const IMotor *Motor() const { return m_motor; }
    /// Driver, server and database for messages; never the password.
    QString Description() const;

    /// SQLite connections also get the SQL function CHR(n): the character of code point n.
    void Open();
    /// Rolls back an open transaction, then closes.
    void Close();
    bool Connected() const { return m_connected; }
    void SetConnected(bool connected);
    /// A connection that was open and the server has dropped (PostgreSQL only: a restart, a
    /// terminated backend); it serves nothing until Close and Open. An idle connection takes in
    /// what the server sent meanwhile, without waiting, to tell.
    bool Perdida();

    /// Runs before every connection is made; an error stops it and reaches whoever
    /// caused the connection.
    std::function<void(SDatabase &)> BeforeConnect;
    /// Runs after every successful connection; an error closes the connection
    /// again and reaches whoever caused the connection.
    std::function<void(SDatabase &)> AfterConnect;

    /// Runs a statement and returns the rows it touched.
    int ExecSQL(const QString &sql, const TParams &params = {});

    /// Runs a statement, forward only, positioned before its first row. Output
    /// and input-output parameters receive the values the driver returns. On
    /// PostgreSQL a text holds one statement, its values bound apart from it, and
    /// every parameter is an input: the others keep their values.
    QSqlQuery Execute(const QString &sql, TParams &params);
    /// The same, with the rows read from a PostgreSQL server one at a time as next() reaches them,
    /// so that only one is held; nothing else runs on the connection until the query ends, and its
    /// end before the last row cancels the statement. As Execute on other engines.
    QSqlQuery ExecuteFilaAFila(const QString &sql, TParams &params);

    void StartTransaction();
    /// A transaction that is to write: on SQLite it takes the write lock at once
    /// (BEGIN IMMEDIATE), waiting up to the busy timeout for other writers, so a
    /// read followed by a write inside it cannot be overtaken. Elsewhere as
    /// StartTransaction. The connection's suspendable reads let their snapshot go first.
    void StartWriteTransaction();

    /// A read that keeps a statement open on this connection between calls (a selection read as a
    /// grid scrolls) and can let it go, to read on later from where it was. On SQLite an open read
    /// holds a snapshot that another process's commit makes stale, and a stale snapshot cannot
    /// become a write: a write transaction of this connection first suspends them.
    class ILecturaSuspendible
    {
    public:
        virtual ~ILecturaSuspendible() = default;
        virtual void Suspender() = 0;
    };
    /// The read's place among the connection's while it lives; harmless once the connection is gone.
    class TLecturaRegistrada
    {
    public:
        TLecturaRegistrada(std::weak_ptr<std::vector<ILecturaSuspendible *>> pLista, ILecturaSuspendible *pLectura)
            : m_lista(std::move(pLista)), m_lectura(pLectura)
        {
        }
        ~TLecturaRegistrada()
        {
            if (const auto l = m_lista.lock())
                std::erase(*l, m_lectura);
        }
        TLecturaRegistrada(const TLecturaRegistrada &) = delete;
        TLecturaRegistrada &operator=(const TLecturaRegistrada &) = delete;

    private:
        std::weak_ptr<std::vector<ILecturaSuspendible *>> m_lista;
        ILecturaSuspendible *m_lectura;
    };
    [[nodiscard]] std::unique_ptr<TLecturaRegistrada> RegistrarLectura(ILecturaSuspendible *pLectura);
    /// A failed commit or rollback leaves the transaction open where the engine
    /// keeps it: Rollback or Close still ends it.
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }
    /// In a transaction by this object's account while the engine's is gone or can no longer
    /// commit: SQLite rolled it back by itself (a trigger's RAISE(ROLLBACK), some I/O errors),
    /// PostgreSQL's is aborted or its connection lost. A statement now would run outside it.
    bool TransaccionPerdida() const;
    /// Whether `pError`, raised by a statement of this connection, is the database's and not of the
    /// statement's values: a lost connection, a read-only or aborted transaction, a full disk, a
    /// damaged file, a server out of resources or shutting down. Any later statement would fail too.
    bool FallaDeLaBase(const std::exception &pError) const;

    /// A token that changes whenever the data may have changed since it was
    /// taken (a commit of any connection, or a change of this one). Empty where
    /// the engine has no cheap way to tell: then results must not be reused.
    QString DataVersion();

    /// The SQLite file the connection opened, by device and inode; none elsewhere or while closed.
    /// A connection opened later by the file's name reads the same data only if it finds the same node.
    const std::optional<TNodoArchivo> &NodoArchivo() const { return m_nodoArchivo; }

    /// The Qt connection; valid while this object lives.
    QSqlDatabase Connection() const { return m_db; }

    /// Qt driver for a driver name; raises EDatabaseError for an unknown one.
    static QString QtDriverName(const QString &driverName);
    /// ODBC connection text for MSSQL and ORA settings (without user and password); defined with
    /// the ODBC engine.
    static QString OdbcConnectionText(const SConnectionSettings &settings);

private:
    [[noreturn]] void error(const QString &message, const QString &codigo = {}) const;
    QString sinSecretos(QString text) const;
    QString textoDelDriver(const QSqlError &error) const;
    QString textoDeTransaccion(const QSqlError &error) const;
    void asegurarConexion();
    QSqlQuery ejecutar(const QString &sql, TParams &params, bool pBoFilaAFila);
    void releerTransaccion();

    QString m_name;
    SConnectionSettings m_settings;
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_connected = false;
    bool m_inTransaction = false;
    std::shared_ptr<std::vector<ILecturaSuspendible *>> m_lecturas = std::make_shared<std::vector<ILecturaSuspendible *>>();
    std::optional<TNodoArchivo> m_nodoArchivo;
    const IMotor *m_motor = nullptr;
};

} // namespace rtl
