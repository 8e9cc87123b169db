#pragma once

#include <QString>
#include <QStringList>

namespace rtl {

/// A statement with its named parameters replaced by positional markers.
struct TParsedSql
{
    /// The statement with each ":NAME" replaced by "?".
    QString Text;
    /// Parameter names in order of occurrence; a name used twice appears twice.
    QStringList Occurrences;
    /// Each name once, in order of first occurrence (letter case of that occurrence).
    QStringList Names;
};

/// Finds named parameters ":NAME" (a letter or "_" after the colon, then letters,
/// digits and "_") in SQL text. Text in single quotes (with '' inside), identifiers
/// in double quotes, "--" and "/* */" comments, "::" casts and ":=" are left as
/// they are. Names compare without regard to letter case.
class TParamScanner
{
public:
    static TParsedSql Scan(const QString &sql);
};

} // namespace rtl
