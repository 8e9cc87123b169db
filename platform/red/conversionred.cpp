/*
 * Turns Variant values, parameters, field definitions and rows into protobuf messages and back,
 * with a Codificar and a Decodificar for each. Parameters and rows pass their values through the
 * Variant pair, so its rules on types and nesting hold for them too. Encoding takes what it is
 * given; decoding checks a number before narrowing it or casting it to an enum, and throws
 * EDatabaseError if it does not fit. No state is kept between calls.
 */
#include "platform/red/conversionred.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

#include "cnmpncor.pb.h"

#include <limits>

namespace rtl {

namespace {

QString texto(const std::string &s) { return QString::fromStdString(s); }
std::string utf8(const QString &s) { return s.toStdString(); }

// Takes ftUnknown to ftBoolean as one unbroken range. A type numbered outside these two ends is
// refused here until the bounds move.
TFieldType tipo(qint32 pInTipo)
{
    if (pInTipo < int(TFieldType::ftUnknown) || pInTipo > int(TFieldType::ftBoolean))
        throw EDatabaseError(T("Tipo de dato %1 desconocido en el mensaje").arg(pInTipo));
    return TFieldType(pInTipo);
}

// Protobuf has no 8- or 16-bit numbers, so these arrive in wider ones. Without the check, 300 read
// as a byte would wrap to 44.
template <class TEntero>
TEntero enRango(qint64 v, const char16_t *pStTipo)
{
    if (v < qint64(std::numeric_limits<TEntero>::min()) || v > qint64(std::numeric_limits<TEntero>::max()))
        throw EDatabaseError(T("El valor %1 no cabe en un %2").arg(v).arg(QString::fromUtf16(pStTipo)));
    return TEntero(v);
}

} // namespace

void TConversionRed::Codificar(const Variant &v, cnmpncor::Valor &d)
{
    switch (v.kind()) {
    // For empty and null, what counts is which member is set; decodificar does not look at the
    // boolean stored in it.
    case Variant::Kind::Empty: d.set_vacio(true); break;
    case Variant::Kind::Null: d.set_nulo(true); break;
    case Variant::Kind::Boolean: d.set_booleano(v.toBoolean()); break;
    case Variant::Kind::Byte: d.set_byte(quint32(v.toInt64())); break;
    case Variant::Kind::SmallInt: d.set_smallint(qint32(v.toInt64())); break;
    case Variant::Kind::Word: d.set_word(quint32(v.toInt64())); break;
    case Variant::Kind::Integer: d.set_entero(qint32(v.toInt64())); break;
    case Variant::Kind::Int64: d.set_int64(v.toInt64()); break;
    case Variant::Kind::Double: d.set_doble(v.toDouble()); break;
    case Variant::Kind::Date: d.set_fecha(v.toDate()); break;
    case Variant::Kind::String: d.set_texto(utf8(*v.textIf())); break;
    case Variant::Kind::Array: {
        // mutable_arreglo selects the member even when the loop adds nothing, so an empty array
        // comes back as an empty array and not as a value without a type.
        cnmpncor::Arreglo *a = d.mutable_arreglo();
        for (const Variant &e : v.toArray())
            Codificar(e, *a->add_valores());
        break;
    }
    }
}

Variant TConversionRed::Decodificar(const cnmpncor::Valor &pValor) { return decodificar(pValor, 0); }

Variant TConversionRed::decodificar(const cnmpncor::Valor &p, int pInProfundidad)
{
    using V = cnmpncor::Valor;
    switch (p.v_case()) {
    case V::kVacio: return Variant();
    case V::kNulo: return Variant::Null();
    case V::kBooleano: return Variant(p.booleano());
    case V::kByte: return Variant(enRango<quint8>(p.byte(), u"byte"));
    case V::kSmallint: return Variant(enRango<qint16>(p.smallint(), u"entero de 16 bits"));
    case V::kWord: return Variant(enRango<quint16>(p.word(), u"entero de 16 bits sin signo"));
    case V::kEntero: return Variant(qint32(p.entero()));
    case V::kInt64: return Variant(qint64(p.int64()));
    case V::kDoble: return Variant(p.doble());
    case V::kFecha: return Variant::fromDate(p.fecha());
    case V::kTexto: return Variant(texto(p.texto()));
    case V::kArreglo: {
        // The outermost array is at depth 0, so eight nested arrays pass and the ninth, at depth
        // 8, throws. This bounds the recursion that a message can cause.
        if (pInProfundidad >= ProfundidadMaxima)
            throw EDatabaseError(T("Un arreglo del mensaje anida más de %1 niveles").arg(ProfundidadMaxima));
        QList<Variant> r;
        r.reserve(p.arreglo().valores_size());
        for (const V &e : p.arreglo().valores())
            r << decodificar(e, pInProfundidad + 1);
        return Variant(r);
    }
    case V::V_NOT_SET: break;
    }
    throw EDatabaseError(T("Un valor del mensaje no tiene tipo"));
}

void TConversionRed::Codificar(const TParam &p, cnmpncor::Parametro &d)
{
    d.set_nombre(utf8(p.Name()));
    d.set_tipo(int(p.DataType()));
    d.set_direccion(int(p.ParamType()));
    // mutable_valor creates the inner message even for a null, which is why the decoder can treat
    // a missing one as an error.
    Codificar(p.Value(), *d.mutable_valor());
}

TParam TConversionRed::Decodificar(const cnmpncor::Parametro &p)
{
    const QString nombre = texto(p.nombre());
    // Trim serves only the test; the parameter keeps its name as it came.
    if (Trim(nombre).isEmpty())
        throw EDatabaseError(T("Un parámetro del mensaje no tiene nombre"));
    if (p.direccion() < int(TParamType::ptUnknown) || p.direccion() > int(TParamType::ptResult))
        throw EDatabaseError(T("El parámetro %1 tiene una dirección desconocida (%2)").arg(nombre).arg(p.direccion()));
    if (!p.has_valor())
        throw EDatabaseError(T("El parámetro %1 llega sin valor").arg(nombre));
    TParam r(nombre, tipo(p.tipo()), TParamType(p.direccion()));
    try {
        r.SetValue(Decodificar(p.valor()));
    } catch (EDatabaseError &e) {
        // The error is caught by reference, so the rethrow carries the text with the parameter's
        // name in front.
        e.setMessage(T("Parámetro %1: %2").arg(nombre, e.message()));
        throw;
    }
    return r;
}

void TConversionRed::agregar(TParams &pParams, const TParam &pParam)
{
    // The search has to come before Add, or it would find the parameter just added.
    if (pParams.FindParam(pParam.Name()))
        throw EDatabaseError(T("El parámetro %1 llega más de una vez").arg(pParam.Name()));
    pParams.Add(pParam);
}

void TConversionRed::Codificar(const TFieldDef &c, cnmpncor::Campo &d)
{
    d.set_nombre(utf8(c.Name));
    d.set_tipo(int(c.DataType));
    d.set_tamano(c.Size);
    d.set_requerido(c.Required);
    d.set_etiqueta(utf8(c.DisplayLabel));
}

TFieldDef TConversionRed::Decodificar(const cnmpncor::Campo &c)
{
    if (c.tamano() < 0)
        throw EDatabaseError(T("El campo %1 tiene un tamaño negativo").arg(texto(c.nombre())));
    return TFieldDef(texto(c.nombre()), tipo(c.tipo()), c.tamano(), c.requerido(), texto(c.etiqueta()));
}

void TConversionRed::Codificar(const QList<Variant> &pFila, cnmpncor::Fila &d)
{
    d.mutable_valores()->Reserve(int(pFila.size()));
    for (const Variant &v : pFila)
        Codificar(v, *d.add_valores());
}

// A row message does not say how many fields it should have, so any count passes here;
// TCursorRemoto compares it with the fields of the header.
QList<Variant> TConversionRed::Decodificar(const cnmpncor::Fila &f)
{
    QList<Variant> r;
    r.reserve(f.valores_size());
    for (const cnmpncor::Valor &v : f.valores())
        r << Decodificar(v);
    return r;
}

} // namespace rtl
