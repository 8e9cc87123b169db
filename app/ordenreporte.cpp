#include "app/ordenreporte.h"

#include "app/archivosorden.h"
#include "app/bdorden.h"
#include "app/lineaordenes.h"
#include "app/lote.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QFileInfo>

using rtl::T;

namespace {

TLineaOrdenes LineaReporte()
{
    TLineaOrdenes l(T("cnmpncor reporte --bd BASE --sesion N [--empresa CODIGO] --pdf RUTA"));
    l.Opcion(QStringLiteral("--bd"), QStringLiteral("BASE"), TBdOrden::Ayuda())
        .Opcion(QStringLiteral("--sesion"), QStringLiteral("N"), T("sesión del registro de errores (RMT_LOGP de GN_DLOGE)"))
        .Opcion(QStringLiteral("--empresa"), QStringLiteral("CODIGO"), T("empresa de GN_EMPRE (1 si no se indica)"))
        .Opcion(QStringLiteral("--pdf"), QStringLiteral("RUTA"), T("reporte a escribir en PDF"));
    return l;
}

} // namespace

int OrdenReporte(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores)
{
    TLineaOrdenes linea = LineaReporte();
    TBdOrden bd;
    QString pdf;
    qint32 sesion = 0;
    qint16 empresa = 1;
    try {
        linea.Analizar(pArgumentos);
        if (linea.PideAyuda()) {
            pSalida << linea.Uso();
            return 0;
        }
        const QString valorBd = linea.Valor(QStringLiteral("--bd"));
        pdf = linea.Valor(QStringLiteral("--pdf"));
        if (valorBd.isEmpty())
            throw rtl::Exception(T("Falta --bd."));
        bd = TBdOrden::Leer(valorBd);
        if (!linea.Dada(QStringLiteral("--sesion")))
            throw rtl::Exception(T("Falta --sesion."));
        if (pdf.isEmpty())
            throw rtl::Exception(T("Falta --pdf."));
        sesion = qint32(linea.Entero(QStringLiteral("--sesion"), 0, 2147483647, 0));
        empresa = qint16(linea.Entero(QStringLiteral("--empresa"), -32768, 32767, 1));
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << "\n\n" << linea.Uso();
        return 2;
    }
    try {
        TArchivosOrden archivos;
        if (!bd.EsPostgres())
            archivos.Entrada(bd.Archivo(), T("la base de datos"));
        archivos.Salida(pdf, T("el reporte de errores"));
        TLote lote(bd, empresa);
        lote.Lib.InicLog(); // the in-memory list, empty
        lote.Forma->TextosDelReporte();
        lote.Lib.ExportarRptError(sesion, lote.Gen.QryGnEmpre, pdf);
        pSalida << T("Reporte de errores de la sesión %1 de la empresa %2: %3\n").arg(sesion).arg(empresa).arg(QFileInfo(pdf).absoluteFilePath());
        pSalida << T("Errores registrados: %1\n").arg(lote.Lib.QryGnDloge.RecordCount());
    } catch (const std::exception &e) {
        pErrores << rtl::MensajeDe(e) << u'\n';
        return 2;
    }
    return 0;
}
