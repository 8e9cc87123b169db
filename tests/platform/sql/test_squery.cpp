/*
 * Exercises SQuery on the engine given by the test parameter, through two fixtures. Consulta fills
 * a small table and checks parameters, persistent fields, execution and errors. Cache opens an
 * empty result with cached updates, gathers rows with Append and Post, sends them with
 * ApplyUpdates and settles them with CommitUpdates. Its tests read the table through a separate
 * query, so pending rows are not mistaken for stored ones.
 */
#include "common/basedeprueba.h"
#include "common/impresion.h"

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/squery.h"

#include <gtest/gtest.h>

using namespace rtl;
using F = TFieldType;

namespace {

class Consulta : public prueba::PruebaPorMotor
{
protected:
    void SetUp() override
    {
        prueba::PruebaPorMotor::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one must stop by
        // itself before it uses the database.
        if (IsSkipped())
            return;
        Db().ExecSQL(u"CREATE TABLE NM_NCMOV (COD_CUEN CHAR(30), NAT_TRAN CHAR(1), VAL_TRAN DECIMAL(15,2), "
                     "FEC_PROC TIMESTAMP, OBS_ERVA VARCHAR(250))"_qs);
        // The expected figures rest on these rows: account 5105 has 100.25 + 50 = 150.25 in
        // January debits and three rows in total, and 2505 appears in January as a credit.
        const char16_t *filas[] = {u"('5105', 'D', 100.25, '2024-01-31 00:00:00', 'Sueldo')",
                                   u"('2505', 'C', 100.25, '2024-01-31 00:00:00', 'Pago')",
                                   u"('5105', 'D', 50, '2024-01-31 00:00:00', 'Extra')",
                                   u"('5105', 'D', 75, '2024-02-29 00:00:00', 'Otro mes')"};
        for (const char16_t *f : filas)
            Db().ExecSQL(T("INSERT INTO NM_NCMOV VALUES %1").arg(QString::fromUtf16(f)));
    }

    std::unique_ptr<SQuery> consulta(const QStringList &lineas)
    {
        auto q = std::make_unique<SQuery>(&Db());
        // The name is what error messages start with, as CamposPersistentesDecidenTiposYDebenEstar
        // checks.
        q->SetName(u"QryPrueba"_qs);
        q->SQL() = lineas;
        return q;
    }
};

CNM_INSTANCIAR_POR_MOTOR(Consulta);

TEST_P(Consulta, AbreConParametrosYRecorre)
{
    SQuery q(&Db());
    q.SQL() << u"SELECT COD_CUEN, SUM(VAL_TRAN) AS VAL_TRAN"_qs << u"FROM NM_NCMOV"_qs
            << u"WHERE FEC_PROC = :FECPROC AND NAT_TRAN = :NAT"_qs << u"GROUP BY COD_CUEN ORDER BY COD_CUEN"_qs;
    // The parameters come from the SQL text alone, in order of appearance, and exist before Open
    // so that they can be given values.
    ASSERT_EQ(q.Params().Names(), (QStringList{u"FECPROC"_qs, u"NAT"_qs}));
    q.ParamByName(u"FECPROC"_qs).SetDataType(F::ftDateTime);
    q.ParamByName(u"FECPROC"_qs).SetValue(Variant::fromDate(EncodeDate(2024, 1, 31)));
    q.ParamByName(u"NAT"_qs).SetAsString(u"D"_qs);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(u"COD_CUEN"_qs).AsString(), u"5105"_qs);
    EXPECT_DOUBLE_EQ(q.FieldByName(u"VAL_TRAN"_qs).AsFloat(), 150.25);
    q.Close();

    // Editing one line in place must refresh the parameters too. Without the NAT filter the credit
    // row joins in, so two accounts come out.
    q.SQL()[2] = u"WHERE FEC_PROC = :FECPROC"_qs; // NAT goes, FECPROC keeps its type and value
    EXPECT_EQ(q.Params().Names(), QStringList{u"FECPROC"_qs});
    EXPECT_EQ(q.ParamByName(u"FECPROC"_qs).DataType(), F::ftDateTime);
    q.Open();
    QStringList cuentas;
    for (q.First(); !q.Eof(); q.Next())
        cuentas << q.FieldByName(u"COD_CUEN"_qs).AsString();
    EXPECT_EQ(cuentas, (QStringList{u"2505"_qs, u"5105"_qs}));
}

