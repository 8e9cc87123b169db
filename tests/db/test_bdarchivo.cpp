/*
 * Tests how TBdArchivo puts files in place: moves that must not replace an existing target, in
 * both values of the link flag, and Crear, which fills a work file beside the target and clears
 * away abandoned ones. The tests use real files in temporary folders, with threads racing for one
 * name and a finished child process supplying a dead process id. What each file holds shows whose
 * it was.
 */
#include "bdprueba.h"

#include "db/bdarchivo.h"
#include "db/bdesquema.h"
#include "db/ebdarchivoexistente.h"
#include "platform/core/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

QByteArray Contenido(const QString &pRuta)
{
    QFile f(pRuta);
    // A file that cannot be opened reads as empty, so a missing target shows up as a difference in
    // contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Escribir(const QString &pRuta, const QByteArray &pContenido)
{
    QFile f(pRuta);
    // A fatal assertion leaves only this helper: the failure is recorded, but the calling test
    // goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << pRuta.toStdString();
    f.write(pContenido);
}

struct CasoMover
{
    const char *nombre;
    bool soloEnlace;
};

class MoverSinReemplazar : public testing::TestWithParam<CasoMover>
{
};

// Several moves to one new name started at once: one takes it, every other is told it exists.
TEST_P(MoverSinReemplazar, UnSoloGanadorPorRonda)
{
    constexpr int Hilos = 16;
    for (int ronda = 0; ronda < 8; ++ronda) {
        SCOPED_TRACE(ronda);
        QTemporaryDir carpeta;
        const QString destino = carpeta.filePath(QStringLiteral("base.db"));
        for (int i = 0; i < Hilos; ++i)
            Escribir(carpeta.filePath(QStringLiteral("origen-%1").arg(i)), QByteArray::number(i));
        // Holds every thread until all 16 have arrived; otherwise the first could finish its move
        // before the last was even created, and there would be no race.
        std::latch salida(Hilos);
        std::atomic<int> ganador{-1};
        std::atomic<int> ganadores{0};
        std::atomic<int> existentes{0};
        std::atomic<int> otros{0};
        std::vector<std::thread> hilos;
        for (int i = 0; i < Hilos; ++i) {
            hilos.emplace_back([&, i] {
                const QString origen = carpeta.filePath(QStringLiteral("origen-%1").arg(i));
                salida.arrive_and_wait();
                try {
                    TBdArchivo::MoverSinReemplazar(origen, destino, GetParam().soloEnlace);
                    ganador = i;
                    ++ganadores;
                } catch (const EBdArchivoExistente &) {
                    // Losing the race must give exactly this exception; any other rtl::Exception
                    // lands in `otros`, which has to stay at 0.
                    ++existentes;
                } catch (const rtl::Exception &) {
                    ++otros;
                }
            });
        }
        for (std::thread &h : hilos)
            h.join();
        // Checked first, and fatally: with no winner `ganador` would still be -1, and with two it
        // would name only the last to write it, so the checks below would mean nothing.
        ASSERT_EQ(ganadores, 1);
        EXPECT_EQ(existentes, Hilos - 1);
        EXPECT_EQ(otros, 0);
        // Each source holds its own index as text: if thread 7 wins, the target must read "7".
        EXPECT_EQ(Contenido(destino), QByteArray::number(ganador.load()));
        // The winner's file moved; the others' stay for their owners to remove.
        for (int i = 0; i < Hilos; ++i)
            EXPECT_EQ(QFileInfo::exists(carpeta.filePath(QStringLiteral("origen-%1").arg(i))), i != ganador) << i;
    }
}

TEST_P(MoverSinReemplazar, NoTocaUnArchivoExistente)
{
    QTemporaryDir carpeta;
    const QString origen = carpeta.filePath(QStringLiteral("origen"));
    const QString destino = carpeta.filePath(QStringLiteral("base.db"));
    Escribir(origen, "nuevo");
    Escribir(destino, "anterior");
    // Refusal must cost nothing on either side: the target keeps its old contents and the source
    // is still there with its own.
    EXPECT_THROW(TBdArchivo::MoverSinReemplazar(origen, destino, GetParam().soloEnlace), EBdArchivoExistente);
    EXPECT_EQ(Contenido(destino), QByteArray("anterior"));
    EXPECT_EQ(Contenido(origen), QByteArray("nuevo"));
}

INSTANTIATE_TEST_SUITE_P(Modos, MoverSinReemplazar,
                         testing::Values(CasoMover{"renombrando", false}, CasoMover{"enlazando", true}),
                         [](const testing::TestParamInfo<CasoMover> &pInfo) { return std::string(pInfo.param.nombre); });

TEST(BdArchivo, ElArchivoDeTrabajoLlevaElNombreDelDestino)
{
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("base.db"));
    QString trabajo;
    // The callback runs while the database is being filled, so the connection's database name is
    // the path of the work file, not of the target.
    TBdArchivo::Crear(ruta, false, [&](QSqlDatabase &pBd) {
        TBdEsquema::Crear(pBd);
        trabajo = pBd.databaseName();
    });
    // Seen in the folder while it is filled: "base.db.cnmpncor-parcial-EQUIPO-PID-N", not hidden.
    const QFileInfo info(trabajo);
    EXPECT_EQ(info.absolutePath(), QFileInfo(carpeta.path()).absoluteFilePath());
    // Asks for the name with number 0 and cuts that last digit, so the prefix fits whatever number
    // Crear used.
    const QString prefijo = TBdArchivo::NombreDeTrabajo(QStringLiteral("base.db"), QCoreApplication::applicationPid(), 0).chopped(1);
    EXPECT_TRUE(info.fileName().startsWith(prefijo)) << info.fileName().toStdString();
    EXPECT_FALSE(info.exists());
    EXPECT_TRUE(QFileInfo::exists(ruta));
}

