#include "generator/escritorplano.h"
#include "generator/planocontable.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "registroejemplo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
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

long memoriaMaximaKb()
{
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

[[noreturn]] void salir(int codigo, const char *causa)
{
    std::fprintf(stderr, "%s\n", causa);
    std::_Exit(codigo);
}

// Runs in a child process: writes under a 1 MB file size limit until the writer
// reports the refused write, then goes on adding as a loop of records would.
// Exits 0 when every later call fails at once as a file error and memory stays put.
// The writer's thread reports the failure when it gets to run, so the wait is for
// that report, bounded in time rather than in lines.
[[noreturn]] void escribirConLimite(const QString &ruta)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limite{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limite);
    const rtl::TCodePage cp;
    TEscritorPlano escritor(ruta, cp);
    const QDeadlineTimer plazo(60000);
    for (int i = 0;; ++i) {
        if (plazo.hasExpired())
            salir(1, "no failure reported");
        try {
            escritor.Agregar(linea(i));
        } catch (const rtl::EInOutError &e) {
            if (!e.message().startsWith(u"No se puede escribir el archivo"))
                salir(2, e.what());
            break;
        }
    }
    // 100 MB of lines, were they kept.
    const QString buena = linea(1);
    const QString mala = QString(buena).replace(400, 1, QChar(u'\u2713'));
    const long antes = memoriaMaximaKb();
    for (int i = 0; i < 200000; ++i) {
        try {
            escritor.Agregar(i % 1000 ? buena : mala);
            salir(3, "a line was taken after the failure");
        } catch (const rtl::EInOutError &) {
        } catch (const rtl::Exception &e) {
            salir(4, e.what());
        }
    }
#ifndef __SANITIZE_ADDRESS__ // the sanitizer holds freed memory back, so the peak grows all the same
    if (memoriaMaximaKb() - antes > 16 * 1024)
        salir(5, "memory grew after the failure");
#else
    (void)antes;
#endif
    try {
        escritor.Confirmar();
        salir(6, "confirmed after the failure");
    } catch (const rtl::EInOutError &) {
    }
    std::_Exit(0);
}

} // namespace

// Many lines fill more blocks than the queue holds, which one thread writes and another hashes
// before they are filled again: they must reach the file whole and in order, only when
// confirmed, and the hash must be that of the file's bytes.
TEST(EscritorPlano, LasLineasDeVariosBloquesLleganEnOrdenAlConfirmar)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("plano.txt"));
    escribir(ruta, "anterior");
    const rtl::TCodePage cp;
    TEscritorPlano escritor(ruta, cp);
    QByteArray esperado;
    for (int i = 0; i < 20000; ++i) {
        escritor.Agregar(linea(i));
        esperado += linea(i).toLatin1() + "\r\n";
    }
    EXPECT_EQ(leer(ruta), QByteArray("anterior"));
    escritor.Cerrar();
    EXPECT_EQ(leer(ruta), QByteArray("anterior")) << "closed is not yet in place";
    EXPECT_EQ(escritor.Sha256(), QString::fromLatin1(QCryptographicHash::hash(esperado, QCryptographicHash::Sha256).toHex()));
    escritor.Confirmar();
    EXPECT_EQ(escritor.Lineas(), 20000);
    EXPECT_TRUE(leer(ruta) == esperado);
}

