/*
 * Measures values, words the messages for those past a read's bound, and reads or copies the
 * length limit that an SQLite connection carries.
 */
#include "platform/sql/topelectura.h"

#include "platform/core/text.h"
#include "platform/core/variant.h"

#include <QByteArray>

#include <sqlite3.h>

#include <algorithm>
#include <climits>

namespace rtl {


QString ValorDemasiadoGrande(const QString &pStColumna, qint64 pInBytes, qint64 pInTope)
{
    return T("El valor de la columna %1 (%2 bytes) pasa el límite de %3 bytes de un mensaje").arg(pStColumna).arg(pInBytes).arg(pInTope);
}

QString FilaDemasiadoGrande(qint64 pInBytes, qint64 pInTope)
{
    return T("Una fila de %1 bytes pasa el límite de %2 bytes de un mensaje").arg(pInBytes).arg(pInTope);
}

qint64 BytesDeValor(const Variant &v)
{
    if (v.isClear())
        return 0;
    const QString *s = v.textIf();
    if (!s)
        return 8;
    // One byte for each UTF-16 unit to begin with; the loop adds the rest. "añ€" is 3 units, plus
    // 1 for ñ and 2 for €: 6 bytes.
    qint64 r = s->size();
    for (const QChar c : *s) {
        // A surrogate pair is 2 UTF-16 units and 4 bytes.
        if (c.unicode() >= 0x800 && !c.isSurrogate())
            r += 2;
        else if (c.unicode() >= 0x80)
            r += 1;
    }
    return r;
}

// A new limit of -1 changes nothing and returns the current one; a null connection gives 0.
qint64 LimiteSqlite(sqlite3 *pDb) { return pDb ? sqlite3_limit(pDb, SQLITE_LIMIT_LENGTH, -1) : 0; }

bool EsValorGrandeSqlite(const QString &pStMensaje) { return pStMensaje.contains(QLatin1String(sqlite3_errstr(SQLITE_TOOBIG))); }

QString ValorGrandeSqlite(sqlite3 *pDb)
{
    return T("Un valor de la consulta pasa el límite de %1 bytes de un mensaje").arg(LimiteSqlite(pDb));
}

void CopiarLimite(sqlite3 *pDe, sqlite3 *pA)
{
    // sqlite3_limit takes an int, so the value is capped before it is narrowed.
    if (pDe && pA)
        sqlite3_limit(pA, SQLITE_LIMIT_LENGTH, int(std::min<qint64>(LimiteSqlite(pDe), INT_MAX)));
}

} // namespace rtl
