#include "generator/escritorplano.h"
#include "platform/core/exception.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray leer(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no se pudo leer)");
}

void escribir(const QString &ruta, const QByteArray &datos)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(datos);
}

QString linea(int i) { return QString(511, QChar(u'a' + i % 26)).replace(0, 6, QString::number(i).rightJustified(6, u'0')); }

// Runs in a child process: writes 5 MB under a 1 MB file size limit; exits 0
// when the writer reports the refused write.
[[noreturn]] void escribirConLimite(const QString &ruta)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limite{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limite);
    const rtl::TCodePage cp;
    try {
        TEscritorPlano escritor(ruta, cp);
        for (int i = 0; i < 10000; ++i)
            escritor.Agregar(linea(i));
        escritor.Confirmar();
    } catch (const rtl::EInOutError &e) {
        std::_Exit(QString::fromUtf8(e.what()).startsWith(u"No se puede escribir el archivo") ? 0 : 3);
    }
    std::_Exit(1);
}

} // namespace

// Many lines fill several blocks that another thread writes: they must reach the file
// whole and in order, and only when confirmed.
TEST(EscritorPlano, LasLineasDeVariosBloquesLleganEnOrdenAlConfirmar)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("plano.txt"));
    escribir(ruta, "anterior");
    const rtl::TCodePage cp;
    TEscritorPlano escritor(ruta, cp);
    QByteArray esperado;
    for (int i = 0; i < 6000; ++i) {
        escritor.Agregar(linea(i));
        esperado += linea(i).toLatin1() + "\r\n";
    }
    EXPECT_EQ(leer(ruta), QByteArray("anterior"));
    escritor.Confirmar();
    EXPECT_EQ(escritor.Lineas(), 6000);
    EXPECT_TRUE(leer(ruta) == esperado);
}

// A disk that refuses the data (here a file size limit) is an error, never a file cut short.
TEST(EscritorPlano, UnaEscrituraRechazadaEsUnErrorYDejaElArchivoAnterior)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("plano.txt"));
    escribir(ruta, "anterior");
    EXPECT_EXIT(escribirConLimite(ruta), testing::ExitedWithCode(0), "");
    EXPECT_EQ(leer(ruta), QByteArray("anterior"));
}
