// The batch on PostgreSQL: the cases that reach a server are skipped without CNM_PRUEBA_PG.

#include "common/basedeprueba.h"
#include "common/impresion.h"

#include "db/demo/bddemo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct TSalida
{
    int estado = -1;
    QString salida;
    QString errores;
};

TSalida Correr(const QTemporaryDir &pCarpeta, const QStringList &pArgs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUELMA_WRK"_qs, pCarpeta.filePath(u"wrk"_qs));
    env.insert(u"QUELMA_CONFIG"_qs, pCarpeta.filePath(u"no-existe.ini"_qs));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CNM_CNMPNCOR), pArgs);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray Contenido(const QString &pStRuta)
{
    QFile f(pStRuta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A password in --bd never reaches the server, nor the output.
TEST(OrdenesEnPostgreSQL, UnaClaveEnLaConexionSeRechazaSinMostrarla)
{
    prueba::AsegurarAplicacion();
    QTemporaryDir carpeta;
    const QString plano = carpeta.filePath(u"plano.txt"_qs);
    const QString pdf = carpeta.filePath(u"r.pdf"_qs);
    const QStringList conexiones = {u"host=127.0.0.1 dbname=cnm password=S3cr3t0"_qs,
                                    u"postgresql://nomina:S3cr3t0@127.0.0.1/cnm"_qs,
                                    u"postgres://127.0.0.1/cnm?sslmode=disable&password=S3cr3t0"_qs};
    for (const QString &bd : conexiones) {
        for (const QStringList &args :
             {QStringList{u"bd"_qs, u"crear"_qs, u"--bd"_qs, bd},
              QStringList{u"bd"_qs, u"demo"_qs, u"--bd"_qs, bd, u"--reemplazar"_qs},
              QStringList{u"generar"_qs, u"--bd"_qs, bd, u"--fecha"_qs, u"31/01/2022"_qs, u"--contabilidad"_qs, u"7"_qs,
                          u"--archivo"_qs, plano},
              QStringList{u"reporte"_qs, u"--bd"_qs, bd, u"--sesion"_qs, u"1"_qs, u"--pdf"_qs, pdf}}) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            const TSalida s = Correr(carpeta, args);
            EXPECT_EQ(s.estado, 2);
            EXPECT_TRUE(s.errores.contains(u"PGPASSWORD"_qs) && s.errores.contains(u"~/.pgpass"_qs)) << s.errores.toStdString();
            EXPECT_FALSE((s.salida + s.errores).contains(u"S3cr3t0"_qs));
        }
    }
    EXPECT_FALSE(QFile::exists(plano));
    EXPECT_FALSE(QFile::exists(pdf));
    const TSalida r = Correr(carpeta, {u"bd"_qs, u"revisar"_qs, u"--bd"_qs, u"host=127.0.0.1 dbname=cnm"_qs});
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(u"revisa solo bases de datos SQLite"_qs)) << r.errores.toStdString();
}

// The outputs are checked before the server is reached; there is no database file to compare them with.
TEST(OrdenesEnPostgreSQL, LasSalidasSeRevisanComoConUnArchivo)
{
    prueba::AsegurarAplicacion();
    QTemporaryDir carpeta;
    const QString bd = u"host=127.0.0.1 port=1 dbname=cnm"_qs;
    const QString plano = carpeta.filePath(u"plano.txt"_qs);
    const struct
    {
        QStringList mas;
        const char *mensaje;
    } casos[] = {
        {{u"--archivo"_qs, carpeta.path()}, "es una carpeta"},
        {{u"--archivo"_qs, plano, u"--reporte"_qs, plano}, "elija otra ruta"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.mensaje);
        const TSalida s = Correr(carpeta, QStringList{u"generar"_qs, u"--bd"_qs, bd, u"--fecha"_qs, u"31/01/2022"_qs,
                                                      u"--contabilidad"_qs, u"7"_qs} +
                                              c.mas);
        EXPECT_EQ(s.estado, 2);
        EXPECT_TRUE(s.errores.contains(QString::fromUtf8(c.mensaje))) << s.errores.toStdString();
    }
    const TSalida r = Correr(carpeta, {u"reporte"_qs, u"--bd"_qs, bd, u"--sesion"_qs, u"1"_qs, u"--pdf"_qs, carpeta.path()});
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(u"es una carpeta"_qs)) << r.errores.toStdString();
}

