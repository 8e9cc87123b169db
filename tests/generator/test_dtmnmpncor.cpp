#include "generadorprueba.h"

#include "common/impresion.h"
#include "generator/lectorplano.h"
#include "generator/planocontable.h"
#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/remote/tqmdbqbe.h"
#include "platform/sql/ssqlcursor.h"
#include "server/agrupacionparalela.h"
#include "server/cursorconsulta.h"
#include "windows/frminfop50.h"
#include "windows/ivistainfop50.h"

#include <QFile>
#include <QMap>
#include <QScopeGuard>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using prueba::GeneradorPrueba;
using rtl::Variant;

namespace {

// Gives an empty array both for an empty file and for one that can't be opened, so a test that
// expects emptiness must check separately that the file exists.
QByteArray leer(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Stops the run (as the stop button does) once `k` items were named, or kills the process.
class TVistaQueDetiene : public IVistaInfoP50
{
public:
    // With k = 3 the view acts at the first update whose item number is 3 or more and whose item
    // name is filled in. The flag matar chooses the kill instead of the button.
    explicit TVistaQueDetiene(int k, bool matar = false) : m_k(k), m_matar(matar) {}
    void Enlazar(TFrmInfoP50 *pModelo) override { m_modelo = pModelo; }
    void Mostrar(const TFrmInfoP50 &) override {}
    void Ocultar(const TFrmInfoP50 &) override {}
    void Actualizar(const TFrmInfoP50 &m) override
    {
        if (m.ItemActual() >= m_k && !m.LNombreItemActual().isEmpty() && m_modelo && !m_pulsado) {
            // SIGKILL can't be caught, so no destructor or handler gets the chance to tidy up the
            // file being written.
            if (m_matar)
                ::raise(SIGKILL);
            // Set before the click, so an update that arrives while the click is being handled
            // doesn't press the button a second time.
            m_pulsado = true;
            m_modelo->BDetenerProcesoClick();
        }
    }
    void Procesar() override {}

private:
    int m_k;
    bool m_matar;
    bool m_pulsado = false;
    TFrmInfoP50 *m_modelo = nullptr;
};

} // namespace

TEST_F(GeneradorPrueba, LaEtiquetaCuentaLosRegistrosSeleccionados)
{
    Seleccionar();
    EXPECT_EQ(Forma.Etiqueta, QStringLiteral("Registros seleccionados: %1").arg(Gen->QryNmNcmov.RecordCount()));
    EXPECT_GT(Gen->QryNmNcmov.RecordCount(), 0);
    // Closing the selection must bring the label back to zero, not leave the last count showing.
    Gen->QryNmNcmov.Close();
    EXPECT_EQ(Forma.Etiqueta, QStringLiteral("Registros seleccionados: 0"));
    // A date without movements: the query opens normally and the label has to say zero.
    Forma.Fecha = QStringLiteral("01/01/2021");
    Seleccionar();
    EXPECT_EQ(Forma.Etiqueta, QStringLiteral("Registros seleccionados: 0"));
}

TEST_F(GeneradorPrueba, LaConsultaAgrupadaLlevaLasCondicionesDeLaSeleccion)
{
    rtl::TQMDBQbe qbe;
    qbe.SetDataset(&Gen->QryNmNcmov);
    // Here the selection goes through the filter object instead of the fixture's Seleccionar, so
    // the date parameter has to be supplied by this callback.
    qbe.OnSetupParametros = [&] {
        Gen->QryNmNcmov.Params().ParamByName(QStringLiteral("FECPROC")).SetValue(Variant::fromDate(rtl::StrToDate(Forma.Fecha)));
    };
    qbe.Seleccionar({{QStringLiteral("NAT_TRAN"), rtl::TOperadorQbe::Igual, QStringLiteral("D")}});
    Gen->PrepararNmNcmovAgrupado();
    const QStringList sql = Gen->QryMovAgrupado.SQL();
    // The checks below address the statement by line: 1 is the FROM, 2 the WHERE with the date and
    // the filter, 3 the start of the GROUP BY. A change in how the text is split breaks them even
    // if the SQL is equivalent.
    ASSERT_EQ(sql.size(), 5);
    EXPECT_EQ(sql[1], QStringLiteral(" FROM NM_NCMOV"));
    EXPECT_TRUE(sql[2].startsWith(QStringLiteral("WHERE FEC_PROC = :FECPROC")));
    EXPECT_TRUE(sql[2].contains(QStringLiteral("AND NAT_TRAN = 'D'")));
    EXPECT_TRUE(sql[3].startsWith(QStringLiteral(" GROUP BY")));
    // The text alone doesn't prove that the filter took effect, so the rows are checked too.
    for (Gen->QryMovAgrupado.First(); !Gen->QryMovAgrupado.Eof(); Gen->QryMovAgrupado.Next())
        EXPECT_EQ(Gen->QryMovAgrupado.FieldByName(QStringLiteral("NAT_TRAN")).AsString(), QStringLiteral("D"));
}

TEST_F(GeneradorPrueba, MovimientosQueSoloDifierenEnElConceptoSeSuman)
{
    // The demo rows are removed so that the two inserted here, alike except for COD_CONC, are the
    // whole selection. They must form one group of 100.25 + 100.25 = 200.5.
    Db().ExecSQL(QStringLiteral("DELETE FROM NM_NCMOV"));
    for (int concepto : {10, 20})
        Db().ExecSQL(QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CONC, COD_CUEN, TIP_CONT, CCO_RELA, VAL_TRAN, "
                                    "NAT_TRAN, COD_TERC, OBS_ERVA) VALUES (1, '2022-01-31 00:00:00', %1, '510506', 'N', '1001', "
                                    "100.25, 'D', 8001, 'NOMINA')")
                         .arg(concepto));
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    ASSERT_EQ(Gen->QryMovAgrupado.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(Gen->QryMovAgrupado.FieldByName(QStringLiteral("VAL_TRAN")).AsFloat(), 200.5);
}

TEST_F(GeneradorPrueba, UnaFechaLimpiaDaUnPlanoCuadradoQueSeLeeSinProblemas)
{
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    const int grupos = Gen->QryMovAgrupado.RecordCount();
    Gen->InsertarAgrupados();
    EXPECT_FALSE(Lib.gBoIndErro);
    // Without errors or a stop, a group gives exactly one line, so the count taken before writing
    // is also the expected number of lines.
    EXPECT_EQ(Gen->Resumen().Lineas, grupos);
    const rtl::TCodePage cp;
    TLectorPlano lector(cp);
    lector.LeerArchivo(Gen->NmbArchivo());
    EXPECT_TRUE(lector.Problemas().isEmpty()) << lector.Problemas().value(0).mensaje.toStdString();
    EXPECT_EQ(lector.Lineas(), grupos);
    // The totals are compared exactly: first debits against credits in the file, then the file
    // against the generator's own sum.
    EXPECT_EQ(lector.TotalDebitos(), lector.TotalCreditos());
    EXPECT_EQ(lector.TotalDebitos(), Gen->Resumen().Debitos);
}

// Amounts at a half of a cent round as the line writes them, and a negative sum is counted
// without its sign, as the line carries it: the run's totals are what the file adds up to.
TEST_F(GeneradorPrueba, LosTotalesDeLaCorridaSonLosDelPlano)
{
    Db().ExecSQL(QStringLiteral("DELETE FROM NM_NCMOV"));
    // In binary 1.005 and 2.675 lie slightly below the half cent, so naive rounding would give 100
    // and 267 cents. The expected values are 101 and 268, and 9999999999.995 must carry all the
    // way to 1000000000000 cents.
    const std::pair<const char *, const char *> movimientos[] = {
        {"5105", "1.005"}, {"5110", "-2.675"}, {"5115", "0.005"}, {"5120", "1234.565"}, {"5125", "9999999999.995"}};
    // Runs from 10 to 19 over the ten rows, five debits and five credits with the same amounts,
    // which is why both totals share one expected value.
    int concepto = 10;
    for (const char *naturaleza : {"D", "C"})
        for (const auto &[cuenta, valor] : movimientos)
            Db().ExecSQL(QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CONC, COD_CUEN, TIP_CONT, CCO_RELA, "
                                        "VAL_TRAN, NAT_TRAN, COD_TERC, OBS_ERVA) VALUES (1, '2022-01-31 00:00:00', %1, '%2', 'N', "
                                        "'1001', %3, '%4', 8001, 'NOMINA')")
                             .arg(concepto++)
                             .arg(QString::fromLatin1(cuenta), QString::fromLatin1(valor), QString::fromLatin1(naturaleza)));
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    Gen->InsertarAgrupados();
    EXPECT_FALSE(Lib.gBoIndErro);
    const qint64 esperado = 101 + 268 + 1 + 123457 + 1000000000000;
    EXPECT_EQ(Gen->Resumen().Debitos, esperado);
    EXPECT_EQ(Gen->Resumen().Creditos, esperado);
    // The -2.675 row occurs once as a debit and once as a credit. The summary keeps the sign in
    // this list, -268, while the totals count 268.
    ASSERT_EQ(Gen->Resumen().Negativas.size(), 2);
    EXPECT_EQ(Gen->Resumen().Negativas[0].Centesimos, -268);
    const rtl::TCodePage cp;
    TLectorPlano lector(cp);
    lector.LeerArchivo(Gen->NmbArchivo());
    EXPECT_TRUE(lector.Problemas().isEmpty()) << lector.Problemas().value(0).mensaje.toStdString();
    EXPECT_EQ(lector.TotalDebitos(), Gen->Resumen().Debitos);
    EXPECT_EQ(lector.TotalCreditos(), Gen->Resumen().Creditos);
}

