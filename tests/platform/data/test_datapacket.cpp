/*
 * Pins the XML packet that carries field definitions and rows between data sets. Data goes from a
 * set, or from a packet filled by hand, to text and back, and the tests compare definitions,
 * values and the text itself. Broken packets must raise a database error that points to the cause
 * and must leave the rows loaded earlier in place. The last tests cover sets that declare their
 * own fields before loading, text cut to its width, and content that XML cannot hold, which has to
 * be refused on saving.
 */
#include "common/impresion.h"

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datapacket.h"
#include "platform/remote/sclientdataset.h"

#include <gtest/gtest.h>

using namespace rtl;
using F = TFieldType;

namespace {

// The order has to match the columns of filasDeCadaTipo, because values and fields are paired by
// position. The numbers 40 and 10 are text widths.
QList<TFieldDef> camposDeCadaTipo()
{
    return {{u"NOMBRE"_qs, F::ftString, 40, true},
            {u"COD_CUEN"_qs, F::ftFixedChar, 10},
            {u"COD_CONC"_qs, F::ftSmallint},
            {u"RMT_LOGP"_qs, F::ftInteger},
            {u"GRANDE"_qs, F::ftLargeint},
            {u"VAL_TRAN"_qs, F::ftFloat},
            {u"FEC_DOCU"_qs, F::ftDate},
            {u"ACT_HORA"_qs, F::ftDateTime},
            {u"IND_ACTI"_qs, F::ftBoolean},
            {u"TEX_EROR"_qs, F::ftMemo},
            {u"BMP_REPO"_qs, F::ftBlob}};
}

// Latin-1 maps each byte to the character with the same number, so the result holds the characters
// 0 to 255 once each. Some of them, such as 0, are not allowed in XML, so the blob column cannot
// travel as plain attribute text.
QString todosLosBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return QString::fromLatin1(b);
}

// The first row goes to the edges: the smallest 16-bit and largest 32-bit integers, a value that
// needs 64 bits, a date whose number is 0, and text with line ends, quotes and markup characters.
// The second row mixes Null with empty text, 0 and false, values that are easily confused with it.
QList<QList<Variant>> filasDeCadaTipo()
{
    const TDateTime hora = EncodeDate(2024, 1, 31) + EncodeTime(10, 30, 15, 250);
    return {
        {T("Ñandú «áéíóú» € 日本"), u"5105"_qs, qint16(-32768), qint32(2147483647), qint64(-9000000000000), 0.1,
         Variant::fromDate(EncodeDate(1899, 12, 30)), Variant::fromDate(hora), true,
         T("línea 1\r\nlínea \"2\" <b>&</b>\tfin"), todosLosBytes()},
        {u""_qs, Variant::Null(), Variant::Null(), qint32(0), Variant::Null(), -1234.5, Variant::fromDate(EncodeDate(2024, 2, 29)),
         Variant::Null(), false, Variant::Null(), Variant::Null()},
    };
}

TEST(PaqueteXml, IdaYVueltaConCadaTipoYAcentos)
{
    SClientDataSet origen;
    for (const TFieldDef &d : camposDeCadaTipo())
        origen.AddField(d);
    origen.CreateDataSet();
    for (const QList<Variant> &fila : filasDeCadaTipo()) {
        origen.Append();
        for (int k = 0; k < fila.size(); ++k)
            origen.Fields()[k]->SetAsVariant(fila[k]);
        origen.Post();
    }
    const QString xml = origen.SaveToXml();

    SClientDataSet copia;
    copia.LoadFromXml(xml);
    // Types and widths have to come back from the text as well, since the copy was given no fields
    // of its own.
    EXPECT_EQ(copia.FieldDefs(), camposDeCadaTipo());
    ASSERT_EQ(copia.RecordCount(), 2);
    const auto filas = filasDeCadaTipo();
    // The loop relies on loading to leave the set on its first row, and Next then moves the set in
    // step with r.
    for (int r = 0; r < filas.size(); ++r, copia.Next()) {
        for (int k = 0; k < filas[r].size(); ++k) {
            SCOPED_TRACE(copia.Fields()[k]->FieldName().toStdString() + " fila " + std::to_string(r));
            EXPECT_EQ(copia.Fields()[k]->AsVariant(), filas[r][k]);
        }
    }
    // Saving the copy must give the very same text, so repeated trips do not alter the data.
    EXPECT_EQ(copia.SaveToXml(), xml);
}

