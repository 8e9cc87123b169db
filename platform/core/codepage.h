#pragma once

#include <QByteArray>
#include <QString>

namespace rtl {

/// A single-byte code page, as the accounting system's importer reads its files.
/// Windows-1252 is built in; other names are looked up in Qt's converters.
class TCodePage
{
public:
    /// Raises EConvertError when the name is unknown.
    explicit TCodePage(const QString &name = QStringLiteral("windows-1252"));

    const QString &name() const { return m_nombre; }

    /// Encodes the text. Returns false, and the 0-based position of the first
    /// character the code page cannot represent in badPos, instead of writing a
    /// replacement character.
    bool encode(QStringView text, QByteArray &out, qsizetype *badPos = nullptr) const;
    QString decode(QByteArrayView bytes) const;

private:
    QString m_nombre;
    bool m_1252 = false;
};

} // namespace rtl
