// Flat-file generation measured against the bare grouped query, on SQLite, and on PostgreSQL when
// a server is given. `bench_generar --ayuda` lists the options; the README says what each figure
// means. Exit status: 0 every run worked and every target is met, 1 every run worked and some
// target is not met, 2 a run failed (a failed run is never a figure) or the command line is wrong.

#include "generar/archivos.h"
#include "generar/basepg.h"
#include "generar/basessqlite.h"
#include "generar/corridahija.h"
#include "generar/datos.h"
#include "generar/falla.h"
#include "generar/informe.h"

#include "db/ajustessqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include <sqlite3.h>

using namespace bench;

namespace {

// The command line once read. leerOpciones fills it and main supplies a Carpeta when none was
// given; after that the measuring functions take it as const.
struct TOpciones
{
    // The defaults stop at 1M. The targets for memory and for the stopped run are set at 4M only,
    // so a plain run measures no Ctrl-C at all and the memory figure has no limit to meet.
    std::vector<qint64> Tamanos{100000, 1000000};
    int Repeticiones = 5;
    double Senal = 1.0;       // seconds after spawn that the stopped run of the first schema gets its SIGINT
    double SenalActual = 0;   // on the current schema, whose grouping is over in a few tenths: once it shows
    QString Carpeta;
    QString Pg; // libpq connection string; empty: no PostgreSQL
    bool Markdown = false;
    bool Rehacer = false;
};

// Printed on stdout by --ayuda and on stderr after a command line error. The defaults and ranges
// in this text are written by hand, so a change in TOpciones or leerOpciones has to be made here
// too.
const char *const Uso =
    "Uso: bench_generar [--tamanos LISTA] [--4m] [--repeticiones N] [--carpeta CARPETA]\n"
    "                   [--senal S] [--senal-actual S] [--pg CONEXION | --sin-pg] [--rehacer] [--markdown]\n"
    "  --tamanos LISTA     movimientos, separados por comas (100k, 1m, 4m, 250000...); por omisión 100k,1m\n"
    "  --4m                añade 4m a los tamaños\n"
    "  --repeticiones N    corridas medidas de cada figura, intercaladas, de 1 a 100 (por omisión 5)\n"
    "  --senal S           segundos tras el inicio en que la corrida detenida sobre el primer esquema recibe\n"
    "                      SIGINT (por omisión 1.0)\n"
    "  --senal-actual S    sobre el esquema actual, no antes de S segundos y cuando la pantalla muestre\n"
    "                      «Agrupando movimientos» (por omisión 0)\n"
    "  --carpeta CARPETA   donde quedan las bases para reusarlas (por omisión datos/ junto al programa)\n"
    "  --pg CONEXION       servidor PostgreSQL, como cadena de libpq (por omisión CNM_PRUEBA_PG)\n"
    "  --sin-pg            no mide PostgreSQL aunque CNM_PRUEBA_PG esté definida\n"
    "  --rehacer           vuelve a crear las bases aunque existan\n"
    "  --markdown          termina con una tabla Markdown de las figuras\n"
    "Salida: 0 todas las corridas funcionan y se cumplen las metas; 1 alguna meta no se cumple;\n"
    "2 alguna corrida falla o la línea de órdenes es inválida.\n";

// Turns a size such as «100k», « 4M » or «250000» into a number of movements. Only whole numbers
// pass: «1.5m», «k», an empty text, zero and negatives all give nullopt, and the caller words the
// error.
std::optional<qint64> leerTamano(QString t)
{
    t = t.trimmed().toLower();
    qint64 factor = 1;
    if (t.endsWith(u'k'))
        factor = 1000;
    else if (t.endsWith(u'm'))
        factor = 1000000;
    if (factor != 1)
        t.chop(1);
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // The limit is divided by the factor instead of multiplying n first, so a huge n is refused
    // before it can overflow. With «100m» the limit is 100000000 / 1000000 = 100 and 100 passes;
    // «101m» does not.
    if (!ok || n <= 0 || n > 100000000 / factor)
        return std::nullopt;
    return n * factor;
}

// Reads the arguments from index 1, as index 0 is the program. Any error goes out through Fallar,
// which main catches to print the usage. Flags whose effect must not depend on their position are
// only noted in the loop and applied after it.
TOpciones leerOpciones(const QStringList &pArgumentos)
{
    TOpciones o;
    // The environment gives the starting value and --pg replaces it. Trimming makes a variable
    // holding only blanks the same as one that is not set.
    o.Pg = qEnvironmentVariable("CNM_PRUEBA_PG").trimmed();
    bool con4m = false;
    bool sinPg = false;
    for (qsizetype i = 1; i < pArgumentos.size(); ++i) {
        const QString &x = pArgumentos[i];
        // Takes the argument after the option and moves i on to it, through the capture by
        // reference, so the loop does not read the value as an option. It does not look at the
        // text: in «--carpeta --4m» the folder is «--4m».
        auto valor = [&]() -> QString {
            if (i + 1 >= pArgumentos.size())
                Fallar(QStringLiteral("Falta el valor de %1.").arg(x));
            return pArgumentos[++i];
        };
        // Help leaves at once, so arguments after it are never checked, while a wrong one before
        // it has already failed.
        if (x == u"--ayuda" || x == u"-h" || x == u"--help") {
            std::fputs(Uso, stdout);
            std::exit(0);
        } else if (x == u"--tamanos") {
            // The list replaces the default sizes instead of adding to them, and with several
            // --tamanos the last one holds.
            o.Tamanos.clear();
            // Empty parts are skipped, so «100k,,1m» is two sizes. A list of commas alone leaves
            // none, which the check after the loop refuses.
            for (const QString &t : valor().split(u',', Qt::SkipEmptyParts)) {
                const auto n = leerTamano(t);
                if (!n)
                    Fallar(QStringLiteral("Tamaño inválido: «%1» (un número de movimientos hasta 100m, con k o m si se quiere).").arg(t));
                o.Tamanos.push_back(*n);
            }
            if (o.Tamanos.empty())
                Fallar(QStringLiteral("--tamanos no tiene ningún tamaño."));
        } else if (x == u"--4m") {
            con4m = true;
        } else if (x == u"--repeticiones") {
            bool ok = false;
            o.Repeticiones = valor().toInt(&ok);
            if (!ok || o.Repeticiones < 1 || o.Repeticiones > 100)
                Fallar(QStringLiteral("--repeticiones va de 1 a 100."));
        } else if (x == u"--senal") {
            bool ok = false;
            o.Senal = valor().toDouble(&ok);
            if (!ok || o.Senal < 0 || o.Senal > 600)
                Fallar(QStringLiteral("--senal va de 0 a 600 segundos."));
        } else if (x == u"--senal-actual") {
            bool ok = false;
            o.SenalActual = valor().toDouble(&ok);
            if (!ok || o.SenalActual < 0 || o.SenalActual > 600)
                Fallar(QStringLiteral("--senal-actual va de 0 a 600 segundos."));
        } else if (x == u"--carpeta") {
            o.Carpeta = valor();
        } else if (x == u"--pg") {
            o.Pg = valor().trimmed();
            // An empty Pg means that PostgreSQL is not measured, so a blank value given on purpose
            // is an error and not a silent skip.
            if (o.Pg.isEmpty())
                Fallar(QStringLiteral("--pg necesita una cadena de conexión."));
        } else if (x == u"--sin-pg") {
            sinPg = true;
        } else if (x == u"--rehacer") {
            o.Rehacer = true;
        } else if (x == u"--markdown") {
            o.Markdown = true;
        } else {
            Fallar(QStringLiteral("Opción desconocida: %1").arg(x));
        }
    }
    // Added after the loop because --tamanos clears the list: «--4m --tamanos 100k» and «--tamanos
    // 100k --4m» both give 100k and 4m.
    if (con4m)
        o.Tamanos.push_back(4000000);
    // Ascending order without repeats, since each size is the key of its files and of its line
    // count in main. «1m,1000000,100k» becomes 100000, 1000000.
    std::sort(o.Tamanos.begin(), o.Tamanos.end());
    o.Tamanos.erase(std::unique(o.Tamanos.begin(), o.Tamanos.end()), o.Tamanos.end());
    // --sin-pg wins over both the environment and --pg, wherever it stands on the command line.
    if (sinPg)
        o.Pg.clear();
    return o;
}

// Each target pairs sizes with limits and ends with the text shown for it. The flag in the middle
// is true only for MetaMemoria, the one whose text reads «<» and not «≤». Text and limits are
// separate, so they have to be changed together.
const TMeta MetaBA{{{100000, 1.25}, {1000000, 1.10}, {4000000, 1.10}}, false, QStringLiteral("≤ 1.25 a 100k; ≤ 1.10 a 1M y 4M")};
const TMeta MetaGB{{{1000000, 1.10}, {4000000, 1.10}}, false, QStringLiteral("≤ 1.10 a 1M y 4M")};
const TMeta MetaBC{{{1000000, 0.45}}, false, QStringLiteral("≤ 0.45 a 1M")};
const TMeta MetaMemoria{{{4000000, 50}}, true, QStringLiteral("< 50 a 4M")};
const TMeta MetaPrimeraSalida{{{1000000, 0.3}, {4000000, 0.3}}, false, QStringLiteral("≤ 0.3 a 1M y 4M")};
const TMeta MetaParada{{{4000000, 0.3}}, false, QStringLiteral("≤ 0.3 a 4M, salida 3, plano anterior intacto")};

// Every run exports the same date again: with --reexportar each one does the same work, the
// register's look-up and its row included, and none is refused.
QStringList argumentosGenerar(const QString &pStBd, const QString &pStArchivo)
{
    // The first element is the program itself and the rest are its arguments. pStBd is either the
    // path of a SQLite database or, from medirTamanoPg, a libpq connection string.
    return {QStringLiteral(CNM_CNMPNCOR), QStringLiteral("generar"), QStringLiteral("--bd"), pStBd, QStringLiteral("--fecha"),
            QString::fromLatin1(FechaForma), QStringLiteral("--contabilidad"), QStringLiteral("7"), QStringLiteral("--archivo"), pStArchivo,
            QStringLiteral("--reexportar")};
}

QStringList argumentosVistaPrevia(const QString &pStBd)
{
    return {QStringLiteral(CNM_CNMPNCOR), QStringLiteral("generar"), QStringLiteral("--vista-previa"), QStringLiteral("--bd"), pStBd,
            QStringLiteral("--fecha"), QString::fromLatin1(FechaForma), QStringLiteral("--contabilidad"), QStringLiteral("7")};
}

/// Empty when a preview is one to time: exit 0 or 1, a header, one line per grouped line and the
/// summary with its count, and no flat file at pStPlano; otherwise what went wrong.
QString fallaDeVistaPrevia(const TCorrida &c, const QString &pStListado, const QString &pStPlano, qint64 pInLineas)
{
    if (c.Estado != 0 && c.Estado != 1)
        return QStringLiteral("cnmpncor generar --vista-previa %1:\n%2").arg(c.ComoTermino(), c.Cola());
    if (QFileInfo::exists(pStPlano))
        return QStringLiteral("la vista previa dejó un plano en %1").arg(pStPlano);
    QFile f(pStListado);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("no se puede leer %1").arg(pStListado);
    // The listing is read whole and searched as bytes, so the Spanish texts below must match the
    // program's output byte for byte, accents included.
    const QByteArray todo = f.readAll();
    // The header and the lines, before the summary.
    const qsizetype resumen = todo.indexOf("Vista previa del plano: no se escribió nada.\n");
    // Counts line ends before the summary. For 3 grouped lines there must be 4: the header and the
    // three lines. Without the summary the count is -1, which can never equal pInLineas + 1, so a
    // cut listing is refused by the same comparison.
    const qint64 renglones = resumen < 0 ? -1 : QByteArrayView(todo).first(resumen).count('\n');
    // The line end is part of the text searched for, so a count of 12 is not found inside «Líneas
    // mostradas: 120».
    const QByteArray cuenta = "Líneas mostradas: " + QByteArray::number(pInLineas) + '\n';
    if (renglones != pInLineas + 1 || !todo.contains(cuenta) || !todo.contains("Débitos y créditos"))
        return QStringLiteral("la vista previa mostró %1 renglones antes del resumen en lugar de %2").arg(renglones).arg(pInLineas + 1);
    return {};
}

/// Empty when a run of `generar` is one to time: exit 0 or 1 (random data need not balance) and
/// the expected lines; otherwise what went wrong.
QString fallaDeGenerar(const TCorrida &c, const QString &pStPlano, qint64 pInLineas)
{
    if (c.Estado != 0 && c.Estado != 1)
        return QStringLiteral("cnmpncor generar %1:\n%2").arg(c.ComoTermino(), c.Cola());
    // The exit status alone does not make a run valid: the flat file must also pass RevisarPlano
    // with the line count that the bare query gave.
    if (const QString p = RevisarPlano(pStPlano, pInLineas); !p.isEmpty())
        return QStringLiteral("cnmpncor generar salió con %1, pero %2").arg(c.Estado).arg(p);
    return {};
}

/// What was wrong with a stopped run; empty when it is one the target takes.
QStringList fallasDeParada(const TCorrida &c, bool pBoIntacto)
{
    // The two checks are independent, so a run can bring two faults. An early end is told instead
    // of the wrong status, because a run that was never interrupted has no reason to leave with 3.
    QStringList mal;
    if (c.TerminoAntes)
        mal << QStringLiteral("terminó antes de la señal (%1)").arg(c.ComoTermino());
    else if (c.Estado != 3)
        mal << QStringLiteral("%1 en lugar de 3").arg(c.ComoTermino());
    if (!pBoIntacto)
        mal << QStringLiteral("el plano anterior cambió");
    return mal;
}

// The bare query runs in a process of its own: the generator's process settings
// (TAjustesSqlite::Proceso) hold for every connection of a process, so A and C cannot share one.
// The child times itself, from open to the last row, and writes "seconds rows control".
const char *const OrdenConsulta = "--consulta-sola";

// The child's side of consultaEnHijo. Its stdout carries only the three fields the parent splits;
// an error goes to stderr with exit status 2, and the parent puts that text in its own message.
int consultaSola(const QString &pStRuta, bool pBoAjustes)
{
    try {
        // The process settings go in before the measurement opens the database. If they do not
        // take hold the child fails, so figure A is never a time taken with other settings than
        // the generator's.
        if (pBoAjustes && !TAjustesSqlite::Proceso())
            Fallar(QStringLiteral("Los ajustes de proceso de SQLite no se aplican."));
        TLectura l;
        const double s = MedirConsultaSqlite(pStRuta, pBoAjustes, l);
        std::printf("%.9f %lld %llu\n", s, static_cast<long long>(l.Filas), static_cast<unsigned long long>(l.Control));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

// Runs this same program again with OrdenConsulta as its first argument and returns the seconds
// the child measured, so the start of the process is not part of the figure. pLectura gets the
// rows and the control value; any failure throws.
double consultaEnHijo(const QString &pStRuta, bool pBoAjustes, TLectura &pLectura)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QString::fromLatin1(OrdenConsulta), pStRuta, pBoAjustes ? QStringLiteral("ajustes") : QStringLiteral("defecto")});
    // LimiteCorrida is in seconds and QProcess waits in milliseconds. After the kill, the second
    // wait lets the child really end before the exception destroys p.
    if (!p.waitForFinished(int(LimiteCorrida * 1000))) {
        p.kill();
        p.waitForFinished();
        Fallar(QStringLiteral("La consulta sola sobre %1 no terminó.").arg(pStRuta));
    }
    const QStringList partes = QString::fromLatin1(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    // The flags start false and are set only after a normal exit with status 0 and exactly three
    // fields. One check below therefore covers a crash, an error status, missing output and a
    // number that does not parse.
    bool ok[3] = {};
    double s = 0;
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && partes.size() == 3) {
        s = partes[0].toDouble(&ok[0]);
        pLectura.Filas = partes[1].toLongLong(&ok[1]);
        // The last field still carries the line end that the child prints, hence the trim.
        pLectura.Control = partes[2].trimmed().toULongLong(&ok[2]);
    }
    if (!ok[0] || !ok[1] || !ok[2])
        Fallar(QStringLiteral("La consulta sola sobre %1 falla: %2").arg(pStRuta, QString::fromUtf8(p.readAllStandardError()).trimmed()));
    return s;
}

