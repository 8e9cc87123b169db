/*
 * Checks the error report as the library module produces it, from log entries to pages, preview or
 * PDF. Entries come from two places: the list in memory, printed as band 1, and the GN_DLOGE rows
 * of a session, printed as band 2. The fixture opens the company through the in-process server and
 * starts a log; each test adds entries, prepares or exports the report, and looks at the laid-out
 * texts. A fake view replaces the screen, and the PDF is read back with external programs. The
 * first tests need no database and cover only the variables of the report.
 */
#include "common/impresion.h"
#include "common/servidordeprueba.h"

#include "library/dtmgnlibre.h"
#include "library/ivistareporte.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/data/databaseerror.h"
#include "platform/core/text.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using rtl::T;
using TClase = TTextoRpt::TClase;

namespace {

// Keeps the number of pages and not the pages themselves, because the report replaces them at the
// next preparation.
class TVistaFalsa : public IVistaReporte
{
public:
    int Veces = 0;
    qsizetype Paginas = 0;
    void Mostrar(TRptErrores &pRpt) override
    {
        ++Veces;
        Paginas = pRpt.Paginas().size();
    }
};

// The pointers lead into the pages of pRpt and are valid only until it is prepared again. An entry
// split between two pages appears once per piece.
std::vector<const TTextoRpt *> Entradas(const TRptErrores &pRpt, int pBanda)
{
    std::vector<const TTextoRpt *> r;
    for (const TPaginaRpt &p : pRpt.Paginas())
        for (const TTextoRpt &t : p.Textos)
            if (t.Clase == TClase::Entrada && t.Banda == pBanda)
                r.push_back(&t);
    return r;
}

// Looks only at the first page, which is enough for heading texts. Returns null when there are no
// pages or no text of that class.
const TTextoRpt *TextoDe(const TRptErrores &pRpt, TClase pClase)
{
    // value(0) would be a copy, and the pointer would outlive it.
    if (pRpt.Paginas().isEmpty())
        return nullptr;
    for (const TTextoRpt &t : pRpt.Paginas().first().Textos)
        if (t.Clase == pClase)
            return &t;
    return nullptr;
}

void Textos(TGnLog &pLog)
{
    pLog.gStCodUsua = T("ADMIN");
    pLog.gStCodProg = T("QNmPncor");
    pLog.gStTituloRpt = T("Nómina - Plano Contable CORVENA");
    pLog.gStRptDefinicion = T("Reporte de errores.");
}

// The title has a special case: exactly one blank becomes "Reporte Errores", while an empty title
// and one of two blanks come back as they are. Names are compared with case, so "gsttituloreporte"
// is not answered.
TEST(GnReporteVariables, ElManejadorContestaCuatroNombresYDejaLosDemas)
{
    struct Caso
    {
        const char *variable;
        QString titulo;
        rtl::Variant esperado;
    };
    // Put into the variable before each call: a name the handler does not know must leave this 7
    // in place, which tells "not answered" from "answered with an empty text".
    const rtl::Variant intacto(qint32(7));
    const std::vector<Caso> casos = {
        {"gStCodUsua", T("X"), T("ADMIN")},
        {"gStNomProg", T("X"), T("QNmPncor")},
        {"gStRptDefinicion", T("X"), T("Reporte de errores.")},
        {"gStTituloReporte", T("Nómina"), T("Nómina")},
        {"gStTituloReporte", T(" "), T("Reporte Errores")},
        {"gStTituloReporte", QString(), QString()},
        {"gStTituloReporte", T("  "), T("  ")},
        {"gStDateFormat", T(" "), intacto},
        {"gSmCodEmpr", T(" "), intacto},
        {"gStCodProg", T(" "), intacto},
        {"gsttituloreporte", T(" "), intacto},
    };
    TDtmGnLibre lib;
    Textos(lib);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.variable);
        lib.gStTituloRpt = c.titulo;
        rtl::Variant v = intacto;
        lib.RptErroresGetValue(QString::fromLatin1(c.variable), v);
        EXPECT_EQ(v, c.esperado);
    }
}

