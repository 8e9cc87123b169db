/*
 * These tests drive the form end to end against the demo database: they type a date and an
 * accounting code, open the selection, press a button, then check the result, the files written
 * and what the fake dialogs, information window and report recorded. The fixture supplies the
 * form, the generator, the library and those fakes, and the global strings are shared with the
 * form. Accept needs an open selection and a code set first; otherwise it stops at validation.
 * Messages, errors and requests pile up in the fake dialogs, so a test with several runs compares
 * the whole list.
 */
#include "forms/formaprueba.h"

#include "db/sentenciaagrupada.h"
#include "library/bloqueoarchivo.h"
#include "library/ivistareporte.h"
#include "library/rpterrores.h"
#include "platform/core/text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

using prueba::FormaPrueba;
using rtl::T;
using TResultado = TFrmNmPneps::TResultado;

namespace {

// These texts are compared whole with the first line of an end message, after PrimerasLineas has
// cut off what the run appended.
const QString ConErrores = T("Proceso Terminado con Errores. Por Favor Verifique");
const QString Exitoso = T("Proceso Terminado Exitosamente");
const QString SinRegistros = T("No existen registros seleccionados para procesar");
const QString Detenido = T("Proceso detenido por el usuario");

// The first line of each end message: the system's text; what the run wrote follows it.
QStringList PrimerasLineas(const QStringList &pMensajes)
{
    // A message without a line break is kept whole, and an empty one gives an empty entry, so the
    // result has as many entries as the input and also checks how many messages were shown.
    QStringList primeras;
    for (const QString &m : pMensajes)
        primeras << m.section(u'\n', 0, 0);
    return primeras;
}

// Counts line endings, not text, so a last line without CR LF would not be counted. A file that
// cannot be opened gives -1, which no line count can equal, so a missing file fails the comparison
// instead of passing as an empty one.
int LineasDe(const QString &pStRuta)
{
    QFile f(pStRuta);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().count("\r\n"));
}

} // namespace

TEST_F(FormaPrueba, CreadaQuedaEnReposoConLaEmpresaDelHost)
{
    EXPECT_EQ(gStNombProg, QStringLiteral("QNmPncor"));
    EXPECT_FALSE(Forma->BbtErrores.Enabled);
    EXPECT_EQ(Forma->LblCantRegi.Caption, QStringLiteral("Registros seleccionados: 0"));
    // Compared by address: the selection dialog must filter the very query that the generator
    // reads, not another one with the same rows.
    EXPECT_EQ(Forma->QMDBQbe1.Dataset(), &Gen->QryNmNcmov);
    // The company chosen at creation is in the tag, and the generator's company record is open on it.
    EXPECT_EQ(App.Tag(), TBdDemo::CodigoEmpresa);
    EXPECT_EQ(Forma->CodigoEmpresa(), TBdDemo::CodigoEmpresa);
    ASSERT_TRUE(Gen->QryGnEmpre.Active());
    EXPECT_EQ(Gen->QryGnEmpre.FieldByName(QStringLiteral("COD_EMPR")).AsInteger(), TBdDemo::CodigoEmpresa);
    // The library's report has the form's preview (none: the fake dialogs offer no preview).
    EXPECT_EQ(Rpt.Preview, nullptr);
}