/// The stopped runs of one database: a Ctrl-C while the movements are grouped.
struct TParadas
{
    QString Esquema;
    double Senal = 0;
    TSerie E;
    std::vector<QStringList> Fallas; // per stopped run, what was wrong with it
    QStringList Como;                // per stopped run, how it ended and where the signal found it
};

TParadas paradas(const QString &pStEsquema)
{
    TParadas p;
    p.Esquema = pStEsquema;
    return p;
}

// What medir collects for one size and informar prints. The series hold seconds, one value per
// accepted run. FallaB and FallaG keep the first failure of their figure, and once one is set that
// figure is not run again.
struct TMedidas
{
    TSerie A, B, C, D, G;
    QString FallaG;
    // The highest peak among the accepted timed runs, not a median: one run that goes over the
    // limit is enough to miss the target.
    double PicoMB = 0;
    qint64 Lineas = -1;
    // The distinct exit statuses of the accepted runs, in the order they appeared: «0», «1» or
    // both.
    QStringList EstadosB;
    QString FallaB;
    // On the first schema the grouping is a sort of seconds, on the current one a few tenths.
    TParadas EPrimera = paradas(QStringLiteral("primer esquema")), EActual = paradas(QStringLiteral("esquema actual"));
};

struct TRutas
{
    QString Actual, Primera, Plano, Anterior;