// A disk that refuses the data (here a file size limit) is an error, never a file cut
// short; it stays one: the records after it fail at once, and nothing piles up in memory.
TEST(EscritorPlano, UnaEscrituraRechazadaEsUnErrorDuraderoYDejaElArchivoAnterior)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("plano.txt"));
    escribir(ruta, "anterior");
    EXPECT_EXIT(escribirConLimite(ruta), testing::ExitedWithCode(0), "");
    EXPECT_EQ(leer(ruta), QByteArray("anterior"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plano.txt")}) << "no temporary file is left";
}

// A record with a character the file cannot carry fails alone, as a fault of its
// content (not of the file), naming the field and the character by its code point;
// a control character is never written raw into the message, nor into the file.
struct CasoCaracter
{
    const char *nombre;
    void (*cambiar)(TRegistroAgrupado &);
    QString mensaje;
};

void PrintTo(const CasoCaracter &c, std::ostream *os) { *os << c.nombre; }

class EscritorPlanoCaracter : public testing::TestWithParam<CasoCaracter>
{
protected:
    static TRegistroAgrupado registro() { return prueba::RegistroEjemplo(); }

    QTemporaryDir m_dir;
    const QString m_ruta = m_dir.filePath(QStringLiteral("plano.txt"));
    const rtl::TCodePage m_cp;
    const TDatosPlano m_datos = TDatosPlano::Preparar(QStringLiteral("03/03/2022"), QStringLiteral("7"), m_cp);
};

TEST_P(EscritorPlanoCaracter, ElRegistroFallaSoloNombrandoCampoYCaracter)
{
    const QString buena = TPlanoContable::Linea(registro(), m_datos);
    TRegistroAgrupado r = registro();
    GetParam().cambiar(r);
    const QString mala = TPlanoContable::Linea(r, m_datos);
    TEscritorPlano escritor(m_ruta, m_cp);
    escritor.Agregar(buena);
    try {
        escritor.Agregar(mala);
        ADD_FAILURE() << "aceptada";
    } catch (const rtl::EInOutError &e) {
        ADD_FAILURE() << "taken for a file error: " << e.what();
    } catch (const rtl::Exception &e) {
        EXPECT_EQ(e.message(), GetParam().mensaje);
    }
    escritor.Agregar(buena);
    escritor.Confirmar();
    EXPECT_EQ(escritor.Lineas(), 2);
    QByteArray esperado;
    ASSERT_TRUE(m_cp.encode(buena, esperado));
    esperado += "\r\n";
    EXPECT_TRUE(leer(m_ruta) == esperado + esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EscritorPlanoCaracter,
    testing::Values(
        CasoCaracter{"CR LF en la observacion", [](TRegistroAgrupado &r) { r.OBS_ERVA = QStringLiteral("NOMINA\r\nX"); },
                     rtl::T("El carácter de control U+000D del campo OBS_ERVA, posición 351 de la línea, no se admite en el "
                            "archivo plano")},
        CasoCaracter{"LF solo", [](TRegistroAgrupado &r) { r.OBS_ERVA = QStringLiteral("A\nB"); },
                     rtl::T("El carácter de control U+000A del campo OBS_ERVA, posición 352 de la línea, no se admite en el "
                            "archivo plano")},
        CasoCaracter{"tabulador en la cuenta", [](TRegistroAgrupado &r) { r.COD_CUEN = QStringLiteral("5\t1"); },
                     rtl::T("El carácter de control U+0009 del campo COD_CUEN, posición 28 de la línea, no se admite en el "
                            "archivo plano")},
        CasoCaracter{"DEL en el centro de costo", [](TRegistroAgrupado &r) { r.CCO_RELA = QStringLiteral("10\x7F"); },
                     rtl::T("El carácter de control U+007F del campo CCO_RELA, posición 58 de la línea, no se admite en el "
                            "archivo plano")},
        CasoCaracter{"nulo en el documento", [](TRegistroAgrupado &r) { r.NRO_DOCU = QString(QChar(0)); },
                     rtl::T("El carácter de control U+0000 del campo DOC_SOPO, posición 78 de la línea, no se admite en el "
                            "archivo plano")},
        CasoCaracter{"fuera de la pagina", [](TRegistroAgrupado &r) { r.OBS_ERVA = QStringLiteral(u"✓"); },
                     rtl::T("El carácter «✓» (U+2713) del campo OBS_ERVA, posición 353 de la línea, no existe en la página "
                            "de códigos windows-1252")},
        CasoCaracter{"letras del codigo en mayuscula", [](TRegistroAgrupado &r) { r.COD_CUEN = QStringLiteral(u"5Ω"); },
                     rtl::T("El carácter «Ω» (U+03A9) del campo COD_CUEN, posición 28 de la línea, no existe en la página "
                            "de códigos windows-1252")},
        CasoCaracter{"fuera del plano basico", [](TRegistroAgrupado &r) { r.OBS_ERVA = QStringLiteral(u"A😀"); },
                     rtl::T("El carácter «😀» (U+1F600) del campo OBS_ERVA, posición 352 de la línea, no existe en la "
                            "página de códigos windows-1252")},
        CasoCaracter{"control C1 sin mostrarse", [](TRegistroAgrupado &r) { r.NRO_DOCU = QStringLiteral(u"\u0085"); },
                     rtl::T("El carácter U+0085 del campo DOC_SOPO, posición 78 de la línea, no existe en la página de "
                            "códigos windows-1252")}));
