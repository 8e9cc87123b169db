/*
 * Runs the program's bd command as a separate process and checks its exit status, its messages and
 * the files it leaves behind. Cnmpncor adds the subcommand and hands over to Ejecutar, which
 * collects the result; Contar, Contenido and Archivos then inspect the disk independently of the
 * program. The expected statuses are 0 for success, 1 when revisar finds problems and 2 when the
 * request is refused. The BdArchivo tests call TBdArchivo::Crear directly, because they need a
 * filling function that fails or records its call. Each test or case works in a temporary folder
 * of its own, so leftover files can be detected by listing it.
 */
#include "bdprueba.h"

#include "db/bdarchivo.h"
#include "db/bdesquema.h"
#include "db/demo/bddemo.h"
#include "db/ebdarchivoexistente.h"
#include "platform/core/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

struct TResultado
{
    // -1 means the program did not end normally, and matches none of the statuses the tests
    // expect.
    int estado = -1;
    QString salida;
    QString errores;
};

TResultado Ejecutar(const QString &pPrograma, const QStringList &pArgumentos)
{
    QProcess p;
    p.start(pPrograma, pArgumentos);
    // The wait also returns false when the program could not be started. It is an EXPECT because
    // ASSERT cannot be used in a function that returns a value; the test is marked as failed and
    // goes on.
    EXPECT_TRUE(p.waitForFinished(60000)) << pPrograma.toStdString();
    TResultado r;
    // exitCode() means nothing after a crash, so it is used only for a normal exit.
    r.estado = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.salida = QString::fromUtf8(p.readAllStandardOutput());
    r.errores = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TResultado Cnmpncor(const QStringList &pArgumentos)
{
    // CNM_CNMPNCOR has to be defined by the build as a string literal, as QStringLiteral requires.
    return Ejecutar(QStringLiteral(CNM_CNMPNCOR), QStringList{QStringLiteral("bd")} + pArgumentos);
}

// A file that cannot be read gives the same empty result as an empty file, so the tests compare it
// with contents that are not empty.
QByteArray Contenido(const QString &pRuta)
{
    QFile f(pRuta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the file or truncates the old one, and closes it on return, so a process started
// afterwards sees the whole content. The ASSERT leaves only this function, not the test that
// called it.
void Escribir(const QString &pRuta, const QByteArray &pContenido)
{
    QFile f(pRuta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pContenido);
}

// Hidden files are listed too, so a temporary file whose name starts with a dot is noticed.
// Sorting by name makes the list comparable with a fixed one.
QStringList Archivos(const QTemporaryDir &pCarpeta)
{
    return QDir(pCarpeta.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Returns -1 when the file cannot be opened or the query fails, so a missing table is not mistaken
// for an empty one. pTabla is pasted into the query and may carry a condition, as in "NM_NCMOV
// WHERE COD_EMPR = 1".
int Contar(const QString &pRuta, const QString &pTabla)
{
    const QString nombre = QStringLiteral("cuenta_ordenbd");
    int n = -1;
    {
        // The inner block destroys the query and the connection object before removeDatabase,
        // which Qt requires to be called with neither in use.
        QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
        bd.setDatabaseName(pRuta);
        // Read-only mode keeps the count from creating the file when it does not exist.
        bd.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (bd.open()) {
            QSqlQuery q(bd);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(pTabla)) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(nombre);
    return n;
}

TEST(OrdenBd, DemoCreaTodasLasTablasParaElShell)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // The point is that the SQLite shell itself can read the file, so without that program the
    // test is skipped rather than failed.
    if (sqlite3.isEmpty())
        GTEST_SKIP() << "falta el programa sqlite3";
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("demo.db"));
    const TResultado r = Cnmpncor({QStringLiteral("demo"), QStringLiteral("--bd"), ruta});
    ASSERT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.contains(ruta)) << r.salida.toStdString();
    // The database must be the only file left, with no journal or temporary copy beside it.
    EXPECT_EQ(Archivos(carpeta), QStringList({QStringLiteral("demo.db")}));

    const TResultado tablas = Ejecutar(sqlite3, {ruta, QStringLiteral(".tables")});
    ASSERT_EQ(tablas.estado, 0) << tablas.errores.toStdString();
    // The shell prints the tables in padded columns over several lines, so any run of spaces or
    // line breaks separates two names.
    const QStringList listadas = tablas.salida.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &tabla : prueba::TablasDelSistema())
        EXPECT_TRUE(listadas.contains(tabla)) << tabla.toStdString() << " en " << tablas.salida.toStdString();
    EXPECT_GT(Contar(ruta, QStringLiteral("NM_NCMOV")), 0);
}

// The summary names each company with the movements the file holds for it.
TEST(OrdenBd, DemoNombraCadaEmpresa)
{
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("demo.db"));
    const TResultado r = Cnmpncor({QStringLiteral("demo"), QStringLiteral("--bd"), ruta});
    ASSERT_EQ(r.estado, 0) << r.errores.toStdString();
    // The expected figures come from TBdDemo, so a change in the demonstration data needs no edit
    // here. They are checked against the rows in the file and against the program's output.
    for (const TBdDemo::TEmpresa &e : TBdDemo::Empresas()) {
        SCOPED_TRACE(e.codigo);
        EXPECT_EQ(Contar(ruta, QStringLiteral("NM_NCMOV WHERE COD_EMPR = %1").arg(e.codigo)), e.movimientos);
        EXPECT_TRUE(r.salida.contains(QStringLiteral("empresa %1 %2").arg(e.codigo).arg(e.nombre))) << r.salida.toStdString();
    }
    EXPECT_TRUE(r.salida.contains(TBdDemo::Resumen())) << r.salida.toStdString();
}

TEST(OrdenBd, CrearDejaElEsquemaSinFilas)
{
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("vacia.db"));
    // Uses the --bd=RUTA form, while the demo tests pass the path as a separate argument, so both
    // spellings are exercised.
    const TResultado r = Cnmpncor({QStringLiteral("crear"), QStringLiteral("--bd=") + ruta});
    ASSERT_EQ(r.estado, 0) << r.errores.toStdString();
    for (const QString &tabla : prueba::TablasDelSistema()) {
        SCOPED_TRACE(tabla.toStdString());
        // The 0 also proves that the table exists, since Contar gives -1 for a missing one.
        EXPECT_EQ(Contar(ruta, tabla), 0);
    }
}

