/*
 * Text helpers: trimming, joining, upper case, copying ASCII bytes into a reused string, and
 * making code points visible in messages. They keep no state between calls.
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

bool AsignarAscii(QString &destino, QByteArrayView bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    // Gathers the bits of all bytes, so a single test afterwards tells whether one was 0x80 or
    // more, before destino changes.
    unsigned char todos = 0;
    for (qsizetype i = 0; i < n; ++i)
        todos |= b[i];
    if (todos >= 0x80)
        return false;
    // Equal text is left alone: constData does not detach, so a string that shares its storage
    // goes on sharing it.
    if (destino.size() == n) {
        const QChar *d = destino.constData();
        qsizetype i = 0;
        while (i < n && d[i].unicode() == b[i])
            ++i;
        if (i == n)
            return true;
    }
    destino.resize(n);
    char16_t *d = reinterpret_cast<char16_t *>(destino.data());
    for (qsizetype i = 0; i < n; ++i)
        d[i] = b[i];
    return true;
}

QString CodigoUnicode(char32_t c) { return QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar(u'0')).toUpper(); }

QString Escapado(const QString &pStTexto, bool pBoCampo)
{
    QString r;
    r.reserve(pStTexto.size());
    // Goes by code point, so a surrogate pair is tested and written as one character.
    for (const char32_t c : pStTexto.toUcs4()) {
        const bool simple = (c > 0x20 && c < 0x7F && c != u'\\') || (!pBoCampo && (c == u' ' || c == u'\\'));
        if (simple || (c >= 0xA0 && QChar::isPrint(c) && c != 0x2028 && c != 0x2029))
            r += QString::fromUcs4(&c, 1);
        else if (c < 0x100)
            r += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QChar(u'0'));
        else
            r += QStringLiteral("\\u{%1}").arg(uint(c), 0, 16);
    }
    return r;
}

} // namespace rtl