TEST_P(Consulta, CamposPersistentesDecidenTiposYDebenEstar)
{
    // An aggregate without GROUP BY returns one row even when nothing matches, so both values are
    // NULL and the types have to come from the declared fields.
    const auto consultaPersistente = consulta({u"SELECT SUM(VAL_TRAN) AS VAL_TRAN, MAX(COD_CUEN) AS COD_CUEN FROM NM_NCMOV WHERE 1 = 0"_qs});
    SQuery &q = *consultaPersistente;
    q.AddField({u"COD_CUEN"_qs, F::ftFixedChar, 30, false, T("Cuenta Contable")});
    q.AddField({u"VAL_TRAN"_qs, F::ftFloat});
    q.Open();
    ASSERT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.Fields()[0]->FieldName(), u"COD_CUEN"_qs) << "declaration order, not column order";
    EXPECT_EQ(q.Fields()[0]->DisplayLabel(), T("Cuenta Contable"));
    EXPECT_EQ(q.FieldByName(u"VAL_TRAN"_qs).DataType(), F::ftFloat);
    EXPECT_TRUE(q.FieldByName(u"VAL_TRAN"_qs).IsNull());
    TField *cuenta = q.Fields()[0];
    q.Close();
    EXPECT_EQ(q.Fields()[0], cuenta) << "persistent fields outlive Close";

    // The new text no longer returns COD_CUEN, which a declared field requires, so Open must fail
    // and leave the query inactive.
    q.SQL() = QStringList{u"SELECT VAL_TRAN FROM NM_NCMOV"_qs};
    try {
        q.Open();
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), T("QryPrueba: Campo 'COD_CUEN' no encontrado"));
    }
    EXPECT_FALSE(q.Active());
}

TEST_P(Consulta, ExecSQLYErrores)
{
    const auto actualizacion = consulta({u"UPDATE NM_NCMOV SET OBS_ERVA = :OBS WHERE COD_CUEN = :CTA"_qs});
    SQuery &q = *actualizacion;
    q.ParamByName(u"OBS"_qs).SetAsString(u"revisado"_qs);
    q.ParamByName(u"CTA"_qs).SetAsString(u"5105"_qs);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 3);
    EXPECT_THROW(q.Open(), EDatabaseError) << "a statement without rows does not open";
    EXPECT_FALSE(q.Active());

    EXPECT_THROW(consulta({u"SELECT * FROM NO_EXISTE"_qs})->Open(), EDatabaseError);
    SQuery sinBase;
    sinBase.SQL() << u"SELECT 1"_qs;
    EXPECT_THROW(sinBase.Open(), EDatabaseError);
    const auto leida = consulta({u"SELECT * FROM NM_NCMOV"_qs});
    leida->Open();
    EXPECT_THROW(leida->Append(), EDatabaseError) << "without cached updates the rows are read-only";
    EXPECT_THROW(leida->Edit(), EDatabaseError);
}

class Cache : public prueba::PruebaPorMotor
{
protected:
    void SetUp() override
    {
        prueba::PruebaPorMotor::SetUp();
        if (IsSkipped())
            return;
        // The database numbers the rows itself, and each engine has its own syntax for that.
        const QString clave = Base().EsPg() ? u"SERIAL PRIMARY KEY"_qs : u"INTEGER PRIMARY KEY AUTOINCREMENT"_qs;
        // The CHECK is the tests' means of failure: a negative company number is accepted in the
        // cache and refused by the database.
        Db().ExecSQL(T("CREATE TABLE GN_DLOGE (RMT_ERRO %1, COD_EMPR SMALLINT NOT NULL CHECK (COD_EMPR > 0), "
                       "ACT_HORA TIMESTAMP, TXT_ERRO TEXT)")
                         .arg(clave));
        q.SetDatabase(&Db());
        // The condition matches nothing, so the query opens with its columns known and holds just
        // the rows a test adds.
        q.SQL() << u"SELECT RMT_ERRO, COD_EMPR, ACT_HORA, TXT_ERRO"_qs << u"FROM GN_DLOGE"_qs << u"WHERE 1 = 0"_qs;
        q.SetCachedUpdates(true);
        q.Open();
        // Keeps the generated key out of the INSERT statement. It follows Open because no fields
        // are declared here beforehand.
        q.FieldByName(u"RMT_ERRO"_qs).SetAutoIncrement(true);
    }

    void agregar(int empresa, const QString &texto)
    {
        q.Append();
        q.FieldByName(u"COD_EMPR"_qs).SetAsInteger(empresa);
        q.FieldByName(u"ACT_HORA"_qs).SetAsDateTime(EncodeDate(2024, 3, 1) + EncodeTime(9, 15, 0, 0));
        q.FieldByName(u"TXT_ERRO"_qs).SetAsString(texto);
        q.Post();
    }

