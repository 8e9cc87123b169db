// The network server's decoding of what a client sends: the first byte chooses the message
// (a provider request, a method call, a stream message as the client reads it, or a packet's
// compact rows), the rest is its bytes. Whatever decodes must encode to bytes that decode and
// encode to the same bytes.
#include "fuzz.h"

#include "platform/core/exception.h"
#include "platform/red/conversionred.h"
#include "platform/red/filascrudas.h"

#include "cnmpncor.pb.h"

#include <string>
#include <vector>

namespace {

using rtl::TConversionRed;

std::string deProveedor(const cnmpncor::ProveedorPeticion &p)
{
    const rtl::TParams params = TConversionRed::Parametros(p.parametros());
    cnmpncor::ProveedorPeticion r;
    r.set_proveedor(p.proveedor());
    r.set_texto(p.texto());
    for (const rtl::TParam &x : params)
        TConversionRed::Codificar(x, *r.add_parametros());
    return r.SerializeAsString();
}

std::string deMetodo(const cnmpncor::MetodoPeticion &p)
{
    cnmpncor::MetodoPeticion r;
    r.set_metodo(p.metodo());
    for (const cnmpncor::Valor &v : p.argumentos())
        TConversionRed::Codificar(TConversionRed::Decodificar(v), *r.add_argumentos());
    return r.SerializeAsString();
}

std::string deMensaje(const cnmpncor::ProveedorMensaje &m)
{
    cnmpncor::ProveedorMensaje r;
    if (m.has_cabecera()) {
        for (const cnmpncor::Campo &c : m.cabecera().campos())
            TConversionRed::Codificar(TConversionRed::Decodificar(c), *r.mutable_cabecera()->add_campos());
    } else if (m.has_paquete()) {
        for (const cnmpncor::Fila &f : m.paquete().filas())
            TConversionRed::Codificar(TConversionRed::Decodificar(f), *r.mutable_paquete()->add_filas());
    }
    return r.SerializeAsString();
}

template <class TMensaje>
void probar(const QByteArray &pBytes, std::string (*pDe)(const TMensaje &))
{
    TMensaje m;
    if (!m.ParseFromArray(pBytes.constData(), int(pBytes.size())))
        return;
    std::string primera;
    try {
        primera = pDe(m);
    } catch (const rtl::Exception &) {
        return; // refused with a message, as the server answers it
    }
    TMensaje otra;
    CNM_EXIGIR(otra.ParseFromString(primera));
    CNM_EXIGIR(pDe(otra) == primera);
}

// Compact rows of `pInFilas` rows of `pInCampos` values: the client's check, then each value read
// and written again must give the same bytes.
void probarCrudas(const QByteArray &pBytes, int pInFilas, int pInCampos)
{
    std::vector<qsizetype> inicios;
    try {
        inicios = rtl::TFilasCrudas::Revisar(pBytes, pInFilas, pInCampos);
    } catch (const rtl::Exception &) {
        return;
    }
    CNM_EXIGIR(qint64(inicios.size()) == pInFilas);
    std::string otra;
    std::vector<rtl::TValorCrudo> valores(static_cast<size_t>(pInCampos));
    const char *p = pBytes.constData();
    for (int f = 0; f < pInFilas; ++f) {
        CNM_EXIGIR(p - pBytes.constData() == inicios[size_t(f)]);
        for (rtl::TValorCrudo &v : valores) {
            rtl::TFilasCrudas::Leer(p, v);
            (void)rtl::TFilasCrudas::Variante(v);
        }
        rtl::TFilasCrudas::Poner(otra, valores.data(), pInCampos);
    }
    CNM_EXIGIR(p == pBytes.constData() + pBytes.size());
    CNM_EXIGIR(otra == pBytes.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    fuzz::TEntrada entrada(datos, n);
    switch (entrada.Byte() % 4) {
    case 0: probar<cnmpncor::ProveedorPeticion>(entrada.Resto(), deProveedor); break;
    case 1: probar<cnmpncor::MetodoPeticion>(entrada.Resto(), deMetodo); break;
    case 2: probar<cnmpncor::ProveedorMensaje>(entrada.Resto(), deMensaje); break;
    default: {
        const int filas = entrada.Byte() % 8 + 1;
        const int campos = entrada.Byte() % 8 + 1;
        probarCrudas(entrada.Resto(), filas, campos);
        break;
    }
    }
    return 0;
}
