// captura_reporte --bd ARCHIVO --fecha FECHA --contabilidad CODIGO --pdf RUTA [--empresa CODIGO]
// Runs the flat file of one date over a database, as the process form does, and
// writes the error report of the run as a PDF.

#include "generator/dtmnmpncor.h"
#include "generator/ifrmnmpneps.h"
#include "library/dtmgnlibre.h"
#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/remote/sdcomconnection.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

using rtl::T;

namespace {

// Takes the place of the process form: the generator asks it for the date, the accounting code,
// the company and the connection, and main fills these from the command line. The file name is
// empty because main gives the path straight to the generator, and the row count for the label is
// dropped.
class TForma : public IFrmNmPneps
{
public:
    QString Fecha, Contabilidad;
    qint16 Empresa = 1;
    rtl::SDCOMConnection Conexion;
    rtl::SClientDataSet Temporal;

    QString EdtFecProc() const override { return Fecha; }
    QString EdtCont() const override { return Contabilidad; }
    QString SvdGrabarFileName() const override { return {}; }
    void SetLblCantRegi(const QString &) override {}
    rtl::SDCOMConnection &DCOMCnction() override { return Conexion; }
    rtl::SClientDataSet &CdsTemporal() override { return Temporal; }
    QString CodiUsua() const override { return T("DEMO"); }
    qint16 CodigoEmpresa() const override { return Empresa; }
};

} // namespace

// Returns 2 for missing arguments and for an exception, and 0 otherwise, also when the run has
// collected error entries: those are the content of the report, and their number goes to standard
// output.
int main(int argc, char **argv)
{
    // Must exist before any font is measured or page painted, since Qt needs a GUI application for
    // text even when no window is opened.
    QGuiApplication app(argc, argv);
    QTextStream salida(stdout), errores(stderr);
    QStringList a = app.arguments().mid(1);
    // Gives the word that follows the option, or an empty text when the option is absent or is the
    // last word. If it is repeated, the first one counts.
    const auto opcion = [&](const char *pNombre) {
        const qsizetype i = a.indexOf(QString::fromLatin1(pNombre));
        return i >= 0 && i + 1 < a.size() ? a[i + 1] : QString();
    };
    const QString bd = opcion("--bd"), pdf = opcion("--pdf");
    TForma forma;
    forma.Fecha = opcion("--fecha");
    forma.Contabilidad = opcion("--contabilidad");
    if (!opcion("--empresa").isEmpty())
        forma.Empresa = qint16(opcion("--empresa").toInt());
    if (bd.isEmpty() || pdf.isEmpty() || forma.Fecha.isEmpty() || forma.Contabilidad.isEmpty()) {
        errores << "uso: captura_reporte --bd ARCHIVO --fecha FECHA --contabilidad CODIGO --pdf RUTA [--empresa CODIGO]\n";
        return 2;
    }
    try {
        rtl::SConnectionSettings ajustes;
        ajustes.DriverName = T("SQLITE");
        ajustes.Database = bd;
        rtl::SDatabase db(ajustes);
        TQNmPncorDmr servidor(db);
        // The server runs inside this process, over the same database object, so no remote service
        // is needed.
        forma.Conexion.SetAppServer(&servidor);
        forma.Temporal.SetProviderName(T("DtsPCdsTemporal"));
        forma.Temporal.SetRemoteServer(&forma.Conexion);

        TDtmGnLibre lib;
        TDtmNmPncor gen(lib);
        gen.EnlazarForma(forma);
        // The flat file is a by-product here: it goes to a temporary folder that is deleted at the
        // end of the block, and only the PDF stays.
        QTemporaryDir carpeta;
        gen.SetNmbArchivo(carpeta.filePath(T("QNmPncor.txt")));

        // What the process form sets before a run.
        lib.gStCodUsua = forma.CodiUsua();
        lib.gStCodProg = T("QNmPncor");
        lib.gStTituloRpt = T("Nómina - Plano Contable CORVENA");
        lib.gStRptDefinicion = T("Reporte de errores.");
        lib.gSmCodigoEmpresa = forma.Empresa;

        // The parameters are set before each Open, because the query runs with the values it has
        // at that moment.
        gen.QryGnEmpre.Params().ParamByName(T("PSM_COD_EMPR")).SetValue(forma.Empresa);
        gen.QryGnEmpre.Open();
        gen.QryNmNcmov.Params().ParamByName(T("FECPROC")).SetValue(rtl::Variant::fromDate(rtl::StrToDate(forma.Fecha)));
        gen.QryNmNcmov.Open();
        // The log starts before the grouping, so that entries from both steps of the run end up in
        // the same list.
        lib.InicLog();
        gen.PrepararNmNcmovAgrupado();
        gen.InsertarAgrupados();
        gen.QryMovAgrupado.Close();

        // Session 0 prints the list in memory. QryGnEmpre has to be still open, as it supplies the
        // company for the heading.
        lib.ExportarRptError(0, gen.QryGnEmpre, pdf);
        salida << T("Entradas: %1; páginas: %2; PDF: %3\n")
                      .arg(lib.CdsRptErrores.RecordCount())
                      .arg(lib.RptErrores.Paginas().size())
                      .arg(pdf);
    } catch (const std::exception &e) {
        errores << rtl::MensajeDe(e) << '\n';
        return 2;
    }
    return 0;
}
