/*
 * Prints the export register of a database as a tab-separated table, and finds the runs whose file
 * has a given hash. Both uses go through leer, which takes an SQL condition with its parameters,
 * opens a read-only connection of its own and turns each row into a TExportacion. The listing
 * command works in two phases: it first parses its options into a list of conditions and a
 * matching list of parameters, then queries and prints. An error in the first phase is shown with
 * the usage text, one in the second by its message alone.
 */
#include "app/ordenhistorial.h"

#include "app/archivosorden.h"
#include "app/bdorden.h"
#include "generator/planocontable.h"
#include "library/gnconexion.h"
#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/params.h"
#include "platform/ordenes/lineaordenes.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"

#include <QSqlQuery>

using rtl::T;

namespace {

// The register read on the database itself, with the server's columns; read-only.
QList<TExportacion> leer(const TBdOrden &pBd, const QString &pStCondicion, const rtl::TParams &pParams)
{
    // pBd is const, so the read-only flag is set on a copy of it.
    TBdOrden bd = pBd;
    bd.Ajustes.ReadOnly = true;
    // This call stays outside the try below: whatever it throws reaches the caller with its own
    // text, without the NM_REXPO prefix.
    if (!bd.EsPostgres())
        TArchivosOrden().BaseSqlite(bd.Archivo(), T("la base de datos"));
    QList<TExportacion> r;
    try {
        rtl::SDatabase db(bd.Ajustes);
        db.Open();
        rtl::TParams params = pParams;
        QSqlQuery q = db.Execute(TQNmPncorDmr::ConsultaRegistro(pStCondicion), params);
        while (q.next())
            r << TExportacion::DeFila(TQNmPncorDmr::FilaRegistro(q));
    } catch (rtl::Exception &e) {
        // The message is changed on the caught object itself and a bare throw sends that same
        // object on, so its derived type is kept.
        e.setMessage(T("No se puede leer el registro de exportaciones (NM_REXPO) de %1: %2").arg(bd.Nombre(), e.message()));
        throw;
    }
    return r;
}

TLineaOrdenes LineaHistorial()
{
    TLineaOrdenes l(T("cnmpncor historial --bd BASE [--empresa CODIGO] [--fecha FECHA]"));
    l.Opcion(QStringLiteral("--bd"), QStringLiteral("BASE"), TBdOrden::Ayuda())
        .Opcion(QStringLiteral("--empresa"), QStringLiteral("CODIGO"), T("solo las exportaciones de esa empresa"))
        .Opcion(QStringLiteral("--fecha"), QStringLiteral("FECHA"), T("solo las de esa fecha de proceso (dd/mm/aaaa)"));
    return l;
}

} // namespace

QList<TExportacion> ExportacionesDelHash(const TBdOrden &pBd, const QString &pStHash)
{
    rtl::TParams params;
    // The parameter name must match the :HSH_ARCH marker of the condition.
    params.CreateParam(rtl::TFieldType::ftString, QStringLiteral("HSH_ARCH")).SetValue(pStHash);
    return leer(pBd, QStringLiteral("HSH_ARCH = :HSH_ARCH"), params);
}

int OrdenHistorial(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores)
{
    TLineaOrdenes linea = LineaHistorial();
    TBdOrden bd;
    // The neutral first term lets the conditions be joined in every case: without options the text
    // is "1 = 1", with --empresa 3 it is "1 = 1 AND COD_EMPR = :COD_EMPR" and the 3 travels in
    // params.
    QStringList condiciones{QStringLiteral("1 = 1")};
    rtl::TParams params;
    try {
        linea.Analizar(pArgumentos);
        if (linea.PideAyuda()) {
            pSalida << linea.Uso();
            return 0;
        }
        const QString valorBd = linea.Valor(QStringLiteral("--bd"));
        if (valorBd.isEmpty())
            throw rtl::Exception(T("Falta --bd."));
        bd = TBdOrden::Leer(valorBd);
        if (linea.Dada(QStringLiteral("--empresa"))) {
            condiciones << QStringLiteral("COD_EMPR = :COD_EMPR");
            // The limits given to Entero are those of qint16, the type the value is narrowed to.
            params.CreateParam(rtl::TFieldType::ftSmallint, QStringLiteral("COD_EMPR"))
                .SetValue(qint16(linea.Entero(QStringLiteral("--empresa"), -32768, 32767, 1)));
        }
        if (linea.Dada(QStringLiteral("--fecha"))) {
            rtl::TDateTime fecha = 0;
            const QString texto = linea.Valor(QStringLiteral("--fecha")).trimmed();
            // A text that is not a date ends here with code 2, before a connection is opened.
            if (!rtl::TryStrToDate(texto, fecha))
                throw rtl::Exception(T("--fecha: '%1' no es una fecha válida (dd/mm/aaaa).").arg(texto));
            condiciones << QStringLiteral("FEC_PROC = :FEC_PROC");
            params.CreateParam(rtl::TFieldType::ftDateTime, QStringLiteral("FEC_PROC")).SetValue(rtl::Variant::fromDate(fecha));
        }
    } catch (const rtl::Exception &e) {
        pErrores << e.message() << "\n\n" << linea.Uso();
        return 2;
    }
    try {
        // The whole result is in memory before the header is printed, so a query that fails leaves
        // no half table in pSalida.
        const QList<TExportacion> registro = leer(bd, condiciones.join(QStringLiteral(" AND ")), params);
        // An empty result counts as a successful listing: one line takes the place of header, rows
        // and total.
        if (registro.isEmpty()) {
            pSalida << T("Sin exportaciones registradas.\n");
            return 0;
        }
        pSalida << T("Empresa\tNúmero\tFecha proceso\tContabilidad\tUsuario\tHora\tResultado\tReexportación\tLíneas\tDébitos\tCréditos\t"
                     "Archivo o proceso\tSHA-256\n");
        // The fields must follow the order of the thirteen headings above. The twelfth holds
        // "proceso N" when the run has a process number and the file otherwise; a run without a
        // hash shows "-" in the last.
        for (const TExportacion &e : registro)
            pSalida << e.Empresa << u'\t' << e.Numero << u'\t' << TExportacion::TextoFecha(e.FechaProceso, false) << u'\t' << rtl::Escapado(e.Contabilidad)
                    << u'\t' << rtl::Escapado(e.Usuario) << u'\t' << TExportacion::TextoFecha(e.Hora, true) << u'\t'
                    << TExportacion::TextoEstado(e.Estado) << u'\t' << (e.Reexportacion ? T("sí") : T("no")) << u'\t' << e.Lineas
                    << u'\t' << TPlanoContable::TextoCentesimos(e.Debitos) << u'\t' << TPlanoContable::TextoCentesimos(e.Creditos)
                    << u'\t' << (e.Proceso ? T("proceso %1").arg(*e.Proceso) : rtl::Escapado(e.Archivo)) << u'\t'
                    << (e.Hash.isEmpty() ? QStringLiteral("-") : e.Hash) << u'\n';
        pSalida << T("Exportaciones: %1\n").arg(registro.size());
    } catch (const std::exception &e) {
        pErrores << rtl::MensajeDe(e) << u'\n';
        return 2;
    }
    return 0;
}
