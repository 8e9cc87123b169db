/*
 * Checks how an SClientDataSet filled in memory, with no provider behind it, moves, edits, locates
 * and filters. ListaEnMemoria builds the same four rows before each of its tests; gtest makes a
 * new fixture object per test, so a test may change rows, filters or field flags freely. Localizar
 * and Filtrar add a parameter to that fixture and run one test body over a table of cases. The
 * expected ids and positions depend on those rows, so a change in SetUp means reworking the tables
 * too.
 */
#include "common/impresion.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/remote/sclientdataset.h"

#include <gtest/gtest.h>

using namespace rtl;
using F = TFieldType;

namespace {

// An in-memory list with the rows (1,'B',10.5) (2,'A',null) (3,'C',7) (4,'A',2).
class ListaEnMemoria : public testing::Test
{
protected:
    // The fields must be declared before CreateDataSet, because AddField throws on an open
    // dataset. The closing First is needed since the last Append leaves the cursor on row 4, while
    // the tests start from row 1.
    void SetUp() override
    {
        ds.SetName(u"CdsPrueba"_qs);
        ds.AddField({u"ID"_qs, F::ftInteger});
        ds.AddField({u"COD"_qs, F::ftFixedChar, 5});
        ds.AddField({u"VAL"_qs, F::ftFloat});
        ds.CreateDataSet();
        agregar(1, u"B"_qs, 10.5);
        agregar(2, u"A"_qs, Variant::Null());
        agregar(3, u"C"_qs, 7.0);
        agregar(4, u"A"_qs, 2.0);
        ds.First();
    }

    void agregar(int id, const QString &cod, const Variant &val)
    {
        ds.Append();
        ds.FieldByName(u"ID"_qs).SetAsInteger(id);
        ds.FieldByName(u"COD"_qs).SetAsString(cod);
        // Passed as a Variant so that a null and a number take the same path; row 2 depends on it.
        ds.FieldByName(u"VAL"_qs).SetAsVariant(val);
        ds.Post();
    }

    // Walks the visible rows from the top, so an active filter shortens the result. It moves the
    // cursor and leaves it at the end, so a caller that needs a certain row has to locate it again
    // afterwards.
    QList<int> ids()
    {
        QList<int> r;
        for (ds.First(); !ds.Eof(); ds.Next())
            r << ds.FieldByName(u"ID"_qs).AsInteger();
        return r;
    }

    SClientDataSet ds;
};

TEST_F(ListaEnMemoria, RecorridoYMarcasDeInicioYFin)
{
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.RecordCount(), 4);
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    ds.Last();
    // Last raises Eof at once, although row 4 is current. Reaching row 4 with Next does not, or
    // the loop in ids() would lose that row.
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName(u"ID"_qs).AsInteger(), 4);
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName(u"ID"_qs).AsInteger(), 4) << "Next past the end stays on the last record";
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 3);
    // MoveBy returns the distance really covered: from record 3 there are two steps back to record
    // 1, so -5 gives -2.
    EXPECT_EQ(ds.MoveBy(-5), -2);
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4}));
}

TEST_F(ListaEnMemoria, CamposEnOrdenYErrorDeCampoInexistente)
{
    ASSERT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.Fields()[1]->FieldName(), u"COD"_qs);
    // The search ignores letter case and returns the dataset's own field object. A missing name
    // gives nullptr here, whereas FieldByName throws.
    EXPECT_EQ(ds.FindField(u"cod"_qs), ds.Fields()[1]);
    EXPECT_EQ(ds.FindField(u"NADA"_qs), nullptr);
    try {
        ds.FieldByName(u"TEX_EROR"_qs);
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), T("CdsPrueba: Campo 'TEX_EROR' no encontrado"));
    }
}