    QStringList enLaBase()
    {
        SQuery l(&Db());
        // Key order is the order of arrival, which shows that a corrected row is stored after the
        // ones sent earlier.
        l.SQL() << u"SELECT TXT_ERRO FROM GN_DLOGE ORDER BY RMT_ERRO"_qs;
        l.Open();
        QStringList r;
        for (; !l.Eof(); l.Next())
            r << l.FieldByName(u"TXT_ERRO"_qs).AsString();
        return r;
    }

    SQuery q;
};

CNM_INSTANCIAR_POR_MOTOR(Cache);

TEST_P(Cache, RegistroRechazadoQuedaPendiente)
{
    // PostgreSQL reports unquoted names in small letters.
    EXPECT_EQ(q.InsertStatement().toUpper(),
              u"INSERT INTO GN_DLOGE (COD_EMPR, ACT_HORA, TXT_ERRO) VALUES (:COD_EMPR, :ACT_HORA, :TXT_ERRO)"_qs);
    agregar(1, T("uno ñ"));
    agregar(-5, u"rechazado"_qs);
    agregar(3, u"tres"_qs);
    EXPECT_EQ(q.ChangeCount(), 3);
    EXPECT_TRUE(enLaBase().isEmpty()) << "nothing is sent before ApplyUpdates";

    // A limit of -1 sets no bound on failures: the second row is refused, the third is still sent,
    // and the result is the number refused.
    EXPECT_EQ(q.ApplyUpdates(-1), 1);
    EXPECT_FALSE(q.LastUpdateError().isEmpty());
    EXPECT_EQ(enLaBase(), (QStringList{T("uno ñ"), u"tres"_qs}));
    EXPECT_EQ(q.ApplyUpdates(-1), 1) << "the sent ones are not sent again";
    EXPECT_EQ(enLaBase().size(), 2);

    // Settles the two rows that were sent; the refused one stays as the single change left.
    q.CommitUpdates();
    EXPECT_EQ(q.ChangeCount(), 1);
    ASSERT_TRUE(q.Locate(u"TXT_ERRO"_qs, u"rechazado"_qs));
    q.Edit(); // a pending row may still be corrected
    q.FieldByName(u"COD_EMPR"_qs).SetAsInteger(2);
    q.Post();
    EXPECT_EQ(q.ApplyUpdates(-1), 0);
    q.CommitUpdates();
    EXPECT_EQ(q.ChangeCount(), 0);
    EXPECT_EQ(enLaBase(), (QStringList{T("uno ñ"), u"tres"_qs, u"rechazado"_qs}));

    SQuery horas(&Db());
    horas.SQL() << u"SELECT ACT_HORA FROM GN_DLOGE"_qs;
    horas.Open();
    EXPECT_EQ(horas.FieldByName(u"ACT_HORA"_qs).AsDateTime(), EncodeDate(2024, 3, 1) + EncodeTime(9, 15, 0, 0));
}

TEST_P(Cache, LimiteDeFallosDetieneElEnvio)
{
    agregar(-1, u"a"_qs);
    agregar(-2, u"b"_qs);
    agregar(3, u"c"_qs);
    // Sending stops once the failures exceed the limit. With 0 it ends at a; with 1 it gets past a
    // and ends at b, returning 2 with c unsent; with 5 both failures are tolerated and c is
    // stored.
    EXPECT_EQ(q.ApplyUpdates(0), 1);
    EXPECT_TRUE(enLaBase().isEmpty()) << "stops at the first failure";
    EXPECT_EQ(q.ApplyUpdates(1), 2);
    EXPECT_TRUE(enLaBase().isEmpty());
    EXPECT_EQ(q.ApplyUpdates(5), 2);
    EXPECT_EQ(enLaBase(), QStringList{u"c"_qs});
}

TEST_P(Cache, RegistrosEnviadosNoSeModifican)
{
    agregar(1, u"a"_qs);
    q.ApplyUpdates();
    // Between sending and CommitUpdates a row is locked, since a local change would no longer
    // match what the database received.
    EXPECT_THROW(q.Edit(), EDatabaseError);
    EXPECT_THROW(q.Delete(), EDatabaseError);
    EXPECT_THROW(q.SetCachedUpdates(false), EDatabaseError) << "changes are not committed yet";
    q.CommitUpdates();
    EXPECT_THROW(q.Edit(), EDatabaseError) << "a row now in the database is not edited locally";
    agregar(2, u"b"_qs);
    // Adding and deleting an unsent row cancel out, so no change is pending and cached updates can
    // now be switched off, which threw earlier.
    q.Delete(); // a row never sent may go
    EXPECT_EQ(q.ChangeCount(), 0);
    q.SetCachedUpdates(false);
}

} // namespace
