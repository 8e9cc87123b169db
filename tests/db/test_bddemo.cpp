/*
 * Checks the rows that TBdDemo::Cargar writes: balanced dates, separate companies, the movements
 * the flat file refuses, the master data, and the same result on every load. The Demo fixture
 * gives each case a newly created and loaded database, once per dialect, and keeps the row count
 * that Cargar returned. Values pass through Normalizado so that both engines give the same text,
 * which Volcado lists row by row and Huella reduces to one hash. The DemoSqlite cases build their
 * own database because they look at rowid and typeof, which belong to SQLite.
 */
#include "bdprueba.h"

#include "db/bdesquema.h"
#include "db/demo/bddemo.h"
#include "db/sentenciaagrupada.h"
#include "platform/core/exception.h"

#include <QCryptographicHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

using prueba::BdPorDialecto;
using prueba::TBdPrueba;

namespace {

/// Date-time as the demo stores it, whatever the dialect returns.
QString TextoFecha(const QVariant &pValor)
{
    // A QDateTime becomes text such as "2022-01-31 00:00:00"; a value that is already text passes
    // unchanged. Both can then serve as the same map key.
    if (pValor.typeId() == QMetaType::QDateTime)
        return pValor.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return pValor.toString();
}

/// A value in one form for both dialects: PostgreSQL pads fixed texts and returns
/// date-times and small integers as their own types.
QString Normalizado(const QVariant &pValor)
{
    // Nulls are tested first because a null still carries its column's type: a null number would
    // otherwise read as 0 and a null text as an empty one.
    if (pValor.isNull())
        return QStringLiteral("<nulo>");
    switch (pValor.typeId()) {
    case QMetaType::QDateTime:
        return TextoFecha(pValor);
    // Bytes need not form valid text, so they are written in hexadecimal: 0x89 0x50 gives "8950".
    case QMetaType::QByteArray:
        return QString::fromLatin1(pValor.toByteArray().toHex());
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        // Seventeen significant digits tell any two different doubles apart, and an integer type
        // and a double holding 5 both give "5".
        return QString::number(pValor.toDouble(), 'g', 17);
    default: {
        QString s = pValor.toString();
        // Only trailing spaces go, so a padded "D  " equals "D" while leading spaces still count
        // as a difference.
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    }
    }
}

/// Every row of every table, one line each, sorted per table.
QStringList Volcado(QSqlDatabase &pBd)
{
    // The tables follow the order of TBdEsquema::Tablas() and the rows are sorted within each,
    // since a SELECT without ORDER BY promises no order. Two dumps can thus be compared line by
    // line, and the table name at the start of a line tells where a difference lies.
    QStringList lineas;
    for (const QString &tabla : TBdEsquema::Tablas()) {
        QSqlQuery q(pBd);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1").arg(tabla))) << q.lastError().text().toStdString();
        QStringList filas;
        while (q.next()) {
            QStringList valores;
            for (int i = 0; i < q.record().count(); ++i)
                valores << Normalizado(q.value(i));
            filas << tabla + QLatin1Char('|') + valores.join(QLatin1Char('|'));
        }
        filas.sort();
        lineas << filas;
    }
    return lineas;
}

/// SHA-256 (hex) of a query's rows in the form of Normalizado, one line each; sorted unless pBoEnOrden.
QString Huella(QSqlDatabase &pBd, const QString &pSql, bool pBoEnOrden)
{
    // One changed, missing or added value gives another hash, so a large result can be checked
    // against a single constant. With pBoEnOrden the order of the rows counts too, and the query
    // must fix it with ORDER BY. A query that fails is reported and then hashes as no rows.
    QSqlQuery q(pBd);
    EXPECT_TRUE(q.exec(pSql)) << q.lastError().text().toStdString();
    QStringList filas;
    while (q.next()) {
        QStringList valores;
        for (int i = 0; i < q.record().count(); ++i)
            valores << Normalizado(q.value(i));
        filas << valores.join(QLatin1Char('|'));
    }
    if (!pBoEnOrden)
        filas.sort();
    return QString::fromLatin1(
        QCryptographicHash::hash(filas.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Tells whether one UTF-16 unit has a place in Windows-1252. ASCII and 0xA0 to 0xFF keep their
// Unicode numbers there, so "ñ" (0xF1) passes directly, while "€" (0x20AC) passes through the set.
// The control characters 0x80 to 0x9F fail, and so does each half of a surrogate pair.
bool EnWindows1252(QChar pC)
{
    static const QSet<char16_t> extra = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                         0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                         0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    const char16_t u = pC.unicode();
    return u < 0x80 || (u >= 0xA0 && u <= 0xFF) || extra.contains(u);
}

class Demo : public BdPorDialecto
{
protected:
    void SetUp() override
    {
        BdPorDialecto::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function. Without
        // this check the lines below would use a database object that was not made or did not
        // open.
        if (IsSkipped() || HasFatalFailure())
            return;
        TBdEsquema::Crear(Bd());
        m_movimientos = TBdDemo::Cargar(Bd());
    }

    // Rows of NM_NCMOV according to Cargar, which the cases compare with what the table really
    // holds.
    int m_movimientos = 0;
};

// Running totals for one company on one process date; operator[] of the map creates them at zero
// on the first movement.
struct TTotales
{
    qint64 debitos = 0; // cents
    qint64 creditos = 0;
    QSet<QString> tipos;
    int conDocumento = 0;
    int sinDocumento = 0;
    int filas = 0;
};

// Each company's process dates balance on their own, so that a run of one company balances.
TEST_P(Demo, CadaFechaDeCadaEmpresaCuadra)
{
    QSqlQuery q(Bd());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COD_EMPR, FEC_PROC, NAT_TRAN, VAL_TRAN, TIP_CONT, NRO_DOCU FROM NM_NCMOV")));
    QMap<QString, TTotales> porFecha; // "company date"
    while (q.next()) {
        TTotales &t = porFecha[QStringLiteral("%1 %2").arg(q.value(0).toInt()).arg(TextoFecha(q.value(1)))];
        // Whole cents add up exactly, where a sum of doubles could miss equality by a tiny
        // fraction. An amount of 1e15 becomes 1e17 cents, well within the 9.2e18 of qint64.
        const qint64 centavos = std::llround(q.value(3).toDouble() * 100.0);
        const QString naturaleza = q.value(2).toString().trimmed();
        if (naturaleza == u"D")
            t.debitos += centavos;
        else if (naturaleza == u"C")
            t.creditos += centavos;
        else
            ADD_FAILURE() << "naturaleza " << naturaleza.toStdString();
        t.tipos << q.value(4).toString().trimmed();
        (q.value(5).isNull() ? t.sinDocumento : t.conDocumento)++;
        ++t.filas;
    }
    QStringList claves;
    QMap<int, int> filasPorEmpresa;
    // The expected keys are built in the order of Empresas() and FechasProceso(). QMap returns its
    // keys sorted as text, so both lists must ascend, and the codes must have the same number of
    // digits for text order to match numeric order. The zeros in the format are literal, as a
    // QDate has no time.
    for (const TBdDemo::TEmpresa &e : TBdDemo::Empresas()) {
        for (const QDate &f : TBdDemo::FechasProceso())
            claves << QStringLiteral("%1 %2").arg(e.codigo).arg(f.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        filasPorEmpresa[e.codigo] = 0;
    }
    // Comparing whole lists catches both a date without movements and a date nobody declared.
    EXPECT_EQ(porFecha.keys(), claves);
    int total = 0;
    for (auto it = porFecha.cbegin(); it != porFecha.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(it->debitos, it->creditos);
        // Guards against a date that balances only because both sides are zero.
        EXPECT_GT(it->debitos, 0);
        EXPECT_EQ(it->tipos, QSet<QString>({QStringLiteral("N"), QStringLiteral("P")}));
        EXPECT_GT(it->conDocumento, 0);
        EXPECT_GT(it->sinDocumento, 0);
        // The company is the part of the key before the space: "1 2022-01-31 00:00:00" adds its
        // rows to company 1.
        filasPorEmpresa[it.key().section(QLatin1Char(' '), 0, 0).toInt()] += it->filas;
        total += it->filas;
    }
    EXPECT_EQ(total, m_movimientos);
    for (const TBdDemo::TEmpresa &e : TBdDemo::Empresas()) {
        SCOPED_TRACE(e.codigo);
        EXPECT_EQ(filasPorEmpresa.value(e.codigo), e.movimientos);
        EXPECT_GE(e.movimientos, 200);
    }
}

// A file that mixes the companies shows it: they share no account, accounting cost centre,
// third party, employee or document.
TEST_P(Demo, LasEmpresasNoCompartenCuentasTercerosNiDocumentos)
{
    for (const char *columna : {"COD_CUEN", "CCO_RELA", "COD_TERC", "CAM_RELA", "NRO_DOCU", "OBS_ERVA"}) {
        SCOPED_TRACE(columna);
        QSqlQuery q(Bd());
        // arg replaces both places marked %1. Nulls are left out because two companies that both
        // lack a value share nothing.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT DISTINCT COD_EMPR, %1 FROM NM_NCMOV WHERE %1 IS NOT NULL").arg(QLatin1String(columna))));
        QMap<int, QSet<QString>> valores;
        while (q.next())
            valores[q.value(0).toInt()] << Normalizado(q.value(1));
        // Each company needs at least one value in the column; otherwise an empty intersection
        // would prove nothing.
        ASSERT_EQ(valores.size(), TBdDemo::Empresas().size());
        const QSet<QString> primera = valores.value(TBdDemo::CodigoEmpresa);
        const QSet<QString> segunda = valores.value(TBdDemo::CodigoSegundaEmpresa);
        EXPECT_FALSE(primera.isEmpty());
        EXPECT_FALSE(segunda.isEmpty());
        // intersect changes the set it is called on, so it works on a copy, and the shared values
        // are listed if the check fails.
        const QStringList comunes = QSet<QString>(primera).intersect(segunda).values();
        EXPECT_TRUE(comunes.isEmpty()) << comunes.join(u", ").toStdString();
    }
}

// The selection binds the process date as text "YYYY-MM-DD HH:MM:SS"; the grouped query of one
// company merges the movements of several employees into one accounting line.
TEST_P(Demo, ConsultasDelGeneradorPorFecha)
{
    // Wages of one cost centre's employees, per process date.
    const struct
    {
        qint16 empresa;
        const char *cuenta;
        const char *centro;
        // One total per process date, in the order of FechasProceso(), which indexes this array
        // and so may not return more than four dates. Index 1 is 28/02/2022, where the second
        // company rises from 2.250.000 to 3.250.000.
        double sueldos[4];
    } casos[] = {
        // 1.300.000 + 1.000.000 + 1.850.000.
        {TBdDemo::CodigoEmpresa, "510506", "3001", {4150000.0, 4150000.0, 4150000.0, 4150000.0}},
        // 1.250.000 + 1.000.000, and from February 1.000.000 more.
        {TBdDemo::CodigoSegundaEmpresa, "72050601", "PR0310", {2250000.0, 3250000.0, 3250000.0, 3250000.0}},
    };
    QSqlQuery agrupada(Bd());
    // Prepared once and executed again for each company and date with new bound values.
    ASSERT_TRUE(agrupada.prepare(TSentenciaAgrupada::Texto(QStringLiteral("COD_EMPR = :EMPRESA AND FEC_PROC = :FECPROC"))));
    for (const auto &c : casos) {
        const QList<QDate> fechas = TBdDemo::FechasProceso();
        for (int i = 0; i < fechas.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.empresa).arg(fechas[i].toString(Qt::ISODate)).toStdString());
            const QString texto = fechas[i].toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
            // Counts the ungrouped movements of the same company and date, to be compared with the
            // number of grouped lines.
            const int movimientos = P().Escalar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = %1 AND FEC_PROC = '%2'")
                                                    .arg(c.empresa)
                                                    .arg(texto))
                                        .toInt();
            agrupada.bindValue(QStringLiteral(":EMPRESA"), c.empresa);
            agrupada.bindValue(QStringLiteral(":FECPROC"), texto);
            ASSERT_TRUE(agrupada.exec()) << agrupada.lastError().text().toStdString();
            int lineas = 0;
            qint64 debitos = 0;
            qint64 creditos = 0;
            double sueldos = 0;
            while (agrupada.next()) {
                ++lineas;
                // Reads the current row by column name, so the case does not depend on the column
                // order of the grouped query.
                const auto valor = [&](const char16_t *pColumna) { return agrupada.value(QString::fromUtf16(pColumna)); };
                const qint64 centavos = std::llround(valor(u"VAL_TRAN").toDouble() * 100.0);
                (valor(u"NAT_TRAN").toString().trimmed() == u"D" ? debitos : creditos) += centavos;
                // The wages are summed because one account and cost centre may come out in more
                // than one grouped line. Both texts are trimmed since PostgreSQL pads fixed-length
                // columns.
                if (valor(u"COD_CUEN").toString().trimmed() == QLatin1String(c.cuenta) &&
                    valor(u"CCO_RELA").toString().trimmed() == QLatin1String(c.centro))
                    sueldos += valor(u"VAL_TRAN").toDouble();
            }
            EXPECT_GT(lineas, 0);
            // Strictly fewer lines than movements shows that the grouping merged at least two of
            // them; the next check shows that merging kept the balance.
            EXPECT_LT(lineas, movimientos);
            EXPECT_EQ(debitos, creditos);
            EXPECT_DOUBLE_EQ(sueldos, c.sueldos[i]);
        }
    }
}

// Only CORVENA's dates of March and June carry movements that the flat file cannot take,
// so that January and February, and every date of the other company, show a clean run.
TEST_P(Demo, FilasQueElPlanoRechaza)
{
    QSqlQuery q(Bd());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COD_EMPR, FEC_PROC, COD_CUEN, NAT_TRAN, VAL_TRAN, OBS_ERVA FROM NM_NCMOV")));
    QStringList rechazadas;
    while (q.next()) {
        const QString observacion = q.value(5).toString();
        // One character outside the code page is enough: "Ł" (0x0141) marks the row. An empty or
        // null observation has no character to fail and passes.
        const bool texto = !std::all_of(observacion.cbegin(), observacion.cend(), EnWindows1252);
        // The limit is sixteen integer digits, whatever the sign: 999999999999999 passes and
        // 1000000000000000 does not.
        const bool monto = std::fabs(q.value(4).toDouble()) >= 1e15;
        if (texto || monto) {
            // A row that breaks both limits would be listed once, as "texto".
            rechazadas << QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(q.value(0).toString(), TextoFecha(q.value(1)).left(10), q.value(2).toString().trimmed(),
                                   q.value(3).toString().trimmed(), texto ? QStringLiteral("texto") : QStringLiteral("monto"));
        }
    }
    // The query has no ORDER BY, so the lines are sorted, and the expected list has to be written
    // in text order: "monto" before "texto" on the same account.
    rechazadas.sort();
    EXPECT_EQ(rechazadas,
              QStringList({QStringLiteral("1 2022-03-31 250505 C texto"), QStringLiteral("1 2022-03-31 510515 D texto"),
                           QStringLiteral("1 2022-06-30 250505 C monto"), QStringLiteral("1 2022-06-30 250505 C texto"),
                           QStringLiteral("1 2022-06-30 510506 D texto"), QStringLiteral("1 2022-06-30 519595 D monto")}));
}

// The companies are read in code order and matched one by one with casos, which must therefore
// stand in that order too.
TEST_P(Demo, EmpresasProgramaYPais)
{
    const struct
    {
        qint16 codigo;
        QString iniciales;
        QString nombre;
        double nit;
    } casos[] = {
        {TBdDemo::CodigoEmpresa, QStringLiteral("CORVENA"), QStringLiteral("CORVENA"), 900123456.0},
        {TBdDemo::CodigoSegundaEmpresa, QStringLiteral("TEXVALLE"), QStringLiteral("TEXTILES DEL VALLE S.A.S."), 901456789.0},
    };
    QSqlQuery q(Bd());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO FROM GN_EMPRE ORDER BY COD_EMPR")));
    QList<QByteArray> logos;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.codigo);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.codigo);
        EXPECT_EQ(q.value(1).toString().trimmed(), c.iniciales);
        EXPECT_EQ(q.value(2).toString().trimmed(), c.nombre);
        EXPECT_DOUBLE_EQ(q.value(3).toDouble(), c.nit);
        EXPECT_EQ(q.value(4).toInt(), TBdDemo::CodigoColombia);
        const QByteArray logo = q.value(5).toByteArray();
        // These eight bytes are the signature that opens every PNG file.
        EXPECT_TRUE(logo.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
        EXPECT_EQ(logo, TBdDemo::Logo(c.codigo));
        // The list holds the logos of the companies already visited, so a repeated image fails at
        // the second one.
        EXPECT_FALSE(logos.contains(logo)) << "cada empresa tiene su logo";
        logos << logo;
    }
    // No company may remain beyond those in casos.
    EXPECT_FALSE(q.next());
    EXPECT_EQ(TBdDemo::Logo(), TBdDemo::Logo(TBdDemo::CodigoEmpresa));