TEST(GnReporteVariables, ElTituloDeUnBlancoSeLeeReporteErroresYElVacioQuedaVacio)
{
    struct Caso
    {
        QString titulo, impreso;
    };
    for (const Caso &c : {Caso{T(" "), T("Reporte Errores")}, Caso{QString(), QString()}, Caso{T("Mi título"), T("Mi título")}}) {
        SCOPED_TRACE(c.titulo.toStdString());
        TDtmGnLibre lib;
        Textos(lib);
        lib.gStTituloRpt = c.titulo;
        lib.InicLog();
        // Prepared directly, with no company or session, because the title and the definition come
        // from the module's own texts.
        lib.RptErrores.PrepareReport();
        const TTextoRpt *titulo = TextoDe(lib.RptErrores, TClase::Titulo);
        ASSERT_NE(titulo, nullptr);
        EXPECT_EQ(titulo->Texto, c.impreso);
        EXPECT_EQ(titulo->Marco.height(), 4) << "vacío o no, la línea queda en su sitio";
        // The definition starts at 26, which is the top of the title, 22, plus its 4 mm. If an
        // empty title lost its height, this line would move up.
        EXPECT_EQ(TextoDe(lib.RptErrores, TClase::Definicion)->Marco.top(), 26);
    }
}

/// A library whose report reads the demo company through the in-process server.
class GnReporte : public prueba::PruebaConServidor
{
protected:
    void SetUp() override
    {
        PruebaConServidor::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be asked for
        // here; otherwise the code below would run without a server.
        if (IsSkipped())
            return;
        Empresa = std::make_unique<rtl::SClientDataSet>();
        Empresa->SetName(T("QryGnEmpre"));
        Empresa->SetProviderName(T("DtsGnEmpre"));
        Empresa->SetRemoteServer(&conexion);
        Empresa->Params().CreateParam(rtl::TFieldType::ftSmallint, T("PSM_COD_EMPR")).SetValue(qint16(1));
        Empresa->Open();
        Lib = std::make_unique<TDtmGnLibre>();
        Textos(*Lib);
        Lib->gSmCodigoEmpresa = 1;
        // A fixed moment keeps the printed date and time independent of the clock.
        Lib->RptErrores.SetMomento(QDateTime(QDate(2022, 3, 31), QTime(14, 5, 9)));
        Lib->InicLog();
    }

    // Both objects use the connection owned by the base fixture, so they are destroyed before it
    // is taken down. After a skipped SetUp they are null, and reset does nothing.
    void TearDown() override
    {
        Lib.reset();
        Empresa.reset();
        PruebaConServidor::TearDown();
    }

    /// One direct-mode session of `pSmEmpresa`: its entries go into one GN_DLOGE row.
    void SesionEnBase(qint16 pSmEmpresa, qint32 pInSesion, const QStringList &pMensajes)
    {
        // A separate module writes the session, so nothing of it enters the memory list of Lib.
        // Codes count up from 900: the second message gets 901.
        TDtmGnLibre escritor;
        escritor.InicLog(T("QNmPncor"), pSmEmpresa, pInSesion, Db(), T("ADMIN"), rtl::EncodeDate(2022, 3, 31), QString(), 0);
        for (qsizetype i = 0; i < pMensajes.size(); ++i)
            escritor.GrabarLog(rtl::Variant(qint32(900 + i)), pMensajes[i]);
    }

    std::unique_ptr<rtl::SClientDataSet> Empresa;
    std::unique_ptr<TDtmGnLibre> Lib;
};

TEST_P(GnReporte, LaSesionCeroImprimeSoloLaListaEnMemoria)
{
    // Two rows that must not be printed: one has the right company but session 77, the other has
    // session 0 but company 2. The query is asked for company 1 and session 0, so both conditions
    // are needed to leave them out.
    SesionEnBase(1, 77, {T("de la sesión 77")});
    SesionEnBase(2, 0, {T("de otra empresa")});
    // The code is a floating-point value on purpose: it must be printed as 5110, without decimals.
    Lib->GrabarLogCli(rtl::Variant(5110.0), T("cuenta sin centro de costo"));
    Lib->GrabarLogQ2Cli(T("mensaje sin código"));

    Lib->PrepararRptError(0, *Empresa);
    EXPECT_TRUE(Entradas(Lib->RptErrores, 2).empty());
    const auto memoria = Entradas(Lib->RptErrores, 1);
    ASSERT_EQ(memoria.size(), 2u);
    EXPECT_EQ(memoria[0]->Lineas, QStringList{T("5110:  cuenta sin centro de costo")});
    // Each pair is a start and a length within the printed text: "5110:" starts at 0 and has 5
    // characters.
    EXPECT_EQ(memoria[0]->Negritas, (QList<QPair<int, int>>{{0, 5}})) << "el código y los dos puntos en negrita";
    EXPECT_EQ(memoria[1]->Lineas, QStringList{T("mensaje sin código")});
    EXPECT_TRUE(memoria[1]->Negritas.isEmpty());

    EXPECT_EQ(TextoDe(Lib->RptErrores, TClase::Empresa)->Texto, T("CORVENA"));
    EXPECT_EQ(TextoDe(Lib->RptErrores, TClase::Nit)->Texto, T("NIT: 900123456"));
    EXPECT_FALSE(Lib->RptErrores.Paginas()[0].Logo.isNull()) << "el logo de BMP_REPO";

    const rtl::TParams &p = Lib->QryGnDloge.Params();
    EXPECT_EQ(p.ParamByName(T("PSM_COD_EMPR")).Value(), rtl::Variant(qint16(1)));
    EXPECT_EQ(p.ParamByName(T("PIN_RMT_LOGP")).Value(), rtl::Variant(qint32(0)));
    EXPECT_TRUE(p.ParamByName(T("PST_COD_PROG")).Value().isClear()) << "el programa queda como estaba";
    EXPECT_EQ(Lib->QryGnDloge.RemoteServer(), Empresa->RemoteServer());
}

