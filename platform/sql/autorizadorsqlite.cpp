#include "platform/sql/autorizadorsqlite.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/ssqlcursor.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace rtl {

namespace {

QString texto(const char *p) { return p ? QString::fromUtf8(p) : QString(); }

bool esTablaDelEsquema(const QString &pStTabla)
{
    for (const char16_t *t : {u"sqlite_master", u"sqlite_temp_master", u"sqlite_schema", u"sqlite_temp_schema"})
        if (pStTabla.compare(QStringView(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// How SQLite names a schema change, and whether the object is its fourth argument.
struct TCambioDeEsquema
{
    int Accion;
    const char *Sentencia;
    bool NombreEnCuarto = false;
};

constexpr TCambioDeEsquema CambiosDeEsquema[] = {
    {SQLITE_CREATE_INDEX, "CREATE INDEX"},
    {SQLITE_CREATE_TABLE, "CREATE TABLE"},
    {SQLITE_CREATE_TEMP_INDEX, "CREATE TEMP INDEX"},
    {SQLITE_CREATE_TEMP_TABLE, "CREATE TEMP TABLE"},
    {SQLITE_CREATE_TEMP_TRIGGER, "CREATE TEMP TRIGGER"},
    {SQLITE_CREATE_TEMP_VIEW, "CREATE TEMP VIEW"},
    {SQLITE_CREATE_TRIGGER, "CREATE TRIGGER"},
    {SQLITE_CREATE_VIEW, "CREATE VIEW"},
    {SQLITE_CREATE_VTABLE, "CREATE VIRTUAL TABLE"},
    {SQLITE_DROP_INDEX, "DROP INDEX"},
    {SQLITE_DROP_TABLE, "DROP TABLE"},
    {SQLITE_DROP_TEMP_INDEX, "DROP INDEX"},
    {SQLITE_DROP_TEMP_TABLE, "DROP TABLE"},
    {SQLITE_DROP_TEMP_TRIGGER, "DROP TRIGGER"},
    {SQLITE_DROP_TEMP_VIEW, "DROP VIEW"},
    {SQLITE_DROP_TRIGGER, "DROP TRIGGER"},
    {SQLITE_DROP_VIEW, "DROP VIEW"},
    {SQLITE_DROP_VTABLE, "DROP TABLE"},
    {SQLITE_ALTER_TABLE, "ALTER TABLE", true},
    {SQLITE_ANALYZE, "ANALYZE"},
    {SQLITE_REINDEX, "REINDEX"},
};

} // namespace

TPermisosLectura PermisosProveedores()
{
    // SUM groups the movements, COUNT counts a selection, MIN and MAX bound the rowid ranges of
    // the parallel readings and give the last process, SUBSTR compares prefixes, UPPER and RTRIM
    // the program of the error log; TOTAL and COALESCE, pure, for sums that must not be null.
    return {{QStringLiteral("NM_NCMOV"), QStringLiteral("NM_PNCOR"), QStringLiteral("GN_EMPRE"), QStringLiteral("GN_DLOGE"),
             QStringLiteral("GN_PAISE"), QStringLiteral("GN_DIVIP"), QStringLiteral("GN_PROGR")},
            {QStringLiteral("SUM"), QStringLiteral("TOTAL"), QStringLiteral("COUNT"), QStringLiteral("MAX"), QStringLiteral("MIN"),
             QStringLiteral("SUBSTR"), QStringLiteral("UPPER"), QStringLiteral("RTRIM"), QStringLiteral("COALESCE")}};
}

TLecturaAutorizada::TLecturaAutorizada(sqlite3 *pDb, TPermisosLectura pPermisos) : m_db(pDb), m_permisos(std::move(pPermisos))
{
    if (!m_db)
        throw EDatabaseError(T("No hay conexión de SQLite a la que poner la lectura autorizada"));
    if (sqlite3_set_authorizer(m_db, &TLecturaAutorizada::autorizar, this) != SQLITE_OK)
        throw EDatabaseError(T("SQLite no aceptó la lectura autorizada: %1").arg(texto(sqlite3_errmsg(m_db))));
}

TLecturaAutorizada::TLecturaAutorizada(SDatabase &pDb, TPermisosLectura pPermisos) : m_permisos(std::move(pPermisos))
{
    m_db = SSqlCursor::SqliteDe(pDb);
    if (!m_db) {
        const QString motor = Trim(pDb.DriverName()).toUpper();
        if (motor.isEmpty() || motor == u"SQLITE")
            throw EDatabaseError(T("No se halló la conexión de SQLite de %1").arg(pDb.Description()));
        return;
    }
    if (sqlite3_set_authorizer(m_db, &TLecturaAutorizada::autorizar, this) != SQLITE_OK)
        throw EDatabaseError(T("SQLite no aceptó la lectura autorizada: %1").arg(texto(sqlite3_errmsg(m_db))));
}

TLecturaAutorizada::~TLecturaAutorizada()
{
    if (m_db)
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
}

QString TLecturaAutorizada::Explicar(const QString &pStError) const
{
    // SQLite's words for a refused prepare ("not authorized", "access to T.C is prohibited" for
    // a column) and for a step that prepares something of its own, as VACUUM does.
    static const QRegularExpression negado(QStringLiteral("not authorized|authorization denied|access to \\S+ is prohibited"),
                                           QRegularExpression::CaseInsensitiveOption);
    return !m_negacion.isEmpty() && negado.match(pStError).hasMatch() ? m_negacion : pStError;
}

int TLecturaAutorizada::autorizar(void *pGuardia, int pInAccion, const char *p3, const char *p4, const char *p5, const char *)
{
    auto *guardia = static_cast<TLecturaAutorizada *>(pGuardia);
    try {
        return guardia->decidir(pInAccion, p3, p4, p5);
    } catch (...) {
        // No exception may cross SQLite.
        return SQLITE_DENY;
    }
}

int TLecturaAutorizada::negar(const QString &pStMotivo)
{
    m_negacion = pStMotivo;
    return SQLITE_DENY;
}

int TLecturaAutorizada::decidir(int pInAccion, const char *p3, const char *p4, const char *p5)
{
    const QString a3 = texto(p3), a4 = texto(p4);
    // The first use of an eponymous virtual table (dbstat, pragma_*) updates a schema row in a
    // parse SQLite throws away. Ignoring those columns and the rowid it reads lets the refusal
    // name the table; SQLite refuses a real write to the schema table before asking.
    const bool esquemaIgnorado = m_esquemaIgnorado;
    m_esquemaIgnorado = false;
    switch (pInAccion) {
    case SQLITE_SELECT: return SQLITE_OK;
    case SQLITE_READ: {
        if (esquemaIgnorado && esTablaDelEsquema(a3) && a4.compare(u"rowid", Qt::CaseInsensitive) == 0)
            return SQLITE_IGNORE;
        if (!p3)
            return negar(T("la consulta lee una tabla sin nombre"));
        // Reads of a subquery, a view or a CTE never come here: only their tables do.
        const bool principal = !p5 || std::strcmp(p5, "main") == 0;
        if (principal && m_permisos.Tablas.contains(a3, Qt::CaseInsensitive))
            return SQLITE_OK;
        if (a3.startsWith(u"pragma_", Qt::CaseInsensitive))
            return negar(T("la consulta usa PRAGMA %1 (a través de la tabla %2)").arg(a3.mid(7), a3));
        return negar(T("la consulta lee la tabla %1, que no es del módulo").arg(principal ? a3 : texto(p5) + u'.' + a3));
    }
    case SQLITE_FUNCTION:
        if (m_permisos.Funciones.contains(a4, Qt::CaseInsensitive))
            return SQLITE_OK;
        return negar(T("la consulta llama a la función %1, que no se admite").arg(a4));
    case SQLITE_PRAGMA:
        return negar(a4.isEmpty() ? T("la consulta usa PRAGMA %1").arg(a3) : T("la consulta usa PRAGMA %1(%2)").arg(a3, a4));
    case SQLITE_RECURSIVE: return negar(T("la consulta es recursiva (WITH RECURSIVE), y no se admite"));
    case SQLITE_ATTACH:
        return negar(a3.isEmpty() ? T("la consulta adjunta otra base de datos (ATTACH)")
                                  : T("la consulta adjunta otra base de datos (ATTACH %1)").arg(a3));
    case SQLITE_DETACH: return negar(T("la consulta separa una base de datos (DETACH %1)").arg(a3));
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
        if (esTablaDelEsquema(a3)) {
            if (pInAccion == SQLITE_UPDATE) {
                m_esquemaIgnorado = true;
                return SQLITE_IGNORE;
            }
            return negar(T("la consulta cambia el esquema de la base de datos"));
        }
        const char *sentencia = pInAccion == SQLITE_INSERT ? "INSERT" : pInAccion == SQLITE_UPDATE ? "UPDATE" : "DELETE";
        return negar(T("la consulta escribe en la tabla %1 (%2)").arg(a3, QLatin1String(sentencia)));
    }
    case SQLITE_TRANSACTION: return negar(T("la consulta maneja la transacción (%1)").arg(a3));
    case SQLITE_SAVEPOINT: return negar(T("la consulta maneja la transacción (SAVEPOINT %1)").arg(a4));
    default: break;
    }
    for (const TCambioDeEsquema &c : CambiosDeEsquema)
        if (c.Accion == pInAccion)
            return negar(T("la consulta cambia el esquema de la base de datos (%1 %2)")
                             .arg(QLatin1String(c.Sentencia), c.NombreEnCuarto ? a4 : a3)
                             .trimmed());
    return negar(T("la consulta hace algo que una lectura no hace (acción %1 de SQLite)").arg(pInAccion));
}

void ActivarDefensivo(sqlite3 *pDb)
{
    if (!pDb)
        throw EDatabaseError(T("No hay conexión de SQLite que proteger"));
    struct TAjuste
    {
        int Opcion;
        int Valor;
        const char *Nombre;
    };
    static constexpr TAjuste ajustes[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1, "SQLITE_DBCONFIG_DEFENSIVE"},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, "SQLITE_DBCONFIG_TRUSTED_SCHEMA"},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, "SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION"},
        {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, "SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER"},
    };
    for (const TAjuste &a : ajustes) {
        int queda = -1;
        if (sqlite3_db_config(pDb, a.Opcion, a.Valor, &queda) != SQLITE_OK || queda != a.Valor)
            throw EDatabaseError(T("SQLite no aceptó %1 en la conexión").arg(QLatin1String(a.Nombre)));
    }
    // The option above covers only the C function; this one also the SQL function load_extension().
    if (sqlite3_enable_load_extension(pDb, 0) != SQLITE_OK)
        throw EDatabaseError(T("SQLite no dejó de cargar extensiones en la conexión"));
}

void ActivarDefensivo(SDatabase &pDb)
{
    if (sqlite3 *db = SSqlCursor::SqliteDe(pDb)) {
        ActivarDefensivo(db);
        return;
    }
    const QString motor = Trim(pDb.DriverName()).toUpper();
    if (motor.isEmpty() || motor == u"SQLITE")
        throw EDatabaseError(T("No se halló la conexión de SQLite de %1").arg(pDb.Description()));
}

} // namespace rtl
