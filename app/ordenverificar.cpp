#include "app/ordenverificar.h"

#include "generator/lectorplano.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"


namespace {

using rtl::T;

const char *const UsoVerificar = "Uso: cnmpncor verificar --archivo RUTA [--pagina-codigos NOMBRE]\n";

} // namespace

int OrdenVerificar(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores)
{
    QString archivo;
    QString paginaCodigos = QStringLiteral("windows-1252");
    for (qsizetype i = 0; i < pArgumentos.size(); ++i) {
        const QString &p = pArgumentos[i];
        QString *destino = p == u"--archivo" ? &archivo : p == u"--pagina-codigos" ? &paginaCodigos : nullptr;
        if (!destino || i + 1 >= pArgumentos.size()) {
            pErrores << (destino ? T("Falta el valor después de %1.\n").arg(p) : T("Argumento desconocido: %1\n").arg(p))
                     << QString::fromUtf8(UsoVerificar);
            return 2;
        }
        *destino = pArgumentos[++i];
    }
    if (archivo.isEmpty()) {
        pErrores << T("Falta --archivo.\n") << QString::fromUtf8(UsoVerificar);
        return 2;
    }
    try {
        const rtl::TCodePage cp(paginaCodigos);
        TLectorPlano lector(cp);
        lector.LeerArchivo(archivo);
        pSalida << T("Archivo: %1\n").arg(archivo);
        pSalida << T("Líneas: %1\n").arg(lector.Lineas());
        pSalida << T("Total débitos: %1\n").arg(TPlanoContable::TextoCentesimos(lector.TotalDebitos()));
        pSalida << T("Total créditos: %1\n").arg(TPlanoContable::TextoCentesimos(lector.TotalCreditos()));
        for (const auto &p : lector.Problemas()) {
            if (p.campo > 0)
                pSalida << T("Línea %1, campo %2 (%3): %4\n")
                               .arg(p.linea)
                               .arg(p.campo)
                               .arg(TPlanoContable::Campos()[p.campo - 1].nombre.toString(), p.mensaje);
            else
                pSalida << T("Línea %1: %2\n").arg(p.linea).arg(p.mensaje);
        }
        pSalida << (lector.Problemas().isEmpty() ? T("Sin problemas.\n") : T("Problemas: %1\n").arg(lector.Problemas().size()));
        return lector.Problemas().isEmpty() ? 0 : 1;
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << u'\n';
        return 2;
    }
}
