#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace bench {

/// The timed runs of one figure.
struct TSerie
{
    std::vector<double> Valores;

    bool Vacia() const { return Valores.empty(); }
    /// The middle value; for an even count, the mean of the two middle ones. Not for an empty series.
    double Mediana() const;
    double Minimo() const;
    double Maximo() const;
};

/// A target: a limit at some sizes; a size it does not name has none.
struct TMeta
{
    std::map<qint64, double> Limite;
    bool Estricta = false; // under the limit, not at it
    QString Texto;         // for the table: every limit with its sizes

    std::optional<double> En(qint64 pInTamano) const;
    /// Only for a size En() names.
    bool Cumple(qint64 pInTamano, double pValor) const;
};

/// "median (mín minimum)", seconds to the millisecond; "—" for an empty series.
QString Segundos(const TSerie &pSerie);
/// Segundos() and ", máx maximum".
QString SegundosConMaximo(const TSerie &pSerie);
/// 1.234.567
QString Miles(qint64 n);
/// 100k, 1M, 4M, 250k, 1234.
QString NombreTamano(qint64 n);

/// What a run says: each figure as a line when it is measured, and at the end the same figures as a
/// Markdown table, a row per figure and a column per size. Keeps whether a target was missed and
/// whether a run failed, which make the exit status.
class TInforme
{
public:
    /// With a target at this size, pBoCumple says whether it is met (more than the value may count).
    void Figura(qint64 pInTamano, const QString &pStFigura, const QString &pStValor, const TMeta *pMeta = nullptr, bool pBoCumple = true);
    /// A figure whose runs failed: it gets no value, and the exit status says a run failed.
    void Falla(qint64 pInTamano, const QString &pStFigura, const QString &pStPorque);
    /// A failure outside any figure (a size that could not be prepared).
    void Fallo() { m_fallo = true; }

    /// 0 every run worked and every target is met, 1 some target is not met, 2 a run failed.
    int Estado() const { return m_fallo ? 2 : m_incumplidas ? 1 : 0; }
    QString Markdown(const std::vector<qint64> &pTamanos) const;

private:
    struct TFila
    {
        QString Figura;
        QString Meta;
        std::map<qint64, QString> PorTamano;
    };
    TFila &fila(const QString &pStFigura, const TMeta *pMeta);

    std::vector<TFila> m_filas;
    bool m_incumplidas = false;
    bool m_fallo = false;
};

} // namespace bench
