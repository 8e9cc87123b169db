/*
 * Gives GoogleTest printers for Qt strings, string lists and rtl::Variant, so that failed
 * comparisons show text; each overload stands in its type's namespace, where argument-dependent
 * lookup finds it.
 */
#pragma once

// Readable values in GoogleTest messages.

#include "platform/core/variant.h"

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << '}';
}

namespace rtl {
inline void PrintTo(const Variant &v, std::ostream *os)
{
    *os << Variant::kindName(v.kind()).toStdString();
    if (!v.isClear() && !v.isArray())
        *os << ' ' << v.toString().toStdString();
    if (v.isArray()) {
        *os << " {";
        // Elements print through this same function, so nested arrays come out as nested braces.
        for (const Variant &e : v.toArray()) {
            PrintTo(e, os);
            *os << ' ';
        }
        *os << '}';
    }
}
} // namespace rtl
