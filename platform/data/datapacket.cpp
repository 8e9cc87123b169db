/*
 * Turns XML data packets into fields and rows and back. Reading goes through Lector, which walks
 * the document forward once: the field list comes first, and its types then decide how each row
 * attribute is read. Writing follows the same order and takes each value's text form from its
 * field's type. Two pairs of helpers must stay in step, nombreTipo with leerTipo and textoValor
 * with leerValor, since what one writes the other has to read. Failures raise EDatabaseError, with
 * line and column when they arise inside the XML.
 */
#include "platform/data/datapacket.h"

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

#include <QDateTime>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace rtl {

namespace {

QString nombreTipo(TFieldType t, QString &subtipo)
{
    // The output is cleared first so that a type without a subtype never keeps the caller's
    // earlier value.
    subtipo.clear();
    switch (t) {
    case TFieldType::ftFixedChar: subtipo = QStringLiteral("FixedChar"); return QStringLiteral("string");
    case TFieldType::ftSmallint: return QStringLiteral("i2");
    case TFieldType::ftInteger: return QStringLiteral("i4");
    case TFieldType::ftLargeint: return QStringLiteral("i8");
    case TFieldType::ftFloat: return QStringLiteral("r8");
    case TFieldType::ftDate: return QStringLiteral("date");
    case TFieldType::ftDateTime: return QStringLiteral("dateTime");
    case TFieldType::ftBoolean: return QStringLiteral("boolean");
    case TFieldType::ftMemo: subtipo = QStringLiteral("Text"); return QStringLiteral("bin.hex");
    case TFieldType::ftBlob: subtipo = QStringLiteral("Binary"); return QStringLiteral("bin.hex");
    default: return QStringLiteral("string");
    }
}

// Accepts more type names than nombreTipo writes, so a packet read with "r4" is written back with
// "r8". Unsigned types go to a wider field where needed: ui1 fits ftSmallint, but ui2 reaches
// 65535 and takes ftInteger. An unknown name returns false and leaves t untouched.
bool leerTipo(const QString &fieldtype, const QString &subtipo, TFieldType &t)
{
    const QString f = fieldtype.toLower();
    const QString s = subtipo.toLower();
    if (f == u"string" || f == u"string.uni")
        t = s == u"fixedchar" || s == u"fixedwidechar" ? TFieldType::ftFixedChar : TFieldType::ftString;
    else if (f == u"i1" || f == u"ui1" || f == u"i2")
        t = TFieldType::ftSmallint;
    else if (f == u"ui2" || f == u"i4" || f == u"ui4")
        t = TFieldType::ftInteger;
    else if (f == u"i8")
        t = TFieldType::ftLargeint;
    else if (f == u"r8" || f == u"r4" || f == u"fixed" || f == u"fixedfmt")
        t = TFieldType::ftFloat;
    else if (f == u"date")
        t = TFieldType::ftDate;
    else if (f == u"datetime" || f == u"sqldatetime")
        t = TFieldType::ftDateTime;
    else if (f == u"boolean")
        t = TFieldType::ftBoolean;
    else if (f == u"bin.hex")
        t = s == u"text" || s == u"widetext" ? TFieldType::ftMemo : TFieldType::ftBlob;
    else
        return false;
    return true;
}

// Expects a value that is neither empty nor null: ToXml leaves those out first, because a null
// would raise in the conversions and an empty one would be written as 0 or "".
QString textoValor(const TFieldDef &f, const Variant &v)
{
    switch (f.DataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: return QString::number(v.toInt64());
    // Shortest form that reads back as the same double, with "." whatever the locale: 0.1 is
    // written "0.1".
    case TFieldType::ftFloat: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case TFieldType::ftDate: return ToQDate(v.toDate()).toString(QStringLiteral("yyyyMMdd"));
    case TFieldType::ftDateTime: return ToQDateTime(v.toDate()).toString(QStringLiteral("yyyyMMddTHH:mm:sszzz"));
    case TFieldType::ftBoolean: return v.toBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // A blob is kept as text with one character per byte, so Latin-1 gives the bytes back before
    // base64; leerValor undoes both steps in reverse order.
    case TFieldType::ftBlob: return QString::fromLatin1(v.toString().toLatin1().toBase64());
    default: return v.toString();
    }
}

// Sets r even on some failures, so r counts only when the result is true; FromXml throws
// otherwise.
bool leerValor(const TFieldDef &f, const QString &s, Variant &r)
{
    bool ok = true;
    switch (f.DataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        // Text that does not parse gives 0, which passes both range checks and is then refused
        // through ok. A 40000 in an ftSmallint field is refused by range, before the narrowing
        // cast could change it.
        const qint64 v = s.toLongLong(&ok);
        if (f.DataType == TFieldType::ftSmallint && (v < -32768 || v > 32767))
            return false;
        if (f.DataType == TFieldType::ftInteger && (v < -2147483648LL || v > 2147483647LL))
            return false;
        r = f.DataType == TFieldType::ftSmallint  ? Variant(qint16(v))
            : f.DataType == TFieldType::ftInteger ? Variant(qint32(v))
                                                  : Variant(v);
        return ok;
    }
    case TFieldType::ftFloat: r = s.toDouble(&ok); return ok;
    case TFieldType::ftDate: {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
        r = Variant::fromDate(FromQDate(d));
        return d.isValid();
    }
    case TFieldType::ftDateTime: {
        // Three forms are tried in turn: with milliseconds right after the seconds ("10:20:30250"
        // is 30 s and 250 ms), without them, and eight characters of date alone, taken as
        // midnight.
        QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyyMMddTHH:mm:sszzz"));
        if (!dt.isValid())
            dt = QDateTime::fromString(s, QStringLiteral("yyyyMMddTHH:mm:ss"));
        if (!dt.isValid() && s.size() == 8)
            dt = QDateTime(QDate::fromString(s, QStringLiteral("yyyyMMdd")), QTime(0, 0));
        r = Variant::fromDate(FromQDateTime(dt));
        return dt.isValid();
    }
    case TFieldType::ftBoolean: {
        const QString b = s.toUpper();
        r = b == u"TRUE";
        return b == u"TRUE" || b == u"FALSE";
    }
    case TFieldType::ftBlob: {
        // With this option a foreign character fails the whole value; the default decoding would
        // skip it and return different bytes.
        const auto d = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        r = QString::fromLatin1(*d);
        return bool(d);
    }
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
        // Size zero or less means no limit. Longer text is shortened, not refused: with Size 3,
        // "ab" followed by U+1F600 has a high surrogate at index 2, so n is 2 and "ab" is left.
        if (f.Size <= 0 || s.size() <= f.Size) {
            r = s;
            return true;
        }
        // A character of two UTF-16 units that does not fit whole is left out, not cut in half.
        const qsizetype n = s.at(f.Size - 1).isHighSurrogate() ? f.Size - 1 : f.Size;
        r = s.left(n);
        return true;
    }
    default: r = s; return true;
    }
}

