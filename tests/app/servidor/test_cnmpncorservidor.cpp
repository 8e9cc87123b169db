// cnmpncor-servidor as a process, and the batch command through it.

#include "common/basedeprueba.h"
#include "servidorred.h"

#include "db/demo/bddemo.h"
#include "platform/sql/pgconninfo.h"
#include "platform/sql/sdatabase.h"
#include "server/acceso/acceso.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// Runs the server and the batch command as real processes and checks that a run through the server
// gives what a run on the database itself gives: flat file, preview, printed summary and exit
// status. The fixture prepares a demo database and the user ana, a test starts the server with
// Iniciar, and the helpers launch the command once per run and compare files and output. Other
// tests stop, kill or misconfigure one side and expect status 2, a named reason and an untouched
// earlier file. The PostgreSQL fixture replaces only the preparation, the closing of the register
// and the cleanup, so the same helpers run on both databases.
const QString Clave = prueba::ClaveDeAna;
using prueba::TSalida;

// Every test gets its own folder, database and settings file. The server is not started here: a
// test first changes the database or chooses the options it needs and then calls Iniciar, which
// reads Bd.
class CnmpncorServidor : public prueba::PruebaDeServidorRed
{
protected:
    void SetUp() override
    {
        PruebaDeServidorRed::SetUp();
        // An ASSERT that fails inside the base SetUp returns only from that function, so the
        // failure has to be looked for here; otherwise the commands below would run without
        // certificates or a settings file.
        if (HasFatalFailure())
            return;
        // Set before PrepararBd because the SQLite preparation creates the file at this path. The
        // PostgreSQL one overwrites it with a connection string, and the helpers pass either form
        // to --bd unchanged.
        Bd = Carpeta.filePath(QStringLiteral("demo.db"));
        PrepararBd();
    }

