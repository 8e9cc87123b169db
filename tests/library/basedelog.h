#pragma once

// A library data module over a test database holding the whole schema.

#include "common/basedeprueba.h"
#include "common/impresion.h"
#include "db/bdesquema.h"
#include "library/dtmgnlibre.h"
#include "platform/core/datetime.h"
#include "platform/sql/squery.h"

#include <gtest/gtest.h>

#include <memory>

namespace prueba {

class PruebaLog : public PruebaPorMotor
{
protected:
    void SetUp() override
    {
        PruebaPorMotor::SetUp();
        if (IsSkipped())
            return;
        Db().Open();
        QSqlDatabase bd = Db().Connection();
        TBdEsquema::Crear(bd);
        m_lib = std::make_unique<TDtmGnLibre>();
        ConectarLibre(*m_lib);
    }

    /// Points the module's own connection at the test database.
    void ConectarLibre(TDtmGnLibre &pLib)
    {
        const auto otra = Base().NuevaConexion();
        pLib.DBGnLibre.SetSettings(otra->Settings());
        pLib.DBGnLibre.AfterConnect = otra->AfterConnect;
    }

    TDtmGnLibre &Lib() { return *m_lib; }

    /// Rows of a query on the test database, each as its values in column order.
    QList<QList<rtl::Variant>> Filas(const QString &pStSql)
    {
        rtl::SQuery q(&Db());
        q.SQL() << pStSql;
        q.Open();
        QList<QList<rtl::Variant>> r;
        for (q.First(); !q.Eof(); q.Next()) {
            QList<rtl::Variant> fila;
            for (const rtl::TField *f : q.Fields())
                fila << f->AsVariant();
            r << fila;
        }
        return r;
    }

    int Contar(const QString &pStTabla)
    {
        rtl::SQuery q(&Db());
        q.SQL() << QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(pStTabla);
        q.Open();
        return q.FieldByName(QStringLiteral("N")).AsInteger();
    }

    void Programa(const QString &pStCodigo)
    {
        rtl::TParams p;
        p.CreateParam(rtl::TFieldType::ftString, QStringLiteral("C")).SetValue(pStCodigo);
        Db().ExecSQL(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG) VALUES (:C, 'Programa')"), p);
    }

    /// Opens a session of company 1, number 77, thread 3, process date 2024-01-31.
    void IniciarSesion(bool pBoCache, const QString &pStPrograma = QStringLiteral("qnmpncor"),
                       const QString &pStUsuario = QStringLiteral("ADMIN"))
    {
        const rtl::TDateTime fecha = rtl::EncodeDate(2024, 1, 31);
        if (pBoCache)
            Lib().InicLogCache(pStPrograma, 1, 77, Db(), pStUsuario, fecha, QString(), 3);
        else
            Lib().InicLog(pStPrograma, 1, 77, Db(), pStUsuario, fecha, QString(), 3);
    }

private:
    std::unique_ptr<TDtmGnLibre> m_lib;
};

} // namespace prueba
