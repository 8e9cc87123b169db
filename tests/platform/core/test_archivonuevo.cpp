/*
 * Tests writing an output file in two steps: TDestino::Revisar examines the place, then
 * TArchivoNuevo writes aside and takes that place only at Confirmar. Most of the tests alter the
 * file system between those steps, by swapping the file, its folder or a link, and then look at
 * what the commit did. Others end the process or limit its file size midway. A second file in a
 * neighbouring folder must keep its bytes throughout. The tests rely on POSIX calls such as fork,
 * lstat and mkfifo.
 */
#include "platform/core/archivonuevo.h"
#include "platform/core/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An unreadable file gives a marker text instead of an empty one, so a missing file isn't mistaken
// for an empty file in a comparison.
QByteArray leer(const QString &pStRuta)
{
    QFile f(pStRuta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no se pudo leer>");
}

// Rewrites an existing file in place: the content changes but it is still the same file, unlike in
// otroEncima.
void escribir(const QString &pStRuta, const QByteArray &pDatos)
{
    QFile f(pStRuta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(pDatos);
}

// Uses lstat, which looks at the link itself and not at what it names. A missing path gives false.
bool esEnlace(const QString &pStRuta)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(pStRuta).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder with the output's place and, beside it, a file the output must never reach (a database, say).
class ArchivoNuevo : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("otra")));
        escribir(m_victima, "SQLite format 3 - datos que no se tocan");
    }
    // Hidden and system entries are included so that a leftover temporary file, whatever its name,
    // or a broken link would be listed. Folders are not.
    QStringList archivos() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden); }
    static void confirmarCon(const rtl::TDestino &pDestino, const QByteArray &pDatos)
    {
        rtl::TArchivoNuevo nuevo(pDestino);
        nuevo.Escribir(pDatos.constData(), pDatos.size());
        nuevo.Confirmar();
    }

    // Declared first because the two paths below are built from it.
    QTemporaryDir m_dir;
    const QString m_ruta = m_dir.filePath(QStringLiteral("plano.txt"));
    const QString m_victima = m_dir.filePath(QStringLiteral("otra/base.db"));
};

struct CasoCambio
{
    const char *nombre;
    bool anterior;                                                          ///< the output existed when checked
    std::function<void(const QString &pStRuta, const QString &pStVictima)> cambiar; ///< done while it is written
    bool confirma;                                                          ///< the new file must take the place
};

// GoogleTest prints the case by its name instead of dumping the bytes of the struct.
void PrintTo(const CasoCambio &c, std::ostream *os) { *os << c.nombre; }

class ArchivoNuevoCambio : public ArchivoNuevo, public testing::WithParamInterface<CasoCambio>
{
};

void enlazar(const QString &pStRuta, const QString &pStVictima)
{
    // The place has to be vacant, since QFile::link doesn't overwrite. When there was no file, the
    // removal simply fails and nothing is lost.
    QFile::remove(pStRuta);
    ASSERT_TRUE(QFile::link(pStVictima, pStRuta));
}

void otroEncima(const QString &pStRuta, const QString &)
{
    const QString otro = pStRuta + QStringLiteral(".ajeno");
    escribir(otro, "de otro proceso");
    // The system's rename replaces the file already there, which QFile::rename refuses to do. The
    // place then holds a different file under the same name, and the .ajeno name is gone.
    ASSERT_EQ(::rename(QFile::encodeName(otro).constData(), QFile::encodeName(pStRuta).constData()), 0);
}

// If there was a file at the check, the commit goes ahead when that same file is still there, even
// with new content, or when the place is vacant. If there was none, the place must still be
// vacant. Any link, folder or different file that has appeared makes it fail.
const CasoCambio gCambios[] = {
    {"ExistenteCambiadoPorEnlace", true, enlazar, false},
    {"ExistenteCambiadoPorOtroArchivo", true, otroEncima, false},
    {"ExistenteCambiadoPorCarpeta", true, [](const QString &r, const QString &) { QFile::remove(r), QDir().mkdir(r); }, false},
    {"ExistenteReescritoEnSuLugar", true, [](const QString &r, const QString &) { escribir(r, "editado"); }, true},
    {"ExistenteBorrado", true, [](const QString &r, const QString &) { QFile::remove(r); }, true},
    {"NuevoConEnlaceQueAparece", false, enlazar, false},
    {"NuevoConArchivoQueAparece", false, otroEncima, false},
    {"NuevoSinCambios", false, [](const QString &, const QString &) {}, true},
};

} // namespace

