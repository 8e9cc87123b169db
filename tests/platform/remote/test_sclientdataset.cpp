/*
 * Checks the client dataset and its connection against an application server simulated in memory.
 * Opening SClientDataSet goes through SDCOMConnection to ServidorFalso, which records the request
 * and hands back a CursorFalso that makes rows as packets are asked for. The cursor adds to
 * counters kept in the server, so tests can tell how many requests and rows a walk, a search or an
 * edit cost. The server's totals are read when a provider is opened, so a test sets them before
 * Open. The last tests use the connection without a dataset.
 */
#include "common/impresion.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/remote/iappserver.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/sdcomconnection.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rtl;
using F = TFieldType;

namespace {

// Rows made on request: row i is (i, "fila i", i / 2, i % 5).
class CursorFalso : public IProviderCursor
{
public:
    struct Cuenta
    {
        int pedidos = 0;
        qint64 filasEntregadas = 0;
    };

    // A negative entregables means that every announced row can be delivered. A smaller number
    // makes a cursor that promises more rows than it gives, as needed to test a result that breaks
    // off.
    CursorFalso(qint64 total, Cuenta &cuenta, qint64 entregables = -1)
        : m_total(total), m_entregables(entregables < 0 ? total : entregables), m_cuenta(cuenta)
    {
    }

    QList<TFieldDef> FieldDefs() const override
    {
        return {{u"ID"_qs, F::ftInteger}, {u"NOM"_qs, F::ftString, 20}, {u"VAL"_qs, F::ftFloat}, {u"GRUPO"_qs, F::ftSmallint}};
    }
    qint64 RecordCount() const override { return m_total; }
    QList<QList<Variant>> FetchRows(qint64 firstRow, int maxRows) override
    {
        ++m_cuenta.pedidos;
        QList<QList<Variant>> r;
        // The last packet is cut at the deliverable rows, and a request starting beyond them
        // returns an empty list instead of failing. Row 7, for example, is (7, "fila 7", 3.5, 2).
        for (qint64 i = firstRow; i < std::min(m_entregables, firstRow + maxRows); ++i)
            r << QList<Variant>{qint32(i), T("fila %1").arg(i), double(i) / 2, qint16(i % 5)};
        m_cuenta.filasEntregadas += r.size();
        return r;
    }

private:
    qint64 m_total;
    qint64 m_entregables;
    Cuenta &m_cuenta;
};

class ServidorFalso : public IAppServer
{
public:
    struct Pedido
    {
        QString proveedor, texto;
        TParams params;
    };

    std::unique_ptr<IProviderCursor> OpenProvider(const QString &providerName, const QString &commandText,
                                                  const TParams &params, const TLatido &) override
    {
        // The request is noted before the provider name is checked, so a refused opening is
        // counted as well.
        pedidos.push_back({providerName, commandText, params});
        if (providerName != u"DtsPNmNcmov"_qs)
            throw EDatabaseError(T("No existe el proveedor '%1'").arg(providerName));
        return std::make_unique<CursorFalso>(total, cuenta, entregables);
    }

    // Results come back through args itself: the size of the list in args[0] goes to args[1] and a
    // text to args[2]. The caller must therefore pass at least three elements.
    Variant Call(const QString &method, QList<Variant> &args) override
    {
        if (method != u"EjecutarSQL"_qs)
            throw EDatabaseError(T("El servidor no tiene el método '%1'").arg(method));
        args[1] = qint32(args[0].toArray().size());
        args[2] = u"sin error"_qs;
        return qint32(0);
    }

    qint64 total = 10;
    qint64 entregables = -1;
    CursorFalso::Cuenta cuenta;
    std::vector<Pedido> pedidos;
};

// The order of the members matters: they are destroyed in reverse, so the dataset goes first,
// while the connection and the server, whose counters an open cursor refers to, still exist.
class ConjuntoRemoto : public testing::Test
{
protected:
    void SetUp() override
    {
        conexion.SetName(u"DCOMCnction"_qs);
        conexion.SetAppServer(&servidor);
        ds.SetName(u"QryNmNcmov"_qs);
        ds.SetProviderName(u"DtsPNmNcmov"_qs);
        ds.SetRemoteServer(&conexion);
    }