    // The number of movements is part of each name, so databases of several sizes live in one
    // folder and are found again by the next run. For n = 1000000 the current schema is in
    // bench-1000000.db.
    TRutas(const QString &pStCarpeta, qint64 n)
    {
        const QDir d(pStCarpeta);
        Actual = d.filePath(QStringLiteral("bench-%1.db").arg(n));
        Primera = d.filePath(QStringLiteral("bench-%1-primer-esquema.db").arg(n));
        Plano = d.filePath(QStringLiteral("plano-%1.txt").arg(n));
        Anterior = d.filePath(QStringLiteral("plano-anterior-%1.txt").arg(n));
    }
};

// The runs of one size, A B C (E) A B C (E) ..., after an untimed one of each that leaves the
// files in the page cache and tells the number of lines.
TMedidas medir(const TOpciones &o, qint64 n, const TRutas &rutas)
{
    // Stopped runs are made only at the sizes where MetaParada has a limit, which is 4M. At the
    // others both TParadas stay empty and informar skips them.
    const bool conParada = MetaParada.En(n).has_value();
    TMedidas m;
    TLectura la, lc;
    consultaEnHijo(rutas.Actual, true, la);
    consultaEnHijo(rutas.Primera, false, lc);
    // Both databases must hold the same movements or the ratio B/C would compare different work.
    // The control value catches equal counts with different content. A mismatch throws, and the
    // whole size ends without figures.
    if (la.Filas != lc.Filas || la.Control != lc.Control)
        Fallar(QStringLiteral("La consulta no da lo mismo en las dos bases (%1 y %2 líneas).").arg(la.Filas).arg(lc.Filas));
    m.Lineas = la.Filas;
    // This untimed run is checked like the others. If it fails, FallaB is already set and the loop
    // makes no B run, while A and C are still measured.
    m.FallaB = fallaDeGenerar(Correr(argumentosGenerar(rutas.Actual, rutas.Plano)), rutas.Plano, m.Lineas);
    std::printf("%s líneas agrupadas; %d repeticiones intercaladas (A B C%s) ...\n", qPrintable(Miles(m.Lineas)), o.Repeticiones,
                conParada ? " E" : "");
    std::fflush(stdout);

    // What the stopped run finds: two lines that no run writes.
    const QByteArray previo = QByteArray(511, 'P') + "\r\n" + QByteArray(511, 'Q') + "\r\n";
    // Interleaving spreads a slow spell of the machine over all the figures instead of loading it
    // on one, which matters because the targets are ratios between them.
    for (int r = 0; r < o.Repeticiones; ++r) {
        TLectura l;
        m.A.Valores.push_back(consultaEnHijo(rutas.Actual, true, l));
        if (m.FallaB.isEmpty()) {
            const TCorrida c = Correr(argumentosGenerar(rutas.Actual, rutas.Plano));
            m.FallaB = fallaDeGenerar(c, rutas.Plano, m.Lineas);
            if (m.FallaB.isEmpty()) {
                m.B.Valores.push_back(c.Segundos);
                // A negative value means the run wrote nothing on its terminal. It is left out of
                // D, so D can be shorter than B; informar reads the difference as silent runs.
                if (c.PrimeraSalida >= 0)
                    m.D.Valores.push_back(c.PrimeraSalida);
                m.PicoMB = std::max(m.PicoMB, c.PicoMB);
                if (!m.EstadosB.contains(QString::number(c.Estado)))
                    m.EstadosB << QString::number(c.Estado);
            }
        }
        // The preview runs only where MetaGB has a limit, 1M and 4M. informar asks the same
        // question before it reads G, so the two conditions have to stay alike or it would take
        // the median of an empty series.
        if (m.FallaG.isEmpty() && MetaGB.En(n)) {
            const QString plano = rutas.Plano + QStringLiteral(".previa");
            const QString listado = rutas.Plano + QStringLiteral(".listado");
            QFile::remove(plano);
            const TCorrida c = Correr(argumentosVistaPrevia(rutas.Actual), -1, {}, {}, listado);
            m.FallaG = fallaDeVistaPrevia(c, listado, plano, m.Lineas);
            if (m.FallaG.isEmpty())
                m.G.Valores.push_back(c.Segundos);
            QFile::remove(listado);
        }
        m.C.Valores.push_back(consultaEnHijo(rutas.Primera, false, l));
        if (conParada) {
            // One stopped run: it puts the known flat file in place, starts generar on the same
            // path, lets Correr send the signal, and notes the time, the faults and how the run
            // ended. pMarca is the screen text to wait for; empty means that time alone decides.
            const auto parar = [&](const QString &pStBase, double pSenal, const QByteArray &pMarca, TParadas &e) {
                e.Senal = pSenal;
                // Written anew before each stop, so a run that did replace the file does not spoil
                // the next check.
                QFile f(rutas.Anterior);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(previo) != previo.size() || !f.flush())
                    Fallar(QStringLiteral("No se puede escribir %1").arg(rutas.Anterior));
                f.close();
                // Taken after the file is closed and compared once the run has ended: the stop
                // passes only if the file there is still the one from before.
                const QByteArray antes = Huella(rutas.Anterior);
                const TCorrida c = Correr(argumentosGenerar(pStBase, rutas.Anterior), pSenal, {}, pMarca);
                if (c.DesdeSenal >= 0)
                    e.E.Valores.push_back(c.DesdeSenal);
                e.Fallas.push_back(fallasDeParada(c, Huella(rutas.Anterior) == antes));
                if (c.TerminoAntes)
                    e.Como << QStringLiteral("%1 a los %2 s, antes de la señal").arg(c.ComoTermino()).arg(c.Segundos, 0, 'f', 3);
                else
                    e.Como << QStringLiteral("%1 a los %2 s de la señal, que llegó con «%3» en pantalla")
                                  .arg(c.ComoTermino())
                                  .arg(c.DesdeSenal, 0, 'f', 3)
                                  .arg(c.PantallaAlSenal.left(100));
            };
            parar(rutas.Primera, o.Senal, {}, m.EPrimera);
            // Its grouping lasts a few tenths: the signal goes once the window shows it.
            parar(rutas.Actual, o.SenalActual, QByteArrayLiteral("Agrupando movimientos"), m.EActual);
        }
        std::printf("  repetición %d de %d\n", r + 1, o.Repeticiones);
        std::fflush(stdout);
    }
    return m;
}