TEST_F(GeneradorPrueba, UnRegistroQueFallaSeRegistraYNoLlegaAlPlano)
{
    Forma.Fecha = QStringLiteral("31/03/2022"); // holds a remark outside the code page
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    // Counted before writing, since the number of lines expected later is this figure less one for
    // every error listed.
    const int grupos = Gen->QryMovAgrupado.RecordCount();
    Gen->InsertarAgrupados();
    EXPECT_TRUE(Lib.gBoIndErro);
    const QStringList errores = Errores();
    ASSERT_FALSE(errores.isEmpty());
    EXPECT_TRUE(errores[0].startsWith(QStringLiteral("<b>"))) << errores[0].toStdString();
    EXPECT_TRUE(errores[0].contains(QStringLiteral("windows-1252"))) << errores[0].toStdString();
    EXPECT_EQ(Gen->Resumen().Lineas, grupos - errores.size());
    const rtl::TCodePage cp;
    TLectorPlano lector(cp);
    lector.LeerArchivo(Gen->NmbArchivo());
    EXPECT_TRUE(lector.Problemas().isEmpty());
    // The failed records must leave no trace in the file: the reader finds no problem, and the
    // line count falls by the number of errors.
    EXPECT_EQ(lector.Lineas(), grupos - errores.size());
}

