#include "app/lote.h"

#include "framework/gnproce.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

using rtl::T;

TLote::TLote(const TBdOrden &pBd, qint16 pSmEmpresa) : Bd(pBd), Db(pBd.Ajustes), Servidor(Db), Gen(Lib)
{
    App.RegistrarServidor(TQNmPncorDmr::NombreServidor(), &Servidor);
    gStParUsu = qEnvironmentVariable("USER", QStringLiteral("LOTE")).left(8); // the form takes gStCodiUsua from it
    gStParEmp = QString::number(pSmEmpresa);
    Lib.gSmCodigoEmpresa = pSmEmpresa;
    try {
        Forma = std::make_unique<TFrmNmPneps>(App, Lib, Gen); // its creation is the first read of the database
    } catch (rtl::Exception &e) {
        e.setMessage(T("No se puede usar la base de datos %1: %2").arg(Bd.Nombre(), e.message()));
        throw;
    }
    if (Forma->cmbEmpresa.Codigo() != pSmEmpresa || Gen.QryGnEmpre.IsEmpty())
        throw rtl::Exception(T("La empresa %1 no existe en la base de datos (GN_EMPRE).").arg(pSmEmpresa));
}

TLote::~TLote()
{
    // Their datasets hold cursors of the server.
    Forma.reset();
}
