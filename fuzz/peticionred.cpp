// The network server's decoding of what a client sends: the first byte chooses the message
// (a provider request, a method call, or a stream message as the client reads it), the rest is
// its bytes. Whatever decodes must encode to bytes that decode and encode to the same bytes.
#include "fuzz.h"

#include "platform/core/exception.h"
#include "platform/red/conversionred.h"

#include "cnmpncor.pb.h"

#include <string>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    fuzz::TEntrada entrada(datos, n);
    switch (entrada.Byte() % 3) {
    case 0: probar<cnmpncor::ProveedorPeticion>(entrada.Resto(), deProveedor); break;
    case 1: probar<cnmpncor::MetodoPeticion>(entrada.Resto(), deMetodo); break;
    default: probar<cnmpncor::ProveedorMensaje>(entrada.Resto(), deMensaje); break;
    }
    return 0;
}
