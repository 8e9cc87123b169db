/*
 * Checks that a date-time sent through TParams is stored in the expected form and is matched again
 * by an equal parameter. SetUp opens the connection and creates the schema, the test writes one
 * row per case with ExecSQL, Leer reads the stored value through a separate QSqlQuery, and Execute
 * repeats the lookup. The expected text is picked by Base().EsPg(), because the two engines keep
 * different precision.
 */
#include "common/basedeprueba.h"

#include "db/bdesquema.h"
#include "platform/core/datetime.h"
#include "platform/data/params.h"

#include <QSqlQuery>

using namespace rtl;

namespace {

class EscrituraEnElEsquema : public prueba::PruebaPorMotor
{
protected:
    void SetUp() override
    {
        PruebaPorMotor::SetUp();
        // A skip raised in the base SetUp only returns from that call, so it has to be tested here
        // before the connection is opened.
        if (IsSkipped())
            return;
        Db().Open();
        QSqlDatabase bd = Db().Connection();
        TBdEsquema::Crear(bd);
    }

    QString Leer(const QString &pSql)
    {
        QSqlQuery q(Db().Connection());
        EXPECT_TRUE(q.exec(pSql) && q.next()) << pSql.toStdString();
        return q.value(0).toString();
    }
};

struct CasoEscritura
{
    const char *nombre;
    TFieldType tipo;
    TDateTime valor;
    const char *sqlite;     // the stored text
    const char *postgresql; // the stored timestamp, to the millisecond
};

// What the system binds for a date-time goes into every date-time column (on SQLite
// only in the form its checks take) and is found again by an equal parameter, the way
// the generator looks up FEC_PROC.
TEST_P(EscrituraEnElEsquema, LasFechasQueEnlazaElSistemaSeGuardanYSeEncuentran)
{
    const CasoEscritura casos[] = {
        {"hora del reloj, con milisegundos", TFieldType::ftDateTime, EncodeDate(2022, 1, 31) + EncodeTime(10, 20, 30, 456),
         "2022-01-31 10:20:30", "2022-01-31 10:20:30.456"},
        {"medianoche", TFieldType::ftDateTime, EncodeDate(2022, 1, 31), "2022-01-31 00:00:00", "2022-01-31 00:00:00.000"},
        {"fecha sola", TFieldType::ftDate, EncodeDate(2022, 1, 31) + EncodeTime(10, 20, 30, 0), "2022-01-31 00:00:00",
         "2022-01-31 00:00:00.000"},
    };
    const bool pg = Base().EsPg();
    for (const CasoEscritura &c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case inserts the same company, process and record numbers, so the previous row has
        // to go first.
        Db().ExecSQL(QStringLiteral("DELETE FROM NM_PNCOR"));
        TParams escritura;
        escritura.CreateParam(c.tipo, QStringLiteral("H")).SetValue(Variant::fromDate(c.valor));
        ASSERT_NO_THROW(Db().ExecSQL(QStringLiteral("INSERT INTO NM_PNCOR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, NUM_PROC, "
                                                    "NUM_REGI, FEC_HAPN) VALUES ('ADMIN', :H, 'A', 1, 1, 1, :H)"),
                                     escritura));
        // SQLite gives back its raw text, while to_char fixes the PostgreSQL layout: 10:20:30.456
        // keeps its .456 there and loses it on SQLite.
        EXPECT_EQ(Leer(pg ? QStringLiteral("SELECT to_char(FEC_HAPN, 'YYYY-MM-DD HH24:MI:SS.MS') FROM NM_PNCOR")
                          : QStringLiteral("SELECT FEC_HAPN FROM NM_PNCOR")),
                  QString::fromLatin1(pg ? c.postgresql : c.sqlite));

        TParams busqueda;
        busqueda.CreateParam(c.tipo, QStringLiteral("H")).SetValue(Variant::fromDate(c.valor));
        QSqlQuery q = Db().Execute(QStringLiteral("SELECT COUNT(*) FROM NM_PNCOR WHERE ACT_HORA = :H"), busqueda);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
    }
}

CNM_INSTANCIAR_POR_MOTOR(EscrituraEnElEsquema);

} // namespace
