#include "app/lote.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

using rtl::T;

rtl::SConnectionSettings TLote::ajustes(const QString &pStBd)
{
    rtl::SConnectionSettings a;
    a.DriverName = QStringLiteral("SQLITE");
    a.Database = pStBd;
    return a;
}

TLote::TLote(const QString &pStBd, qint16 pSmEmpresa) : Bd(pStBd), Db(ajustes(pStBd)), Servidor(Db), Gen(Lib)
{
    Forma.Empresa = pSmEmpresa;
    Forma.Usuario = qEnvironmentVariable("USER", QStringLiteral("LOTE")).left(8).toUpper();
    Forma.Conexion.SetAppServer(&Servidor);
    Forma.Temporal.SetName(QStringLiteral("CdsTemporal"));
    Forma.Temporal.SetProviderName(QStringLiteral("DtsPCdsTemporal"));
    Forma.Temporal.SetRemoteServer(&Forma.Conexion);
    Gen.EnlazarForma(Forma);
    Lib.gSmCodigoEmpresa = pSmEmpresa;
}

void TLote::AbrirEmpresa()
{
    Gen.QryGnEmpre.Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(Forma.Empresa);
    try {
        Gen.QryGnEmpre.Open(); // the first read of the database
    } catch (rtl::Exception &e) {
        e.setMessage(T("No se puede usar la base de datos %1: %2").arg(Bd, e.message()));
        throw;
    }
    if (Gen.QryGnEmpre.IsEmpty())
        throw rtl::Exception(T("La empresa %1 no existe en la base de datos (GN_EMPRE).").arg(Forma.Empresa));
}