// What holds the output's place at the commit must be what the check saw: a link is never
// followed, another file never replaced, and the file the link names stays byte for byte.
TEST_P(ArchivoNuevoCambio, ElLugarSeReemplazaSoloSiSigueComoSeReviso)
{
    const CasoCambio &c = GetParam();
    if (c.anterior)
        escribir(m_ruta, "anterior");
    const QByteArray victima = leer(m_victima);
    // The check comes before the writer exists, and the change is made after the writing, so only
    // the commit can notice it.
    const rtl::TDestino destino = rtl::TDestino::Revisar(m_ruta);
    {
        rtl::TArchivoNuevo nuevo(destino);
        nuevo.Escribir("nuevo", 5);
        c.cambiar(m_ruta, m_victima);
        // The content is read only for a plain file, because reading through a link would give the
        // other file's bytes. It is compared only when the commit is refused.
        const QByteArray antes = esEnlace(m_ruta) || QFileInfo(m_ruta).isDir() ? QByteArray() : leer(m_ruta);
        if (c.confirma) {
            nuevo.Confirmar();
            EXPECT_EQ(leer(m_ruta), QByteArray("nuevo"));
        } else {
            try {
                nuevo.Confirmar();
                // This failure doesn't end the test, so the state of the place is still examined
                // below.
                ADD_FAILURE() << "confirmed over what replaced the file";
            } catch (const rtl::EInOutError &e) {
                EXPECT_TRUE(e.message().contains(u"cambió mientras se escribía")) << e.what();
            }
            if (esEnlace(m_ruta)) {
                EXPECT_EQ(QFile::symLinkTarget(m_ruta), m_victima) << "the link stays as it was put";
            } else if (!QFileInfo(m_ruta).isDir()) {
                EXPECT_EQ(leer(m_ruta), antes);
            }
        }
    }
    EXPECT_EQ(leer(m_victima), victima);
    // Listed once the writer is destroyed, so a temporary file it left behind would show. The list
    // is empty when a folder took the place, as folders aren't listed.
    const QStringList quedan = archivos();
    EXPECT_TRUE(quedan.isEmpty() || quedan == QStringList{QStringLiteral("plano.txt")}) << quedan.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Casos, ArchivoNuevoCambio, testing::ValuesIn(gCambios),
                         [](const testing::TestParamInfo<CasoCambio> &i) { return std::string(i.param.nombre); });

// A folder swapped for a link to another one: the file goes to the folder that was checked,
// wherever it is now, and never into the other.
TEST_F(ArchivoNuevo, UnaCarpetaCambiadaPorEnlaceNoDesviaElArchivo)
{
    const QString carpeta = m_dir.filePath(QStringLiteral("salida"));
    ASSERT_TRUE(QDir().mkdir(carpeta));
    // The name is the same as that of the protected file in the other folder. If the commit looked
    // the folder up again by its path, it would follow the link and overwrite that file.
    const QString ruta = carpeta + QStringLiteral("/base.db");
    const rtl::TDestino destino = rtl::TDestino::Revisar(ruta);
    const QByteArray victima = leer(m_victima);
    {
        rtl::TArchivoNuevo nuevo(destino);
        nuevo.Escribir("nuevo", 5);
        // The folder is moved and a link takes its name while the writer is open. The commit must
        // still land in the moved folder.
        ASSERT_TRUE(QDir().rename(carpeta, carpeta + QStringLiteral(".movida")));
        ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("otra")), carpeta));
        nuevo.Confirmar();
    }
    EXPECT_EQ(leer(m_victima), victima);
    EXPECT_EQ(leer(carpeta + QStringLiteral(".movida/base.db")), QByteArray("nuevo"));

    // Swapped before the writing starts, it is refused.
    const rtl::TDestino otro = rtl::TDestino::Revisar(m_dir.filePath(QStringLiteral("otra/plano.txt")));
    ASSERT_TRUE(QDir().rename(m_dir.filePath(QStringLiteral("otra")), m_dir.filePath(QStringLiteral("otra2"))));
    ASSERT_TRUE(QFile::link(carpeta + QStringLiteral(".movida"), m_dir.filePath(QStringLiteral("otra"))));
    // The folder found by name is no longer the one examined, so the constructor itself throws.
    // The braces matter: with parentheses this statement would declare a variable called otro.
    EXPECT_THROW(rtl::TArchivoNuevo{otro}, rtl::EInOutError);
}

