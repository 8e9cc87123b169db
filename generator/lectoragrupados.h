#pragma once

#include "generator/planocontable.h"
#include "platform/data/databaseerror.h"

#include <QString>

#include <exception>
#include <memory>

namespace rtl {
class SClientDataSet;
}

/// The database failed a table run, not one of its rows: the run ends at once and leaves no row.
class EFallaDeLaCorrida : public rtl::EDatabaseError
{
public:
    using rtl::EDatabaseError::EDatabaseError;
};

/// The grouped records of a dataset, walked once from the first: straight from the server's
/// compact rows where the cursor gives them, through the dataset's fields otherwise, with the
/// same values either way. The file run and the table run share this one walk.
class TLectorAgrupados
{
public:
    /// What a run does with each record.
    class TPaso
    {
    public:
        virtual ~TPaso() = default;
        /// Before each record; false stops the walk there.
        virtual bool Seguir() { return true; }
        /// The record's account, read before its other values.
        virtual void Cuenta(const QString &) {}
        /// The record, read; what cannot go in its line or row is raised.
        virtual void Registro(const TRegistroAgrupado &pRegistro) = 0;
        /// A record that failed, with its error; the walk goes on.
        virtual void Error(const QString &pStCuenta, const std::exception &pError) = 0;
        /// After each record, whether it failed or not.
        virtual void Hecho(const QString &) {}
    };

    explicit TLectorAgrupados(rtl::SClientDataSet &pDs);
    ~TLectorAgrupados();
    TLectorAgrupados(const TLectorAgrupados &) = delete;
    TLectorAgrupados &operator=(const TLectorAgrupados &) = delete;

    /// Walks the records from the first. False when TPaso::Seguir stopped it. A record's error goes
    /// to TPaso::Error; the run's own (rtl::EInOutError, EFallaDeLaCorrida, the source lost) passes on.
    bool Recorrer(TPaso &pPaso);

private:
    class TFuenteCampos;
    class TFuenteCruda;
    template <typename Fuente> void uno(Fuente &pFuente, TPaso &pPaso);

    rtl::SClientDataSet &m_ds;
    struct TCampos;
    std::unique_ptr<TCampos> m_campos;
    TRegistroAgrupado m_registro;
};
