// The load with the protocol gRPC: the module reaches the network server instead of a database.
#include "common/basedeprueba.h"
#include "common/impresion.h"
#include "common/pkiprueba.h"
#include "db/bdesquema.h"
#include "db/demo/bddemo.h"
#include "forms/corrida.h"
#include "forms/frmnmpneps.h"
#include "forms/vistaprevia.h"
#include "framework/gnproce.h"
#include "generator/dtmnmpncor.h"
#include "library/dtmgnlibre.h"
#include "library/ivistareporte.h"
#include "module/ucrearproceso.h"
#include "platform/core/archivonuevo.h"
#include "platform/core/exception.h"
#include "server/acceso/acceso.h"
#include "server/red/servidorred.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const QString Clave = QStringLiteral("clave-de-ana-1");

// Each test gets its own network server, run inside the test process over a temporary SQLite file,
// and loads the module against it as a client. SetUp fills the database before the server opens
// it, and writes the client's settings before any load. The server is declared after the keys and
// the folder, so it is destroyed before them.
class CargaModuloRed : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pki.Lista()) << pki.Error().toStdString();
        rtl::SConnectionSettings a;
        a.Database = carpeta.filePath(QStringLiteral("red.db"));
        {
            // The inner block ends this connection before the server is built on the same file.
            // The user's password is the constant that Argumentos also hands to the module, so
            // both must stay equal for a load to succeed.
            rtl::SDatabase db(a);
            db.Open();
            QSqlDatabase q = db.Connection();
            TBdEsquema::Crear(q);
            TBdDemo::Cargar(q);
            TAcceso(db, TAcceso::TLimites{}, TAcceso::TCostoClave::MinimoParaPruebas()).CrearUsuario(QStringLiteral("ana"), Clave, {1});
        }
        TOpcionesServidorRed o;
        o.Bd = a;
        // Port 0 lets the system pick a free one, so parallel runs don't collide. Argumentos asks
        // the server for the real port.
        o.Escuchar = QStringLiteral("127.0.0.1:0");
        o.Certificado = pki.Certificado();
        o.ClavePrivada = pki.Clave();
        servidor = std::make_unique<TServidorRed>(o, nullptr);
        // The module reads the client's [Red] settings from the suite settings file.
        configAnterior = qgetenv("QUELMA_CONFIG");
        const QString ini = carpeta.filePath(QStringLiteral("Textos.ini"));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The client needs the authority that signed the server's test certificate, and it finds
        // its path under this key.
        f.write(QStringLiteral("[Red]\nCertificadoCA=%1\n").arg(pki.Ca()).toUtf8());
        f.close();
        // The variable belongs to the whole process, so it has to be set before CargarModulo and
        // is set again in TearDown.
        qputenv("QUELMA_CONFIG", ini.toLocal8Bit());
    }
    // The module goes first because it is a client of the server: it must let go of its session
    // while the server still answers. This also runs after a test that has already unloaded the
    // module or whose load failed.
    void TearDown() override
    {
        DescargarModulo();
        servidor.reset();
        qputenv("QUELMA_CONFIG", configAnterior);
    }

    // Gives a fresh set of arguments for each load. CargarModulo empties the password in the
    // struct it receives, so a set that was already used can't serve again.
    TArgumentosCarga Argumentos() const
    {
        TArgumentosCarga a;
        a.Protocolo = QStringLiteral("gRPC");
        a.Servidor = QStringLiteral("127.0.0.1:%1").arg(servidor->Puerto());
        a.Usuario = QStringLiteral("ana");
        a.Clave = Clave;
        a.Empresa = QStringLiteral("1");
        a.VersionFecha = QStringLiteral("3.1.0;31/03/2022");
        return a;
    }

    prueba::PkiDePrueba pki;
    QTemporaryDir carpeta;
    std::unique_ptr<TServidorRed> servidor;
    QByteArray configAnterior;
};

TEST_F(CargaModuloRed, LaFormaLeeSusDatosDelServidorDeRed)
{
    TArgumentosCarga a = Argumentos();
    // A load that works returns the form's window id, and 0 would mean there is no form. A refused
    // session doesn't return 0 but throws, as the next test shows.
    ASSERT_NE(CargarModulo(a), WId(0));
    ASSERT_NE(FrmNmPneps, nullptr);
    EXPECT_EQ(FrmNmPneps->cmbEmpresa.Codigo(), 1);
    EXPECT_FALSE(DtmNmPncor->QryGnEmpre.IsEmpty());
    // After the load the password must not linger: the global text is empty, and so is the field
    // in the caller's own struct.
    EXPECT_TRUE(gStParPas.isEmpty());
    EXPECT_TRUE(a.Clave.isEmpty());
    DescargarModulo();
    // Read after the unload, when the module no longer holds its session, so at least one of the
    // server's connections has to be free.
    EXPECT_TRUE(servidor->ConexionesLibres() > 0);
}

