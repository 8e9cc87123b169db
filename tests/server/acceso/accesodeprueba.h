#pragma once

// A fresh database with the schema and two companies, per engine, and a TAcceso
// over it with the cheap hash and limits small enough for tests.

#include "common/basedeprueba.h"

#include "db/bdesquema.h"
#include "server/acceso/acceso.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

namespace prueba {

inline TAcceso::TLimites LimitesDePrueba()
{
    TAcceso::TLimites l;
    l.FallosAntesDeFrenar = 100;
    l.FallosAntesDeBloquear = 3;
    l.Bloqueo = std::chrono::seconds(3600); // a test ends a lock by moving its times back (Envejecer), never by waiting
    l.Freno = std::chrono::milliseconds(1);
    return l;
}

class PruebaDeAcceso : public PruebaPorMotor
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
        for (int e : {1, 2, 3})
            Db().ExecSQL(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) "
                                        "VALUES (%1, 'E%1', 'EMPRESA %1', %1)")
                             .arg(e));
        Rehacer(LimitesDePrueba());
    }
    void TearDown() override { acceso.reset(); }

    void Rehacer(const TAcceso::TLimites &pLimites)
    {
        acceso = std::make_unique<TAcceso>(Db(), pLimites, TAcceso::TCostoClave::MinimoParaPruebas());
    }

    /// Moves every stored failure and lock pInSegundos back in time, as if that time had passed.
    void Envejecer(qint64 pInSegundos)
    {
        const QString ms = QString::number(pInSegundos * 1000);
        for (const char *tabla : {"GN_USUAR", "GN_FALLO"})
            Db().ExecSQL(QStringLiteral("UPDATE %1 SET FEC_ULTI = FEC_ULTI - %2, FEC_BLOQ = FEC_BLOQ - %2")
                             .arg(QLatin1String(tabla), ms));
    }

    qint64 Entero(const QString &pSql)
    {
        rtl::TParams p;
        QSqlQuery q = Db().Execute(pSql, p);
        EXPECT_TRUE(q.next()) << pSql.toStdString();
        return q.value(0).toLongLong();
    }

    std::unique_ptr<TAcceso> acceso;
};

} // namespace prueba
