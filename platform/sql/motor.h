#pragma once

#include "platform/core/archivonuevo.h"
#include "platform/data/paramscanner.h"
#include "platform/sql/sconnectionsettings.h"
#include "platform/sql/ssqlcursor.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace rtl {

/// What one database engine does its own way: how a connection to it is made and set up, which
/// connection texts name it, how it reads a statement in one pass, tells its data version, starts
/// a write transaction, which schema script it takes and whether it reads in parts. SDatabase and
/// the others ask the engine of their settings (MotorDe); one object per engine, without state.
/// The engines are in platform/sql/motores/, one file each, listed in motores/lista.h.
class IMotor
{
public:
    virtual ~IMotor() = default;

    /// The driver names it answers to, upper case ("SQLITE"; "MSSQL" and "ORA" for ODBC).
    virtual QStringList Nombres() const = 0;
    /// Qt's driver ("QSQLITE", "QPSQL", "QODBC").
    virtual QString DriverQt() const = 0;

    /// Whether a connection text (what `--bd` names) is one of this engine's; the engines are
    /// asked in the order of their list, and SQLite, last, takes any other text as its file.
    virtual bool Reconoce(const QString &) const { return false; }
    /// The settings of a text it recognises; raises rtl::Exception for one that cannot be used.
    virtual SConnectionSettings AjustesDeTexto(const QString &pStTexto) const;

    /// Driver, where and what, for messages (before the user and without secrets).
    virtual QString Descripcion(const SConnectionSettings &pAjustes) const = 0;
    /// Gives the Qt connection its names and options before it opens; a text says why it cannot.
    virtual QString Preparar(QSqlDatabase &pBd, const SConnectionSettings &pAjustes) const = 0;
    /// Sets up a connection just opened; a text says why it cannot (the caller closes it). pNodo
    /// receives the file it opened, where the engine has one.
    virtual QString TrasAbrir(QSqlDatabase &, const SConnectionSettings &, const QString &,
                              std::optional<TNodoArchivo> &) const
    {
        return {};
    }

    /// A statement for Ejecutar, and what came of it.
    struct TEjecucion
    {
        const QString &Sql;
        const TParsedSql &Partes;
        const TParams &Params;
        bool FilaAFila;
        std::optional<QSqlQuery> Consulta;
        /// The failure, with the engine's code; SinConexion when the connection is not open.
        QString Fallo, Codigo;
        bool SinConexion = false;
    };
    /// Runs a statement by the engine's own API (see SDatabase::Execute and ExecuteFilaAFila): true
    /// with Consulta or a failure told; false leaves it to Qt's driver.
    virtual bool Ejecutar(QSqlDatabase &, const SConnectionSettings &, TEjecucion &) const { return false; }
    /// The engine's code of the last failure on the connection (EDatabaseError::Codigo).
    virtual QString CodigoDeFallo(const QSqlDatabase &) const { return {}; }
    /// The driver's text of a failure, as the user is to read it.
    virtual QString TextoDeFallo(const QSqlDatabase &, const SConnectionSettings &, const QString &pStTexto) const
    {
        return pStTexto;
    }

    /// The statement that starts a transaction that is to write; empty: the driver's own start.
    virtual QString InicioEscritura() const { return {}; }
    /// See SDatabase::TransaccionPerdida, with a transaction open by the connection's account.
    virtual bool TransaccionPerdida(const QSqlDatabase &) const { return false; }
    /// After a failed commit or rollback: whether the engine still has the transaction; empty
    /// when it does not say.
    virtual std::optional<bool> SigueTransaccion(const QSqlDatabase &) const { return std::nullopt; }
    /// See SDatabase::FallaDeLaBase: pStCodigo is the engine's code of the failure, if any.
    virtual bool FallaDeLaBase(const QSqlDatabase &, bool, const QString &) const { return false; }
    /// See SDatabase::DataVersion, on an open connection.
    virtual QString DataVersion(QSqlDatabase &) const { return {}; }

    /// Reads a statement whole into `pTramo` (one pass), by the engine's own API; false, with
    /// nothing read, when the engine leaves it to Qt's driver.
    virtual bool LeerCursor(SDatabase &, const QString &, const TParams &, SSqlCursor::TTramo &,
                            QList<TFieldDef> &, const SSqlCursor::TLatido &) const
    {
        return false;
    }
    /// How a large selection is read in parts, each on a connection of its own
    /// (server/agrupacionparalela, cuentaparalela): not at all; by connections of the reader's own
    /// to the caller's file (SQLite); or by those AbrirPartes gives, under the snapshot of the
    /// caller's transaction.
    enum class TPartes { Ninguna, Archivo, Instantanea };
    virtual TPartes LeePorPartes() const { return TPartes::Ninguna; }

    /// A connection of a read in parts (TPartes::Instantanea).
    class IConexionParte
    {
    public:
        virtual ~IConexionParte() = default;
        /// Reads the statement whole into pTramo, as LeerCursor, on the part's own thread; a
        /// false from pLatido stops it (EConsultaDetenida).
        virtual QList<TFieldDef> Leer(const QString &pStSql, const TParams &pParams, SSqlCursor::TTramo &pTramo,
                                      const SSqlCursor::TLatido &pLatido) = 0;
        /// From another thread: stops what the part is doing on the server, as waiting for a lock.
        virtual void Interrumpir() = 0;
    };
    /// pInCuantas connections that see exactly what the transaction open on pDb sees, as its role
    /// and with its limits; empty when the engine cannot (no transaction open). Each connects when
    /// it first reads, so that they connect side by side.
    virtual std::vector<std::unique_ptr<IConexionParte>> AbrirPartes(SDatabase &, int) const { return {}; }

    /// The schema script's name under db/sql ("sqlite" for sqlite.sql); empty: none is written for it.
    virtual QString Esquema() const { return {}; }
};

/// The engine of a driver name (letter case aside; empty is SQLite). Raises EDatabaseError for an
/// unknown one.
const IMotor &MotorDe(const QString &pStDriver);
/// The same, null for an unknown one.
const IMotor *BuscarMotor(const QString &pStDriver);
/// The engine of a Qt driver; null when none is.
const IMotor *MotorDeQt(const QString &pStDriverQt);
/// The engine a connection text names (see IMotor::Reconoce).
const IMotor &MotorDeTexto(const QString &pStTexto);
/// Every engine, in the order of motores/lista.h.
const QList<const IMotor *> &Motores();

} // namespace rtl