/// A schema of its own on the server of CNM_PRUEBA_PG, dropped at the end, and
/// the --bd text that reaches it. The schema is made in the twin database whose
/// text compares in Spanish (see scripts/pg-prueba) when the server has it.
class EnPostgreSQL : public testing::Test
{
protected:
    void SetUp() override
    {
        prueba::AsegurarAplicacion();
        const auto pg = prueba::AjustesPg();
        if (!pg)
            GTEST_SKIP() << "sin servidor PostgreSQL: CNM_PRUEBA_PG no está definida";
        // The batch takes no password in --bd: its children read it here, as libpq does.
        if (!pg->Password.isEmpty())
            qputenv("PGPASSWORD", pg->Password.toUtf8());
        rtl::SConnectionSettings ajustes = *pg;
        ajustes.Database += u"_es"_qs;
        Db = std::make_unique<rtl::SDatabase>(ajustes);
        try {
            Db->Open();
        } catch (const std::exception &) {
            ajustes = *pg;
            Db = std::make_unique<rtl::SDatabase>(ajustes);
            RecordProperty("orden", "sin la base en español: la del servidor");
        }
        static std::atomic<int> contador{0};
        Esquema = u"lote_%1_%2"_qs.arg(QCoreApplication::applicationPid()).arg(++contador);
        Db->ExecSQL(u"SET client_min_messages TO warning"_qs); // no notice of each table a drop takes
        Db->ExecSQL(u"CREATE SCHEMA %1"_qs.arg(Esquema));
        Bd = u"dbname=%1 options='-c search_path=%2'"_qs.arg(ajustes.Database, Esquema);
        if (!ajustes.Server.isEmpty())
            Bd += u" host="_qs + ajustes.Server;
        if (ajustes.Port > 0)
            Bd += u" port=%1"_qs.arg(ajustes.Port);
        if (!ajustes.User.isEmpty())
            Bd += u" user="_qs + ajustes.User;
    }
    void TearDown() override
    {
        if (Db)
            Db->ExecSQL(u"DROP SCHEMA %1 CASCADE"_qs.arg(Esquema));
    }

    static qint64 MovimientosDeLaDemo()
    {
        qint64 n = 0;
        for (const TBdDemo::TEmpresa &e : TBdDemo::Empresas())
            n += e.movimientos;
        return n;
    }

