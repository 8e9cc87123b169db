#pragma once

// The bound of a read on the size of one value and of one row (SConnectionSettings::MaxRowBytes).
// SQLite holds it as the connection's SQLITE_LIMIT_LENGTH and refuses a longer value before it
// reads it; on PostgreSQL the reader measures each row before it converts a value.

#include <QString>

struct sqlite3;

namespace rtl {

class Variant;

/// "El valor de la columna C (N bytes) pasa el límite de M bytes de un mensaje".
QString ValorDemasiadoGrande(const QString &pStColumna, qint64 pInBytes, qint64 pInTope);
/// A row whose values each fit but not all of them together.
QString FilaDemasiadoGrande(qint64 pInBytes, qint64 pInTope);

/// What a value adds to a row's size: a text its UTF-8 bytes, a null nothing, anything else 8.
qint64 BytesDeValor(const Variant &v);

/// SQLITE_LIMIT_LENGTH of the connection.
qint64 LimiteSqlite(sqlite3 *pDb);

/// Whether a driver's message is SQLite's refusal of a value past the limit ("string or blob too big").
bool EsValorGrandeSqlite(const QString &pStMensaje);

/// That refusal, with the connection's limit. SQLite does not say which value it was.
QString ValorGrandeSqlite(sqlite3 *pDb);

/// Gives `pA` the value-length limit of `pDe`: the connections of a parallel read are bounded as the read's own.
void CopiarLimite(sqlite3 *pDe, sqlite3 *pA);

} // namespace rtl
