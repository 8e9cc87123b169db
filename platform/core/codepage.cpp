#include "platform/core/codepage.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace rtl {

namespace detail {

struct CodePageTables
{
    static constexpr quint16 Ninguno = 0xFFFF;
    static constexpr quint16 Control = 0x100;

    /// Byte of every UTF-16 code unit, with Control added for control characters; Ninguno where none.
    std::array<quint16, 0x10000> bytes;
    /// Character of every byte; U+FFFD where none.
    std::array<char16_t, 0x100> caracteres;
    /// Printable ASCII is its own bytes, so the block-wise narrowing applies.
    bool ascii = true;

    CodePageTables()
    {
        bytes.fill(Ninguno);
        caracteres.fill(char16_t(QChar::ReplacementCharacter));
    }

    void poner(char16_t c, int b)
    {
        bytes[c] = quint16(b | (TCodePage::isControl(c) ? Control : 0));
        caracteres[size_t(b)] = c;
    }

    void revisarAscii()
    {
        for (char16_t c = 0x20; c < 0x7F; ++c)
            if (bytes[c] != c || caracteres[c] != c)
                ascii = false;
    }
};

} // namespace detail

namespace {

using detail::CodePageTables;

// Windows-1252 bytes 0x80-0x9F; 0 marks the five unassigned bytes.
constexpr std::array<char16_t, 32> Alto1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

const std::shared_ptr<const CodePageTables> &tablas1252()
{
    static const std::shared_ptr<const CodePageTables> tablas = [] {
        auto t = std::make_shared<CodePageTables>();
        for (int b = 0; b < 0x100; ++b) {
            const char16_t c = b >= 0x80 && b < 0xA0 ? Alto1252[size_t(b - 0x80)] : char16_t(b);
            if (c != 0 || b == 0)
                t->poner(c, b);
        }
        t->revisarAscii();
        return t;
    }();
    return tablas;
}

[[noreturn]] void noEsDeUnByte(const QString &nombre)
{
    throw EConvertError(T("La página de códigos %1 usa más de un byte por carácter; el archivo plano necesita una "
                          "de un solo byte, como windows-1252")
                            .arg(nombre));
}

// The tables of a code page of Qt's converters. A byte counts for a character only when
// each gives the other back, so a replacement such as '?' or SUB is never taken for it.
std::shared_ptr<const CodePageTables> tablasDe(const QString &nombre)
{
    const QByteArray n = nombre.toLatin1();
    QStringEncoder enc(n.constData(), QStringConverter::Flag::Stateless);
    QStringDecoder dec(n.constData(), QStringConverter::Flag::Stateless);
    if (!enc.isValid() || !dec.isValid())
        throw EConvertError(T("Página de códigos desconocida: %1").arg(nombre));
    auto t = std::make_shared<CodePageTables>();
    for (int b = 0; b < 0x100; ++b) {
        const char byte = char(b);
        const QString c = dec.decode(QByteArrayView(&byte, 1));
        if (c.size() > 1)
            noEsDeUnByte(nombre);
        if (c.size() == 1 && !c[0].isSurrogate())
            t->caracteres[size_t(b)] = c[0].unicode();
    }
    // Every character is tried: a multi-byte page may give one byte for all ASCII and
    // for each byte alone (a lead byte decodes to U+FFFD), but not for every character.
    QVarLengthArray<char, 64> salida(enc.requiredSpace(1));
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (QChar::isSurrogate(u) || u == QChar::ReplacementCharacter)
            continue;
        const char16_t c = char16_t(u);
        const qsizetype escritos = enc.appendToBuffer(salida.data(), QStringView(&c, 1)) - salida.data();
        if (escritos > 1)
            noEsDeUnByte(nombre);
        if (escritos == 1) {
            const auto b = static_cast<unsigned char>(salida[0]);
            if (t->caracteres[b] == c)
                t->poner(c, b);
        }
    }
    if (t->bytes[u'A'] > 0xFF)
        noEsDeUnByte(nombre);
    t->revisarAscii();
    // The accounting system reads the fields' ASCII and the lines' CR LF as bytes of their own value.
    if (!t->ascii || QByteArray(QStringEncoder(n.constData(), QStringConverter::Flag::Stateless).encode(u"\r\n")) != "\r\n")
        throw EConvertError(T("La página de códigos %1 no escribe los caracteres ASCII con sus propios bytes; el archivo plano "
                              "necesita una compatible con ASCII, como windows-1252")
                                .arg(nombre));
    return t;
}

bool es1252(const QString &nombre)
{
    const QString n = nombre.toLower().remove(u'-').remove(u'_');
    return n == u"windows1252" || n == u"cp1252";
}

// Copies the leading printable ASCII code units of `c` to `p` as bytes; returns how many.
qsizetype narrowAscii(const char16_t *c, char *p, qsizetype n)
{
    qsizetype i = 0;
#ifdef __SSE2__
    // Packing saturates code units from U+0100 to 0xFF and from U+8000 to 0; plus one,
    // a signed byte above 0x20 is exactly a unit from U+0020 to U+007E.
    const auto bloque = [c, p](qsizetype desde) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + desde));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + desde + 8));
        const __m128i bytes = _mm_packus_epi16(a, b);
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(0x20))) != 0xFFFF)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + desde), bytes);
        return true;
    };
    for (; i + 16 <= n; i += 16)
        if (!bloque(i))
            break;
    // The tail as one more block, overlapping the last one.
    if (i + 16 > n && i < n && n >= 16 && bloque(n - 16))
        return n;
#endif
    for (; i < n && char16_t(c[i] - 0x20) < 0x5F; ++i)
        p[i] = char(c[i]);
    return i;
}

} // namespace

TCodePage::TCodePage(const QString &name) : m_nombre(name), m_tablas(es1252(name) ? tablas1252() : tablasDe(name)) {}

bool TCodePage::encode(QStringView text, QByteArray &out, qsizetype *badPos, ControlChars controls) const
{
    const CodePageTables &t = *m_tablas;
    const qsizetype base = out.size();
    const qsizetype n = text.size();
    out.resize(base + n);
    char *p = out.data() + base;
    const char16_t *c = text.utf16();
    const bool conControles = controls == ControlChars::Keep;
    qsizetype i = 0;
    while (i < n) {
        // Most lines are plain ASCII and take only the fast narrowing; it resumes after each other character.
        if (t.ascii) {
            i += narrowAscii(c + i, p + i, n - i);
            if (i == n)
                break;
        }
        const quint16 b = t.bytes[c[i]];
        if (b > 0xFF && (b == CodePageTables::Ninguno || !conControles)) {
            out.resize(base);
            if (badPos)
                *badPos = i;
            return false;
        }
        p[i++] = char(b & 0xFF);
    }
    return true;
}

QString TCodePage::decode(QByteArrayView bytes) const
{
    const CodePageTables &t = *m_tablas;
    QString r(bytes.size(), Qt::Uninitialized);
    QChar *d = r.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(t.caracteres[static_cast<unsigned char>(bytes[i])]);
    return r;
}

} // namespace rtl
