#pragma once

#include "platform/core/variant.h"
#include "platform/data/fieldtype.h"
#include "platform/data/params.h"
#include "server/sesionservidor.h"

#include <QList>
#include <QString>

/// A provider's command text, recognised as one of the statements the module
/// sends, and run as the server's own statement: the client's text is never
/// executed. The selection of movements may carry record-selection conditions,
/// each recognised as column, operator and a value of the column's type; the
/// server writes them again with bound parameters, after the session's company.
class TPeticionCliente
{
public:
    enum class TClase {
        Seleccion,     ///< SELECT * FROM NM_NCMOV [WHERE ...]; also a grouped line's movements, by its key
        Agrupacion,    ///< the grouped movements, with the selection's conditions
        UltimoProceso, ///< SELECT MAX(NUM_PROC) AS NUM_PROC FROM NM_PNCOR WHERE COD_EMPR = :PCODEMPR
        Empresas,      ///< SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR
        Paises,
        Departamentos,
        Municipios,
        Localidades,
    };

    struct TCondicion
    {
        QString Columna;        ///< as the server spells it
        QString Operador;       ///< =, <>, <, <=, >, >=
        int Prefijo = 0;        ///< > 0: SUBSTR(Columna, 1, Prefijo) = Valor
        bool Falsa = false;     ///< 1 = 0: no rows, only the columns
        rtl::TFieldType Tipo = rtl::TFieldType::ftUnknown;
        rtl::Variant Valor;
        bool Nulo = false;   ///< Columna IS NULL, without a value
        bool OVacio = false; ///< COALESCE(Columna, '') = Valor: an empty text also finds null, as a grouped line reads it
    };

    /// Raises rtl::EDatabaseError saying what does not fit when the text is not one of
    /// the statements `pStProveedor` serves, or a value does not fit its column.
    static TPeticionCliente Reconocer(const QString &pStProveedor, const QString &pStTexto, const rtl::TParams &pParams);

    /// Whether the provider runs command texts at all.
    static bool ServidoPor(const QString &pStProveedor);

    TClase Clase() const { return m_clase; }
    const QList<TCondicion> &Condiciones() const { return m_condiciones; }

    /// The server's statement for `pSesion`, its values put in `pParams`: the
    /// session's company first, then the client's conditions, so that a condition
    /// on another company finds nothing.
    QString Sentencia(const TSesionServidor &pSesion, rtl::TParams &pParams) const;

private:
    TClase m_clase = TClase::Seleccion;
    QList<TCondicion> m_condiciones;
};