bool representable(const QString &s)
{
    // XML 1.0 has no way to write these characters, not even as references, so they must be caught
    // before they reach the writer.
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// Field names become attribute names in ROW, so they must be valid there. A colon is refused
// because it would be read as a namespace prefix; blanks are refused too.
bool nombreXml(const QString &s)
{
    if (s.isEmpty() || !(s.at(0).isLetter() || s.at(0) == u'_'))
        return false;
    for (const QChar c : s)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            return false;
    return true;
}

// Forward-only cursor over the document that adds the position to its errors. FromXml uses the
// same m_r directly, so both share one reading position.
class Lector
{
public:
    explicit Lector(const QString &xml) : m_r(xml) {}

    [[noreturn]] void error(const QString &que) const
    {
        throw EDatabaseError(T("Paquete de datos XML no válido (línea %1, columna %2): %3")
                                 .arg(m_r.lineNumber())
                                 .arg(m_r.columnNumber())
                                 .arg(que));
    }

    // Next start element inside the current one; false at its end.
    bool siguienteHijo()
    {
        // Text and comments between elements are passed over. The caller must have consumed the
        // previous child to its end, by saltar or by its own loop, or that child's end tag would
        // be taken for the end of the parent.
        while (!m_r.atEnd()) {
            const auto t = m_r.readNext();
            if (t == QXmlStreamReader::StartElement)
                return true;
            if (t == QXmlStreamReader::EndElement)
                return false;
        }
        // The parser's own error is reported first, as it says more than the general message
        // below.
        revisar();
        error(T("el documento termina antes de tiempo"));
    }

    void revisar() const
    {
        if (m_r.hasError())
            error(m_r.errorString());
    }

    // Moves to the matching end tag, nested elements included, which is where siguienteHijo has to
    // start from.
    void saltar() { m_r.skipCurrentElement(); }

    QXmlStreamReader m_r;
};

} // namespace

