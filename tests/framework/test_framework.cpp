/*
 * Checks the framework beneath the forms: ownership of created objects, save dialog filters, the
 * date picker, record selection, the data grid and the base process form. The first three groups
 * need no database. The others share a fixture that loads a demo SQLite database and links a
 * client dataset to an in-process server, and two derived fixtures add the selection component and
 * the form. Fakes take the place of dialogs and calendars: each test sets their answer, triggers
 * the action and reads what they recorded. Several tests change process-wide session variables,
 * which the form's fixture resets before each one.
 */
#include "common/basedeprueba.h"
#include "common/impresion.h"
#include "db/bdesquema.h"
#include "db/demo/bddemo.h"
#include "framework/aplicacion.h"
#include "framework/controles.h"
#include "framework/frmformaprocesos.h"
#include "framework/gnproce.h"
#include "framework/qmdbqbe.h"
#include "framework/qmfecha.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/field.h"
#include "platform/remote/sclientdataset.h"
#include "server/qnmpncordmr.h"

#include <QSqlQuery>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using rtl::T;
using rtl::TCondicionQbe;
using rtl::TOperadorQbe;

namespace {

// ---------------------------------------------------------------- application object

struct TRegistro
{
    // Names in the order in which their objects were destroyed.
    std::vector<std::string> liberados;
};

// Writes its name into the register from its destructor, so the order of release can be read
// afterwards. It keeps a reference, so the register has to outlive it.
struct TObjetoPropio
{
    TObjetoPropio(TRegistro &r, std::string n) : registro(r), nombre(std::move(n)) {}
    ~TObjetoPropio() { registro.liberados.push_back(nombre); }
    TRegistro &registro;
    std::string nombre;
};

TEST(Aplicacion, LiberaLoQueCreoDelMasNuevoAlMasViejoYLoYaLiberadoNoOtraVez)
{
    TRegistro r;
    {
        // Lives in an inner block so that its destructor has run before the last check. Objects
        // are created as biblioteca, generador, forma; generador is freed by hand, which leaves
        // forma and then biblioteca for the end.
        TAplicacion app;
        app.CreateForm<TObjetoPropio>(r, "biblioteca");
        TObjetoPropio &generador = app.CreateForm<TObjetoPropio>(r, "generador");
        app.CreateForm<TObjetoPropio>(r, "forma");
        EXPECT_TRUE(app.Owns(&generador));
        EXPECT_TRUE(app.Free(&generador));
        // The object is gone by now and generador is a dangling reference. Only its address is
        // used here, to show that a second Free is refused and does not destroy twice.
        EXPECT_FALSE(app.Owns(&generador));
        EXPECT_FALSE(app.Free(&generador));
        EXPECT_EQ(r.liberados, (std::vector<std::string>{"generador"}));
    }
    EXPECT_EQ(r.liberados, (std::vector<std::string>{"generador", "forma", "biblioteca"}));
}

// ---------------------------------------------------------------- save dialog

struct TCasoFiltro
{
    // Descriptions and patterns in turn, separated by bars, as UTF-8 text.
    const char *filtro;
    QStringList esperado;
};

class FiltroDeDialogo : public testing::TestWithParam<TCasoFiltro>
{
};

// Each description and pattern pair becomes one name filter. For "Texto|*.txt" the pattern is
// added in brackets, giving "Texto (*.txt)"; where the description already lists its patterns they
// are not repeated, and semicolons between them turn into spaces.
TEST_P(FiltroDeDialogo, SeVuelveFiltrosDeNombre)
{
    TDialogoGuardar d;
    d.Filter = QString::fromUtf8(GetParam().filtro);
    EXPECT_EQ(d.FiltrosNombre(), GetParam().esperado);
}

// The last two cases give an empty list: one has no text at all, the other has a description with
// no pattern after it.
INSTANTIATE_TEST_SUITE_P(
    Dialogo, FiltroDeDialogo,
    testing::Values(TCasoFiltro{"Archivo Texto (*.txt)|*.txt", {QStringLiteral("Archivo Texto (*.txt)")}},
                    TCasoFiltro{"Texto|*.txt", {QStringLiteral("Texto (*.txt)")}},
                    TCasoFiltro{"Planos (*.txt;*.prn)|*.txt;*.prn|Todos|*.*",
                                {QStringLiteral("Planos (*.txt *.prn)"), QStringLiteral("Todos (*.*)")}},
                    // Brackets that do not list the patterns would be read as patterns.
                    TCasoFiltro{"Texto (plano)|*.txt", {QStringLiteral("Texto (plano) (*.txt)")}},
                    TCasoFiltro{"", {}}, TCasoFiltro{"Sin patrón", {}}));

// ---------------------------------------------------------------- date picker

struct TCalendarioFalso : IVistaQmFecha
{
    // The date the user picks; empty stands for a calendar closed without a choice.
    std::optional<rtl::TDateTime> respuesta;
    // The date the picker held when the calendar was opened, kept to check where it opens.
    rtl::TDateTime vistaEn = 0;
    std::optional<rtl::TDateTime> Elegir(const TQmFecha &f) override
    {
        vistaEn = f.Date;
        return respuesta;
    }
};

TEST(QmFecha, InformaLaFechaElegidaOUnknownYSiempreAvisa)
{
    TQmFecha fecha;
    TCalendarioFalso calendario;
    fecha.AsignarVista(&calendario);
    QStringList avisos;
    // Notes the text at the moment of each notice, so the list at the end shows both that a notice
    // came and what it said.
    fecha.OnClick = [&](TObject *s) {
        EXPECT_EQ(s, &fecha);
        avisos << fecha.Fecha();
    };

    // Adding 0.5 makes it noon of that day. The picker must drop the fraction, since the next
    // check expects the bare date.
    calendario.respuesta = rtl::EncodeDate(2022, 3, 31) + 0.5; // the time of day is not part of the date
    fecha.Click();
    EXPECT_EQ(fecha.Date, rtl::EncodeDate(2022, 3, 31));
    // With no answer the text becomes Unknown while Date keeps 31 March, which is why the
    // calendar's starting date can still be checked.
    calendario.respuesta.reset();
    fecha.Click();
    EXPECT_EQ(calendario.vistaEn, rtl::EncodeDate(2022, 3, 31)) << "opens on the last date chosen";
    // Without a view there is nothing to choose from, but the click must still notify, again with
    // Unknown.
    fecha.AsignarVista(nullptr);
    fecha.Click();
    EXPECT_EQ(avisos, (QStringList{QStringLiteral("31/03/2022"), QStringLiteral("Unknown"), QStringLiteral("Unknown")}));
}

// ---------------------------------------------------------------- over the demo database

class ConServidor : public testing::Test
{
protected:
    // Builds from the bottom up: open database, schema, demo rows, server, connection, then the
    // dataset that reads through them.
    void SetUp() override
    {
        m_base = std::make_unique<prueba::BaseDePrueba>(QStringLiteral("SQLITE"));
        m_base->Db().Open();
        QSqlDatabase q = m_base->Db().Connection();
        TBdEsquema::Crear(q);
        TBdDemo::Cargar(q);
        // Calls Empresa each time a session is asked for, so a derived fixture can replace that
        // function and change the company later.
        Servidor = std::make_unique<TQNmPncorDmr>(m_base->Db(), [this] {
            return TSesionServidor{Empresa(), QStringLiteral("PRUEBA"), std::nullopt, false};
        });
        Conexion.SetAppServer(Servidor.get());

        Movimientos.SetName(QStringLiteral("QryNmNcmov"));
        Movimientos.SetProviderName(QStringLiteral("DtsPNmNcmov"));
        Movimientos.SetRemoteServer(&Conexion);
        // Declares three fields with type and label. The selection and the grid take names, titles
        // and number handling from these, even before the dataset is opened.
        Movimientos.AddField({QStringLiteral("COD_CUEN"), rtl::TFieldType::ftFixedChar, 30, false, T("Cuenta Contable")});
        Movimientos.AddField({QStringLiteral("NAT_TRAN"), rtl::TFieldType::ftFixedChar, 1, false, QStringLiteral("Naturaleza")});
        Movimientos.AddField({QStringLiteral("VAL_TRAN"), rtl::TFieldType::ftFloat, 0, false, QStringLiteral("Valor")});
        Movimientos.SQL() = QStringList{QStringLiteral("SELECT * FROM NM_NCMOV"), QStringLiteral("WHERE FEC_PROC = :FECPROC")};
        // Created without a value. It has to be given a date before the dataset opens, by
        // AbrirEnero, by the selection's setup handler or by the test itself.
        Movimientos.Params().CreateParam(rtl::TFieldType::ftDateTime, QStringLiteral("FECPROC"));
    }

