// A module short of something: CNM_FALSO_SinCarga has no QOpLoadDllW; from it
// CNM_FALSO_QueFalla returns 0 with its message for QOpUltimoErrorW, and CNM_FALSO_QueLanza
// raises. All count their unloads, which tests read through CuentaDescargas.
#define CNM_CONSTRUYE_MODULO
#include "module/cnmpncor.h"

#include <stdexcept>

namespace {
int gDescargas = 0;
}

extern "C" {

CNM_EXPORTA int CuentaDescargas(void) { return gDescargas; }

CNM_EXPORTA void QOpUnLoadDll(void) { ++gDescargas; }

CNM_EXPORTA void CambiarTamano(int32_t, int32_t) {}

#ifdef CNM_FALSO_QueFalla
CNM_EXPORTA CnmVentana QOpLoadDllW(int32_t, const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                                   const char16_t *, const char16_t *, const char16_t *, const char16_t *)
{
    return 0;
}

CNM_EXPORTA void QOpUltimoErrorW(const char16_t **pTexto) { *pTexto = u"La base de datos no responde."; }
#endif

#ifdef CNM_FALSO_QueLanza
CNM_EXPORTA CnmVentana QOpLoadDllW(int32_t, const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                                   const char16_t *, const char16_t *, const char16_t *, const char16_t *)
{
    throw std::runtime_error("La base de datos no responde.");
}
#endif
}
