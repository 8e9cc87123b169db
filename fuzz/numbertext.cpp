// The number text readers, and the general float text they must read back. The first byte picks
// the decimal separator; eight bytes more are a double for FloatToStr.
#include "fuzz.h"

#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/numbertext.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The text of a value that fits long double's range comfortably must read back, close to it:
// within the precision asked, and never finer than a double's 15 digits, which a value that is
// a double is written with.
void releer(long double v, int precision, QChar separador)
{
    if (!std::isfinite(v) || (v != 0 && (std::fabs(v) < 1e-4900L || std::fabs(v) > 1e4900L)))
        return;
    const QString texto = rtl::FloatToStr(v, precision, separador);
    long double otra = 0;
    CNM_EXIGIR(rtl::TryStrToFloat(texto, otra, separador));
    const long double tolerancia = std::fabs(v) * std::pow(10.0L, 1 - std::min(precision, 15));
    CNM_EXIGIR(std::fabs(otra - v) <= tolerancia);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    fuzz::TEntrada entrada(datos, n);
    const uint8_t eleccion = entrada.Byte();
    const QChar separador = eleccion & 1 ? u'.' : u',';
    rtl::FormatSettings().DecimalSeparator = separador;
    rtl::FormatSettings().ThousandSeparator = eleccion & 1 ? u',' : u'.';
    const int precision = 1 + (eleccion >> 1) % 20; // 1 to 20, out-of-range ones included
    uint8_t bytes[sizeof(double)];
    for (uint8_t &b : bytes)
        b = entrada.Byte();
    double crudo;
    std::memcpy(&crudo, bytes, sizeof crudo);
    const QString texto = entrada.RestoUtf8();

    long double v = 0;
    const bool esNumero = rtl::TryStrToFloat(texto, v);
    try {
        CNM_EXIGIR(rtl::StrToFloat(texto) == v || std::isnan(v));
        CNM_EXIGIR(esNumero);
    } catch (const rtl::EConvertError &) {
        CNM_EXIGIR(!esNumero);
    }
    if (esNumero)
        releer(v, precision, separador);
    rtl::FloatToStr(crudo, precision);
    releer(crudo, precision, separador);

    qint64 entero = 0;
    if (rtl::TryStrToInt(texto, entero)) {
        rtl::TDigitosEntero digitos;
        qint64 otro = 0;
        CNM_EXIGIR(rtl::TryStrToInt(rtl::IntToStr(entero, digitos).toString(), otro) && otro == entero);
        bool fuera = entero < std::numeric_limits<int>::min() || entero > std::numeric_limits<int>::max();
        try {
            CNM_EXIGIR(rtl::StrToInt(texto) == entero);
        } catch (const rtl::EConvertError &) {
            CNM_EXIGIR(fuera);
            fuera = false;
        }
        CNM_EXIGIR(!fuera);
    } else {
        bool lanzo = false;
        try {
            rtl::StrToInt(texto);
        } catch (const rtl::EConvertError &) {
            lanzo = true;
        }
        CNM_EXIGIR(lanzo);
    }
    return 0;
}