TDataPacket TDataPacket::FromXml(const QString &xml)
{
    if (Trim(xml).isEmpty())
        throw EDatabaseError(T("Paquete de datos XML no válido: está vacío"));
    TDataPacket p;
    Lector l(xml);
    QXmlStreamReader &r = l.m_r;
    if (!r.readNextStartElement()) {
        l.revisar();
        l.error(T("no hay elemento DATAPACKET"));
    }
    if (r.name() != u"DATAPACKET")
        l.error(T("se esperaba el elemento DATAPACKET y se encontró %1").arg(r.name().toString()));
    // Set when FIELDS is met, even if it holds no field. It makes sure that the list comes once,
    // before any row, and is not missing at the end.
    bool hayCampos = false;
    while (l.siguienteHijo()) {
        if (r.name() == u"METADATA") {
            while (l.siguienteHijo()) {
                // PARAMS and other children of METADATA are ignored whole.
                if (r.name() != u"FIELDS") {
                    l.saltar();
                    continue;
                }
                // Rows already read have one value per field of the first list.
                if (hayCampos)
                    l.error(T("METADATA/FIELDS aparece más de una vez"));
                hayCampos = true;
                while (l.siguienteHijo()) {
                    if (r.name() != u"FIELD")
                        l.error(T("se esperaba FIELD dentro de FIELDS y se encontró %1").arg(r.name().toString()));
                    const auto a = r.attributes();
                    TFieldDef f;
                    f.Name = a.value(QStringLiteral("attrname")).toString();
                    if (f.Name.isEmpty())
                        l.error(T("un FIELD no tiene attrname"));
                    // Letter case is ignored because rows look up their fields that way; with both
                    // "Id" and "ID" an attribute would match the first one only.
                    for (const TFieldDef &otro : p.Fields)
                        if (otro.Name.compare(f.Name, Qt::CaseInsensitive) == 0)
                            l.error(T("el campo '%1' está repetido").arg(f.Name));
                    const QString tipo = a.value(QStringLiteral("fieldtype")).toString();
                    if (!leerTipo(tipo, a.value(QStringLiteral("SUBTYPE")).toString(), f.DataType))
                        l.error(T("tipo '%1' desconocido en el campo '%2'").arg(tipo, f.Name));
                    if (a.hasAttribute(QStringLiteral("WIDTH"))) {
                        bool ok = false;
                        f.Size = a.value(QStringLiteral("WIDTH")).toInt(&ok);
                        if (!ok || f.Size < 0)
                            l.error(T("WIDTH '%1' no válido en el campo '%2'").arg(a.value(QStringLiteral("WIDTH")).toString(), f.Name));
                    }
                    // WIDTH is checked for every type but kept just for text, the only types that
                    // leerValor shortens.
                    if (f.DataType != TFieldType::ftString && f.DataType != TFieldType::ftFixedChar)
                        f.Size = 0;
                    f.Required = a.value(QStringLiteral("required")).compare(u"true", Qt::CaseInsensitive) == 0;
                    p.Fields << f;
                    l.saltar();
                }
            }
        } else if (r.name() == u"ROWDATA") {
            if (!hayCampos)
                l.error(T("ROWDATA antes de METADATA/FIELDS"));
            while (l.siguienteHijo()) {
                if (r.name() != u"ROW")
                    l.error(T("se esperaba ROW dentro de ROWDATA y se encontró %1").arg(r.name().toString()));
                // Starting from nulls makes an absent attribute a null value and gives each row
                // one value per field.
                QList<Variant> fila(p.Fields.size(), Variant::Null());
                for (const QXmlStreamAttribute &at : r.attributes()) {
                    const QString nombre = at.name().toString();
                    // RowState belongs to the row itself, so it is skipped before the lookup,
                    // which would refuse it as an unknown field.
                    if (nombre == u"RowState")
                        continue;
                    int k = -1; // names are unique whatever their case
                    for (int i = 0; i < p.Fields.size() && k < 0; ++i)
                        if (p.Fields[i].Name.compare(nombre, Qt::CaseInsensitive) == 0)
                            k = i;
                    if (k < 0)
                        l.error(T("el atributo '%1' de ROW no es un campo del paquete").arg(nombre));
                    const QString valor = at.value().toString();
                    // An attribute that is present but empty is not null: a text field takes "",
                    // while a numeric one fails here.
                    if (!leerValor(p.Fields[k], valor, fila[k]))
                        l.error(T("valor '%1' no válido para el campo '%2' (%3)")
                                    .arg(valor, p.Fields[k].Name, FieldTypeName(p.Fields[k].DataType)));
                }
                p.Rows << fila;
                l.saltar();
            }
        } else {
            l.saltar();
        }
    }
    // Reads on past the root element so that malformed content after it is also reported instead
    // of being ignored.
    while (!r.atEnd())
        r.readNext();
    l.revisar();
    if (!hayCampos)
        l.error(T("falta METADATA/FIELDS"));
    return p;
}