TEST_F(CargaModuloRed, UnaClaveErradaNoCreaNadaYSeBorra)
{
    TArgumentosCarga a = Argumentos();
    a.Clave = QStringLiteral("otra-clave-1");
    try {
        CargarModulo(a);
        // FAIL leaves the test at once, so the checks after the catch run only when the load
        // threw.
        FAIL() << "la carga no falló";
    } catch (const rtl::Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no acepta la sesión"))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("otra-clave-1")));
    }
    // The failed load must leave the same state as no load: no form, and the password cleared on
    // the exception path too.
    EXPECT_EQ(FrmNmPneps, nullptr);
    EXPECT_TRUE(gStParPas.isEmpty());
    EXPECT_TRUE(a.Clave.isEmpty());
}

/// The form's dialogs without a user, and the report's preview: what it was given to show.
struct TDialogosReporte : IDialogosProceso, IVistaReporte
{
    QStringList Errores;
    int Mostrados = 0;
    // A copy taken inside Mostrar, so the test can compare it after the report object is gone.
    TDatosRptErrores Datos;
    // Declines to name a file. The test that uses these dialogs hands its destination straight to
    // TCorrida.
    bool Guardar(TDialogoGuardar &) override { return false; }
    void Informar(const QString &) override {}
    void MostrarError(const QString &pStMensaje) override { Errores << pStMensaje; }
    // The object is its own report view, so a report the form shows ends in Mostrar below.
    IVistaReporte *VistaReporte() override { return this; }
    void Mostrar(TRptErrores &pRpt) override
    {
        ++Mostrados;
        Datos = pRpt.Datos();
    }
};

// Errores through the network server: the run's entries, and what GN_DLOGE holds for the
// session (0) of the company the form works for, never another company's.
TEST_F(CargaModuloRed, ErroresMuestraLasEntradasDeLaCorridaYLasDeSuEmpresa)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dloge"));
        db.setDatabaseName(carpeta.filePath(QStringLiteral("red.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The two rows differ only in company and text, so finding just the first one in the
        // report proves the filter by company.
        for (int empresa : {1, 2})
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
                                              "COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ANA', '2022-03-31 00:00:00', 'A', "
                                              "%1, 0, 'ANA', 'QNMPNCOR', '2022-03-31 00:00:00', 0, 'de la empresa %1')")
                                   .arg(empresa)))
                << q.lastError().text().toStdString();
    }
    // Qt wants no live copy of a connection when it is removed. The block above ends the query and
    // the handle first.
    QSqlDatabase::removeDatabase(QStringLiteral("dloge"));

    TArgumentosCarga a = Argumentos();
    ASSERT_NE(CargarModulo(a), WId(0));
    TDialogosReporte dialogos;
    FrmNmPneps->AsignarDialogos(&dialogos);
    FrmNmPneps->QMDBQbe1.AsignarVista(nullptr); // the selection without its dialog
    const TResultadoCorrida r = TCorrida(*FrmNmPneps).Correr({QStringLiteral("31/03/2022"), QStringLiteral("7"), {}, false,
                                                              rtl::TDestino::Revisar(carpeta.filePath(QStringLiteral("QNmPncor.txt"))), 0});
    // The run has to end with errors, otherwise there would be no entries to compare with the
    // report.
    ASSERT_EQ(r.Estado, TEstadoCorrida::ConErrores) << r.Fallo.toStdString();
    QStringList corrida;
    // Builds the line the report is expected to show, with two blanks after the colon. Both texts
    // go in one arg call, so a percent sign with a digit inside a code or message isn't taken for
    // another placeholder.
    for (const TErrorRegistro &e : r.Errores)
        corrida << QStringLiteral("<b>%1:</b>  %2").arg(e.Codigo, e.Mensaje);
    ASSERT_FALSE(corrida.isEmpty());

    ASSERT_TRUE(FrmNmPneps->Pulsar(FrmNmPneps->BbtErrores));
    EXPECT_TRUE(dialogos.Errores.isEmpty()) << dialogos.Errores.join(u'\n').toStdString();
    EXPECT_EQ(dialogos.Mostrados, 1);
    EXPECT_EQ(dialogos.Datos.Errores, corrida);
    EXPECT_EQ(dialogos.Datos.ErroresBd, QStringList{QStringLiteral("de la empresa 1")});
    EXPECT_EQ(dialogos.Datos.NomEmpr, QStringLiteral("CORVENA"));
    // The form lives until TearDown, longer than the local dialogs, so it must drop its pointer to
    // them here.
    FrmNmPneps->AsignarDialogos(nullptr);
}