TEST_F(ListaEnMemoria, ValoresNulosYTextoFijo)
{
    ds.Next();
    // Row 2 holds the null. It reads as 0.0 and as empty text, so IsNull or AsVariant is needed to
    // tell it from a real zero.
    const TField &val = ds.FieldByName(u"VAL"_qs);
    EXPECT_TRUE(val.IsNull());
    EXPECT_EQ(val.AsFloat(), 0.0);
    EXPECT_EQ(val.AsString(), QString());
    EXPECT_TRUE(val.AsVariant().isNull());
    ds.Edit();
    // Five characters fill the declared size exactly; the trailing blanks are still dropped from
    // the stored value.
    ds.FieldByName(u"COD"_qs).SetAsString(u"XY   "_qs);
    ds.Post();
    EXPECT_EQ(ds.FieldByName(u"COD"_qs).AsString(), u"XY"_qs);
}

TEST_F(ListaEnMemoria, EdicionInsercionCancelacionYBorrado)
{
    ds.Next(); // ID 2
    // Insert puts the new row before the current one: with row 2 current the order becomes 1, 9,
    // 2, 3, 4, hence RecNo 2 after Post.
    ds.Insert();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    ds.FieldByName(u"ID"_qs).SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ds.FieldByName(u"ID"_qs).AsInteger(), 9);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::usInserted);

    ds.Edit();
    ds.FieldByName(u"ID"_qs).SetAsInteger(8);
    // Cancel goes back to the last posted value, 9, and keeps the row itself.
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName(u"ID"_qs).AsInteger(), 9);

    ds.Edit();
    ds.FieldByName(u"ID"_qs).SetAsInteger(8);
    ds.Next(); // navigation posts the edit
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ids(), (QList<int>{1, 8, 2, 3, 4}));

    ASSERT_TRUE(ds.Locate(u"ID"_qs, qint32(4)));
    ds.Delete();
    EXPECT_EQ(ds.FieldByName(u"ID"_qs).AsInteger(), 3) << "deleting the last record moves to the new last one";
    ASSERT_TRUE(ds.Locate(u"ID"_qs, qint32(1)));
    // When a row follows the deleted one, that row becomes current: 1 goes and 8 takes its place.
    ds.Delete();
    EXPECT_EQ(ds.FieldByName(u"ID"_qs).AsInteger(), 8);
    EXPECT_EQ(ids(), (QList<int>{8, 2, 3}));
}

TEST_F(ListaEnMemoria, ErroresDeEstado)
{
    EXPECT_THROW(ds.FieldByName(u"ID"_qs).SetAsInteger(1), EDatabaseError) << "not editing";
    ds.FieldByName(u"ID"_qs).SetReadOnly(true);
    ds.Edit();
    // The dataset is in edit state now, so it is the read-only flag of the field that causes the
    // throw.
    EXPECT_THROW(ds.FieldByName(u"ID"_qs).SetAsInteger(1), EDatabaseError);
    ds.Cancel();
    ds.FieldByName(u"ID"_qs).SetReadOnly(false);
    ds.FieldByName(u"VAL"_qs).SetRequired(true);
    ds.Append();
    try {
        ds.Post();
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        // ID and COD were left unset as well, but they are not required, so the message names VAL.
        EXPECT_EQ(e.message(), T("CdsPrueba: El campo 'VAL' debe tener un valor"));
    }
    ds.Cancel();
    EXPECT_THROW(ds.AddField({u"OTRO"_qs, F::ftInteger}), EDatabaseError) << "fields change only while closed";
    ds.Close();
    EXPECT_THROW(ds.Next(), EDatabaseError);
    // The dataset is closed at this point, so the clash of "id" with the existing ID is what makes
    // AddField throw.
    EXPECT_THROW(ds.AddField({u"id"_qs, F::ftInteger}), EDatabaseError) << "names are unique in any letter case";
}

