#include "platform/sql/sumaestricta.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

struct CasoSuma
{
    const char *nombre;
    const char *valores; ///< rows of the column v
    const char *esperado; ///< the sum as quote() gives it, or the error
};

void PrintTo(const CasoSuma &c, std::ostream *os) { *os << c.nombre; }

// The sum of `valores` with SQLite's own SUM and with the strict one, as quote() shows them.
QByteArray sumar(const char *pValores, bool pEstricta)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    if (pEstricta) {
        EXPECT_TRUE(rtl::RegistrarSumaEstricta(db));
    }
    const QByteArray sql = QByteArray("CREATE TABLE t(v NUMERIC); INSERT INTO t VALUES ") + pValores + ";";
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT quote(SUM(v)) FROM t", -1, &st, nullptr);
    const int rc = sqlite3_step(st);
    const QByteArray r = rc == SQLITE_ROW ? QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                                          : QByteArray("error: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
}

class SumaEstricta : public testing::TestWithParam<CasoSuma>
{
};

const CasoSuma gNumeros[] = {
    {"EnterosExactos", "(1), (2), (9007199254740993)", "9007199254740996"},
    {"Reales", "(0.1), (0.2), (1e308)", "1.0e+308"},
    {"EnterosYReales", "(1), (0.5), (NULL)", "1.5"},
    {"TextoQueEsNumero", "('12.5'), (1)", "13.5"},
    {"SoloNulos", "(NULL), (NULL)", "NULL"},
    {"DesbordeDeEnteros", "(9223372036854775807), (1)", "error: integer overflow"},
};

const CasoSuma gAjenos[] = {
    {"TextoNaN", "(1), ('NaN'), (2)", "Inf"},
    {"TextoInfNegativo", "('-Infinity'), (-5)", "Inf"},
    {"Blob", "(1), (x'4142')", "Inf"},
    {"ConDesborde", "(9223372036854775807), (1), ('x')", "Inf"},
};

} // namespace

// Numbers add up exactly as with SQLite's own SUM: the files stay byte for byte the same.
TEST_P(SumaEstricta, LosNumerosSumanComoLaSumaDeSqlite)
{
    EXPECT_EQ(sumar(GetParam().valores, true), QByteArray(GetParam().esperado));
    EXPECT_EQ(sumar(GetParam().valores, false), QByteArray(GetParam().esperado));
}

INSTANTIATE_TEST_SUITE_P(Numeros, SumaEstricta, testing::ValuesIn(gNumeros),
                         [](const testing::TestParamInfo<CasoSuma> &i) { return std::string(i.param.nombre); });

class SumaEstrictaAjena : public SumaEstricta
{
};

// A value that is no number makes the sum infinite, never a zero added in silence.
TEST_P(SumaEstrictaAjena, UnValorQueNoEsNumeroEsElResultado)
{
    EXPECT_EQ(sumar(GetParam().valores, true), QByteArray(GetParam().esperado));
}

INSTANTIATE_TEST_SUITE_P(Ajenos, SumaEstrictaAjena, testing::ValuesIn(gAjenos),
                         [](const testing::TestParamInfo<CasoSuma> &i) { return std::string(i.param.nombre); });
