/*
 * Checks an accounting flat file and prints its totals, its problems and, on request, the runs
 * that wrote it. TLectorPlano reads the file with the chosen code page, and Informar prints what
 * the reader gathered and returns the number of problems, which decides between codes 0 and 1.
 * With --bd, InformarRegistro then reads the file a second time as plain bytes, hashes it and
 * looks the hash up with ExportacionesDelHash. An unknown hash is only reported and does not
 * change the result.
 */
#include "app/ordenverificar.h"

#include "app/archivosorden.h"
#include "app/bdorden.h"
#include "app/ordenhistorial.h"
#include "generator/dtmnmpncor.h"
#include "generator/lectorplano.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/sha256.h"
#include "platform/core/text.h"
#include "platform/ordenes/lineaordenes.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

using rtl::T;

TLineaOrdenes LineaVerificar()
{
    TLineaOrdenes l(T("cnmpncor verificar --archivo RUTA [--pagina-codigos NOMBRE] [--bd BASE]"));
    l.Opcion(QStringLiteral("--archivo"), QStringLiteral("RUTA"), T("plano contable a revisar"))
        .Opcion(QStringLiteral("--bd"), QStringLiteral("BASE"),
                T("base cuyo registro de exportaciones dice qué corrida escribió el plano (por su SHA-256)"))
        .Opcion(QStringLiteral("--pagina-codigos"), QStringLiteral("NOMBRE"),
                T("página de códigos del plano; si no se indica, la de [PlanoContable] PaginaCodigos "
                  "del archivo de configuración, o windows-1252"));
    return l;
}

// The same code page the generator writes with, unless the command names one.
QString PaginaCodigos(const TLineaOrdenes &l)
{
    // Being given is what counts, not having a value: the name is passed on as typed, and the
    // settings file is consulted only when the option is absent.
    if (l.Dada(QStringLiteral("--pagina-codigos")))
        return l.Valor(QStringLiteral("--pagina-codigos"));
    return TDtmNmPncor::PaginaCodigosConfigurada();
}

// The problems of the file, a balance that does not hold among them: the accounting system would refuse it.
qint64 Informar(const TLectorPlano &lector, QTextStream &pSalida)
{
    const bool cuadra = lector.TotalDebitos() == lector.TotalCreditos();
    pSalida << T("Líneas: %1\n").arg(lector.Lineas());
    pSalida << T("Total débitos: %1\n").arg(TPlanoContable::TextoCentesimos(lector.TotalDebitos()));
    pSalida << T("Total créditos: %1\n").arg(TPlanoContable::TextoCentesimos(lector.TotalCreditos()));
    pSalida << (cuadra ? T("Débitos y créditos cuadran.\n") : T("Débitos y créditos NO cuadran.\n"));
    for (const TProblemaPlano &p : lector.Problemas()) {
        // Fields are numbered from 1 and Campos() from 0, so field 3 is named by Campos()[2]. A
        // field of 0 stands for a problem of the line as a whole.
        if (p.campo > 0)
            pSalida << T("Línea %1, campo %2 (%3): %4\n")
                           .arg(p.linea)
                           .arg(p.campo)
                           .arg(TPlanoContable::Campos()[size_t(p.campo - 1)].nombre.toString(), p.mensaje);
        else
            pSalida << T("Línea %1: %2\n").arg(p.linea).arg(p.mensaje);
    }
    // The reader may count more problems than it keeps: with 250 counted and 100 kept, the closing
    // line speaks of 150 more.
    const qint64 omitidos = lector.TotalProblemas() - lector.Problemas().size();
    if (omitidos > 0)
        pSalida << T("… y %1 problemas más\n").arg(omitidos);
    // A failed balance adds one to the reader's count. A file whose lines are all good but whose
    // totals differ gives 0 + 1 = 1, and so the command returns 1.
    const qint64 problemas = lector.TotalProblemas() + (cuadra ? 0 : 1);
    pSalida << (problemas == 0 ? T("Sin problemas.\n") : T("Problemas: %1\n").arg(problemas));
    return problemas;
}

