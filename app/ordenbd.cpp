#include "app/ordenbd.h"

#include "db/bdarchivo.h"
#include "db/bddemo.h"
#include "db/bdesquema.h"
#include "db/ebdarchivoexistente.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QDir>

namespace {

using rtl::T;

const char *const UsoBd = "Uso: cnmpncor bd crear|demo --bd ARCHIVO [--reemplazar]\n"
                          "\n"
                          "  crear          crea una base de datos SQLite vacía con el esquema\n"
                          "  demo           crea la base de datos con los datos de demostración\n"
                          "  --bd ARCHIVO   archivo de la base de datos\n"
                          "  --reemplazar   sobrescribe el archivo si ya existe\n";

struct TArgumentosBd
{
    QString accion;
    QString archivo;
    bool reemplazar = false;
};

/// Reads the words after "bd"; raises rtl::Exception naming what is wrong.
TArgumentosBd Leer(const QStringList &pArgumentos)
{
    TArgumentosBd a;
    bool conArchivo = false;
    for (qsizetype i = 0; i < pArgumentos.size(); ++i) {
        const QString &p = pArgumentos[i];
        if (p == u"--reemplazar") {
            a.reemplazar = true;
        } else if (p == u"--bd" || p.startsWith(u"--bd=")) {
            if (conArchivo)
                throw rtl::Exception(T("La opción --bd se dio más de una vez."));
            if (p == u"--bd") {
                if (i + 1 >= pArgumentos.size())
                    throw rtl::Exception(T("Falta el archivo después de --bd."));
                a.archivo = pArgumentos[++i];
            } else {
                a.archivo = p.mid(5);
            }
            conArchivo = true;
        } else if (p.startsWith(u"-")) {
            throw rtl::Exception(T("Opción desconocida: %1").arg(p));
        } else if (a.accion.isEmpty()) {
            a.accion = p;
        } else {
            throw rtl::Exception(T("Argumento de más: %1").arg(p));
        }
    }
    if (a.accion.isEmpty())
        throw rtl::Exception(T("Falta la acción: crear o demo."));
    if (a.accion != u"crear" && a.accion != u"demo")
        throw rtl::Exception(T("Acción desconocida para bd: %1").arg(a.accion));
    if (a.archivo.trimmed().isEmpty())
        throw rtl::Exception(T("Falta el archivo de la base de datos: use --bd ARCHIVO."));
    return a;
}

QString ListaDeFechas()
{
    QStringList fechas;
    for (const QDate &f : TBdDemo::FechasProceso())
        fechas << f.toString(QStringLiteral("dd/MM/yyyy"));
    const QString ultima = fechas.takeLast();
    return fechas.join(QStringLiteral(", ")) + T(" y ") + ultima;
}

} // namespace

int OrdenBd(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores)
{
    if (pArgumentos.value(0) == u"ayuda" || pArgumentos.contains(QStringLiteral("--help"))) {
        pSalida << QString::fromUtf8(UsoBd);
        return 0;
    }
    TArgumentosBd a;
    try {
        a = Leer(pArgumentos);
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << "\n\n" << QString::fromUtf8(UsoBd);
        return 2;
    }

    const bool demo = a.accion == u"demo";
    int movimientos = 0;
    try {
        TBdArchivo::Crear(a.archivo, a.reemplazar, [&](QSqlDatabase &pBd) {
            TBdEsquema::Crear(pBd);
            if (demo)
                movimientos = TBdDemo::Cargar(pBd);
        });
    } catch (const EBdArchivoExistente &e) {
        pErrores << e.message() << '\n';
        return 2;
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << '\n';
        return 1;
    }

    const QString ruta = QDir::toNativeSeparators(a.archivo);
    if (demo) {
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
