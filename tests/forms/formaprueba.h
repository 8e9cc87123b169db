#pragma once

// The process form's session over the demo database and the in-process server, with fake
// dialogs, a fake information window and a fake error report.

#include "common/basedeprueba.h"
#include "common/impresion.h"
#include "db/bdesquema.h"
#include "db/demo/bddemo.h"
#include "forms/frmnmpneps.h"
#include "forms/irpterrores.h"
#include "forms/sesionmodulo.h"
#include "framework/aplicacion.h"
#include "framework/gnproce.h"
#include "generator/dtmnmpncor.h"
#include "library/dtmgnlibre.h"
#include "server/qnmpncordmr.h"
#include "windows/vistafalsainfop50.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace prueba {

/// Answers the save dialog with Archivo (none: cancels) and records what the form showed.
struct TDialogosFalsos : IDialogosProceso
{
    struct TPedido
    {
        QString FileName, DefaultExt, Filter, InitialDir;
    };
    std::optional<QString> Archivo;
    QList<TPedido> Pedidos;
    QStringList Mensajes;
    QStringList Errores;
    // Runs after the request is recorded and before Archivo is read, so a hook may still change
    // the answer to the same call.
    std::function<void()> AlGuardar;
    IVistaReporte *Preview = nullptr;

    bool Guardar(TDialogoGuardar &d) override
    {
        Pedidos << TPedido{d.FileName, d.DefaultExt, d.Filter, d.InitialDir};
        if (AlGuardar)
            AlGuardar();
        if (!Archivo)
            return false;
        d.FileName = *Archivo;
        return true;
    }
    void Informar(const QString &m) override { Mensajes << m; }
    void MostrarError(const QString &m) override { Errores << m; }
    /// The answer to a re-export's question; Yes, so that a test that runs a date twice is no re-export test.
    bool Respuesta = true;
    QStringList Preguntas;
    bool Preguntar(const QString &m) override
    {
        Preguntas << m;
        return Respuesta;
    }
    IVistaReporte *VistaReporte() override { return Preview; }
};

struct TRptFalso : IRptErrores
{
    IVistaReporte *Preview = nullptr;
    int Llamadas = 0;
    // Starts at -1 because 0 is a session the form really passes.
    qint32 Sesion = -1;
    rtl::SClientDataSet *Empresa = nullptr;
    bool Cliente = false;

    void AsignarRptPreview(IVistaReporte *p) override { Preview = p; }
    void GenerarRptError(qint32 s, rtl::SClientDataSet &e, bool c) override
    {
        ++Llamadas;
        Sesion = s;
        // Keeps the address, so a test can check that it was given the generator's own dataset.
        Empresa = &e;
        Cliente = c;
    }
};

class FormaPrueba : public testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("QUELMA_WRK", Carpeta.filePath(QStringLiteral("wrk")).toLocal8Bit());
        gStCodiUsua = QStringLiteral("PRUEBA");
        gStParEmp.clear();
        m_base = std::make_unique<BaseDePrueba>(QStringLiteral("SQLITE"));
        Db().Open();
        QSqlDatabase q = Db().Connection();
        TBdEsquema::Crear(q);
        TBdDemo::Cargar(q);
        m_servidor = std::make_unique<TQNmPncorDmr>(Db(), [this] {
            return TSesionServidor{qint16(App.Tag() != 0 ? App.Tag() : 1), gStCodiUsua, std::nullopt, false};
        });
        CrearSesion(&Rpt);
    }

    void TearDown() override
    {
        // Their datasets hold cursors of the server.
        m_sesion.reset();
        qunsetenv("QUELMA_WRK");
    }

    /// A new session over the server, with pRpt in place of the library's error report
    /// (none: the library's), the fake dialogs and information window.
    void CrearSesion(IRptErrores *pRpt)
    {
        m_sesion.reset();
        m_sesion = std::make_unique<TSesionModulo>(App);
        m_sesion->Crear(*m_servidor, {rtl::TCodePage(), pRpt});
        Lib = m_sesion->DtmGnLibre();
        Gen = m_sesion->DtmNmPncor();
        Forma = m_sesion->FrmNmPneps();
        Forma->AsignarDialogos(&Dialogos);
        Forma->AsignarVistasCorrida(&Info, nullptr);
    }

    rtl::SDatabase &Db() { return m_base->Db(); }

    /// Rows of a statement's single count.
    int Contar(const QString &pStSql)
    {
        QSqlQuery c(Db().Connection());
        EXPECT_TRUE(c.exec(pStSql));
        // -1 tells a statement that gave no row from a count of zero.
        return c.next() ? c.value(0).toInt() : -1;
    }

    /// Types the date and runs the selection.
    bool Seleccionar(const QString &pStFecha)
    {
        Forma->SetEdtFecProc(pStFecha);
        return Forma->PulsarSeleccion();
    }

    QString Plano() const { return Carpeta.filePath(QStringLiteral("QNmPncor.txt")); }

    QTemporaryDir Carpeta;
    TAplicacion App;
    TDialogosFalsos Dialogos;
    TRptFalso Rpt;
    TVistaFalsaInfoP50 Info;
    // The session's, made by CrearSesion.
    TDtmGnLibre *Lib = nullptr;
    TDtmNmPncor *Gen = nullptr;
    TFrmNmPneps *Forma = nullptr;

private:
    std::unique_ptr<BaseDePrueba> m_base;
    std::unique_ptr<TQNmPncorDmr> m_servidor;
    std::unique_ptr<TSesionModulo> m_sesion;
};

} // namespace prueba