// Turns the series into figures and compares them with the targets. When B failed, everything
// derived from it (the ratios, G, the memory and D) is left out and only the failure is told; A,
// C, E and F are reported all the same.
void informar(qint64 n, const TMedidas &m, const TInsercion &fPrimera, const TInsercion &fActual, TInforme &inf)
{
    inf.Figura(n, QStringLiteral("Líneas agrupadas"), Miles(m.Lineas));
    inf.Figura(n, QStringLiteral("A consulta sola, ajustes del generador (s)"), Segundos(m.A));
    inf.Figura(n, QStringLiteral("C consulta sola, primer esquema (s)"), Segundos(m.C));
    if (!m.FallaB.isEmpty()) {
        inf.Falla(n, QStringLiteral("B cnmpncor generar (s)"), m.FallaB);
    } else {
        inf.Figura(n, QStringLiteral("B cnmpncor generar (s)"), Segundos(m.B));
        std::printf("   (salida %s; %s líneas de 511 bytes + CR LF en cada corrida)\n", qPrintable(m.EstadosB.join(u',')),
                    qPrintable(Miles(m.Lineas)));
        // An empty FallaB means every repetition added a value to B, and there is at least one
        // repetition, so the medians exist. With medians of 2.2 s for B and 2.0 s for A the ratio
        // is 1.100, the edge of what 1M allows.
        const double ba = m.B.Mediana() / m.A.Mediana();
        inf.Figura(n, QStringLiteral("Razón B/A"), QString::number(ba, 'f', 3), &MetaBA, MetaBA.En(n) && MetaBA.Cumple(n, ba));
        if (MetaGB.En(n)) {
            if (!m.FallaG.isEmpty()) {
                inf.Falla(n, QStringLiteral("G cnmpncor generar --vista-previa, salida a un archivo (s)"), m.FallaG);
            } else {
                inf.Figura(n, QStringLiteral("G cnmpncor generar --vista-previa, salida a un archivo (s)"), Segundos(m.G));
                const double gb = m.G.Mediana() / m.B.Mediana();
                inf.Figura(n, QStringLiteral("Razón G/B"), QString::number(gb, 'f', 3), &MetaGB, MetaGB.Cumple(n, gb));
            }
        }
        const double bc = m.B.Mediana() / m.C.Mediana();
        inf.Figura(n, QStringLiteral("Razón B/C"), QString::number(bc, 'f', 3), &MetaBC, MetaBC.En(n) && MetaBC.Cumple(n, bc));
        inf.Figura(n, QStringLiteral("Memoria pico de B (MB)"), QString::number(m.PicoMB, 'f', 1), &MetaMemoria,
                   MetaMemoria.En(n) && MetaMemoria.Cumple(n, m.PicoMB));
        // A run that wrote nothing on its terminal showed no progress: the target is not met. As for
        // the stop, every run counts: the user waits for the slowest one too.
        const qsizetype mudas = qsizetype(m.B.Valores.size() - m.D.Valores.size());
        QString d = SegundosConMaximo(m.D);
        if (mudas > 0)
            d += QStringLiteral("; %1 de %2 corridas no escribieron nada").arg(mudas).arg(m.B.Valores.size());
        inf.Figura(n, QStringLiteral("D primera salida de B (s)"), d, &MetaPrimeraSalida,
                   mudas == 0 && MetaPrimeraSalida.En(n) && MetaPrimeraSalida.Cumple(n, m.D.Maximo()));
    }
    for (const TParadas *e : {&m.EPrimera, &m.EActual}) {
        if (e->Fallas.empty())
            continue;
        // The same fault in several runs is told once, with how many runs had it.
        std::map<QString, int> fallas;
        // A run with two faults counts once under each, so the counts can add up to more than the
        // number of runs. Two early ends in 5 runs read «2 de 5 corridas: ...», and the map puts
        // the texts in alphabetical order.
        for (const QStringList &f : e->Fallas)
            for (const QString &motivo : f)
                ++fallas[motivo];
        QStringList dichas;
        for (const auto &[motivo, veces] : fallas)
            dichas << QStringLiteral("%1 de %2 corridas: %3").arg(veces).arg(e->Fallas.size()).arg(motivo);
        // Every run counts, the slowest too: a stop that is late once is late.
        const bool aTiempo = e->E.Valores.size() == e->Fallas.size() && MetaParada.Cumple(n, e->E.Maximo());
        QString texto = SegundosConMaximo(e->E);
        texto += dichas.isEmpty() ? QStringLiteral("; salida 3 y plano anterior intacto") : QStringLiteral("; ") + dichas.join(QStringLiteral("; "));
        // The first schema is told by the moment of its signal, «al 1.0 s» by default; the current
        // one by what the screen showed, as its signal waits for that text.
        const QString cuando = e == &m.EActual ? QStringLiteral("al agrupar") : QStringLiteral("al %1 s").arg(e->Senal, 0, 'f', 1);
        inf.Figura(n, QStringLiteral("E de Ctrl-C (%1, %2) a la salida (s)").arg(cuando, e->Esquema), texto,
                   &MetaParada, dichas.isEmpty() && aTiempo);
        for (qsizetype i = 0; i < e->Como.size(); ++i)
            std::printf("   corrida %lld: %s\n", static_cast<long long>(i + 1), qPrintable(e->Como[i]));
    }
    // F is only informative and has no target. Sizes are in millions of bytes, so 250000000 bytes
    // read 250.0 MB.
    inf.Figura(n, QStringLiteral("F inserción, primer esquema / actual (s)"),
               QStringLiteral("%1 / %2").arg(fPrimera.Segundos, 0, 'f', 1).arg(fActual.Segundos, 0, 'f', 1));
    inf.Figura(n, QStringLiteral("F tamaño de la base, primer esquema / actual (MB)"),
               QStringLiteral("%1 / %2").arg(double(fPrimera.Bytes) / 1e6, 0, 'f', 1).arg(double(fActual.Bytes) / 1e6, 0, 'f', 1));
}

