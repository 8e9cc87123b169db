/*
 * Writes the error report of one logged session as a PDF, taking the data from a database or from
 * an application server. The options are parsed and checked against each other first; then a TLote
 * is built over the chosen source and its library object prepares the report data. The PDF is
 * exported only when that data holds entries. The order of the calls counts: the in-memory list is
 * emptied before the report is prepared, and the report is prepared before its data is looked at.
 */
#include "app/ordenreporte.h"

#include "app/archivosorden.h"
#include "library/gnconexion.h"
#include "app/bdorden.h"
#include "platform/ordenes/lineaordenes.h"
#include "app/lote.h"
#include "app/servidorlote.h"
#include "forms/frmnmpneps.h"
#include "generator/dtmnmpncor.h"
#include "library/dtmgnlibre.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QFileInfo>

using rtl::T;

namespace {

// The help of --servidor gets the name of the password variable from VariableClaveServidor, so the
// text follows that function if the name changes.
TLineaOrdenes LineaReporte()
{
    TLineaOrdenes l(T("cnmpncor reporte --bd BASE | --servidor HOST:PUERTO [--usuario NOMBRE] --sesion N [--empresa CODIGO] --pdf RUTA"));
    l.Opcion(QStringLiteral("--bd"), QStringLiteral("BASE"), TBdOrden::Ayuda())
        .Opcion(QStringLiteral("--servidor"), QStringLiteral("HOST:PUERTO"),
                T("servidor de aplicaciones de red (cnmpncor-servidor) en lugar de --bd; la clave se toma de %1 o de la terminal")
                    .arg(VariableClaveServidor()))
        .Opcion(QStringLiteral("--usuario"), QStringLiteral("NOMBRE"), T("usuario del servidor de aplicaciones ($USER si no se indica)"))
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
    // Declared ahead of both try blocks because the first fills them and the second works with
    // them.
    QString pdf, servidor, usuario;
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
        servidor = linea.Valor(QStringLiteral("--servidor"));
        usuario = linea.Valor(QStringLiteral("--usuario"));
        // Exactly one source is required: none fails here, both fail in the next test. The tests
        // look at the value, so an empty --bd counts as not given.
        if (valorBd.isEmpty() && servidor.isEmpty())
            throw rtl::Exception(T("Falta --bd o --servidor."));
        if (!valorBd.isEmpty() && !servidor.isEmpty())
            throw rtl::Exception(T("--bd y --servidor no se usan juntos: la base de datos es la del servidor."));
        // Dada asks whether the option was given at all, so --usuario without a server is refused
        // even with an empty value.
        if (linea.Dada(QStringLiteral("--usuario")) && servidor.isEmpty())
            throw rtl::Exception(T("--usuario es del servidor de aplicaciones: se usa con --servidor."));
        // bd is filled only for a database. With a server it stays as constructed, which is why
        // the code below tests servidor before it uses bd.
        if (!valorBd.isEmpty()) {
            bd = TBdOrden::Leer(valorBd);
            bd.Ajustes.ReadOnly = true;
        }
        if (!linea.Dada(QStringLiteral("--sesion")))
            throw rtl::Exception(T("Falta --sesion."));
        if (pdf.isEmpty())
            throw rtl::Exception(T("Falta --pdf."));
        // --sesion was required above, so its default of 0 plays no part, while a missing
        // --empresa gives 1. The upper limits, 2147483647 and 32767, are the largest values of the
        // types cast to.
        sesion = qint32(linea.Entero(QStringLiteral("--sesion"), 0, 2147483647, 0));
        empresa = qint16(linea.Entero(QStringLiteral("--empresa"), -32768, 32767, 1));
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << "\n\n" << linea.Uso();
        return 2;
    }
    try {
        TArchivosOrden archivos;
        // Only a SQLite base has a file to hand over here. The three paths go in before the TLote
        // is built, so a path refused with an exception ends the command before it connects.
        if (servidor.isEmpty() && !bd.EsPostgres())
            archivos.BaseSqlite(bd.Archivo(), T("la base de datos"));
        archivos.Protegido(TGnConexion::ArchivoConfiguracion(), T("el archivo de configuración"));
        archivos.Salida(pdf, T("el reporte de errores"));
        // No flat file is written: the built-in code page spares the command a setting it does not use.
        const rtl::TCodePage pagina;
        // Only the chosen branch is evaluated, so no server is contacted for a database.
        // LeerClaveUnaVez is passed as a function and not called here; the connecting code decides
        // when to ask for the password.
        const std::unique_ptr<TLote> local =
            servidor.isEmpty() ? std::make_unique<TLote>(bd, empresa, pagina)
                               : std::make_unique<TLote>(ConectarServidorLote(servidor, usuario, empresa, LeerClaveUnaVez),
                                                         T("del servidor %1").arg(servidor), empresa, pagina);
        TLote &lote = *local;
        lote.Lib().InicLog(); // the in-memory list, empty
        lote.Forma().TextosDelReporte();
        lote.Lib().PrepararRptError(sesion, lote.Gen().QryGnEmpre);
        const TDatosRptErrores &datos = lote.Lib().RptErrores.Datos();
        // Either list is enough for a report; only when both are empty does the command return 1,
        // before the export, so the PDF path is not written.
        if (datos.Errores.isEmpty() && datos.ErroresBd.isEmpty()) {
            pErrores << T("La sesión %1 de la empresa %2 no tiene errores registrados en GN_DLOGE: no se escribió el reporte de errores.\n")
                            .arg(sesion)
                            .arg(empresa);
            return 1;
        }
        lote.Lib().RptErrores.ExportarPdf(pdf);
        pSalida << T("Reporte de errores de la sesión %1 de la empresa %2: %3\n").arg(sesion).arg(empresa).arg(QFileInfo(pdf).absoluteFilePath());
        // The figure is the record count of QryGnDloge, not the sum of the two lists tested above.
        pSalida << T("Errores registrados: %1\n").arg(lote.Lib().QryGnDloge.RecordCount());
    } catch (const std::exception &e) {
        // Wider than the first catch: standard exceptions also end in a message and code 2.
        pErrores << rtl::MensajeDe(e) << u'\n';
        return 2;
    }
    return 0;
}