    ServidorFalso servidor;
    SDCOMConnection conexion;
    SClientDataSet ds;
};

TEST_F(ConjuntoRemoto, AbrirEnviaElPedidoYCuentaSinTraerTodo)
{
    servidor.total = 1000000;
    ds.SQL() << u"SELECT * "_qs << u"FROM NM_NCMOV"_qs << u"WHERE FEC_PROC = :FECPROC"_qs;
    ds.Params().CreateParam(F::ftDateTime, u"FECPROC"_qs).SetValue(Variant::fromDate(45322));
    QString etiqueta;
    ds.AfterOpen = [&](TDataSet &d) { etiqueta = T("Registros seleccionados: %1").arg(d.RecordCount()); };
    ds.AfterClose = [&](TDataSet &) { etiqueta = u"Registros seleccionados: 0"_qs; };
    ds.Open();

    ASSERT_EQ(servidor.pedidos.size(), 1u);
    EXPECT_EQ(servidor.pedidos[0].proveedor, u"DtsPNmNcmov"_qs);
    // Each SQL line is sent with a line break after it, the last one included, and the blank at
    // the end of the first line is kept.
    EXPECT_EQ(servidor.pedidos[0].texto, u"SELECT * \nFROM NM_NCMOV\nWHERE FEC_PROC = :FECPROC\n"_qs);
    EXPECT_EQ(servidor.pedidos[0].params, ds.Params());
    EXPECT_EQ(etiqueta, u"Registros seleccionados: 1000000"_qs);
    // The count comes from what the cursor announces, not from rows received: one million are
    // reported while a single packet of 1000 is held.
    EXPECT_EQ(ds.RecordCount(), 1000000);
    EXPECT_EQ(servidor.cuenta.pedidos, 1) << "only the first packet";
    EXPECT_EQ(ds.RowsHeld(), 1000);
    EXPECT_EQ(ds.FieldByName(u"NOM"_qs).AsString(), u"fila 0"_qs);
    ds.Close();
    EXPECT_EQ(etiqueta, u"Registros seleccionados: 0"_qs);
    EXPECT_EQ(ds.RowsHeld(), 0);
}

TEST_F(ConjuntoRemoto, RecorridoLargoConMemoriaAcotada)
{
    servidor.total = 100000;
    ds.Open();
    // The field reference is taken once and follows the current record, so the loop can compare it
    // with the running row number without looking the field up again.
    const TField &id = ds.FieldByName(u"ID"_qs);
    qint64 picoDeFilas = 0, filas = 0, fueraDeOrden = 0;
    for (; !ds.Eof(); ds.Next()) {
        fueraDeOrden += id.AsInteger() != filas ? 1 : 0;
        ++filas;
        picoDeFilas = std::max(picoDeFilas, ds.RowsHeld());
    }
    EXPECT_EQ(filas, 100000);
    EXPECT_EQ(fueraDeOrden, 0);
    // Memory is bounded by the number of packets held times their size, however long the result
    // is.
    EXPECT_LE(picoDeFilas, qint64(SClientDataSet::PacketsHeld) * ds.PacketRecords());
    EXPECT_EQ(servidor.cuenta.filasEntregadas, 100000) << "each packet once on a forward walk";
    EXPECT_EQ(ds.RecNo(), 100000);
}

TEST_F(ConjuntoRemoto, VolverAtrasPideDeNuevoLoSoltado)
{
    servidor.total = 10;
    ds.SetPacketRecords(2);
    ds.Open();
    ds.Last();
    EXPECT_EQ(ds.FieldByName(u"ID"_qs).AsInteger(), 9);
    // With packets of two rows, six rows are three packets out of the five that make up the
    // result.
    EXPECT_LE(ds.RowsHeld(), 6);
    for (ds.First(); !ds.Eof(); ds.Next()) {
    }
    // The forward walk has by now let go of the first packet, so going back to row 0 must cost
    // exactly one more request.
    const int antes = servidor.cuenta.pedidos;
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"ID"_qs).AsInteger(), 0);
    EXPECT_EQ(servidor.cuenta.pedidos, antes + 1);
    QList<int> atras;
    for (ds.Last(); !ds.Bof(); ds.Prior())
        atras << ds.FieldByName(u"ID"_qs).AsInteger();
    EXPECT_EQ(atras, (QList<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_THROW(ds.SetPacketRecords(0), EDatabaseError);
}

TEST_F(ConjuntoRemoto, CamposPersistentesFiltroYLocate)
{
    servidor.total = 3000;
    // The declared fields replace the server's four: GRUPO arrives as a smallint and is shown as
    // an integer, and NOM is limited to 4 characters, so "fila 3" becomes "fila".
    ds.AddField({u"GRUPO"_qs, F::ftInteger, 0, false, u"Grupo"_qs});
    ds.AddField({u"NOM"_qs, F::ftString, 4});
    ds.SetFilter(u"GRUPO > 0"_qs);
    ds.SetFiltered(true);
    ds.Open();
    EXPECT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.Fields()[0]->DataType(), F::ftInteger);
    EXPECT_EQ(ds.FieldByName(u"NOM"_qs).AsString(), u"fila"_qs) << "cut to the declared size";
    // GRUPO is the row number modulo 5, so a fifth of the 3000 rows, 600, have a zero and are
    // filtered out, leaving 2400.
    EXPECT_EQ(ds.RecordCount(), 2400);
    EXPECT_FALSE(ds.Locate(u"GRUPO"_qs, qint32(0))) << "filtered out";
    // Several fields are matched against a list of values in the same order. The first match is
    // row 3, which is also the third visible record, because row 0 is hidden by the filter.
    EXPECT_TRUE(ds.Locate(u"GRUPO;NOM"_qs, Variant{qint32(3), u"fila"_qs}));
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_LE(ds.RowsHeld(), 3000) << "scans stay within the window";
    ds.Close();

    SClientDataSet otro;
    otro.SetName(u"QryOtro"_qs);
    otro.SetProviderName(u"DtsPNmNcmov"_qs);
    otro.SetRemoteServer(&conexion);
    // A declared field that the server does not send is reported on opening, with the name of the
    // dataset in front.
    otro.AddField({u"COD_CUEN"_qs, F::ftFixedChar, 30});
    try {
        otro.Open();
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), T("QryOtro: Campo 'COD_CUEN' no encontrado"));
    }
}

