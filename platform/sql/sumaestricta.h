#pragma once

struct sqlite3;

namespace rtl {

/// Replaces SQLite's SUM on a connection by one that adds the same way (integers exactly, as real
/// numbers once a real or an overflow comes), but does not take a text or a blob that is not a
/// number for zero: the sum of a group that has one is infinite, which no reader takes for an
/// amount (a real NaN would come out as NULL). False when the function could not be registered.
bool RegistrarSumaEstricta(sqlite3 *pDb);

} // namespace rtl
