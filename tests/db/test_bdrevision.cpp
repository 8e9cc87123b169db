/*
 * Builds SQLite databases that depart from the expected schema, or hold badly written dates, in
 * one known way, and compares what TBdRevision::Revisar reports with the expected findings. The
 * schema cases pass each statement of the script through an editing function before running it.
 * The date cases use the unchanged schema and write rows with the checks off. Revisar receives the
 * database's file name, not the open connection, so each test must finish its writes before
 * calling it. The last group passes paths that cannot be reviewed and expects an exception that
 * gives the reason.
 */
#include "bdprueba.h"

#include "db/bdesquema.h"
#include "db/bdrevision.h"
#include "db/demo/bddemo.h"
#include "platform/core/exception.h"

#include <QFile>

#include <functional>
#include <ostream>
#include <tuple>
#include <vector>

using prueba::TBdPrueba;
using TClase = TBdHallazgo::TClase;

namespace {

using THallado = std::tuple<TClase, std::string, std::string>; // class, table, column

// Keeps only the class, table and column, so a reworded message does not break the schema cases.
// The order of the findings is kept and counts in the comparison.
std::vector<THallado> Resumen(const QList<TBdHallazgo> &pHallazgos)
{
    std::vector<THallado> r;
    for (const TBdHallazgo &h : pHallazgos)
        r.emplace_back(h.clase, h.tabla.toStdString(), h.columna.toStdString());
    return r;
}

// Gives the full text of the findings for failure messages, since Resumen leaves out the row and
// the value found.
std::string Lineas(const QList<TBdHallazgo> &pHallazgos)
{
    std::string r;
    for (const TBdHallazgo &h : pHallazgos)
        r += h.Texto().toStdString() + '\n';
    return r;
}

/// Runs the SQLite script, each statement changed by pCambio first (into none, one or
/// several statements separated by ";\n"), on an empty database.
void CrearConScript(TBdPrueba &pPrueba, const std::function<QString(QString)> &pCambio)
{
    for (const QString &sentencia : TBdEsquema::Sentencias(TBdDialecto::SQLite)) {
        // SkipEmptyParts is what lets a change delete a statement: an empty result gives no parts
        // and nothing is run. A result such as "CREATE TABLE a (...);\nCREATE TABLE b (...)" gives
        // two statements, run in that order.
        for (const QString &cambiada : pCambio(sentencia).split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
            pPrueba.Ejecutar(cambiada);
    }
}

// The change applies to every occurrence in every statement, so one case can alter several tables.
// pAntes must match the script exactly, with its case, spaces and line breaks, for anything to
// change.
std::function<QString(QString)> Reemplazar(const char *pAntes, const char *pDespues)
{
    // The capture copies the two pointers, not the text, so the arguments must outlive the case;
    // string literals do.
    return [=](QString pSentencia) {
        return pSentencia.replace(QString::fromUtf8(pAntes), QString::fromUtf8(pDespues));
    };
}

// Drops the statements that begin with pInicio by returning an empty string, which CrearConScript
// runs as nothing. The match is by prefix and case-sensitive, so pInicio has to be long enough to
// pick out a single statement.
std::function<QString(QString)> Quitar(const char *pInicio)
{
    return [=](QString pSentencia) { return pSentencia.startsWith(QString::fromUtf8(pInicio)) ? QString() : pSentencia; };
}

struct CasoEsquema
{
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits or underscores.
    const char *nombre;
    std::function<QString(QString)> cambio;
    // In the order Revisar reports them. An empty list means the difference has to be accepted
    // without a finding.
    std::vector<THallado> esperados;
};

// GoogleTest finds this overload through the argument's type and prints the name instead of the
// raw bytes of the structure. It has to stay in the namespace of CasoEsquema.
void PrintTo(const CasoEsquema &pCaso, std::ostream *pSalida)
{
    *pSalida << pCaso.nombre;
}

class RevisionDelEsquema : public testing::TestWithParam<CasoEsquema>
{
};

TEST_P(RevisionDelEsquema, HallaLaDiferencia)
{
    TBdPrueba prueba(TBdDialecto::SQLite);
    // Without an open database the statements below would only add misleading failures, so the
    // test stops here.
    ASSERT_TRUE(prueba.Abierta());
    CrearConScript(prueba, GetParam().cambio);
    const QList<TBdHallazgo> hallazgos = TBdRevision::Revisar(prueba.Bd().databaseName());
    EXPECT_EQ(Resumen(hallazgos), GetParam().esperados) << Lineas(hallazgos);
}

// Up to FaltaUnIndice, each case after the first makes one edit and names its findings; the later
// ones are differences the review must tolerate. A missing table, key or index has no column, so
// that field is empty. SinLaRestriccionDeFecha makes one replacement but expects four findings,
// because the same FEC_PROC text stands in four tables.
INSTANTIATE_TEST_SUITE_P(
    Casos, RevisionDelEsquema,
    testing::Values(
        CasoEsquema{"ElMismoEsquema", [](QString s) { return s; }, {}},
        CasoEsquema{"FaltaUnaTabla", Quitar("CREATE TABLE GN_CORMT"), {{TClase::FaltaTabla, "GN_CORMT", ""}}},
        CasoEsquema{"FaltaUnaColumna",
                    Reemplazar("  CON_TABL VARCHAR(20) CHECK (length(rtrim(CON_TABL, ' ')) <= 20),\n", ""),
                    {{TClase::FaltaColumna, "NM_PNCOR", "CON_TABL"}}},
        CasoEsquema{"OtroTipo", Reemplazar("FEC_HAPN TIMESTAMP", "FEC_HAPN DATE"), {{TClase::TipoDistinto, "NM_PNCOR", "FEC_HAPN"}}},
        CasoEsquema{"SinCotejo", Reemplazar("COD_CUEN CHAR(30) COLLATE RTRIM", "COD_CUEN CHAR(30)"),
                    {{TClase::CotejoDistinto, "NM_NCMOV", "COD_CUEN"}}},
        CasoEsquema{"OtroCotejo", Reemplazar("act_esta CHAR(1) COLLATE RTRIM", "act_esta CHAR(1) COLLATE NOCASE"),
                    {{TClase::CotejoDistinto, "gn_paise", "act_esta"}}},
        CasoEsquema{"CotejoDeMas", Reemplazar("NOM_PROG VARCHAR(80)", "NOM_PROG VARCHAR(80) COLLATE NOCASE"),
                    {{TClase::CotejoDistinto, "GN_PROGR", "NOM_PROG"}}},
        CasoEsquema{"SinLaRestriccionDeFecha",
                    Reemplazar("FEC_PROC TIMESTAMP NOT NULL CHECK (datetime(FEC_PROC, '+0 days') IS FEC_PROC)",
                               "FEC_PROC TIMESTAMP NOT NULL"),
                    {{TClase::FaltaRestriccion, "GN_DLOGE", "FEC_PROC"},
                     {TClase::FaltaRestriccion, "GN_DLOGF", "FEC_PROC"},
                     {TClase::FaltaRestriccion, "NM_NCMOV", "FEC_PROC"},
                     {TClase::FaltaRestriccion, "NM_REXPO", "FEC_PROC"}}},
        CasoEsquema{"SinLaRestriccionDeTamano", Reemplazar(" CHECK (length(rtrim(NOM_TABL, ' ')) <= 30)", ""),
                    {{TClase::FaltaRestriccion, "GN_CORMT", "NOM_TABL"}}},
        CasoEsquema{"AdmiteNulos", Reemplazar("RMT_FLAG INTEGER NOT NULL", "RMT_FLAG INTEGER"),
                    {{TClase::NulosDistintos, "GN_DLOGF", "RMT_FLAG"}}},
        CasoEsquema{"NoAdmiteNulos", Reemplazar("TXT_FLAG TEXT", "TXT_FLAG TEXT NOT NULL"),
                    {{TClase::NulosDistintos, "GN_DLOGF", "TXT_FLAG"}}},
        CasoEsquema{"OtraClave",
                    Reemplazar("PRIMARY KEY (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG)", "PRIMARY KEY (COD_EMPR, RMT_LOGP)"),
                    {{TClase::ClaveDistinta, "GN_LOGPR", ""}}},
        CasoEsquema{"FaltaUnIndice", Quitar("CREATE INDEX NM_NCMOV_AGRUPA"), {{TClase::FaltaIndice, "NM_NCMOV", ""}}},
        // The grouping index starts with the company and the date, so it serves the date's lookups too.
        CasoEsquema{"SinElIndiceDeLaFechaLoCubreElDelAgrupado", Quitar("CREATE INDEX NM_NCMOV_FECHA"), {}},
        // What other tools write for the same schema, and what the schema leaves free.
        CasoEsquema{"IndiceConOtroNombreYMasColumnas",
                    Reemplazar("CREATE INDEX NM_NCMOV_FECHA ON NM_NCMOV (COD_EMPR, FEC_PROC)",
                               "CREATE INDEX ix ON NM_NCMOV (COD_EMPR, FEC_PROC, COD_CONT)"),
                    {}},
        CasoEsquema{"RestriccionDeTablaConOtraOrtografia",
                    [](QString s) {
                        // Removes the check from the column and also spells the name in quotes and
                        // the type in lower case, neither of which may count as a difference.
                        s.replace(QStringLiteral("FEC_DOCU TIMESTAMP CHECK (FEC_DOCU IS NULL OR datetime(FEC_DOCU, '+0 days') IS FEC_DOCU)"),
                                  QStringLiteral("\"FEC_DOCU\" timestamp"));
                        // Puts the same rule back as a named table constraint, with other letter
                        // case, brackets and spacing. It goes after the last column because SQLite
                        // accepts table constraints only there. Both replacements have to reach
                        // the same table, or the rule would be lost.
                        return s.replace(QStringLiteral("<= 250)\n)"),
                                         QStringLiteral("<= 250),\n  CONSTRAINT fecha CHECK(\"FEC_DOCU\" is null or "
                                                        "DATETIME([FEC_DOCU],'+0 days') is \"FEC_DOCU\")\n)"));
                    },
                    {}},
        CasoEsquema{"NombresEnMinusculas", Reemplazar("CREATE TABLE NM_NCMOV", "CREATE TABLE nm_ncmov"), {}},
        CasoEsquema{"ColumnasYTablasDeMas",
                    [](QString s) {
                        // The separator must be the one CrearConScript splits on, so that OTRA is
                        // created by a statement of its own.
                        if (s.startsWith(QStringLiteral("CREATE TABLE gn_divip")))
                            return s + QStringLiteral(";\nCREATE TABLE OTRA (X INTEGER)");
                        // EXTRA goes between two expected columns rather than at the end, so the
                        // later ones change position and the review has to match them by name.
                        return s.replace(QStringLiteral("COD_EMPR SMALLINT NOT NULL,\n  FEC_PROC"),
                                         QStringLiteral("COD_EMPR SMALLINT NOT NULL,\n  EXTRA TEXT,\n  FEC_PROC"));
                    },
                    {}}),
    [](const testing::TestParamInfo<CasoEsquema> &pInfo) { return std::string(pInfo.param.nombre); });

// Covers rows as well as schema: the demonstration data must satisfy the date review too. The
// schema is created first because the load needs its tables.
TEST(Revision, LaDemostracionEstaSana)
{
    TBdPrueba prueba(TBdDialecto::SQLite);
    ASSERT_TRUE(prueba.Abierta());
    TBdEsquema::Crear(prueba.Bd());
    TBdDemo::Cargar(prueba.Bd());
    const QList<TBdHallazgo> hallazgos = TBdRevision::Revisar(prueba.Bd().databaseName());
    EXPECT_TRUE(hallazgos.isEmpty()) << Lineas(hallazgos);
}

/// A database with the schema whose checks were off while other tools wrote to it.
class RevisionDeFechas : public testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on an open
    // database.
    void SetUp() override
    {
        ASSERT_TRUE(m_prueba.Abierta());
        TBdEsquema::Crear(m_prueba.Bd());
        m_prueba.Ejecutar(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
    }

    void Movimiento(const QString &pFecha)
    {
        // pFecha is pasted in as an SQL literal and brings its own quotes: '2022-01-31' in quotes
        // is stored from a text, 20220131 without them from a number.
        m_prueba.Ejecutar(QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC) VALUES (1, %1)").arg(pFecha));
    }

    QList<TBdHallazgo> Revisar() { return TBdRevision::Revisar(m_prueba.Bd().databaseName()); }

    // The fixture is built anew for each test, so rows inserted into NM_NCMOV are numbered from
    // rowid 1.
    TBdPrueba m_prueba{TBdDialecto::SQLite};
};

TEST_F(RevisionDeFechas, NombraCadaFilaFueraDeLaForma)
{
    // Rows 1 to 4, in order: a correct value, a date without its time, a number, and a day that
    // does not exist. The last has the right shape but fails because SQLite's datetime with '+0
    // days' turns February 30 into 2022-03-02, which differs from the stored text.
    Movimiento(QStringLiteral("'2022-01-31 00:00:00'"));
    Movimiento(QStringLiteral("'2022-01-31'"));
    Movimiento(QStringLiteral("20220131"));
    Movimiento(QStringLiteral("'2022-02-30 00:00:00'"));
    m_prueba.Ejecutar(QStringLiteral("UPDATE NM_NCMOV SET FEC_DOCU = '31/01/2022' WHERE rowid = 1"));
    // ACT_HORA is wrong because of its milliseconds, while the NULL in FEC_PROC must not be
    // reported. This row is identified by its key columns, whereas those of NM_NCMOV are
    // identified by rowid.
    m_prueba.Ejecutar(QStringLiteral("INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, ACT_HORA, FEC_PROC)"
                                     " VALUES (1, 7, 'ADMIN', 'QNmPncor', '2022-01-31 10:20:30.456', NULL)"));

    const QList<TBdHallazgo> hallazgos = Revisar();
    QStringList filas;
    for (const TBdHallazgo &h : hallazgos) {
        EXPECT_EQ(h.clase, TClase::FechaFueraDeForma);
        // The value found is written as an SQL literal, so the quotes tell a text from a number in
        // the comparison.
        filas << h.tabla + u'.' + h.columna + u'|' + h.fila + u'|' + h.encontrado;
    }
    // The order is part of what is checked: GN_LOGPR comes first although its row was inserted
    // last, and within NM_NCMOV the findings go column by column and then by rowid.
    EXPECT_EQ(filas, QStringList({QStringLiteral("GN_LOGPR.ACT_HORA|COD_EMPR=1, RMT_LOGP=7, COD_USUA='ADMIN', COD_PROG='QNmPncor'|"
                                                 "'2022-01-31 10:20:30.456'"),
                                  QStringLiteral("NM_NCMOV.FEC_PROC|rowid 2|'2022-01-31'"),
                                  QStringLiteral("NM_NCMOV.FEC_PROC|rowid 3|20220131"),
                                  QStringLiteral("NM_NCMOV.FEC_PROC|rowid 4|'2022-02-30 00:00:00'"),
                                  QStringLiteral("NM_NCMOV.FEC_DOCU|rowid 1|'31/01/2022'")}))
        << Lineas(hallazgos);
    // value() returns a default finding when the list is too short, so the test fails here instead
    // of reading past the end.
    EXPECT_EQ(hallazgos.value(1).Texto(),
              QStringLiteral("NM_NCMOV.FEC_PROC, fila rowid 2: '2022-01-31' no tiene la forma AAAA-MM-DD HH:MM:SS."));
}

TEST_F(RevisionDeFechas, CuentaLasFilasQueNoLista)
{
    // With N as the limit, N + 5 bad rows must give N findings of their own and one more that
    // counts the other 5.
    for (int i = 0; i < TBdRevision::FilasPorColumna + 5; ++i)
        Movimiento(QStringLiteral("'2022-01-31'"));
    const QList<TBdHallazgo> hallazgos = Revisar();
    // Has to be an ASSERT, because first() and last() below need a list that is not empty.
    ASSERT_EQ(hallazgos.size(), TBdRevision::FilasPorColumna + 1) << Lineas(hallazgos);
    EXPECT_EQ(hallazgos.first().clase, TClase::FechaFueraDeForma);
    EXPECT_EQ(hallazgos.last().clase, TClase::MasFechasFueraDeForma);
    EXPECT_EQ(hallazgos.last().encontrado, QStringLiteral("5"));
}

struct CasoSinRevision
{
    const char *nombre;
    // Creates in pCarpeta whatever the case needs and returns the path to review. Being a plain
    // function pointer, it accepts only lambdas without captures.
    QString (*preparar)(const QTemporaryDir &pCarpeta);
    // A fragment of the expected message, so the path and the rest of the wording stay free.
    const char *mensaje;
};

void PrintTo(const CasoSinRevision &pCaso, std::ostream *pSalida)
{
    *pSalida << pCaso.nombre;
}

class RevisionImposible : public testing::TestWithParam<CasoSinRevision>
{
};

TEST_P(RevisionImposible, FallaConElMotivo)
{
    // Must outlive the call to Revisar, since its destructor deletes the folder and the file
    // prepared in it.
    QTemporaryDir carpeta;
    const QString ruta = GetParam().preparar(carpeta);
    try {
        TBdRevision::Revisar(ruta);
        FAIL() << "Revisar debió fallar";
    } catch (const rtl::Exception &e) {
        // Only rtl::Exception is caught; an exception of another type would reach GoogleTest and
        // fail the test.
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().mensaje))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RevisionImposible,
    testing::Values(
        CasoSinRevision{"ArchivoInexistente", [](const QTemporaryDir &c) { return c.filePath(QStringLiteral("no.db")); },
                        "No existe el archivo"},
        CasoSinRevision{"Carpeta", [](const QTemporaryDir &c) { return c.path(); }, "es una carpeta"},
        CasoSinRevision{"NoEsBaseDeDatos",
                        [](const QTemporaryDir &c) {
                            const QString ruta = c.filePath(QStringLiteral("texto.db"));
                            // f is closed when the lambda returns, so the whole text is on disk
                            // before Revisar opens the file.
                            QFile f(ruta);
                            // The repeated text is far longer than the 100-byte header of a SQLite
                            // file, so the file is rejected for its content and not for being too
                            // short.
                            if (f.open(QIODevice::WriteOnly))
                                f.write(QByteArray("esto no es una base de datos SQLite, solo texto").repeated(40));
                            return ruta;
                        },
                        "no es una base de datos SQLite"}),
    [](const testing::TestParamInfo<CasoSinRevision> &pInfo) { return std::string(pInfo.param.nombre); });

} // namespace
