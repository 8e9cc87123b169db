#pragma once

#include "platform/core/datetime.h"
#include "platform/core/variant.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

/// Words of a phrase, in order; owned by the caller that receives it.
using TArrayPalabras = QList<QString>;

/// Fixed-width text, number and date formatting and value checks of the general
/// library. Stateless: results depend only on the arguments and on the process-wide
/// format settings (separators, month names), so calls are safe on any thread while
/// nothing changes those settings.
class TGnFormato
{
public:
    /// Brings pStCadena to exactly pSmLongitud characters. A long text is cut on the
    /// right ("D": keeps the first characters) or on the left ("I": keeps the last); a
    /// short one is filled with pChRelleno before it ("D") or after it ("I"). Codes are
    /// case-sensitive; an unknown code, a zero or negative width give an empty text.
    /// A text already of that length comes back unchanged whatever the codes.
    static QString CorregirLongitud(qint16 pSmLongitud, const QString &pStCadena, QChar pChTruncamiento,
                                    QChar pChRelleno, QChar pChJustificacion);
    /// The same rule, writing the result at pDestino, which has room for pSmLongitud
    /// characters (a line built field by field); returns how many it wrote: pSmLongitud,
    /// or 0 where the result is empty.
    static qsizetype CorregirLongitudEn(QChar *pDestino, qint16 pSmLongitud, QStringView pStCadena, QChar pChTruncamiento,
                                        QChar pChRelleno, QChar pChJustificacion);

    /// Whole part, pStSeparador and exactly pSmDecimales digits, no thousands grouping,
    /// rounded half away from zero at that precision (0.999 with two decimals is "1,00"
    /// with ","). A minus sign leads a negative value that does not round to zero. With
    /// pSmDecimales 0 only the rounded whole part is written, without separator.
    /// Raises EConvertError for a negative pSmDecimales.
    static QString FormatearNumero(long double pExNumero, const QString &pStSeparador, qint16 pSmDecimales);

    /// The date with the pattern in lower case (quoted text included), so "DD/MM/YYYY" works.
    static QString FormatearFecha(rtl::TDateTime pTDFecha, const QString &pStFormato);

    /// The number rounded as the pattern shows it, read back with the locale's decimal
    /// separator. Raises EConvertError when the pattern adds grouping or literal text.
    static long double FormatearFloat(const QString &pStFormato, long double pExNumero);

    /// General float text (15 significant digits) with its first "," turned into ".".
    static QString FStFormatearFlotante(long double PExValFlot);

    /// Value formatted with Format when EsNumero holds for it, otherwise Default.
    static QString FormatFloatDef(const QString &Format, const rtl::Variant &Value, long double Default);

    /// Spanish month name in upper case: full for pChTipo "C", three letters otherwise;
    /// empty outside months 1 to 12.
    static QString NombreMes(qint16 pSmMes, QChar pChTipo);

    /// Words separated by blanks (U+0020 only). Words are kept as gathered; a word made
    /// only of blanks and control characters is dropped.
    static TArrayPalabras SepararPalabras(const QString &pStFrase);

    /// True when the value converts to a date; false on a variant conversion error.
    /// Other errors reach the caller.
    static bool EsFecha(const rtl::Variant &pVrFecha);

    /// True when the value converts to a number; false on any error.
    static bool EsNumero(const rtl::Variant &pVrNumero);
};