    // Upper case on both sides finds the program however it is spelled, and the result must still
    // show the stored spelling.
    EXPECT_EQ(P().Escalar(QStringLiteral("SELECT COD_PROG FROM GN_PROGR WHERE UPPER (COD_PROG) = UPPER ('qnmpncor')"))
                  .toString()
                  .trimmed(),
              QStringLiteral("QNmPncor"));
    EXPECT_EQ(P().Escalar(QStringLiteral("SELECT nom_pais FROM gn_paise WHERE cod_pais = %1").arg(TBdDemo::CodigoColombia))
                  .toString(),
              QStringLiteral("COLOMBIA"));
}

// The summary names each company with the movements the database holds for it.
TEST_P(Demo, ResumenNombraCadaEmpresa)
{
    QSqlQuery q(Bd());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT e.COD_EMPR, e.NOM_EMPR, COUNT(*) FROM GN_EMPRE e JOIN NM_NCMOV m"
                                      " ON m.COD_EMPR = e.COD_EMPR GROUP BY e.COD_EMPR, e.NOM_EMPR ORDER BY e.COD_EMPR")));
    QStringList partes;
    while (q.next()) {
        // Only the first part carries the word "movimientos": it reads "576 movimientos de la
        // empresa 1 CORVENA", and the next one goes from its number straight to "de la empresa".
        partes << QStringLiteral("%1%2 de la empresa %3 %4")
                      .arg(q.value(2).toInt())
                      .arg(partes.isEmpty() ? QStringLiteral(" movimientos") : QString())
                      .arg(q.value(0).toInt())
                      .arg(q.value(1).toString().trimmed());
    }
    // The join drops a company without movements, which would leave fewer than two parts here.
    ASSERT_EQ(partes.size(), 2);
    EXPECT_EQ(TBdDemo::Resumen(),
              partes.join(QStringLiteral(" y ")) + QStringLiteral(", fechas de proceso 31/01/2022, 28/02/2022, 31/03/2022 y 30/06/2022."));
    // Fixes the number itself: the comparison above would still hold if the rows and the summary
    // changed together.
    EXPECT_TRUE(TBdDemo::Resumen().startsWith(QStringLiteral("576 movimientos de la empresa 1 CORVENA y ")));
}

