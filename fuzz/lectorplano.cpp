// The flat-file reader of `verificar`, fed bytes. The first byte picks how the bytes are cut into
// blocks; read in blocks or in one piece, the file must give the same lines, totals and problems.
#include "fuzz.h"

#include "generator/lectorplano.h"
#include "platform/core/codepage.h"

#include <algorithm>

namespace {

// Order counts: both readers must report the same problems at the same positions, with equal line,
// field and message.
bool mismosProblemas(const TLectorPlano &a, const TLectorPlano &b)
{
    if (a.Problemas().size() != b.Problemas().size())
        return false;
    for (qsizetype i = 0; i < a.Problemas().size(); ++i) {
        const TProblemaPlano &x = a.Problemas()[i];
        const TProblemaPlano &y = b.Problemas()[i];
        if (x.linea != y.linea || x.campo != y.campo || x.mensaje != y.mensaje)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    fuzz::TEntrada entrada(datos, n);
    const uint8_t corte = entrada.Byte();
    const QByteArray contenido = entrada.Resto();
    static const rtl::TCodePage cp;

    TLectorPlano entero(cp);
    // The one-piece reading is the reference that the reading in blocks is compared with further
    // down.
    entero.Leer(contenido, true);
    CNM_EXIGIR(entero.Problemas().size() <= TLectorPlano::MaxProblemas);
    // The list of problems is capped while the total goes on counting, so the total may be larger
    // but not smaller.
    CNM_EXIGIR(entero.TotalProblemas() >= entero.Problemas().size());
    CNM_EXIGIR(entero.TotalDebitos() >= 0 && entero.TotalCreditos() >= 0);
    CNM_EXIGIR(entero.LineasLeidas().size() <= entero.Lineas());
    for (const TProblemaPlano &p : entero.Problemas()) {
        CNM_EXIGIR(p.linea >= 1 && p.linea <= entero.Lineas());
        // Field 0 is accepted besides the field numbers, which run from 1 to the number of fields.
        CNM_EXIGIR(p.campo >= 0 && p.campo <= int(TPlanoContable::Campos().size()));
    }

    // A zero byte would leave the loop below standing still, so the block is at least 1. With a 3,
    // eight bytes are fed as 3, 3 and 2.
    const qsizetype bloque = std::max<qsizetype>(1, corte);
    TLectorPlano partido(cp);
    partido.Iniciar(true);
    for (qsizetype i = 0; i < contenido.size(); i += bloque)
        partido.Agregar(QByteArrayView(contenido.constData() + i, std::min(bloque, contenido.size() - i)));
    // Ends the reading begun by Iniciar; the results are compared only after it.
    partido.Terminar();
    CNM_EXIGIR(partido.Lineas() == entero.Lineas());
    CNM_EXIGIR(partido.TotalDebitos() == entero.TotalDebitos());
    CNM_EXIGIR(partido.TotalCreditos() == entero.TotalCreditos());
    CNM_EXIGIR(partido.TotalProblemas() == entero.TotalProblemas());
    CNM_EXIGIR(partido.LineasLeidas().size() == entero.LineasLeidas().size());
    CNM_EXIGIR(mismosProblemas(partido, entero));
    return 0;
}