// The register knows a file by its bytes: one changed byte makes it unknown.
void InformarRegistro(const TBdOrden &pBd, const QString &pStArchivo, QTextStream &pSalida)
{
    QFile f(pStArchivo);
    if (!f.open(QIODevice::ReadOnly))
        throw rtl::EInOutError(T("No se puede leer %1: %2").arg(pStArchivo, f.errorString()));
    rtl::TSha256 hash;
    // One block of 1 MiB (1,048,576 bytes) is reused, so memory does not grow with the file. It
    // can start uninitialized because only bytes that read has filled are hashed.
    QByteArray bloque(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(bloque.data(), bloque.size());
        // A negative count is an error and 0 is the end of the file. Taking both as the end would
        // hash a truncated file and report it as unknown.
        if (n < 0)
            throw rtl::EInOutError(T("No se puede leer %1: %2").arg(pStArchivo, f.errorString()));
        if (n == 0)
            break;
        // Only the first n bytes count: after a short read the rest of the block still holds bytes
        // of the previous one.
        hash.Agregar(QByteArrayView(bloque.constData(), n));
    }
    const QString sha = hash.Hex();
    pSalida << T("SHA-256: %1\n").arg(sha);
    const QList<TExportacion> corridas = ExportacionesDelHash(pBd, sha);
    if (corridas.isEmpty()) {
        pSalida << T("Registro: desconocido (ninguna exportación de %1 escribió este archivo)\n").arg(pBd.Nombre());
        return;
    }
    // Several runs can have written the same bytes, and each gets its line. The three texts go
    // into a single arg call, which replaces their markers in one pass, so a "%4" inside one of
    // them stays as it is.
    for (const TExportacion &e : corridas)
        pSalida << T("Registro: empresa %1, fecha %2, contabilidad %3: %4\n")
                       .arg(e.Empresa)
                       .arg(TExportacion::TextoFecha(e.FechaProceso, false), rtl::Escapado(e.Contabilidad), rtl::Escapado(e.Descripcion()));
}

} // namespace

int OrdenVerificar(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores)
{
    TLineaOrdenes linea = LineaVerificar();
    QString archivo;
    // Empty means that --bd was not given, and the register is then left out. It is filled in the
    // first try, so a value that Leer rejects is answered with the usage text.
    std::optional<TBdOrden> bd;
    try {
        linea.Analizar(pArgumentos);
        if (linea.PideAyuda()) {
            pSalida << linea.Uso();
            return 0;
        }
        archivo = linea.Valor(QStringLiteral("--archivo"));
        if (archivo.isEmpty())
            throw rtl::Exception(T("Falta --archivo."));
        if (linea.Dada(QStringLiteral("--bd")))
            bd = TBdOrden::Leer(linea.Valor(QStringLiteral("--bd")));
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << "\n\n" << linea.Uso();
        return 2;
    }
    try {
        // Built inside the second try: a name refused with an rtl::Exception gives its message and
        // code 2, without the usage text.
        const rtl::TCodePage cp(PaginaCodigos(linea));
        // A folder gets its own message before the general check. A path that does not exist skips
        // that check and goes straight to LeerArchivo.
        if (QFileInfo(archivo).isDir())
            throw rtl::EInOutError(T("%1 es una carpeta, no un plano contable.").arg(archivo));
        // A FIFO or a device is refused before reading would wait on it.
        if (QFileInfo::exists(archivo))
            TArchivosOrden().Entrada(archivo, T("el plano"));
        TLectorPlano lector(cp);
        lector.LeerArchivo(archivo);
        // Printed after the reading, so a file that cannot be read leaves nothing in pSalida.
        pSalida << T("Archivo: %1\n").arg(archivo);
        pSalida << T("Página de códigos: %1\n").arg(cp.name());
        const qint64 problemas = Informar(lector, pSalida);
        // Runs last: if the register cannot be read the command returns 2, but the report on the
        // file is already printed.
        if (bd)
            InformarRegistro(*bd, archivo, pSalida);
        return problemas == 0 ? 0 : 1;
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << u'\n';
        return 2;
    }
}
