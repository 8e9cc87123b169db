#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace rtl {

namespace detail {
struct CodePageTables;
}

/// A single-byte code page, as the accounting system's importer reads its files.
/// Windows-1252 is built in; other names are looked up in Qt's converters.
class TCodePage
{
public:
    /// Whether encode writes control characters (below U+0020, and U+007F) as any other.
    enum class ControlChars { Keep, Refuse };

    /// Raises EConvertError when the name is unknown or the code page needs more
    /// than one byte for a character (UTF-8, UTF-16, Shift_JIS...).
    explicit TCodePage(const QString &name = QStringLiteral("windows-1252"));

    const QString &name() const { return m_nombre; }

    /// Encodes the text. Returns false, and the 0-based position of the first
    /// character the code page cannot represent (or, with ControlChars::Refuse,
    /// of the first control character) in badPos, instead of writing a
    /// replacement character; nothing is appended then.
    bool encode(QStringView text, QByteArray &out, qsizetype *badPos = nullptr,
                ControlChars controls = ControlChars::Keep) const;
    /// Bytes the code page leaves undefined give U+FFFD.
    QString decode(QByteArrayView bytes) const;

    static constexpr bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

private:
    QString m_nombre;
    std::shared_ptr<const detail::CodePageTables> m_tablas;
};

} // namespace rtl