// Runs the form's creation again with another company, then switches back through the list,
// checking after each step that the tag, the form and the open company record agree.
TEST_F(FormaPrueba, OtraEmpresaReabreElRegistroDeLaEmpresaConElCodigoDeLaEtiqueta)
{
    QSqlQuery c(Db().Connection());
    ASSERT_TRUE(c.exec(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (7, 'OTRA', 'OTRA EMPRESA', 1)")));
    // Set before FormCreate runs again, because creation takes the starting company from this
    // string; afterwards the tag is 7.
    gStParEmp = QStringLiteral("7");
    Forma->FormCreate(Forma);
    ASSERT_EQ(Forma->cmbEmpresa.Items.size(), Contar(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")));
    EXPECT_EQ(App.Tag(), 7);
    EXPECT_EQ(Gen->QryGnEmpre.FieldByName(QStringLiteral("COD_EMPR")).AsInteger(), 7);

    // Position 0 holds the demo company, so this choice moves the tag from 7 back to it and the
    // company record has to be reopened.
    ASSERT_TRUE(Forma->ElegirEmpresa(0));
    EXPECT_EQ(App.Tag(), TBdDemo::CodigoEmpresa);
    EXPECT_EQ(Forma->CodigoEmpresa(), TBdDemo::CodigoEmpresa);
    EXPECT_EQ(Gen->QryGnEmpre.FieldByName(QStringLiteral("COD_EMPR")).AsInteger(), TBdDemo::CodigoEmpresa);
    EXPECT_TRUE(Dialogos.Errores.isEmpty());
}

TEST_F(FormaPrueba, SeleccionSinFechaNoSeAbre)
{
    EXPECT_FALSE(Seleccionar(QString()));
    // Comparing the whole list also proves that the error was shown once and that nothing else was
    // reported.
    EXPECT_EQ(Dialogos.Errores, QStringList{T("Debe ingresar la Fecha de Proceso antes de seleccionar Registros")});
    EXPECT_FALSE(Gen->QryNmNcmov.Active());
    EXPECT_EQ(Forma->LblCantRegi.Caption, QStringLiteral("Registros seleccionados: 0"));
}

TEST_F(FormaPrueba, SeleccionLlenaLaGrillaYLaCuentaDeLaFecha)
{
    // The expected count comes from a direct query on the table, so it does not depend on the
    // selection being tested.
    const int esperados = Contar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = '2022-01-31 00:00:00'"));
    // With no demo rows for the date, an empty grid would pass the checks below, so the test stops
    // here.
    ASSERT_GT(esperados, 0);
    // Taken before selecting; a higher number afterwards shows that the grid was refreshed, which
    // the row count alone would not prove.
    const int version = Forma->DBGNmNcmov.Version();
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/01/2022")));
    EXPECT_EQ(Forma->LblCantRegi.Caption, QStringLiteral("Registros seleccionados: %1").arg(esperados));
    EXPECT_EQ(Forma->DBGNmNcmov.Filas(), esperados);
    EXPECT_GT(Forma->DBGNmNcmov.Version(), version);

    // A condition of the selection dialog narrows the same date.
    Forma->QMDBQbe1.AgregarCondicion({QStringLiteral("NAT_TRAN"), rtl::TOperadorQbe::Igual, QStringLiteral("D")});
    // The date is still the one from the first selection, so the added condition is the only
    // difference between the two results.
    ASSERT_TRUE(Forma->PulsarSeleccion());
    const int debitos = Contar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = '2022-01-31 00:00:00' AND NAT_TRAN = 'D'"));
    EXPECT_EQ(Forma->DBGNmNcmov.Filas(), debitos);
    // Without this, a date holding only debits would let an ignored condition pass.
    EXPECT_LT(debitos, esperados);
}

// The company chosen in the form is the one the server reads: its selection, its grouping, its file.
TEST_F(FormaPrueba, LaOtraEmpresaSeleccionaYEscribeSoloLoSuyo)
{
    Forma->FormCreate(Forma);
    // The company is looked up by code, since its place in the list is not part of the test. If it
    // is not there, -1 stays and the assertion below stops before an invalid position is chosen.
    int indice = -1;
    for (int i = 0; i < Forma->cmbEmpresa.Items.size(); ++i)
        if (Forma->cmbEmpresa.Items[i].Codigo == TBdDemo::CodigoSegundaEmpresa)
            indice = i;
    ASSERT_GE(indice, 0);
    ASSERT_TRUE(Forma->ElegirEmpresa(indice));
    ASSERT_EQ(App.Tag(), TBdDemo::CodigoSegundaEmpresa);
    // One condition serves both the count of movements and the grouping below, so both
    // expectations speak of the same company and date.
    const QString donde = QStringLiteral("WHERE COD_EMPR = %1 AND FEC_PROC = '2022-01-31 00:00:00'").arg(TBdDemo::CodigoSegundaEmpresa);
    const int propios = Contar(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV %1").arg(donde));
    ASSERT_GT(propios, 0);
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/01/2022")));
    EXPECT_EQ(Forma->LblCantRegi.Caption, QStringLiteral("Registros seleccionados: %1").arg(propios));

    Forma->SetEdtCont(QStringLiteral("7"));
    Dialogos.Archivo = Plano();
    EXPECT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    EXPECT_EQ(PrimerasLineas(Dialogos.Mensajes), QStringList{Exitoso}) << Dialogos.Errores.join(u'\n').toStdString();
    // The expected number of lines is the number of rows the grouping statement returns, counted
    // by wrapping it as a subquery. It is checked against the file itself and against the
    // generator's summary.
    const int lineas = Contar(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(rtl::JoinLines(TSentenciaAgrupada::Lineas(donde))));
    EXPECT_EQ(LineasDe(Plano()), lineas);
    EXPECT_EQ(Gen->Resumen().Agrupadas, lineas);
}

// One input that Accept must refuse, with the exact error it has to show. The name becomes the
// suffix of the test's name.
struct TCasoValidacion
{
    const char *nombre;
    const char *fecha;
    const char *fechaSeleccion; // nullptr: no selection
    const char *mensaje;
    // A valid code by default, so rows about dates or selections fail for their own reason and
    // only rows about the code replace it.
    const char *contabilidad = "7";
};

class ValidacionAlAceptar : public FormaPrueba, public testing::WithParamInterface<TCasoValidacion>
{
};

// For each refused input, checks that the run ends before the save dialog: one error, no end
// message, no file, and an errors button disabled even if it was enabled before.
TEST_P(ValidacionAlAceptar, MuestraElErrorYDejaErroresDeshabilitado)
{
    const TCasoValidacion &c = GetParam();
    if (c.fechaSeleccion) {
        ASSERT_TRUE(Seleccionar(QString::fromUtf8(c.fechaSeleccion)));
    }
    // Written after the selection on purpose: the box can then hold a date other than the selected
    // one, such as 31/02/2022 over a selection of 31/01/2022.
    Forma->SetEdtFecProc(QString::fromUtf8(c.fecha));
    Forma->SetEdtCont(QString::fromUtf8(c.contabilidad));
    Forma->BbtErrores.Enabled = true; // as an earlier run with errors leaves it
    // A file is on offer, so if validation let the input through, the run would reach the dialog
    // and write it, and the checks below would notice.
    Dialogos.Archivo = Plano();

    EXPECT_FALSE(Forma->Pulsar(Forma->BitBtnAcepta));
    EXPECT_EQ(Dialogos.Errores, QStringList{QString::fromUtf8(c.mensaje)});
    EXPECT_TRUE(Dialogos.Pedidos.isEmpty()) << "no save dialog";
    EXPECT_TRUE(Dialogos.Mensajes.isEmpty()) << "no end message";
    EXPECT_FALSE(Forma->BbtErrores.Enabled);
    EXPECT_EQ(Forma->Resultado(), TResultado::Fallido);
    EXPECT_FALSE(QFile::exists(Plano()));
}

// An open selection with no rows (01/01/2021) gives the same message as no selection at all. A
// code of two blanks counts as missing, 77777 has five characters against a maximum of four, and
// 7ĉ is short enough but has a character outside the code page.
INSTANTIATE_TEST_SUITE_P(
    FormaPrueba, ValidacionAlAceptar,
    testing::Values(TCasoValidacion{"FechaVacia", "", nullptr, "Fecha inicial no es fecha válida"},
                    TCasoValidacion{"FechaInexistente", "31/02/2022", "31/01/2022", "Fecha inicial no es fecha válida"},
                    TCasoValidacion{"FechaIlegible", "enero", "31/01/2022", "Fecha inicial no es fecha válida"},
                    TCasoValidacion{"SinSeleccion", "31/01/2022", nullptr, "No existen registros seleccionados para procesar"},
                    TCasoValidacion{"SeleccionVacia", "01/01/2021", "01/01/2021", "No existen registros seleccionados para procesar"},
                    // The accounting code is checked before the save dialog, not after the file is chosen.
                    TCasoValidacion{"SinContabilidad", "31/01/2022", "31/01/2022", "Falta el código de contabilidad", "  "},
                    TCasoValidacion{"ContabilidadLarga", "31/01/2022", "31/01/2022",
                                    "El código de contabilidad tiene 5 caracteres; el archivo admite como máximo 4", "77777"},
                    TCasoValidacion{"ContabilidadFueraDeLaPagina", "31/01/2022", "31/01/2022",
                                    "El código de contabilidad tiene el carácter «ĉ» (U+0109), que no existe en la página de códigos windows-1252", "7ĉ"}),
    [](const testing::TestParamInfo<TCasoValidacion> &i) { return std::string(i.param.nombre); });

TEST_F(FormaPrueba, DialogoCanceladoNoGeneraNiAvisa)
{
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/01/2022")));
    Forma->BbtErrores.Enabled = true;
    Forma->SvdGrabar.FileName = QStringLiteral("otro"); // a name left from an earlier run
    Forma->SetEdtCont(QStringLiteral("7")); // checked before the dialog
    // An empty answer stands for the user closing the save dialog without choosing a file.
    Dialogos.Archivo.reset();

    // Cancelling is not a failure: the press returns true, and only the result tells it from a
    // finished run.
    EXPECT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    ASSERT_EQ(Dialogos.Pedidos.size(), 1);
    const auto &pedido = Dialogos.Pedidos[0];
    // The leftover name "otro" must have been replaced, so each request starts from the program's
    // own name.
    EXPECT_EQ(pedido.FileName, QStringLiteral("QNmPncor"));
    EXPECT_EQ(pedido.DefaultExt, QStringLiteral(".txt"));
    EXPECT_EQ(pedido.Filter, QStringLiteral("Archivo Texto (*.txt)|*.txt"));
    EXPECT_EQ(pedido.InitialDir, TDtmGnLibre::CarpetaTrabajo());
    EXPECT_EQ(pedido.InitialDir, Carpeta.filePath(QStringLiteral("wrk")));
    EXPECT_TRUE(Dialogos.Mensajes.isEmpty());
    EXPECT_TRUE(Dialogos.Errores.isEmpty());
    EXPECT_FALSE(Forma->BbtErrores.Enabled);
    EXPECT_EQ(Forma->Resultado(), TResultado::Cancelado);
    EXPECT_EQ(Info.Cuenta("Enlazar"), 0) << "no information window";
    // Only files directly in the folder are listed, so a work subfolder would not make this fail.
    EXPECT_TRUE(QDir(Carpeta.path()).entryList(QDir::Files).isEmpty());
}

// One complete run: the date decides whether records fail, and the flag decides whether the user
// stops it halfway.
struct TCasoCorrida
{
    const char *nombre;
    const char *fecha;
    bool detener;
    TResultado resultado;
};

class Corrida : public FormaPrueba, public testing::WithParamInterface<TCasoCorrida>
{
};

// Follows a run from selection to end message and checks that message, button, result, error flag
// and summary all tell the same story.
TEST_P(Corrida, TerminaConElMensajeYElBotonDeErroresSegunLosErrores)
{
    const TCasoCorrida &c = GetParam();
    ASSERT_TRUE(Seleccionar(QString::fromUtf8(c.fecha)));
    Forma->SetEdtCont(QStringLiteral("7"));
    Dialogos.Archivo = Plano();
    bool enProceso = false;
    // Called from inside the run, so it can see the form busy and press stop as a user would. The
    // stop waits for the second item, so the run is cut once it is under way and not before it
    // starts.
    Info.alProcesar = [&](TFrmInfoP50 &m) {
        enProceso = Forma->EnProceso();
        if (c.detener && m.ItemActual() >= 2)
            m.BDetenerProcesoClick();
    };

    EXPECT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    // Errors decide the message first and a stop second; the three cases have no run with both.
    const bool conErrores = c.resultado == TResultado::ConErrores;
    EXPECT_EQ(PrimerasLineas(Dialogos.Mensajes), QStringList{conErrores ? ConErrores : c.detener ? Detenido : Exitoso});
    EXPECT_TRUE(Dialogos.Errores.isEmpty()) << Dialogos.Errores.join(u'\n').toStdString();
    EXPECT_EQ(Forma->BbtErrores.Enabled, conErrores);
    EXPECT_EQ(Forma->Resultado(), c.resultado);
    EXPECT_EQ(Lib->gBoIndErro, conErrores);
    EXPECT_TRUE(enProceso);
    EXPECT_FALSE(Forma->EnProceso());

    // The file is the one chosen; the error file is named in the work folder.
    EXPECT_EQ(Gen->gStNmbArchivo, Plano());
    // This holds for a stopped run too: the summary counts the lines really written, not the ones
    // planned.
    EXPECT_EQ(LineasDe(Plano()), Gen->Resumen().Lineas);
    EXPECT_EQ(Gen->Resumen().Detenida, c.detener);
    if (c.detener) {
        // Proves that the stop cut the run short; one that took effect after the last line would
        // give equal numbers.
        EXPECT_LT(Gen->Resumen().Lineas, Gen->Resumen().Agrupadas);
    }
    // The "x" is only a placeholder file name: both sides are reduced to their folder, so just the
    // folder is compared.
    EXPECT_EQ(QFileInfo(gStArchivoError).absolutePath(), QFileInfo(Carpeta.filePath(QStringLiteral("wrk/x"))).absolutePath());
    // The comparison is case sensitive, and this prefix has a capital C, unlike the "QNmPncor"
    // offered in the save dialog.
    EXPECT_TRUE(QFileInfo(gStArchivoError).fileName().startsWith(QStringLiteral("QNmPnCor")));
    EXPECT_TRUE(gStArchivoError.endsWith(QStringLiteral(".err")));
    // The grouped records are closed after the run; the selection stays open for the next one.
    EXPECT_FALSE(Gen->QryMovAgrupado.Active());
    EXPECT_TRUE(Gen->QryNmNcmov.Active());
}

// In the demo data, 31/03/2022 has records that fail and 31/01/2022 has none, so the same January
// date serves for both the clean and the stopped run.
INSTANTIATE_TEST_SUITE_P(FormaPrueba, Corrida,
                         testing::Values(TCasoCorrida{"ConRegistrosFallidos", "31/03/2022", false, TResultado::ConErrores},
                                         TCasoCorrida{"Limpia", "31/01/2022", false, TResultado::Exitoso},
                                         TCasoCorrida{"DetenidaSinErrores", "31/01/2022", true, TResultado::Detenido}),
                         [](const testing::TestParamInfo<TCasoCorrida> &i) { return std::string(i.param.nombre); });

// The run writes no error file: a work folder whose every error-file name is in use does not stop it.
TEST_F(FormaPrueba, SinNombreLibreParaElArchivoDeErroresLaCorridaSigue)
{
    // The folder has to exist before the locks are taken, since they are files inside it.
    ASSERT_TRUE(QDir().mkpath(Carpeta.filePath(QStringLiteral("wrk"))));
    // The vector owns the locks, so all the names stay in use until the test ends; a lock kept
    // only within the loop would free its name at once.
    std::vector<std::unique_ptr<TBloqueoArchivo>> enUso;
    // The number is padded to three digits, so the names run from QNmPnCor000.err to
    // QNmPnCor099.err.
    for (int n = 0; n < 100; ++n) {
        enUso.push_back(std::make_unique<TBloqueoArchivo>(
            Carpeta.filePath(QStringLiteral("wrk/QNmPnCor%1.err").arg(n, 3, 10, QLatin1Char('0')))));
        ASSERT_TRUE(enUso.back()->Tomado());
    }
    // An old name is left here so that the empty string at the end can only come from this run
    // having cleared it.
    gStArchivoError = QStringLiteral("de una corrida anterior");
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/01/2022")));
    Forma->SetEdtCont(QStringLiteral("7"));
    Dialogos.Archivo = Plano();

    EXPECT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    EXPECT_TRUE(Dialogos.Errores.isEmpty()) << Dialogos.Errores.join(u'\n').toStdString();
    EXPECT_EQ(PrimerasLineas(Dialogos.Mensajes), QStringList{Exitoso});
    EXPECT_EQ(Forma->Resultado(), TResultado::Exitoso);
    EXPECT_EQ(LineasDe(Plano()), Gen->Resumen().Lineas);
    EXPECT_TRUE(gStArchivoError.isEmpty()) << "no name in use is offered";
}

// Two runs on the same form: the errors button has to follow the latest run, not stay enabled from
// the one before.
TEST_F(FormaPrueba, UnaCorridaLimpiaDespuesDeOtraConErroresDeshabilitaErrores)
{
    Forma->SetEdtCont(QStringLiteral("7"));
    Dialogos.Archivo = Plano();
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/03/2022")));
    ASSERT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    ASSERT_TRUE(Forma->BbtErrores.Enabled);

    ASSERT_TRUE(Seleccionar(QStringLiteral("31/01/2022")));
    ASSERT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    // The fake keeps the messages of both runs in order, so the list has the failed run first and
    // the clean one after it.
    EXPECT_EQ(PrimerasLineas(Dialogos.Mensajes), (QStringList{ConErrores, Exitoso}));
    EXPECT_FALSE(Forma->BbtErrores.Enabled);
}

TEST_F(FormaPrueba, UnFalloDeLaGeneracionSeMuestraSinMensajeFinal)
{
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/01/2022")));
    Forma->SetEdtCont(QStringLiteral("7"));
    Forma->BbtErrores.Enabled = true;
    // The folder does not exist, so the input passes validation and the dialog, and the failure
    // comes only when the file is to be written.
    Dialogos.Archivo = Carpeta.filePath(QStringLiteral("no-existe/QNmPncor.txt"));

    EXPECT_FALSE(Forma->Pulsar(Forma->BitBtnAcepta));
    ASSERT_EQ(Dialogos.Errores.size(), 1);
    EXPECT_TRUE(Dialogos.Mensajes.isEmpty());
    // Enabled by hand above, so a disabled button shows that the failed run turned it off.
    EXPECT_FALSE(Forma->BbtErrores.Enabled);
    EXPECT_EQ(Forma->Resultado(), TResultado::Fallido);
    EXPECT_FALSE(Forma->EnProceso());
    // The failure path has to close the grouped records as a normal end does, and the next run on
    // this form depends on that clean-up.
    EXPECT_FALSE(Gen->QryMovAgrupado.Active());
    // The form takes the next action.
    Dialogos.Archivo = Plano();
    EXPECT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    EXPECT_EQ(PrimerasLineas(Dialogos.Mensajes), QStringList{Exitoso});
}

// The grouping and the lines show in one information window, which stays up from one to the
// other: a window hidden and shown again at once may never come back on some screens. So in the
// file run and in the preview.
TEST_F(FormaPrueba, UnaCorridaMuestraUnaSolaVentanaDeInformacion)
{
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/01/2022")));
    Forma->SetEdtCont(QStringLiteral("7"));
    for (TBoton *boton : {&Forma->BitBtnAcepta, &Forma->BbtVistaPrevia}) {
        SCOPED_TRACE(boton->Name.toStdString());
        Dialogos.Archivo = Plano();
        // Clears the recorded calls, so the counts of one below belong to this button's run alone.
        Info.Olvidar();
        ASSERT_TRUE(Forma->Pulsar(*boton)) << Dialogos.Errores.join(u'\n').toStdString();
        EXPECT_EQ(Info.Cuenta("Enlazar"), 1);
        EXPECT_EQ(Info.Cuenta("Ocultar"), 0);
        EXPECT_EQ(Info.Cuenta("Desenlazar"), 1);
        EXPECT_EQ(Info.llamadas.back(), "Desenlazar") << "released once the run is over";
        // The counter's text ends with the total: with 66 grouped records, some reading must end
        // in " de 66". That ties the counting of lines to the window already used for the
        // grouping.
        const QString lineas = QStringLiteral(" de %1").arg(Gen->Resumen().Agrupadas);
        EXPECT_TRUE(std::any_of(Info.contadorAlProcesar.begin(), Info.contadorAlProcesar.end(),
                                [&lineas](const QString &c) { return c.endsWith(lineas); }))
            << "the lines were counted in it";
    }
}

// Presses the buttons again from within a run and checks that each press is refused and that the
// outer run still ends normally.
TEST_F(FormaPrueba, DuranteLaCorridaLaFormaNoAtiendeOtrasAcciones)
{
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/01/2022")));
    Forma->SetEdtCont(QStringLiteral("7"));
    Dialogos.Archivo = Plano();
    // Each refused press adds one, so a call of the hook adds three when all are refused. Two
    // calls give 6; a total such as 5 would mean that one press got through.
    int rechazadas = 0;
    Info.alProcesar = [&](TFrmInfoP50 &) {
        // A message loop inside the run delivers the user's clicks.
        rechazadas += !Forma->Pulsar(Forma->BitBtnAcepta);
        rechazadas += !Forma->PulsarSeleccion();
        rechazadas += !Forma->PulsarFecha();
    };
    ASSERT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    EXPECT_GT(rechazadas, 0);
    EXPECT_EQ(rechazadas % 3, 0);
    // Only the outer press opened the save dialog; a nested Accept would have made a second
    // request.
    EXPECT_EQ(Dialogos.Pedidos.size(), 1);
    EXPECT_EQ(PrimerasLineas(Dialogos.Mensajes), QStringList{Exitoso});
    EXPECT_TRUE(Gen->QryNmNcmov.Active());
}

TEST_F(FormaPrueba, ErroresAbreElReporteDeLaCorrida)
{
    // Set before the run because the report takes its user from this string, as checked below.
    gStCodiUsua = QStringLiteral("USUARIO1");
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/03/2022")));
    Forma->SetEdtCont(QStringLiteral("7"));
    Dialogos.Archivo = Plano();
    ASSERT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));

    ASSERT_TRUE(Forma->Pulsar(Forma->BbtErrores));
    // The fixture's substitute received the call in place of the library's report, so its fields
    // show what the form passes.
    EXPECT_EQ(Rpt.Llamadas, 1);
    EXPECT_EQ(Rpt.Sesion, 0);
    // The same record by address, so the report prints the company that is open in the generator.
    EXPECT_EQ(Rpt.Empresa, &Gen->QryGnEmpre);
    EXPECT_TRUE(Rpt.Cliente);
    EXPECT_EQ(Lib->gStTituloRpt, T("Nómina - Plano Contable CORVENA"));
    EXPECT_EQ(Lib->gStRptDefinicion, QStringLiteral("Reporte de errores."));
    EXPECT_EQ(Lib->gStCodUsua, QStringLiteral("USUARIO1"));
    EXPECT_EQ(Lib->gStCodProg, QStringLiteral("QNmPncor"));
    // The run's errors must still be in memory when the button is pressed, since the report is
    // made from them after the run has ended.
    EXPECT_FALSE(Lib->CdsRptErrores.IsEmpty());
}

// A preview that keeps the text of all pages in one flat list, so a test can look for a phrase
// without knowing its page or position.
struct TPreviewFalso : IVistaReporte
{
    int Mostrados = 0;
    QStringList Textos;
    void Mostrar(TRptErrores &r) override
    {
        ++Mostrados;
        for (const TPaginaRpt &p : r.Paginas())
            for (const TTextoRpt &t : p.Textos)
                Textos << t.Texto;
    }
};

TEST_F(FormaPrueba, SinSustitutoErroresMuestraElReporteDeLaBibliotecaEnElPreviewDeLaForma)
{
    TPreviewFalso preview;
    // The preview is set before the session is created, because the library's report takes its
    // view at creation, as the first check shows.
    Dialogos.Preview = &preview;
    // Null means no substitute report, so the library's own one is used.
    CrearSesion(nullptr);
    EXPECT_EQ(Lib->RptErrores.Vista(), &preview);
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/03/2022")));
    Forma->SetEdtCont(QStringLiteral("7"));
    Dialogos.Archivo = Plano();
    ASSERT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    ASSERT_TRUE(Forma->BbtErrores.Enabled);

    ASSERT_TRUE(Forma->Pulsar(Forma->BbtErrores)) << Dialogos.Errores.join(u'\n').toStdString();
    EXPECT_EQ(preview.Mostrados, 1);
    EXPECT_TRUE(preview.Textos.contains(T("Nómina - Plano Contable CORVENA"))) << preview.Textos.join(u'|').toStdString();
    EXPECT_TRUE(Dialogos.Errores.isEmpty()) << Dialogos.Errores.join(u'\n').toStdString();

    // Dialogs without a preview: the library says why, on the error display.
    Dialogos.Preview = nullptr;
    // Assigning the same dialogs again makes the form take the preview anew, now null.
    Forma->AsignarDialogos(&Dialogos);
    EXPECT_FALSE(Forma->Pulsar(Forma->BbtErrores));
    EXPECT_EQ(Dialogos.Errores.size(), 1);
    // Still one: the failed press did not reach the earlier preview.
    EXPECT_EQ(preview.Mostrados, 1);
}

// The report reads the log of the form's company, whose record it prints: the run's memory session names none.
TEST_F(FormaPrueba, ErroresLeeElLogDeLaEmpresaDeLaForma)
{
    // Both companies get a log row alike except for the company code, which also appears in the
    // text because arg replaces both %1 marks. The text then tells whose row was read.
    QSqlQuery q(Db().Connection());
    for (int empresa : {int(TBdDemo::CodigoEmpresa), int(TBdDemo::CodigoSegundaEmpresa)})
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
                                          "FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('PRUEBA', '2022-03-31 00:00:00', 'A', %1, 0, "
                                          "'PRUEBA', 'QNMPNCOR', '2022-03-31 00:00:00', 0, 'de la empresa %1')")
                               .arg(empresa)));
    TPreviewFalso preview;
    Dialogos.Preview = &preview;
    CrearSesion(nullptr);
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/03/2022")));
    Forma->SetEdtCont(QStringLiteral("7"));
    Dialogos.Archivo = Plano();
    ASSERT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));

    ASSERT_TRUE(Forma->Pulsar(Forma->BbtErrores)) << Dialogos.Errores.join(u'\n').toStdString();
    // The whole list is compared, so a row of the second company would make this fail.
    EXPECT_EQ(Lib->RptErrores.Datos().ErroresBd, QStringList{T("de la empresa 1")});
    // The run's own errors are reported apart from the log rows, one for each record in memory.
    EXPECT_EQ(Lib->RptErrores.Datos().Errores.size(), Lib->CdsRptErrores.RecordCount());
    EXPECT_TRUE(preview.Textos.contains(T("de la empresa 1")));
}