    /// The demo database with the user ana (its two companies).
    virtual void PrepararBd()
    {
        // The demo tables have to exist before the next command can add a user to them.
        ASSERT_EQ(Correr(CNM_CNMPNCOR, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, Bd}).estado, 0);
        // The new user's password goes in through standard input, ended by a newline, and not as
        // an argument. Companies 1 and 2 are granted, which is what lets a later test expect
        // company 3 to be denied.
        const TSalida u = Correr(CNM_SERVIDOR, {u"usuario"_qs, u"crear"_qs, u"--bd"_qs, Bd, u"--usuario"_qs, u"ana"_qs, u"--empresas"_qs, u"1,2"_qs},
                                 (Clave + u'\n').toUtf8());
        ASSERT_EQ(u.estado, 0) << u.errores.toStdString();
    }

    /// Every demo date's flat file and summary of each company through the server at pStDireccion,
    /// against those of the database itself.
    void CompararFechas(const QString &pStDireccion)
    {
        for (const QDate &d : TBdDemo::FechasProceso()) {
          for (const TBdDemo::TEmpresa &e : TBdDemo::Empresas()) {
            const QString fecha = d.toString(QStringLiteral("dd/MM/yyyy"));
            SCOPED_TRACE(fecha.toStdString() + " empresa " + std::to_string(e.codigo));
            const QString local = Carpeta.filePath(QStringLiteral("local.txt"));
            const QString remoto = Carpeta.filePath(QStringLiteral("remoto.txt"));
            // The server's run exports the same date again, on the same database.
            const QStringList empresa{u"--empresa"_qs, QString::number(e.codigo), u"--reexportar"_qs};
            // Both runs carry --reexportar, so neither is stopped by an export already registered
            // for that date and company, whatever order the dates and tests take.
            const TSalida l = Generar({u"--bd"_qs, Bd}, fecha, local, empresa);
            const TSalida r = Generar({u"--servidor"_qs, pStDireccion, u"--usuario"_qs, u"ana"_qs}, fecha, remoto, empresa);
            // The two statuses are compared with each other and not with 0, since a demo date may
            // end with another status and the server's run must then end with the same one.
            EXPECT_EQ(r.estado, l.estado) << r.errores.toStdString();
            // Contenido returns an empty array for a file that cannot be opened, so without this
            // check two missing files would compare as equal.
            ASSERT_FALSE(Contenido(local).isEmpty()) << l.errores.toStdString();
            EXPECT_EQ(Contenido(remoto), Contenido(local));
            // The summary names the file it wrote, and the two runs write to different paths; each
            // path is cut out before comparing. The copies are needed because remove changes the
            // string in place.
            EXPECT_EQ(QString(r.salida).remove(remoto), QString(l.salida).remove(local));
          }
        }
    }

    /// The preview of every demo date of company 1 through the server, against that of the database itself.
    void CompararVistasPrevias(const QString &pStDireccion)
    {
        for (const QDate &d : TBdDemo::FechasProceso()) {
            const QString fecha = d.toString(QStringLiteral("dd/MM/yyyy"));
            SCOPED_TRACE(fecha.toStdString());
            // The arguments both runs share. No --archivo is given, so the comparison is made on
            // standard output alone.
            const QStringList resto{u"generar"_qs, u"--vista-previa"_qs, u"--fecha"_qs, fecha, u"--contabilidad"_qs, u"7"_qs};
            const TSalida l = Correr(CNM_CNMPNCOR, resto + QStringList{u"--bd"_qs, Bd});
            const TSalida r = Correr(CNM_CNMPNCOR, resto + QStringList{u"--servidor"_qs, pStDireccion, u"--usuario"_qs, u"ana"_qs});
            EXPECT_EQ(r.estado, l.estado) << r.errores.toStdString();
            // Two runs that failed alike would also print the same, so the local output must hold
            // the heading of a real preview before the equality below means anything.
            EXPECT_TRUE(l.salida.contains(u"Débitos y créditos"_qs)) << l.salida.toStdString() << l.errores.toStdString();
            EXPECT_EQ(r.salida, l.salida);
        }
    }

    /// The register and its guard through the server at pStDireccion: the runs are the session's
    /// company's and user's, a second export without --reexportar ends with 2 naming the earlier run
    /// and leaves its file byte for byte, and with it historial lists both runs, each with the file's
    /// hash and totals.
    void ComprobarRegistro(const QString &pStDireccion)
    {
        const QString plano = Carpeta.filePath(QStringLiteral("remoto.txt"));
        const QStringList remoto{u"--servidor"_qs, pStDireccion, u"--usuario"_qs, u"ana"_qs};
        // Company 2 is asked for explicitly, so that a register written under company 1 would
        // leave the filter on historial below without its rows.
        const QStringList empresa{u"--empresa"_qs, u"2"_qs};
        const TSalida primera = Generar(remoto, u"31/01/2022"_qs, plano, empresa);
        ASSERT_EQ(primera.estado, 0) << primera.errores.toStdString();
        // Keeps the bytes and the hash of the first export now, because the third run writes to
        // the same path and the first row of the register must still match the first file.
        const QByteArray antes = Contenido(plano);
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(antes, QCryptographicHash::Sha256).toHex());
        const TSalida segunda = Generar(remoto, u"31/01/2022"_qs, plano, empresa);
        EXPECT_EQ(segunda.estado, 2);
        // The user is given as ana and expected as ANA, the session's form in capitals. The hash
        // ties the refusal to the first export and not merely to the date.
        EXPECT_TRUE(segunda.errores.contains(u"por ANA"_qs) && segunda.errores.contains(hash)) << segunda.errores.toStdString();
        EXPECT_TRUE(Contenido(plano) == antes);
        const TSalida otra = Generar(remoto, u"31/01/2022"_qs, plano, empresa + QStringList{u"--reexportar"_qs});
        EXPECT_EQ(otra.estado, 0) << otra.errores.toStdString();
        // Reads the register straight from the database, not through the server, so it shows what
        // was really stored.
        const TSalida h = Correr(CNM_CNMPNCOR, {u"historial"_qs, u"--bd"_qs, Bd});
        EXPECT_EQ(h.estado, 0) << h.errores.toStdString();
        // Keeps the lines whose first column is exactly 2: the tab in the pattern leaves out the
        // heading and a company such as 20.
        QStringList corridas = h.salida.split(u'\n', Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("^2\t")));
        // Three runs were made but two rows are expected: the one refused for lack of --reexportar
        // leaves no entry in the list.
        ASSERT_EQ(corridas.size(), 2) << h.salida.toStdString();
        // Empresa, Número, Fecha proceso, Contabilidad, Usuario, Hora, Resultado, Reexportación, Líneas, Débitos, Créditos, Archivo, SHA-256.
        const QStringList a = corridas[0].split(u'\t'), b = corridas[1].split(u'\t');
        // The checks below index up to column 12, so both rows must have their 13 columns first.
        ASSERT_EQ(a.size(), 13) << corridas[0].toStdString();
        ASSERT_EQ(b.size(), 13) << corridas[1].toStdString();
        EXPECT_EQ(a[2], u"31/01/2022"_qs);
        EXPECT_EQ(a[4], u"ANA"_qs);
        EXPECT_EQ(b[4], u"ANA"_qs);
        EXPECT_EQ(a[7], u"no"_qs);
        EXPECT_EQ(b[7], u"sí"_qs);
        // Each line of the flat file ends with CR LF, so counting the pairs in the first file
        // gives the figure the register must hold.
        EXPECT_EQ(a[8], QString::number(antes.count("\r\n")));
        // mid(8, 3) takes columns 8, 9 and 10: lines, debits and credits. The next check asks for
        // debits other than 0,00, so that the equality does not hold just because both runs added
        // up nothing.
        EXPECT_EQ(a.mid(8, 3), b.mid(8, 3)) << "the same lines, debits and credits";
        EXPECT_NE(a[9], u"0,00"_qs);
        EXPECT_EQ(a[12], hash);
        // Hashes the file as it is now, after the second successful export replaced it, while the
        // first row is held to the hash taken earlier.
        EXPECT_EQ(b[12], QString::fromLatin1(QCryptographicHash::hash(Contenido(plano), QCryptographicHash::Sha256).toHex()));

        // A register that cannot be written fails the run, and the earlier file stays.
        CerrarRegistro();
        // CerrarRegistro can fail an ASSERT of its own, which returns only to here. Going on would
        // export with the register still open and blame the server for it.
        if (HasFatalFailure())
            return;
        const QByteArray ultimo = Contenido(plano);
        // --reexportar is given so that the guard against a second export cannot be what stops the
        // run; only the refused register row is left to do it, which the message checked below
        // confirms.
        const TSalida cerrado = Generar(remoto, u"31/01/2022"_qs, plano, empresa + QStringList{u"--reexportar"_qs});
        EXPECT_EQ(cerrado.estado, 2) << cerrado.salida.toStdString();
        EXPECT_TRUE(cerrado.errores.contains(u"registro cerrado"_qs)) << cerrado.errores.toStdString();
        EXPECT_TRUE(Contenido(plano) == ultimo);
    }

    /// From now on, every row of NM_REXPO is refused with "registro cerrado".
    virtual void CerrarRegistro()
    {
        {
            // The connection has a name of its own and lives in an inner block: Qt wants every
            // QSqlDatabase and QSqlQuery on it destroyed before removeDatabase is called with that
            // name.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cerrar"));
            db.setDatabaseName(Bd);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            // The trigger is stored in the database file, so it also holds for the server, which
            // is another process and already running. ABORT undoes the insert and hands the text
            // on as the statement's error.
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER sin_registro BEFORE INSERT ON NM_REXPO BEGIN SELECT RAISE(ABORT, "
                                              "'registro cerrado'); END")))
                << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cerrar"));
    }

    // One export to a flat file, with accounting 7 throughout. pSlOrigen says where from, either
    // --bd or --servidor with its user, and pSlMas goes last with the options of a single run.
    TSalida Generar(const QStringList &pSlOrigen, const QString &pStFecha, const QString &pStPlano, const QStringList &pSlMas = {})
    {
        return Correr(CNM_CNMPNCOR, QStringList{u"generar"_qs} + pSlOrigen +
                                        QStringList{u"--fecha"_qs, pStFecha, u"--contabilidad"_qs, u"7"_qs, u"--archivo"_qs, pStPlano} + pSlMas);
    }
};

