#pragma once

#include "generator/ifrmnmpneps.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/sdcomconnection.h"

/// The process form's part in a batch run: the values typed on the command
/// line, the connection to the application server, and the terminal views.
class TFormaLote : public IFrmNmPneps
{
public:
    QString FecProc;
    QString Contabilidad;
    QString Archivo;
    QString Usuario;
    qint16 Empresa = 1;
    QString LblCantRegi = QStringLiteral("Registros seleccionados: 0");
    rtl::SDCOMConnection Conexion;
    rtl::SClientDataSet Temporal;
    IVistaInfoP50 *Info = nullptr;
    IVistaProgress *Progreso = nullptr;

    QString EdtFecProc() const override { return FecProc; }
    QString EdtCont() const override { return Contabilidad; }
    QString SvdGrabarFileName() const override { return Archivo; }
    void SetLblCantRegi(const QString &pStCaption) override { LblCantRegi = pStCaption; }
    rtl::SDCOMConnection &DCOMCnction() override { return Conexion; }
    rtl::SClientDataSet &CdsTemporal() override { return Temporal; }
    QString CodiUsua() const override { return Usuario; }
    qint16 CodigoEmpresa() const override { return Empresa; }
    IVistaInfoP50 *VistaInfo() override { return Info; }
    IVistaProgress *VistaProgress() override { return Progreso; }
};