TEST_F(FormaPrueba, ErroresDeshabilitadoNoAbreNada)
{
    // A press on a disabled button returns true and does nothing, unlike a press during a run,
    // which is refused with false.
    EXPECT_TRUE(Forma->Pulsar(Forma->BbtErrores));
    EXPECT_EQ(Rpt.Llamadas, 0);
}

// Answers the picker's calendar with a date, or closes it without one.
struct TCalendarioFalso : IVistaQmFecha
{
    // Empty means that the calendar was closed without a choice.
    std::optional<rtl::TDateTime> Respuesta;
    std::optional<rtl::TDateTime> Elegir(const TQmFecha &) override { return Respuesta; }
};

TEST_F(FormaPrueba, LaFechaElegidaLlegaAlCuadroYCerrarSinElegirLoDejaIgual)
{
    TCalendarioFalso calendario;
    Forma->QmFecProc.AsignarVista(&calendario);
    Forma->SetEdtFecProc(QStringLiteral("31/01/2022"));

    EXPECT_TRUE(Forma->PulsarFecha());
    // This is the picker's text while no date has been chosen. It must not reach the box, which
    // keeps the typed date.
    EXPECT_EQ(Forma->QmFecProc.Fecha(), QStringLiteral("Unknown"));
    EXPECT_EQ(Forma->EdtFecProc(), QStringLiteral("31/01/2022"));

    calendario.Respuesta = rtl::EncodeDate(2022, 3, 15);
    EXPECT_TRUE(Forma->PulsarFecha());
    EXPECT_EQ(Forma->EdtFecProc(), QStringLiteral("15/03/2022"));

    calendario.Respuesta.reset();
    EXPECT_TRUE(Forma->PulsarFecha());
    // Closing now keeps the date picked before, not the one typed at first.
    EXPECT_EQ(Forma->EdtFecProc(), QStringLiteral("15/03/2022"));
}