TEST(PaqueteXml, FormaDelTexto)
{
    TDataPacket p;
    p.Fields = {{u"N"_qs, F::ftString, 5}, {u"F"_qs, F::ftDateTime}, {u"D"_qs, F::ftDate}, {u"M"_qs, F::ftMemo}, {u"R"_qs, F::ftFloat}};
    p.Rows = {{u"a\"b"_qs, Variant::fromDate(EncodeDate(2024, 1, 31) + EncodeTime(10, 30, 15, 250)),
               Variant::fromDate(EncodeDate(2024, 1, 31)), u"x\ny"_qs, 2.5}};
    const QString xml = p.ToXml();
    // Only fragments are looked for, so the order of the attributes in a row is left open. The
    // milliseconds follow the seconds without a point: 10:30:15.250 is written 10:30:15250. The
    // line end has to be written as &#10;, because an XML reader turns a raw one inside an
    // attribute into a space. The float is written with a point, not a comma.
    for (const char16_t *parte :
         {u"<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>", u"<FIELD attrname=\"N\" fieldtype=\"string\" WIDTH=\"5\"/>",
          u"<FIELD attrname=\"F\" fieldtype=\"dateTime\"/>", u"<FIELD attrname=\"D\" fieldtype=\"date\"/>",
          u"<FIELD attrname=\"M\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>", u"</FIELDS><PARAMS/></METADATA><ROWDATA>",
          u"N=\"a&quot;b\"", u"F=\"20240131T10:30:15250\"", u"D=\"20240131\"", u"M=\"x&#10;y\"", u"R=\"2.5\"",
          u"</ROWDATA></DATAPACKET>"})
        EXPECT_TRUE(xml.contains(QString::fromUtf16(parte))) << QString::fromUtf16(parte).toStdString() << "\n" << xml.toStdString();
}

TEST(PaqueteXml, LeePaqueteDeOtroOrigen)
{
    // Declared in a single-byte encoding: the text is already decoded, the declaration does not apply.
    const QString xml = T("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n"
                          "<DATAPACKET Version=\"2.0\">\n"
                          " <METADATA><FIELDS>\n"
                          "  <FIELD attrname=\"TEX_EROR\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>\n"
                          "  <FIELD attrname=\"NUM\" fieldtype=\"i4\"/>\n"
                          " </FIELDS><PARAMS LCID=\"1034\"/></METADATA>\n"
                          " <ROWDATA>\n"
                          "  <ROW RowState=\"4\" TEX_EROR=\"Año inválido: código &lt;5110&gt;\" NUM=\"1\"/>\n"
                          "  <ROW TEX_EROR=\"Segundo\"/>\n"
                          " </ROWDATA>\n"
                          "</DATAPACKET>");
    SClientDataSet ds;
    ds.LoadFromXml(xml);
    // RowState is not among the declared fields and is still accepted, whereas an unknown
    // attribute such as OTRO is refused in the malformed cases.
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName(u"TEX_EROR"_qs).AsString(), T("Año inválido: código <5110>"));
    ds.Next();
    EXPECT_EQ(ds.FieldByName(u"TEX_EROR"_qs).AsString(), u"Segundo"_qs);
    // The second row has no NUM attribute, and a missing attribute reads as null.
    EXPECT_TRUE(ds.FieldByName(u"NUM"_qs).IsNull());
}

struct CasoMalformado
{
    const char *nombre;
    const char16_t *xml;
    // Each piece must occur somewhere in the error message; the rest of the wording is free.
    QStringList debeDecir;
};

void PrintTo(const CasoMalformado &c, std::ostream *os) { *os << c.nombre; }

class PaqueteMalformado : public testing::TestWithParam<CasoMalformado>
{
};

