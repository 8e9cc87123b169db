/*
 * Parses dates and times typed in the regional format into day-count values. A cursor moves over
 * the text while one reader takes the date and another the time, each leaving the cursor after
 * what it read. The public functions chain these readers and accept the text only if nothing but
 * blanks remains. A failed Try function leaves the caller's value unchanged.
 */
#include "platform/core/datetext.h"

#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/text.h"

#include <cmath>

namespace rtl {

namespace {

// Holds a reference, so the text must outlive the reader. A failed caracter does not move the
// position, which lets callers try one separator after another.
struct Lector
{
    const QString &s;
    qsizetype i = 0;

    void blancos()
    {
        while (i < s.size() && s[i] == u' ')
            ++i;
    }
    bool fin() const { return i >= s.size(); }
    // Stops after nine digits, so the value fits in an int; a tenth digit stays unread and fails
    // the caller's next check. Leading zeros count in digitos: 007 gives 7 and 3.
    bool numero(int &valor, int &digitos)
    {
        valor = 0;
        digitos = 0;
        while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9' && digitos < 9) {
            valor = valor * 10 + (s[i].unicode() - '0');
            ++i;
            ++digitos;
        }
        return digitos > 0;
    }
    bool caracter(QChar c)
    {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
};

enum class Orden { DMA, MDA, AMD };

// The first d, m or y in the format decides, in either case: yyyy-mm-dd gives AMD. A format with
// none of them reads as day first.
Orden ordenDeFecha()
{
    for (QChar c : FormatSettings().ShortDateFormat) {
        switch (c.toLower().unicode()) {
        case 'd': return Orden::DMA;
        case 'm': return Orden::MDA;
        case 'y': return Orden::AMD;
        default: break;
        }
    }
    return Orden::DMA;
}

// Leaves the end of the text unchecked, because a time may follow. Blanks are skipped only before
// the first number, not around the separators.
bool leerFecha(Lector &l, TDateTime &valor)
{
    const QChar sep = FormatSettings().DateSeparator;
    int n[3] = {0, 0, 0};
    int dig[3] = {0, 0, 0};
    l.blancos();
    if (!l.numero(n[0], dig[0]) || !l.caracter(sep) || !l.numero(n[1], dig[1]))
        return false;
    int partes = 2;
    if (l.caracter(sep)) {
        if (!l.numero(n[2], dig[2]))
            return false;
        partes = 3;
    }
    // Today's year, only for the dates that need it: reading the clock costs more than the parse.
    const auto anoDeHoy = [] {
        quint16 a, m, d;
        DecodeDate(Date(), a, m, d);
        return int(a);
    };
    int a, m, d, digA;
    const Orden orden = ordenDeFecha();
    if (partes == 2) {
        a = anoDeHoy();
        // Four digits, so that the century step below leaves the current year alone.
        digA = 4;
        // The format's order with the year left out: year-first formats read month, day.
        if (orden == Orden::DMA) {
            d = n[0];
            m = n[1];
        } else {
            m = n[0];
            d = n[1];
        }
    } else {
        switch (orden) {
        case Orden::DMA: d = n[0]; m = n[1]; a = n[2]; digA = dig[2]; break;
        case Orden::MDA: m = n[0]; d = n[1]; a = n[2]; digA = dig[2]; break;
        case Orden::AMD: a = n[0]; m = n[1]; d = n[2]; digA = dig[0]; break;
        }
    }
    // Only a year written with one or two digits gets a century; 0099 stays 99. With a window of
    // 50 in 2024, siglo is 1974: 74 becomes 1974, while 73 gives 1973, falls before it and moves
    // to 2073. A window of 0 keeps the current century.
    if (a <= 99 && digA <= 2) {
        const int ventana = FormatSettings().TwoDigitYearCenturyWindow;
        const int siglo = anoDeHoy() - ventana;
        a += siglo / 100 * 100;
        if (ventana > 0 && a < siglo)
            a += 100;
    }
    return TryEncodeDate(a, m, d, valor);
}

bool leerHora(Lector &l, TDateTime &valor)
{
    const QChar sep = FormatSettings().TimeSeparator;
    int h = 0, n = 0, s = 0, z = 0, dig = 0;
    l.blancos();
    if (!l.numero(h, dig) || !l.caracter(sep) || !l.numero(n, dig))
        return false;
    if (l.caracter(sep)) {
        if (!l.numero(s, dig))
            return false;
        if (l.caracter(u'.') || l.caracter(FormatSettings().DecimalSeparator)) {
            if (!l.numero(z, dig))
                return false;
            // Only the first three digits are milliseconds.
            while (dig > 3) {
                z /= 10;
                --dig;
            }
            // Pads a short fraction on the right: 5 becomes 500 and 05 becomes 50, since dig
            // counts the leading zero.
            while (dig < 3) {
                z *= 10;
                ++dig;
            }
        }
    }
    l.blancos();
    const QString resto = l.s.mid(l.i).toLower();
    const auto &fs = FormatSettings();
    for (const auto &[marca, tarde] : {std::pair{fs.TimeAMString.toLower(), false}, std::pair{fs.TimePMString.toLower(), true},
                                       std::pair{QStringLiteral("am"), false}, std::pair{QStringLiteral("pm"), true}}) {
        // An empty marker must be skipped, since any text starts with the empty string and the
        // loop would stop there.
        if (!marca.isEmpty() && resto.startsWith(marca)) {
            if (h < 1 || h > 12)
                return false;
            // The remainder turns 12 into 0 first, so 12:30 am is 0:30, 12:30 pm stays 12:30 and
            // 3:00 pm is 15:00.
            h = (h % 12) + (tarde ? 12 : 0);
            l.i += marca.size();
            break;
        }
    }
    // The ranges are checked here: 10:75 is read without trouble and refused only now.
    return TryEncodeTime(h, n, s, z, valor);
}

} // namespace

bool TryStrToDate(const QString &text, TDateTime &value)
{
    Lector l{text};
    TDateTime v = 0;
    if (!leerFecha(l, v))
        return false;
    l.blancos();
    if (!l.fin())
        return false;
    value = v;
    return true;
}

TDateTime StrToDate(const QString &text)
{
    TDateTime v = 0;
    if (!TryStrToDate(text, v))
        throw EConvertError(T("'%1' no es una fecha válida").arg(text));
    return v;
}

bool TryStrToTime(const QString &text, TDateTime &value)
{
    Lector l{text};
    TDateTime v = 0;
    if (!leerHora(l, v))
        return false;
    l.blancos();
    if (!l.fin())
        return false;
    value = v;
    return true;
}

bool TryStrToDateTime(const QString &text, TDateTime &value)
{
    Lector l{text};
    TDateTime fecha = 0;
    // With / between date parts, 10:30 fails at the colon and the whole text is read again as a
    // time. Once a date has been read, a bad remainder fails outright.
    if (leerFecha(l, fecha)) {
        l.blancos();
        if (l.fin()) {
            value = fecha;
            return true;
        }
        TDateTime hora = 0;
        if (!leerHora(l, hora))
            return false;
        l.blancos();
        if (!l.fin())
            return false;
        // Before day zero the fraction still counts forward from midnight, so its size is added
        // away from zero: day -2 at 6:00 is -2.25, not -1.75.
        value = fecha < 0 ? fecha - hora : fecha + hora;
        return true;
    }
    return TryStrToTime(text, value);
}

TDateTime StrToDateTime(const QString &text)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v))
        throw EConvertError(T("'%1' no es una fecha y hora válida").arg(text));
    return v;
}

} // namespace rtl