struct CasoResto
{
    const char *nombre;
    // A function of the process id, since the id is known only when the suite starts, after the
    // cases are declared; cases that don't need it ignore it.
    QString (*archivo)(qint64 pPidTerminado);
    bool borrado;
};

class RestosDeTrabajo : public testing::TestWithParam<CasoResto>
{
protected:
    static void SetUpTestSuite()
    {
        QProcess p;
        p.start(QStringLiteral("true"), {});
        ASSERT_TRUE(p.waitForStarted());
        // Read while QProcess still holds the process: once it has finished, processId() gives 0.
        // Waiting for the end then makes the id that of a dead process.
        s_pidTerminado = p.processId();
        ASSERT_TRUE(p.waitForFinished());
    }

    static qint64 s_pidTerminado;
};

qint64 RestosDeTrabajo::s_pidTerminado = 0;

// A run killed while it filled its database left its work file; the next run in the folder
// removes it only when it is sure no process is still writing it.
TEST_P(RestosDeTrabajo, LaSiguienteCorridaBorraSoloLosAbandonados)
{
    ASSERT_GT(s_pidTerminado, 0);
    QTemporaryDir carpeta;
    const QString resto = carpeta.filePath(GetParam().archivo(s_pidTerminado));
    Escribir(resto, "a medias");
    TBdArchivo::Crear(carpeta.filePath(QStringLiteral("base.db")), false, [](QSqlDatabase &pBd) { TBdEsquema::Crear(pBd); });
    EXPECT_EQ(QFileInfo::exists(resto), !GetParam().borrado);
    EXPECT_TRUE(QFileInfo::exists(carpeta.filePath(QStringLiteral("base.db"))));
}

QString Trabajo(const char *pNombre, qint64 pPid)
{
    return TBdArchivo::NombreDeTrabajo(QString::fromLatin1(pNombre), pPid, 3);
}

// Removed are work files of a dead process, their "-journal" companions and those of another
// database in the folder. Kept are files of a living process (this test program's own id), of
// another machine, whose process ids say nothing about processes here, and names that don't fully
// follow the pattern.
INSTANTIATE_TEST_SUITE_P(
    Casos, RestosDeTrabajo,
    testing::Values(
        CasoResto{"DeUnProcesoTerminado", [](qint64 pPid) { return Trabajo("base.db", pPid); }, true},
        CasoResto{"DiarioDeUnProcesoTerminado", [](qint64 pPid) { return Trabajo("base.db", pPid) + QStringLiteral("-journal"); },
                  true},
        CasoResto{"DeOtraBaseDeLaCarpeta", [](qint64 pPid) { return Trabajo("otra.db", pPid); }, true},
        CasoResto{"DeUnProcesoVivo", [](qint64) { return Trabajo("base.db", QCoreApplication::applicationPid()); }, false},
        CasoResto{"DiarioDeUnProcesoVivo",
                  [](qint64) { return Trabajo("base.db", QCoreApplication::applicationPid()) + QStringLiteral("-journal"); },
                  false},
        CasoResto{"DeOtroEquipo",
                  [](qint64 pPid) { return QStringLiteral("base.db.cnmpncor-parcial-otro-equipo-x-%1-0").arg(pPid); }, false},
        CasoResto{"TemporalDeOtroPrograma", [](qint64) { return QStringLiteral(".base.db.Ab12Cd"); }, false},
        CasoResto{"ParecidoSinNumeros", [](qint64) { return QStringLiteral("base.db.cnmpncor-parcial-notas.txt"); }, false}),
    [](const testing::TestParamInfo<CasoResto> &pInfo) { return std::string(pInfo.param.nombre); });

} // namespace
