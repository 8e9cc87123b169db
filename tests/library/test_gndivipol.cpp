/*
 * Checks the lookup of country, department, municipality and locality names by code, along two
 * paths. LocalQuerys loads rows through the connection once and then answers from its own
 * datasets, whereas DiviPol asks the server on each call and writes the answers into the fields of
 * the caller's dataset. The Geografia tests run against a populated test server; the one with
 * ServidorDiviPol replaces the server with a scripted one, so that failures and short answers can
 * be produced at will.
 */
#include "common/impresion.h"
#include "common/servidordeprueba.h"

#include "db/demo/bddemo.h"
#include "library/gndivipol.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/sdcomconnection.h"

#include <gtest/gtest.h>

using namespace rtl;
using F = TFieldType;

namespace {

class Geografia : public prueba::PruebaConServidor
{
protected:
    // Adds one locality, code 3 of municipality 1 in department 5 of country 169, on top of the
    // demo data; the locality cases look for exactly this row.
    void Poblar(QSqlDatabase &pBd) override
    {
        TBdDemo::Cargar(pBd);
        Db().ExecSQL(u"INSERT INTO gn_divip VALUES (169, 5, 1, 3, 'EL POBLADO')"_qs);
    }
    void SetUp() override
    {
        prueba::PruebaConServidor::SetUp();
        // A skip requested in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (IsSkipped())
            return;
        divipol = std::make_unique<TGnDivipol>();
    }
    void TearDown() override
    {
        // The module's datasets keep a pointer to the connection, so they are destroyed before the
        // base class takes its part down. After a skipped SetUp the pointer is null and reset does
        // nothing.
        divipol.reset();
        prueba::PruebaConServidor::TearDown();
    }

