/*
 * Turns filter text into a list of conditions and evaluates single comparisons. Parse drives a
 * small reader that moves one position through the text, taking field, operator and value in turn,
 * with AND between conditions. Each reading step skips leading blanks itself and raises
 * EDatabaseError at the current position when the expected piece is absent. Compare is independent
 * of the reader and works on values already obtained.
 */
#include "platform/data/filterexpression.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

namespace rtl {

namespace {

// Reads the filter from left to right. It keeps a reference to the text, not a copy, so the text
// must outlive the reader. m_i is the next unread character and stays between 0 and the text size.
class Lector
{
public:
    explicit Lector(const QString &texto) : m_t(texto) {}

    bool fin()
    {
        saltarBlancos();
        return m_i >= m_t.size();
    }

    [[noreturn]] void error(const QString &esperado) const
    {
        // The position is shown from 1. The last two texts are filled in by one arg call, so a
        // "%3" inside the expected text is not taken for a marker.
        throw EDatabaseError(T("Expresión de filtro no válida en la posición %1: se esperaba %2 (\"%3\")")
                                 .arg(m_i + 1)
                                 .arg(esperado, m_t));
    }

    QString nombre()
    {
        saltarBlancos();
        const qsizetype ini = m_i;
        // A digit may follow but not start a name: "F1" is read whole, while "1F" leaves m_i
        // unmoved and raises the error below.
        if (m_i < m_t.size() && (m_t.at(m_i).isLetter() || m_t.at(m_i) == u'_'))
            while (m_i < m_t.size() && (m_t.at(m_i).isLetterOrNumber() || m_t.at(m_i) == u'_'))
                ++m_i;
        if (m_i == ini)
            error(T("un nombre de campo"));
        return m_t.mid(ini, m_i - ini);
    }

    TCompareOp operador()
    {
        saltarBlancos();
        const QStringView resto = QStringView(m_t).mid(m_i);
        struct Op
        {
            const char16_t *texto;
            TCompareOp op;
        };
        // Two-character operators come before their one-character prefixes. If "<" were tried
        // first, "<=5" would give Less and leave "=5" to be read as the value.
        static const Op ops[] = {{u"<>", TCompareOp::NotEqual}, {u"<=", TCompareOp::LessEqual},
                                 {u">=", TCompareOp::GreaterEqual}, {u"=", TCompareOp::Equal},
                                 {u"<", TCompareOp::Less}, {u">", TCompareOp::Greater}};
        for (const Op &o : ops) {
            const QStringView t(o.texto);
            if (resto.startsWith(t)) {
                m_i += t.size();
                return o.op;
            }
        }
        error(T("un operador de comparación (= <> < <= > >=)"));
    }

    Variant valor()
    {
        saltarBlancos();
        if (m_i >= m_t.size())
            error(T("un valor"));
        const QChar c = m_t.at(m_i);
        if (c == u'\'')
            return texto();
        if (c.isDigit() || c == u'-' || c == u'+' || c == u'.')
            return numero();
        if (c.isLetter()) {
            const qsizetype ini = m_i;
            // The whole word is read before comparing, so "TRUE1" is not taken for TRUE.
            const QString palabra = nombre().toUpper();
            if (palabra == u"TRUE")
                return true;
            if (palabra == u"FALSE")
                return false;
            // Goes back to the start of the word so that the error position points at it, not past
            // it.
            m_i = ini;
        }
        error(T("un texto entre comillas simples, un número, TRUE o FALSE"));
    }

    void palabraAnd()
    {
        saltarBlancos();
        const qsizetype ini = m_i;
        // Reading a whole name keeps AND from matching a longer word: in "A=1 ANDB=2" the word is
        // "ANDB", and the error names position 5.
        if (m_i < m_t.size() && m_t.at(m_i).isLetter() && nombre().toUpper() == u"AND")
            return;
        m_i = ini;
        error(T("AND o el final de la expresión"));
    }

private:
    void saltarBlancos()
    {
        while (m_i < m_t.size() && m_t.at(m_i).isSpace())
            ++m_i;
    }

    Variant texto()
    {
        QString r;
        const qsizetype ini = m_i;
        ++m_i;
        while (true) {
            if (m_i >= m_t.size()) {
                // An unclosed text is reported at its opening quote rather than at the end of the
                // filter.
                m_i = ini;
                error(T("el cierre de la comilla simple"));
            }
            const QChar c = m_t.at(m_i++);
            if (c == u'\'') {
                // Two quotes in a row stand for one and the text goes on: 'O''Neil' yields O'Neil.
                // A lone quote ends it.
                if (m_i < m_t.size() && m_t.at(m_i) == u'\'') {
                    r += u'\'';
                    ++m_i;
                    continue;
                }
                return r;
            }
            r += c;
        }
    }

    Variant numero()
    {
        const qsizetype ini = m_i;
        if (m_t.at(m_i) == u'-' || m_t.at(m_i) == u'+')
            ++m_i;
        // After the leading sign, a sign is accepted just behind an exponent letter: "1e-3" is
        // taken whole, while "5-3" stops after the 5. Malformed runs such as "1.2.3" are collected
        // here and rejected by the conversions below.
        while (m_i < m_t.size() && (m_t.at(m_i).isDigit() || m_t.at(m_i) == u'.' || m_t.at(m_i) == u'e' ||
                                    m_t.at(m_i) == u'E' ||
                                    ((m_t.at(m_i) == u'-' || m_t.at(m_i) == u'+') &&
                                     (m_t.at(m_i - 1) == u'e' || m_t.at(m_i - 1) == u'E'))))
            ++m_i;
        const QString s = m_t.mid(ini, m_i - ini);
        bool ok = false;
        // The integer is tried first so that whole numbers stay exact; "12" becomes an Int64 and
        // "12.5" a double. An integer too large for 64 bits also falls through to double.
        const qint64 entero = s.toLongLong(&ok);
        if (ok)
            return entero;
        const double real = s.toDouble(&ok);
        if (ok)
            return real;
        m_i = ini;
        error(T("un número"));
    }

    const QString &m_t;
    qsizetype m_i = 0;
};

} // namespace

TFilterExpression TFilterExpression::Parse(const QString &text)
{
    TFilterExpression r;
    Lector l(text);
    if (l.fin())
        return r;
    // A condition must follow each AND, so "A=1 AND" fails in nombre at position 8 instead of
    // ending quietly.
    while (true) {
        TFilterCondition c;
        c.Field = l.nombre();
        c.Op = l.operador();
        c.Value = l.valor();
        r.m_conditions << c;
        if (l.fin())
            return r;
        l.palabraAnd();
    }
}

bool TFilterExpression::Compare(const Variant &fieldValue, TCompareOp op, const Variant &literal)
{
    if (fieldValue.isClear() || literal.isClear())
        return false;
    const std::partial_ordering o = VarCompare(fieldValue, literal);
    // Needed above all for NotEqual: an unordered result also satisfies o != 0, so without this
    // test incomparable values would pass "<>".
    if (o == std::partial_ordering::unordered)
        return false;
    switch (op) {
    case TCompareOp::Equal: return o == 0;
    case TCompareOp::NotEqual: return o != 0;
    case TCompareOp::Less: return o < 0;
    case TCompareOp::LessEqual: return o <= 0;
    case TCompareOp::Greater: return o > 0;
    case TCompareOp::GreaterEqual: return o >= 0;
    }
    return false;
}

} // namespace rtl
