#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace rtl {

class SDatabase;

/// What a statement may touch while it is prepared under TLecturaAutorizada.
struct TPermisosLectura
{
    /// Tables of the main database, letter case aside; every column of one is allowed.
    QStringList Tablas;
    /// SQL functions by name, letter case aside.
    QStringList Funciones;
};

/// The tables and functions the application server's providers read with.
TPermisosLectura PermisosProveedores();

/// While it lives, SQLite prepares on the connection only statements that read
/// the allowed tables with the allowed functions: no PRAGMA, ATTACH, write,
/// schema change, transaction, recursive query or other table. SQLite asks only
/// while preparing: a statement prepared inside runs after the guard as well, and
/// one prepared before it is prepared again, and checked, when it runs inside.
/// One guard at a time per connection; it neither moves nor copies.
class TLecturaAutorizada
{
public:
    TLecturaAutorizada(sqlite3 *pDb, TPermisosLectura pPermisos);
    /// Opens the connection if it is closed; on another engine than SQLite it does nothing.
    TLecturaAutorizada(SDatabase &pDb, TPermisosLectura pPermisos);
    ~TLecturaAutorizada();
    TLecturaAutorizada(const TLecturaAutorizada &) = delete;
    TLecturaAutorizada &operator=(const TLecturaAutorizada &) = delete;

    /// What the last refused statement did ("la consulta lee la tabla dbstat, que
    /// no es del módulo"); empty while none was refused.
    const QString &Negacion() const { return m_negacion; }

    /// For the error of a statement prepared under the guard: the refusal when
    /// SQLite's "not authorized" is what failed, otherwise the error as it is.
    QString Explicar(const QString &pStError) const;

private:
    static int autorizar(void *pGuardia, int pInAccion, const char *p3, const char *p4, const char *p5, const char *p6);
    int decidir(int pInAccion, const char *p3, const char *p4, const char *p5);
    int negar(const QString &pStMotivo);

    sqlite3 *m_db = nullptr;
    TPermisosLectura m_permisos;
    QString m_negacion;
    bool m_esquemaIgnorado = false;
};

/// Hardens an SQLite connection against statements that would corrupt the file
/// or run code: SQLITE_DBCONFIG_DEFENSIVE on, the schema not trusted (functions
/// and virtual tables in it must be innocuous), no extension loading, no
/// two-argument fts3_tokenizer. Raises EDatabaseError when SQLite refuses one.
void ActivarDefensivo(sqlite3 *pDb);
/// The same on the connection of `pDb` (opening it if closed); nothing on another engine.
void ActivarDefensivo(SDatabase &pDb);

} // namespace rtl