TEST_P(PaqueteMalformado, ErrorClaroYConjuntoIntacto)
{
    const CasoMalformado &c = GetParam();
    SClientDataSet ds;
    // A good packet is loaded first, so that the failed load has a row it could damage.
    ds.LoadFromXml(u"<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS>"
                   "</METADATA><ROWDATA><ROW A=\"7\"/></ROWDATA></DATAPACKET>"_qs);
    try {
        ds.LoadFromXml(QString::fromUtf16(c.xml));
        // FAIL records the failure and returns from the test body. It does not throw, so the catch
        // below does not see it.
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        for (const QString &parte : c.debeDecir)
            EXPECT_TRUE(e.message().contains(parte)) << parte.toStdString() << " en: " << e.what();
    }
    // The old row must still be readable, which means a load may replace the contents only after
    // the whole packet has been accepted.
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldByName(u"A"_qs).AsInteger(), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PaqueteMalformado,
    testing::Values(
        CasoMalformado{"NoEsXml", u"esto no es XML", {T("línea 1"), u"columna"_qs}},
        CasoMalformado{"Vacio", u" ", {T("vacío")}},
        CasoMalformado{"EtiquetaSinCerrar", u"<DATAPACKET>\n<METADATA><FIELDS>\n<FIELD attrname=\"A\" fieldtype=\"i4\">\n</FIELDS>",
                       {T("línea 4")}},
        CasoMalformado{"OtraRaiz", u"<RESULTADO/>", {u"DATAPACKET"_qs, u"RESULTADO"_qs}},
        CasoMalformado{"SinCampos", u"<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>", {u"METADATA"_qs}},
        CasoMalformado{"TipoDesconocido",
                       u"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"HIJOS\" fieldtype=\"nested\"/></FIELDS></METADATA></DATAPACKET>",
                       {u"'nested'"_qs, u"'HIJOS'"_qs}},
        CasoMalformado{"CampoSinNombre", u"<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
                       {u"attrname"_qs}},
        CasoMalformado{"AtributoQueNoEsCampo",
                       u"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
                       u"<ROWDATA><ROW A=\"1\" OTRO=\"2\"/></ROWDATA></DATAPACKET>",
                       {u"'OTRO'"_qs}},
        CasoMalformado{"ValorNoNumerico",
                       u"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"NUM\" fieldtype=\"i2\"/></FIELDS></METADATA>"
                       u"<ROWDATA><ROW NUM=\"abc\"/></ROWDATA></DATAPACKET>",
                       {u"'abc'"_qs, u"'NUM'"_qs, T("línea 1")}},
        CasoMalformado{"FechaHoraNoValida",
                       u"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"F\" fieldtype=\"dateTime\"/></FIELDS></METADATA>"
                       u"<ROWDATA><ROW F=\"31/01/2024\"/></ROWDATA></DATAPACKET>",
                       {u"'31/01/2024'"_qs, u"'F'"_qs}},
        CasoMalformado{"CampoRepetido",
                       u"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"a\" "
                       u"fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
                       {u"'a'"_qs}},
        CasoMalformado{"CamposDespuesDeLasFilas",
                       u"<DATAPACKET><METADATA><FIELDS/></METADATA><ROWDATA><ROW/></ROWDATA>"
                       u"<METADATA><FIELDS><FIELD attrname=\"C\" fieldtype=\"date\"/></FIELDS></METADATA></DATAPACKET>",
                       {u"FIELDS"_qs, T("más de una vez")}},
        CasoMalformado{"DosListasDeCampos",
                       u"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS>"
                       u"<FIELDS><FIELD attrname=\"B\" fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
                       {T("más de una vez")}}),
    [](const testing::TestParamInfo<CasoMalformado> &i) { return std::string(i.param.nombre); });