    qint64 Contar(const QString &pStTabla)
    {
        rtl::TParams sin;
        QSqlQuery q = Db->Execute(u"SELECT COUNT(*) FROM %1.%2"_qs.arg(Esquema, pStTabla), sin);
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    /// Every row of the schema's NM_PNCOR, each as its values joined, in key order.
    QStringList FilasPncor()
    {
        rtl::TParams sin;
        QSqlQuery q = Db->Execute(u"SELECT * FROM %1.nm_pncor ORDER BY cod_empr, num_proc, num_regi"_qs.arg(Esquema), sin);
        QStringList r;
        while (q.next()) {
            QStringList f;
            for (int i = 0; i < q.record().count(); ++i)
                f << q.value(i).toString();
            r << f.join(u'|');
        }
        return r;
    }

    TSalida Generar(const QString &pStBd, const QString &pStFecha, const QString &pStPlano, const QStringList &pMas)
    {
        QStringList args{u"generar"_qs, u"--bd"_qs, pStBd, u"--fecha"_qs, pStFecha, u"--contabilidad"_qs, u"7"_qs};
        if (!pStPlano.isEmpty())
            args << u"--archivo"_qs << pStPlano;
        return Correr(Carpeta, args + pMas);
    }

    QTemporaryDir Carpeta;
    QString Esquema;
    QString Bd;
    std::unique_ptr<rtl::SDatabase> Db;
};

TEST_F(EnPostgreSQL, ElPlanoEsElMismoQueEnSQLite)
{
    const QString archivo = Carpeta.filePath(u"demo.db"_qs);
    ASSERT_EQ(Correr(Carpeta, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, archivo}).estado, 0);
    const TSalida demo = Correr(Carpeta, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, Bd});
    ASSERT_EQ(demo.estado, 0) << demo.errores.toStdString();
    EXPECT_TRUE(demo.salida.contains(u"576 movimientos de la empresa 1 CORVENA"_qs)) << demo.salida.toStdString();

    // Texts whose Spanish order is not the order of their bytes: "a" before "B", "Ñ" before "O".
    const QString movimientos =
        u"INSERT INTO %1 (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, CCO_RELA, NAT_TRAN, VAL_TRAN, COD_TERC, NRO_DOCU, OBS_ERVA) "
        "VALUES (1, '2022-07-31 00:00:00', '2505', 'N', '1001', 'D', 100, 800999011, 'DOC', 'a nómina'), "
        "(1, '2022-07-31 00:00:00', '2505', 'N', '1001', 'D', 100, 800999011, 'DOC', 'B nómina'), "
        "(1, '2022-07-31 00:00:00', '2505', 'N', '1001', 'D', 100, 800999011, 'DOC', 'Ñandú'), "
        "(1, '2022-07-31 00:00:00', '2505', 'N', '1001', 'D', 100, 800999011, 'DOC', 'Oca'), "
        "(1, '2022-07-31 00:00:00', 'cta', 'N', '1001', 'D', 100, 800999011, 'doc', 'x'), "
        "(1, '2022-07-31 00:00:00', 'CTB', 'N', 'a', 'D', 100, 800999011, 'DOC', 'x'), "
        "(1, '2022-07-31 00:00:00', 'CTB', 'N', 'B', 'D', 100, 800999011, 'DOC', 'x'), "
        "(1, '2022-07-31 00:00:00', '1105', 'N', '1001', 'C', 700, 800999011, 'DOC', 'contra')"_qs;
    Db->ExecSQL(movimientos.arg(Esquema + u".nm_ncmov"_qs));
    {
        QSqlDatabase sqlite = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"movimientos"_qs);
        sqlite.setDatabaseName(archivo);
        ASSERT_TRUE(sqlite.open());
        QSqlQuery q(sqlite);
        EXPECT_TRUE(q.exec(movimientos.arg(u"NM_NCMOV"_qs))) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(u"movimientos"_qs);

    QList<QDate> fechas = TBdDemo::FechasProceso();
    fechas << QDate(2022, 7, 31);
    const QList<QStringList> filtros = {
        {},
        {u"--filtro"_qs, u"COD_CUEN"_qs, u"empieza"_qs, u"2"_qs},
        {u"--filtro"_qs, u"NAT_TRAN"_qs, u"="_qs, u"C"_qs, u"--filtro"_qs, u"VAL_TRAN"_qs, u">"_qs, u"500"_qs},
    };
    // Each company, each on its own: a filter may leave the second company nothing to write.
    const QList<QStringList> empresas = {{}, {u"--empresa"_qs, QString::number(TBdDemo::CodigoSegundaEmpresa)}};
    for (const QDate &fecha : fechas) {
        for (const QStringList &filtro : filtros) {
            for (const QStringList &empresa : empresas) {
                const QString texto = fecha.toString(u"dd/MM/yyyy"_qs);
                SCOPED_TRACE((texto + u' ' + filtro.join(u' ') + u' ' + empresa.join(u' ')).toStdString());
                const QString planoSqlite = Carpeta.filePath(u"sqlite.txt"_qs);
                const QString planoPg = Carpeta.filePath(u"pg.txt"_qs);
                QFile::remove(planoSqlite);
                QFile::remove(planoPg);
                // Each filter exports the same date and company again.
                const TSalida s = Generar(archivo, texto, planoSqlite, filtro + empresa + QStringList{u"--reexportar"_qs});
                const TSalida p = Generar(Bd, texto, planoPg, filtro + empresa + QStringList{u"--reexportar"_qs});
                EXPECT_EQ(p.estado, s.estado) << p.errores.toStdString();
                EXPECT_EQ(p.errores, s.errores);
                if (s.estado == 2 && !empresa.isEmpty() && s.errores.contains(u"No existen registros seleccionados"_qs))
                    continue;
                ASSERT_TRUE(s.estado == 0 || s.estado == 1) << s.errores.toStdString();
                const QByteArray bytes = Contenido(planoSqlite);
                EXPECT_GT(bytes.size(), 0);
                EXPECT_TRUE(Contenido(planoPg) == bytes) << "el plano de PostgreSQL difiere del de SQLite";
                QString resumen = p.salida;
                EXPECT_EQ(resumen.replace(QFileInfo(planoPg).absoluteFilePath(), QFileInfo(planoSqlite).absoluteFilePath()),
                          s.salida);
            }
        }
    }
}

