#pragma once

#include "platform/data/iprovidercursor.h"

#include <cstring>

namespace rtl {

/// One value in the compact form that a cursor's spool keeps and the network's packets carry: a
/// byte of kind, then nothing for Empty and Null, one byte for Boolean, 8 bytes for Double and Date
/// (a double) and for the integer kinds (an int64), and for String a 4-byte length and its UTF-8.
/// Reads the value at `p` into `v` and moves `p` past it; the bytes must have been checked.
inline void LeerValorCrudo(const char *&p, TValorCrudo &v)
{
    const auto tomar = [&p](auto &x) {
        std::memcpy(&x, p, sizeof x);
        p += sizeof x;
    };
    v.Tipo = Variant::Kind(*p++);
    switch (v.Tipo) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null: return;
    case Variant::Kind::Boolean: v.Entero = *p++ != 0; return;
    case Variant::Kind::Double:
    case Variant::Kind::Date: tomar(v.Numero); return;
    case Variant::Kind::String: {
        qint32 n = 0;
        tomar(n);
        v.Texto = QByteArrayView(p, n);
        p += n;
        return;
    }
    default:
        tomar(v.Entero);
        v.Numero = double(v.Entero);
        return;
    }
}

} // namespace rtl