TEST_F(GeneradorPrueba, SinRegistrosElArchivoQuedaVacio)
{
    Forma.Fecha = QStringLiteral("01/01/2021");
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    Gen->InsertarAgrupados();
    // Existence is checked first because leer would also return nothing for a missing file.
    ASSERT_TRUE(QFile::exists(Gen->NmbArchivo()));
    EXPECT_TRUE(leer(Gen->NmbArchivo()).isEmpty());
    EXPECT_FALSE(Lib.gBoIndErro);
}

// The button is pressed while item k is being shown, and that record is still written before the
// run ends. Stopping at 3 therefore leaves three complete lines, counted by their CR LF endings,
// and a stop isn't recorded as an error.
TEST_F(GeneradorPrueba, DetenerTrasKRegistrosDejaKLineas)
{
    for (int k : {1, 3, 7}) {
        SCOPED_TRACE(k);
        TVistaQueDetiene vista(k);
        Forma.Info = &vista;
        Seleccionar();
        Gen->PrepararNmNcmovAgrupado();
        Gen->InsertarAgrupados();
        EXPECT_TRUE(Gen->Resumen().Detenida);
        EXPECT_EQ(leer(Gen->NmbArchivo()).count("\r\n"), k);
        EXPECT_FALSE(Lib.gBoIndErro);
        // Closed so that the next value of k starts from a newly opened selection.
        Gen->QryNmNcmov.Close();
    }
}