// Zero marks the level above: 5, 0, 0 is a department, 5, 1, 0 a municipality in it, and 11, 1, 8
// a locality of municipality 1 in department 11.
struct CasoDivision
{
    int dpto, mpio, loca;
    QString nombre;
};

TEST_P(Demo, DivisionPoliticaDeColombia)
{
    const CasoDivision casos[] = {
        {5, 0, 0, QStringLiteral("ANTIOQUIA")},     {5, 1, 0, QStringLiteral("MEDELLÍN")},
        {11, 0, 0, QStringLiteral("BOGOTÁ, D.C.")}, {11, 1, 0, QStringLiteral("BOGOTÁ, D.C.")},
        {11, 1, 8, QStringLiteral("KENNEDY")},      {76, 1, 0, QStringLiteral("CALI")},
        {8, 1, 0, QStringLiteral("BARRANQUILLA")},  {68, 1, 0, QStringLiteral("BUCARAMANGA")},
        {25, 0, 0, QStringLiteral("CUNDINAMARCA")}, {25, 754, 0, QStringLiteral("SOACHA")},
    };
    for (const CasoDivision &c : casos) {
        SCOPED_TRACE(c.nombre.toStdString());
        EXPECT_EQ(P().Escalar(QStringLiteral("SELECT nom_mpio FROM gn_divip WHERE cod_pais = 169 AND cod_dpto = %1"
                                             " AND cod_mpio = %2 AND cod_loca = %3")
                                  .arg(c.dpto)
                                  .arg(c.mpio)
                                  .arg(c.loca))
                      .toString(),
                  c.nombre);
    }
    // Every municipality lies in a listed department, every locality in a listed municipality,
    // all in a listed country.
    const char *huerfanos[] = {
        "SELECT COUNT(*) FROM gn_divip m WHERE m.cod_mpio > 0 AND NOT EXISTS (SELECT 1 FROM gn_divip d"
        " WHERE d.cod_pais = m.cod_pais AND d.cod_dpto = m.cod_dpto AND d.cod_mpio = 0 AND d.cod_loca = 0)",
        "SELECT COUNT(*) FROM gn_divip l WHERE l.cod_loca > 0 AND NOT EXISTS (SELECT 1 FROM gn_divip m"
        " WHERE m.cod_pais = l.cod_pais AND m.cod_dpto = l.cod_dpto AND m.cod_mpio = l.cod_mpio AND m.cod_loca = 0)",
        "SELECT COUNT(*) FROM gn_divip d WHERE d.cod_dpto <= 0 OR d.cod_mpio < 0 OR d.cod_loca < 0"
        " OR NOT EXISTS (SELECT 1 FROM gn_paise p WHERE p.cod_pais = d.cod_pais AND p.cod_pais > 0)",
    };
    // Each query counts the rows that break its rule, so zero passes. An empty table would give
    // zero as well, which the named places above rule out.
    for (const char *sql : huerfanos) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(P().Escalar(QString::fromLatin1(sql)).toInt(), 0);
    }
}

