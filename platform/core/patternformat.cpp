/*
 * Writes numbers and date-times from text patterns, using the separators, names and default
 * layouts of the process-wide settings. For a number, a section is chosen by sign, its places are
 * counted, the decimal digits are rounded to fit, and a second walk over the section puts the
 * digits into the places; counts and digits must therefore come from the same section. For a date,
 * the value is decoded into parts and the format is walked token by token, recursing where a token
 * stands for a whole configured format. Quoted text is skipped by shared helpers, so letters and
 * separators inside it are copied unchanged.
 */
#include "platform/core/patternformat.h"

#include "platform/core/decimaldigits.h"
#include "platform/core/formatsettings.h"
#include "platform/core/numbertext.h"

#include <algorithm>
#include <cmath>

namespace rtl {

namespace {

bool esComilla(QChar c) { return c == u'\'' || c == u'"'; }

// Index just past the literal that opens at `i` (an unclosed quote runs to the end).
qsizetype finDeLiteral(const QString &s, qsizetype i)
{
    const QChar comilla = s[i];
    const qsizetype cierre = s.indexOf(comilla, i + 1);
    return cierre < 0 ? s.size() : cierre + 1;
}

// Text of the literal that opens at `i`; `fin` gets the index just past it.
QStringView literal(const QString &s, qsizetype i, qsizetype &fin)
{
    fin = finDeLiteral(s, i);
    // An unclosed literal also ends at the end of the text, so the last character is checked for
    // the matching quote. The test against `i` keeps a lone quote at the end from closing itself;
    // it yields empty text.
    const bool cerrada = fin - 1 > i && s[fin - 1] == s[i];
    return QStringView(s).mid(i + 1, fin - i - 1 - (cerrada ? 1 : 0));
}

// ---------------------------------------------------------------- numbers

QStringList seccionesDe(const QString &format)
{
    // Cuts the format at semicolons outside quotes into one to three sections. An empty section
    // stays in the list, since its position tells whether it serves positive, negative or zero
    // values.
    QStringList r;
    qsizetype ini = 0;
    for (qsizetype i = 0; i < format.size();) {
        if (esComilla(format[i])) {
            i = finDeLiteral(format, i);
        } else if (format[i] == u';') {
            r << format.mid(ini, i - ini);
            ini = ++i;
            if (r.size() == 2)
                break;
        } else {
            ++i;
        }
    }
    // The third section ends at a further ";", if any.
    QString ultima = format.mid(ini);
    if (r.size() == 2) {
        for (qsizetype i = 0; i < ultima.size();) {
            if (esComilla(ultima[i])) {
                i = finDeLiteral(ultima, i);
            } else if (ultima[i] == u';') {
                ultima.truncate(i);
                break;
            } else {
                ++i;
            }
        }
    }
    r << ultima;
    return r;
}

struct Patron
{
    int enteros = 0;          // digit places before the decimal point
    int enterosFijos = 0;     // from the leftmost "0" to the decimal point
    int decimales = 0;        // digit places after the decimal point
    int decimalesFijos = 0;   // up to the rightmost "0" after the decimal point
    bool miles = false;
    bool punto = false;
    qsizetype exponente = -1; // index of the "E" of "E+"/"E-"
    int digitosExponente = 0;
    qsizetype finExponente = -1;
};

bool esExponente(const QString &s, qsizetype i)
{
    return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-');
}

// Counts the places of one section. "#,##0.00" gives enteros 4, enterosFijos 1, decimales 2 and
// decimalesFijos 2, with miles and punto set.
Patron analizar(const QString &s)
{
    Patron p;
    int primerCeroEntero = -1;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (esComilla(c)) {
            i = finDeLiteral(s, i);
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (p.punto) {
                ++p.decimales;
                // Taking the running count makes an earlier "#" mandatory as well: "0.0#0" fixes
                // three decimals.
                if (c == u'0')
                    p.decimalesFijos = p.decimales;
            } else {
                // Remembers how many places precede the first "0"; the places from there to the
                // point are mandatory.
                if (c == u'0' && primerCeroEntero < 0)
                    primerCeroEntero = p.enteros;
                ++p.enteros;
            }
        } else if (c == u'.') {
            p.punto = true;
        } else if (c == u',') {
            // Where the comma stands does not matter; its presence turns on grouping for the whole
            // part.
            p.miles = true;
        } else if (esExponente(s, i)) {
            p.exponente = i;
            i += 2;
            while (i < s.size() && s[i] == u'0') {
                ++p.digitosExponente;
                ++i;
            }
            // The limit applies to the padding width; the scan has already passed the extra zeros,
            // so they are not copied as text.
            if (p.digitosExponente > 4)
                p.digitosExponente = 4;
            p.finExponente = i;
            break; // what follows the exponent is literal text
        }
        ++i;
    }
    if (primerCeroEntero >= 0)
        p.enterosFijos = p.enteros - primerCeroEntero;
    return p;
}

// Rounds |value| as the pattern shows it.
DecimalDigits redondear(const Patron &p, long double value)
{
    DecimalDigits d = DecimalDigits::of(value);
    // The sign is dropped here because the caller decides it from the section chosen.
    d.negative = false;
    // In exponent form the places before and after the point share the significant digits:
    // "0.00E+00" keeps three, so 12345 becomes "123" with exponent 5.
    if (p.exponente >= 0)
        d.roundToSignificant(p.enteros + p.decimales);
    else
        d.roundToDecimals(p.decimales);
    return d;
}

// Writes already rounded digits into the section. It first settles how many whole and decimal
// digits will appear, then walks the pattern and lets each place emit its digit or nothing.
QString aplicar(const QString &s, const Patron &p, const DecimalDigits &d, bool signo)
{
    const TFormatSettings &fs = FormatSettings();
    const bool cientifico = p.exponente >= 0;
    QString r;
    if (signo)
        r += u'-';

    // Whole-part digits written and decimals written.
    int enteros;
    int decimales;
    int exponente = 0;
    if (cientifico) {
        enteros = p.enteros;
        const int significativos = int(d.digits.size()) - p.enteros;
        decimales = std::max(p.decimalesFijos, std::max(significativos, 0));
        // The digits shown before the point are taken off the exponent: 12345 under "0.00E+00" has
        // exponent 5 and one whole place, which gives 4 and the text "1,23E+04" with a decimal
        // comma. Zero keeps exponent 0.
        if (!d.isZero())
            exponente = d.exponent - p.enteros;
    } else {
        // The larger of the digits present and the mandatory places wins: 7 under "000" needs
        // three, and 1234 under "0" needs four. For 0.5 under "#.##" the count is 0, so no zero is
        // written before the separator.
        enteros = std::max(std::max(d.exponent, 0), p.enterosFijos);
        decimales = std::max(p.decimalesFijos, d.decimals());
    }
    // Digit of the whole-part power of ten `potencia`, and of decimal place j (1-based).
    auto digitoEntero = [&](int potencia) {
        if (cientifico) {
            // In exponent form the digits fill the places from the left whatever the size of the
            // number, so the place gives the index directly instead of going through digitAt().
            const int k = p.enteros - 1 - potencia;
            return QChar::fromLatin1(k < d.digits.size() ? d.digits[k] : '0');
        }
        return QChar::fromLatin1(d.digitAt(potencia));
    };
    auto digitoDecimal = [&](int j) {
        if (cientifico) {
            const int k = p.enteros + j - 1;
            return QChar::fromLatin1(k < d.digits.size() ? d.digits[k] : '0');
        }
        return QChar::fromLatin1(d.digitAt(-j));
    };
    auto escribirEntero = [&](int potencia) {
        r += digitoEntero(potencia);
        // The separator follows a digit whose power is a multiple of three: in 1234567 it comes
        // after powers 6 and 3, giving "1.234.567" with a point as the separator. Power 0 is left
        // out so that none trails.
        if (p.miles && !cientifico && potencia > 0 && potencia % 3 == 0)
            r += fs.ThousandSeparator;
    };

    int lugarEntero = 0;
    int lugarDecimal = 0;
    bool puntoVisto = false;
    bool enterosEscritos = false;
    auto escribirSobrantes = [&](int hasta) {
        // Digits beyond the pattern's places go before its first place.
        for (int potencia = enteros - 1; potencia >= hasta; --potencia)
            escribirEntero(potencia);
        enterosEscritos = true;
    };

    const qsizetype fin = cientifico ? p.exponente : s.size();
    for (qsizetype i = 0; i < fin;) {
        const QChar c = s[i];
        if (esComilla(c)) {
            r += literal(s, i, i); // i moves past the literal
            continue;
        }
        if ((c == u'0' || c == u'#') && !puntoVisto) {
            const int potencia = p.enteros - 1 - lugarEntero;
            // 12345 under "00-00" has one digit more than the pattern has places. It is written
            // before the first place, and the result is "123-45".
            if (lugarEntero == 0)
                escribirSobrantes(p.enteros);
            // A place above the highest digit to write emits nothing, which is how an unused "#"
            // disappears.
            if (potencia < enteros)
                escribirEntero(potencia);
            ++lugarEntero;
        } else if ((c == u'0' || c == u'#') && puntoVisto) {
            ++lugarDecimal;
            // Rounding left no digits past this count, so optional places beyond it stay empty:
            // 1.5 under "0.0#" ends after the 5.
            if (lugarDecimal <= decimales)
                r += digitoDecimal(lugarDecimal);
        } else if (c == u'.') {
            // A further point in the section is dropped without output.
            if (!puntoVisto) {
                puntoVisto = true;
                // With no whole places, as in ".00", the whole digits have to come out before the
                // separator: 12.5 gives "12,50" with a decimal comma.
                if (!enterosEscritos && p.enteros == 0)
                    escribirSobrantes(0);
                // No separator is written when no decimals follow, so 3 under "0.##" is just "3".
                if (decimales > 0 && p.decimales > 0)
                    r += fs.DecimalSeparator;
            }
        } else if (c != u',') {
            r += c;
        }
        ++i;
    }

    if (cientifico) {
        // The letter is copied from the pattern and keeps its case. A minus appears for negative
        // exponents under both "E+" and "E-", while a plus needs "E+".
        r += s[p.exponente];
        if (exponente < 0)
            r += u'-';
        else if (s[p.exponente + 1] == u'+')
            r += u'+';
        // Padding does not cut, so an exponent longer than the zeros of the pattern is written in
        // full.
        r += QString::number(std::abs(exponente)).rightJustified(p.digitosExponente, u'0');
        for (qsizetype i = p.finExponente; i < s.size();) {
            if (esComilla(s[i]))
                r += literal(s, i, i); // i moves past the literal
            else
                r += s[i++];
        }
    }
    return r;
}

// ---------------------------------------------------------------- dates

struct Partes
{
    quint16 anio, mes, dia, hora, minuto, segundo, milis;
    int diaSemana; // 0 Sunday ... 6 Saturday, as the name tables
};

Partes partesDe(TDateTime value)
{
    Partes p{};
    DecodeDate(value, p.anio, p.mes, p.dia);
    DecodeTime(value, p.hora, p.minuto, p.segundo, p.milis);
    // DayOfTheWeek() gives 7 for Sunday; the remainder turns it into 0, the first entry of the day
    // tables, and leaves Monday to Saturday at 1 to 6.
    p.diaSemana = DayOfTheWeek(value) % 7;
    return p;
}

QString dosDigitos(int v) { return QString::number(v).rightJustified(2, u'0'); }

bool empiezaCon(const QString &s, qsizetype i, QStringView marca)
{
    return QStringView(s).mid(i).startsWith(marca, Qt::CaseInsensitive);
}

// True when an am/pm marker follows position i: the hour before it uses the 12-hour clock.
bool hayDoceHoras(const QString &s, qsizetype i)
{
    // The scan covers the rest of the format, not just the next token, and jumps over literals so
    // that a quoted "am/pm" does not change the clock.
    while (i < s.size()) {
        if (esComilla(s[i])) {
            i = finDeLiteral(s, i);
            continue;
        }
        if (empiezaCon(s, i, u"am/pm") || empiezaCon(s, i, u"a/p") || empiezaCon(s, i, u"ampm"))
            return true;
        ++i;
    }
    return false;
}

// Length of the run of the same letter from `i`, upper and lower case counted alike. It is at
// least 1, so the callers move forward.
qsizetype corrida(const QString &s, qsizetype i)
{
    const QChar c = s[i].toLower();
    qsizetype n = 1;
    while (i + n < s.size() && s[i + n].toLower() == c)
        ++n;
    return n;
}

void formatearFecha(QString &r, const QString &format, TDateTime value, int nivel);

void formatearCon(QString &r, const QString &format, TDateTime value, int nivel)
{
    // The settings' own formats may name each other; two levels are all they need.
    if (nivel < 3)
        formatearFecha(r, format, value, nivel + 1);
}

void formatearFecha(QString &r, const QString &format, TDateTime value, int nivel)
{
    const TFormatSettings &fs = FormatSettings();
    const Partes p = partesDe(value);
    // value() returns an empty string for an index outside the list, so a short name table leaves
    // a gap in the text rather than failing.
    auto nombre = [](const QStringList &tabla, int i) { return tabla.value(i); };
    // Tells whether the last token was an hour, in which case "m" or "mm" means minutes. In "hh:mm
    // dd/mm" the first "mm" gives minutes and the second the month, because the tokens in between
    // clear the flag.
    bool trasHora = false;

    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        const char16_t l = c.toLower().unicode();
        if (esComilla(c)) {
            r += literal(format, i, i); // i moves past the literal
            continue;
        }
        qsizetype n = 1;
        bool esHora = false;
        switch (l) {
        case u'c':
            formatearCon(r, fs.ShortDateFormat, value, nivel);
            // At exactly midnight the time is left out and the date stands alone.
            if (p.hora || p.minuto || p.segundo || p.milis) {
                r += u' ';
                formatearCon(r, fs.LongTimeFormat, value, nivel);
            }
            break;
        case u'd':
            // The letters of a run beyond the longest token start a new token on the next turn,
            // here and in the cases below.
            n = std::min<qsizetype>(corrida(format, i), 6);
            switch (n) {
            case 1: r += QString::number(p.dia); break;
            case 2: r += dosDigitos(p.dia); break;
            case 3: r += nombre(fs.ShortDayNames, p.diaSemana); break;
            case 4: r += nombre(fs.LongDayNames, p.diaSemana); break;
            case 5: formatearCon(r, fs.ShortDateFormat, value, nivel); break;
            default: formatearCon(r, fs.LongDateFormat, value, nivel); break;
            }
            break;
        case u'm':
            n = std::min<qsizetype>(corrida(format, i), 4);
            // Three or four letters give a month name even after an hour.
            if (trasHora && n <= 2) {
                r += n == 1 ? QString::number(p.minuto) : dosDigitos(p.minuto);
            } else {
                switch (n) {
                case 1: r += QString::number(p.mes); break;
                case 2: r += dosDigitos(p.mes); break;
                // Months count from 1 and the name tables from 0.
                case 3: r += nombre(fs.ShortMonthNames, p.mes - 1); break;
                default: r += nombre(fs.LongMonthNames, p.mes - 1); break;
                }
            }
            break;
        case u'y':
            n = std::min<qsizetype>(corrida(format, i), 4);
            // One or two letters give the last two digits, 2005 as "05"; three or four give the
            // year padded to four digits.
            r += n <= 2 ? dosDigitos(p.anio % 100) : QString::number(p.anio).rightJustified(4, u'0');
            break;
        case u'h': {
            n = std::min<qsizetype>(corrida(format, i), 2);
            int h = p.hora;
            if (hayDoceHoras(format, i + n)) {
                // On the 12-hour clock 13 becomes 1, while 0 and 12 both become 12.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            r += n == 1 ? QString::number(h) : dosDigitos(h);
            esHora = true;
            break;
        }
        case u'n':
            n = std::min<qsizetype>(corrida(format, i), 2);
            r += n == 1 ? QString::number(p.minuto) : dosDigitos(p.minuto);
            break;
        case u's':
            n = std::min<qsizetype>(corrida(format, i), 2);
            r += n == 1 ? QString::number(p.segundo) : dosDigitos(p.segundo);
            break;
        case u'z':
            n = std::min<qsizetype>(corrida(format, i), 3);
            r += n < 3 ? QString::number(p.milis) : QString::number(p.milis).rightJustified(3, u'0');
            break;
        case u't':
            n = std::min<qsizetype>(corrida(format, i), 2);
            formatearCon(r, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, nivel);
            break;
        case u'a':
            if (empiezaCon(format, i, u"am/pm")) {
                // The marker is cut from the format itself, so "AM/PM" and "am/pm" keep their
                // case; "ampm" below takes its text from the settings.
                r += p.hora < 12 ? format.mid(i, 2) : format.mid(i + 3, 2);
                n = 5;
            } else if (empiezaCon(format, i, u"a/p")) {
                r += p.hora < 12 ? format[i] : format[i + 2];
                n = 3;
            } else if (empiezaCon(format, i, u"ampm")) {
                r += p.hora < 12 ? fs.TimeAMString : fs.TimePMString;
                n = 4;
            } else {
                r += c;
                i += 1;
                continue; // a plain letter does not end an hour token's reach
            }
            break;
        case u'/':
            // Separators skip the update at the end of the loop, so an hour is still remembered
            // when the "mm" of "hh:mm" is reached.
            r += fs.DateSeparator;
            i += 1;
            continue;
        case u':':
            r += fs.TimeSeparator;
            i += 1;
            continue;
        default:
            r += c;
            i += 1;
            continue;
        }
        // Reached by tokens that write a part of the date; literals, separators and plain
        // characters continue earlier and leave the flag as it was.
        trasHora = esHora;
        i += n;
    }
}

} // namespace

