/*
 * Rounds amounts on their decimal digits held as text, so the cut never depends on binary
 * fractions. In every public method leer turns the size of the amount into digits and a power of
 * ten, cortar splits them at the rounding position, the digit helpers adjust the whole part, and
 * aExtendido parses the result back. The sign waits aside until that last step, which is what
 * mirrors negative amounts. No state survives a call.
 */
#include "library/gnredondeo.h"

#include "platform/core/exception.h"
#include "platform/core/numbertext.h"
#include "platform/core/text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// |amount| = digitos x 10^exponente; digitos has no leading zeros ("0" for zero).
struct TLectura
{
    bool negativo = false;
    std::string digitos;
    int exponente = 0;
};

// The amount must be finite: the parsing needs the 'e' of scientific notation, which "inf" and
// "nan" lack. The double nearest 2.675 prints as 2.67500000000000e+00 and ends as digits 2675 with
// exponent -3.
TLectura leer(long double pExNumero)
{
    TLectura l;
    l.negativo = std::signbit(pExNumero);
    const long double a = std::fabs(pExNumero);
    // A double holds 15 reliable decimal digits; what lies beyond them is binary noise.
    const bool esDouble = a <= DBL_MAX && static_cast<long double>(static_cast<double>(a)) == a;
    const int cifras = esDouble ? DBL_DIG : LDBL_DIG;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, cifras - 1);
    // "d.ddd...e+XX"
    const std::string texto(buf, r.ptr);
    const auto e = texto.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (texto[i] != '.')
            l.digitos += texto[i];
    int exp10 = 0;
    // from_chars accepts a minus sign but not a plus, so a '+' has to be skipped.
    std::from_chars(texto.data() + e + (texto[e + 1] == '+' ? 2 : 1), texto.data() + texto.size(), exp10);
    l.exponente = exp10 - (cifras - 1);
    while (l.digitos.size() > 1 && l.digitos.back() == '0') {
        l.digitos.pop_back();
        ++l.exponente;
    }
    if (l.digitos == "0")
        l.exponente = 0;
    return l;
}

// The amount times 10^decimales, split into its whole part and the digits cut off.
struct TCorte
{
    std::string entero;   // without leading zeros, "0" for zero
    std::string fraccion; // fraccion[0] is the first digit cut off
};

TCorte cortar(const TLectura &l, int decimales)
{
    const long long desplazamiento = static_cast<long long>(l.exponente) + decimales;
    if (l.digitos == "0")
        return {"0", {}};
    if (desplazamiento >= 0)
        return {l.digitos + std::string(std::size_t(desplazamiento), '0'), {}};
    // When the cut lies left of all the digits, zeros keep fraccion[0] next to the cut: 0.0004 at
    // 2 decimals gives "0" and "04", not "4".
    const auto quitar = std::size_t(-desplazamiento);
    if (quitar >= l.digitos.size())
        return {"0", std::string(quitar - l.digitos.size(), '0') + l.digitos};
    return {l.digitos.substr(0, l.digitos.size() - quitar), l.digitos.substr(l.digitos.size() - quitar)};
}

bool esCero(const std::string &cifras) { return cifras.find_first_not_of('0') == std::string::npos; }

// Sign of 0.cifras - 0.5.
int compararConMitad(const std::string &cifras)
{
    if (cifras.empty() || cifras[0] < '5')
        return -1;
    if (cifras[0] > '5')
        return 1;
    return esCero(cifras.substr(1)) ? 0 : 1;
}

// A carry through nines widens the number: 999 turns into 000 and then gains a leading 1.
void sumarUno(std::string &entero)
{
    for (auto i = entero.size(); i-- > 0;) {
        if (entero[i] != '9') {
            ++entero[i];
            return;
        }
        entero[i] = '0';
    }
    entero.insert(entero.begin(), '1');
}

// Long division in place: entero becomes the quotient and the remainder is returned. As resto
// stays below divisor, each step yields one digit: 47 by 5 gives "09", trimmed to "9", with 2 left
// over.
qint64 dividir(std::string &entero, qint64 divisor)
{
    qint64 resto = 0;
    for (char &c : entero) {
        const qint64 v = resto * 10 + (c - '0');
        c = char('0' + v / divisor);
        resto = v % divisor;
    }
    const auto inicio = entero.find_first_not_of('0');
    entero = inicio == std::string::npos ? std::string("0") : entero.substr(inicio);
    return resto;
}

