/*
 * Turns text, numbers and dates into the forms that reports and fixed-width lines need, and checks
 * whether values convert. CorregirLongitud is a thin layer over CorregirLongitudEn, which does the
 * cutting and filling in a buffer of the caller. The number functions build on FormatFloat and on
 * the process format settings, and FormatFloatDef relies on EsNumero to choose between the value
 * and the default.
 */
#include "library/gnformato.h"

#include <algorithm>

#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/numbertext.h"
#include "platform/core/patternformat.h"
#include "platform/core/text.h"

#include <array>

using namespace rtl;

QString TGnFormato::CorregirLongitud(qint16 pSmLongitud, const QString &pStCadena, QChar pChTruncamiento,
                                     QChar pChRelleno, QChar pChJustificacion)
{
    if (pStCadena.size() == pSmLongitud)
        return pStCadena;
    if (pSmLongitud <= 0)
        return {};
    // The buffer starts with undefined contents. Truncating to the count returned keeps just what
    // was written, and a count of 0 gives the empty text.
    QString r(pSmLongitud, Qt::Uninitialized);
    r.truncate(CorregirLongitudEn(r.data(), pSmLongitud, pStCadena, pChTruncamiento, pChRelleno, pChJustificacion));
    return r;
}

qsizetype TGnFormato::CorregirLongitudEn(QChar *pDestino, qint16 pSmLongitud, QStringView pStCadena, QChar pChTruncamiento,
                                         QChar pChRelleno, QChar pChJustificacion)
{
    const qsizetype largo = pStCadena.size();
    const qsizetype n = pSmLongitud;
    if (n <= 0)
        return 0;
    if (largo == n) {
        std::copy_n(pStCadena.data(), n, pDestino);
        return n;
    }
    if (n > largo) {
        if (pChJustificacion == u'D') {
            // Width 5, text 123 and filler 0: two zeros go first and the text follows at offset 2,
            // giving 00123. The source must not overlap pDestino, since the filler is written
            // before the copy.
            std::fill_n(pDestino, n - largo, pChRelleno);
            std::copy_n(pStCadena.data(), largo, pDestino + (n - largo));
            return n;
        }
        if (pChJustificacion == u'I') {
            std::copy_n(pStCadena.data(), largo, pDestino);
            std::fill_n(pDestino + largo, n - largo, pChRelleno);
            return n;
        }
        return 0;
    }
    if (pChTruncamiento == u'D') {
        std::copy_n(pStCadena.data(), n, pDestino);
        return n;
    }
    if (pChTruncamiento == u'I') {
        // ABCDEFG at width 3 is copied from offset 4, giving EFG.
        std::copy_n(pStCadena.data() + (largo - n), n, pDestino);
        return n;
    }
    return 0;
}

QString TGnFormato::FormatearNumero(long double pExNumero, const QString &pStSeparador, qint16 pSmDecimales)
{
    if (pSmDecimales < 0)
        throw EConvertError(T("Número de decimales inválido para la función FormatearNumero: %1").arg(pSmDecimales));
    // Two decimals give the pattern 0.00, so 1234.5 is written with digits 1234 and 50 around the
    // separator.
    const QString patron = pSmDecimales == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(pSmDecimales, u'0');
    QString texto = FormatFloat(patron, pExNumero);
    // FormatFloat writes the separator of the process settings, so that one is looked up rather
    // than a fixed point. The pattern has no grouping, so the first match is the decimal one. The
    // replacement may have any length.
    const qsizetype punto = texto.indexOf(FormatSettings().DecimalSeparator);
    if (punto >= 0)
        texto.replace(punto, 1, pStSeparador);
    return texto;
}

QString TGnFormato::FormatearFecha(TDateTime pTDFecha, const QString &pStFormato)
{
    return FormatDateTime(pStFormato.toLower(), pTDFecha);
}

long double TGnFormato::FormatearFloat(const QString &pStFormato, long double pExNumero)
{
    // Rounding goes through text: 2.34 with pattern 0.0 becomes 2.3 and is parsed again.
    return StrToFloat(FormatFloat(pStFormato, pExNumero));
}

QString TGnFormato::FStFormatearFlotante(long double PExValFlot)
{
    QString texto = FloatToStr(PExValFlot);
    const qsizetype coma = texto.indexOf(u',');
    if (coma >= 0)
        texto[coma] = u'.';
    return texto;
}

QString TGnFormato::FormatFloatDef(const QString &Format, const Variant &Value, long double Default)
{
    if (EsNumero(Value))
        return FormatFloat(Format, Value.toDouble());
    return FormatFloat(Format, Default);
}

QString TGnFormato::NombreMes(qint16 pSmMes, QChar pChTipo)
{
    static const std::array<const char16_t *, 12> Completos = {u"ENERO", u"FEBRERO", u"MARZO", u"ABRIL",
                                                               u"MAYO", u"JUNIO", u"JULIO", u"AGOSTO",
                                                               u"SEPTIEMBRE", u"OCTUBRE", u"NOVIEMBRE", u"DICIEMBRE"};
    static const std::array<const char16_t *, 12> Cortos = {u"ENE", u"FEB", u"MAR", u"ABR", u"MAY", u"JUN",
                                                            u"JUL", u"AGO", u"SEP", u"OCT", u"NOV", u"DIC"};
    // Keeps the index pSmMes - 1 within the twelve names.
    if (pSmMes < 1 || pSmMes > 12)
        return {};
    return QString::fromUtf16(pChTipo == u'C' ? Completos[pSmMes - 1] : Cortos[pSmMes - 1]);
}

TArrayPalabras TGnFormato::SepararPalabras(const QString &pStFrase)
{
    TArrayPalabras palabras;
    QString actual;
    // Ends the word being gathered. Leading, trailing or repeated blanks leave it empty, so they
    // add no words.
    auto cerrar = [&] {
        if (!Trim(actual).isEmpty())
            palabras.append(actual);
        actual.clear();
    };
    for (const QChar c : pStFrase) {
        if (c == u' ')
            cerrar();
        else
            actual += c;
    }
    // The last word has no blank after it, so it is closed here.
    cerrar();
    return palabras;
}

bool TGnFormato::EsFecha(const Variant &pVrFecha)
{
    // The conversion itself is the test; its result is dropped.
    try {
        (void)pVrFecha.toDate();
        return true;
    } catch (const EVariantTypeCastError &) {
        return false;
    }
}

bool TGnFormato::EsNumero(const Variant &pVrNumero)
{
    try {
        (void)pVrNumero.toDouble();
        return true;
    } catch (...) {
        return false;
    }
}