TEST_F(EnPostgreSQL, UnEsquemaConTablasSoloSeReemplazaSiSePideYEnUnaTransaccion)
{
    Db->ExecSQL(u"CREATE TABLE %1.ajena (a INT)"_qs.arg(Esquema));
    const TSalida crear = Correr(Carpeta, {u"bd"_qs, u"crear"_qs, u"--bd"_qs, Bd});
    ASSERT_EQ(crear.estado, 0) << crear.errores.toStdString();
    EXPECT_EQ(Contar(u"nm_ncmov"_qs), 0);

    const TSalida otra = Correr(Carpeta, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, Bd});
    EXPECT_EQ(otra.estado, 2);
    EXPECT_TRUE(otra.errores.contains(u"ya tiene tablas"_qs) && otra.errores.contains(u"--reemplazar"_qs))
        << otra.errores.toStdString();
    EXPECT_EQ(Contar(u"gn_empre"_qs), 0);

    const TSalida demo = Correr(Carpeta, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, Bd, u"--reemplazar"_qs});
    ASSERT_EQ(demo.estado, 0) << demo.errores.toStdString();
    EXPECT_EQ(Contar(u"nm_ncmov"_qs), MovimientosDeLaDemo());
    EXPECT_EQ(Contar(u"ajena"_qs), 0) << "a table of another program stays";

    // A view over a table to replace stops the whole replacement: the data stays as it was.
    Db->ExecSQL(u"CREATE VIEW %1.vista AS SELECT * FROM %1.nm_ncmov"_qs.arg(Esquema));
    const TSalida bloqueada = Correr(Carpeta, {u"bd"_qs, u"crear"_qs, u"--bd"_qs, Bd, u"--reemplazar"_qs});
    EXPECT_EQ(bloqueada.estado, 2);
    EXPECT_FALSE(bloqueada.errores.isEmpty());
    EXPECT_EQ(Contar(u"nm_ncmov"_qs), MovimientosDeLaDemo());

    const TSalida sinEsquema = Correr(
        Carpeta, {u"bd"_qs, u"crear"_qs, u"--bd"_qs, Bd.replace(Esquema, Esquema + u"_no"_qs)});
    EXPECT_EQ(sinEsquema.estado, 2);
    EXPECT_TRUE(sinEsquema.errores.contains(u"search_path"_qs)) << sinEsquema.errores.toStdString();
}

TEST_F(EnPostgreSQL, ReporteYTablaCorrenSobreElServidor)
{
    ASSERT_EQ(Correr(Carpeta, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, Bd}).estado, 0);
    Db->ExecSQL(u"INSERT INTO %1.gn_dloge (act_usua, act_hora, act_esta, cod_empr, rmt_logp, cod_usua, cod_prog, "
                "fec_proc, rmt_thrd, txt_erro) VALUES ('ADMIN', '2022-03-31 10:00:00', 'A', 1, 7, 'ADMIN', 'QNmPncor', "
                "'2022-03-31 10:00:00', 1, '<b>51:</b>  primera')"_qs.arg(Esquema));
    const QString pdf = Carpeta.filePath(u"sesion.pdf"_qs);
    const TSalida r = Correr(Carpeta, {u"reporte"_qs, u"--bd"_qs, Bd, u"--sesion"_qs, u"7"_qs, u"--pdf"_qs, pdf});
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.contains(u"Errores registrados: 1"_qs)) << r.salida.toStdString();
    EXPECT_TRUE(Contenido(pdf).startsWith("%PDF-"));

    const TSalida t = Generar(Bd, u"28/02/2022"_qs, QString(), {u"--tabla"_qs});
    EXPECT_EQ(t.estado, 0) << t.errores.toStdString();
    EXPECT_GT(Contar(u"nm_pncor"_qs), 0);
}

