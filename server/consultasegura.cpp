#include "server/consultasegura.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "server/acceso/acceso.h"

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
            const bool barra = !r.isEmpty() && r.last().tipo == TToken::Tipo::Palabra && r.last().texto == u"E" &&
                               r.last().inicio + 1 == i;
            const qsizetype f = finDeComillas(s, i, u'\'', barra, rtl::T("texto entre comillas"));
            r.push_back({TToken::Tipo::Literal, QString(), i});
            i = f;
        } else if (c == u'"' || c == u'`' || c == u'[') {
            const QChar cierre = c == u'[' ? QChar(u']') : c;
            const qsizetype f = finDeComillas(s, i, cierre, false, rtl::T("nombre entre comillas"));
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

QString motivo(const QString &pStPalabra)
{
    static const QStringList datos = {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                                      QStringLiteral("MERGE"),  QStringLiteral("REPLACE"), QStringLiteral("UPSERT")};
    static const QStringList estructura = {QStringLiteral("CREATE"), QStringLiteral("DROP"),   QStringLiteral("ALTER"),
                                           QStringLiteral("TRUNCATE"), QStringLiteral("RENAME"), QStringLiteral("COMMENT"),
                                           QStringLiteral("GRANT"),  QStringLiteral("REVOKE"), QStringLiteral("REINDEX")};
    if (datos.contains(pStPalabra))
        return rtl::T("modifica datos");
    if (estructura.contains(pStPalabra))
        return rtl::T("cambia la estructura de la base de datos");
    return rtl::T("no es una consulta (PRAGMA, ATTACH, SET, transacciones y órdenes semejantes cambian la conexión o la base de datos)");
}

[[noreturn]] void noEsConsulta(const QString &pStPalabra)
{
    rechazar(rtl::T("solo se admite una consulta SELECT (o WITH ... SELECT); la sentencia empieza por %1, que %2")
                 .arg(pStPalabra, motivo(pStPalabra)));
}

// Index of the first token after the leading "(" from `i`.
qsizetype saltarParentesis(const QList<TToken> &t, qsizetype i)
{
    while (i < t.size() && t[i].tipo == TToken::Tipo::Simbolo && t[i].texto == u"(")
        ++i;
    return i;
}

// Index just after the parenthesis that opens at `i`.
qsizetype cierreDe(const QList<TToken> &t, qsizetype i)
{
    int nivel = 0;
    for (qsizetype k = i; k < t.size(); ++k) {
        if (t[k].tipo != TToken::Tipo::Simbolo)
            continue;
        if (t[k].texto == u"(")
            ++nivel;
        else if (t[k].texto == u")" && --nivel == 0)
            return k + 1;
    }
    rechazar(rtl::T("paréntesis sin cerrar"));
}

bool esPalabra(const QList<TToken> &t, qsizetype i, const char16_t *palabra)
{
    return i < t.size() && t[i].tipo == TToken::Tipo::Palabra && t[i].texto == QStringView(palabra);
}

void verificarConsulta(const QList<TToken> &t, qsizetype i, qsizetype fin);

// WITH name [(columns)] AS [NOT] [MATERIALIZED] (query) [, ...] main statement.
void verificarWith(const QList<TToken> &t, qsizetype i, qsizetype fin)
{
    ++i;
    if (esPalabra(t, i, u"RECURSIVE"))
        ++i;
    while (true) {
        if (i >= fin || t[i].tipo != TToken::Tipo::Palabra)
            rechazar(rtl::T("falta el nombre de una expresión de la cláusula WITH"));
        ++i;
        if (i < fin && t[i].tipo == TToken::Tipo::Simbolo && t[i].texto == u"(")
            i = cierreDe(t, i);
        if (!esPalabra(t, i, u"AS"))
            rechazar(rtl::T("falta AS en la cláusula WITH"));
        ++i;
        if (esPalabra(t, i, u"NOT"))
            ++i;
        if (esPalabra(t, i, u"MATERIALIZED"))
            ++i;
        if (i >= fin || t[i].texto != u"(" || t[i].tipo != TToken::Tipo::Simbolo)
            rechazar(rtl::T("falta la consulta entre paréntesis de la cláusula WITH"));
        const qsizetype cierre = cierreDe(t, i);
        const qsizetype cuerpo = saltarParentesis(t, i + 1);
        if (esPalabra(t, cuerpo, u"VALUES")) {
            // a list of values reads nothing and writes nothing
        } else if (cuerpo < cierre - 1 && t[cuerpo].tipo == TToken::Tipo::Palabra) {
            verificarConsulta(t, cuerpo, cierre - 1);
        } else {
            rechazar(rtl::T("la cláusula WITH tiene una expresión vacía"));
        }
        i = cierre;
        if (i < fin && t[i].tipo == TToken::Tipo::Simbolo && t[i].texto == u",") {
            ++i;
            continue;
        }
        break;
    }
    i = saltarParentesis(t, i);
    if (i >= fin)
        rechazar(rtl::T("a la cláusula WITH le falta la consulta SELECT"));
    if (!esPalabra(t, i, u"SELECT")) {
        if (t[i].tipo == TToken::Tipo::Palabra)
            rechazar(rtl::T("solo se admite una consulta SELECT después de WITH; sigue %1, que %2")
                         .arg(t[i].texto, motivo(t[i].texto)));
        rechazar(rtl::T("solo se admite una consulta SELECT después de WITH"));
    }
}

void verificarConsulta(const QList<TToken> &t, qsizetype i, qsizetype fin)
{
    if (esPalabra(t, i, u"SELECT"))
        return;
    if (esPalabra(t, i, u"WITH"))
        return verificarWith(t, i, fin);
    if (i < fin && t[i].tipo == TToken::Tipo::Palabra)
        noEsConsulta(t[i].texto);
    rechazar(rtl::T("solo se admite una consulta SELECT (o WITH ... SELECT)"));
}

// Looked for in the whole text, quotes and comments included: a name inside
// quotes is still a name, and SQLite has no other way to spell one.
void verificarReservado(const QString &pStSentencia)
{
    static const QList<std::pair<QString, QRegularExpression>> tablas = [] {
        QList<std::pair<QString, QRegularExpression>> r;
        for (const QString &t : TAcceso::Tablas())
            r.append({t, QRegularExpression(QStringLiteral("(?<![\\w$])%1(?![\\w$])").arg(t),
                                            QRegularExpression::CaseInsensitiveOption)});
        return r;
    }();
    for (const auto &[tabla, patron] : tablas) {
        if (pStSentencia.contains(patron))
            rechazar(rtl::T("la consulta nombra %1, una tabla de los usuarios y sesiones del servidor, que ninguna "
                            "consulta puede leer")
                         .arg(tabla));
    }
    // PostgreSQL functions that run a query given as text, or dump whole tables
    // and schemas, would read those tables without naming them; U&"..." spells
    // a name with escapes.
    static const QRegularExpression ejecutaTexto(
        QStringLiteral("(?<![\\w$])(\\w*_to_xml\\w*|ts_stat|ts_rewrite|dblink\\w*)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression escapeUnicode(QStringLiteral("(?<![\\w$])U&[\"']"),
                                                  QRegularExpression::CaseInsensitiveOption);
    if (const auto m = ejecutaTexto.match(pStSentencia); m.hasMatch())
        rechazar(rtl::T("la consulta llama a %1, que ejecuta o vuelca otras consultas; no se admite").arg(m.captured(1)));
    if (pStSentencia.contains(escapeUnicode))
        rechazar(rtl::T("la consulta escribe un nombre o un texto con escapes Unicode (U&), que no se admiten"));
}

} // namespace

QString TConsultaSegura::Verificar(const QString &pStSentencia)
{
    const QList<TToken> t = tokens(pStSentencia);
    if (t.isEmpty())
        rechazar(rtl::T("no hay ninguna sentencia"));
    qsizetype fin = t.size();
    QString sentencia = pStSentencia;
    for (qsizetype k = 0; k < t.size(); ++k) {
        if (t[k].tipo != TToken::Tipo::Simbolo || t[k].texto != u";")
            continue;
        if (k + 1 < t.size())
            rechazar(rtl::T("solo se admite una sentencia; después del ';' de la posición %1 sigue otra")
                         .arg(t[k].inicio + 1));
        fin = k;
        sentencia = pStSentencia.left(t[k].inicio);
    }
    if (fin == 0)
        rechazar(rtl::T("no hay ninguna sentencia antes del ';'"));
    verificarConsulta(t, saltarParentesis(t, 0), fin);
    verificarReservado(pStSentencia);
    return sentencia;
}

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
            orden = k;
        } else if (nivel == 0 && (esPalabra(t, k, u"TOP") ||
                                  (orden >= 0 && (esPalabra(t, k, u"LIMIT") || esPalabra(t, k, u"OFFSET") ||
                                                  esPalabra(t, k, u"FETCH") || esPalabra(t, k, u"FOR"))))) {
            return pStSentencia;
        }
    }
    return orden < 0 ? pStSentencia : pStSentencia.left(t[orden].inicio);
}
