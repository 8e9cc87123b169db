/*
 * Checks the query helpers of TGnConsultas. The first tests work on texts and names alone: cutting
 * out the WHERE part, finding a column and choosing a dataset by its owner. The others run against
 * a real database through the PruebaConServidor fixture, which they fill with four rows of
 * NM_NCMOV, and check that VerOrden rewrites the order and reopens, and that ReConsultar assigns
 * parameters and runs the query again just when needed. Row counts, record numbers and the
 * AfterOpen event serve as evidence of what was run.
 */
#include "common/impresion.h"
#include "common/servidordeprueba.h"

#include "library/gnconsultas.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/sdcomconnection.h"
#include "platform/sql/squery.h"

#include <gtest/gtest.h>

using namespace rtl;
using F = TFieldType;

namespace {

TEST(GnConsultas, SentenciaWhere)
{
    const struct
    {
        const char *nombre;
        QStringList lineas;
        QString condicion;
    } casos[] = {
        {"sin WHERE", {u"SELECT * FROM NM_NCMOV"_qs}, {}},
        {"hasta ORDER BY", {u"SELECT * FROM NM_NCMOV WHERE FEC_PROC = :FECPROC ORDER BY COD_CUEN"_qs},
         u"WHERE FEC_PROC = :FECPROC "_qs},
        {"tres lineas", {u"SELECT * "_qs, u"FROM NM_NCMOV"_qs, u"WHERE FEC_PROC = :FECPROC"_qs},
         u"WHERE FEC_PROC = :FECPROC\n"_qs},
        {"minusculas", {u"select * from t where a = 1"_qs}, u"where a = 1\n"_qs},
        {"dentro de un nombre", {u"SELECT NOWHERE_X FROM T WHERE A = 1"_qs}, u"WHERE_X FROM T WHERE A = 1\n"_qs},
        {"hasta GROUP BY", {u"SELECT * FROM T WHERE A = 1 GROUP BY B"_qs}, u"WHERE A = 1 "_qs},
        {"GROUP BY y ORDER BY: hasta el primero", {u"SELECT B FROM T WHERE A = 1 GROUP BY B ORDER BY B"_qs},
         u"WHERE A = 1 "_qs},
        {"ORDER BY antes que GROUP BY", {u"SELECT B FROM T WHERE A = 1 ORDER BY B GROUP BY B"_qs}, u"WHERE A = 1 "_qs},
        {"condiciones anadidas", {u"SELECT * "_qs, u"FROM NM_NCMOV"_qs, u"WHERE FEC_PROC = :FECPROC"_qs, u"AND NAT_TRAN = 'D'"_qs},
         u"WHERE FEC_PROC = :FECPROC\nAND NAT_TRAN = 'D'\n"_qs},
        {"palabra antes del WHERE", {u"SELECT * FROM (SELECT A FROM T ORDER BY A) Q WHERE A = 1"_qs}, {}},
        {"dos blancos no son GROUP BY", {u"SELECT * FROM T WHERE A = 1 GROUP  BY B"_qs}, u"WHERE A = 1 GROUP  BY B\n"_qs},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        // The dataset is never opened and needs no server; just its SQL text is used.
        SClientDataSet qry;
        qry.SQL() = c.lineas;
        EXPECT_EQ(TGnConsultas::SentenciaWhere(qry), c.condicion);
    }
}

TEST(GnConsultas, NumeroColumna)
{
    const QStringList columnas{u"COD_CUEN"_qs, u"NAT_TRAN"_qs, u"VAL_TRAN"_qs, u"NAT_TRAN"_qs};
    const struct
    {
        const char *campo;
        int posicion;
    } casos[] = {{"COD_CUEN", 0}, {"NAT_TRAN", 1}, {"VAL_TRAN", 2}, {"val_tran", -1}, {"OBS_ERVA", -1}, {"", -1}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.campo);
        EXPECT_EQ(TGnConsultas::NumeroColumna(columnas, QString::fromUtf8(c.campo)), c.posicion);
    }
    EXPECT_EQ(TGnConsultas::NumeroColumna({}, u"COD_CUEN"_qs), -1);
}

