#pragma once

// PostgreSQL statements through libpq's extended protocol on the connection Qt's driver holds,
// for SDatabase and SSqlCursor: one statement per text, values as bind parameters, never in it.

#include "platform/data/param.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <libpq-fe.h>

#include <vector>

namespace rtl {

/// libpq's connection under a Qt PostgreSQL connection; null for another driver or none open.
PGconn *ConexionPg(const QSqlDatabase &db);

/// `?` markers outside quotes and comments become $1, $2, ...; the text in UTF-8.
QByteArray MarcasPg(const QString &textoConMarcas);

/// The server's message for `r` (for the connection when `r` is null); a lost connection says so.
QString ErrorPg(PGconn *c, const PGresult *r = nullptr);

struct TResultadoPg
{
    PGresult *R = nullptr;
    explicit TResultadoPg(PGresult *r) : R(r) {}
    ~TResultadoPg() { PQclear(R); }
    TResultadoPg(const TResultadoPg &) = delete;
    TResultadoPg &operator=(const TResultadoPg &) = delete;
    PGresult *Soltar()
    {
        PGresult *r = R;
        R = nullptr;
        return r;
    }
};

/// The values of a statement's markers, in order, as libpq sends them: text as PostgreSQL
/// reads it, with the type left for the server to infer as it does for a statement prepared
/// without types; bytes (QByteArray) go binary, as bytea.
class TParametrosPg
{
public:
    TParametrosPg() = default;
    /// Raises EDatabaseError when a value does not convert to its parameter's type.
    explicit TParametrosPg(const QList<const TParam *> &params);

    /// The text of a value that is neither null nor bytes.
    static QByteArray Texto(const QVariant &valor);

    int Cuantos() const { return int(m_valores.size()); }
    const Oid *Tipos() const { return m_tipos.data(); }
    const char *const *Valores() const { return m_valores.data(); }
    const int *Largos() const { return m_largos.data(); }
    const int *Formatos() const { return m_formatos.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<const char *> m_valores;
    std::vector<int> m_largos;
    std::vector<int> m_formatos;
    std::vector<Oid> m_tipos;
};

/// Runs `sql` (with $n markers) and returns its result, rows in text form; null, with
/// `fallo` told, when the server refuses it or it is not a statement this runs (empty, COPY).
/// `sqlstate`, when given, receives the server's SQLSTATE of a refusal (empty when it sent none).
PGresult *EjecutarPg(PGconn *c, const QByteArray &sql, const TParametrosPg &valores, QString &fallo, QString *sqlstate = nullptr);

/// Sends `sql` to be read a row at a time (single-row mode) and returns its first result: a row
/// (PGRES_SINGLE_TUPLE) or, with no rows or for a command, the final one; null, with `fallo` told,
/// when the server refuses it. The connection then serves nothing else until ConsultaPgFilaAFila's
/// query over it has read its last row or ended. `sqlstate` as in EjecutarPg.
PGresult *EnviarPgFilaAFila(PGconn *c, const QByteArray &sql, const TParametrosPg &valores, QString &fallo,
                            QString *sqlstate = nullptr);

/// A query over the rows that follow `primero` on `c`, read from the server as next() reaches them:
/// only one row is held at a time. Its end before the last row cancels the statement. size() is -1.
QSqlQuery ConsultaPgFilaAFila(const QSqlDriver *driver, PGconn *c, PGresult *primero, const QString &sql, qint64 tope = 0);

/// A query over `r`, which it takes, with the values, columns and counts Qt's PostgreSQL
/// driver gives: forward only, before its first row. With `tope` (bytes), a row past it or
/// with a value past it is not read: next() fails with the refusal as its error.
QSqlQuery ConsultaPg(const QSqlDriver *driver, PGresult *r, const QString &sql, qint64 tope = 0);

/// Why row `fila` of `r` cannot be read within `tope` bytes (a value, or the whole row, past it); empty if it can.
/// libpq has the row whole by then (it reads a row as one message): this keeps it from being copied again.
QString FueraDelTopePg(const PGresult *r, int fila, qint64 tope);

} // namespace rtl