    void TearDown() override
    {
        // The dataset reads through the server, so it closes first. The server must be released
        // here because members are destroyed in reverse order, m_base before Servidor, and the
        // server was built on that database.
        Movimientos.Close();
        Servidor.reset();
    }

    // For queries that give one number. A failed query marks the test as failed and the call
    // returns 0, so the caller goes on.
    qint64 Contar(const QString &pStSql)
    {
        QSqlQuery c(m_base->Db().Connection());
        EXPECT_TRUE(c.exec(pStSql) && c.next()) << pStSql.toStdString();
        return c.value(0).toLongLong();
    }

    void Ejecutar(const QString &pStSql)
    {
        QSqlQuery c(m_base->Db().Connection());
        // ASSERT leaves only this helper, so the calling test carries on after a failed statement,
        // already marked as failed.
        ASSERT_TRUE(c.exec(pStSql)) << pStSql.toStdString();
    }

    void AbrirEnero()
    {
        // The parameter gets its date before Open, because the query filters on it.
        Movimientos.Params().ParamByName(QStringLiteral("FECPROC")).SetValue(rtl::Variant::fromDate(rtl::EncodeDate(2022, 1, 31)));
        Movimientos.Open();
    }

    /// The company of the server's session.
    std::function<qint16()> Empresa = [] { return qint16(1); };
    std::unique_ptr<TQNmPncorDmr> Servidor;
    rtl::SDCOMConnection Conexion;
    rtl::SClientDataSet Movimientos;

private:
    std::unique_ptr<prueba::BaseDePrueba> m_base;
};

// ---------------------------------------------------------------- record selection

struct TDialogoQbeFalso : IVistaQbe
{
    bool aceptar = true;
    int mostrado = 0;
    // Plays the user's changes while the dialog is open. It runs before aceptar is returned, so a
    // test can edit conditions and then cancel.
    std::function<void(TQMDBQbe &)> alMostrar;
    bool Ejecutar(TQMDBQbe &q) override
    {
        ++mostrado;
        if (alMostrar)
            alMostrar(q);
        return aceptar;
    }
};

class Seleccion : public ConServidor
{
protected:
    void SetUp() override
    {
        ConServidor::SetUp();
        Qbe.SetDataset(&Movimientos);
        Qbe.AsignarVista(&Dialogo);
        // Keeps the SQL text and the open state as they are when the component asks for
        // parameters, so a test can check the order of the steps, and supplies the date the query
        // needs.
        Qbe.OnSetupParametros = [this] {
            textoAlPreparar = Movimientos.SQL().join(u' ');
            abiertoAlPreparar = Movimientos.Active();
            Movimientos.Params().ParamByName(QStringLiteral("FECPROC")).SetValue(rtl::Variant::fromDate(rtl::EncodeDate(2022, 1, 31)));
        };
    }