TEST(GnConsultas, BuscarDataset)
{
    SClientDataSet propio, otro;
    // Both have the same name because the lookup in another owner asks for the name of the dataset
    // passed in.
    propio.SetName(u"QryNmNcmov"_qs);
    otro.SetName(u"QryNmNcmov"_qs);
    QStringList pedidos;
    // Each request is recorded, so the test can also tell when the finder was not asked.
    const TGnConsultas::TBuscarComponente buscar = [&](const QString &dueno, const QString &nombre) -> TDataSet * {
        pedidos << dueno + u'.' + nombre;
        return dueno == u"Dtm_Otro" ? &otro : nullptr;
    };
    const struct
    {
        const char *nombre;
        QString propietario;
        bool conBuscador;
        TDataSet *resultado;
    } casos[] = {
        {"sin propietario", {}, true, &propio},
        {"propietario sin guion bajo", u"DtmNmPncor"_qs, true, &propio},
        {"propietario con guion bajo", u"Dtm_Otro"_qs, true, &otro},
        {"el propietario no tiene ese componente", u"Dtm_Vacio"_qs, true, nullptr},
        {"propietario desconocido", u"Dtm_Otro"_qs, false, nullptr},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(TGnConsultas::BuscarDataset(&propio, c.propietario, c.conBuscador ? buscar : TGnConsultas::TBuscarComponente{}),
                  c.resultado);
    }
    // Five rows but two requests: the first two return their own dataset and the last has no
    // finder.
    EXPECT_EQ(pedidos, (QStringList{u"Dtm_Otro.QryNmNcmov"_qs, u"Dtm_Vacio.QryNmNcmov"_qs}));
    EXPECT_EQ(TGnConsultas::BuscarDataset(nullptr, u"Dtm_Otro"_qs, buscar), nullptr);
}

class ConsultasSobreBase : public prueba::PruebaConServidor
{
protected:
    void Poblar(QSqlDatabase &) override
    {
        // The amounts are all different, so ordering by VAL_TRAN has one possible result, while
        // account 5105 appears twice.
        for (const char *fila : {"('2505', 'C', 300)", "('5105', 'D', 100)", "('5105', 'D', 200)", "('1105', 'D', 50)"})
            Db().ExecSQL(T("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, NAT_TRAN, VAL_TRAN) VALUES "
                           "(1, '2024-01-31 00:00:00', %1").arg(QString::fromUtf8(fila).mid(1)));
    }
    void TearDown() override
    {
        // The remote dataset holds a pointer to conexion, so it has to go before the base class
        // takes the server side down.
        remoto.reset();
        prueba::PruebaConServidor::TearDown();
    }

    std::unique_ptr<SClientDataSet> remoto;
};

// TEST_P bodies run just for the parameters that an instantiation supplies, so the tests below
// depend on this line.
CNM_INSTANCIAR_POR_MOTOR(ConsultasSobreBase);