TEST_P(GnReporte, LaSesionDeLaBaseSigueALaListaYSuCuentaEmpiezaOtraVez)
{
    SesionEnBase(1, 77, {T("primero de la base"), T("segundo de la base")});
    SesionEnBase(1, 78, {T("de otra sesión")});
    Lib->GrabarLogQ2Cli(T("uno"));
    Lib->GrabarLogQ2Cli(T("dos"));
    Lib->GrabarLogQ2Cli(T("tres"));

    Lib->PrepararRptError(77, *Empresa);
    const auto memoria = Entradas(Lib->RptErrores, 1);
    const auto base = Entradas(Lib->RptErrores, 2);
    ASSERT_EQ(memoria.size(), 3u);
    ASSERT_EQ(base.size(), 1u) << "una sesión directa es una fila";
    // Both messages of the session share one row, so they come out as a single entry with two
    // lines.
    EXPECT_EQ(base[0]->Lineas, (QStringList{T("900:  primero de la base"), T("901:  segundo de la base")}));
    EXPECT_EQ(base[0]->Linea, 1);
    EXPECT_TRUE(base[0]->Fondo.isValid());
    EXPECT_GE(base[0]->Marco.top(), memoria[2]->Marco.bottom());
}

// No view is set in this test. The failure must come before any work, so the query is still closed
// and there are no pages.
TEST_P(GnReporte, SinPantallaElErrorEsClaroYNoSeLeeNada)
{
    Lib->GrabarLogQ2Cli(T("uno"));
    try {
        Lib->GenerarRptError(0, *Empresa, false);
        FAIL() << "sin pantalla debía fallar";
    } catch (const rtl::Exception &e) {
        EXPECT_EQ(e.message(), T("No hay pantalla para la vista previa del reporte de errores."));
    }
    EXPECT_FALSE(Lib->QryGnDloge.Active());
    EXPECT_TRUE(Lib->RptErrores.Paginas().isEmpty());
}

TEST_P(GnReporte, CadaLlamadaMuestraUnaVezLasPaginasRecienPreparadas)
{
    TVistaFalsa vista;
    Lib->RptErrores.SetVista(&vista);
    // A page holds 45 one-line entries, so 60 of them need two pages.
    for (int i = 0; i < 60; ++i)
        Lib->GrabarLogCli(rtl::Variant(qint32(i)), T("error"));
    Lib->GenerarRptError(0, *Empresa, true);
    EXPECT_EQ(vista.Veces, 1);
    EXPECT_EQ(vista.Paginas, 2);

    // Starting the log again empties the list: the next report has only the entry added after it,
    // on one page.
    Lib->InicLog();
    Lib->GrabarLogQ2Cli(T("solo uno"));
    // The last argument differs from the first call, and the view is shown in both cases.
    Lib->GenerarRptError(0, *Empresa, false);
    EXPECT_EQ(vista.Veces, 2);
    EXPECT_EQ(vista.Paginas, 1) << "las páginas de antes se borran";
}

TEST_P(GnReporte, LosErroresDelConjuntoRemotoPasanSinCambio)
{
    TVistaFalsa vista;
    Lib->RptErrores.SetVista(&vista);
    // A connection with no server behind it makes the reading of the company fail. The error must
    // reach the caller with its own type, and the view must not be called.
    rtl::SDCOMConnection sinServidor;
    rtl::SClientDataSet empresa;
    empresa.SetRemoteServer(&sinServidor);
    EXPECT_THROW(Lib->GenerarRptError(0, empresa, false), rtl::EDatabaseError);
    EXPECT_EQ(vista.Veces, 0);
}

