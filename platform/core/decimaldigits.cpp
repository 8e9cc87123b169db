/*
 * Turns a floating-point value into short decimal digits and rounds on those digits instead of in
 * binary. The conversion prints the value with growing precision until the text reads back equal,
 * then splits that text into sign, digits and exponent. Both public rounding calls turn their
 * argument into a count of leading digits for keep(), which restores the form the readers rely on:
 * no trailing zeros, and exponent 0 for zero.
 */
#include "platform/core/decimaldigits.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace rtl {

namespace {

// "d.ddde[+-]x" from printf into digits and exponent of the 0.ddd form.
DecimalDigits desdeCientifico(const char *texto)
{
    DecimalDigits r;
    const char *p = texto;
    if (*p == '-') {
        r.negative = true;
        ++p;
    }
    while (*p && *p != 'e') {
        if (*p != '.')
            r.digits.append(*p);
        ++p;
    }
    // The 0.ddd form has its point one place further left, hence the + 1: "1.25e+01" becomes "125"
    // with exponent 2.
    r.exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    while (r.digits.endsWith('0'))
        r.digits.chop(1);
    if (r.digits.isEmpty())
        r.exponent = 0;
    return r;
}

} // namespace

DecimalDigits DecimalDigits::of(long double value)
{
    // to_chars/from_chars ignore the C locale, which the application object sets from the user's.
    char buf[64];
    // The precision of the scientific form counts the digits after the first, so p digits need p -
    // 1. The last byte of the buffer stays free for the terminator that the parser stops at.
    const auto escribir = [&buf](auto v, int p) { *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, p - 1).ptr = 0; };
    const auto leeIgual = [&buf](auto v) {
        decltype(v) leido{};
        std::from_chars(buf, buf + sizeof buf, leido, std::chars_format::scientific);
        return leido == v;
    };
    const double comoDoble = double(value);
    if (static_cast<long double>(comoDoble) == value) {
        // 15 significant digits always read back when fewer suffice; trailing zeros go.
        for (int p = 15; p <= 17; ++p) {
            escribir(comoDoble, p);
            if (leeIgual(comoDoble) || p == 17)
                break;
        }
    } else {
        for (int p = 18; p <= 21; ++p) {
            escribir(value, p);
            if (leeIgual(value) || p == 21)
                break;
        }
    }
    DecimalDigits r = desdeCientifico(buf);
    if (r.isZero())
        r.negative = std::signbit(value);
    return r;
}

char DecimalDigits::digitAt(int power) const
{
    // For 12.5 ("125", exponent 2) power 0 gives index 1, the '2', and power -1 gives index 2, the
    // '5'.
    const int i = exponent - 1 - power;
    return i >= 0 && i < digits.size() ? digits[i] : '0';
}

int DecimalDigits::decimals() const
{
    const int d = int(digits.size()) - exponent;
    return d > 0 ? d : 0;
}

void DecimalDigits::keep(int count)
{
    if (count >= digits.size())
        return;
    // A negative count means the value is below a tenth of the rounding unit, so it becomes zero.
    // Count 0 must go on: 0.06 to one decimal has no digit to keep, but its '6' rounds up to 0.1.
    if (count < 0) {
        digits.clear();
        exponent = 0;
        return;
    }
    const bool arriba = digits[count] >= '5';
    digits.truncate(count);
    if (arriba) {
        int i = count - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++digits[i];
        } else {
            // The carry ran through every kept digit: 9.99 to one decimal keeps "99", turns it
            // into "00", then "100" with exponent 2, which is 10.
            digits.prepend('1');
            ++exponent;
        }
    }
    while (digits.endsWith('0'))
        digits.chop(1);
    if (digits.isEmpty())
        exponent = 0;
}

// Whole digits plus decimals give the digits to keep: 1.005 is "1005" with exponent 1, so two
// decimals keep three digits and the '5' rounds it to 1.01.
void DecimalDigits::roundToDecimals(int count) { keep(exponent + count); }

void DecimalDigits::roundToSignificant(int count) { keep(count < 1 ? 1 : count); }

} // namespace rtl