// A link at the check is followed then, as the user named it: the file it names is replaced and
// keeps its permissions; the link stays a link.
TEST_F(ArchivoNuevo, UnEnlaceAlRevisarSeSigueYElReemplazadoConservaSusPermisos)
{
    const QString destinoReal = m_dir.filePath(QStringLiteral("otra/real.txt"));
    escribir(destinoReal, "anterior");
    // Owner read and write plus group read is mode 0640, the value checked at the end on the file
    // the link names.
    ASSERT_TRUE(QFile::setPermissions(destinoReal, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::link(destinoReal, m_ruta));
    confirmarCon(rtl::TDestino::Revisar(m_ruta), "nuevo");
    EXPECT_TRUE(esEnlace(m_ruta));
    EXPECT_EQ(leer(destinoReal), QByteArray("nuevo"));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(destinoReal).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ArchivoNuevo, LoQueNoEsUnArchivoRegularSeRechazaAlRevisar)
{
    const QString fifo = m_dir.filePath(QStringLiteral("tubo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Refused already at the check: a pipe, a folder, a file in a folder that doesn't exist, an
    // empty path and a path that ends in a slash. Nothing is opened for writing in these cases.
    for (const QString &ruta : {fifo, m_dir.filePath(QStringLiteral("otra")), m_dir.filePath(QStringLiteral("falta/plano.txt")),
                                QString(), m_dir.path() + QStringLiteral("/")})
        EXPECT_THROW(rtl::TDestino::Revisar(ruta), rtl::EInOutError) << ruta.toStdString();
}

// A writer that dies before its commit leaves neither the new file nor a temporary one.
TEST_F(ArchivoNuevo, UnProcesoQueMuereNoDejaNada)
{
    escribir(m_ruta, "anterior");
    const rtl::TDestino destino = rtl::TDestino::Revisar(m_ruta);
    const pid_t hijo = ::fork();
    // The child writes and leaves through _exit, which runs no destructors, so the writer gets no
    // chance to clean up, as in a sudden death. The parent waits for it before looking at the
    // folder.
    if (hijo == 0) {
        rtl::TArchivoNuevo nuevo(destino);
        nuevo.Escribir("nuevo", 5);
        ::_exit(0);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    EXPECT_EQ(leer(m_ruta), QByteArray("anterior"));
    EXPECT_EQ(archivos(), QStringList{QStringLiteral("plano.txt")});
}

// A write the disk refuses says why, in the system's words, and leaves the earlier file.
TEST_F(ArchivoNuevo, UnaEscrituraRechazadaNombraSuCausa)
{
    escribir(m_ruta, "anterior");
    const rtl::TDestino destino = rtl::TDestino::Revisar(m_ruta);
    // The child has its own memory, so the message of its exception comes back through this pipe.
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // A file may grow to 4096 bytes and the test writes 100000. With SIGXFSZ ignored, the
        // write fails with EFBIG instead of killing the process. It is done in a child so that the
        // limit doesn't affect the other tests.
        const rlimit limite{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limite);
        // Sent as it is if nothing throws, so the failed check in the parent shows what happened.
        QByteArray mensaje = "sin error";
        try {
            const QByteArray datos(100000, 'x');
            rtl::TArchivoNuevo nuevo(destino);
            nuevo.Escribir(datos.constData(), datos.size());
            nuevo.Confirmar();
        } catch (const rtl::EInOutError &e) {
            mensaje = e.message().toUtf8();
        }
        [[maybe_unused]] const ssize_t n = ::write(tubo[1], mensaje.constData(), size_t(mensaje.size()));
        ::_exit(0);
    }
    ::close(tubo[1]);
    QByteArray mensaje;
    char b[512];
    // Reads until the end of the pipe, which comes only when no write end is open. That is why the
    // parent has closed its own above; otherwise this loop would wait forever.
    for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) > 0;)
        mensaje.append(b, n);
    ::close(tubo[0]);
    ::waitpid(hijo, nullptr, 0);
    // The message must contain the system's own text for the error, taken from strerror so as not
    // to depend on its exact wording.
    EXPECT_TRUE(mensaje.contains(std::strerror(EFBIG))) << mensaje.constData();
    EXPECT_EQ(leer(m_ruta), QByteArray("anterior"));
    EXPECT_EQ(archivos(), QStringList{QStringLiteral("plano.txt")});
}