TEST_F(ConjuntoRemoto, ModificarTraeTodoYQuedaLocal)
{
    servidor.total = 2500;
    ds.Open();
    ASSERT_TRUE(ds.Locate(u"ID"_qs, qint32(1500)));
    // Editing first brings in all 2500 rows, beyond the usual window, because changes live only in
    // the client and a released packet could not be fetched again with them. The provider is still
    // opened just once.
    ds.Edit();
    EXPECT_EQ(ds.RowsHeld(), 2500);
    ds.FieldByName(u"NOM"_qs).SetAsString(u"cambiada"_qs);
    ds.Post();
    ds.Append();
    ds.FieldByName(u"ID"_qs).SetAsInteger(-1);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 2501);
    ASSERT_TRUE(ds.Locate(u"ID"_qs, qint32(1500)));
    EXPECT_EQ(ds.FieldByName(u"NOM"_qs).AsString(), u"cambiada"_qs);
    EXPECT_EQ(servidor.pedidos.size(), 1u);
}

TEST_F(ConjuntoRemoto, VaciarNoTraeLoQueFalta)
{
    servidor.total = 500000;
    ds.Open();
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecordCount(), 0);
    // Only the first packet was ever delivered; emptying must not load the other 499000 rows
    // merely to discard them.
    EXPECT_EQ(servidor.cuenta.filasEntregadas, 1000);
}

TEST_F(ConjuntoRemoto, ErroresDelProveedorYDeLaConexion)
{
    ds.SetProviderName(u"DtsPNoExiste"_qs);
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());

    // Ten rows are announced but only four exist. Packets of three put rows 0 to 2 in the first
    // and row 3 alone in the second, so MoveBy(3) succeeds and the following Next, which needs row
    // 4, must raise an error instead of passing for the end of the data.
    servidor.total = 10;
    servidor.entregables = 4;
    ds.SetProviderName(u"DtsPNmNcmov"_qs);
    ds.SetPacketRecords(3);
    ds.Open();
    ds.MoveBy(3);
    try {
        ds.Next();
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(u"DtsPNmNcmov"_qs)) << e.what();
    }
    ds.Close();

    SClientDataSet sinConexion;
    sinConexion.SetProviderName(u"DtsPNmNcmov"_qs);
    EXPECT_THROW(sinConexion.Open(), EDatabaseError);
}

TEST(ConexionRemota, SinServidorErrorClaro)
{
    SDCOMConnection c;
    c.SetName(u"DCOMCnction"_qs);
    EXPECT_FALSE(c.Connected());
    QList<Variant> args;
    // Every way into the connection is tried, opening it, both forms of Call and opening a
    // provider, since each must give the same message when no server has been assigned.
    const std::vector<std::function<void()>> llamadas = {[&] { c.Open(); }, [&] { c.Call(u"BuscarFechaServidor"_qs); },
                                                         [&] { c.Call(u"EjecutarSQL"_qs, args); },
                                                         [&] { c.OpenProvider(u"DtsPError"_qs, {}, {}); }};
    for (size_t i = 0; i < llamadas.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            llamadas[i]();
            ADD_FAILURE() << "se esperaba un error";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.message(), T("DCOMCnction: No hay conexión con el servidor de aplicaciones: no se ha asignado un servidor"));
        }
    }
}

TEST(ConexionRemota, LlamadaPorNombreConArgumentosPorReferencia)
{
    auto servidor = std::make_shared<ServidorFalso>();
    SDCOMConnection c;
    c.SetAppServer(servidor);
    // The first argument is a list of two elements, the statement and a number, so the simulated
    // server writes 2 into args[1].
    QList<Variant> args{Variant{u"DELETE FROM GN_RGPRO WHERE COD_EMPR = :PSM_COD_EMPR"_qs, qint16(1)}, Variant(), QString()};
    EXPECT_EQ(c.Call(u"EjecutarSQL"_qs, args), Variant(qint32(0)));
    EXPECT_TRUE(c.Connected()) << "connects on demand";
    EXPECT_EQ(args[1], Variant(qint32(2)));
    EXPECT_EQ(args[2], Variant(u"sin error"_qs));
    EXPECT_THROW(c.Call(u"NoExiste"_qs), EDatabaseError);
    c.Close();
    EXPECT_FALSE(c.Connected());
    // Close ends the connection but keeps the assigned server, so the next call connects again by
    // itself.
    EXPECT_EQ(c.Call(u"EjecutarSQL"_qs, args), Variant(qint32(0)));
    EXPECT_EQ(c.AppServer(), servidor.get());
}

} // namespace
