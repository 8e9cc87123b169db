/*
 * Rewrites SQL with named parameters into SQL with "?" markers in a single pass. Quoted text and
 * comments are copied whole, so colons inside them are never examined. For "A = :X OR B = :x" the
 * text becomes "A = ? OR B = ?", Occurrences holds X and x, and Names holds X.
 */
#include "platform/data/paramscanner.h"

namespace rtl {

namespace {
bool iniciaNombre(QChar c) { return c.isLetter() || c == u'_'; }
bool sigueNombre(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
} // namespace

TParsedSql TParamScanner::Scan(const QString &sql)
{
    TParsedSql r;
    r.Text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Copies up to and including the first `cierre` found from `desde`, or to the end.
    auto copiarHasta = [&](qsizetype desde, QStringView cierre) {
        const qsizetype fin = sql.indexOf(cierre, desde);
        // An unclosed quote or comment runs to the end of the statement.
        const qsizetype hasta = fin < 0 ? n : fin + cierre.size();
        r.Text += QStringView(sql).mid(i, hasta - i);
        i = hasta;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar sig = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == u'\'') {
            copiarHasta(i + 1, u"'"); // '' is a closing quote followed by an opening one
        } else if (c == u'"') {
            copiarHasta(i + 1, u"\"");
        } else if (c == u'-' && sig == u'-') {
            copiarHasta(i + 2, u"\n");
        } else if (c == u'/' && sig == u'*') {
            copiarHasta(i + 2, u"*/");
        } else if (c == u':' && sig == u':') {
            // Both colons are consumed together; otherwise the second one in "x::date" would start
            // a parameter named date.
            r.Text += u"::";
            i += 2;
        } else if (c == u':' && iniciaNombre(sig)) {
            qsizetype fin = i + 2;
            while (fin < n && sigueNombre(sql.at(fin)))
                ++fin;
            const QString nombre = sql.mid(i + 1, fin - i - 1);
            r.Occurrences << nombre;
            if (!r.Names.contains(nombre, Qt::CaseInsensitive))
                r.Names << nombre;
            r.Text += u'?';
            i = fin;
        } else {
            r.Text += c;
            ++i;
        }
    }
    return r;
}

} // namespace rtl