/// Presses the stop button while the window waits for the grouping.
class TVistaQueDetieneLaEspera : public IVistaInfoP50
{
public:
    void Enlazar(TFrmInfoP50 *pModelo) override { m_modelo = pModelo; }
    void Mostrar(const TFrmInfoP50 &) override {}
    void Ocultar(const TFrmInfoP50 &) override {}
    void Actualizar(const TFrmInfoP50 &m) override
    {
        // Keeps the first texts shown while the gauge is busy; once Mensaje is filled, later
        // updates don't overwrite them.
        if (m.GaugeOcupado() && Mensaje.isEmpty() && !m.LNombreItemActual().isEmpty()) {
            Mensaje = m.LMensajeDelProceso();
            Esperado = m.LNombreItemActual();
        }
    }
    void Procesar() override
    {
        // The press comes from Procesar and not from Actualizar, so the stop takes effect only if
        // the wait keeps calling Procesar while the grouping is under way.
        if (m_modelo && m_modelo->GaugeOcupado())
            m_modelo->BDetenerProcesoClick();
    }
    QString Mensaje, Esperado;

private:
    TFrmInfoP50 *m_modelo = nullptr;
};

// Covers a stop that comes before there are any groups: the grouped query must stay closed and the
// file from the earlier run must keep its bytes.
TEST_F(GeneradorPrueba, UnaParadaMientrasSeAgrupaNoEscribeNadaYDejaElArchivoAnterior)
{
    const QByteArray anterior("plano de la corrida anterior\r\n");
    {
        QFile f(Gen->NmbArchivo());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(anterior);
    }
    TVistaQueDetieneLaEspera vista;
    Forma.Info = &vista;
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    EXPECT_EQ(vista.Mensaje, QStringLiteral("Agrupando movimientos..."));
    EXPECT_EQ(vista.Esperado, QStringLiteral("%1 movimientos").arg(Gen->QryNmNcmov.RecordCount()));
    EXPECT_TRUE(Gen->Resumen().Detenida);
    EXPECT_TRUE(Gen->Resumen().AlAgrupar);
    EXPECT_FALSE(Gen->QryMovAgrupado.Active());
    // Called on purpose after the stopped grouping. It must do nothing: the summary still says the
    // stop came while grouping, no line is counted and the file isn't replaced.
    Gen->InsertarAgrupados();
    EXPECT_TRUE(Gen->Resumen().AlAgrupar);
    EXPECT_EQ(Gen->Resumen().Lineas, 0);
    EXPECT_EQ(leer(Gen->NmbArchivo()), anterior);
}

/// Serves the real server's rows without their compact form, as a server on the network does.
class TServidorSinFilasCrudas : public rtl::IAppServer
{
    // Forwards just the field definitions, the count and the row fetch. Whatever else the
    // interface offers keeps its base behaviour, so the caller can't reach the real cursor's
    // compact rows and has to go through the fields.
    class TCursor : public rtl::IProviderCursor
    {
    public:
        explicit TCursor(std::unique_ptr<rtl::IProviderCursor> c) : m_c(std::move(c)) {}
        QList<rtl::TFieldDef> FieldDefs() const override { return m_c->FieldDefs(); }
        qint64 RecordCount() const override { return m_c->RecordCount(); }
        QList<QList<Variant>> FetchRows(qint64 f, int n) override { return m_c->FetchRows(f, n); }

