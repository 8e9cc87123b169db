#include "db/bdpostgres.h"

#include "db/bdesquema.h"
#include "db/ebdesquemaexistente.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

using rtl::T;

QSqlQuery Ejecutar(QSqlDatabase &pBd, const QString &pStSql, const QVariantList &pValores = {})
{
    QSqlQuery q(pBd);
    // The server prepares no DDL.
    bool ok = pValores.isEmpty() ? q.exec(pStSql) : q.prepare(pStSql);
    if (!pValores.isEmpty()) {
        for (const QVariant &v : pValores)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok)
        throw rtl::Exception(T("Falló una consulta a la base de datos: %1").arg(q.lastError().text()));
    return q;
}

QString EsquemaActual(QSqlDatabase &pBd)
{
    QSqlQuery q = Ejecutar(pBd, QStringLiteral("SELECT current_schema()"));
    if (!q.next() || q.value(0).isNull())
        throw rtl::Exception(T("La base de datos no tiene un esquema donde crear las tablas: ningún esquema de su "
                               "search_path existe."));
    return q.value(0).toString();
}

} // namespace

QStringList TBdPostgres::TablasExistentes(QSqlDatabase &pBd)
{
    // The scripts leave the names unquoted: the server keeps them in small letters.
    QStringList marcas;
    QVariantList nombres;
    for (const QString &t : TBdEsquema::Tablas()) {
        marcas << QStringLiteral("?");
        nombres << t.toLower();
    }
    QSqlQuery q = Ejecutar(pBd,
                           QStringLiteral("SELECT relname FROM pg_catalog.pg_class WHERE relnamespace = "
                                          "(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema()) "
                                          "AND relname IN (%1)")
                               .arg(marcas.join(u", ")),
                           nombres);
    QStringList halladas;
    while (q.next())
        halladas << q.value(0).toString();
    QStringList tablas;
    for (const QString &t : TBdEsquema::Tablas())
        if (halladas.contains(t.toLower()))
            tablas << t;
    return tablas;
}

void TBdPostgres::Crear(QSqlDatabase &pBd, const QString &pStNombre, bool pBoReemplazar, const TLlenado &pLlenar)
{
    if (TBdEsquema::Dialecto(pBd) != TBdDialecto::PostgreSQL)
        throw rtl::Exception(T("%1 no es una base de datos PostgreSQL.").arg(pStNombre));
    if (!pBd.transaction())
        throw rtl::Exception(T("No se pudo iniciar la transacción en %1: %2").arg(pStNombre, pBd.lastError().text()));
    try {
        const QString esquema = EsquemaActual(pBd);
        // Held to the end of the transaction: a second run then sees the tables of the first.
        Ejecutar(pBd, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('cnmpncor bd ' || current_schema()))"));
        const QStringList existentes = TablasExistentes(pBd);
        if (!existentes.isEmpty() && !pBoReemplazar)
            throw EBdEsquemaExistente(T("El esquema %1 de %2 ya tiene tablas de la base de datos (%3); use --reemplazar "
                                        "para reemplazarlas.")
                                          .arg(esquema, pStNombre, existentes.join(QStringLiteral(", "))));
        // Dependants first; the names are the scripts' own.
        for (qsizetype i = existentes.size() - 1; i >= 0; --i)
            Ejecutar(pBd, QStringLiteral("DROP TABLE \"%1\"").arg(existentes[i].toLower()));
        TBdEsquema::CrearEnTransaccion(pBd);
        if (pLlenar)
            pLlenar(pBd);
        if (!pBd.commit())
            throw rtl::Exception(T("No se pudo confirmar la creación en %1: %2").arg(pStNombre, pBd.lastError().text()));
    } catch (...) {
        pBd.rollback();
        throw;
    }
}