    std::unique_ptr<TGnDivipol> divipol;
};

CNM_INSTANCIAR_POR_MOTOR(Geografia);

// A level that is not found makes the levels below it unknown too: 169, 3, 1 gives COLOMBIA and
// then NO EXISTE twice, though code 1 exists elsewhere. The locality differs: null gives an empty
// name, and so does 0 when not found, while another missing code such as 9 gives NO EXISTE.
// Country 0 counts as missing.
TEST_P(Geografia, LocalQuerysDaLosNombresONoExiste)
{
    const Variant nulo = Variant::Null();
    const struct
    {
        const char *nombre;
        Variant pais, dpto, mpio, loca;
        QStringList nombres;
    } casos[] = {
        {"municipio", qint32(169), qint32(5), qint32(1), nulo, {u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLÍN"_qs, QString()}},
        {"localidad", qint16(169), qint16(5), qint16(1), qint16(3),
         {u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLÍN"_qs, u"EL POBLADO"_qs}},
        {"pais cero aunque la tabla lo tenga", qint32(0), qint32(0), qint32(0), nulo,
         {u"NO EXISTE"_qs, u"NO EXISTE"_qs, u"NO EXISTE"_qs, QString()}},
        {"departamento que no esta", qint32(169), qint32(3), qint32(1), nulo,
         {u"COLOMBIA"_qs, u"NO EXISTE"_qs, u"NO EXISTE"_qs, QString()}},
        {"municipio que no esta", qint32(169), qint32(8), qint32(2), nulo,
         {u"COLOMBIA"_qs, u"ATLÁNTICO"_qs, u"NO EXISTE"_qs, QString()}},
        {"localidad cero no encontrada", qint32(169), qint32(5), qint32(1), qint32(0),
         {u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLÍN"_qs, QString()}},
        {"localidad que no esta", qint32(169), qint32(5), qint32(1), qint32(9),
         {u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLÍN"_qs, u"NO EXISTE"_qs}},
        {"pais que no esta con niveles conocidos", qint32(170), qint32(5), qint32(1), qint32(3),
         {u"NO EXISTE"_qs, u"NO EXISTE"_qs, u"NO EXISTE"_qs, u"NO EXISTE"_qs}},
        {"codigos nulos", nulo, nulo, nulo, nulo, {u"NO EXISTE"_qs, u"NO EXISTE"_qs, u"NO EXISTE"_qs, QString()}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        // The locality starts with text so that an empty result proves the call cleared it and did
        // not just leave it alone.
        QString pais, dpto, mpio, loca = u"previo"_qs;
        divipol->LocalQuerys(conexion, c.pais, c.dpto, c.mpio, c.loca, pais, dpto, mpio, loca);
        EXPECT_EQ((QStringList{pais, dpto, mpio, loca}), c.nombres);
    }
    // The department query carries its name in a field called nom_mpio, and the label is what
    // tells the user that it is a department.
    EXPECT_EQ(divipol->QryDpto.FieldByName(u"nom_mpio"_qs).DisplayLabel(), u"Nombre Departamento"_qs);
    EXPECT_EQ(divipol->QryPais.FieldByName(u"cod_pais"_qs).DisplayLabel(), u"Pais"_qs);
}

TEST_P(Geografia, LasLlamadasSiguientesUsanLasFilasDeLaPrimeraCarga)
{
    QString pais, dpto, mpio, loca;
    divipol->LocalQuerys(conexion, qint32(169), qint32(5), qint32(1), Variant::Null(), pais, dpto, mpio, loca);
    // Changes the row behind the module's back: a reload would now return CAMBIADO, so MEDELLÍN
    // shows that the loaded rows were used.
    Db().ExecSQL(u"UPDATE gn_divip SET nom_mpio = 'CAMBIADO' WHERE cod_dpto = 5 AND cod_mpio = 1"_qs);
    SDCOMConnection sinServidor; // would raise if it were asked anything
    divipol->LocalQuerys(sinServidor, qint32(169), qint32(5), qint32(1), Variant::Null(), pais, dpto, mpio, loca);
    EXPECT_EQ(mpio, u"MEDELLÍN"_qs);
    // The connection passed to later calls is not adopted; the datasets stay tied to the first,
    // which must therefore outlive them.
    EXPECT_EQ(divipol->QryMpio.RemoteServer(), &conexion);
}

// A server that answers DiviPol with what the test says and records what it got.
class ServidorDiviPol : public IAppServer
{
public:
    // Opening a dataset through this server is an error, which shows that DiviPol needs nothing
    // but the method call.
    std::unique_ptr<IProviderCursor> OpenProvider(const QString &, const QString &, const TParams &, const TLatido &) override
    {
        throw EDatabaseError(u"sin proveedores"_qs);
    }
    Variant Call(const QString &method, QList<Variant> &args) override
    {
        metodo = method;
        // The arguments are copied before positions 1 and 2 are overwritten, so the test sees what
        // the client sent and not the reply. Those two positions carry back the answers and the
        // message, which is why the call needs three arguments.
        recibidos = args;
        args[1] = respuestas;
        args[2] = mensaje;
        return resultado;
    }
    // Zero means success; another value, positive or negative, makes the client raise the message.
    Variant resultado = qint32(0);
    QList<Variant> respuestas;
    QString mensaje;
    QString metodo;
    QList<Variant> recibidos;
};

TEST(GnDivipol, DiviPolEscribeLasRespuestasEnLosCampos)
{
    ServidorDiviPol servidor;
    SDCOMConnection conexion;
    // The server is handed over by address and stays owned by the test; being declared first, it
    // is destroyed after the connection.
    conexion.SetAppServer(&servidor);
    SClientDataSet ds;
    ds.SetName(u"CdsLugar"_qs);
    for (const char16_t *campo : {u"NOM_PAIS", u"NOM_DPTO", u"NOM_MPIO"})
        ds.AddField({QString::fromUtf16(campo), F::ftString, 30});
    ds.CreateDataSet();
    // Leaves a new record in insert state, which the fields need in order to accept values.
    ds.Append();

    // The third answer is an integer although its field is text, to check that it is converted and
    // stored as "5".
    servidor.respuestas = {u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, qint32(5)};
    TGnDivipol::DiviPol(conexion, ds, {qint32(169), Variant::Null(), qint32(1)}, {u"NOM_PAIS"_qs, u"NOM_DPTO"_qs, u"NOM_MPIO"_qs});
    EXPECT_EQ(servidor.metodo, u"DiviPol"_qs);
    ASSERT_EQ(servidor.recibidos.size(), 3);
    EXPECT_EQ(servidor.recibidos[0], Variant(QList<Variant>{qint32(169), qint32(0), qint32(1)})) << "null sent as 0";
    EXPECT_EQ(servidor.recibidos[1], Variant(QList<Variant>{}));
    EXPECT_EQ(ds.FieldByName(u"NOM_DPTO"_qs).AsString(), u"ANTIOQUIA"_qs);
    EXPECT_EQ(ds.FieldByName(u"NOM_MPIO"_qs).AsString(), u"5"_qs);

    const struct
    {
        const char *nombre;
        Variant resultado;
        QList<Variant> respuestas;
        QStringList campos;
        const char *mensaje;
        // The country expected after the error. It tells whether anything was written before the
        // failure.
        const char *paisQueda;
    } fallos[] = {
        {"el servidor falla", qint32(1), {u"X"_qs}, {u"NOM_PAIS"_qs}, "Código de país inválido: 'abc'", "COLOMBIA"},
        {"otro resultado", qint32(-7), {u"X"_qs}, {u"NOM_PAIS"_qs}, "Código de país inválido: 'abc'", "COLOMBIA"},
        {"faltan respuestas", qint32(0), {u"PERÚ"_qs}, {u"NOM_PAIS"_qs, u"NOM_DPTO"_qs}, "devolvió 1 respuestas para 2 campos",
         "PERÚ"},
        {"campo que no existe", qint32(0), {u"CHILE"_qs, u"Y"_qs}, {u"NOM_PAIS"_qs, u"NOM_LOCA"_qs}, "NOM_LOCA", "CHILE"},
    };
    // With a result other than 0 nothing is written and COLOMBIA stays. With 0 the answers are
    // stored one at a time, so an error halfway does not undo the earlier ones: one answer for two
    // fields leaves PERÚ in the first, and an unknown second field leaves CHILE.
    for (const auto &f : fallos) {
        SCOPED_TRACE(f.nombre);
        ds.FieldByName(u"NOM_PAIS"_qs).SetAsString(u"COLOMBIA"_qs);
        servidor.resultado = f.resultado;
        servidor.respuestas = f.respuestas;
        servidor.mensaje = T("Código de país inválido: 'abc'");
        try {
            TGnDivipol::DiviPol(conexion, ds, {u"abc"_qs}, f.campos);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            // With result 0 the error comes from the client, so only its key part is compared.
            // Otherwise the server's text must arrive unchanged, with no prefix added.
            if (f.resultado == Variant(qint32(0)))
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(f.mensaje))) << e.what();
            else
                EXPECT_EQ(e.message(), QString::fromUtf8(f.mensaje)) << "exactly the server's text";
        }
        EXPECT_EQ(ds.FieldByName(u"NOM_PAIS"_qs).AsString(), QString::fromUtf8(f.paisQueda));
    }
}

// Runs the same call against the real server method: two codes bring back two names, the country's
// and the department's.
TEST_P(Geografia, DiviPolContraElServidor)
{
    SClientDataSet ds;
    ds.AddField({u"PAIS"_qs, F::ftString, 40});
    ds.AddField({u"DPTO"_qs, F::ftString, 30});
    ds.CreateDataSet();
    ds.Append();
    TGnDivipol::DiviPol(conexion, ds, {qint32(169), qint32(8)}, {u"PAIS"_qs, u"DPTO"_qs});
    EXPECT_EQ(ds.FieldByName(u"PAIS"_qs).AsString(), u"COLOMBIA"_qs);
    EXPECT_EQ(ds.FieldByName(u"DPTO"_qs).AsString(), u"ATLÁNTICO"_qs);
    try {
        // An empty code list is not harmless: it is refused with the allowed range of 1 to 4 codes
        // in the message.
        TGnDivipol::DiviPol(conexion, ds, {}, {u"PAIS"_qs});
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().startsWith(u"DiviPol espera de 1 a 4 códigos"_qs)) << e.what();
    }
}

} // namespace
