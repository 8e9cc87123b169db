#pragma once

// A suite per engine on a fresh database with the schema, served by TQNmPncorDmr.

#include "common/basedeprueba.h"

#include "db/bdesquema.h"
#include "db/bdpostgres.h"
#include "db/demo/bddemo.h"
#include "platform/remote/sdcomconnection.h"
#include "server/qnmpncordmr.h"

#include <QSqlDatabase>

#include <memory>

namespace prueba {

/// What bd crear does for the providers' read role, on a schema made otherwise.
inline void DarRolProveedores(QSqlDatabase &pBd)
{
    ASSERT_TRUE(pBd.transaction());
    const QString aviso = TBdPostgres::OtorgarRolProveedores(pBd);
    ASSERT_TRUE(pBd.commit());
    ASSERT_TRUE(aviso.isEmpty()) << aviso.toStdString();
}

/// The database gets the schema and Poblar's rows (the demo data unless a suite
/// says otherwise) before the server opens on it; `conexion` reaches the server.
/// A suite that keeps objects using the server frees them in its TearDown before
/// calling this one's.
class PruebaConServidor : public PruebaPorMotor
{
protected:
    void SetUp() override
    {
        PruebaPorMotor::SetUp();
        if (IsSkipped())
            return;
        Db().Open();
        QSqlDatabase c = Db().Connection();
        TBdEsquema::Crear(c);
        if (Base().EsPg())
            DarRolProveedores(c);
        Poblar(c);
        servidor = std::make_unique<TQNmPncorDmr>(Db(), TQNmPncorDmr::SesionFija(1, QStringLiteral("ADMIN")));
        conexion.SetAppServer(servidor.get());
    }
    void TearDown() override { servidor.reset(); }

    virtual void Poblar(QSqlDatabase &pBd) { TBdDemo::Cargar(pBd); }

    std::unique_ptr<TQNmPncorDmr> servidor;
    rtl::SDCOMConnection conexion;
};

} // namespace prueba
