/*
 * Checks numbered and random file naming, the in-use test, the text writer and the work folder
 * lookup, mostly against real files in a temporary folder that goes away with the test. Crear and
 * Leer set up and read back file contents, while TBloqueoArchivo objects play the part of other
 * users of a file. In these tests "in use" means that somebody holds the lock, not that the file
 * is merely open, and the naming functions and the writer follow that same rule. The folder test
 * changes environment variables through Entorno, which restores them when it goes out of scope.
 */
#include "common/impresion.h"
#include "library/bloqueoarchivo.h"
#include "library/gnarchivos.h"
#include "library/gnarchivotexto.h"
#include "platform/core/exception.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace rtl;

namespace {

// ASSERT_TRUE returns from this helper only: a file that cannot be opened marks the test as
// failed, but the caller goes on. The file is closed on return, so the content is on disk before
// the caller's next step.
void Crear(const QString &pStRuta, const QByteArray &pContenido = "x")
{
    QFile f(pStRuta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << pStRuta.toStdString();
    f.write(pContenido);
}

// An unreadable file and an empty one both give an empty array, so a comparison with QByteArray()
// cannot tell a missing file from an emptied one.
QByteArray Leer(const QString &pStRuta)
{
    QFile f(pStRuta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The number chosen is the lowest from 001 whose file is absent: with 001 and 003 present the
// answer is 002. With reusar a present file is also accepted if nobody locks it, so 001 locked and
// 002 free gives 002, and both locked gives 003.
TEST(GnArchivos, NombresNumerados)
{
    struct Caso
    {
        const char *nombre;
        QString archivo;
        QStringList presentes;
        QStringList enUso;
        bool reusar;
        QString esperado;
    };
    // The base is the text before the first appearance of the extension, and the rest is dropped.
    // For "a.bak.b.bak" the extension is ".bak", first found after "a", so the result is
    // "a_001.bak". A name without extension leaves an empty base, hence "_002" when "_001" is
    // present.
    const std::vector<Caso> casos = {
        {"sin numerados", u"Lista.txt"_qs, {}, {}, false, u"Lista_001.txt"_qs},
        {"el nombre sin numero no cuenta", u"Lista.txt"_qs, {u"Lista.txt"_qs}, {}, false, u"Lista_001.txt"_qs},
        {"primero libre", u"Lista.txt"_qs, {u"Lista_001.txt"_qs, u"Lista_002.txt"_qs}, {}, false, u"Lista_003.txt"_qs},
        {"hueco no se busca", u"Lista.txt"_qs, {u"Lista_001.txt"_qs, u"Lista_003.txt"_qs}, {}, false,
         u"Lista_002.txt"_qs},
        {"reusar el primero que nadie usa", u"Lista.txt"_qs, {u"Lista_001.txt"_qs, u"Lista_002.txt"_qs}, {}, true,
         u"Lista_001.txt"_qs},
        {"reusar salta el que esta en uso", u"Lista.txt"_qs, {u"Lista_001.txt"_qs, u"Lista_002.txt"_qs},
         {u"Lista_001.txt"_qs}, true, u"Lista_002.txt"_qs},
        {"reusar con todos en uso", u"Lista.txt"_qs, {u"Lista_001.txt"_qs, u"Lista_002.txt"_qs},
         {u"Lista_001.txt"_qs, u"Lista_002.txt"_qs}, true, u"Lista_003.txt"_qs},
        {"sin extension la base es vacia", u"Lista"_qs, {u"_001"_qs}, {}, false, u"_002"_qs},
        {"la extension aparece antes: se corta ahi", u"Lista.txt.txt"_qs, {}, {}, false, u"Lista_001.txt"_qs},
        {"la extension corta en su primera aparicion", u"a.bak.b.bak"_qs, {}, {}, false, u"a_001.bak"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        QTemporaryDir carpeta;
        const QString base = carpeta.path() + u'/';
        for (const QString &p : c.presentes)
            Crear(base + p);
        // The locks must still be held when the name is requested, so they live in this vector
        // until the end of the iteration. Being declared after carpeta, they are released before
        // the folder is removed.
        std::vector<std::unique_ptr<TBloqueoArchivo>> bloqueos;
        for (const QString &p : c.enUso) {
            bloqueos.push_back(std::make_unique<TBloqueoArchivo>(base + p));
            ASSERT_TRUE(bloqueos.back()->Tomado());
        }
        EXPECT_EQ(TGnArchivos::GenerarSecuenciaArchivo(base + c.archivo, c.reusar), base + c.esperado);
    }
    // A folder that does not exist raises no error: no candidate is found there, so the first
    // number is returned even with reusar.
    EXPECT_EQ(TGnArchivos::GenerarSecuenciaArchivo(u"/no/existe/Lista.txt"_qs, true), u"/no/existe/Lista_001.txt"_qs);
}

TEST(GnArchivos, NombreAleatorioDeTresCifras)
{
    QTemporaryDir carpeta;
    const QString base = carpeta.filePath(u"QNmPnCor"_qs);
    // The path is escaped because a temporary folder's name may hold characters special to a
    // regular expression, and the pattern is anchored so that nothing may follow ".err". The
    // leading 0 limits the numbers to 000 through 099.
    const QRegularExpression forma(QRegularExpression::anchoredPattern(QRegularExpression::escape(base) +
                                                                       u"0[0-9][0-9]\\.err"_qs));
    // The number is random, so one draw would prove little; twenty make a wrongly padded or out of
    // range number likelier to show.
    for (int i = 0; i < 20; ++i) {
        QString nombre;
        TGnArchivos::GenerarSecuenciaArchivo(base, u"err"_qs, nombre);
        EXPECT_TRUE(forma.match(nombre).hasMatch()) << nombre.toStdString();
        EXPECT_FALSE(QFileInfo::exists(nombre)) << "nothing is created";
    }
}

// The hundred possible names are taken beforehand and the even ones locked, so the only valid
// answers are existing files with an odd number.
TEST(GnArchivos, NombreAleatorioReusaUnArchivoLibreSinTocarlo)
{
    QTemporaryDir carpeta;
    const QString base = carpeta.filePath(u"Q"_qs);
    std::vector<std::unique_ptr<TBloqueoArchivo>> bloqueos;
    for (int n = 0; n < 100; ++n) {
        const QString nombre = base + QStringLiteral("%1.err").arg(n, 3, 10, QLatin1Char('0'));
        Crear(nombre, "previo");
        if (n % 2 == 0)
            bloqueos.push_back(std::make_unique<TBloqueoArchivo>(nombre));
    }
    QString elegido;
    TGnArchivos::GenerarSecuenciaArchivo(base, u"err"_qs, elegido);
    // The three characters after the base are the number: "Q037.err" gives 37. Text that is not a
    // number converts to 0, which is even and fails the next check too.
    const int numero = elegido.mid(base.size(), 3).toInt();
    EXPECT_EQ(numero % 2, 1) << elegido.toStdString();
    // The old content must survive, since choosing a name may test the file but not truncate it.
    EXPECT_EQ(Leer(elegido), QByteArray("previo"));
}

// With the hundred names locked no draw can succeed, so the search has to end by its limit of
// attempts instead of looping forever.
TEST(GnArchivos, NombreAleatorioSeRindeConTodosEnUso)
{
    QTemporaryDir carpeta;
    const QString base = carpeta.filePath(u"Q"_qs);
    std::vector<std::unique_ptr<TBloqueoArchivo>> bloqueos;
    for (int n = 0; n < 100; ++n)
        bloqueos.push_back(
            std::make_unique<TBloqueoArchivo>(base + QStringLiteral("%1.err").arg(n, 3, 10, QLatin1Char('0'))));
    QString nombre;
    try {
        TGnArchivos::GenerarSecuenciaArchivo(base, u"err"_qs, nombre);
        FAIL() << "se esperaba un error";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(u"1000 intentos"_qs)) << e.what();
    }
    // The output argument is written before the error is raised, so a caller that catches it finds
    // a tried name there and must not take it for a usable one.
    EXPECT_TRUE(nombre.startsWith(base)) << "the last candidate is left";
}

TEST(GnArchivos, ArchivoEnUso)
{
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(u"trabajo.txt"_qs);
    EXPECT_FALSE(TGnArchivos::ArchivoenUso(ruta)) << "missing";
    Crear(ruta);
    EXPECT_FALSE(TGnArchivos::ArchivoenUso(ruta)) << "present, nobody holds it";
    {
        // A plain reader takes no lock, so it goes unnoticed: a false answer does not mean that
        // nobody has the file open.
        QFile lector(ruta);
        ASSERT_TRUE(lector.open(QIODevice::ReadOnly));
        EXPECT_FALSE(TGnArchivos::ArchivoenUso(ruta)) << "open without the lock";
    }
    {
        TBloqueoArchivo bloqueo(ruta);
        ASSERT_TRUE(bloqueo.Tomado());
        EXPECT_TRUE(TGnArchivos::ArchivoenUso(ruta));
        // The refusal happens inside one process, so the lock also separates two users within the
        // same program. The refused object holds nothing, which is why releasing the first one is
        // enough to free the file while this one is still alive.
        TBloqueoArchivo segundo(ruta);
        EXPECT_FALSE(segundo.Tomado()) << "a second description is refused";
        bloqueo.Liberar();
        EXPECT_FALSE(TGnArchivos::ArchivoenUso(ruta));
    }
    {
        TGnArchivoTexto escritor;
        escritor.AssignFile(ruta);
        escritor.Append();
        EXPECT_TRUE(TGnArchivos::ArchivoenUso(ruta)) << "this system's writers hold the lock";
        escritor.CloseFile();
        EXPECT_FALSE(TGnArchivos::ArchivoenUso(ruta));
    }
    EXPECT_FALSE(TGnArchivos::ArchivoenUso(carpeta.path() + u"/no/existe.txt"_qs));
}

TEST(GnArchivos, ArchivoEnUsoPorOtroProceso)
{
    const QString flock = QStandardPaths::findExecutable(u"flock"_qs);
    if (flock.isEmpty())
        GTEST_SKIP() << "sin el programa flock";
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(u"compartido.txt"_qs);
    const QString listo = carpeta.filePath(u"listo"_qs);
    Crear(ruta);
    // With sh -c the first argument after the script is $0, here the file to lock, and the second
    // is $1, the marker. The file is opened with >> so it is not emptied, and the marker is
    // touched only after flock has returned.
    QProcess otro;
    // One process holds the lock (exec keeps it the same process), so killing it releases the lock.
    otro.start(u"sh"_qs, {u"-c"_qs, u"exec 9>>\"$0\"; flock -x 9; touch \"$1\"; exec sleep 30"_qs, ruta, listo});
    ASSERT_TRUE(otro.waitForStarted());
    // Waits for the marker in steps of 10 ms, up to 30 seconds. Checking earlier could find the
    // file still unlocked, because waitForStarted only says that the shell is running.
    for (QDeadlineTimer plazo(30000); !plazo.hasExpired() && !QFileInfo::exists(listo);)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(listo));
    EXPECT_TRUE(TGnArchivos::ArchivoenUso(ruta));
    TGnArchivoTexto escritor;
    escritor.AssignFile(ruta);
    EXPECT_THROW(escritor.Append(), EInOutError);
    otro.kill();
    // The system drops the lock when the process ends, so the last check must wait for that and
    // not just for the kill request.
    otro.waitForFinished();
    EXPECT_FALSE(TGnArchivos::ArchivoenUso(ruta));
}

// Walks one writer through its states: without a name, open, closed and reopened. Operations that
// do not fit the state raise EInOutError instead of being ignored.
TEST(GnArchivoTexto, EscribeVaciaAgregaYFallaCerrado)
{
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(u"a.txt"_qs);
    TGnArchivoTexto archivo;
    EXPECT_THROW(archivo.WriteLn(u"x"_qs), EInOutError);
    EXPECT_THROW(archivo.Rewrite(), EInOutError) << "no name";
    archivo.AssignFile(ruta);
    archivo.Rewrite();
    EXPECT_THROW(archivo.Rewrite(), EInOutError) << "already open";
    archivo.WriteLn(u"uno ñ"_qs);
    EXPECT_EQ(Leer(ruta), QByteArray("uno \xc3\xb1\n")) << "each line reaches the file at once";
    TGnArchivoTexto otro;
    otro.AssignFile(ruta);
    EXPECT_THROW(otro.Rewrite(), EInOutError) << "in use";
    // The lock has to be obtained before the file is truncated; in the opposite order a refused
    // Rewrite would already have destroyed the other writer's line.
    EXPECT_EQ(Leer(ruta), QByteArray("uno \xc3\xb1\n")) << "a refused writer empties nothing";
    archivo.CloseFile();
    EXPECT_THROW(archivo.CloseFile(), EInOutError);
    // The assigned name outlives CloseFile, so the file can be reopened without another
    // AssignFile.
    archivo.Append();
    archivo.WriteLn(u"dos"_qs);
    archivo.CloseFile();
    EXPECT_EQ(Leer(ruta), QByteArray("uno \xc3\xb1\ndos\n"));
    archivo.Rewrite();
    archivo.CloseFile();
    EXPECT_EQ(Leer(ruta), QByteArray());
    TGnArchivoTexto sinCarpeta;
    sinCarpeta.AssignFile(carpeta.path() + u"/no/existe.txt"_qs);
    EXPECT_THROW(sinCarpeta.Rewrite(), EInOutError);
}

// Saves one environment variable on construction and restores it on destruction, also when an
// assertion leaves the test early. The name is kept as a pointer, so it must outlive the object;
// string literals do.
class Entorno
{
public:
    explicit Entorno(const char *pNombre) : m_nombre(pNombre), m_habia(qEnvironmentVariableIsSet(pNombre)),
                                             m_valor(qgetenv(pNombre)) {}
    ~Entorno()
    {
        if (m_habia)
            qputenv(m_nombre, m_valor);
        else
            qunsetenv(m_nombre);
    }
    // A null string removes the variable, whereas an empty but not null one would set it to empty.
    void Poner(const QString &pValor)
    {
        if (pValor.isNull())
            qunsetenv(m_nombre);
        else
            qputenv(m_nombre, pValor.toUtf8());
    }

private:
    const char *m_nombre;
    // Kept apart from the value so that a variable that did not exist is removed again and not
    // left defined as empty.
    bool m_habia;
    QByteArray m_valor;
};

TEST(GnArchivos, CarpetaDeTrabajo)
{
    struct Caso
    {
        const char *nombre;
        QString propia;
        QString datos;
        QString esperada;
    };
    const QString casa = QDir::homePath();
    // The own variable wins and loses its final slash. Next comes XDG_DATA_HOME with
    // "/quelma/nm/wrk" added, but only if it is absolute: "relativo" is ignored and the folder
    // under the home directory is used, as when neither variable is set.
    const std::vector<Caso> casos = {
        {"variable propia", u"/srv/wrk/"_qs, u"/datos"_qs, u"/srv/wrk"_qs},
        {"datos del usuario", QString(), u"/datos"_qs, u"/datos/quelma/nm/wrk"_qs},
        {"por omision", QString(), QString(), casa + u"/.local/share/quelma/nm/wrk"_qs},
        {"datos relativos no valen", QString(), u"relativo"_qs, casa + u"/.local/share/quelma/nm/wrk"_qs},
    };
    EXPECT_EQ(TGnArchivos::VariableCarpetaTrabajo(), u"QUELMA_WRK"_qs);
    Entorno propia("QUELMA_WRK");
    Entorno datos("XDG_DATA_HOME");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        propia.Poner(c.propia);
        datos.Poner(c.datos);
        EXPECT_EQ(TGnArchivos::CarpetaTrabajo(), c.esperada);
    }
}

} // namespace
