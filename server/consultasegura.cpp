/*
 * Cuts the closing ORDER BY from a statement without parsing its SQL. The text first becomes a
 * flat list of words, symbols and literals, without spaces or comments, where each token remembers
 * its place in the original. That list is then walked once, counting parentheses, so that only
 * keywords outside them matter. The answer is the text received or a prefix of it, so nothing is
 * rewritten.
 */
#include "server/consultasegura.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

#include <QList>
#include <QRegularExpression>

namespace {

struct TToken
{
    enum class Tipo { Palabra, Simbolo, Literal };
    Tipo tipo;
    QString texto; // upper case for words
    qsizetype inicio;
};

[[noreturn]] void rechazar(const QString &pStMotivo)
{
    throw rtl::EDatabaseError(pStMotivo);
}

bool esDePalabra(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Takes the index of the opening quote and returns the one just past the closing quote. A doubled
// quote does not close: in 'a''b' starting at 0, the pair at 2 and 3 is skipped and the result is
// 6.
qsizetype finDeComillas(const QString &s, qsizetype i, QChar cierre, bool barraEscapa, const QString &que)
{
    for (qsizetype k = i + 1; k < s.size(); ++k) {
        if (barraEscapa && s.at(k) == u'\\') {
            ++k;
            continue;
        }
        if (s.at(k) == cierre) {
            if (cierre != u']' && k + 1 < s.size() && s.at(k + 1) == cierre) {
                ++k;
                continue;
            }
            return k + 1;
        }
    }
    rechazar(rtl::T("%1 sin cerrar (empieza en la posición %2)").arg(que).arg(i + 1));
}

QList<TToken> tokens(const QString &s)
{
    // \G ties the match to the offset given, so a tag further on is not taken for one starting
    // here.
    static const QRegularExpression dolar(QStringLiteral("\\G\\$([A-Za-z_][A-Za-z0-9_]*)?\\$"));
    QList<TToken> r;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            const qsizetype f = s.indexOf(u'\n', i);
            i = f < 0 ? n : f + 1;
        } else if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            const qsizetype f = s.indexOf(QStringLiteral("*/"), i + 2);
            if (f < 0)
                rechazar(rtl::T("comentario sin cerrar (empieza en la posición %1)").arg(i + 1));
            i = f + 2;
        } else if (c == u'\'') {
            // Backslashes escape only when the E touches the quote: E 'x', with a space between,
            // reads as a plain literal.
            const bool barra = !r.isEmpty() && r.last().tipo == TToken::Tipo::Palabra && r.last().texto == u"E" &&
                               r.last().inicio + 1 == i;
            const qsizetype f = finDeComillas(s, i, u'\'', barra, rtl::T("texto entre comillas"));
            r.push_back({TToken::Tipo::Literal, QString(), i});
            i = f;
        } else if (c == u'"' || c == u'`' || c == u'[') {
            const QChar cierre = c == u'[' ? QChar(u']') : c;
            const qsizetype f = finDeComillas(s, i, cierre, false, rtl::T("nombre entre comillas"));
            // The quotes stay in the text, so a column named "ORDER" does not equal the keyword.
            r.push_back({TToken::Tipo::Palabra, s.mid(i, f - i), i});
            i = f;
        } else if (c == u'$' && dolar.match(s, i).hasMatch()) {
            const QString marca = dolar.match(s, i).captured(0);
            const qsizetype f = s.indexOf(marca, i + marca.size());
            if (f < 0)
                rechazar(rtl::T("texto entre %1 sin cerrar (empieza en la posición %2)").arg(marca).arg(i + 1));
            r.push_back({TToken::Tipo::Literal, QString(), i});
            i = f + marca.size();
        } else if (esDePalabra(c)) {
            qsizetype f = i;
            while (f < n && esDePalabra(s.at(f)))
                ++f;
            r.push_back({TToken::Tipo::Palabra, s.mid(i, f - i).toUpper(), i});
            i = f;
        } else {
            r.push_back({TToken::Tipo::Simbolo, QString(c), i});
            ++i;
        }
    }
    return r;
}

bool esPalabra(const QList<TToken> &t, qsizetype i, const char16_t *palabra)
{
    return i < t.size() && t[i].tipo == TToken::Tipo::Palabra && t[i].texto == QStringView(palabra);
}

} // namespace

QString TConsultaSegura::SinOrdenFinal(const QString &pStSentencia)
{
    QList<TToken> t;
    try {
        t = tokens(pStSentencia);
    } catch (const rtl::EDatabaseError &) {
        return pStSentencia; // the engine reports what is wrong with it
    }
    qsizetype orden = -1;
    int nivel = 0;
    for (qsizetype k = 0; k < t.size(); ++k) {
        if (t[k].tipo == TToken::Tipo::Simbolo) {
            if (t[k].texto == u"(")
                ++nivel;
            else if (t[k].texto == u")")
                --nivel;
        } else if (nivel == 0 && esPalabra(t, k, u"ORDER") && esPalabra(t, k + 1, u"BY")) {
            // A later ORDER BY at this level replaces an earlier one; those inside parentheses, as
            // in OVER (ORDER BY a), are passed over.
            orden = k;
        } else if (nivel == 0 && (esPalabra(t, k, u"TOP") ||
                                  (orden >= 0 && (esPalabra(t, k, u"LIMIT") || esPalabra(t, k, u"OFFSET") ||
                                                  esPalabra(t, k, u"FETCH") || esPalabra(t, k, u"FOR"))))) {
            return pStSentencia;
        }
    }
    // In SELECT a FROM t ORDER BY a, the ORDER token starts at 16, so the first 16 characters are
    // kept, with the space before it.
    return orden < 0 ? pStSentencia : pStSentencia.left(t[orden].inicio);
}