    TQMDBQbe Qbe;
    TDialogoQbeFalso Dialogo;
    QString textoAlPreparar;
    // Starts as true, so the check for a closed dataset also fails when the handler was never
    // called.
    bool abiertoAlPreparar = true;
};

TEST_F(Seleccion, ElClicQueFallaNoMuestraElDialogoNiSelecciona)
{
    // The exception has to leave Click before the dialog is shown; the counter at 0 and the closed
    // dataset prove that nothing further happened.
    Qbe.OnClick = [](TObject *) { throw rtl::Exception(QStringLiteral("falta la fecha")); };
    EXPECT_THROW(Qbe.Click(), rtl::Exception);
    EXPECT_EQ(Dialogo.mostrado, 0);
    EXPECT_FALSE(Movimientos.Active());
}

TEST_F(Seleccion, CancelarElDialogoNoSeleccionaNiCambiaLasCondiciones)
{
    Qbe.AgregarCondicion({QStringLiteral("NAT_TRAN"), TOperadorQbe::Igual, QStringLiteral("D")});
    Dialogo.aceptar = false;
    // Changes the component's own conditions from D to C while the dialog is open. Cancelling must
    // bring back the earlier list, so D is expected afterwards.
    Dialogo.alMostrar = [](TQMDBQbe &q) {
        q.LimpiarCondiciones();
        q.AgregarCondicion({QStringLiteral("NAT_TRAN"), TOperadorQbe::Igual, QStringLiteral("C")});
    };
    EXPECT_FALSE(Qbe.Click());
    EXPECT_FALSE(Movimientos.Active());
    ASSERT_EQ(Qbe.Condiciones().size(), 1);
    EXPECT_EQ(Qbe.Condiciones()[0].Valor, QStringLiteral("D"));
}

TEST_F(Seleccion, AceptarPoneLasCondicionesYPreparaAntesDeAbrir)
{
    Dialogo.alMostrar = [](TQMDBQbe &q) {
        q.AgregarCondicion({QStringLiteral("NAT_TRAN"), TOperadorQbe::Igual, QStringLiteral("C")});
        q.AgregarCondicion({QStringLiteral("COD_CUEN"), TOperadorQbe::EmpiezaCon, QStringLiteral("2")});
    };
    ASSERT_TRUE(Qbe.Click());
    // The conditions are already in the SQL when the parameters are prepared, and the dataset is
    // still closed. Only after that does it open.
    EXPECT_FALSE(abiertoAlPreparar);
    EXPECT_TRUE(textoAlPreparar.contains(QStringLiteral("NAT_TRAN = 'C'"))) << textoAlPreparar.toStdString();
    ASSERT_TRUE(Movimientos.Active());
    // An empty result would skip the loop below and pass without testing a single row.
    ASSERT_FALSE(Movimientos.IsEmpty());
    for (Movimientos.First(); !Movimientos.Eof(); Movimientos.Next()) {
        EXPECT_EQ(Movimientos.FieldByName(QStringLiteral("NAT_TRAN")).AsString(), QStringLiteral("C"));
        EXPECT_TRUE(Movimientos.FieldByName(QStringLiteral("COD_CUEN")).AsString().startsWith(u'2'));
    }
    // The readable form uses the field's label, not its column name: NAT_TRAN appears as
    // Naturaleza.
    EXPECT_EQ(Qbe.TextoCondicion(0), QStringLiteral("Naturaleza = C"));
    EXPECT_EQ(Qbe.TextoCondicion(1), T("Cuenta Contable empieza 2"));
}

TEST_F(Seleccion, UnaCondicionInaceptableSeRechazaYLasDemasQuedan)
{
    Qbe.AgregarCondicion({QStringLiteral("NAT_TRAN"), TOperadorQbe::Igual, QStringLiteral("D")});
    // In order: an unknown field, a word as the value of a numeric field, and a prefix search on a
    // numeric field. The fourth is acceptable, which is why the loop below stops before it.
    const QList<TCondicionQbe> malas = {
        {QStringLiteral("NO_EXISTE"), TOperadorQbe::Igual, QStringLiteral("1")},
        {QStringLiteral("VAL_TRAN"), TOperadorQbe::Mayor, QStringLiteral("mil")},
        {QStringLiteral("VAL_TRAN"), TOperadorQbe::EmpiezaCon, QStringLiteral("1")},
        {QStringLiteral("COD_CUEN"), TOperadorQbe::Igual, QStringLiteral("1' OR '1' = '1")},
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(Qbe.AgregarCondicion(malas[i]), rtl::Exception) << i;
    EXPECT_EQ(Qbe.Condiciones().size(), 1);
    // The list is taken whole or not at all: although its last entry is acceptable, the one
    // earlier condition stays as it was.
    EXPECT_THROW(Qbe.SetCondiciones(malas), rtl::Exception);
    EXPECT_EQ(Qbe.Condiciones().size(), 1);
    // A quote in a text value stays a value.
    Qbe.AgregarCondicion(malas[3]);
    // No account equals the whole quoted text, so the result is empty. If the quote ended the
    // literal, the OR part would become SQL and bring rows.
    Dialogo.aceptar = true;
    ASSERT_TRUE(Qbe.Click());
    EXPECT_TRUE(Movimientos.IsEmpty());
}

TEST_F(Seleccion, LosCamposSonLosDelConjuntoConSusEtiquetas)
{
    QStringList r;
    // The fields come in the order in which the fixture added them to the dataset.
    for (const TQMDBQbe::TCampoQbe &c : Qbe.Campos())
        r << c.Nombre + u'=' + c.Etiqueta;
    EXPECT_EQ(r, (QStringList{T("COD_CUEN=Cuenta Contable"), QStringLiteral("NAT_TRAN=Naturaleza"), QStringLiteral("VAL_TRAN=Valor")}));
}

// ---------------------------------------------------------------- data-aware grid

TEST_F(ConServidor, LaGrillaLeeCualquierFilaEnCualquierOrden)
{
    TDBGrid grilla;
    grilla.DataSet = &Movimientos;
    // Three ways to get a title: the first column has none and takes its field's label, the second
    // brings its own, and the third names a field that does not exist and falls back to that name.
    grilla.Columns = {{QStringLiteral("COD_CUEN"), 84, {}}, {QStringLiteral("VAL_TRAN"), 0, QStringLiteral("Monto")},
                      {QStringLiteral("NO_EXISTE"), 0, {}}};
    // The dataset is still closed: no rows and empty text, not an error, while titles and number
    // alignment are already known.
    EXPECT_EQ(grilla.Filas(), 0);
    EXPECT_EQ(grilla.Texto(0, 0), QString());
    EXPECT_EQ(grilla.Titulo(0), T("Cuenta Contable"));
    EXPECT_EQ(grilla.Titulo(1), QStringLiteral("Monto"));
    EXPECT_EQ(grilla.Titulo(2), QStringLiteral("NO_EXISTE"));
    EXPECT_TRUE(grilla.Numerica(1));
    EXPECT_FALSE(grilla.Numerica(0));

    AbrirEnero();
    // With two rows to a packet, rows 0 and 1 share one and row 5 lies in the third, so the reads
    // below have to move between packets.
    Movimientos.SetPacketRecords(2); // rows cross packets
    QStringList enOrden;
    for (Movimientos.First(); !Movimientos.Eof(); Movimientos.Next())
        enOrden << Movimientos.FieldByName(QStringLiteral("COD_CUEN")).AsString();
    ASSERT_EQ(grilla.Filas(), enOrden.size());
    // The list below asks for row 5, so at least six rows are needed.
    ASSERT_GE(enOrden.size(), 6);
    // Mixes jumps forward and back, the last row and a repeated one, so a grid that could only
    // read onwards would fail.
    for (int fila : {5, 0, int(enOrden.size()) - 1, 2, 3, 1, 5})
        EXPECT_EQ(grilla.Texto(fila, 0), enOrden[fila]) << fila;
    // One row past the end, and a column without a field, both give empty text.
    EXPECT_EQ(grilla.Texto(int(enOrden.size()), 0), QString());
    EXPECT_EQ(grilla.Texto(0, 2), QString());
}

// The application server's cursors, each counting the rows it hands over.
class TServidorQueCuenta : public rtl::IAppServer
{
public:
    // Wraps another server without owning it; that server has to outlive this object.
    explicit TServidorQueCuenta(rtl::IAppServer &pServidor) : m_servidor(pServidor) {}
    // The sum over the cursors opened through this object. A test can set it back to zero to
    // measure a single step.
    qint64 filasEntregadas = 0;

    std::unique_ptr<rtl::IProviderCursor> OpenProvider(const QString &providerName, const QString &commandText,
                                                       const rtl::TParams &params, const TLatido &latido) override
    {
        struct TCursor : rtl::IProviderCursor
        {
            std::unique_ptr<rtl::IProviderCursor> c;
            // Refers to the server's counter, so a cursor must be gone before the counting server
            // is destroyed.
            qint64 &filas;
            TCursor(std::unique_ptr<rtl::IProviderCursor> pC, qint64 &pFilas) : c(std::move(pC)), filas(pFilas) {}
            QList<rtl::TFieldDef> FieldDefs() const override { return c->FieldDefs(); }
            qint64 RecordCount() const override { return c->RecordCount(); }
            QList<QList<rtl::Variant>> FetchRows(qint64 firstRow, int maxRows) override
            {
                auto r = c->FetchRows(firstRow, maxRows);
                // Adds the rows really returned, not maxRows, since a final packet may hold fewer.
                filas += r.size();
                return r;
            }
        };
        return std::make_unique<TCursor>(m_servidor.OpenProvider(providerName, commandText, params, latido), filasEntregadas);
    }
    rtl::Variant Call(const QString &method, QList<rtl::Variant> &args) override { return m_servidor.Call(method, args); }

private:
    rtl::IAppServer &m_servidor;
};

// From the last row, the grid's jump to the top shows row 0 and fetches only the packet it shows.
TEST_F(ConServidor, LaGrillaVuelveArribaSinLeerLasFilasDeEnMedio)
{
    // Adds 2000 rows with accounts C1 to C2000 under a date in 2030, so the date parameter alone
    // separates them from the January rows used elsewhere.
    Ejecutar(QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN) "
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                            "SELECT 1, '2030-01-31 00:00:00', 'C' || i, 'N', 'D', i FROM n"));
    TServidorQueCuenta cuenta(*Servidor);
    // Set before Open, so that the dataset's cursor is a counted one.
    Conexion.SetAppServer(&cuenta);
    Movimientos.Params().ParamByName(QStringLiteral("FECPROC")).SetValue(rtl::Variant::fromDate(rtl::EncodeDate(2030, 1, 31)));
    Movimientos.Open();
    Movimientos.SetPacketRecords(10);
    TDBGrid grilla;
    grilla.DataSet = &Movimientos;
    grilla.Columns = {{QStringLiteral("COD_CUEN"), 84, {}}};
    ASSERT_EQ(grilla.Filas(), 2000);
    EXPECT_EQ(grilla.Texto(1999, 0), QStringLiteral("C2000"));
    // Reading the last row also fetched rows; starting again from zero leaves only the cost of the
    // jump back.
    cuenta.filasEntregadas = 0;
    EXPECT_EQ(grilla.Texto(0, 0), QStringLiteral("C1"));
    EXPECT_EQ(grilla.Texto(1, 0), QStringLiteral("C2"));
    // Rows 0 and 1 come from the same packet of 10. Walking back through the rows between would
    // have counted far more.
    EXPECT_EQ(cuenta.filasEntregadas, 10);
    // Reading a cell moves the dataset's cursor, and record numbers start at 1: grid row 1 is
    // record 2.
    EXPECT_EQ(Movimientos.RecNo(), 2);
    // cuenta is destroyed when the test body ends, before TearDown closes the dataset, so the
    // cursor that refers to its counter has to be released here.
    Movimientos.Close();
}