struct CasoExistente
{
    const char *accion;
    int movimientos; // rows of NM_NCMOV after replacing
};

TEST(OrdenBd, NoSobrescribeSinReemplazar)
{
    const CasoExistente casos[] = {{"crear", 0}, {"demo", 1}};
    for (const CasoExistente &c : casos) {
        SCOPED_TRACE(c.accion);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("existente.db"));
        // Not a database on purpose: the refusal must depend on the file's existence, and the
        // replacement must not need to read the old content.
        const QByteArray anterior("no es una base de datos");
        Escribir(ruta, anterior);
        // Sets known permissions, so the comparison after the replacement does not depend on the
        // umask of whoever runs the test.
        QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

        const TResultado rechazo = Cnmpncor({QString::fromLatin1(c.accion), QStringLiteral("--bd"), ruta});
        EXPECT_EQ(rechazo.estado, 2);
        EXPECT_TRUE(rechazo.errores.contains(QStringLiteral("ya existe"))) << rechazo.errores.toStdString();
        EXPECT_TRUE(rechazo.errores.contains(QStringLiteral("--reemplazar"))) << rechazo.errores.toStdString();
        // A refusal must leave the old bytes untouched, which also gives the replacement below its
        // starting point.
        EXPECT_EQ(Contenido(ruta), anterior);
        EXPECT_EQ(Archivos(carpeta), QStringList({QStringLiteral("existente.db")}));

        const TResultado reemplazo =
            Cnmpncor({QString::fromLatin1(c.accion), QStringLiteral("--bd"), ruta, QStringLiteral("--reemplazar")});
        ASSERT_EQ(reemplazo.estado, 0) << reemplazo.errores.toStdString();
        // Only empty or not empty is compared: the 1 of demo stands for some rows, not for an
        // exact number.
        EXPECT_EQ(Contar(ruta, QStringLiteral("NM_NCMOV")) > 0, c.movimientos > 0);
        EXPECT_EQ(Archivos(carpeta), QStringList({QStringLiteral("existente.db")}));
        // The replaced file keeps the permissions of the old one (the current user's bits aside).
        EXPECT_EQ(QFile::permissions(ruta) & 0xF0FF,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

// A FIFO or a device is no database to replace: it stays what it was. Through a link, the file
// the link names is replaced and the link stays a link.
TEST(OrdenBd, ReemplazarSoloReemplazaArchivosYSigueLosEnlaces)
{
    QTemporaryDir carpeta;
    const QString fifo = carpeta.filePath(QStringLiteral("tubo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList especiales{fifo};
    const QString dispositivo = carpeta.filePath(QStringLiteral("nulo"));
    // Creating a device node usually needs privileges. When it is refused, the test goes on with
    // the FIFO alone.
    if (::mknod(QFile::encodeName(dispositivo).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        especiales << dispositivo;
    for (const QString &ruta : especiales)
        for (const char *accion : {"crear", "demo"}) {
            SCOPED_TRACE(ruta.toStdString() + " " + accion);
            const TResultado r = Cnmpncor({QString::fromLatin1(accion), QStringLiteral("--bd"), ruta, QStringLiteral("--reemplazar")});
            EXPECT_EQ(r.estado, 2);
            EXPECT_TRUE(r.errores.contains(QStringLiteral("no es un archivo regular"))) << r.errores.toStdString();
            // lstat looks at the path itself without following links, so a special file that had
            // been swapped for something else would show up in its type.
            struct stat st = {};
            ASSERT_EQ(::lstat(QFile::encodeName(ruta).constData(), &st), 0);
            EXPECT_FALSE(S_ISREG(st.st_mode));
        }
    const QString real = carpeta.filePath(QStringLiteral("real.db"));
    const QString enlace = carpeta.filePath(QStringLiteral("enlace.db"));
    // The link's target starts as plain text, so the count at the end can succeed only if the
    // target itself was replaced with a database.
    Escribir(real, "no es una base de datos");
    ASSERT_TRUE(QFile::link(real, enlace));
    const TResultado r = Cnmpncor({QStringLiteral("crear"), QStringLiteral("--bd"), enlace, QStringLiteral("--reemplazar")});
    ASSERT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(QFileInfo(enlace).isSymLink());
    // 0 and not -1: the file behind the link now holds the schema, without rows.
    EXPECT_EQ(Contar(real, QStringLiteral("NM_NCMOV")), 0);
}

// Runs started together on one new path: one makes the database, the others find it made.
TEST(OrdenBd, CorridasSimultaneasDejanUnSoloGanador)
{
    // A race appears only under some timings, so 16 processes compete in each of 12 rounds, each
    // round in a new folder.
    constexpr int Corridas = 16;
    for (int ronda = 0; ronda < 12; ++ronda) {
        SCOPED_TRACE(ronda);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("nueva.db"));
        // QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> procesos;
        for (int i = 0; i < Corridas; ++i) {
            procesos.push_back(std::make_unique<QProcess>());
            // start() does not wait for the program to finish, which is what makes the runs
            // overlap. Even numbers run demo and odd ones crear, 8 of each, so the two actions
            // also compete with each other.
            procesos.back()->start(QStringLiteral(CNM_CNMPNCOR),
                                   {QStringLiteral("bd"), i % 2 ? QStringLiteral("crear") : QStringLiteral("demo"),
                                    QStringLiteral("--bd"), ruta});
        }
        int ganadores = 0;
        for (auto &p : procesos) {
            // The processes are waited for in starting order, whichever ends first; the output of
            // one that has already ended stays available to be read.
            ASSERT_TRUE(p->waitForFinished(60000));
            const QString errores = QString::fromUtf8(p->readAllStandardError());
            if (p->exitCode() == 0) {
                ++ganadores;
            } else {
                EXPECT_EQ(p->exitCode(), 2) << errores.toStdString();
                EXPECT_TRUE(errores.contains(QStringLiteral("ya existe"))) << errores.toStdString();
            }
        }
        // Exactly one run may succeed, and the other 15 must have reported that the file already
        // exists. Two winners would mean that one had overwritten the other's database.
        EXPECT_EQ(ganadores, 1);
        // The losing runs must also have removed any working file of their own.
        EXPECT_EQ(Archivos(carpeta), QStringList({QStringLiteral("nueva.db")}));
    }
}

struct CasoRevisar
{
    const char *descripcion;
    const char *sentencia; // run on a demonstration database before the review; none when empty
    // 0 when the review finds nothing and 1 when it finds problems; finding problems is not the
    // refusal that gives 2.
    int estado;
    const char *salida; // the end of the output
};

TEST(OrdenBd, RevisarInformaYTerminaSegunLoHallado)
{
    const CasoRevisar casos[] = {
        {"sana", "", 0, "Sin problemas.\n"},
        {"fecha de otra herramienta", "UPDATE NM_NCMOV SET FEC_PROC = '2022-01-31' WHERE rowid = 1", 1,
         "NM_NCMOV.FEC_PROC, fila rowid 1: '2022-01-31' no tiene la forma AAAA-MM-DD HH:MM:SS.\nProblemas: 1\n"},
        {"tabla borrada", "DROP TABLE gn_divip", 1, "Falta la tabla gn_divip.\nProblemas: 1\n"},
    };
    for (const CasoRevisar &c : casos) {
        SCOPED_TRACE(c.descripcion);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("demo.db"));
        ASSERT_EQ(Cnmpncor({QStringLiteral("demo"), QStringLiteral("--bd"), ruta}).estado, 0);
        // An empty text means the database is reviewed just as demo made it.
        if (*c.sentencia) {
            const QString nombre = QStringLiteral("cambio_ordenbd");
            {
                QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
                bd.setDatabaseName(ruta);
                ASSERT_TRUE(bd.open());
                QSqlQuery q(bd);
                // Without this the check on FEC_PROC would reject the UPDATE. The setting belongs
                // to the connection and disappears with it, so the program reviews the file under
                // its own settings.
                ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA ignore_check_constraints = ON")));
                ASSERT_TRUE(q.exec(QString::fromUtf8(c.sentencia))) << q.lastError().text().toStdString();
            }
            QSqlDatabase::removeDatabase(nombre);
        }
        const TResultado r = Cnmpncor({QStringLiteral("revisar"), QStringLiteral("--bd"), ruta});
        EXPECT_EQ(r.estado, c.estado) << r.errores.toStdString();
        EXPECT_TRUE(r.salida.startsWith(QStringLiteral("Base de datos: ") + ruta + u'\n')) << r.salida.toStdString();
        // Only the beginning and the end are compared, which leaves the lines between them free.
        // An additional finding would still be noticed, because it changes the final "Problemas:
        // 1".
        EXPECT_TRUE(r.salida.endsWith(QString::fromUtf8(c.salida))) << r.salida.toStdString();
    }
}

TEST(OrdenBd, LaAyudaNombraAccionesYOpciones)
{
    const TResultado r = Cnmpncor({QStringLiteral("--ayuda")});
    ASSERT_EQ(r.estado, 0) << r.errores.toStdString();
    // The line break and the indentation require each action to have its own line in the help; the
    // bare words also appear in the usage line and would match there.
    for (const char *texto : {"Uso: cnmpncor bd crear|demo|revisar --bd BASE [--reemplazar]", "--bd BASE", "--reemplazar",
                              "\n  crear ", "\n  demo ", "\n  revisar "})
        EXPECT_TRUE(r.salida.contains(QString::fromUtf8(texto))) << texto << " en:\n" << r.salida.toStdString();
}

struct CasoArgumentos
{
    const char *descripcion;
    QStringList argumentos; // "@" stands for a new file in the test's folder, "%" for the folder
    int estado;
    // A fragment to look for in the error output; the rest of the wording is free.
    const char *mensaje;
};

TEST(OrdenBd, ArgumentosErroneos)
{
    // Most cases are a valid command with a single mistake, so the message can be traced to it. In
    // the missing-folder case "@/no/hay/x.db" becomes a path below nueva.db, which is not created,
    // so the parent folder does not exist.
    const CasoArgumentos casos[] = {
        {"sin acción", {}, 2, "Falta la acción"},
        {"acción desconocida", {QStringLiteral("borrar"), QStringLiteral("--bd"), QStringLiteral("@")}, 2, "Acción desconocida para bd: borrar"},
        {"sin archivo", {QStringLiteral("crear")}, 2, "Falta el archivo de la base de datos"},
        {"--bd al final", {QStringLiteral("crear"), QStringLiteral("--bd")}, 2, "Falta BASE después de --bd"},
        {"--bd vacío", {QStringLiteral("demo"), QStringLiteral("--bd=")}, 2, "Falta el archivo de la base de datos"},
        {"--bd dos veces",
         {QStringLiteral("crear"), QStringLiteral("--bd"), QStringLiteral("@"), QStringLiteral("--bd"), QStringLiteral("@")},
         2, "más de una vez"},
        {"opción desconocida", {QStringLiteral("crear"), QStringLiteral("--bd"), QStringLiteral("@"), QStringLiteral("--forzar")}, 2,
         "Opción desconocida: --forzar"},
        {"argumento de más", {QStringLiteral("crear"), QStringLiteral("demo"), QStringLiteral("--bd"), QStringLiteral("@")}, 2,
         "Argumento de más: demo"},
        {"--reemplazar con un valor", {QStringLiteral("crear"), QStringLiteral("--bd"), QStringLiteral("@"), QStringLiteral("--reemplazar=si")},
         2, "no lleva valor"},
        {"revisar con --reemplazar", {QStringLiteral("revisar"), QStringLiteral("--bd"), QStringLiteral("@"), QStringLiteral("--reemplazar")},
         2, "--reemplazar no se usa con revisar"},
        {"carpeta inexistente", {QStringLiteral("crear"), QStringLiteral("--bd"), QStringLiteral("@/no/hay/x.db")}, 2, "no existe"},
        {"una carpeta como archivo", {QStringLiteral("crear"), QStringLiteral("--bd"), QStringLiteral("%")}, 2, "es una carpeta"},
        {"revisar un archivo inexistente", {QStringLiteral("revisar"), QStringLiteral("--bd"), QStringLiteral("@")}, 2, "No existe el archivo"},
        {"revisar una carpeta", {QStringLiteral("revisar"), QStringLiteral("--bd"), QStringLiteral("%")}, 2, "es una carpeta"},
    };
    for (const CasoArgumentos &c : casos) {
        SCOPED_TRACE(c.descripcion);
        QTemporaryDir carpeta;
        // A copy, because casos is constant and the placeholders can be filled in only once the
        // temporary folder exists.
        QStringList argumentos = c.argumentos;
        for (QString &a : argumentos) {
            a.replace(QLatin1Char('@'), carpeta.filePath(QStringLiteral("nueva.db")));
            a.replace(QLatin1Char('%'), carpeta.path());
        }
        const TResultado r = Cnmpncor(argumentos);
        EXPECT_EQ(r.estado, c.estado);
        EXPECT_TRUE(r.errores.contains(QString::fromUtf8(c.mensaje))) << r.errores.toStdString();
        // Applies to all the cases: a rejected command must not have created the database or a
        // working file before noticing the mistake.
        EXPECT_TRUE(Archivos(carpeta).isEmpty()) << Archivos(carpeta).join(QLatin1Char(' ')).toStdString();
    }
}

struct CasoFallo
{
    const char *descripcion;
    // When true, a file with known content is written first, and it must survive the failure.
    bool existeAntes;
};

// A failure while the database is being filled leaves the folder as it was.
TEST(BdArchivo, UnFalloNoDejaNadaAMedias)
{
    const CasoFallo casos[] = {{"archivo nuevo", false}, {"reemplazo", true}};
    for (const CasoFallo &c : casos) {
        SCOPED_TRACE(c.descripcion);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("base.db"));
        const QByteArray anterior("contenido anterior");
        if (c.existeAntes)
            Escribir(ruta, anterior);
        try {
            // Replacing is allowed in both cases, so the call gets as far as the filling function
            // even when the file exists. The schema is created before the throw so that the
            // failure comes with tables already written and there is something to undo.
            TBdArchivo::Crear(ruta, true, [](QSqlDatabase &pBd) {
                TBdEsquema::Crear(pBd);
                throw rtl::Exception(QStringLiteral("falla a propósito"));
            });
            // ADD_FAILURE lets the loop go on to the next case, whereas FAIL would leave the test.
            ADD_FAILURE() << "Crear debió fallar";
        } catch (const rtl::Exception &e) {
            // The exception of the filling function has to reach the caller with its message
            // unchanged.
            EXPECT_EQ(e.message(), QStringLiteral("falla a propósito"));
        }
        // A new path must leave the folder empty, and a replacement must leave only the old file,
        // without a half-filled copy beside it.
        EXPECT_EQ(Archivos(carpeta), c.existeAntes ? QStringList({QStringLiteral("base.db")}) : QStringList());
        if (c.existeAntes) {
            EXPECT_EQ(Contenido(ruta), anterior);
        }
    }
}

TEST(BdArchivo, ExistenteSinReemplazarNoLlamaAlLlenado)
{
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("base.db"));
    Escribir(ruta, "x");
    bool llamado = false;
    // The specific type matters, since it lets a caller tell an existing file from other failures.
    // The lambda captures by reference so that a call would be visible in llamado.
    EXPECT_THROW(TBdArchivo::Crear(ruta, false, [&](QSqlDatabase &) { llamado = true; }), EBdArchivoExistente);
    // The refusal has to come before the filling starts, so no work is done for a database that
    // will not be kept.
    EXPECT_FALSE(llamado);
    EXPECT_EQ(Contenido(ruta), QByteArray("x"));
}

} // namespace