// Waits up to 30 seconds and returns the standard output as UTF-8. Its checks do not stop the
// test: after a failure the caller goes on with whatever was printed.
QString Ejecutar(const QString &pStPrograma, const QStringList &pArgumentos)
{
    QProcess p;
    p.start(pStPrograma, pArgumentos);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_P(GnReporte, ElPdfLlevaElEncabezadoYCadaEntradaEnOrden)
{
    const QString pdftotext = QStandardPaths::findExecutable(T("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(T("pdfinfo"));
    if (pdftotext.isEmpty() || pdfinfo.isEmpty())
        GTEST_SKIP() << "sin poppler-utils (pdftotext, pdfinfo)";
    QStringList esperadas;
    for (int i = 1; i <= 70; ++i) {
        // Entry 35 carries markup that is not bold, which must arrive in the PDF as plain
        // characters.
        const QString mensaje = i == 35 ? T("<img src=x> y <a href=\"http://e.co\">enlace</a> de la cuenta %1").arg(i)
                                        : T("la cuenta %1 no tiene centro de costo").arg(i);
        Lib->GrabarLogCli(rtl::Variant(qint32(1000 + i)), mensaje);
        // The report prints two blanks after the colon, but only one is expected here, because
        // simplified() reduces each run of white space in the extracted text to one blank. This
        // also joins lines that were broken to fit.
        esperadas << T("%1: %2").arg(1000 + i).arg(mensaje);
    }
    SesionEnBase(1, 77, {T("entrada de la base")});
    esperadas << T("900: entrada de la base");

    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(T("errores.pdf"));
    {
        // The inner block closes the old file before the export writes over it.
        QFile previo(ruta);
        ASSERT_TRUE(previo.open(QIODevice::WriteOnly));
        previo.write("un archivo de antes");
    }
    Lib->ExportarRptError(77, *Empresa, ruta);
    QFile hecho(ruta);
    ASSERT_TRUE(hecho.open(QIODevice::ReadOnly));
    EXPECT_TRUE(hecho.readAll().startsWith("%PDF-1.4")) << "reemplaza el archivo sin preguntar";

    const QString texto = Ejecutar(pdftotext, {ruta, T("-")}).simplified();
    for (const QString &e : {T("CORVENA"), T("NIT: 900123456"), T("Nómina - Plano Contable CORVENA"), T("Reporte de errores.")})
        EXPECT_TRUE(texto.contains(e)) << e.toStdString();
    // Each search starts where the previous match ended, which is what checks the order. A missing
    // entry leaves the position unchanged, so it is reported alone and does not make the following
    // ones fail.
    qsizetype desde = 0;
    for (const QString &e : esperadas) {
        const qsizetype en = texto.indexOf(e, desde);
        EXPECT_GE(en, 0) << "falta o está fuera de orden: " << e.toStdString();
        if (en >= 0)
            desde = en + e.size();
    }

    const QString info = Ejecutar(pdfinfo, {ruta});
    // Finds "name: value" at the start of a line; without the multiline option ^ and $ would match
    // only the ends of the whole output. A missing field gives an empty text, which the
    // comparisons below report.
    const auto campo = [&](const char *pNombre) {
        const auto m = QRegularExpression(T("^%1:\\s*(.*)$").arg(QString::fromLatin1(pNombre)), QRegularExpression::MultilineOption)
                           .match(info);
        return m.hasMatch() ? m.captured(1).trimmed() : QString();
    };
    // At 72 points per inch this is 8.5 by 11 inches, the letter size.
    EXPECT_TRUE(campo("Page size").startsWith(T("612 x 792 pts"))) << campo("Page size").toStdString();
    EXPECT_EQ(campo("Pages"), QString::number(Lib->RptErrores.Paginas().size()));
    EXPECT_EQ(campo("Author"), T("CNmPncor"));
    EXPECT_EQ(campo("Subject"), T("Reporte de errores"));
    EXPECT_EQ(campo("Title"), T("Nómina - Plano Contable CORVENA"));
}

TEST_P(GnReporte, UnPdfQueNoSePuedeEscribirEsUnErrorDeEntradaYSalida)
{
    Lib->GrabarLogQ2Cli(T("uno"));
    Lib->PrepararRptError(0, *Empresa);
    QTemporaryDir carpeta;
    // The temporary folder exists but "no/existe" inside it does not, so the file cannot be
    // created. The error must name the path, and nothing may be left there.
    const QString ruta = carpeta.filePath(T("no/existe/errores.pdf"));
    try {
        Lib->RptErrores.ExportarPdf(ruta);
        FAIL() << "la carpeta no existe";
    } catch (const rtl::EInOutError &e) {
        EXPECT_TRUE(e.message().contains(ruta)) << e.what();
    }
    EXPECT_FALSE(QFile::exists(ruta));
}

// Value-parameterized tests run only when instantiated; this line gives the suite its parameters.
CNM_INSTANCIAR_POR_MOTOR(GnReporte);

} // namespace