/// Returns the number of grouped lines.
// SQLite's flat file of size n, kept for PostgreSQL's to be compared with.
QString planoSqlite(const TOpciones &o, qint64 n) { return QDir(o.Carpeta).filePath(QStringLiteral("plano-sqlite-%1.txt").arg(n)); }

// A file that cannot be opened gives the same empty result as an empty one. medirTamanoPg relies
// on this: with nothing to compare, it leaves the comparison out.
QByteArray contenidoDe(const QString &pStRuta)
{
    QFile f(pStRuta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Prepares both databases of one size, measures, reports and tidies the folder. The count it
// returns is what main hands to medirTamanoPg to check the other engine. An exception leaves
// before the tidying.
qint64 medirTamano(const TOpciones &o, qint64 n, TInforme &inf)
{
    std::printf("\n== %s movimientos ==\n", qPrintable(Miles(n)));
    const TRutas rutas(o.Carpeta, n);
    const TInsercion fPrimera = PrepararBaseSqlite(rutas.Primera, n, true, o.Rehacer);
    const TInsercion fActual = PrepararBaseSqlite(rutas.Actual, n, false, o.Rehacer);
    if (!fPrimera.Aviso.isEmpty())
        std::printf("Aviso: la línea base no puede quitar de NM_NCMOV lo que le impone el esquema actual: %s\n", qPrintable(fPrimera.Aviso));
    const TMedidas m = medir(o, n, rutas);
    informar(n, m, fPrimera, fActual, inf);
    // The outputs go (SQLite's file once PostgreSQL's is compared with it); the databases stay for the next run.
    QFile::remove(planoSqlite(o, n));
    QFile::rename(rutas.Plano, planoSqlite(o, n));
    QFile::remove(rutas.Anterior);
    std::fflush(stdout);
    return m.Lineas;
}

// Whether the batch takes a PostgreSQL connection in --bd: its help says so.
bool generarAceptaPg()
{
    // Looks for the word «PostgreSQL», in any case, in both output streams, since help may go to
    // either. No answer in 30 seconds counts as no, and then only the bare query is measured on
    // PostgreSQL.
    QProcess p;
    p.start(QStringLiteral(CNM_CNMPNCOR), {QStringLiteral("generar"), QStringLiteral("--ayuda")});
    if (!p.waitForFinished(30000))
        return false;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive);
}

// The counterpart of medirTamano for PostgreSQL. The bare query runs in this process through libpq
// and generar runs as a child. pLineasSqlite is empty when SQLite gave no result for this size,
// and then the counts are not compared.
void medirTamanoPg(const TOpciones &o, qint64 n, std::optional<qint64> pLineasSqlite, bool pBoConGenerar, TInforme &inf)
{
    std::printf("\n== PostgreSQL, %s movimientos ==\n", qPrintable(Miles(n)));
    const double insercion = PrepararPg(o.Pg, n, o.Rehacer);
    const QString plano = QDir(o.Carpeta).filePath(QStringLiteral("plano-pg-%1.txt").arg(n));
    // generar's connection reaches the schema as ours does, without a change to the connection string.
    const QByteArrayList entorno{"PGOPTIONS=-c search_path=" + EsquemaPg(n).toUtf8()};
    TLectura l;
    // The first query is not timed; it gives the line count that each flat file is checked
    // against.
    MedirConsultaPg(o.Pg, n, l);
    if (pLineasSqlite && l.Filas != *pLineasSqlite)
        Fallar(QStringLiteral("La consulta da %1 líneas en PostgreSQL y %2 en SQLite.").arg(l.Filas).arg(*pLineasSqlite));
    QString falla;
    if (pBoConGenerar)
        falla = fallaDeGenerar(Correr(argumentosGenerar(o.Pg, plano), -1, entorno), plano, l.Filas);
    // The same movements give the same file on either engine.
    const QByteArray deSqlite = contenidoDe(planoSqlite(o, n));
    // The SQLite file is already in memory, so it can go before the comparison, which then leaves
    // nothing behind whatever its result.
    QFile::remove(planoSqlite(o, n));
    // The byte comparison is made once, on the untimed run; the timed ones are checked by status
    // and line count. A difference counts as a failure of generar, so no timed run follows.
    if (falla.isEmpty() && pBoConGenerar && !deSqlite.isEmpty() && contenidoDe(plano) != deSqlite)
        falla = QStringLiteral("el plano de PostgreSQL no es el de SQLite en proceso");
    TSerie a, b;
    double pico = 0;
    for (int r = 0; r < o.Repeticiones; ++r) {
        a.Valores.push_back(MedirConsultaPg(o.Pg, n, l));
        if (pBoConGenerar && falla.isEmpty()) {
            const TCorrida c = Correr(argumentosGenerar(o.Pg, plano), -1, entorno);
            falla = fallaDeGenerar(c, plano, l.Filas);
            if (falla.isEmpty()) {
                b.Valores.push_back(c.Segundos);
                pico = std::max(pico, c.PicoMB);
            }
        }
    }
    QFile::remove(plano);
    inf.Figura(n, QStringLiteral("PostgreSQL: consulta sola, libpq (s)"), Segundos(a));
    inf.Figura(n, QStringLiteral("PostgreSQL: inserción (s)"), QString::number(insercion, 'f', 1));
    // Three outcomes: a batch that does not take PostgreSQL is noted as a plain figure and not as
    // a failure, a failed run is reported as such, and only good runs give times. None of these
    // figures carries a target.
    if (!pBoConGenerar) {
        inf.Figura(n, QStringLiteral("PostgreSQL: cnmpncor generar (s)"), QStringLiteral("no acepta PostgreSQL"));
    } else if (!falla.isEmpty()) {
        inf.Falla(n, QStringLiteral("PostgreSQL: cnmpncor generar (s)"), falla);
    } else {
        inf.Figura(n, QStringLiteral("PostgreSQL: cnmpncor generar (s)"), Segundos(b));
        inf.Figura(n, QStringLiteral("PostgreSQL: razón B/A"), QString::number(b.Mediana() / a.Mediana(), 'f', 3));
        inf.Figura(n, QStringLiteral("PostgreSQL: memoria pico de B (MB)"), QString::number(pico, 'f', 1));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], OrdenConsulta) == 0)
        return consultaSola(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "ajustes") == 0);
    QCoreApplication app(argc, argv);
    TOpciones o;
    try {
        o = leerOpciones(app.arguments());
        if (o.Carpeta.isEmpty())
            o.Carpeta = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("datos"));
        if (!QDir().mkpath(o.Carpeta))
            Fallar(QStringLiteral("No se puede crear la carpeta %1").arg(o.Carpeta));
    } catch (const TFalla &e) {
        std::fprintf(stderr, "%s\n\n%s", e.what(), Uso);
        return 2;
    }
    std::printf("SQLite %s; %s; carpeta %s\n", sqlite3_libversion(), CNM_CNMPNCOR, qPrintable(o.Carpeta));
    const QStringList ajustes = TAjustesSqlite::Lectura();
    std::printf("Ajustes de lectura del generador: %s\n", ajustes.isEmpty() ? "ninguno" : qPrintable(ajustes.join(QStringLiteral("; "))));

    TInforme inf;
    std::map<qint64, qint64> lineas;
    for (qint64 n : o.Tamanos) {
        try {
            // The right side is evaluated before lineas[n] creates its entry, so a size that
            // throws leaves no entry in the map. The PostgreSQL loop then finds none and passes
            // nullopt.
            lineas[n] = medirTamano(o, n, inf);
        } catch (const std::exception &e) {
            // The failure is recorded and the loop goes on, so one size that fails does not cost
            // the others their figures.
            inf.Fallo();
            std::printf("FALLA a %s movimientos, sin resultado: %s\n", qPrintable(Miles(n)), e.what());
        }
    }
    if (o.Pg.isEmpty()) {
        std::printf("\nSin PostgreSQL: ni CNM_PRUEBA_PG ni --pg dan un servidor.\n");
    } else {
        // Asked once for all the sizes, because the answer depends on the program and not on the
        // data.
        const bool conGenerar = generarAceptaPg();
        if (!conGenerar)
            std::printf("\nAviso: «cnmpncor generar --ayuda» no menciona PostgreSQL; en PostgreSQL se mide solo la consulta.\n");
        for (qint64 n : o.Tamanos) {
            try {
                const auto it = lineas.find(n);
                medirTamanoPg(o, n, it == lineas.end() ? std::nullopt : std::optional<qint64>(it->second), conGenerar, inf);
            } catch (const std::exception &e) {
                inf.Fallo();
                std::printf("FALLA en PostgreSQL a %s movimientos, sin resultado: %s\n", qPrintable(Miles(n)), e.what());
            }
        }
    }
    if (o.Markdown)
        std::printf("\n%s", qPrintable(inf.Markdown(o.Tamanos)));
    // The same value picks the closing sentence and becomes the exit status, so the two cannot
    // disagree.
    const int estado = inf.Estado();
    std::printf("\n%s\n", estado == 0   ? "Todas las corridas funcionan y se cumplen todas las metas."
                        : estado == 1 ? "Todas las corridas funcionan; alguna meta NO CUMPLE."
                                      : "Alguna corrida FALLA: sus figuras no se informan.");
    return estado;
}
