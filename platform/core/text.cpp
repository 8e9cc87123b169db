/*
 * Builds new strings from its arguments and leaves those unchanged; the three trims share one test
 * for what counts as blank.
 */
#include "platform/core/text.h"

namespace rtl {

namespace {
bool esBlanco(QChar c) { return c.unicode() <= 0x20; }
}

QString Trim(const QString &s)
{
    qsizetype ini = 0;
    qsizetype fin = s.size();
    while (ini < fin && esBlanco(s[ini]))
        ++ini;
    // The bound is ini, not zero: in a text of blanks only, both indexes meet at the end and mid
    // gives an empty string.
    while (fin > ini && esBlanco(s[fin - 1]))
        --fin;
    return s.mid(ini, fin - ini);
}

QString TrimLeft(const QString &s)
{
    qsizetype ini = 0;
    while (ini < s.size() && esBlanco(s[ini]))
        ++ini;
    return s.mid(ini);
}

QString TrimRight(const QString &s)
{
    qsizetype fin = s.size();
    while (fin > 0 && esBlanco(s[fin - 1]))
        --fin;
    return s.left(fin);
}

QString UpperCase(const QString &s) { return s.toUpper(); }

QString JoinLines(const QStringList &lines)
{
    QString r;
    for (const QString &l : lines)
        r += l + u'\n';
    return r;
}

QString CodigoUnicode(char32_t c) { return QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar(u'0')).toUpper(); }

} // namespace rtl
