#pragma once

#include "generator/dtmnmpncor.h"
#include "generator/planocontable.h"

#include <QList>
#include <QString>
#include <QStringList>

/// A grouped line of the preview: the record the file run reads and the amounts its line carries.
struct TLineaVistaPrevia
{
    TRegistroAgrupado Registro;
    TImportesPlano Importes;
};

/// The movements of the selection that make one grouped line up.
struct TMovimientosLinea
{
    QStringList Columnas;     ///< the columns of NM_NCMOV, in its order
    QList<QStringList> Filas; ///< one per movement, the fields as text
    double Suma = 0;          ///< the sum of their VAL_TRAN
};

/// The preview of the flat file: its grouped lines, their totals and the balance check, and
/// for each line the movements of the selection it groups.
class TModeloVistaPrevia
{
public:
    /// The columns of a line, as the preview shows them.
    enum TColumna { Cuenta, Naturaleza, Tercero, CentroCosto, Documento, Tipo, Observacion, Debito, Credito, NumeroColumnas };
    static QString Titulo(int pInColumna);
    /// The text of a column of line pInLinea.
    QString Texto(qsizetype pInLinea, int pInColumna) const;

    void Limpiar();
    void Agregar(const TRegistroAgrupado &pRegistro, const TImportesPlano &pImportes);
    /// The run's totals and failures, after the last line.
    void Terminar(const TResumenCorrida &pResumen, const QList<TErrorRegistro> &pErrores);

    qsizetype Lineas() const { return m_lineas.size(); }
    const TLineaVistaPrevia &Linea(qsizetype i) const { return m_lineas.at(i); }
    qint64 Debitos() const { return m_resumen.Debitos; }
    qint64 Creditos() const { return m_resumen.Creditos; }
    bool Cuadra() const { return m_resumen.Debitos == m_resumen.Creditos; }
    bool Detenida() const { return m_resumen.Detenida; }
    const QList<TErrorRegistro> &Errores() const { return m_errores; }
    /// "Total débitos: … Total créditos: …" and whether they balance.
    QString TextoTotales() const;

    /// The movements of pGen's open selection with the grouping key of line pInLinea, read
    /// through the server (TDtmNmPncor::AbrirDesglose); the selection's current record stays.
    TMovimientosLinea Movimientos(qsizetype pInLinea, TDtmNmPncor &pGen) const;

private:
    QList<TLineaVistaPrevia> m_lineas;
    TResumenCorrida m_resumen;
    QList<TErrorRegistro> m_errores;
};