    private:
        std::unique_ptr<rtl::IProviderCursor> m_c;
    };

public:
    // Keeps a reference, so the real server must outlive this wrapper.
    explicit TServidorSinFilasCrudas(rtl::IAppServer &pReal) : m_real(pReal) {}
    std::unique_ptr<rtl::IProviderCursor> OpenProvider(const QString &p, const QString &c, const rtl::TParams &params,
                                                       const TLatido &latido) override
    {
        return std::make_unique<TCursor>(m_real.OpenProvider(p, c, params, latido));
    }
    Variant Call(const QString &m, QList<Variant> &a) override { return m_real.Call(m, a); }

private:
    rtl::IAppServer &m_real;
};

// The grouping read whole or in parallel parts, and the records read straight from
// the spool or through the fields, give the same file and the same errors.
TEST_F(GeneradorPrueba, CadaFormaDeLeerDaElMismoPlanoYLosMismosErrores)
{
    // The number of parts decides how the grouping is read, and campos decides whether the
    // wrapping server is used.
    struct TModo
    {
        const char *nombre;
        int partes;
        bool campos;
    };
    const TModo modos[] = {{"entera", 1, false}, {"en partes", 3, false}, {"en partes, por los campos", 3, true}};
    rtl::IAppServer &real = *Forma.Conexion.AppServer();
    TServidorSinFilasCrudas sinCrudas(real);
    // Holds the first result for each date. The first mode fills it, and the two later modes are
    // compared with it.
    QMap<QString, QPair<QByteArray, QStringList>> primero;
    // With the minimum at zero the small demo tables also qualify for reading in parts; otherwise
    // the modes might not differ.
    TAgrupacionParalela::SetMinimo(0);
    // These settings are static and would carry over into later tests. The guard restores them,
    // and the real server, however the test ends.
    const auto restaurar = qScopeGuard([&] {
        TAgrupacionParalela::SetPartes(0);
        TAgrupacionParalela::SetMinimo(20000);
        Forma.Conexion.SetAppServer(&real);
    });
    for (const TModo &modo : modos) {
        TAgrupacionParalela::SetPartes(modo.partes);
        Forma.Conexion.SetAppServer(modo.campos ? static_cast<rtl::IAppServer *>(&sinCrudas) : &real);
        for (const QDate &d : TBdDemo::FechasProceso()) {
            SCOPED_TRACE(std::string(modo.nombre) + " " + d.toString(u"dd/MM/yyyy"_qs).toStdString());
            Forma.Fecha = d.toString(u"dd/MM/yyyy"_qs);
            // Starts the error list afresh, so that Errores returns the entries of this pass
            // alone.
            Lib.InicLog();
            Seleccionar();
            Gen->PrepararNmNcmovAgrupado();
            Gen->InsertarAgrupados();
            Gen->QryMovAgrupado.Close();
            Gen->QryNmNcmov.Close();
            const QPair<QByteArray, QStringList> hecho{leer(Gen->NmbArchivo()), Errores()};
            if (!primero.contains(Forma.Fecha))
                primero[Forma.Fecha] = hecho;
            EXPECT_FALSE(hecho.first.isEmpty());
            EXPECT_EQ(hecho.first, primero[Forma.Fecha].first);
            EXPECT_EQ(hecho.second, primero[Forma.Fecha].second);
        }
    }
}

