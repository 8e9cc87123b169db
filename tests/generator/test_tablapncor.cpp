/*
 * Checks how InsertarAgrupadosTabla turns three grouped movements into rows of NM_PNCOR, and what
 * is left in the table when the server refuses a row or the run breaks off. Each test seeds with
 * TresRegistros, puts a forwarding server in front of the real one through SetAppServer if it
 * needs to interfere, runs the generator and reads the table back. The forwarding servers count or
 * observe only EjecutarSQL calls and pass the others on. They live on the test's stack together
 * with what their lambdas capture, so they must exist before the run starts and until it ends.
 */
#include "generadorprueba.h"

#include "common/impresion.h"
#include "platform/remote/iappserver.h"
#include "platform/sql/squery.h"

#include <functional>

using prueba::GeneradorPrueba;
using rtl::Variant;

namespace {

/// Forwards to the real server and refuses the n-th EjecutarSQL with a message.
class TServidorQueRechaza : public rtl::IAppServer
{
public:
    TServidorQueRechaza(rtl::IAppServer &real, int rechazar) : m_real(real), m_rechazar(rechazar) {}
    std::unique_ptr<rtl::IProviderCursor> OpenProvider(const QString &p, const QString &c, const rtl::TParams &params, const TLatido &latido) override
    {
        return m_real.OpenProvider(p, c, params, latido);
    }
    Variant Call(const QString &method, QList<Variant> &args) override
    {
        // The counter moves only on EjecutarSQL, because && stops at the method name. With
        // m_rechazar at 2 the first call passes, the second is refused and the third passes again,
        // as the counter has gone beyond the mark.
        if (method == u"EjecutarSQL" && ++m_llamadas == m_rechazar) {
            // The refusal is a result of 1 with its text in args[2], not an exception, so args
            // must hold at least three elements.
            args[2] = QStringLiteral("Violación de restricción en NM_PNCOR");
            return qint32(1);
        }
        return m_real.Call(method, args);
    }

private:
    rtl::IAppServer &m_real;
    int m_rechazar;
    int m_llamadas = 0;
};

/// Forwards to the real server and, at each EjecutarSQL, runs a check first.
class TServidorQueMira : public rtl::IAppServer
{
public:
    TServidorQueMira(rtl::IAppServer &real, std::function<void()> mirar) : m_real(real), m_mirar(std::move(mirar)) {}
    std::unique_ptr<rtl::IProviderCursor> OpenProvider(const QString &p, const QString &c, const rtl::TParams &params, const TLatido &latido) override
    {
        return m_real.OpenProvider(p, c, params, latido);
    }
    Variant Call(const QString &method, QList<Variant> &args) override
    {
        // The check runs before the call is forwarded: it sees the table without the row about to
        // be written, and if it throws the real server never receives that call.
        if (method == u"EjecutarSQL")
            m_mirar();
        return m_real.Call(method, args);
    }

private:
    rtl::IAppServer &m_real;
    std::function<void()> m_mirar;
};

class TablaPncor : public GeneradorPrueba
{
protected:
    // Replaces the movements by one debit and two credits, one of them negative, then selects and
    // groups them. The tests call it before installing a forwarding server, so the counts there
    // cover only the run itself.
    void TresRegistros()
    {
        Db().ExecSQL(QStringLiteral("DELETE FROM NM_NCMOV"));
        const char *filas[] = {"'110505', 'D', 100.5", "'237005', 'C', -40.25", "'510506', 'C', 60.25"};
        // Each f fills three columns through the single %1: account, nature and value, already
        // quoted as SQL.
        for (const char *f : filas)
            Db().ExecSQL(QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, NAT_TRAN, VAL_TRAN, TIP_CONT, "
                                        "OBS_ERVA) VALUES (1, '2022-01-31 00:00:00', %1, 'N', 'NOMINA')")
                             .arg(QString::fromLatin1(f)));
        Seleccionar();
        Gen->PrepararNmNcmovAgrupado();
    }

    struct TFila
    {
        qint32 registro;
        QString cuenta;
        double debito, credito;
        QString centro, documento, observacion;
        double tercero;
    };
    // Ordered by NUM_REGI alone, and TFila does not keep NUM_PROC, so the result is only clear for
    // a table with one run in it.
    QList<TFila> Filas()
    {
        rtl::SQuery q(&Db());
        q.SQL() << QStringLiteral("SELECT NUM_PROC, NUM_REGI, COD_CUEN, VLR_DEBI, VLR_CRED, CCO_RELA, DOC_SOPO, OBS_ERVA, COD_TERC "
                                  "FROM NM_PNCOR ORDER BY NUM_REGI");
        q.Open();
        QList<TFila> r;
        // The braces fill TFila by position: this order must follow that of its fields.
        for (; !q.Eof(); q.Next())
            r << TFila{q.FieldByName(QStringLiteral("NUM_REGI")).AsInteger(), q.FieldByName(QStringLiteral("COD_CUEN")).AsString(),
                       q.FieldByName(QStringLiteral("VLR_DEBI")).AsFloat(), q.FieldByName(QStringLiteral("VLR_CRED")).AsFloat(),
                       q.FieldByName(QStringLiteral("CCO_RELA")).AsString(), q.FieldByName(QStringLiteral("DOC_SOPO")).AsString(),
                       q.FieldByName(QStringLiteral("OBS_ERVA")).AsString(), q.FieldByName(QStringLiteral("COD_TERC")).AsFloat()};
        return r;
    }
};

} // namespace

