#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

/// The grouped movements: one row per accounting line, with the sum of its amounts, in the
/// order of the grouping key. The generator sends it, the server checks it against this text
/// and runs its own from here, and the parallel read recognises it by building it again:
/// a change to the columns or to the key reaches all of them at once. The key must start
/// with (TIP_CONT, COD_CUEN): the parallel read cuts ranges of that pair.
/// Header only, QtCore only, as db/sentencias.h.
struct TSentenciaAgrupada
{
    /// The grouping key, which is also the order of the rows.
    static constexpr QStringView Clave = u"TIP_CONT, COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, OBS_ERVA";
    /// The columns of the rows.
    static constexpr QStringView Columnas = u"COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, TIP_CONT, OBS_ERVA, SUM(VAL_TRAN) AS VAL_TRAN";

    /// The statement up to its condition.
    static QString Cabeza() { return QStringLiteral("SELECT %1 FROM NM_NCMOV").arg(Columnas); }
    /// The statement after its condition.
    static QString Cola() { return QStringLiteral("GROUP BY %1 ORDER BY %1").arg(Clave); }

    /// Over the movements where `pStCondicion` (the text after WHERE) holds; over all of them when it is empty.
    static QString Texto(const QString &pStCondicion)
    {
        return Cabeza() + (pStCondicion.isEmpty() ? QString() : QStringLiteral(" WHERE ") + pStCondicion) + u' ' + Cola();
    }

    /// As the generator's dataset holds it, a clause a line: `pStWhere` is the selection's
    /// WHERE clause, "WHERE" included (empty: every movement).
    static QStringList Lineas(const QString &pStWhere)
    {
        return {QStringLiteral("SELECT %1").arg(Columnas), QStringLiteral(" FROM NM_NCMOV"), pStWhere,
                QStringLiteral(" GROUP BY %1").arg(Clave), QStringLiteral(" ORDER BY %1").arg(Clave)};
    }
};