// Two loads give the same rows; on PostgreSQL the rows equal those of SQLite.
TEST_P(Demo, MismosDatosCadaVezYEnCadaDialecto)
{
    // A second, independent load on SQLite. The SQLite run thus compares two loads of one dialect,
    // and the PostgreSQL run compares the dialects. A cell taken from the clock or from chance
    // would differ between them.
    TBdPrueba sqlite(TBdDialecto::SQLite);
    ASSERT_TRUE(sqlite.Abierta());
    TBdEsquema::Crear(sqlite.Bd());
    EXPECT_EQ(TBdDemo::Cargar(sqlite.Bd()), m_movimientos);
    const QStringList esperado = Volcado(sqlite.Bd());
    const QStringList real = Volcado(Bd());
    // The sizes must agree before the loop uses one index for both lists. The loop then stops at
    // the first different row instead of reporting each one after it.
    ASSERT_EQ(real.size(), esperado.size());
    for (qsizetype i = 0; i < real.size(); ++i)
        ASSERT_EQ(real[i], esperado[i]) << "fila " << i;
}

// The rows of company 1 are those its flat files were always made from.
TEST_P(Demo, LasFilasDeLaEmpresa1NoCambian)
{
    // Each hash covers every column and row of its query, so a new or moved column changes it just
    // as a changed value does. One constant serves both dialects, because Huella normalises the
    // values and here sorts the rows.
    const struct
    {
        const char *consulta;
        const char *huella;
    } casos[] = {
        {"SELECT * FROM NM_NCMOV WHERE COD_EMPR = 1", "9f19443e3d6a90ebae35a2c5b40669a34b9b220c92d5914ba7183b6b195ae4de"},
        {"SELECT * FROM GN_EMPRE WHERE COD_EMPR = 1", "0b3e0d3f135fc383866eb49e98296fb80ca48254491598a4a2499983dafa4414"},
        {"SELECT * FROM GN_PROGR", "435173bcc61ee88212b7934120cce24244b45d2a664a9797f1b4e3d48273b3ab"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.consulta);
        EXPECT_EQ(Huella(Bd(), QString::fromLatin1(c.consulta), false), QString::fromLatin1(c.huella));
    }
}

