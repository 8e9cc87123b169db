/*
 * Converts values to a field's type on the way into a record, and to the type the caller asks for
 * on the way out. A TField holds no value, only its definition and an index into the dataset's
 * rows. Typed getters pass through leer, which reads TDataSet::valorCampo and rewords conversion
 * errors. Setters meet in SetAsVariant, which runs Convert and hands the result to asignarCampo.
 * ConvertInPlace spares values that already fit.
 */
#include "platform/data/field.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/dataset.h"

#include <limits>
#include <optional>

namespace rtl {

namespace {

// A fixed-width text loses its trailing blanks; a sized text is cut to its size.
void ajustarTexto(const TFieldDef &def, QString &s)
{
    // n is the length to keep. Blanks go before the size is applied, so "AB   " with size 3 is
    // simply "AB". With size 3, "ab" followed by a two-unit character has four units; the unit at
    // index 2 is a high surrogate, so only "ab" stays.
    qsizetype n = s.size();
    if (def.DataType == TFieldType::ftFixedChar)
        while (n > 0 && s.at(n - 1) == u' ')
            --n;
    // A character of two units that does not fit whole is left out, not split.
    if (def.Size > 0 && n > def.Size)
        n = s.at(def.Size - 1).isHighSurrogate() ? def.Size - 1 : def.Size;
    if (n < s.size())
        s.truncate(n);
}

// Describes a value for an error message. Converting it to text may itself raise, and then the
// name of its kind has to do, so that the original error is still reported.
QString descripcion(const Variant &v)
{
    if (v.isString())
        return T("'%1'").arg(v.toString());
    try {
        return T("%1 (%2)").arg(v.toString(), Variant::kindName(v.kind()));
    } catch (const Exception &) {
        return Variant::kindName(v.kind());
    }
}

// The kind of variant that a field of the type holds as it is, when there is one.
std::optional<Variant::Kind> clasePropia(TFieldType tipo)
{
    using K = Variant::Kind;
    // Types under default go through Convert even when the kind matches: sized text may need
    // cutting and ftDate must lose its time.
    switch (tipo) {
    case TFieldType::ftMemo:
    case TFieldType::ftBlob: return K::String;
    case TFieldType::ftSmallint: return K::SmallInt;
    case TFieldType::ftInteger: return K::Integer;
    case TFieldType::ftLargeint: return K::Int64;
    case TFieldType::ftFloat: return K::Double;
    case TFieldType::ftDateTime: return K::Date;
    case TFieldType::ftBoolean: return K::Boolean;
    default: return std::nullopt;
    }
}

} // namespace

TField::TField(TDataSet &dataSet, TFieldDef def, int index) : m_dataSet(&dataSet), m_def(std::move(def)), m_index(index) {}

QString TField::DisplayLabel() const { return m_def.DisplayLabel.isEmpty() ? m_def.Name : m_def.DisplayLabel; }

Variant TField::Convert(const TFieldDef &def, const Variant &value)
{
    if (value.isClear())
        return Variant::Null();
    // A failed cast and a value out of range both end at the throw below, which names the field.
    // Other exceptions pass through unchanged.
    try {
        switch (def.DataType) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar: {
            QString s = value.toString();
            ajustarTexto(def, s);
            return s;
        }
        case TFieldType::ftMemo:
        case TFieldType::ftBlob: return value.toString();
        case TFieldType::ftSmallint: {
            const qint32 v = value.toInteger();
            // The range is tested on 32 bits before narrowing, so 40000 raises instead of wrapping
            // to a negative number.
            if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
                break;
            return qint16(v);
        }
        case TFieldType::ftInteger: return value.toInteger();
        case TFieldType::ftLargeint: return value.toInt64();
        case TFieldType::ftFloat: return value.toDouble();
        case TFieldType::ftDate: return Variant::fromDate(DateOf(value.toDate()));
        case TFieldType::ftDateTime: return Variant::fromDate(value.toDate());
        case TFieldType::ftBoolean: return value.toBoolean();
        case TFieldType::ftUnknown: return value;
        }
    } catch (const EVariantTypeCastError &) {
    } catch (const EConvertError &) {
    }
    throw EConvertError(T("Valor no válido para el campo '%1' (%2): %3")
                            .arg(def.Name, FieldTypeName(def.DataType), descripcion(value)));
}