TEST_P(ConsultasSobreBase, VerOrdenCambiaElOrdenYReabre)
{
    const struct
    {
        const char *nombre;
        QStringList sql;
        QString filtro;
        QStringList queda;
        QStringList cuentas;
    } casos[] = {
        {"cambia el orden", {u"SELECT COD_CUEN, VAL_TRAN"_qs, u"FROM NM_NCMOV ORDER BY NAT_TRAN"_qs}, u"COD_CUEN"_qs,
         {u"SELECT COD_CUEN, VAL_TRAN\nFROM NM_NCMOV "_qs, u" ORDER BY COD_CUEN"_qs},
         {u"1105"_qs, u"2505"_qs, u"5105"_qs, u"5105"_qs}},
        {"el filtro va sin recortar", {u"SELECT COD_CUEN FROM NM_NCMOV ORDER BY NAT_TRAN"_qs}, u"COD_CUEN DESC "_qs,
         {u"SELECT COD_CUEN FROM NM_NCMOV "_qs, u" ORDER BY COD_CUEN DESC "_qs},
         {u"5105"_qs, u"5105"_qs, u"2505"_qs, u"1105"_qs}},
        {"filtro en blanco quita el orden", {u"SELECT COD_CUEN FROM NM_NCMOV"_qs, u"order by COD_CUEN"_qs}, u"   "_qs,
         {u"SELECT COD_CUEN FROM NM_NCMOV\n"_qs}, {}},
        {"sin orden se agrega", {u"SELECT COD_CUEN FROM NM_NCMOV"_qs}, u"VAL_TRAN"_qs,
         {u"SELECT COD_CUEN FROM NM_NCMOV"_qs, u" ORDER BY VAL_TRAN"_qs},
         {u"1105"_qs, u"5105"_qs, u"5105"_qs, u"2505"_qs}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        SQuery q(&Db());
        q.SQL() = c.sql;
        q.Open();
        TGnConsultas::VerOrden(q, c.filtro);
        EXPECT_EQ(q.SQL(), c.queda);
        ASSERT_TRUE(q.Active());
        EXPECT_EQ(q.RecordCount(), 4);
        // With the order removed the database may return the rows in any sequence, so that row of
        // the table checks just the count.
        if (c.cuentas.isEmpty())
            continue;
        QStringList cuentas;
        // Trim makes the comparison hold whether or not the engine pads the column with blanks.
        for (q.First(); !q.Eof(); q.Next())
            cuentas << Trim(q.FieldByName(u"COD_CUEN"_qs).AsString());
        EXPECT_EQ(cuentas, c.cuentas);
    }
}

TEST_P(ConsultasSobreBase, ReConsultarSoloReabreCuandoCambianLosValores)
{
    SQuery q(&Db());
    q.SetName(u"QryCuentas"_qs);
    q.SQL() << u"SELECT COD_CUEN, VAL_TRAN FROM NM_NCMOV WHERE NAT_TRAN = :NAT AND VAL_TRAN >= :MINIMO ORDER BY VAL_TRAN"_qs;
    q.ParamByName(u"NAT"_qs).SetDataType(F::ftString);
    // The declared type is what values are converted to before they are compared, so 100 and 100.0
    // count as equal and the text 150 becomes a number.
    q.ParamByName(u"MINIMO"_qs).SetDataType(F::ftFloat);
    int aperturas = 0;
    q.AfterOpen = [&](TDataSet &) { ++aperturas; };

    const struct
    {
        const char *nombre;
        QList<Variant> valores;
        bool forzar;
        int aperturas;
        int filas;
    } pasos[] = {
        {"primera vez", {u"D"_qs, qint32(100)}, false, 1, 2},
        {"mismos valores", {u"D"_qs, 100.0}, false, 1, 2},
        {"mismos valores a la fuerza", {u"D"_qs, qint32(100)}, true, 2, 2},
        {"un valor nuevo", {u"D"_qs, u"150"_qs}, false, 3, 1},
        {"un nulo deja el suyo y cuenta como cambio", {Variant::Null(), qint32(150)}, false, 4, 1},
        {"lista vacia reabre con los actuales", {}, false, 5, 1},
        {"solo el primero", {u"C"_qs}, false, 6, 1},
    };
    for (const auto &p : pasos) {
        SCOPED_TRACE(p.nombre);
        // Moves away from the first record, so that the RecNo check below means something even
        // when the query is not run again.
        if (q.Active())
            q.Last();
        TGnConsultas::ReConsultar(q, p.valores, p.forzar);
        EXPECT_EQ(aperturas, p.aperturas);
        ASSERT_TRUE(q.Active());
        EXPECT_EQ(q.RecordCount(), p.filas);
        EXPECT_EQ(q.RecNo(), 1) << "on the first record";
    }
    EXPECT_EQ(q.ParamByName(u"NAT"_qs).Value(), Variant(u"C"_qs));
    EXPECT_EQ(q.ParamByName(u"MINIMO"_qs).Value(), Variant(150.0)) << "converted by the declared type";

    // Two parameters and three values: the surplus raises, and the old rows must not stay open as
    // if they answered the new values.
    EXPECT_THROW(TGnConsultas::ReConsultar(q, {u"D"_qs, qint32(1), qint32(2)}), EDatabaseError);
    EXPECT_FALSE(q.Active()) << "closed after the surplus value";
}

TEST_P(ConsultasSobreBase, ReConsultarSinValorParaUnParametro)
{
    SQuery q(&Db());
    q.SetName(u"QryCuentas"_qs);
    q.SQL() << u"SELECT COD_CUEN FROM NM_NCMOV WHERE NAT_TRAN = :NAT AND COD_CUEN = :CUENTA"_qs;
    const struct
    {
        const char *nombre;
        QList<Variant> valores;
        const char *mensaje;
    } casos[] = {
        {"segundo nulo", {u"D"_qs, Variant::Null()}, "No se ha asignado el parámetro 2 de la consulta QryCuentas"},
        {"primero vacio", {Variant(), u"5105"_qs}, "No se ha asignado el parámetro 1 de la consulta QryCuentas"},
        {"lista vacia", {}, "No se ha asignado el parámetro 1 de la consulta QryCuentas"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        // Cleared on each pass, because a value assigned by an earlier row would otherwise stand
        // in for the null of the next.
        for (TParam &p : q.Params())
            p.Clear();
        try {
            TGnConsultas::ReConsultar(q, c.valores);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.mensaje));
        }
        EXPECT_FALSE(q.Active());
    }
}