// Goes through the demo dates first, then looks at the live process, and only then stops it,
// because /proc has no entry to read once the process has ended and been waited for.
TEST_F(CnmpncorServidor, ElPlanoDeCadaFechaDeLaDemoPorElServidorEsElDelProceso)
{
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    CompararFechas(direccion);
    // Its memory holds passwords, tokens and the TLS key: no core dump takes them away.
    QFile limites(QStringLiteral("/proc/%1/limits").arg(Servidor.processId()));
    ASSERT_TRUE(limites.open(QIODevice::ReadOnly));
    // The two zeros are the soft and the hard limit; with the hard one at 0 an unprivileged
    // process cannot raise the soft one again.
    EXPECT_TRUE(QString::fromLatin1(limites.readAll()).contains(QRegularExpression(QStringLiteral("Max core file size\\s+0\\s+0\\s"))));
    // The log tells each call, never the password.
    ::kill(pid_t(Servidor.processId()), SIGTERM);
    // SIGTERM must lead to an orderly stop: a process killed by the signal would give CrashExit
    // instead of NormalExit. Waiting for the end also means the log read below is complete.
    ASSERT_TRUE(Servidor.waitForFinished(20000));
    EXPECT_EQ(Servidor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Servidor.exitCode(), 0);
    // Iniciar takes only standard output when it succeeds, so standard error still holds the log
    // from the first line on.
    const QString registro = QString::fromUtf8(Servidor.readAllStandardError());
    EXPECT_TRUE(registro.contains(QStringLiteral("AbrirProveedor usuario=ANA empresa=1 DtsPMovAgrupado"))) << registro.toStdString();
    // Each run reads its grouping once: the run walks the rows its preparation opened.
    const qsizetype corridas = TBdDemo::FechasProceso().size() * TBdDemo::Empresas().size();
    // One opening at most for each date and company: with 3 dates and 2 companies, say, 6 remote
    // runs allow 6 openings. The runs with --bd do not pass through the server and add nothing to
    // its log.
    EXPECT_LE(registro.count(QStringLiteral(" DtsPMovAgrupado ")), corridas) << registro.toStdString();
    EXPECT_TRUE(registro.contains(QStringLiteral("cnmpncor-servidor detenido")));
    EXPECT_FALSE(registro.contains(Clave));
}

