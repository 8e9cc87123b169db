#pragma once

#include <QHash>
#include <QString>

namespace rtl {

/// Read-only settings (INI) file: "[section]" headers and "key=value" lines.
/// The file is read once, when the object is made; a missing file behaves as an
/// empty one, and one that is no regular file, cannot be read or passes
/// MaximoBytes raises EInOutError. Section and key names match without regard
/// to case. Blanks around names and values are dropped, as are the quotes of
/// a value written between a matching pair of single or double quotes. Lines
/// starting with ";" are comments. When a section or key repeats, the first wins.
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);
    static constexpr qint64 MaximoBytes = 1024 * 1024;

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    /// The value as a decimal 32-bit integer; `defaultValue` when absent or not such a number.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    bool SectionExists(const QString &section) const;
    /// True for a key present in the section, even with an empty value.
    bool ValueExists(const QString &section, const QString &key) const;

private:
    using Claves = QHash<QString, QString>;
    const QString *valor(const QString &section, const QString &key) const;

    QString m_fileName;
    QHash<QString, Claves> m_secciones; // by case-folded name
};

} // namespace rtl
