#pragma once

// A generator wired as the process form wires it, over the demo database and
// the in-process application server.

#include "common/basedeprueba.h"
#include "db/bdesquema.h"
#include "db/demo/bddemo.h"
#include "generator/dtmnmpncor.h"
#include "generator/ifrmnmpneps.h"
#include "library/dtmgnlibre.h"
#include "platform/core/datetext.h"
#include "platform/remote/sdcomconnection.h"
#include "server/qnmpncordmr.h"

#include <QTemporaryDir>

#include <memory>

namespace prueba {

class TFormaPrueba : public IFrmNmPneps
{
public:
    QString Fecha = QStringLiteral("31/01/2022");
    QString Contabilidad = QStringLiteral("7");
    QString Etiqueta;
    rtl::SDCOMConnection Conexion;
    rtl::SClientDataSet Temporal;
    // Borrowed, not owned: a test points it at a view on its own stack. It stays null in tests
    // that need no view.
    IVistaInfoP50 *Info = nullptr;

    QString EdtFecProc() const override { return Fecha; }
    QString EdtCont() const override { return Contabilidad; }
    QString SvdGrabarFileName() const override { return {}; }
    void SetLblCantRegi(const QString &pStCaption) override { Etiqueta = pStCaption; }
    rtl::SDCOMConnection &DCOMCnction() override { return Conexion; }
    rtl::SClientDataSet &CdsTemporal() override { return Temporal; }
    QString CodiUsua() const override { return QStringLiteral("PRUEBA"); }
    qint16 CodigoEmpresa() const override { return 1; }
    IVistaInfoP50 *VistaInfo() override { return Info; }
};

/// The demo database on SQLite, a server over it, the library and the generator.
class GeneradorPrueba : public testing::Test
{
protected:
    void SetUp() override
    {
        m_base = std::make_unique<BaseDePrueba>(QStringLiteral("SQLITE"));
        Db().Open();
        QSqlDatabase q = Db().Connection();
        TBdEsquema::Crear(q);
        TBdDemo::Cargar(q);
        m_servidor = std::make_unique<TQNmPncorDmr>(Db(), TQNmPncorDmr::SesionFija(1, QStringLiteral("PRUEBA")));
        Forma.Conexion.SetAppServer(m_servidor.get());
        Forma.Temporal.SetProviderName(QStringLiteral("DtsPCdsTemporal"));
        Forma.Temporal.SetRemoteServer(&Forma.Conexion);
        Gen = std::make_unique<TDtmNmPncor>(Lib);
        Gen->EnlazarForma(Forma);
        Gen->SetNmbArchivo(Carpeta.filePath(QStringLiteral("QNmPncor.txt")));
        Lib.InicLog();
    }

    rtl::SDatabase &Db() { return m_base->Db(); }
    BaseDePrueba &Base() { return *m_base; }

    /// Opens the selection of the form's date.
    void Seleccionar()
    {
        // The date is taken from the form at this moment, so a test changes Forma.Fecha before
        // calling.
        Gen->QryNmNcmov.Params().ParamByName(QStringLiteral("FECPROC")).SetValue(rtl::Variant::fromDate(rtl::StrToDate(Forma.Fecha)));
        Gen->QryNmNcmov.Open();
    }

    /// The entries of the in-memory error list.
    QStringList Errores()
    {
        QStringList r;
        // Restarts from the first entry, so repeated calls give the same list, and leaves the
        // dataset at its end.
        for (Lib.CdsRptErrores.First(); !Lib.CdsRptErrores.Eof(); Lib.CdsRptErrores.Next())
            r << Lib.CdsRptErrores.FieldByName(QStringLiteral("TXT_ERRO")).AsString();
        return r;
    }

    QTemporaryDir Carpeta;
    TFormaPrueba Forma;
    TDtmGnLibre Lib;
    std::unique_ptr<TDtmNmPncor> Gen;

private:
    // Declared before m_servidor, hence destroyed after it, because the server is built over this
    // database.
    std::unique_ptr<BaseDePrueba> m_base;
    std::unique_ptr<TQNmPncorDmr> m_servidor;
};

} // namespace prueba