TEST_P(ConsultasSobreBase, ReConsultarUnConjuntoRemotoConvierteSegunElTipoDeclarado)
{
    remoto = std::make_unique<SClientDataSet>();
    SClientDataSet &ds = *remoto;
    ds.SetName(u"QryNmNcmov"_qs);
    ds.SetProviderName(u"DtsPNmNcmov"_qs);
    ds.SetRemoteServer(&conexion);
    ds.SQL() << u"SELECT * FROM NM_NCMOV WHERE COD_EMPR = :EMPRESA AND FEC_PROC = :FECPROC AND VAL_TRAN > :MINIMO"_qs;
    // Values are matched to parameters by position, so these have to be created in the order in
    // which the values are passed below.
    ds.Params().CreateParam(F::ftSmallint, u"EMPRESA"_qs);
    ds.Params().CreateParam(F::ftDateTime, u"FECPROC"_qs);
    ds.Params().CreateParam(F::ftUnknown, u"MINIMO"_qs);
    // The texts become a small integer and a date by the declared types. Three of the four amounts
    // are over 60, the one of 50 being left out.
    TGnConsultas::ReConsultar(ds, {u"1"_qs, u"31/01/2024"_qs, qint16(60)});
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.Params()[0].Value(), Variant(qint16(1)));
    EXPECT_EQ(ds.Params()[1].Value(), Variant::fromDate(EncodeDate(2024, 1, 31)));
    EXPECT_EQ(ds.Params()[2].Value(), Variant(qint16(60))) << "undeclared: by the value's own type";
    EXPECT_EQ(ds.Params()[2].DataType(), F::ftSmallint);

    ds.Last();
    // The integers are now 32-bit and the date is a real one, yet after conversion they equal what
    // the parameters hold.
    TGnConsultas::ReConsultar(ds, {qint32(1), Variant::fromDate(EncodeDate(2024, 1, 31)), qint32(60)});
    EXPECT_EQ(ds.RecNo(), 1) << "same values: not re-run, but on the first record";
    // Just the first value is given and the run is forced: the date and the minimum keep their
    // values, so the same three rows return.
    TGnConsultas::ReConsultar(ds, {qint32(1)}, true);
    EXPECT_EQ(ds.RecordCount(), 3);
}

} // namespace
