// The batch and cnmpncor-servidor when a process or the database goes away in the middle of a run.

#include "bench/generar/datos.h"
#include "servidorred.h"

#include "platform/sql/pgconninfo.h"
#include "platform/sql/sdatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

namespace {

const QString Clave = prueba::ClaveDeAna;
using prueba::TSalida;
// Enough grouped lines that a stream outgrows every buffer between the two processes.
constexpr qint64 Movimientos = 200000;
// Read or written by a process once it is well into a stream of rows (the batch spools what it
// receives: some 100 MB for these movements).
constexpr qint64 EnMedio = 2 * 1024 * 1024;

/// Bytes the process has read and written so far through read and write (not its sockets'
/// recvmsg and sendmsg), or -1 once it is gone.
qint64 Actividad(qint64 pPid)
{
    QFile f(QStringLiteral("/proc/%1/io").arg(pPid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 n = 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("rchar: ") || l.startsWith("wchar: "))
            n += l.mid(7).toLongLong();
    return n;
}

/// Waits (bounded) until the running process's Actividad reaches pInBytes; false if it ended first.
bool EsperarActividad(QProcess &p, qint64 pInBytes)
{
    const qint64 pid = p.processId();
    for (QDeadlineTimer plazo(60000); !plazo.hasExpired();) {
        const qint64 n = Actividad(pid);
        if (n < 0 || p.state() == QProcess::NotRunning)
            return false;
        if (n >= pInBytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class FallasRed : public prueba::PruebaDeServidorRed
{
protected:
    FallasRed() : PruebaDeServidorRed(20) {}

    void SetUp() override
    {
        PruebaDeServidorRed::SetUp();
        Plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    }

    void TearDown() override
    {
        Acabar(Lote);
        for (QProcess *p : Lotes)
            Acabar(*p);
        qDeleteAll(Lotes);
        PruebaDeServidorRed::TearDown();
        if (!PgPropio.isEmpty())
            QProcess::execute(QStringLiteral(CNM_PG_PRUEBA), {u"stop"_qs, PgPropio});
    }

    /// A throw-away PostgreSQL of the test's own, so that no other test sees its sessions or loses
    /// its connections; stopped at the end. Its connection text, or empty when it could not start.
    QString IniciarPgPropio()
    {
        QProcess inicio;
        inicio.start(QStringLiteral(CNM_PG_PRUEBA), {u"start"_qs});
        EXPECT_TRUE(inicio.waitForFinished(120000));
        EXPECT_EQ(inicio.exitCode(), 0) << inicio.readAllStandardError().toStdString();
        if (inicio.exitCode() == 0)
            PgPropio = QString::fromUtf8(inicio.readAllStandardOutput()).trimmed();
        return PgPropio;
    }

    /// The demo with the benchmark's movements of one more date, and the user ana; pStBd is a
    /// file or a PostgreSQL connection.
    void PrepararBd(const QString &pStBd)
    {
        Bd = pStBd;
        const TSalida demo = Correr(CNM_CNMPNCOR, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, Bd});
        ASSERT_EQ(demo.estado, 0) << demo.errores.toStdString();
        const bool pg = Bd.contains(u'=');
        rtl::SDatabase db(pg ? rtl::PgConnInfo::Parse(Bd) : [&] {
            rtl::SConnectionSettings s;
            s.DriverName = QStringLiteral("SQLITE");
            s.Database = Bd;
            return s;
        }());
        db.Open();
        db.ExecSQL(QStringLiteral("DELETE FROM NM_NCMOV WHERE FEC_PROC = '%1'").arg(QLatin1String(bench::FechaBd)));
        db.ExecSQL(bench::SentenciaInsercion(QString::fromLatin1(pg ? bench::SeriePostgres : bench::SerieSqlite), Movimientos));
        db.Close();
        const TSalida u = Correr(CNM_SERVIDOR, {u"usuario"_qs, u"crear"_qs, u"--bd"_qs, Bd, u"--usuario"_qs, u"ana"_qs, u"--empresas"_qs, u"1"_qs},
                                 (Clave + u'\n').toUtf8());
        ASSERT_EQ(u.estado, 0) << u.errores.toStdString();
    }

    QStringList ArgumentosGenerar(const QStringList &pSlOrigen, const QString &pStPlano) const
    {
        return QStringList{u"generar"_qs} + pSlOrigen +
               QStringList{u"--fecha"_qs, QString::fromLatin1(bench::FechaForma), u"--contabilidad"_qs, u"7"_qs, u"--archivo"_qs, pStPlano,
                           u"--reexportar"_qs}; // each test exports the date more than once
    }
    QStringList Remoto(const QString &pStDireccion) const { return {u"--servidor"_qs, pStDireccion, u"--usuario"_qs, u"ana"_qs}; }

    /// Waits (bounded) until a statement of another session waits for a lock on the server of pStConexion.
    static bool EsperarLecturaBloqueada(const QString &pStConexion)
    {
        rtl::SDatabase db(rtl::PgConnInfo::Parse(pStConexion));
        db.Open();
        for (QDeadlineTimer plazo(60000); !plazo.hasExpired();) {
            rtl::TParams sin;
            QSqlQuery q = db.Execute(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                    "AND query LIKE '%NM_NCMOV%' AND pid <> pg_backend_pid()"),
                                     sin);
            if (q.next() && q.value(0).toInt() > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    /// Starts a run in the background, in Lote.
    void Lanzar(const QStringList &pSlOrigen)
    {
        Lote.setProcessEnvironment(Entorno());
        Lote.start(QStringLiteral(CNM_CNMPNCOR), ArgumentosGenerar(pSlOrigen, Plano));
        ASSERT_TRUE(Lote.waitForStarted(10000));
    }

    TSalida Terminar(QProcess &p)
    {
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    /// Waits (bounded) for a log line of the server that matches pStPatron.
    bool EsperarRegistro(const QString &pStPatron)
    {
        const QRegularExpression patron(pStPatron);
        for (QDeadlineTimer plazo(30000); !plazo.hasExpired();) {
            Servidor.waitForReadyRead(100);
            RegistroServidor += QString::fromUtf8(Servidor.readAllStandardError());
            if (patron.match(RegistroServidor).hasMatch())
                return true;
        }
        return false;
    }

    void EscribirAnterior()
    {
        QFile f(Plano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Anterior);
    }

    /// The files beside the target that are named after it.
    QStringList Archivos() const { return QDir(Carpeta.path()).entryList({QStringLiteral("QNmPncor*")}, QDir::Files); }

    const QByteArray Anterior{"plano anterior\n"};
    QString Plano;
    QString RegistroServidor;
    QProcess Lote;
    QList<QProcess *> Lotes;
    QString PgPropio;
};

TEST_F(FallasRed, UnServidorMatadoEnMedioDelFlujoTerminaConEstado2YDejaElPlanoAnterior)
{
    PrepararBd(Carpeta.filePath(QStringLiteral("bench.db")));
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    EscribirAnterior();
    Lanzar(Remoto(direccion));
    ASSERT_TRUE(EsperarActividad(Lote, EnMedio)) << Terminar(Lote).errores.toStdString();
    // Held still, the batch cannot take the rest of the stream before the server is gone.
    ::kill(pid_t(Lote.processId()), SIGSTOP);
    ::kill(pid_t(Servidor.processId()), SIGKILL);
    ASSERT_TRUE(Servidor.waitForFinished(10000));
    ::kill(pid_t(Lote.processId()), SIGCONT);
    const TSalida s = Terminar(Lote);
    EXPECT_EQ(s.estado, 2) << s.salida.toStdString();
    EXPECT_TRUE(s.errores.contains(QStringLiteral("Se perdió la conexión con el servidor de aplicaciones %1").arg(direccion)))
        << s.errores.toStdString();
    EXPECT_EQ(Contenido(Plano), Anterior) << Contenido(Plano).count('\n') << " líneas";
    EXPECT_EQ(Archivos(), QStringList{QStringLiteral("QNmPncor.txt")});
}

TEST_F(FallasRed, UnClienteMatadoEnMedioDelFlujoDevuelveLaConexionYLaSiguienteCorridaEsLaDelProceso)
{
    PrepararBd(Carpeta.filePath(QStringLiteral("bench.db")));
    const QString local = Carpeta.filePath(QStringLiteral("local.txt"));
    const TSalida l = Correr(CNM_CNMPNCOR, ArgumentosGenerar({u"--bd"_qs, Bd}, local));
    ASSERT_FALSE(Contenido(local).isEmpty()) << l.errores.toStdString();
    // As many connections as a run holds at once: the next run works only if the killed one gave them back.
    const QString direccion = Iniciar({u"--conexiones"_qs, u"2"_qs});
    ASSERT_FALSE(direccion.isEmpty());
    Lanzar(Remoto(direccion));
    ASSERT_TRUE(EsperarActividad(Lote, EnMedio)) << Terminar(Lote).errores.toStdString();
    Lote.kill();
    ASSERT_TRUE(Lote.waitForFinished(10000));
    EXPECT_TRUE(EsperarRegistro(QStringLiteral("AbrirProveedor usuario=ANA empresa=1 DtsPMovAgrupado.* estado=CANCELLED")))
        << RegistroServidor.toStdString();

    const TSalida r = Correr(CNM_CNMPNCOR, ArgumentosGenerar(Remoto(direccion), Plano));
    EXPECT_EQ(r.estado, l.estado) << r.errores.toStdString();
    EXPECT_EQ(Contenido(Plano), Contenido(local));
    EXPECT_GT(Contenido(local).count('\n'), 100000);
}

/// PostgreSQL restarted under a run, on a throw-away server of the test's own so that no other test loses its connections.
TEST_F(FallasRed, UnPostgresReiniciadoEnMedioDeLaCorridaLaHaceFallarYLaSiguienteFunciona)
{
    if (qEnvironmentVariable("CNM_PRUEBA_PG").isEmpty())
        GTEST_SKIP() << "sin servidor PostgreSQL: CNM_PRUEBA_PG no está definida";
    const QString guion = QStringLiteral(CNM_PG_PRUEBA);
    const QString conexion = IniciarPgPropio();
    ASSERT_FALSE(conexion.isEmpty());
    PrepararBd(conexion);
    const auto reiniciar = [&] {
        QProcess p;
        p.start(guion, {u"restart"_qs, conexion});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    const QString local = Carpeta.filePath(QStringLiteral("local.txt"));
    const TSalida l = Correr(CNM_CNMPNCOR, ArgumentosGenerar({u"--bd"_qs, Bd}, local));
    ASSERT_FALSE(Contenido(local).isEmpty()) << l.errores.toStdString();
    const QString direccion = Iniciar({u"--conexiones"_qs, u"2"_qs});
    ASSERT_FALSE(direccion.isEmpty());

    struct Caso
    {
        const char *nombre;
        QStringList origen;
        QProcess *lector; // the process that reads from PostgreSQL
    };
    const std::vector<Caso> casos = {
        {"en proceso", {u"--bd"_qs, Bd}, &Lote},
        {"por el servidor", Remoto(direccion), &Servidor},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        EscribirAnterior();
        {
            // A read can be done before anything outside sees it (the grouping's parts fill their spools
            // fast): a lock holds the run's read in the engine, and the restart comes while it waits.
            rtl::SDatabase cerrojo(rtl::PgConnInfo::Parse(Bd));
            cerrojo.Open();
            cerrojo.StartTransaction();
            cerrojo.ExecSQL(QStringLiteral("LOCK TABLE NM_NCMOV IN ACCESS EXCLUSIVE MODE"));
            Lanzar(c.origen);
            ASSERT_TRUE(EsperarLecturaBloqueada(conexion)) << Terminar(Lote).errores.toStdString();
            reiniciar();
        }
        const TSalida s = Terminar(Lote);
        EXPECT_EQ(s.estado, 2) << s.salida.toStdString();
        EXPECT_TRUE(s.errores.contains(QStringLiteral("Se perdió la conexión con la base de datos"))) << s.errores.toStdString();
        EXPECT_EQ(Contenido(Plano), Anterior);

        const TSalida r = Correr(CNM_CNMPNCOR, ArgumentosGenerar(c.origen, Plano));
        EXPECT_EQ(r.estado, l.estado) << r.errores.toStdString();
        EXPECT_EQ(Contenido(Plano), Contenido(local));
    }
}

// Reads whose clients gave up do not go on in PostgreSQL: each ends a second after its call, and
// its connection with it, so that sign-ins and the next runs are served.
TEST_F(FallasRed, CuatroLecturasAbandonadasPorSusClientesNoSiguenEnPostgres)
{
    if (qEnvironmentVariable("CNM_PRUEBA_PG").isEmpty())
        GTEST_SKIP() << "sin servidor PostgreSQL: CNM_PRUEBA_PG no está definida";
    const QString conexion = IniciarPgPropio();
    ASSERT_FALSE(conexion.isEmpty());
    PrepararBd(conexion);
    const QString local = Carpeta.filePath(QStringLiteral("local.txt"));
    const TSalida l = Correr(CNM_CNMPNCOR, ArgumentosGenerar({u"--bd"_qs, Bd}, local));
    ASSERT_FALSE(Contenido(local).isEmpty()) << l.errores.toStdString();
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    {
        // The server's reads wait in the engine for this lock until they are cancelled.
        rtl::SDatabase cerrojo(rtl::PgConnInfo::Parse(Bd));
        cerrojo.Open();
        cerrojo.StartTransaction();
        cerrojo.ExecSQL(QStringLiteral("LOCK TABLE NM_NCMOV IN ACCESS EXCLUSIVE MODE"));
        Configurar(QStringLiteral("[Red]\nCertificadoCA=%1\nPlazoSegundos=20\nPlazoFlujoSegundos=3\n").arg(pki->Ca()));
        for (int i = 0; i < 4; ++i) {
            Lotes << new QProcess;
            Lotes.back()->setProcessEnvironment(Entorno());
            Lotes.back()->start(QStringLiteral(CNM_CNMPNCOR), ArgumentosGenerar(Remoto(direccion), Carpeta.filePath(QStringLiteral("a%1.txt").arg(i))));
        }
        // The runs' reads reach the lock as their sign-ins let them; on a loaded machine a run may give
        // up before its read gets there, and that read then never starts.
        rtl::SDatabase mira(rtl::PgConnInfo::Parse(conexion));
        mira.Open();
        QSet<qint64> bloqueadas;
        const auto corriendo = [&] {
            return std::any_of(Lotes.begin(), Lotes.end(), [](QProcess *p) { return p->state() != QProcess::NotRunning; });
        };
        for (QDeadlineTimer plazo(60000); !plazo.hasExpired() && bloqueadas.size() < 4 && corriendo();) {
            rtl::TParams sin;
            QSqlQuery q = mira.Execute(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                      "AND query LIKE '%NM_NCMOV%' AND pid <> pg_backend_pid()"),
                                       sin);
            while (q.next())
                bloqueadas << q.value(0).toLongLong();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_GE(bloqueadas.size(), 1);
        for (QProcess *p : Lotes) {
            const TSalida s = Terminar(*p);
            EXPECT_EQ(s.estado, 2) << s.errores.toStdString();
        }
        // Ten seconds after their clients gave up, at the latest, none of them runs any more.
        const auto enCurso = [&] {
            rtl::TParams sin;
            QSqlQuery q = mira.Execute(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' "
                                                      "AND query LIKE '%NM_NCMOV%' AND pid <> pg_backend_pid()"),
                                       sin);
            return q.next() ? q.value(0).toInt() : -1;
        };
        int quedan = -1;
        for (QDeadlineTimer plazo(10000); !plazo.hasExpired() && (quedan = enCurso()) != 0;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(quedan, 0);
        cerrojo.Rollback();
    }
    Configurar(QStringLiteral("[Red]\nCertificadoCA=%1\nPlazoSegundos=20\n").arg(pki->Ca()));
    const TSalida r = Correr(CNM_CNMPNCOR, ArgumentosGenerar(Remoto(direccion), Plano));
    EXPECT_EQ(r.estado, l.estado) << r.errores.toStdString();
    EXPECT_EQ(Contenido(Plano), Contenido(local));
}

} // namespace
