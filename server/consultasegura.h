#pragma once

#include <QString>

/// Checks that a client's command text is one read-only query before a
/// provider runs it. Quotes ('...', E'...', "...", [...], `...`, $tag$...$tag$)
/// and comments (--, /* */) are skipped, so keywords and ';' inside them do not
/// count.
class TConsultaSegura
{
public:
    /// The statement without its one trailing ';' (and what follows it, blanks
    /// and comments only). Accepted: a first keyword SELECT, or WITH whose
    /// expressions are queries and whose main statement is SELECT; leading "("
    /// allowed. Refused as well: a text that names a table of TAcceso::Tablas()
    /// anywhere (quotes and comments included), calls a PostgreSQL function that
    /// runs a query given as text, or writes U&"..." escapes. Raises
    /// rtl::EDatabaseError with a Spanish message saying why anything is refused.
    static QString Verificar(const QString &pStSentencia);

    /// The statement without the ORDER BY that ends it at its outer level (and
    /// what follows it); unchanged when there is none, or when the rows it gives
    /// depend on the order: TOP in the outer query, or LIMIT, OFFSET, FETCH or
    /// FOR after the ORDER BY.
    static QString SinOrdenFinal(const QString &pStSentencia);
};