TEST_F(CnmpncorServidor, LaVistaPreviaPorElServidorEsLaDelProceso)
{
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    CompararVistasPrevias(direccion);
}

// Through the network the register is written on the session's company and user, and the guard holds:
// a second export without --reexportar ends with 2 and leaves the earlier file as it was.
TEST_F(CnmpncorServidor, PorElServidorElRegistroEsDeLaSesionYLaSegundaExportacionPideReexportar)
{
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    ComprobarRegistro(direccion);
}

TEST_F(CnmpncorServidor, ElReportePorElServidorLeeLasEntradasDeLaSesion)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dloge"));
        db.setDatabaseName(Bd);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Three entries of company 1 and user ANA under session 7, the one asked for with --sesion
        // below; the report must count exactly these three.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
                                              "FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ANA', '2022-01-31 00:00:00', 'A', 1, 7, 'ANA', "
                                              "'QNMPNCOR', '2022-01-31 00:00:00', 0, 'error %1')")
                                   .arg(i)));
    }
    // Comes after the block that held the connection and its query, as Qt requires, and before the
    // server opens the same file.
    QSqlDatabase::removeDatabase(QStringLiteral("dloge"));
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    const QString pdf = Carpeta.filePath(QStringLiteral("errores.pdf"));
    const TSalida r = Correr(CNM_CNMPNCOR, {u"reporte"_qs, u"--servidor"_qs, direccion, u"--usuario"_qs, u"ana"_qs, u"--sesion"_qs, u"7"_qs,
                                            u"--pdf"_qs, pdf});
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.contains(QStringLiteral("Errores registrados: 3"))) << r.salida.toStdString();
    // A PDF file begins with this mark, so an empty or missing file fails here.
    EXPECT_TRUE(Contenido(pdf).startsWith("%PDF"));
}

// The network client is a library beside the executable, loaded only for --servidor:
// without it the batch still runs on a database, and a server run says what is missing.
TEST_F(CnmpncorServidor, SinSuClienteDeRedElLoteCorreSobreLaBaseYNoPorElServidor)
{
    // The server is up and reachable, so the remote run below can fail only on the client's side.
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    ASSERT_TRUE(QDir(Carpeta.path()).mkpath(u"sola"_qs));
    // The executable is copied alone into a folder of its own, so the library it looks for beside
    // itself is not there.
    const QString sola = Carpeta.filePath(QStringLiteral("sola/cnmpncor"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CNM_CNMPNCOR), sola));
    // Holds the bytes that constData points to; it has to outlive both calls of Correr.
    const QByteArray exe = sola.toUtf8();
    const QString plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    const QString fecha = TBdDemo::FechasProceso().first().toString(QStringLiteral("dd/MM/yyyy"));
    const QStringList corrida{u"generar"_qs, u"--fecha"_qs, fecha, u"--contabilidad"_qs, u"7"_qs, u"--archivo"_qs, plano};

    const TSalida local = Correr(exe.constData(), corrida + QStringList{u"--bd"_qs, Bd});
    // Status 0 or 1 is accepted here, since what matters is that the local run wrote its file; 2
    // is the status these tests expect of a run that could not be done.
    EXPECT_LE(local.estado, 1) << local.errores.toStdString();
    const QByteArray anterior = Contenido(plano);
    ASSERT_FALSE(anterior.isEmpty());

    const TSalida remoto = Correr(exe.constData(), corrida + QStringList{u"--servidor"_qs, direccion, u"--usuario"_qs, u"ana"_qs});
    EXPECT_EQ(remoto.estado, 2);
    EXPECT_TRUE(remoto.errores.contains(u"No se pudo cargar el cliente de red"_qs)) << remoto.errores.toStdString();
    EXPECT_TRUE(remoto.errores.contains(u"cnmpncor-red.so"_qs)) << remoto.errores.toStdString();
    // The remote run aims at the same path, so this shows that it failed before touching the file
    // of the local run.
    EXPECT_EQ(Contenido(plano), anterior);
}