// The text is built in memory, so a name or value that raises midway leaves the caller without a
// partial packet.
QString TDataPacket::ToXml() const
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (int k = 0; k < Fields.size(); ++k) {
        const TFieldDef &f = Fields[k];
        if (!nombreXml(f.Name))
            throw EDatabaseError(T("El nombre de campo '%1' no se puede escribir en un paquete XML").arg(f.Name));
        QString subtipo;
        const QString tipo = nombreTipo(f.DataType, subtipo);
        // An empty element needs no end call: the attributes that follow belong to it until the
        // next element is written. The writeEndElement calls below therefore close only FIELDS,
        // METADATA, ROWDATA and DATAPACKET, in that order.
        w.writeEmptyElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), f.Name);
        w.writeAttribute(QStringLiteral("fieldtype"), tipo);
        if (f.Required)
            w.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
        if (!subtipo.isEmpty())
            w.writeAttribute(QStringLiteral("SUBTYPE"), subtipo);
        if (tipo == u"string") {
            // Without a declared size the longest value sets the width, at least 1: "ab" and
            // "abcde" give 5. A smaller width would make leerValor cut the text when the packet is
            // read back.
            qsizetype ancho = f.Size;
            if (ancho <= 0) {
                ancho = 1;
                for (const QList<Variant> &fila : Rows)
                    if (!fila.value(k).isClear())
                        ancho = std::max(ancho, fila.value(k).toString().size());
            }
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(ancho));
        }
    }
    w.writeEndElement();
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("ROWDATA"));
    for (const QList<Variant> &fila : Rows) {
        w.writeEmptyElement(QStringLiteral("ROW"));
        for (int k = 0; k < Fields.size(); ++k) {
            // value(k) gives an empty variant when the row is shorter than the field list, so
            // missing values are left out like nulls. Empty and null alike come back from FromXml
            // as null.
            const Variant v = fila.value(k);
            if (v.isClear())
                continue;
            const QString texto = textoValor(Fields[k], v);
            // The check is on the encoded text: a blob passes whatever its bytes, being base64 by
            // now, while a memo is written as it stands and may be refused.
            if (!representable(texto))
                throw EDatabaseError(T("El valor del campo '%1' tiene caracteres de control que un paquete XML no admite")
                                         .arg(Fields[k].Name));
            w.writeAttribute(Fields[k].Name, texto);
        }
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

} // namespace rtl