void TField::ConvertInPlace(const TFieldDef &def, Variant &value)
{
    // Text is trimmed inside the variant, without building a new one.
    if (QString *s = value.textIf(); s && (def.DataType == TFieldType::ftString || def.DataType == TFieldType::ftFixedChar)) {
        ajustarTexto(def, *s);
        return;
    }
    if (const auto propia = clasePropia(def.DataType); propia && value.kind() == *propia)
        return;
    // If Convert raises, the assignment does not happen and the value stays as it was.
    value = Convert(def, value);
}

// Runs a conversion on the current value and turns either kind of failure into an EConvertError
// with the value and the field name. The return type is deduced, so this definition must stand
// before the getters that use it.
template <typename F>
auto TField::leer(F &&conversion) const
{
    const Variant &v = m_dataSet->valorCampo(m_index);
    try {
        return conversion(v);
    } catch (const EVariantTypeCastError &) {
        throw EConvertError(T("El valor %1 del campo '%2' no se puede convertir").arg(descripcion(v), m_def.Name));
    } catch (const EConvertError &) {
        throw EConvertError(T("El valor %1 del campo '%2' no se puede convertir").arg(descripcion(v), m_def.Name));
    }
}

bool TField::IsNull() const { return m_dataSet->valorCampo(m_index).isClear(); }

Variant TField::AsVariant() const
{
    const Variant &v = m_dataSet->valorCampo(m_index);
    // Every clear value comes out as null. The result is a copy, so it outlives a move of the
    // cursor.
    return v.isClear() ? Variant::Null() : v;
}

QString TField::AsString() const
{
    return leer([](const Variant &v) { return v.isClear() ? QString() : v.toString(); });
}

qint32 TField::AsInteger() const
{
    return leer([](const Variant &v) { return v.isClear() ? 0 : v.toInteger(); });
}

qint64 TField::AsLargeInt() const
{
    return leer([](const Variant &v) { return v.isClear() ? qint64(0) : v.toInt64(); });
}

double TField::AsFloat() const
{
    return leer([](const Variant &v) { return v.isClear() ? 0.0 : v.toDouble(); });
}

TDateTime TField::AsDateTime() const
{
    return leer([](const Variant &v) { return v.isClear() ? TDateTime(0) : v.toDate(); });
}

bool TField::AsBoolean() const
{
    return leer([](const Variant &v) { return v.isClear() ? false : v.toBoolean(); });
}

// Latin-1 maps U+0000 to U+00FF one to one onto bytes, so bytes stored by SetAsBytes come back
// unchanged.
QByteArray TField::AsBytes() const { return AsString().toLatin1(); }

// Conversion comes first, so a bad value raises EConvertError even when the dataset is not in
// editing; asignarCampo then checks the state and the read-only flag.
void TField::SetAsVariant(const Variant &value) { m_dataSet->asignarCampo(*this, Convert(m_def, value)); }
void TField::SetAsString(const QString &value) { SetAsVariant(value); }
void TField::SetAsInteger(qint32 value) { SetAsVariant(value); }
void TField::SetAsLargeInt(qint64 value) { SetAsVariant(value); }
void TField::SetAsFloat(double value) { SetAsVariant(value); }
void TField::SetAsDateTime(TDateTime value) { SetAsVariant(Variant::fromDate(value)); }
void TField::SetAsBoolean(bool value) { SetAsVariant(value); }
void TField::SetAsBytes(const QByteArray &value) { SetAsVariant(QString::fromLatin1(value)); }
// Null takes the same path as any value, so clearing also needs edit or insert state and a field
// that is not read-only.
void TField::Clear() { SetAsVariant(Variant::Null()); }

} // namespace rtl