TEST_F(CnmpncorServidor, UnServidorPerdidoOMudoTerminaConEstado2YDejaElPlanoAnterior)
{
    const QString plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    const QByteArray anterior("plano anterior\n");
    // The ASSERT needs a function returning void, which the lambda is; on failure it leaves the
    // lambda, not the test.
    const auto escribirAnterior = [&] {
        QFile f(plano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(anterior);
    };
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    const QString fecha = TBdDemo::FechasProceso().first().toString(QStringLiteral("dd/MM/yyyy"));
    const QStringList remoto{u"--servidor"_qs, direccion, u"--usuario"_qs, u"ana"_qs};

    escribirAnterior();
    // Rewrites the settings after the server has started. The next client process reads them when
    // it starts, so it gives up after 3 seconds instead of the fixture's 60.
    ConPlazo(3);
    ::kill(pid_t(Servidor.processId()), SIGSTOP);
    // A stopped process keeps its listening socket and the kernel still completes connections to
    // it, so the client connects and then gets no answer. That is the silent case, distinct from
    // the lost one below.
    const TSalida mudo = Generar(remoto, fecha, plano);
    EXPECT_EQ(mudo.estado, 2);
    EXPECT_TRUE(mudo.errores.contains(QStringLiteral("no respondió a tiempo"))) << mudo.errores.toStdString();
    EXPECT_TRUE(mudo.errores.contains(direccion));
    EXPECT_EQ(Contenido(plano), anterior);

    ::kill(pid_t(Servidor.processId()), SIGKILL);
    ::kill(pid_t(Servidor.processId()), SIGCONT);
    // Once the killed process has been waited for its port is closed, so the next run finds nobody
    // listening and must report a lost connection, not a late answer.
    ASSERT_TRUE(Servidor.waitForFinished(10000));
    const TSalida perdido = Generar(remoto, fecha, plano);
    EXPECT_EQ(perdido.estado, 2);
    EXPECT_TRUE(perdido.errores.contains(QStringLiteral("Se perdió la conexión con el servidor de aplicaciones %1").arg(direccion)))
        << perdido.errores.toStdString();
    EXPECT_EQ(Contenido(plano), anterior);
}

TEST_F(CnmpncorServidor, LoQueNoSePuedeCorrerPorElServidorTerminaConEstado2YSuRazon)
{
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    const QString plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    const QString fecha = TBdDemo::FechasProceso().first().toString(QStringLiteral("dd/MM/yyyy"));
    // Each environment starts from the fixture's and changes one thing, so a case fails for that
    // reason alone. The one without authority or password expects the message about the authority,
    // which proves the order of the two checks.
    QProcessEnvironment errada = Entorno();
    errada.insert(QStringLiteral("CNMPNCOR_CLAVE"), QStringLiteral("clave-equivocada"));
    QProcessEnvironment sinCa = Entorno();
    sinCa.insert(QStringLiteral("QUELMA_CONFIG"), Carpeta.filePath(QStringLiteral("no-existe.ini")));
    // Settings that cannot work are told before the password is asked for.
    QProcessEnvironment sinCaNiClave = sinCa;
    sinCaNiClave.remove(QStringLiteral("CNMPNCOR_CLAVE"));
    // An authority that is no file is refused, not read for ever.
    const QString caInfinita = Carpeta.filePath(QStringLiteral("ca-infinita.ini"));
    {
        QFile f(caInfinita);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Red]\nCertificadoCA=/dev/zero\n");
    }
    QProcessEnvironment caDeCeros = Entorno();
    caDeCeros.insert(QStringLiteral("QUELMA_CONFIG"), caInfinita);
    // A null env makes Correr use the fixture's environment. The others point to the local
    // variables above, which live until the loop has ended.
    struct Caso
    {
        const char *nombre;
        QStringList args;
        QString mensaje;
        const QProcessEnvironment *env = nullptr;
    };
    const QStringList base{u"generar"_qs, u"--fecha"_qs, fecha, u"--contabilidad"_qs, u"7"_qs};
    // Each text is a fragment only the intended refusal should give. Company 3 is outside the two
    // granted to ana, and the last three cases are wrong combinations or forms of the arguments
    // themselves.
    const std::vector<Caso> casos = {
        {"clave errada", base + QStringList{u"--servidor"_qs, direccion, u"--usuario"_qs, u"ana"_qs, u"--archivo"_qs, plano},
         u"no acepta la sesión"_qs, &errada},
        {"sin certificado de la autoridad", base + QStringList{u"--servidor"_qs, direccion, u"--usuario"_qs, u"ana"_qs, u"--archivo"_qs, plano}, u"CertificadoCA"_qs, &sinCa},
        {"certificado de la autoridad que no es un archivo", base + QStringList{u"--servidor"_qs, direccion, u"--usuario"_qs, u"ana"_qs, u"--archivo"_qs, plano}, u"no es un archivo regular"_qs, &caDeCeros},
        {"sin certificado de la autoridad ni clave", base + QStringList{u"--servidor"_qs, direccion, u"--usuario"_qs, u"ana"_qs, u"--archivo"_qs, plano}, u"CertificadoCA"_qs, &sinCaNiClave},
        {"empresa no otorgada", base + QStringList{u"--servidor"_qs, direccion, u"--usuario"_qs, u"ana"_qs, u"--empresa"_qs, u"3"_qs, u"--archivo"_qs, plano},
         u"negó el acceso"_qs},
        {"modo tabla", base + QStringList{u"--servidor"_qs, direccion, u"--usuario"_qs, u"ana"_qs, u"--tabla"_qs}, u"modo tabla"_qs},
        {"--bd y --servidor", base + QStringList{u"--servidor"_qs, direccion, u"--bd"_qs, Bd, u"--archivo"_qs, plano}, u"no se usan juntos"_qs},
        {"--usuario sin --servidor", base + QStringList{u"--bd"_qs, Bd, u"--usuario"_qs, u"ana"_qs, u"--archivo"_qs, plano}, u"se usa con --servidor"_qs},
        {"dirección sin puerto", base + QStringList{u"--servidor"_qs, u"127.0.0.1"_qs, u"--usuario"_qs, u"ana"_qs, u"--archivo"_qs, plano}, u"no es HOST:PUERTO"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        const TSalida s = Correr(CNM_CNMPNCOR, c.args, {}, c.env);
        EXPECT_EQ(s.estado, 2);
        EXPECT_TRUE(s.errores.contains(c.mensaje)) << s.errores.toStdString();
        // Checked in every case, though only the first sends this password: a refusal must not
        // repeat it.
        EXPECT_FALSE(s.errores.contains(QStringLiteral("clave-equivocada")));
        // The cases share one path and no earlier file exists, so a file here means a refused run
        // wrote something.
        EXPECT_FALSE(QFile::exists(plano));
    }
}

TEST_F(CnmpncorServidor, ElServidorExigeTlsFueraDeLaDireccionLocalYRechazaLoQueNoEntiende)
{
    struct Caso
    {
        QStringList args;
        QString mensaje;
    };
    // Each row breaks one rule of starting up: no TLS on an address that is not loopback, neither
    // TLS files nor --sin-tls, a database that is not there, a file that exists but is not PEM,
    // zero connections, and an option that is refused. Port 0 avoids clashes with a port in use.
    const std::vector<Caso> casos = {
        {{u"--bd"_qs, Bd, u"--escuchar"_qs, u"0.0.0.0:0"_qs, u"--sin-tls"_qs}, u"--sin-tls solo se acepta"_qs},
        {{u"--bd"_qs, Bd, u"--escuchar"_qs, u"127.0.0.1:0"_qs}, u"solo atiende con TLS"_qs},
        {{u"--bd"_qs, Carpeta.filePath(u"no-existe.db"_qs), u"--escuchar"_qs, u"127.0.0.1:0"_qs, u"--sin-tls"_qs}, u"no-existe.db"_qs},
        {{u"--bd"_qs, Bd, u"--escuchar"_qs, u"127.0.0.1:0"_qs, u"--certificado"_qs, Bd, u"--clave-privada"_qs, Bd}, u"no está en formato PEM"_qs},
        {{u"--bd"_qs, Bd, u"--escuchar"_qs, u"127.0.0.1:0"_qs, u"--sin-tls"_qs, u"--conexiones"_qs, u"0"_qs}, u"--conexiones"_qs},
        {{u"--bd"_qs, Bd, u"--escuchar"_qs, u"127.0.0.1:0"_qs, u"--sin-tls"_qs, u"--clave"_qs, u"x"_qs}, u"--clave"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const TSalida s = Correr(CNM_SERVIDOR, c.args);
        EXPECT_EQ(s.estado, 2);
        EXPECT_TRUE(s.errores.contains(c.mensaje)) << s.errores.toStdString();
    }
    EXPECT_EQ(Correr(CNM_SERVIDOR, {u"--ayuda"_qs}).estado, 0);
}

// A value larger than a message is refused before the server builds its row: the run fails saying
// which and why, the server's memory stays far from the value's size, and its one connection
// serves the next run.
TEST_F(CnmpncorServidor, UnValorMayorQueUnMensajeSeRechazaSinQueElServidorArmeSuFila)
{
    const QDate dia = TBdDemo::FechasProceso().first();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grande"));
        db.setDatabaseName(Bd);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Past the column's check, as only a write straight into the file puts it there.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA ignore_check_constraints = ON")));
        // SQLite's printf repeats the character as many times as the precision says, giving
        // 100,000,000 bytes, nearly 24 times the 4,194,304 allowed in a message. The subquery
        // limits the change to one row of company 1 on the first demo date.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE NM_NCMOV SET OBS_ERVA = printf('%.*c', 100000000, 'x') WHERE rowid = "
                                          "(SELECT rowid FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = '%1' LIMIT 1)")
                               .arg(dia.toString(QStringLiteral("yyyy-MM-dd 00:00:00")))))
            << q.lastError().text().toStdString();
        // Without a row of that date nothing would be enlarged and the run would succeed, so
        // exactly one changed row is required before going on.
        ASSERT_EQ(q.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("grande"));
    // With a single connection in the pool, a refused run that did not give it back would leave
    // the last run of this test without one.
    const QString direccion = Iniciar({u"--conexiones"_qs, u"1"_qs});
    ASSERT_FALSE(direccion.isEmpty());
    const QStringList remoto{u"--servidor"_qs, direccion, u"--usuario"_qs, u"ana"_qs};
    const QStringList empresa{u"--empresa"_qs, u"1"_qs};

    const TSalida r = Generar(remoto, dia.toString(QStringLiteral("dd/MM/yyyy")), Carpeta.filePath(QStringLiteral("grande.txt")), empresa);
    EXPECT_NE(r.estado, 0);
    EXPECT_TRUE(r.errores.contains(QStringLiteral("pasa el límite de 4194304 bytes de un mensaje")))
        << r.errores.toStdString();

    QFile estado(QStringLiteral("/proc/%1/status").arg(Servidor.processId()));
    ASSERT_TRUE(estado.open(QIODevice::ReadOnly));
    // VmHWM is the highest resident memory the process has reached, so a peak that has already
    // passed still shows. The bound is 409,600 kB and the value about 97,656 kB: five copies of it
    // at once would go over.
    const QRegularExpressionMatch pico = QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+) kB")).match(QString::fromLatin1(estado.readAll()));
    ASSERT_TRUE(pico.hasMatch());
    EXPECT_LT(pico.captured(1).toLongLong(), 400 * 1024) << "the server's peak memory, in kB";

    const QString plano = Carpeta.filePath(QStringLiteral("otra.txt"));
    // Takes the last demo date, not the first, whose row holds the large value, so this run has
    // nothing to refuse and tests only that the server still serves.
    const TSalida otra = Generar(remoto, TBdDemo::FechasProceso().last().toString(QStringLiteral("dd/MM/yyyy")), plano, empresa);
    EXPECT_LE(otra.estado, 1) << otra.errores.toStdString();
    EXPECT_FALSE(Contenido(plano).isEmpty());
}

