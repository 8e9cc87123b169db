#include "common/impresion.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TSalida
{
    int estado = -1;
    QString salida;
    QString errores;
};

class OrdenGenerar : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char nombre[] = "test_app";
        static char *argv[] = {nombre, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void SetUp() override
    {
        Bd = Carpeta.filePath(QStringLiteral("demo.db"));
        Plano = Carpeta.filePath(QStringLiteral("QNmPncor.txt"));
        ASSERT_EQ(Correr({QStringLiteral("bd"), QStringLiteral("demo"), QStringLiteral("--bd"), Bd}).estado, 0);
    }

    TSalida Correr(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUELMA_WRK"), Carpeta.filePath(QStringLiteral("wrk")));
        env.insert(QStringLiteral("QUELMA_CONFIG"), Carpeta.filePath(QStringLiteral("no-existe.ini")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CNM_CNMPNCOR), args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    TSalida Generar(const QString &fecha, const QStringList &mas = {})
    {
        return Correr(QStringList{QStringLiteral("generar"), QStringLiteral("--bd"), Bd, QStringLiteral("--fecha"), fecha,
                                  QStringLiteral("--contabilidad"), QStringLiteral("7"), QStringLiteral("--archivo"), Plano} +
                      mas);
    }

    QTemporaryDir Carpeta;
    QString Bd;
    QString Plano;
};

} // namespace

TEST_F(OrdenGenerar, LasValidacionesDeLaFormaTerminanConEstado2)
{
    struct Caso
    {
        QString fecha;
        QStringList mas;
        QString mensaje;
    };
    const std::vector<Caso> casos = {
        {QString(), {}, QStringLiteral("Debe ingresar la Fecha de Proceso antes de seleccionar Registros")},
        {QStringLiteral("31/02/2022"), {}, QStringLiteral("Fecha inicial no es fecha válida")},
        {QStringLiteral("hoy"), {}, QStringLiteral("Fecha inicial no es fecha válida")},
        {QStringLiteral("01/01/2021"), {}, QStringLiteral("No existen registros seleccionados para procesar")},
        {QStringLiteral("31/01/2022"), {QStringLiteral("--filtro"), QStringLiteral("NO_EXISTE"), QStringLiteral("="), QStringLiteral("1")},
         QStringLiteral("El campo «NO_EXISTE» no es un campo de la selección")},
        {QStringLiteral("31/01/2022"), {QStringLiteral("--filtro"), QStringLiteral("COD_CUEN"), QStringLiteral("LIKE"), QStringLiteral("5%")},
         QStringLiteral("Operador no válido")},
        {QStringLiteral("31/01/2022"), {QStringLiteral("--otra")}, QStringLiteral("Argumento desconocido: --otra")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.mensaje.toStdString());
        const TSalida s = Generar(c.fecha, c.mas);
        EXPECT_EQ(s.estado, 2);
        EXPECT_TRUE(s.errores.contains(c.mensaje)) << s.errores.toStdString();
        EXPECT_FALSE(QFile::exists(Plano));
    }
    EXPECT_EQ(Correr({QStringLiteral("generar"), QStringLiteral("--bd"), Carpeta.filePath(QStringLiteral("otra.db")),
                      QStringLiteral("--fecha"), QStringLiteral("31/01/2022"), QStringLiteral("--archivo"), Plano})
                  .estado,
              2);
}

TEST_F(OrdenGenerar, UnaCorridaLimpiaTerminaExitosamenteYElPlanoSeVerifica)
{
    const TSalida s = Generar(QStringLiteral("31/01/2022"));
    EXPECT_EQ(s.estado, 0) << s.errores.toStdString();
    EXPECT_TRUE(s.salida.startsWith(QStringLiteral("Proceso Terminado Exitosamente\n"))) << s.salida.toStdString();
    EXPECT_TRUE(s.salida.contains(QStringLiteral("Débitos y créditos cuadran."))) << s.salida.toStdString();
    const TSalida v = Correr({QStringLiteral("verificar"), QStringLiteral("--archivo"), Plano});
    EXPECT_EQ(v.estado, 0) << v.salida.toStdString();
    EXPECT_TRUE(v.salida.contains(QStringLiteral("Sin problemas."))) << v.salida.toStdString();
}

TEST_F(OrdenGenerar, UnaCorridaConErroresTerminaConEstado1YLosMuestra)
{
    const TSalida s = Generar(QStringLiteral("31/03/2022"));
    EXPECT_EQ(s.estado, 1) << s.errores.toStdString();
    EXPECT_TRUE(s.salida.startsWith(QStringLiteral("Proceso Terminado con Errores. Por Favor Verifique\n"))) << s.salida.toStdString();
    EXPECT_TRUE(s.salida.contains(QStringLiteral("Errores:\n"))) << s.salida.toStdString();
    EXPECT_TRUE(s.salida.contains(QStringLiteral("\n  510515:  El carácter «✓»"))) << s.salida.toStdString();
    EXPECT_EQ(Correr({QStringLiteral("verificar"), QStringLiteral("--archivo"), Plano}).estado, 0);
}

TEST_F(OrdenGenerar, ConTablaLasLineasVanANmPncor)
{
    const TSalida s = Generar(QStringLiteral("28/02/2022"), {QStringLiteral("--tabla")});
    EXPECT_EQ(s.estado, 0) << s.errores.toStdString();
    EXPECT_FALSE(QFile::exists(Plano));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("revision"));
        db.setDatabaseName(Bd);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*), MIN(NUM_REGI), MAX(NUM_REGI), MAX(NUM_PROC) FROM NM_PNCOR")));
        ASSERT_TRUE(q.next());
        EXPECT_GT(q.value(0).toInt(), 0);
        EXPECT_EQ(q.value(1).toInt(), 1);
        EXPECT_EQ(q.value(2).toInt(), q.value(0).toInt());
        EXPECT_EQ(q.value(3).toInt(), 1);
        EXPECT_TRUE(s.salida.contains(QStringLiteral("Filas escritas en NM_PNCOR: %1").arg(q.value(0).toInt()))) << s.salida.toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("revision"));
}

TEST_F(OrdenGenerar, ElFiltroLlegaAlPlano)
{
    const TSalida s = Generar(QStringLiteral("31/01/2022"),
                              {QStringLiteral("--filtro"), QStringLiteral("COD_CUEN"), QStringLiteral("empieza"), QStringLiteral("2505")});
    EXPECT_EQ(s.estado, 0) << s.errores.toStdString();
    QFile f(Plano);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lineas = f.readAll().split('\n');
    ASSERT_GT(lineas.size(), 1);
    for (const QByteArray &l : lineas) {
        if (!l.isEmpty()) {
            EXPECT_TRUE(l.mid(26, 4) == "2505") << l.left(60).constData();
        }
    }
}