// The fixture has already loaded the demo, so this is the second call on the same tables. It must
// throw, and the counts must stay those of one load, with no rows left from the failed attempt.
TEST_P(Demo, SegundaCargaFallaYNoTocaLaPrimera)
{
    EXPECT_THROW(TBdDemo::Cargar(Bd()), rtl::Exception);
    EXPECT_EQ(P().Escalar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV")).toInt(), m_movimientos);
    EXPECT_EQ(P().Escalar(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")).toInt(), TBdDemo::Empresas().size());
}

// The TEST_P cases above run only through this instantiation, which supplies the two dialects.
CNM_INSTANCIAR_POR_DIALECTO(Demo);

// Company 1's movements keep their place at the start of the table, in their order.
TEST(DemoSqlite, MovimientosDeLaEmpresa1EnSuOrden)
{
    TBdPrueba p(TBdDialecto::SQLite);
    ASSERT_TRUE(p.Abierta());
    TBdEsquema::Crear(p.Bd());
    TBdDemo::Cargar(p.Bd());
    // The hash includes rowid and keeps the query's order. Inserting another company's movements
    // ahead of these would shift their numbers and change it, even with the same data.
    EXPECT_EQ(Huella(p.Bd(), QStringLiteral("SELECT rowid, * FROM NM_NCMOV WHERE COD_EMPR = 1 ORDER BY rowid"), true),
              QStringLiteral("e5593613b285da104d198cfdf468508beaf256608ab847b030e5a9f4ee4dca67"));
}

// Other SQLite tools see the dates in the stored text form.
TEST(DemoSqlite, FechasGuardadasComoTexto)
{
    TBdPrueba p(TBdDialecto::SQLite);
    ASSERT_TRUE(p.Abierta());
    TBdEsquema::Crear(p.Bd());
    TBdDemo::Cargar(p.Bd());
    // Each query counts the rows that break the form. SQLite keeps a type per value, hence typeof
    // beside the pattern, and a null FEC_PROC counts as a break because its type is 'null'. A
    // document date, when present, must equal the process date.
    const char *consultas[] = {
        "SELECT COUNT(*) FROM NM_NCMOV WHERE typeof(FEC_PROC) <> 'text' OR FEC_PROC NOT GLOB"
        " '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'",
        "SELECT COUNT(*) FROM NM_NCMOV WHERE FEC_DOCU IS NOT NULL AND (typeof(FEC_DOCU) <> 'text' OR FEC_DOCU <> FEC_PROC)",
        "SELECT COUNT(*) FROM gn_paise WHERE act_hora <> '2022-01-01 00:00:00'",
    };
    for (const char *sql : consultas) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(p.Escalar(QString::fromLatin1(sql)).toInt(), 0);
    }
}

} // namespace
