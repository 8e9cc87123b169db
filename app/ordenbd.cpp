/*
 * Runs the three actions on a database file: create it empty, create it with demonstration data,
 * or compare it with the schema. OrdenBd first validates the whole command line, then passes the
 * path to Crear or Revisar, whose result becomes the exit status. The two stages have separate
 * handlers: a mistake in the arguments is answered with the usage text, a failure of the work
 * itself with its message alone.
 */
#include "app/ordenbd.h"

#include "app/lineaordenes.h"
#include "db/bdarchivo.h"
#include "db/bddemo.h"
#include "db/bdesquema.h"
#include "db/bdrevision.h"
#include "db/ebdarchivoexistente.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QDir>

namespace {

using rtl::T;

TLineaOrdenes LineaBd()
{
    TLineaOrdenes linea(T("cnmpncor bd crear|demo|revisar --bd ARCHIVO [--reemplazar]"));
    // One word is allowed, the action, so bd crear demo is refused by the parser at demo.
    linea.Palabras(1)
        .Opcion(QStringLiteral("--bd"), QStringLiteral("ARCHIVO"), T("archivo de la base de datos SQLite"))
        .Bandera(QStringLiteral("--reemplazar"), T("crear y demo: sobrescribe el archivo si ya existe"));
    return linea;
}

QString Uso(const TLineaOrdenes &pLinea)
{
    return pLinea.Uso() + T("\nAcciones:\n"
                            "  crear     crea una base de datos vacía con el esquema\n"
                            "  demo      crea la base de datos con los datos de demostración\n"
                            "  revisar   compara una base de datos existente con el esquema y revisa sus fechas;\n"
                            "            termina con 1 si encuentra problemas\n");
}

QString ListaDeFechas()
{
    QStringList fechas;
    for (const QDate &f : TBdDemo::FechasProceso())
        fechas << f.toString(QStringLiteral("dd/MM/yyyy"));
    // Taking the last date out first lets it be joined with the word y: three dates read as a, b y
    // c. The list from FechasProceso must not be empty.
    const QString ultima = fechas.takeLast();
    return fechas.join(QStringLiteral(", ")) + T(" y ") + ultima;
}

int Revisar(const QString &pArchivo, QTextStream &pSalida)
{
    const QList<TBdHallazgo> hallazgos = TBdRevision::Revisar(pArchivo);
    pSalida << T("Base de datos: %1\n").arg(QDir::toNativeSeparators(pArchivo));
    for (const TBdHallazgo &h : hallazgos)
        pSalida << h.Texto() << u'\n';
    pSalida << (hallazgos.isEmpty() ? T("Sin problemas.\n") : T("Problemas: %1\n").arg(hallazgos.size()));
    // Findings are a normal result and give 1, which a script can tell from the 2 of a review that
    // could not run.
    return hallazgos.isEmpty() ? 0 : 1;
}

int Crear(const QString &pArchivo, bool pDemo, bool pReemplazar, QTextStream &pSalida)
{
    int movimientos = 0;
    // The callback fills the database through the connection it receives. The schema has to come
    // first because the demonstration rows go into its tables. movimientos is captured by
    // reference, so the count is there for the message below; if Crear throws, no success message
    // is printed.
    TBdArchivo::Crear(pArchivo, pReemplazar, [&](QSqlDatabase &pBd) {
        TBdEsquema::Crear(pBd);
        if (pDemo)
            movimientos = TBdDemo::Cargar(pBd);
    });
    const QString ruta = QDir::toNativeSeparators(pArchivo);
    if (pDemo) {
        pSalida << T("Base de datos de demostración creada: %1\n").arg(ruta)
                << T("%1 movimientos de la empresa %2 CORVENA, fechas de proceso %3.\n")
                       .arg(movimientos)
                       .arg(TBdDemo::CodigoEmpresa)
                       .arg(ListaDeFechas());
    } else {
        pSalida << T("Base de datos creada: %1\n").arg(ruta);
    }
    return 0;
}

} // namespace

int OrdenBd(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores)
{
    TLineaOrdenes linea = LineaBd();
    QString accion;
    try {
        linea.Analizar(pArgumentos);
        if (linea.PideAyuda()) {
            pSalida << Uso(linea);
            return 0;
        }
        // Gives an empty string when no action was typed, caught by the next check.
        accion = linea.PalabrasLeidas().value(0);
        if (accion.isEmpty())
            throw rtl::Exception(T("Falta la acción: crear, demo o revisar."));
        if (accion != u"crear" && accion != u"demo" && accion != u"revisar")
            throw rtl::Exception(T("Acción desconocida para bd: %1").arg(accion));
        // Covers a missing option, an empty --bd= and a value of blanks. The trimming is only for
        // this test; the path is used below as it was typed.
        if (linea.Valor(QStringLiteral("--bd")).trimmed().isEmpty())
            throw rtl::Exception(T("Falta el archivo de la base de datos: use --bd ARCHIVO."));
        // Refused rather than ignored, since a review replaces nothing and the user may have meant
        // another action.
        if (accion == u"revisar" && linea.Dada(QStringLiteral("--reemplazar")))
            throw rtl::Exception(T("La opción --reemplazar no se usa con revisar."));
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << "\n\n" << Uso(linea);
        return 2;
    }

    const QString archivo = linea.Valor(QStringLiteral("--bd"));
    try {
        if (accion == u"revisar")
            return Revisar(archivo, pSalida);
        return Crear(archivo, accion == u"demo", linea.Dada(QStringLiteral("--reemplazar")), pSalida);
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << '\n';
        return 2;
    }
}
