/*
 * Adds up a column for SQLite as an aggregate of two callbacks, a step and an end, registered on
 * one connection under the name SUM. The step keeps an exact integer sum and a real sum side by
 * side in the memory SQLite holds for each group, and its flags tell the end which result to give.
 */
#include "platform/sql/sumaestricta.h"

#include <sqlite3.h>

#include <limits>

namespace rtl {

namespace {

struct TSuma
{
    double Real;
    sqlite3_int64 Entero;
    sqlite3_int64 Cuantos;
    bool Aproximada;
    bool Desborde;
    bool Ajeno; ///< a value that is no number came
};

void paso(sqlite3_context *pContexto, int, sqlite3_value **pValores)
{
    // SQLite zeroes this memory on a group's first call, so the sums and flags start at 0 and
    // false.
    auto *s = static_cast<TSuma *>(sqlite3_aggregate_context(pContexto, sizeof(TSuma)));
    const int tipo = sqlite3_value_numeric_type(pValores[0]);
    if (!s || tipo == SQLITE_NULL)
        return;
    ++s->Cuantos;
    if (tipo == SQLITE_INTEGER) {
        const sqlite3_int64 v = sqlite3_value_int64(pValores[0]);
        // The real sum takes integers too, ready for a later real: 1, 2 and 0.5 give 3.5.
        s->Real += double(v);
        if (!s->Aproximada && !s->Desborde && __builtin_add_overflow(s->Entero, v, &s->Entero))
            s->Aproximada = s->Desborde = true;
    } else if (tipo == SQLITE_FLOAT) {
        s->Real += sqlite3_value_double(pValores[0]);
        s->Aproximada = true;
    } else {
        s->Ajeno = true;
    }
}

void fin(sqlite3_context *pContexto)
{
    // Size 0 allocates nothing: a group without rows gets null here, and returning with no result
    // set gives NULL.
    auto *s = static_cast<TSuma *>(sqlite3_aggregate_context(pContexto, 0));
    if (!s || s->Cuantos == 0)
        return;
    if (s->Ajeno)
        sqlite3_result_double(pContexto, std::numeric_limits<double>::infinity());
    else if (s->Desborde)
        sqlite3_result_error(pContexto, "integer overflow", -1);
    else if (s->Aproximada)
        sqlite3_result_double(pContexto, s->Real);
    else
        sqlite3_result_int64(pContexto, s->Entero);
}

} // namespace

bool RegistrarSumaEstricta(sqlite3 *pDb)
{
    return sqlite3_create_function(pDb, "SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, paso, fin) == SQLITE_OK;
}

} // namespace rtl
