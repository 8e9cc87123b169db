/*
 * Turns the text that names a database into connection settings, through the engine chosen for
 * that text, and puts the settings back into words for messages.
 */
#include "app/bdorden.h"

#include "platform/core/text.h"
#include "platform/sql/motor.h"

#include <QDir>

using rtl::T;

TBdOrden TBdOrden::Leer(const QString &pStValor)
{
    TBdOrden bd;
    bd.Ajustes = rtl::MotorDeTexto(pStValor).AjustesDeTexto(pStValor);
    return bd;
}

QString TBdOrden::Nombre() const
{
    if (!EsPostgres())
        return QDir::toNativeSeparators(Ajustes.Database);
    // libpq's defaults stand behind what is not given.
    QString servidor = Ajustes.Server.isEmpty() ? T("el servidor por omisión") : Ajustes.Server;
    // A port of 0 counts as not given. Database nomina on server db1, port 5433, user ana, reads
    // "PostgreSQL nomina en db1:5433 (usuario ana)".
    if (Ajustes.Port > 0)
        servidor += T(":%1").arg(Ajustes.Port);
    QString r = Ajustes.Database.isEmpty() ? T("PostgreSQL en %1").arg(servidor)
                                           : T("PostgreSQL %1 en %2").arg(Ajustes.Database, servidor);
    if (!Ajustes.User.isEmpty())
        r += T(" (usuario %1)").arg(Ajustes.User);
    return r;
}

QString TBdOrden::Ayuda()
{
    return T("archivo SQLite, o conexión PostgreSQL (postgresql://... o \"host=... dbname=...\"; "
             "la contraseña, en PGPASSWORD o ~/.pgpass)");
}