TEST_F(ListaEnMemoria, VaciarYEditarVacio)
{
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    // Without rows Bof and Eof hold together, and the record number is -1, not 0.
    EXPECT_EQ(ds.RecNo(), -1);
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    ds.Edit(); // an empty dataset inserts
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    ds.FieldByName(u"ID"_qs).SetAsInteger(5);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(ListaEnMemoria, EventosDeAperturaYCierre)
{
    QStringList eventos;
    // The handlers are set after SetUp has opened the dataset, so that first opening is not in the
    // list. The second Close adds nothing because the dataset is already closed.
    ds.AfterOpen = [&](TDataSet &d) { eventos << T("abierto %1").arg(d.RecordCount()); };
    ds.AfterClose = [&](TDataSet &d) { eventos << T("cerrado %1").arg(d.RecordCount()); };
    ds.Close();
    ds.Close();
    // Open works without a provider because the fields are still declared, but Close discarded the
    // rows, so the count is 0.
    ds.Open();
    EXPECT_EQ(eventos, (QStringList{u"cerrado 0"_qs, u"abierto 0"_qs}));
}

// One search. campos holds one field name or several joined by ';', and valores then holds a
// single value or an array in the same order.
struct CasoLocate
{
    // Also used as the test name suffix, so it must be unique in its table and made of characters
    // gtest accepts in names.
    const char *nombre;
    QString campos;
    Variant valores;
    // Zero can mark a miss because no row has ID 0.
    int idEsperado; // 0: not found
};

// gtest finds this overload by argument type and prints the case name in failure messages instead
// of the raw bytes.
void PrintTo(const CasoLocate &c, std::ostream *os) { *os << c.nombre; }

// ListaEnMemoria already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class Localizar : public ListaEnMemoria, public testing::WithParamInterface<CasoLocate>
{
};

TEST_P(Localizar, CoincidenciaExacta)
{
    const CasoLocate &c = GetParam();
    // Starting on the last row shows two things: a match is searched from the top and not from the
    // cursor, and a miss leaves the cursor on ID 4.
    ds.Last();
    const bool hallado = ds.Locate(c.campos, c.valores);
    EXPECT_EQ(hallado, c.idEsperado != 0);
    EXPECT_EQ(ds.FieldByName(u"ID"_qs).AsInteger(), hallado ? c.idEsperado : 4) << "not found stays where it was";
}

// COD 'A' is in rows 2 and 4, so one field gives 2, and adding VAL 2.0 narrows it to 4. Trailing
// blanks in a fixed text key are ignored, but letter case counts. A null key matches a null value,
// unlike in filters.
INSTANTIATE_TEST_SUITE_P(
    Casos, Localizar,
    testing::Values(CasoLocate{"UnCampo", u"COD"_qs, u"C"_qs, 3}, CasoLocate{"PrimeroQueCoincide", u"COD"_qs, u"A"_qs, 2},
                    CasoLocate{"DosCampos", u"COD;VAL"_qs, Variant{u"A"_qs, 2.0}, 4},
                    CasoLocate{"NumeroComoTexto", u"ID"_qs, u"3"_qs, 3},
                    CasoLocate{"BlancosFinalesEnClaveDeTextoFijo", u"COD"_qs, u"B  "_qs, 1},
                    CasoLocate{"MayusculasCuentan", u"COD"_qs, u"a"_qs, 0}, CasoLocate{"Nulo", u"VAL"_qs, Variant::Null(), 2},
                    CasoLocate{"NuloNoCoincideConValor", u"COD;VAL"_qs, Variant{u"A"_qs, Variant::Null()}, 2},
                    CasoLocate{"SinCoincidencia", u"COD;VAL"_qs, Variant{u"C"_qs, 2.0}, 0},
                    CasoLocate{"ParcialNoCuenta", u"COD"_qs, u""_qs, 0}),
    [](const testing::TestParamInfo<CasoLocate> &i) { return std::string(i.param.nombre); });

TEST_F(ListaEnMemoria, LocateConArgumentosErroneos)
{
    EXPECT_THROW(ds.Locate(u"NADA"_qs, qint32(1)), EDatabaseError);
    // Two fields with one value, or one field with two values, is an error and not a plain "not
    // found".
    EXPECT_THROW(ds.Locate(u"ID;COD"_qs, qint32(1)), EDatabaseError);
    EXPECT_THROW(ds.Locate(u"ID"_qs, Variant{qint32(1), qint32(2)}), EDatabaseError);
}

struct CasoFiltro
{
    const char *nombre;
    QString filtro;
    QList<int> ids;
};

void PrintTo(const CasoFiltro &c, std::ostream *os) { *os << c.nombre; }

class Filtrar : public ListaEnMemoria, public testing::WithParamInterface<CasoFiltro>
{
};

TEST_P(Filtrar, SoloLosRegistrosQueCumplen)
{
    const CasoFiltro &c = GetParam();
    ds.SetFilter(c.filtro);
    ds.SetFiltered(true);
    EXPECT_EQ(ids(), c.ids);
    // The count and the record number refer to the rows that pass the filter, not to the four
    // stored ones.
    EXPECT_EQ(ds.RecordCount(), c.ids.size());
    ds.Last();
    EXPECT_EQ(ds.RecNo(), c.ids.isEmpty() ? -1 : int(c.ids.size()));
}

// Row 2 fails "VAL < 100" because a null meets no comparison. The same null leaves only row 4 for
// "COD = 'A' and VAL <= 2". A filter of blanks lets every row through.
INSTANTIATE_TEST_SUITE_P(
    Casos, Filtrar,
    testing::Values(CasoFiltro{"Igual", u"COD = 'A'"_qs, {2, 4}}, CasoFiltro{"Distinto", u"COD <> 'A'"_qs, {1, 3}},
                    CasoFiltro{"MayorQueCero", u"id > 0"_qs, {1, 2, 3, 4}},
                    CasoFiltro{"NuloNoCumple", u"VAL < 100"_qs, {1, 3, 4}},
                    CasoFiltro{"Decimales", u"VAL >= 7.0"_qs, {1, 3}},
                    CasoFiltro{"ConAnd", u"COD = 'A' and VAL <= 2"_qs, {4}},
                    CasoFiltro{"NingunoCumple", u"ID > 10"_qs, {}}, CasoFiltro{"Vacio", u"  "_qs, {1, 2, 3, 4}}),
    [](const testing::TestParamInfo<CasoFiltro> &i) { return std::string(i.param.nombre); });

TEST_F(ListaEnMemoria, FiltroYLocateYEdicion)
{
    ds.SetFilter(u"COD = 'A'"_qs);
    ds.SetFiltered(true);
    EXPECT_FALSE(ds.Locate(u"ID"_qs, qint32(1))) << "locate looks at visible records only";
    ASSERT_TRUE(ds.Locate(u"ID"_qs, qint32(4)));
    ds.Edit();
    ds.FieldByName(u"COD"_qs).SetAsString(u"Z"_qs);
    // Posting 'Z' takes row 4 out of the filter, so row 2, the one still visible, becomes current.
    // The row is hidden, not deleted: the count is 4 again once the filter is off.
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName(u"ID"_qs).AsInteger(), 2) << "a record that leaves the filter is no longer current";
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(ListaEnMemoria, FiltroConCampoInexistenteOSintaxisErronea)
{
    // While the filter is off, SetFilter checks the syntax alone, so an unknown field is accepted
    // here and fails when the filter is turned on. With the filter on, as further down, SetFilter
    // rejects it at once.
    ds.SetFilter(u"NADA = 1"_qs);
    EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(ds.Filtered()) << "a filter that fails is not turned on";
    EXPECT_THROW(ds.SetFilter(u"ID = "_qs), EDatabaseError);
    EXPECT_EQ(ds.Filter(), u"NADA = 1"_qs) << "a filter that does not parse is not taken";

    ds.SetFilter(u"COD = 'A'"_qs);
    ds.SetFiltered(true);
    EXPECT_THROW(ds.SetFilter(u"NADA = 1"_qs), EDatabaseError);
    EXPECT_EQ(ds.Filter(), u"COD = 'A'"_qs);
    EXPECT_EQ(ds.RecordCount(), 2) << "the previous filter stays in force";
}

TEST(ConjuntoEnMemoria, SinCamposNiProveedorNoAbre)
{
    SClientDataSet ds;
    // ListaEnMemoria can open without a provider because it declares fields; with neither there is
    // nothing to define the columns.
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_THROW(ds.CreateDataSet(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
}

} // namespace
