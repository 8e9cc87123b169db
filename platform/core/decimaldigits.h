#pragma once

#include <QByteArray>

namespace rtl {

/// A finite number as decimal digits: value = 0.d1d2d3... x 10^exponent, so
/// `exponent` is the count of whole-part digits (12.5 is "125", 2; 0.05 is "5", -1).
/// Rounding works on these digits, half away from zero, so decimal amounts held
/// in binary floats (1.005, 0.285) round as written.
struct DecimalDigits
{
    bool negative = false;
    QByteArray digits; ///< ASCII digits, no leading or trailing zeros; empty for zero
    int exponent = 0;

    /// The shortest digits that read back as the same value: as a double when the
    /// value is exactly a double (the usual origin of amounts), otherwise as a long double.
    /// The value must be finite.
    static DecimalDigits of(long double value);

    bool isZero() const { return digits.isEmpty(); }
    /// Digit of the power of ten `power` (0 units, -1 tenths); '0' outside the digits.
    char digitAt(int power) const;
    /// Digits after the decimal point, trailing zeros excluded.
    int decimals() const;

    /// Keeps `count` decimals (count may be negative: -2 rounds to hundreds).
    void roundToDecimals(int count);
    /// Keeps `count` (>= 1) significant digits.
    void roundToSignificant(int count);

private:
    void keep(int count);
};

} // namespace rtl
