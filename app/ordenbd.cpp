/*
 * Checks the arguments of the database command completely before it touches a database, then
 * creates one or reviews one. The two stages fail differently: an error in the arguments is
 * followed by the usage, an error in the work is shown alone, and both return 2. Creation splits
 * by engine, but both branches fill the database through a callback that receives the open
 * connection, and they share the closing message.
 */
#include "app/ordenbd.h"

#include "app/archivosorden.h"
#include "app/bdorden.h"
#include "db/bdarchivo.h"
#include "db/bdesquema.h"
#include "db/bdpostgres.h"
#include "db/bdrevision.h"
#include "db/demo/bddemo.h"
#include "db/ebdarchivoexistente.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/ordenes/lineaordenes.h"
#include "platform/sql/sdatabase.h"

#include <QDir>
#include <QFileInfo>

namespace {

using rtl::T;

// One free word is accepted, the action; OrdenBd checks which one it is.
TLineaOrdenes LineaBd()
{
    TLineaOrdenes linea(T("cnmpncor bd crear|demo|revisar --bd BASE [--reemplazar]"));
    linea.Palabras(1)
        .Opcion(QStringLiteral("--bd"), QStringLiteral("BASE"), TBdOrden::Ayuda())
        .Bandera(QStringLiteral("--reemplazar"),
                 T("crear y demo: sobrescribe el archivo si ya existe; en PostgreSQL, reemplaza las tablas del esquema"));
    return linea;
}

QString Uso(const TLineaOrdenes &pLinea)
{
    return pLinea.Uso() + T("\nAcciones:\n"
                            "  crear     crea una base de datos vacía con el esquema (en PostgreSQL, sus tablas en\n"
                            "            el primer esquema del search_path de la base nombrada)\n"
                            "  demo      crea la base de datos con los datos de demostración\n"
                            "  revisar   compara una base de datos SQLite existente con el esquema y revisa sus fechas;\n"
                            "            termina con 1 si encuentra problemas\n");
}

// The findings are gathered before anything is printed, so a review that raises leaves no
// half-made listing on the output.
int Revisar(const QString &pArchivo, QTextStream &pSalida)
{
    const QList<TBdHallazgo> hallazgos = TBdRevision::Revisar(pArchivo);
    pSalida << T("Base de datos: %1\n").arg(QDir::toNativeSeparators(pArchivo));
    for (const TBdHallazgo &h : hallazgos)
        pSalida << h.Texto() << u'\n';
    pSalida << (hallazgos.isEmpty() ? T("Sin problemas.\n") : T("Problemas: %1\n").arg(hallazgos.size()));
    return hallazgos.isEmpty() ? 0 : 1;
}

int Crear(const TBdOrden &pBd, bool pDemo, bool pReemplazar, QTextStream &pSalida, QTextStream &pErrores)
{
    if (pBd.EsPostgres()) {
        rtl::SDatabase db(pBd.Ajustes);
        // Opened here because TBdPostgres::Crear works on a connection it is given, whereas
        // TBdArchivo::Crear is given a path and hands the connection to its callback.
        db.Open();
        QSqlDatabase conexion = db.Connection();
        // The callback adds the demonstration data and nothing else; unlike the SQLite branch it
        // does not call TBdEsquema::Crear. The text returned is a notice, not a failure: it goes
        // to the error stream and the status stays 0.
        const QString aviso = TBdPostgres::Crear(conexion, pBd.Nombre(), pReemplazar, [&](QSqlDatabase &pConexion) {
            if (pDemo)
                TBdDemo::CargarEnTransaccion(pConexion);
        });
        if (!aviso.isEmpty())
            pErrores << aviso << u'\n';
    } else {
        TBdArchivo::Crear(pBd.Archivo(), pReemplazar, [&](QSqlDatabase &pConexion) {
            // The schema comes first, since the demonstration rows need its tables.
            TBdEsquema::Crear(pConexion);
            if (pDemo)
                TBdDemo::Cargar(pConexion);
        });
    }
    const QString nombre = pBd.Nombre();
    if (pDemo) {
        pSalida << T("Base de datos de demostración creada: %1\n").arg(nombre) << TBdDemo::Resumen() << u'\n';
    } else {
        pSalida << T("Base de datos creada: %1\n").arg(nombre);
    }
    return 0;
}

} // namespace

int OrdenBd(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores)
{
    TLineaOrdenes linea = LineaBd();
    QString accion;
    TBdOrden bd;
    try {
        linea.Analizar(pArgumentos);
        // Asked before the checks below, so that help is given even when the action or --bd is
        // missing.
        if (linea.PideAyuda()) {
            pSalida << Uso(linea);
            return 0;
        }
        // value(0) is empty when no word was given, which the next check turns into its own
        // message.
        accion = linea.PalabrasLeidas().value(0);
        if (accion.isEmpty())
            throw rtl::Exception(T("Falta la acción: crear, demo o revisar."));
        if (accion != u"crear" && accion != u"demo" && accion != u"revisar")
            throw rtl::Exception(T("Acción desconocida para bd: %1").arg(accion));
        // Blanks alone count as missing, but the text is passed to Leer untrimmed.
        if (linea.Valor(QStringLiteral("--bd")).trimmed().isEmpty())
            throw rtl::Exception(T("Falta el archivo de la base de datos (o la conexión PostgreSQL): use --bd BASE."));
        if (accion == u"revisar" && linea.Dada(QStringLiteral("--reemplazar")))
            throw rtl::Exception(T("La opción --reemplazar no se usa con revisar."));
        // Leer raises for a connection it cannot use, so that too is shown as an argument error
        // with the usage.
        bd = TBdOrden::Leer(linea.Valor(QStringLiteral("--bd")));
        if (accion == u"revisar" && bd.EsPostgres())
            throw rtl::Exception(T("bd revisar revisa solo bases de datos SQLite."));
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << "\n\n" << Uso(linea);
        return 2;
    }

    try {
        // A path that does not exist skips the file check and goes on to Revisar.
        if (accion == u"revisar") {
            // A FIFO or a device is refused before SQLite would wait on it.
            if (QFileInfo::exists(bd.Archivo()))
                TArchivosOrden().Entrada(bd.Archivo(), T("la base de datos"));
            return Revisar(bd.Archivo(), pSalida);
        }
        // Past the checks above the action is crear or demo, so one comparison tells them apart.
        return Crear(bd, accion == u"demo", linea.Dada(QStringLiteral("--reemplazar")), pSalida, pErrores);
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << '\n';
        return 2;
    }
}