TEST_F(TablaPncor, TresRegistrosEscribenTresFilasConSusValores)
{
    TresRegistros();
    Gen->InsertarAgrupadosTabla();
    EXPECT_FALSE(Lib.gBoIndErro);
    const auto filas = Filas();
    ASSERT_EQ(filas.size(), 3);
    EXPECT_EQ(filas[0].cuenta, QStringLiteral("110505"));
    // 110505 was seeded with nature D, so its 100.5 goes to the debit and the credit is 0; 237005,
    // with nature C, goes the other way round.
    EXPECT_DOUBLE_EQ(filas[0].debito, 100.5);
    EXPECT_DOUBLE_EQ(filas[0].credito, 0);
    EXPECT_DOUBLE_EQ(filas[1].credito, -40.25) << "a negative credit keeps its sign";
    EXPECT_DOUBLE_EQ(filas[1].debito, 0);
    EXPECT_EQ(filas[0].centro, QStringLiteral("0"));
    EXPECT_EQ(filas[0].documento, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(filas[0].tercero, 0);
    // The seeded text NOMINA is followed directly by the date, which matches the seeded 2022-01-31
    // written day first.
    EXPECT_EQ(filas[0].observacion, QStringLiteral("NOMINA31/01/2022"));
}

TEST_F(TablaPncor, ElServidorRechazaElSegundoYLasFilasQuedanNumeradasSinHueco)
{
    TresRegistros();
    TServidorQueRechaza rechaza(*Forma.Conexion.AppServer(), 2);
    Forma.Conexion.SetAppServer(&rechaza);
    Gen->InsertarAgrupadosTabla();
    const auto filas = Filas();
    ASSERT_EQ(filas.size(), 2);
    EXPECT_EQ(filas[0].registro, 1);
    // 510506 came third but is numbered 2: the refused 237005 does not use up its number.
    EXPECT_EQ(filas[1].registro, 2);
    EXPECT_EQ(filas[1].cuenta, QStringLiteral("510506"));
    EXPECT_TRUE(Lib.gBoIndErro);
    const QStringList errores = Errores();
    ASSERT_EQ(errores.size(), 1);
    EXPECT_EQ(errores[0], QStringLiteral("<b>237005:</b>  Violación de restricción en NM_PNCOR"));
    // The same error listed apart: a row the database refuses names no field.
    ASSERT_EQ(Gen->Errores().size(), 1);
    const TErrorRegistro &error = Gen->Errores()[0];
    EXPECT_EQ(error.Codigo, QStringLiteral("237005"));
    EXPECT_EQ(error.Mensaje, QStringLiteral("Violación de restricción en NM_PNCOR"));
    EXPECT_TRUE(error.Campo.isEmpty());
    EXPECT_TRUE(error.Valor.isEmpty());
}

TEST_F(TablaPncor, UnaSegundaCorridaTomaElSiguienteNumeroDeProceso)
{
    TresRegistros();
    Gen->InsertarAgrupadosTabla();
    Gen->InsertarAgrupadosTabla();
    rtl::SQuery q(&Db());
    q.SQL() << QStringLiteral("SELECT NUM_PROC, COUNT(*) AS N FROM NM_PNCOR GROUP BY NUM_PROC ORDER BY NUM_PROC");
    q.Open();
    // Running again over the same movements adds a second group under process 2 and leaves the
    // first one in place.
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("NUM_PROC")).AsInteger(), 1);
    q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("NUM_PROC")).AsInteger(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInteger(), 3);
}

// Until the run ends no other connection sees a row of it: a run that dies leaves none, and no used process number.
TEST_F(TablaPncor, LasFilasDeUnaCorridaAparecenSoloAlTerminarla)
{
    TresRegistros();
    // A separate connection is needed to look from outside: the one that writes would see its own
    // uncommitted rows.
    std::unique_ptr<rtl::SDatabase> otra = Base().NuevaConexion();
    QList<qint64> vistas;
    TServidorQueMira mira(*Forma.Conexion.AppServer(), [&] {
        rtl::SQuery q(otra.get());
        q.SQL() << QStringLiteral("SELECT COUNT(*) AS N FROM NM_PNCOR");
        q.Open();
        vistas << q.FieldByName(QStringLiteral("N")).AsInteger();
    });
    Forma.Conexion.SetAppServer(&mira);
    Gen->InsertarAgrupadosTabla();
    // One look before each of the three inserts. Rows committed one by one would give 0, 1, 2
    // here.
    EXPECT_EQ(vistas, (QList<qint64>{0, 0, 0}));
    EXPECT_EQ(Filas().size(), 3);
    EXPECT_EQ(Gen->Resumen().Proceso, 1);
}

TEST_F(TablaPncor, UnaCorridaQueFallaFueraDeLasFilasNoDejaNinguna)
{
    TresRegistros();
    int llamadas = 0;
    TServidorQueMira falla(*Forma.Conexion.AppServer(), [&] {
        // The first two inserts have been forwarded by then, so an empty table afterwards shows
        // that they were undone too.
        if (++llamadas == 3)
            throw 3; // not an error of the row: the run ends here
    });
    Forma.Conexion.SetAppServer(&falla);
    EXPECT_ANY_THROW(Gen->InsertarAgrupadosTabla());
    EXPECT_TRUE(Filas().isEmpty());
    // The exception must also leave the transaction closed, or later work on this connection would
    // go on inside it.
    EXPECT_FALSE(Db().InTransaction());
}