// A failure of the database and not of a row (a read-only transaction, the connection lost) ends the table
// run at its first row with one message and status 2, never an error per row, and leaves NM_PNCOR as it was.
TEST_F(EnPostgreSQL, ConTablaUnaFallaDeLaBaseTerminaLaCorridaSinDejarFilas)
{
    ASSERT_EQ(Correr(Carpeta, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, Bd}).estado, 0);
    ASSERT_EQ(Generar(Bd, u"28/02/2022"_qs, QString(), {u"--tabla"_qs}).estado, 0);
    const QStringList antes = FilasPncor();
    ASSERT_FALSE(antes.isEmpty());
    QString soloLectura = Bd;
    soloLectura.replace(u"-c search_path="_qs, u"-c default_transaction_read_only=on -c search_path="_qs);
    ASSERT_NE(soloLectura, Bd);
    const struct
    {
        const char *nombre;
        QString bd;
        QStringList preparar, deshacer;
        QString causa;
    } casos[] = {
        {"transaccion de solo lectura", soloLectura, {}, {}, u"read-only transaction"_qs},
        // The row's own backend ends itself: the connection is lost in the middle of the run.
        {"conexion perdida",
         Bd,
         {u"CREATE FUNCTION %1.corta() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.cod_cuen = '238030' THEN "
          "PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$"_qs,
          u"CREATE TRIGGER corta BEFORE INSERT ON %1.nm_pncor FOR EACH ROW EXECUTE FUNCTION %1.corta()"_qs},
         {u"DROP FUNCTION %1.corta() CASCADE"_qs},
         u"Se perdió la conexión con la base de datos"_qs},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        for (const QString &sql : c.preparar)
            Db->ExecSQL(sql.arg(Esquema));
        const TSalida t = Generar(c.bd, u"28/02/2022"_qs, QString(), {u"--tabla"_qs, u"--reexportar"_qs});
        EXPECT_EQ(t.estado, 2) << t.salida.toStdString();
        EXPECT_EQ(t.errores.count(u"No se pueden escribir filas en NM_PNCOR"_qs), 1) << t.errores.toStdString();
        EXPECT_TRUE(t.errores.contains(c.causa)) << t.errores.toStdString();
        EXPECT_FALSE(t.errores.contains(u"not open"_qs)) << t.errores.toStdString();
        EXPECT_FALSE(t.salida.contains(u"Errores:"_qs)) << t.salida.toStdString();
        const QStringList despues = FilasPncor();
        EXPECT_EQ(despues.size(), antes.size());
        EXPECT_TRUE(despues == antes) << "las filas de NM_PNCOR cambiaron";
        for (const QString &sql : c.deshacer)
            Db->ExecSQL(sql.arg(Esquema));
    }
}