TEST(PaqueteXml, CampoQueNoEstaSeNombra)
{
    const QString sinTexto = u"<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"OTRO\" fieldtype=\"i4\"/>"
                             "</FIELDS></METADATA><ROWDATA><ROW OTRO=\"1\"/></ROWDATA></DATAPACKET>"_qs;
    // This set declares no fields and takes those of the packet, so the load succeeds and the
    // missing name shows up only at the lookup.
    SClientDataSet libre;
    libre.LoadFromXml(sinTexto);
    try {
        libre.FieldByName(u"TEX_EROR"_qs);
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(u"'TEX_EROR'"_qs)) << e.what();
    }

    // A set that declares its fields needs them in the packet, so here the load itself fails. The
    // message begins with the name given to the set, and the set stays closed.
    SClientDataSet declarado;
    declarado.SetName(u"CdsRptErrorAux"_qs);
    declarado.AddField({u"TEX_EROR"_qs, F::ftMemo});
    try {
        declarado.LoadFromXml(sinTexto);
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), T("CdsRptErrorAux: Campo 'TEX_EROR' no encontrado"));
    }
    EXPECT_FALSE(declarado.Active());
}

TEST(PaqueteXml, CamposPersistentesCortanYConvierten)
{
    SClientDataSet lista;
    // The declared field wins over the packet's: it is a string of width 4 while the packet brings
    // a memo, so "abcdefgh" is converted and cut to "abcd".
    lista.AddField({u"TXT_ERRO"_qs, F::ftString, 4});
    lista.LoadFromXml(u"<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"i4\"/>"
                      "<FIELD attrname=\"TXT_ERRO\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/></FIELDS></METADATA>"
                      "<ROWDATA><ROW N=\"1\" TXT_ERRO=\"abcdefgh\"/></ROWDATA></DATAPACKET>"_qs);
    // N comes in the packet but was not declared, so it does not become a field.
    ASSERT_EQ(lista.FieldCount(), 1);
    EXPECT_EQ(lista.FieldByName(u"TXT_ERRO"_qs).AsString(), u"abcd"_qs);
}

TEST(PaqueteXml, UnTextoSeCortaASuAnchoSinPartirUnCaracter)
{
    // U+27936 takes two UTF-16 units.
    const auto leido = [](int ancho) {
        const TDataPacket p = TDataPacket::FromXml(
            QStringLiteral("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"string\" WIDTH=\"%1\"/></FIELDS>"
                           "</METADATA><ROWDATA><ROW N=\"a&#x27936;b\"/></ROWDATA></DATAPACKET>")
                .arg(ancho));
        // For an index out of range value(0) returns a default element, so a packet without rows
        // would show up as a wrong text and not as an invalid access.
        return p.Rows.value(0).value(0).toString();
    };
    // The full text takes 1 + 2 + 1 = 4 units. A width of 2 would cut between the two halves of
    // the middle character, so that character is dropped whole and "a" remains; a width of 3 has
    // room for it.
    EXPECT_EQ(leido(1), u"a"_qs);
    EXPECT_EQ(leido(2), u"a"_qs);
    EXPECT_EQ(leido(3), u"a\U00027936"_qs);
    EXPECT_EQ(leido(4), u"a\U00027936b"_qs);
    // The only character needs two units and the width is 1, so by the same rule none of it can
    // stay. The packet written after that cut must read back and produce the same text again.
    const TDataPacket p = TDataPacket::FromXml(u"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"string\" "
                                               "WIDTH=\"1\"/></FIELDS></METADATA><ROWDATA><ROW N=\"&#x27936;\"/></ROWDATA>"
                                               "</DATAPACKET>"_qs);
    EXPECT_EQ(TDataPacket::FromXml(p.ToXml()).ToXml(), p.ToXml());
}

TEST(PaqueteXml, LoQueXmlNoAdmiteSeRechazaAlGuardar)
{
    TDataPacket control;
    control.Fields = {{u"TEX_EROR"_qs, F::ftMemo}};
    // U+0001 is not allowed in XML 1.0, not even as a character reference, so saving must fail and
    // name the field that holds it.
    control.Rows = {{QString(QChar(0x01))}};
    try {
        control.ToXml();
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(u"'TEX_EROR'"_qs)) << e.what();
    }
    TDataPacket nombre;
    // Field names become attribute names in the rows, and an XML name cannot contain a blank.
    nombre.Fields = {{u"MAL NOMBRE"_qs, F::ftInteger}};
    EXPECT_THROW(nombre.ToXml(), EDatabaseError);
}

} // namespace