/// The same over PostgreSQL (CNM_PRUEBA_PG), in a schema of its own dropped at the end.
class CnmpncorServidorPg : public CnmpncorServidor
{
protected:
    void PrepararBd() override
    {
        const auto pg = prueba::AjustesPg();
        // Skipping returns from here, and PrepararBd is the last step of SetUp; GoogleTest then
        // leaves out the test's body but still calls TearDown.
        if (!pg)
            GTEST_SKIP() << "sin servidor PostgreSQL: CNM_PRUEBA_PG no está definida";
        // The password is left out of Bd, which travels as an argument. Child processes get it
        // from the environment, which Entorno copies from this process and libpq reads.
        if (!pg->Password.isEmpty())
            qputenv("PGPASSWORD", pg->Password.toUtf8());
        Pg = std::make_unique<rtl::SDatabase>(*pg);
        Pg->Open();
        // The process number keeps apart test processes running at once on the same database, as
        // in red_4242. The DROP below clears what an interrupted process with the same number may
        // have left.
        Esquema = QStringLiteral("red_%1").arg(QCoreApplication::applicationPid());
        Pg->ExecSQL(QStringLiteral("SET client_min_messages TO warning"));
        Pg->ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Esquema));
        Pg->ExecSQL(QStringLiteral("CREATE SCHEMA %1").arg(Esquema));
        // The search path in the connection string sends unqualified table names to this schema,
        // for the command and the server alike, so neither needs to know about it. Host, port and
        // user are added only when set, leaving libpq its defaults.
        Bd = QStringLiteral("dbname=%1 options='-c search_path=%2'").arg(pg->Database, Esquema);
        if (!pg->Server.isEmpty())
            Bd += QStringLiteral(" host=") + pg->Server;
        if (pg->Port > 0)
            Bd += QStringLiteral(" port=%1").arg(pg->Port);
        if (!pg->User.isEmpty())
            Bd += QStringLiteral(" user=") + pg->User;
        const TSalida demo = Correr(CNM_CNMPNCOR, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, Bd});
        ASSERT_EQ(demo.estado, 0) << demo.errores.toStdString();
        // Bd is parsed back so that this connection uses the same search path as the processes;
        // the password is added apart because Bd does not carry it.
        rtl::SConnectionSettings esquema = rtl::PgConnInfo::Parse(Bd);
        esquema.Password = pg->Password;
        rtl::SDatabase db(esquema);
        db.Open();
        // Creates ana with the same password and companies as the SQLite preparation, but by a
        // direct call, which allows the minimum key cost meant for tests.
        TAcceso(db, TAcceso::TLimites{}, TAcceso::TCostoClave::MinimoParaPruebas()).CrearUsuario(QStringLiteral("ana"), Clave, {1, 2});
    }
    void CerrarRegistro() override
    {
        // The names carry the schema because Pg was opened with the plain settings, without the
        // search path that Bd sets. The exception has the same text as the SQLite trigger, so
        // ComprobarRegistro checks both alike.
        Pg->ExecSQL(QStringLiteral("CREATE FUNCTION %1.sin_registro() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN RAISE EXCEPTION 'registro cerrado'; END$$").arg(Esquema));
        Pg->ExecSQL(QStringLiteral("CREATE TRIGGER sin_registro BEFORE INSERT ON %1.nm_rexpo FOR EACH ROW EXECUTE FUNCTION %1.sin_registro()")
                        .arg(Esquema));
    }
    void TearDown() override
    {
        // The server is ended first: its open sessions could hold locks on the tables, and DROP
        // SCHEMA would wait for them.
        CnmpncorServidor::TearDown();
        if (Pg)
            Pg->ExecSQL(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Esquema));
    }

    // Stays open for the whole test, for the schema, the trigger and the final DROP. It is null
    // when the test was skipped, which TearDown checks before using it.
    std::unique_ptr<rtl::SDatabase> Pg;
    QString Esquema;
};

TEST_F(CnmpncorServidorPg, ElPlanoDeCadaFechaDeLaDemoPorElServidorEsElDelProceso)
{
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    CompararFechas(direccion);
}

TEST_F(CnmpncorServidorPg, PorElServidorElRegistroEsDeLaSesionYLaSegundaExportacionPideReexportar)
{
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    ComprobarRegistro(direccion);
}

TEST_F(CnmpncorServidorPg, LaVistaPreviaPorElServidorEsLaDelProceso)
{
    const QString direccion = Iniciar();
    ASSERT_FALSE(direccion.isEmpty());
    CompararVistasPrevias(direccion);
}

} // namespace
