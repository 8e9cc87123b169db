#pragma once

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/core/variant.h"
#include "platform/sql/ssqlcursor.h"

#include <QByteArray>

#include <cstring>

namespace rtl {

/// Writes rows into a run of SSqlCursor's spool, as an engine's own read gets them: room for a
/// row (Reservar, at most TamanoTexto plus its bytes for each text, TamanoNumero for any other
/// value), its values one after another, then CerrarFila at their end. SSqlCursor reads them back.
class TEscritorTramo
{
public:
    using Kind = Variant::Kind;
    static constexpr qsizetype TamanoTexto = 1 + qsizetype(sizeof(qint32));
    static constexpr qsizetype TamanoNumero = 1 + 8;

    explicit TEscritorTramo(SSqlCursor::TTramo &pTramo) : m_tramo(pTramo) {}

    char *Reservar(qsizetype n) { return m_tramo.reservar(n); }
    /// n more bytes for the row begun at the last Reservar, `p` being where it has got to.
    char *Ampliar(char *p, qsizetype n)
    {
        const qsizetype hecho = p - m_tramo.m_memoria.constData();
        m_tramo.m_memoria.resize(m_tramo.m_memoria.size() + n);
        return m_tramo.m_memoria.data() + hecho;
    }
    void CerrarFila(const char *fin) { m_tramo.cerrarFila(fin); }
    void Terminar() { m_tramo.terminar(); }

    template<typename T> static void Poner(char *&p, T v)
    {
        std::memcpy(p, &v, sizeof v);
        p += sizeof v;
    }
    static void PonerNulo(char *&p) { *p++ = char(Kind::Null); }
    // A text: its kind, its byte length, then its UTF-8.
    static void PonerTexto(char *&p, const char *utf8, qint32 n)
    {
        *p++ = char(Kind::String);
        Poner(p, n);
        std::memcpy(p, utf8, size_t(n));
        p += n;
    }
    static void PonerReal(char *&p, double d)
    {
        *p++ = char(Kind::Double);
        Poner(p, d);
    }
    static void PonerEntero(char *&p, qint64 i)
    {
        *p++ = char(Kind::Int64);
        Poner(p, i);
    }

    /// Room for a value, `utf8` being its text's bytes.
    static qsizetype Tamano(const Variant &v, const QByteArray &utf8) { return v.isString() ? TamanoTexto + utf8.size() : TamanoNumero; }
    static void PonerValor(char *&p, const Variant &v, const QByteArray &utf8)
    {
        const auto tipo = v.kind();
        switch (tipo) {
        case Kind::Empty:
        case Kind::Null: *p++ = char(tipo); return;
        case Kind::Boolean:
            *p++ = char(tipo);
            *p++ = char(v.toBoolean());
            return;
        case Kind::Double:
        case Kind::Date:
            *p++ = char(tipo);
            Poner(p, v.isDate() ? v.toDate() : v.toDouble());
            return;
        case Kind::String: PonerTexto(p, utf8.constData(), qint32(utf8.size())); return;
        case Kind::Array: throw EDatabaseError(T("Un proveedor no puede devolver un arreglo en una columna"));
        default:
            *p++ = char(tipo);
            Poner(p, v.toInt64());
            return;
        }
    }

private:
    SSqlCursor::TTramo &m_tramo;
};

} // namespace rtl
