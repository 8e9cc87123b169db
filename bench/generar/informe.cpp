/*
 * Turns timed runs into report text and into the flags behind the exit status. The free functions
 * format a series or a number. Figura() and Falla() print their line at once and store the result
 * in m_filas through fila(), and Markdown() later reads those rows, so it shows just what was
 * recorded before the call. The two flags are set and not cleared here, so a later good figure
 * does not undo an earlier miss.
 */
#include "informe.h"

#include <algorithm>
#include <cstdio>

namespace bench {

double TSerie::Mediana() const
{
    // Sorts a copy, so Valores keeps the order of the runs: 3, 1, 2, 10 gives (2 + 3) / 2 = 2.5.
    std::vector<double> v = Valores;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double TSerie::Minimo() const { return *std::min_element(Valores.begin(), Valores.end()); }

double TSerie::Maximo() const { return *std::max_element(Valores.begin(), Valores.end()); }

std::optional<double> TMeta::En(qint64 pInTamano) const
{
    const auto it = Limite.find(pInTamano);
    return it == Limite.end() ? std::nullopt : std::optional<double>(it->second);
}

bool TMeta::Cumple(qint64 pInTamano, double pValor) const
{
    // Dereferences the optional unchecked, so the size must have a limit; Figura() asks En()
    // before it prints one.
    const double l = *En(pInTamano);
    return Estricta ? pValor < l : pValor <= l;
}

QString Segundos(const TSerie &pSerie)
{
    if (pSerie.Vacia())
        return QStringLiteral("—");
    return QStringLiteral("%1 (mín %2)").arg(pSerie.Mediana(), 0, 'f', 3).arg(pSerie.Minimo(), 0, 'f', 3);
}

QString SegundosConMaximo(const TSerie &pSerie)
{
    if (pSerie.Vacia())
        return Segundos(pSerie);
    return QStringLiteral("%1, máx %2").arg(Segundos(pSerie)).arg(pSerie.Maximo(), 0, 'f', 3);
}

QString Miles(qint64 n)
{
    QString s = QString::number(n);
    // Goes from right to left so that an insertion does not shift the positions still to visit:
    // 1234567 becomes 1234.567 (i = 4), then 1.234.567 (i = 1).
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, u'.');
    return s;
}

QString NombreTamano(qint64 n)
{
    // Only exact multiples are shortened, so no digits are lost: 1500000 gives 1500k.
    if (n % 1000000 == 0)
        return QStringLiteral("%1M").arg(n / 1000000);
    if (n % 1000 == 0)
        return QStringLiteral("%1k").arg(n / 1000);
    return QString::number(n);
}

namespace {

// 1.10, 0.45, 50: as a target is written.
QString limite(double v)
{
    const QString t = QString::number(v, 'f', 2);
    return t.endsWith(QStringLiteral(".00")) ? t.chopped(3) : t;
}

} // namespace

void TInforme::Figura(qint64 pInTamano, const QString &pStFigura, const QString &pStValor, const TMeta *pMeta, bool pBoCumple)
{
    QString celda = pStValor;
    QString linea = QStringLiteral("%1: %2").arg(pStFigura, pStValor);
    // Without a limit at this size pBoCumple is ignored and no verdict is written, though fila()
    // still records the target's text for the row.
    if (pMeta && pMeta->En(pInTamano)) {
        if (!pBoCumple)
            m_incumplidas = true;
        const QString veredicto = pBoCumple ? QStringLiteral("CUMPLE") : QStringLiteral("NO CUMPLE");
        celda += u' ' + veredicto;
        linea += QStringLiteral("  (meta %1 %2) %3")
                     .arg(pMeta->Estricta ? QStringLiteral("<") : QStringLiteral("≤"), limite(*pMeta->En(pInTamano)), veredicto);
    }
    std::printf("%s\n", qPrintable(linea));
    fila(pStFigura, pMeta).PorTamano[pInTamano] = celda;
}

void TInforme::Falla(qint64 pInTamano, const QString &pStFigura, const QString &pStPorque)
{
    m_fallo = true;
    std::printf("%s: FALLA, sin resultado: %s\n", qPrintable(pStFigura), qPrintable(pStPorque));
    // The null target leaves alone a target text that an earlier Figura() stored in this row.
    fila(pStFigura, nullptr).PorTamano[pInTamano] = QStringLiteral("FALLA");
}

QString TInforme::Markdown(const std::vector<qint64> &pTamanos) const
{
    QString t = QStringLiteral("| Figura |");
    QString raya = QStringLiteral("|---|");
    for (qint64 n : pTamanos) {
        t += QStringLiteral(" %1 |").arg(NombreTamano(n));
        raya += QStringLiteral("---|");
    }
    t += QStringLiteral(" Meta |\n") + raya + QStringLiteral("---|\n");
    for (const TFila &f : m_filas) {
        t += QStringLiteral("| %1 |").arg(f.Figura);
        for (qint64 n : pTamanos) {
            const auto it = f.PorTamano.find(n);
            t += QStringLiteral(" %1 |").arg(it == f.PorTamano.end() ? QStringLiteral("—") : it->second);
        }
        t += QStringLiteral(" %1 |\n").arg(f.Meta.isEmpty() ? QStringLiteral("—") : f.Meta);
    }
    return t;
}

TInforme::TFila &TInforme::fila(const QString &pStFigura, const TMeta *pMeta)
{
    // The name is the row's key, so the same figure at another size must come with identical text
    // to share the row.
    auto it = std::find_if(m_filas.begin(), m_filas.end(), [&](const TFila &f) { return f.Figura == pStFigura; });
    if (it == m_filas.end()) {
        m_filas.push_back({pStFigura, QString(), {}});
        // push_back may move the rows, so the iterator is taken again; the returned reference
        // likewise lasts only until another row is added.
        it = m_filas.end() - 1;
    }
    if (pMeta)
        it->Meta = pMeta->Texto;
    return *it;
}

} // namespace bench