// The statement the generator sends, for the whole selection or a filtered one, is the one the
// server reads in parallel parts: read whole, it gives the same lines, far slower.
TEST_F(GeneradorPrueba, ElServidorLeeEnPartesLaConsultaAgrupadaDelGenerador)
{
    TAgrupacionParalela::SetPartes(3);
    TAgrupacionParalela::SetMinimo(0);
    const auto restaurar = qScopeGuard([] {
        TAgrupacionParalela::SetPartes(0);
        TAgrupacionParalela::SetMinimo(20000);
    });
    struct TFiltro
    {
        const char *nombre;
        QList<rtl::TCondicionQbe> condiciones;
    };
    const TFiltro filtros[] = {
        {"la fecha", {}},
        {"débitos", {{QStringLiteral("NAT_TRAN"), rtl::TOperadorQbe::Igual, QStringLiteral("D")}}},
    };
    for (const TFiltro &f : filtros) {
        SCOPED_TRACE(f.nombre);
        rtl::TQMDBQbe qbe;
        qbe.SetDataset(&Gen->QryNmNcmov);
        qbe.OnSetupParametros = [&] {
            Gen->QryNmNcmov.Params().ParamByName(QStringLiteral("FECPROC")).SetValue(Variant::fromDate(rtl::StrToDate(Forma.Fecha)));
        };
        qbe.Seleccionar(f.condiciones);
        Gen->PrepararNmNcmovAgrupado();
        const QString texto = Gen->QryMovAgrupado.CommandText();
        // A second server over the same database is given the generator's exact text and
        // parameters, because the test needs the server's cursor itself to see how many parts it
        // was read in.
        TQNmPncorDmr servidor(Db(), TQNmPncorDmr::SesionFija(1, QStringLiteral("PRUEBA")));
        const std::unique_ptr<rtl::IProviderCursor> cursor =
            servidor.OpenProvider(QStringLiteral("DtsPMovAgrupado"), texto, Gen->QryMovAgrupado.Params(), {});
        const auto *consulta = dynamic_cast<const TCursorConsulta *>(cursor.get());
        // Stops here if the cursor is of another type or has no pass, since the next line
        // dereferences both.
        ASSERT_TRUE(consulta && consulta->Pasada());
        EXPECT_GT(consulta->Pasada()->Partes(), 1) << "read whole: " << texto.toStdString();
        EXPECT_GT(cursor->RecordCount(), 0);
        // The server's count in parts must match what the generator's own query received.
        EXPECT_EQ(cursor->RecordCount(), Gen->QryMovAgrupado.RecordCount());
        Gen->QryMovAgrupado.Close();
        Gen->QryNmNcmov.Close();
    }
}

TEST_F(GeneradorPrueba, UnaCorridaMatadaDejaIntactoElArchivoAnterior)
{
    const QByteArray anterior("plano de la corrida anterior\r\n");
    {
        QFile f(Gen->NmbArchivo());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(anterior);
    }
    // Selecting and grouping are done before the fork, so the child process has just the writing
    // left to do.
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        // The kill comes at the fifth item, when the run has begun but its file isn't finished.
        TVistaQueDetiene vista(5, true);
        Forma.Info = &vista;
        Gen->InsertarAgrupados();
        ::_exit(0); // not reached: the view kills the process
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    // Proves that the child died from the signal. Had the run finished, _exit(0) would give a
    // normal exit and this check would fail instead of letting the test pass for the wrong reason.
    ASSERT_TRUE(WIFSIGNALED(estado));
    EXPECT_EQ(leer(Gen->NmbArchivo()), anterior);
}

// With no earlier process the number is 1; after a row with NUM_PROC 41 is added it is 42. The
// second call must see the new row, so the value can't be remembered from the first.
TEST_F(GeneradorPrueba, ElConsecutivoDeProcesoEsElMayorMasUno)
{
    EXPECT_EQ(Gen->TraerConcecutivoI(), 1);
    Db().ExecSQL(QStringLiteral("INSERT INTO NM_PNCOR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, NUM_PROC, NUM_REGI, COD_CUEN) "
                                "VALUES ('X', '2022-01-01 00:00:00', 'A', 1, 41, 1, '1')"));
    EXPECT_EQ(Gen->TraerConcecutivoI(), 42);
    EXPECT_TRUE(Forma.Temporal.Active());
}
