#include "platform/core/codepage.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace rtl {

namespace {

// Windows-1252 bytes 0x80-0x9F; 0 marks the five unassigned bytes.
constexpr std::array<char16_t, 32> Alto1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Byte of every UTF-16 code unit in Windows-1252, -1 where it has none.
const std::array<qint16, 0x10000> &tabla1252()
{
    static const auto tabla = [] {
        std::array<qint16, 0x10000> t;
        t.fill(-1);
        for (int c = 0; c < 0x100; ++c)
            if (c < 0x80 || c >= 0xA0)
                t[size_t(c)] = qint16(c);
        for (size_t i = 0; i < Alto1252.size(); ++i)
            if (Alto1252[i] != 0)
                t[Alto1252[i]] = qint16(0x80 + i);
        return t;
    }();
    return tabla;
}

// Copies the leading ASCII code units of `c` to `p` as bytes; returns how many.
qsizetype narrowAscii(const char16_t *c, char *p, qsizetype n)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i noAscii = _mm_set1_epi16(qint16(0xFF80));
    const __m128i cero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + i + 8));
        const __m128i altos = _mm_and_si128(_mm_or_si128(a, b), noAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(altos, cero)) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n && c[i] < 0x80; ++i)
        p[i] = char(c[i]);
    return i;
}

bool es1252(const QString &nombre)
{
    const QString n = nombre.toLower().remove(u'-').remove(u'_');
    return n == u"windows1252" || n == u"cp1252";
}

} // namespace

TCodePage::TCodePage(const QString &name) : m_nombre(name), m_1252(es1252(name))
{
    if (!m_1252 && !QStringEncoder(name.toLatin1().constData()).isValid())
        throw EConvertError(T("Página de códigos desconocida: %1").arg(name));
}

bool TCodePage::encode(QStringView text, QByteArray &out, qsizetype *badPos) const
{
    if (m_1252) {
        const qsizetype base = out.size();
        out.resize(base + text.size());
        char *p = out.data() + base;
        const char16_t *c = text.utf16();
        const qsizetype n = text.size();
        // Most lines are plain ASCII and take only the fast narrowing.
        const auto &tabla = tabla1252();
        for (qsizetype i = narrowAscii(c, p, n); i < n; ++i) {
            const int b = tabla[c[i]];
            if (b < 0) {
                out.resize(base);
                if (badPos)
                    *badPos = i;
                return false;
            }
            p[i] = char(b);
        }
        return true;
    }
    // Other code pages: encode character by character so the first failure is known.
    QStringEncoder enc(m_nombre.toLatin1().constData(), QStringConverter::Flag::Stateless);
    const qsizetype base = out.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray b = enc.encode(text.mid(i, n));
        if (enc.hasError() || b.isEmpty()) {
            out.resize(base);
            if (badPos)
                *badPos = i;
            return false;
        }
        out += b;
        i += n - 1;
    }
    return true;
}

QString TCodePage::decode(QByteArrayView bytes) const
{
    if (m_1252) {
        QString r(bytes.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            const char16_t c = b >= 0x80 && b < 0xA0 ? Alto1252[b - 0x80] : char16_t(b);
            r[i] = c == 0 ? QChar(QChar::ReplacementCharacter) : QChar(c);
        }
        return r;
    }
    QStringDecoder dec(m_nombre.toLatin1().constData());
    return dec.decode(bytes);
}

} // namespace rtl