void multiplicar(std::string &entero, qint64 factor)
{
    qint64 acarreo = 0;
    for (auto i = entero.size(); i-- > 0;) {
        const qint64 v = qint64(entero[i] - '0') * factor + acarreo;
        entero[i] = char('0' + v % 10);
        acarreo = v / 10;
    }
    while (acarreo > 0) {
        entero.insert(entero.begin(), char('0' + acarreo % 10));
        acarreo /= 10;
    }
}

// The extended float nearest +-entero x 10^exponente; never a negative zero.
long double aExtendido(bool negativo, const std::string &entero, long long exponente)
{
    if (esCero(entero))
        return 0.0L;
    const std::string texto = entero + 'e' + std::to_string(exponente);
    long double valor = 0;
    const auto r = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (r.ec == std::errc::result_out_of_range)
        valor = exponente > 0 ? HUGE_VALL : 0.0L;
    if (valor == 0)
        return 0.0L;
    return negativo ? -valor : valor;
}

} // namespace

long double TGnRedondeo::RedondearFloat(long double pExNumero, qint16 pSmPotenciaDiez)
{
    if (!std::isfinite(pExNumero))
        return pExNumero;
    const TLectura l = leer(pExNumero);
    // For thousands, 2500 is read as 25 x 10^2 and splits into "2" and "5"; the half carries to
    // "3", and the power of ten restores 3000.
    TCorte c = cortar(l, -pSmPotenciaDiez);
    if (compararConMitad(c.fraccion) >= 0)
        sumarUno(c.entero);
    return aExtendido(l.negativo, c.entero, pSmPotenciaDiez);
}

long double TGnRedondeo::RedondearValor(long double pNumeroARedondear, qint32 pNumeroDeRedondeo,
                                        TTipoRedondeo pTipoRedondeo)
{
    if (pNumeroDeRedondeo == 0)
        throw rtl::EZeroDivide(
            rtl::T("División por cero: la unidad de redondeo es 0 en la función RedondearValor"));
    if (!std::isfinite(pNumeroARedondear))
        return pNumeroARedondear;
    // Widened before qAbs because the lowest qint32 has no positive counterpart in 32 bits.
    const qint64 unidad = qAbs(qint64(pNumeroDeRedondeo));
    const TLectura l = leer(pNumeroARedondear);
    TCorte c = cortar(l, 0);
    // q = amount / unit = cociente + (resto + fraccion) / unidad.
    std::string cociente = c.entero;
    const qint64 resto = dividir(cociente, unidad);
    const bool esMultiplo = resto == 0 && esCero(c.fraccion);
    if (!esMultiplo) {
        bool subir = pTipoRedondeo == trPorArriba;
        // The half is tested in whole numbers. For an odd unit it falls inside the fraction: with
        // unit 5, 12.5 leaves resto 2, so 2 * 2 == 5 - 1 and the fraction decides, giving 15,
        // while 12.4 gives 10.
        if (pTipoRedondeo == trNormal)
            subir = 2 * resto >= unidad || (2 * resto == unidad - 1 && compararConMitad(c.fraccion) >= 0);
        if (subir)
            sumarUno(cociente);
    }
    multiplicar(cociente, unidad);
    return aExtendido(l.negativo, cociente, 0);
}

long double TGnRedondeo::RedondearVenez(long double pExNumero)
{
    // Written as a negation so that NaN, which fails both comparisons, raises as well.
    if (!(pExNumero < 9223372036854775808.0L && pExNumero > -9223372036854775809.0L))
        throw rtl::EConvertError(rtl::T("Valor fuera del rango de los enteros de 64 bits en la función "
                                        "RedondearVenez: %1")
                                     .arg(rtl::FloatToStr(pExNumero, 18)));
    const TLectura l = leer(pExNumero);
    TCorte c = cortar(l, 2);
    // First stage: what lies beyond the cents in tenths of a cent, halves to even.
    const char decima = c.fraccion.empty() ? '0' : c.fraccion[0];
    // A tie at 4.5 tenths goes to the even 4 and stays down, so a 4 needs more than a half behind
    // it: 7.1246 leaves "46" and becomes 7.13.
    const bool subirPorDecimas = decima >= '5' || (decima == '4' && compararConMitad(c.fraccion.substr(1)) > 0);
    if (subirPorDecimas) {
        sumarUno(c.entero);
        // Emptied so that the second stage cannot add another cent: 12.346 would otherwise end at
        // 12.36.
        c.fraccion.clear();
    }
    // Second stage: cents, halves up.
    if (compararConMitad(c.fraccion) >= 0)
        sumarUno(c.entero);
    return aExtendido(l.negativo, c.entero, -2);
}
