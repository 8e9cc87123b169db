#pragma once

#include <QString>
#include <QStringList>

namespace rtl {

/// Removes the characters up to U+0020 (blanks and control characters) at both ends.
QString Trim(const QString &s);
QString TrimLeft(const QString &s);
QString TrimRight(const QString &s);

/// The lines, each followed by a line break, as a statement's text.
QString JoinLines(const QStringList &lines);

/// Upper case of every letter, accented ones included.
QString UpperCase(const QString &s);

/// A code point as messages name it: "U+" and at least four upper-case hex digits (U+000D, U+1F600).
QString CodigoUnicode(char32_t c);
/// `pStTexto` with what does not print (control characters, line and paragraph separators) as \xHH
/// or \u{H}, so that a text from outside can neither forge a line nor drive a terminal. With
/// `pBoCampo` blanks and backslashes too: the result is then one field of a log line.
QString Escapado(const QString &pStTexto, bool pBoCampo = false);

/// Makes `destino` the ASCII text `bytes`, in its own storage when that is its alone (a loop
/// reuses one string's room from item to item). False, with `destino` untouched, when a byte
/// is not ASCII.
bool AsignarAscii(QString &destino, QByteArrayView bytes);

/// Text from a UTF-8 literal; the project compiles with QT_NO_CAST_FROM_ASCII.
inline QString T(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace rtl