QString FormatFloat(const QString &format, long double value)
{
    // Infinities and NaN have no digits to place, so they take the general form, as does an empty
    // format.
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value);
    const QStringList secciones = seccionesDe(format);
    const QString positiva = secciones.value(0);
    const QString negativa = secciones.value(1);
    const QString cero = secciones.value(2);

    QString seccion;
    bool signo = false;
    // A negative section gets no automatic sign, so its own text has to show it, for example with
    // parentheses. When it is empty, the positive section is used with a minus in front.
    if (value < 0 && !negativa.isEmpty()) {
        seccion = negativa;
    } else if (value == 0 && !cero.isEmpty()) {
        seccion = cero;
    } else {
        seccion = positiva;
        signo = value < 0;
    }
    if (seccion.isEmpty())
        return FloatToStr(value);

    Patron p = analizar(seccion);
    // Beyond 18 whole digits the fixed form has no meaning; the general form is used.
    if (p.exponente < 0 && std::fabs(value) >= 1e18L)
        return FloatToStr(value);
    DecimalDigits d = redondear(p, value);
    // Rounding can change which section applies: -0.004 under "0.00" becomes zero and is written
    // without a minus. The section is analysed again because the zero section may have different
    // places.
    if (d.isZero() && value != 0) {
        // A value that rounds to zero is written as zero, without a sign.
        signo = false;
        seccion = !cero.isEmpty() ? cero : positiva;
        if (seccion.isEmpty())
            return FloatToStr(0);
        p = analizar(seccion);
        d = DecimalDigits{};
    }
    return aplicar(seccion, p, d, signo);
}

QString FormatDateTime(const QString &format, TDateTime value)
{
    QString r;
    // An empty format means "c", the short date followed by the time when there is one. Depth
    // starts at 0 here and grows with each nested format.
    formatearFecha(r, format.isEmpty() ? QStringLiteral("c") : format, value, 0);
    return r;
}

QString DateTimeToStr(TDateTime value) { return FormatDateTime(QStringLiteral("c"), value); }

QString DateToStr(TDateTime value) { return FormatDateTime(QStringLiteral("ddddd"), value); }

} // namespace rtl
