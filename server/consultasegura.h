#pragma once

#include <QString>

/// Reading of a statement's text that skips quotes ('...', E'...', "...", [...],
/// `...`, $tag$...$tag$) and comments (--, /* */), so that keywords inside them
/// do not count.
class TConsultaSegura
{
public:
    /// The statement without the ORDER BY that ends it at its outer level (and
    /// what follows it); unchanged when there is none, or when the rows it gives
    /// depend on the order: TOP in the outer query, or LIMIT, OFFSET, FETCH or
    /// FOR after the ORDER BY.
    static QString SinOrdenFinal(const QString &pStSentencia);
};
