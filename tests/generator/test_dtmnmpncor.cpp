#include "generadorprueba.h"

#include "common/impresion.h"
#include "generator/lectorplano.h"
#include "generator/planocontable.h"
#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/remote/tqmdbqbe.h"
#include "windows/frminfop50.h"
#include "windows/ivistainfop50.h"

#include <QFile>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using prueba::GeneradorPrueba;
using rtl::Variant;

namespace {

QByteArray leer(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Stops the run (as the stop button does) once `k` items were named, or kills the process.
class TVistaQueDetiene : public IVistaInfoP50
{
public:
    explicit TVistaQueDetiene(int k, bool matar = false) : m_k(k), m_matar(matar) {}
    void Enlazar(TFrmInfoP50 *pModelo) override { m_modelo = pModelo; }
    void Mostrar(const TFrmInfoP50 &) override {}
    void Ocultar(const TFrmInfoP50 &) override {}
    void Actualizar(const TFrmInfoP50 &m) override
    {
        if (m.ItemActual() >= m_k && !m.LNombreItemActual().isEmpty() && m_modelo && !m_pulsado) {
            if (m_matar)
                ::raise(SIGKILL);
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
    Gen->QryNmNcmov.Close();
    EXPECT_EQ(Forma.Etiqueta, QStringLiteral("Registros seleccionados: 0"));
    Forma.Fecha = QStringLiteral("01/01/2021");
    Seleccionar();
    EXPECT_EQ(Forma.Etiqueta, QStringLiteral("Registros seleccionados: 0"));
}

TEST_F(GeneradorPrueba, LaConsultaAgrupadaLlevaLasCondicionesDeLaSeleccion)
{
    rtl::TQMDBQbe qbe;
    qbe.SetDataset(&Gen->QryNmNcmov);
    qbe.OnSetupParametros = [&] {
        Gen->QryNmNcmov.Params().ParamByName(QStringLiteral("FECPROC")).SetValue(Variant::fromDate(rtl::StrToDate(Forma.Fecha)));
    };
    qbe.Seleccionar({{QStringLiteral("NAT_TRAN"), rtl::TOperadorQbe::Igual, QStringLiteral("D")}});
    Gen->PrepararNmNcmovAgrupado();
    const QStringList sql = Gen->QryMovAgrupado.SQL();
    ASSERT_EQ(sql.size(), 5);
    EXPECT_EQ(sql[1], QStringLiteral(" FROM NM_NCMOV"));
    EXPECT_TRUE(sql[2].startsWith(QStringLiteral("WHERE FEC_PROC = :FECPROC")));
    EXPECT_TRUE(sql[2].contains(QStringLiteral("AND NAT_TRAN = 'D'")));
    EXPECT_TRUE(sql[3].startsWith(QStringLiteral(" GROUP BY")));
    for (Gen->QryMovAgrupado.First(); !Gen->QryMovAgrupado.Eof(); Gen->QryMovAgrupado.Next())
        EXPECT_EQ(Gen->QryMovAgrupado.FieldByName(QStringLiteral("NAT_TRAN")).AsString(), QStringLiteral("D"));
}

TEST_F(GeneradorPrueba, MovimientosQueSoloDifierenEnElConceptoSeSuman)
{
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
    EXPECT_EQ(Gen->Resumen().Lineas, grupos);
    const rtl::TCodePage cp;
    TLectorPlano lector(cp);
    lector.LeerArchivo(Gen->NmbArchivo());
    EXPECT_TRUE(lector.Problemas().isEmpty()) << lector.Problemas().value(0).mensaje.toStdString();
    EXPECT_EQ(lector.Lineas(), grupos);
    EXPECT_EQ(lector.TotalDebitos(), lector.TotalCreditos());
    EXPECT_EQ(lector.TotalDebitos(), Gen->Resumen().Debitos);
}

TEST_F(GeneradorPrueba, UnRegistroQueFallaSeRegistraYNoLlegaAlPlano)
{
    Forma.Fecha = QStringLiteral("31/03/2022"); // holds a remark outside the code page
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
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
    EXPECT_EQ(lector.Lineas(), grupos - errores.size());
}

TEST_F(GeneradorPrueba, SinRegistrosElArchivoQuedaVacio)
{
    Forma.Fecha = QStringLiteral("01/01/2021");
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    Gen->InsertarAgrupados();
    ASSERT_TRUE(QFile::exists(Gen->NmbArchivo()));
    EXPECT_TRUE(leer(Gen->NmbArchivo()).isEmpty());
    EXPECT_FALSE(Lib.gBoIndErro);
}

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
        if (m.GaugeOcupado() && Mensaje.isEmpty() && !m.LNombreItemActual().isEmpty()) {
            Mensaje = m.LMensajeDelProceso();
            Esperado = m.LNombreItemActual();
        }
    }
    void Procesar() override
    {
        if (m_modelo && m_modelo->GaugeOcupado())
            m_modelo->BDetenerProcesoClick();
    }
    QString Mensaje, Esperado;

private:
    TFrmInfoP50 *m_modelo = nullptr;
};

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
    Gen->InsertarAgrupados();
    EXPECT_TRUE(Gen->Resumen().AlAgrupar);
    EXPECT_EQ(Gen->Resumen().Lineas, 0);
    EXPECT_EQ(leer(Gen->NmbArchivo()), anterior);
}

TEST_F(GeneradorPrueba, UnaCorridaMatadaDejaIntactoElArchivoAnterior)
{
    const QByteArray anterior("plano de la corrida anterior\r\n");
    {
        QFile f(Gen->NmbArchivo());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(anterior);
    }
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        TVistaQueDetiene vista(5, true);
        Forma.Info = &vista;
        Gen->InsertarAgrupados();
        ::_exit(0); // not reached: the view kills the process
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFSIGNALED(estado));
    EXPECT_EQ(leer(Gen->NmbArchivo()), anterior);
}

TEST_F(GeneradorPrueba, ElConsecutivoDeProcesoEsElMayorMasUno)
{
    EXPECT_EQ(Gen->TraerConcecutivoI(), 1);
    Db().ExecSQL(QStringLiteral("INSERT INTO NM_PNCOR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, NUM_PROC, NUM_REGI, COD_CUEN) "
                                "VALUES ('X', '2022-01-01 00:00:00', 'A', 1, 41, 1, '1')"));
    EXPECT_EQ(Gen->TraerConcecutivoI(), 42);
    EXPECT_TRUE(Forma.Temporal.Active());
}