// A second export of the same company, date and code asks first, naming the earlier run: No writes
// nothing and leaves the earlier file, Yes runs and the register marks it a re-export.
TEST_F(FormaPrueba, UnaSegundaExportacionPreguntaNombrandoLaAnterior)
{
    Forma->SetEdtCont(QStringLiteral("7"));
    Dialogos.Archivo = Plano();
    ASSERT_TRUE(Seleccionar(QStringLiteral("31/01/2022")));
    ASSERT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    ASSERT_EQ(Forma->Resultado(), TResultado::Exitoso);
    EXPECT_TRUE(Dialogos.Preguntas.isEmpty());
    QFile f(Plano());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first file's bytes are kept because the later export writes to the same path; their hash
    // is what the question and the register must show.
    const QByteArray primero = f.readAll();
    f.close();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(primero, QCryptographicHash::Sha256).toHex());

    Dialogos.Respuesta = false;
    // Answering No is not a failure: the press returns true and the result says that the export
    // was declined.
    ASSERT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    EXPECT_EQ(Forma->Resultado(), TResultado::Rehusado);
    ASSERT_EQ(Dialogos.Preguntas.size(), 1);
    // The question must identify the earlier run by number, user, file hash and totals. The amount
    // is written with a decimal comma.
    EXPECT_TRUE(Dialogos.Preguntas[0].contains(u"la exportación 1, del "_qs) && Dialogos.Preguntas[0].contains(u"por PRUEBA"_qs) &&
                Dialogos.Preguntas[0].contains(hash) && Dialogos.Preguntas[0].contains(u"66 líneas, débitos 19018945,23"_qs))
        << Dialogos.Preguntas[0].toStdString();
    EXPECT_EQ(Dialogos.Pedidos.size(), 1) << "no save dialog after No";
    // Only the first export is registered; a declined one leaves no row.
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_REXPO"_qs), 1);

    Dialogos.Respuesta = true;
    ASSERT_TRUE(Forma->Pulsar(Forma->BitBtnAcepta));
    EXPECT_EQ(Forma->Resultado(), TResultado::Exitoso);
    EXPECT_EQ(Dialogos.Preguntas.size(), 2);
    // The second row has the same hash, so exporting unchanged data must give an identical file,
    // byte for byte.
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_REXPO WHERE IND_REEX = 'S' AND HSH_ARCH = '%1' AND ACT_USUA = 'PRUEBA'"_qs.arg(hash)), 1);
}