// A row that a trigger drops (RETURN NULL) is not counted as written: it goes to the error list.
TEST_F(EnPostgreSQL, ConTablaUnaFilaQueUnDisparadorDescartaNoSeCuenta)
{
    ASSERT_EQ(Correr(Carpeta, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, Bd}).estado, 0);
    Db->ExecSQL(u"CREATE FUNCTION %1.omite() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.cod_cuen = '238030' THEN "
                "RETURN NULL; END IF; RETURN NEW; END $$"_qs.arg(Esquema));
    Db->ExecSQL(u"CREATE TRIGGER omite BEFORE INSERT ON %1.nm_pncor FOR EACH ROW EXECUTE FUNCTION %1.omite()"_qs.arg(Esquema));
    const TSalida t = Generar(Bd, u"28/02/2022"_qs, QString(), {u"--tabla"_qs});
    EXPECT_EQ(t.estado, 1) << t.errores.toStdString();
    const qint64 escritas = Contar(u"nm_pncor"_qs);
    EXPECT_GT(escritas, 0);
    EXPECT_TRUE(t.salida.contains(u"Filas escritas en NM_PNCOR: %1 (proceso 1)"_qs.arg(escritas))) << t.salida.toStdString();
    const qsizetype omitidas = t.salida.count(u"238030:  La base de datos descartó la fila sin dar un error"_qs);
    EXPECT_GT(omitidas, 0) << t.salida.toStdString();
    EXPECT_TRUE(t.salida.contains(u"Líneas agrupadas: %1\n"_qs.arg(escritas + omitidas))) << t.salida.toStdString();
}

} // namespace

// The register and its guard on PostgreSQL: a second export needs --reexportar and leaves the earlier
// file as it was, historial lists both runs with the hash and the totals, a table run goes in the
// register with its process number, and verificar --bd names the run or says it does not know the file.
TEST_F(EnPostgreSQL, ElRegistroGuardaCadaExportacionYPideReexportar)
{
    ASSERT_EQ(Correr(Carpeta, {u"bd"_qs, u"demo"_qs, u"--bd"_qs, Bd}).estado, 0);
    const QString plano = Carpeta.filePath(u"pg.txt"_qs);
    ASSERT_EQ(Generar(Bd, u"31/01/2022"_qs, plano, {}).estado, 0);
    const QByteArray primero = Contenido(plano);
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(primero, QCryptographicHash::Sha256).toHex());
    const TSalida rehusada = Generar(Bd, u"31/01/2022"_qs, plano, {u"--tabla"_qs});
    EXPECT_EQ(rehusada.estado, 2);
    EXPECT_TRUE(rehusada.errores.contains(hash)) << rehusada.errores.toStdString();
    EXPECT_EQ(Contar(u"nm_pncor"_qs), 0);
    EXPECT_TRUE(Contenido(plano) == primero);
    ASSERT_EQ(Generar(Bd, u"31/01/2022"_qs, QString(), {u"--tabla"_qs, u"--reexportar"_qs}).estado, 0);

    const TSalida h = Correr(Carpeta, {u"historial"_qs, u"--bd"_qs, Bd, u"--fecha"_qs, u"31/01/2022"_qs});
    EXPECT_EQ(h.estado, 0) << h.errores.toStdString();
    const QStringList lineas = h.salida.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), 4) << h.salida.toStdString();
    const QString totales = u"\t66\t19018945,23\t19018945,23\t"_qs;
    EXPECT_TRUE(lineas[1].startsWith(u"1\t1\t31/01/2022\t7\t"_qs) && lineas[1].contains(u"\tlimpia\tno"_qs + totales) &&
                lineas[1].endsWith(hash))
        << lineas[1].toStdString();
    EXPECT_TRUE(lineas[2].startsWith(u"1\t2\t31/01/2022\t7\t"_qs) &&
                lineas[2].endsWith(u"\tlimpia\tsí"_qs + totales + u"proceso 1\t-"_qs))
        << lineas[2].toStdString();

    const TSalida conocido = Correr(Carpeta, {u"verificar"_qs, u"--archivo"_qs, plano, u"--bd"_qs, Bd});
    EXPECT_TRUE(conocido.salida.contains(u"Registro: empresa 1, fecha 31/01/2022, contabilidad 7: la exportación 1, del "_qs))
        << conocido.salida.toStdString();
    QByteArray cambiado = primero;
    cambiado[0] = cambiado[0] == 'X' ? 'Y' : 'X';
    {
        QFile f(plano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cambiado);
    }
    const TSalida otro = Correr(Carpeta, {u"verificar"_qs, u"--archivo"_qs, plano, u"--bd"_qs, Bd});
    EXPECT_TRUE(otro.salida.contains(u"Registro: desconocido"_qs)) << otro.salida.toStdString();
}