// ---------------------------------------------------------------- base process form

struct TDialogosFalsos : IDialogosProceso
{
    QStringList errores;
    // Null unless a test sets it, so by default these dialogs offer no report preview.
    IVistaReporte *preview = nullptr;
    bool Guardar(TDialogoGuardar &) override { return false; }
    void Informar(const QString &) override {}
    void MostrarError(const QString &m) override { errores << m; }
    IVistaReporte *VistaReporte() override { return preview; }
};

struct TConReportesFalso : IConReportes
{
    IVistaReporte *preview = nullptr;
    // Tells a component that was given a null preview from one that was never called.
    int asignado = 0;
    void AsignarRptPreview(IVistaReporte *p) override
    {
        preview = p;
        ++asignado;
    }
};

class FormaProcesos : public ConServidor
{
protected:
    void SetUp() override
    {
        // Replaced before the base SetUp so the server's session follows the application's Tag.
        // Zero and negative tags count as company 1.
        Empresa = [this] { return qint16(App.Tag() > 0 ? App.Tag() : 1); };
        ConServidor::SetUp();
        // These variables are global and outlive a test, so each one starts from no host values
        // and the user USR.
        gStParEmp.clear();
        gStParUsu.clear();
        gStCodiUsua = QStringLiteral("USR");
        // A second company next to those of the demo, so that choosing and changing company can be
        // tested.
        Ejecutar(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (7, 'OTRA', 'OTRA EMPRESA', 1)"));
        App.RegistrarServidor(TQNmPncorDmr::NombreServidor(), Servidor.get());
        // The form finds its server by this name, under which the line above registers it with the
        // application.
        Forma.DCOMCnction().ServerName = TQNmPncorDmr::NombreServidor();
    }
    void TearDown() override
    {
        // The form's dataset closes before the base TearDown releases the server.
        Forma.CdsGnEmpre.Close();
        ConServidor::TearDown();
    }

    TAplicacion App;
    // Declared after App because it is built on it, and therefore destroyed before it.
    TFrmFormaProcesos Forma{App};
};

TEST_F(FormaProcesos, AlCrearseEligeLaEmpresaDelHostOLaPrimera)
{
    // Parameter and expected company: 7 exists, the blanks around 1 are ignored, and both the
    // unknown 99 and an empty parameter fall back to company 1.
    const std::pair<QString, int> casos[] = {{QStringLiteral("7"), 7}, {QStringLiteral(" 1 "), 1}, {QStringLiteral("99"), 1}, {QString(), 1}};
    for (const auto &[parametro, esperada] : casos) {
        gStParEmp = parametro;
        // Clears the company left by the previous case, so the value checked below must come from
        // this FormCreate.
        App.SetTag(-1);
        Forma.FormCreate(&Forma);
        ASSERT_EQ(Forma.cmbEmpresa.Items.size(), Contar(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")));
        EXPECT_EQ(App.Tag(), esperada) << parametro.toStdString();
        ASSERT_TRUE(Forma.CdsGnEmpre.Active());
        EXPECT_EQ(Forma.CdsGnEmpre.FieldByName(QStringLiteral("COD_EMPR")).AsInteger(), esperada);
    }
    EXPECT_FALSE(Forma.QryGnUempr.Active());
}

TEST_F(FormaProcesos, ElUsuarioEsElDelHostYSinHostQuedaElDado)
{
    Forma.FormCreate(&Forma);
    EXPECT_EQ(gStCodiUsua, QStringLiteral("USR"));
    // The host's user wins over the one already set, with its blanks removed and in capitals: "
    // demo " becomes DEMO.
    gStParUsu = QStringLiteral(" demo ");
    Forma.FormCreate(&Forma);
    EXPECT_EQ(gStCodiUsua, QStringLiteral("DEMO"));
    EXPECT_TRUE(Forma.PnlEstado.Caption.endsWith(QStringLiteral("Usuario: DEMO"))) << Forma.PnlEstado.Caption.toStdString();
    gStParUsu.clear();
}

TEST_F(FormaProcesos, CambiarDeEmpresaDejaSuCodigoEnLaEtiquetaDeLaAplicacion)
{
    Forma.FormCreate(&Forma);
    ASSERT_EQ(App.Tag(), 1);
    ASSERT_EQ(Forma.cmbEmpresa.Items.last().Codigo, 7);
    // Picks the last entry, which the line above confirms to be company 7. The Tag, the current
    // company record and the status text must all follow.
    ASSERT_TRUE(Forma.ElegirEmpresa(int(Forma.cmbEmpresa.Items.size()) - 1));
    EXPECT_EQ(App.Tag(), 7);
    EXPECT_EQ(Forma.CdsGnEmpre.FieldByName(QStringLiteral("NOM_EMPR")).AsString().trimmed(), QStringLiteral("OTRA EMPRESA"));
    EXPECT_TRUE(Forma.PnlEstado.Caption.contains(QStringLiteral("OTRA EMPRESA")));
    EXPECT_TRUE(Forma.PnlEstado.Caption.contains(QStringLiteral("USR")));
    EXPECT_TRUE(Forma.ElegirEmpresa(5)) << "an index outside the list changes nothing";
    EXPECT_EQ(App.Tag(), 7);
}

TEST_F(FormaProcesos, SinServidorConocidoNoHayEmpresas)
{
    // Registering null under the name takes the server away. The form then has an empty company
    // list and leaves the Tag of 3 as it found it.
    App.RegistrarServidor(TQNmPncorDmr::NombreServidor(), nullptr);
    App.SetTag(3);
    Forma.FormCreate(&Forma);
    EXPECT_TRUE(Forma.cmbEmpresa.Items.isEmpty());
    EXPECT_EQ(App.Tag(), 3);
}

TEST_F(FormaProcesos, UnaAccionQueFallaVaALaPantallaDeErroresYNoSeAnidan)
{
    TDialogosFalsos dialogos;
    // With no dialogs assigned there is nowhere to show the error, so it goes on to the caller.
    // The busy mark must be released all the same.
    EXPECT_THROW(Forma.Atender([] { throw rtl::Exception(QStringLiteral("sin dialogos")); }), rtl::Exception);
    EXPECT_FALSE(Forma.Ocupada());

    Forma.AsignarDialogos(&dialogos);
    // With dialogs the same kind of failure ends in a false result and one recorded message.
    EXPECT_FALSE(Forma.Atender([] { throw rtl::Exception(QStringLiteral("falla")); }));
    EXPECT_EQ(dialogos.errores, QStringList{QStringLiteral("falla")});
    EXPECT_FALSE(Forma.Ocupada());

    bool anidada = false;
    EXPECT_TRUE(Forma.Atender([&] {
        EXPECT_TRUE(Forma.Ocupada());
        // The form is busy with the outer action, so the inner one is refused with false, while
        // the outer one still finishes with true.
        anidada = Forma.Atender([] {});
    }));
    EXPECT_FALSE(anidada);
    EXPECT_FALSE(Forma.Ocupada());
}

TEST_F(FormaProcesos, LosComponentesConReportesTomanElPreviewDeLaFormaCuandoCambia)
{
    TConReportesFalso uno, otro;
    TDialogosFalsos dialogos;
    int preview = 0;
    // A made-up pointer that serves only to be compared; there is no report view behind it, so
    // nothing may call through it.
    dialogos.preview = reinterpret_cast<IVistaReporte *>(&preview);
    // The count of 1 limits the call to the first component, so otro is never assigned. uno is
    // told at once, with null, because the form has no dialogs yet.
    Forma.DwAsignarRptPreview({&uno, &otro}, 1);
    EXPECT_EQ(uno.asignado, 1);
    EXPECT_EQ(uno.preview, nullptr);
    Forma.AsignarDialogos(&dialogos);
    // Assigning the dialogs passes their preview on to the registered component without a second
    // call from the test.
    EXPECT_EQ(uno.preview, dialogos.preview);
    EXPECT_EQ(otro.asignado, 0);
}

} // namespace