/// The form's dialogs answered as a user would: the save dialog with Archivo, the re-export's
/// question with Respuesta; what they showed is kept.
struct TDialogosUsuario : IDialogosProceso
{
    QString Archivo;
    bool Respuesta = false;
    QStringList Preguntas, Errores;
    int Guardados = 0;
    // The count lets a test tell whether the form got as far as asking for a file name.
    bool Guardar(TDialogoGuardar &pDialogo) override
    {
        ++Guardados;
        pDialogo.FileName = Archivo;
        return true;
    }
    void Informar(const QString &) override {}
    void MostrarError(const QString &pStMensaje) override { Errores << pStMensaje; }
    bool Preguntar(const QString &pStPregunta) override
    {
        Preguntas << pStPregunta;
        return Respuesta;
    }
};

// The register's guard in the form through the network server: a second export of the company, date
// and code asks, naming the earlier run of the session's user; No writes nothing and leaves the
// earlier file, Yes runs and the register marks it a re-export by the same user.
TEST_F(CargaModuloRed, LaFormaPorLaRedPreguntaAntesDeExportarDeNuevo)
{
    TArgumentosCarga a = Argumentos();
    ASSERT_NE(CargarModulo(a), WId(0));
    TDialogosUsuario dialogos;
    dialogos.Archivo = carpeta.filePath(QStringLiteral("QNmPncor.txt"));
    FrmNmPneps->AsignarDialogos(&dialogos);
    FrmNmPneps->QMDBQbe1.AsignarVista(nullptr); // the selection without its dialog
    // Goes through the form as a user would: date, selection, code, accept. Each call repeats the
    // same company, date and code, which is what makes the second one a re-export. Pressing accept
    // reports true even when the user then answers No, so the outcome is read from Resultado. The
    // checks are EXPECT because ASSERT can't be used in a lambda that returns a value.
    const auto aceptar = [&] {
        FrmNmPneps->SetEdtFecProc(QStringLiteral("31/01/2022"));
        EXPECT_TRUE(FrmNmPneps->PulsarSeleccion()) << dialogos.Errores.join(u'\n').toStdString();
        FrmNmPneps->SetEdtCont(QStringLiteral("7"));
        EXPECT_TRUE(FrmNmPneps->Pulsar(FrmNmPneps->BitBtnAcepta));
        return FrmNmPneps->Resultado();
    };
    // Counts the register's rows that meet a condition, reading the SQLite file directly instead
    // of through the server. It returns -1 if the query gives no row.
    const auto registro = [&](const QString &pStCondicion) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rexpo"));
        int n = -1;
        {
            db.setDatabaseName(carpeta.filePath(QStringLiteral("red.db")));
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM NM_REXPO WHERE ") + pStCondicion)) << q.lastError().text().toStdString();
            n = q.next() ? q.value(0).toInt() : -1;
        }
        // The handle is emptied before the removal, since Qt complains of a connection still in
        // use. The query has already ended with its block.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("rexpo"));
        return n;
    };

    ASSERT_EQ(aceptar(), TFrmNmPneps::TResultado::Exitoso) << dialogos.Errores.join(u'\n').toStdString();
    EXPECT_TRUE(dialogos.Preguntas.isEmpty());
    QFile f(dialogos.Archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray primero = f.readAll();
    f.close();
    // The register keeps the file's SHA-256 as lowercase hexadecimal, so the digest of the bytes
    // on disk must match it as text.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(primero, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(registro(QStringLiteral("ACT_USUA = 'ANA' AND IND_REEX = 'N' AND HSH_ARCH = '%1'").arg(hash)), 1);

    dialogos.Respuesta = false;
    EXPECT_EQ(aceptar(), TFrmNmPneps::TResultado::Rehusado);
    ASSERT_EQ(dialogos.Preguntas.size(), 1);
    EXPECT_TRUE(dialogos.Preguntas[0].contains(u"la exportación 1, del "_qs) && dialogos.Preguntas[0].contains(u"por ANA"_qs) &&
                dialogos.Preguntas[0].contains(hash))
        << dialogos.Preguntas[0].toStdString();
    // Still 1 from the first export: the question comes before the save dialog, and No stops
    // there.
    EXPECT_EQ(dialogos.Guardados, 1) << "no save dialog after No";
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == primero);
    f.close();
    // The condition holds for every row, so this is the whole register: the refused attempt added
    // nothing.
    EXPECT_EQ(registro(QStringLiteral("1 = 1")), 1);

    dialogos.Respuesta = true;
    EXPECT_EQ(aceptar(), TFrmNmPneps::TResultado::Exitoso) << dialogos.Errores.join(u'\n').toStdString();
    // The list keeps growing over the test: one question from the No and one from this Yes. The
    // selection hasn't changed, so the file has the same digest and the new row differs by its
    // re-export mark.
    EXPECT_EQ(dialogos.Preguntas.size(), 2);
    EXPECT_EQ(registro(QStringLiteral("ACT_USUA = 'ANA' AND IND_REEX = 'S' AND HSH_ARCH = '%1'").arg(hash)), 1);
    FrmNmPneps->AsignarDialogos(nullptr);
}

