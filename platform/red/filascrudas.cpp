/*
 * Writes rows into a byte string and reads them back: per value a kind byte, then nothing for
 * empty and null, one byte for a boolean, eight for a number or date, or a 4-byte length and UTF-8
 * for text. Revisar has to go over received bytes first: it checks them and returns the offset of
 * each row. Leer then moves through the same bytes without being told where they end, and Variante
 * turns what it read into a Variant.
 */
#include "platform/red/filascrudas.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/valorcrudo.h"

#include <bit>
#include <cstring>
#include <limits>

namespace rtl {

namespace {

using Kind = Variant::Kind;
// poner and tomar copy numbers as they lie in memory, without swapping bytes, so the host's order
// is the packet's order.
static_assert(std::endian::native == std::endian::little, "the packets' numbers are little-endian");

template <typename T> void poner(std::string &d, T v)
{
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    d.append(b, sizeof v);
}

// Does not check the length: the caller makes sure that sizeof(T) bytes remain. Values follow each
// other without padding, so p may have any alignment and memcpy is needed.
template <typename T> T tomar(const char *&p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// The length counts bytes, not characters: `ñ` is written as the kind, a 2 in four bytes and its
// two UTF-8 bytes, 7 in all.
void ponerTexto(std::string &d, const char *pBytes, qsizetype n)
{
    if (n > std::numeric_limits<qint32>::max())
        throw EDatabaseError(T("Un texto de %1 bytes no cabe en un paquete").arg(n));
    d.push_back(char(Kind::String));
    poner(d, qint32(n));
    d.append(pBytes, size_t(n));
}

// Integers of every width travel in eight bytes, so a value of kind Byte could carry 300, which
// Variante would cut to 44. Int64 falls to the default, where any value fits.
bool enRango(Kind k, qint64 v)
{
    switch (k) {
    case Kind::Byte: return v >= 0 && v <= 0xFF;
    case Kind::SmallInt: return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max();
    case Kind::Word: return v >= 0 && v <= 0xFFFF;
    case Kind::Integer: return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
    default: return true;
    }
}

} // namespace

void TFilasCrudas::Poner(std::string &d, const TValorCrudo *v, int n)
{
    for (const TValorCrudo *fin = v + n; v != fin; ++v) {
        switch (v->Tipo) {
        case Kind::Empty:
        case Kind::Null: d.push_back(char(v->Tipo)); break;
        case Kind::Boolean:
            d.push_back(char(v->Tipo));
            // Any nonzero number becomes 1, since Revisar refuses a boolean byte above 1.
            d.push_back(char(v->Entero != 0));
            break;
        case Kind::Double:
        case Kind::Date:
            d.push_back(char(v->Tipo));
            poner(d, v->Numero);
            break;
        case Kind::String: ponerTexto(d, v->Texto.data(), v->Texto.size()); break;
        case Kind::Array: throw EDatabaseError(T("Un proveedor no puede devolver un arreglo en una columna"));
        default:
            d.push_back(char(v->Tipo));
            poner(d, v->Entero);
            break;
        }
    }
}

void TFilasCrudas::Poner(std::string &d, const QList<Variant> &pFila)
{
    for (const Variant &v : pFila) {
        TValorCrudo c;
        c.Tipo = v.kind();
        // Declared outside the switch so that the UTF-8 bytes live until Poner has appended them.
        QByteArray texto;
        switch (c.Tipo) {
        case Kind::Boolean: c.Entero = v.toBoolean(); break;
        case Kind::Double: c.Numero = v.toDouble(); break;
        case Kind::Date: c.Numero = v.toDate(); break;
        case Kind::String:
            texto = v.toString().toUtf8();
            c.Texto = texto;
            break;
        case Kind::Empty:
        case Kind::Null:
        // An array passes on only its kind; the Poner called below refuses it.
        case Kind::Array: break;
        default: c.Entero = v.toInt64(); break;
        }
        Poner(d, &c, 1);
    }
}

std::vector<qsizetype> TFilasCrudas::Revisar(QByteArrayView pBytes, qint64 pInFilas, int pInCampos)
{
    const auto malo = [](const QString &pStQue) { return EDatabaseError(T("Paquete de filas mal formado: %1").arg(pStQue)); };
    if (pInFilas <= 0 || pInCampos <= 0)
        throw malo(T("%1 filas de %2 campos").arg(pInFilas).arg(pInCampos));
    // Every value takes at least a byte: more rows than that cannot be in the bytes.
    if (pInFilas > pBytes.size() / pInCampos)
        throw malo(T("%1 filas en %2 bytes").arg(pInFilas).arg(pBytes.size()));
    std::vector<qsizetype> inicios;
    // The check above keeps this reservation within the bytes received, whatever count the packet
    // claims: 10 bytes and 3 fields allow at most 3 rows.
    inicios.reserve(size_t(pInFilas));
    const char *const base = pBytes.data();
    const char *p = base;
    const char *const fin = base + pBytes.size();
    // Compares the bytes left instead of computing p + n, which for a large n would point past the
    // buffer.
    const auto quedan = [&](qsizetype n) {
        if (fin - p < n)
            throw malo(T("termina en medio de un valor"));
    };
    for (qint64 f = 0; f < pInFilas; ++f) {
        inicios.push_back(p - base);
        for (int c = 0; c < pInCampos; ++c) {
            quedan(1);
            const auto k = Kind(quint8(*p++));
            switch (k) {
            case Kind::Empty:
            case Kind::Null: break;
            case Kind::Boolean:
                quedan(1);
                if (quint8(*p) > 1)
                    throw malo(T("un lógico que no es 0 ni 1"));
                ++p;
                break;
            case Kind::Double:
            case Kind::Date:
                quedan(8);
                p += 8;
                break;
            case Kind::String: {
                quedan(4);
                // tomar moves p past the length, so the next check covers the text alone.
                const auto n = tomar<qint32>(p);
                if (n < 0)
                    throw malo(T("un texto de largo negativo"));
                quedan(n);
                p += n;
                break;
            }
            case Kind::Byte:
            case Kind::SmallInt:
            case Kind::Word:
            case Kind::Integer:
            case Kind::Int64:
                quedan(8);
                // tomar also moves p past the eight bytes, so this case needs no step of its own.
                if (!enRango(k, tomar<qint64>(p)))
                    throw malo(T("un entero fuera del rango de su tipo"));
                break;
            default: throw malo(T("tipo de valor %1 desconocido").arg(int(quint8(k))));
            }
        }
    }
    if (p != fin)
        throw malo(T("sobran %1 bytes tras la última fila").arg(fin - p));
    return inicios;
}

void TFilasCrudas::Leer(const char *&p, TValorCrudo &v) { LeerValorCrudo(p, v); }

// The narrowing casts lose nothing for a value that passed Revisar. Text is copied out of the
// packet, so the Variant does not depend on its bytes.
Variant TFilasCrudas::Variante(const TValorCrudo &v)
{
    switch (v.Tipo) {
    case Kind::Empty: return {};
    case Kind::Null: return Variant::Null();
    case Kind::Boolean: return Variant(v.Entero != 0);
    case Kind::Double: return Variant(v.Numero);
    case Kind::Date: return Variant::fromDate(v.Numero);
    case Kind::String: return Variant(QString::fromUtf8(v.Texto));
    case Kind::Byte: return Variant(quint8(v.Entero));
    case Kind::SmallInt: return Variant(qint16(v.Entero));
    case Kind::Word: return Variant(quint16(v.Entero));
    case Kind::Integer: return Variant(qint32(v.Entero));
    default: return Variant(v.Entero);
    }
}

} // namespace rtl
