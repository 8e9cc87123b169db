#pragma once

#include <QString>
#include <QStringList>

/// Splits the host parameter string pStParHpv into its blank-separated items (an item
/// opened by a double quote runs to the next one) and leaves them in pSlParams, a new
/// list; the frontmost item that begins with "AND" in any case is the filter condition:
/// it leaves the list and becomes pStParHpv, which is empty when there is none.
void SepararParametros(QString &pStParHpv, QStringList &pSlParams);

/// The ninth load argument, the client version and the client date joined by ";": the
/// text before the first ";" and the text after it (empty when there is no ";").
void SepararVersionFecha(const QString &pStTexto, QString &pStVersion, QString &pStFecha);

/// A null-terminated UTF-16 text; a null pointer is empty.
QString TextoW(const char16_t *pStTexto);
/// A COM string (its length stands before it); a null pointer is empty.
QString TextoCom(const char16_t *pStTexto);

/// A decimal 32-bit integer with optional blanks and sign, as the standard conversion
/// reads it; false for any other text, a null pointer included.
bool LeerEntero(const char16_t *pStTexto, qint32 &pInValor);