// The preview's drill-down through the network server: each line shows exactly the movements of the
// selection with its key, whose sum is the line's amount, and every movement is in one line.
TEST_F(CargaModuloRed, LaVistaPreviaPorLaRedBajaAlosMovimientosDeCadaLinea)
{
    TArgumentosCarga a = Argumentos();
    ASSERT_NE(CargarModulo(a), WId(0));
    TDialogosUsuario dialogos;
    FrmNmPneps->AsignarDialogos(&dialogos);
    FrmNmPneps->QMDBQbe1.AsignarVista(nullptr);
    // An empty function stands in for the preview window. The form still builds the model, which
    // is read below.
    FrmNmPneps->MostrarVistaPrevia = [](const TModeloVistaPrevia &) {};
    FrmNmPneps->SetEdtFecProc(QStringLiteral("31/01/2022"));
    ASSERT_TRUE(FrmNmPneps->PulsarSeleccion()) << dialogos.Errores.join(u'\n').toStdString();
    FrmNmPneps->SetEdtCont(QStringLiteral("7"));
    ASSERT_TRUE(FrmNmPneps->Pulsar(FrmNmPneps->BbtVistaPrevia)) << dialogos.Errores.join(u'\n').toStdString();
    EXPECT_TRUE(dialogos.Errores.isEmpty()) << dialogos.Errores.join(u'\n').toStdString();
    const TModeloVistaPrevia &m = FrmNmPneps->ModeloVistaPrevia();
    // The number of lines the demo data gives for this date; a change to that data changes it.
    ASSERT_EQ(m.Lineas(), 66);
    // Amounts are compared as whole hundredths, because doubles aren't exact: 1.15 * 100 gives
    // 114.99999999999999, and rounding makes it 115.
    const auto centesimos = [](double v) { return std::llround(v * 100); };
    qsizetype movimientos = 0;
    for (qsizetype i = 0; i < m.Lineas(); ++i) {
        const TLineaVistaPrevia &l = m.Linea(i);
        const TRegistroAgrupado &r = l.Registro;
        SCOPED_TRACE(QStringLiteral("line %1, account %2").arg(i + 1).arg(r.COD_CUEN).toStdString());
        const TMovimientosLinea d = m.Movimientos(i, *DtmNmPncor);
        ASSERT_FALSE(d.Filas.isEmpty());
        // Finds a column by its name, so the checks don't depend on the order of the query's
        // columns.
        const auto columna = [&d](const char *pNombre) { return d.Columnas.indexOf(QString::fromLatin1(pNombre)); };
        for (const QStringList &fila : d.Filas) {
            EXPECT_EQ(fila[columna("COD_CUEN")], r.COD_CUEN);
            EXPECT_EQ(fila[columna("TIP_CONT")], r.TIP_CONT);
            EXPECT_EQ(fila[columna("NAT_TRAN")], r.NAT_TRAN);
            EXPECT_EQ(fila[columna("CCO_RELA")], r.CCO_RELA);
            EXPECT_EQ(fila[columna("NRO_DOCU")], r.NRO_DOCU);
            EXPECT_EQ(fila[columna("OBS_ERVA")], r.OBS_ERVA);
            // A null third party in the line corresponds to an empty text in the movement's row.
            EXPECT_EQ(fila[columna("COD_TERC")], r.COD_TERC.isClear() ? QString() : r.COD_TERC.toString());
        }
        EXPECT_EQ(centesimos(d.Suma), centesimos(r.VAL_TRAN));
        // Importes holds whole hundredths without the sign, split between debit and credit: for a
        // sum of -1.15 the two must add up to 115.
        EXPECT_EQ(std::llabs(centesimos(d.Suma)), l.Importes.Debito + l.Importes.Credito);
        movimientos += d.Filas.size();
    }
    // A movement left out, or shown under two lines, would throw this total off.
    EXPECT_EQ(movimientos, DtmNmPncor->Seleccionados());
    FrmNmPneps->AsignarDialogos(nullptr);
}

} // namespace
