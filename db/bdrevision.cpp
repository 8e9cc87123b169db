#include "db/bdrevision.h"

#include "db/bdconexionsqlite.h"
#include "db/bdesquema.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace {

using rtl::T;
using TClase = TBdHallazgo::TClase;

// SQLite matches table and column names without regard to case, so each hash here has to be filled
// and searched with this form.
QString Clave(const QString &pNombre)
{
    return pNombre.toUpper();
}

// Table and column names come from the file under review and may hold blanks, keywords or quotes.
// Inner quotes are doubled: a"b becomes "a""b".
QString Identificador(const QString &pNombre)
{
    return QLatin1Char('"') + QString(pNombre).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString Literal(const QString &pTexto)
{
    return QLatin1Char('\'') + QString(pTexto).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// ---- The text of CREATE TABLE, read as far as the review needs ----

struct TPieza
{
    QString texto; ///< a word, an identifier without its quotes, a literal with them, or "(...)" whole
    // True only for bare words and numbers. It keeps a quoted column name such as "check" from
    // being read as a keyword.
    bool palabra = false;
};

/// Splits a column or constraint definition into words, identifiers, literals and groups.
QList<TPieza> Piezas(const QString &pTexto)
{
    QList<TPieza> piezas;
    const qsizetype n = pTexto.size();
    qsizetype i = 0;
    // Expects i on the opening quote and leaves it just after the closing one, or at the end of
    // the text if there is none. A doubled quote counts as one character of the value, so "a""b"
    // gives a"b; brackets have no such doubling.
    const auto citado = [&](QChar pCierre) {
        QString valor;
        for (++i; i < n; ++i) {
            if (pTexto[i] == pCierre) {
                if (pCierre != u']' && i + 1 < n && pTexto[i + 1] == pCierre) {
                    valor += pCierre;
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            valor += pTexto[i];
        }
        return valor;
    };
    while (i < n) {
        const QChar c = pTexto[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'\'') {
            // The call only moves i past the literal. The piece is cut from the source text so
            // that it keeps its quotes and cannot be mistaken for an identifier.
            const qsizetype inicio = i;
            citado(u'\'');
            piezas << TPieza{pTexto.mid(inicio, i - inicio)};
        } else if (c == u'"' || c == u'`') {
            piezas << TPieza{citado(c)};
        } else if (c == u'[') {
            piezas << TPieza{citado(u']')};
        } else if (c == u'(') {
            // A group is taken whole up to its matching parenthesis. Quoted stretches are skipped,
            // so a parenthesis inside them does not change the level: CHECK (a <> ')') gives the
            // word CHECK and the group (a <> ')').
            const qsizetype inicio = i;
            int nivel = 0;
            while (i < n) {
                const QChar d = pTexto[i];
                if (d == u'\'' || d == u'"' || d == u'`') {
                    citado(d);
                    continue;
                }
                if (d == u'[') {
                    citado(u']');
                    continue;
                }
                ++i;
                if (d == u'(')
                    ++nivel;
                else if (d == u')' && --nivel == 0)
                    break;
            }
            piezas << TPieza{pTexto.mid(inicio, i - inicio)};
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            const qsizetype inicio = i;
            while (i < n && (pTexto[i].isLetterOrNumber() || pTexto[i] == u'_' || pTexto[i] == u'$'))
                ++i;
            piezas << TPieza{pTexto.mid(inicio, i - inicio), true};
        } else {
            // Other characters become pieces of their own, without the word mark: 1.5 gives 1, a
            // point and 5.
            piezas << TPieza{QString(c)};
            ++i;
        }
    }
    return piezas;
}

/// The definitions between the parentheses of CREATE TABLE, split at their own commas.
QStringList Definiciones(const QString &pSql)
{
    // Level 1 is the inside of the table's own parentheses, and only commas there separate
    // definitions. From CREATE TABLE T (A NUMERIC(10,2), B TEXT) come "A NUMERIC(10,2)" and " B
    // TEXT": the comma in (10,2) is at level 2. Text without parentheses gives an empty list.
    QStringList partes;
    QString actual;
    int nivel = 0;
    QChar comilla;
    for (qsizetype i = 0; i < pSql.size(); ++i) {
        const QChar c = pSql[i];
        // A doubled quote needs no special case here: the first one closes the stretch and the
        // second opens it again at once.
        if (!comilla.isNull()) {
            if (c == comilla)
                comilla = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            comilla = c;
        } else if (c == u'[') {
            comilla = u']';
        } else if (c == u'(') {
            if (++nivel == 1)
                continue;
        } else if (c == u')') {
            // Reading stops at the parenthesis that closes the table, so options after it, such as
            // WITHOUT ROWID, never reach a definition.
            if (--nivel == 0) {
                partes << actual;
                break;
            }
        } else if (c == u',' && nivel == 1) {
            partes << actual;
            actual.clear();
            continue;
        }
        if (nivel >= 1)
            actual += c;
    }
    return partes;
}

/// A CHECK expression in one spelling: no blanks, small letters and no identifier quotes
/// outside its literals, so that the same constraint written by another tool compares equal.
QString Normalizada(const QString &pExpresion)
{
    // ("Estado" IN ('A', 'b')) becomes (estadoin('A','b')). The result serves only for comparing
    // and is no longer valid SQL; findings show the expression as written. A doubled quote inside
    // a literal switches the flag twice and leaves it right.
    QString r;
    bool enLiteral = false;
    for (const QChar c : pExpresion) {
        if (c == u'\'')
            enLiteral = !enLiteral;
        if (enLiteral || c == u'\'')
            r += c;
        else if (!c.isSpace() && c != u'"' && c != u'`' && c != u'[' && c != u']')
            r += c.toLower();
    }
    return r;
}

struct TColumnaDeclarada
{
    QString cotejo;              ///< in capitals; empty when none is declared
    QStringList restricciones;   ///< the "(...)" of every CHECK, as written
};

struct TTablaDeclarada
{
    QHash<QString, TColumnaDeclarada> columnas; ///< by Clave(name)
    // Holds the checks written beside a column as well as those of the table, so a check moved
    // from one place to the other is still found.
    QSet<QString> restricciones;                ///< every CHECK of the table, normalised
};

// Tells a table constraint from a column definition by its first word. The caller asks only for
// unquoted words, since a quoted one is a column name.
bool EsRestriccionDeTabla(const QString &pPalabra)
{
    static const QStringList palabras = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"), QStringLiteral("UNIQUE"),
                                         QStringLiteral("CHECK"), QStringLiteral("FOREIGN")};
    return palabras.contains(pPalabra.toUpper());
}

TTablaDeclarada Declarada(const QString &pSql)
{
    TTablaDeclarada t;
    for (const QString &definicion : Definiciones(pSql)) {
        const QList<TPieza> piezas = Piezas(definicion);
        if (piezas.isEmpty())
            continue;
        const bool deTabla = piezas[0].palabra && EsRestriccionDeTabla(piezas[0].texto);
        TColumnaDeclarada columna;
        // A column definition starts with its name, which is skipped because it could itself read
        // like a keyword. A table constraint may start with CHECK, so there the first piece
        // counts. The bound guarantees that piece i + 1 exists.
        for (qsizetype i = deTabla ? 0 : 1; i + 1 < piezas.size(); ++i) {
            const QString palabra = piezas[i].palabra ? piezas[i].texto.toUpper() : QString();
            if (palabra == u"COLLATE") {
                columna.cotejo = piezas[i + 1].texto.toUpper();
            } else if (palabra == u"CHECK" && piezas[i + 1].texto.startsWith(u'(')) {
                columna.restricciones << piezas[i + 1].texto;
                t.restricciones.insert(Normalizada(piezas[i + 1].texto));
            }
        }
        // For a table constraint the local column is dropped, and its checks remain only in the
        // table's set.
        if (!deTabla)
            t.columnas.insert(Clave(piezas[0].texto), columna);
    }
    return t;
}

// ---- What the database reports of itself ----

struct TColumna
{
    QString nombre;
    QString tipo;
    bool noNula = false;
    int posicionEnClave = 0; ///< 1.. for the columns of the primary key
};

struct TTabla
{
    QString nombre;
    QList<TColumna> columnas;
    TTablaDeclarada declarada;
    // The names are stored through Clave, because they are compared with plain equality.
    QList<QStringList> indices; ///< columns of every index, primary key and unique ones included

    // Returns null when the table has no such column. The pointer refers into this table's list
    // and is good only while that list stays unchanged.
    const TColumna *Columna(const QString &pNombre) const
    {
        for (const TColumna &c : columnas)
            if (Clave(c.nombre) == Clave(pNombre))
                return &c;
        return nullptr;
    }
    // Follows the position within the key, not the order of the columns: with A at position 2 and
    // B at 1 the result is B, A. The first position without a column ends the search, so a table
    // without a key gives an empty list.
    QStringList ClavePrimaria() const
    {
        QStringList clave;
        for (int posicion = 1;; ++posicion) {
            const qsizetype antes = clave.size();
            for (const TColumna &c : columnas)
                if (c.posicionEnClave == posicion)
                    clave << c.nombre;
            if (clave.size() == antes)
                return clave;
        }
    }
};

// Reads the structure of one database through its connection. The description names that database
// in error messages.
class TLector
{
public:
    TLector(QSqlDatabase pBd, QString pStDescripcion) : m_bd(std::move(pBd)), m_descripcion(std::move(pStDescripcion)) {}

    QSqlQuery Consultar(const QString &pSql)
    {
        QSqlQuery q(m_bd);
        // Rows can only be visited once, in order, which is all the callers do.
        q.setForwardOnly(true);
        if (!q.exec(pSql))
            throw rtl::Exception(T("No se pudo revisar %1: %2").arg(m_descripcion, q.lastError().text()));
        return q;
    }

    /// Tables by Clave(name).
    QHash<QString, TTabla> Tablas()
    {
        QHash<QString, TTabla> tablas;
        // This also returns SQLite's internal tables, such as sqlite_sequence. They do no harm,
        // because the comparison looks up only names from the schema.
        QSqlQuery q = Consultar(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table'"));
        while (q.next()) {
            TTabla t;
            t.nombre = q.value(0).toString();
            t.declarada = Declarada(q.value(1).toString());
            tablas.insert(Clave(t.nombre), t);
        }
        for (TTabla &t : tablas) {
            // The name notnull needs quotes because NOTNULL is an operator in SQLite. A pk of 0
            // means that the column is outside the primary key.
            QSqlQuery c = Consultar(
                QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(%1) ORDER BY cid").arg(Literal(t.nombre)));
            while (c.next())
                t.columnas << TColumna{c.value(0).toString(), c.value(1).toString(), c.value(2).toInt() != 0, c.value(3).toInt()};
            QSqlQuery i = Consultar(QStringLiteral("SELECT name FROM pragma_index_list(%1)").arg(Literal(t.nombre)));
            while (i.next()) {
                QStringList columnas;
                QSqlQuery d = Consultar(
                    QStringLiteral("SELECT name FROM pragma_index_info(%1) ORDER BY seqno").arg(Literal(i.value(0).toString())));
                while (d.next())
                    columnas << Clave(d.value(0).toString());
                t.indices << columnas;
            }
        }
        return tablas;
    }

    /// Indexes written in the schema (not those SQLite makes for keys): name and columns, by table.
    QList<std::pair<QString, QStringList>> IndicesDeclarados(const QString &pTabla)
    {
        QList<std::pair<QString, QStringList>> indices;
        // Indexes that SQLite makes for keys have a null sql, which is how they are left out.
        // NOCASE lets the caller's spelling of the table differ from the stored one.
        QSqlQuery q = Consultar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"
                                               " AND tbl_name = %1 COLLATE NOCASE ORDER BY name")
                                    .arg(Literal(pTabla)));
        while (q.next())
            indices.append({q.value(0).toString(), {}});
        for (auto &[nombre, columnas] : indices) {
            QSqlQuery d = Consultar(QStringLiteral("SELECT name FROM pragma_index_info(%1) ORDER BY seqno").arg(Literal(nombre)));
            while (d.next())
                columnas << Clave(d.value(0).toString());
        }
        return indices;
    }

private:
    QSqlDatabase m_bd;
    QString m_descripcion;
};

// Goes by part of the name, so DATE, DATETIME and TIMESTAMP all count. It is asked of the schema's
// type, so a column the file declares otherwise still has its values checked.
bool EsFechaHora(const QString &pTipo)
{
    const QString t = pTipo.toUpper();
    return t.contains(u"TIME") || t.contains(u"DATE");
}

// Makes "numeric(10, 2)" equal to "NUMERIC(10,2)", so that spacing and case are not reported as a
// different type.
QString TipoNormalizado(const QString &pTipo)
{
    QString t = pTipo.toUpper();
    t.remove(QLatin1Char(' '));
    return t;
}

// An empty list gives "()", which Texto recognises as the absence of a key; the two must change
// together.
QString ListaDeColumnas(const QStringList &pColumnas)
{
    return QLatin1Char('(') + pColumnas.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Keeps references to both readers, which must outlive it. Findings accumulate in the object, so a
// second call to Revisar on it would list them twice.
class TRevision
{
public:
    TRevision(TLector &pBase, TLector &pEsquema) : m_base(pBase), m_esquema(pEsquema) {}

    QList<TBdHallazgo> Revisar()
    {
        const QHash<QString, TTabla> esperadas = m_esquema.Tablas();
        const QHash<QString, TTabla> halladas = m_base.Tablas();
        // Goes by the script's order, because a QHash has no fixed one and the findings would
        // otherwise change places between runs.
        for (const QString &nombre : TBdEsquema::Tablas()) {
            const TTabla esperada = esperadas.value(Clave(nombre));
            const auto hallada = halladas.constFind(Clave(nombre));
            if (hallada == halladas.cend()) {
                // A missing table gives this one finding, instead of one more for each of its
                // columns.
                Agregar(TClase::FaltaTabla, esperada.nombre);
                continue;
            }
            Comparar(esperada, *hallada);
            RevisarFechas(esperada, *hallada);
        }
        return m_hallazgos;
    }

private:
    void Agregar(TClase pClase, const QString &pTabla, const QString &pColumna = QString(), const QString &pEncontrado = QString(),
                 const QString &pEsperado = QString(), const QString &pFila = QString())
    {
        // The row comes last among the parameters because few findings have one, but it is the
        // fourth member of the finding. Both orders matter, since the strings would swap without a
        // compile error.
        m_hallazgos << TBdHallazgo{pClase, pTabla, pColumna, pFila, pEncontrado, pEsperado};
    }

    void Comparar(const TTabla &pEsperada, const TTabla &pHallada)
    {
        const QString &tabla = pEsperada.nombre;
        for (const TColumna &esperada : pEsperada.columnas) {
            const TColumna *hallada = pHallada.Columna(esperada.nombre);
            if (!hallada) {
                Agregar(TClase::FaltaColumna, tabla, esperada.nombre);
                continue;
            }
            if (TipoNormalizado(hallada->tipo) != TipoNormalizado(esperada.tipo))
                Agregar(TClase::TipoDistinto, tabla, esperada.nombre, hallada->tipo, esperada.tipo);
            if (hallada->noNula != esperada.noNula) {
                Agregar(TClase::NulosDistintos, tabla, esperada.nombre, hallada->noNula ? QStringLiteral("NOT NULL") : QString(),
                        esperada.noNula ? QStringLiteral("NOT NULL") : QString());
            }
            const TColumnaDeclarada declarada = pEsperada.declarada.columnas.value(Clave(esperada.nombre));
            const QString cotejo = pHallada.declarada.columnas.value(Clave(esperada.nombre)).cotejo;
            // BINARY is SQLite's default collation, so declaring it is the same as declaring none.
            const auto sinBinario = [](const QString &pCotejo) { return pCotejo == u"BINARY" ? QString() : pCotejo; };
            if (sinBinario(cotejo) != sinBinario(declarada.cotejo))
                Agregar(TClase::CotejoDistinto, tabla, esperada.nombre, cotejo, declarada.cotejo);
            for (const QString &restriccion : declarada.restricciones) {
                // Searches the checks of the whole table, not just those of this column. The
                // finding still names the column where the schema puts the check.
                if (!pHallada.declarada.restricciones.contains(Normalizada(restriccion)))
                    Agregar(TClase::FaltaRestriccion, tabla, esperada.nombre, QString(), QStringLiteral("CHECK ") + restriccion);
            }
        }
        QStringList claveEsperada = pEsperada.ClavePrimaria();
        QStringList claveHallada = pHallada.ClavePrimaria();
        // Order counts here: a key (A, B) differs from (B, A). Case does not.
        if (claveHallada.join(u',').toUpper() != claveEsperada.join(u',').toUpper())
            Agregar(TClase::ClaveDistinta, tabla, QString(), ListaDeColumnas(claveHallada), ListaDeColumnas(claveEsperada));
        for (const auto &[nombre, columnas] : m_esquema.IndicesDeclarados(tabla)) {
            bool cubierto = false;
            // An index serves if the expected columns are its first ones, in the same order. For
            // (A, B), an index on (A, B, C) covers it, while (A) or (B, A) does not. Its name is
            // not compared.
            for (const QStringList &indice : pHallada.indices)
                cubierto = cubierto || indice.mid(0, columnas.size()) == columnas;
            if (!cubierto)
                Agregar(TClase::FaltaIndice, tabla, QString(), QString(), ListaDeColumnas(columnas) + u' ' + nombre);
        }
    }

    void RevisarFechas(const TTabla &pEsperada, const TTabla &pHallada)
    {
        // The rows are identified by the key the file really has, which may differ from the
        // schema's; Comparar reports that difference.
        const QStringList clave = pHallada.ClavePrimaria();
        QStringList seleccion;
        QStringList orden;
        for (const QString &c : clave) {
            // quote() shows the value as an SQL literal, so the text '1' and the number 1 can be
            // told apart in the finding.
            seleccion << QStringLiteral("quote(%1)").arg(Identificador(c));
            orden << Identificador(c);
        }
        // Without a primary key the rowid identifies the row. It exists in that case, since SQLite
        // demands a primary key for WITHOUT ROWID tables.
        if (clave.isEmpty()) {
            seleccion << QStringLiteral("rowid");
            orden << QStringLiteral("rowid");
        }
        for (const TColumna &esperada : pEsperada.columnas) {
            if (!EsFechaHora(esperada.tipo) || !pHallada.Columna(esperada.nombre))
                continue;
            // A value passes only if datetime() gives back the same text. '2022-03-31' comes back
            // with 00:00:00 added, so it is reported. The '+0 days' forces a recalculation that
            // turns '2022-02-30 00:00:00' into '2022-03-02 00:00:00', which exposes the impossible
            // day. Text that is no date gives NULL, and IS NOT counts it where <> would not.
            const QString columna = Identificador(pHallada.Columna(esperada.nombre)->nombre);
            // BINARY: a collation of the column must not make a value with blanks look equal.
            const QString condicion = QStringLiteral("%1 IS NOT NULL AND (typeof(%1) <> 'text'"
                                                     " OR datetime(%1, '+0 days') IS NOT (%1 COLLATE BINARY))")
                                          .arg(columna);
            // Asks for one row more than will be shown, which tells whether others remain without
            // counting them each time.
            QSqlQuery q = m_base.Consultar(QStringLiteral("SELECT %1, quote(%2) FROM %3 WHERE %4 ORDER BY %5 LIMIT %6")
                                               .arg(seleccion.join(QStringLiteral(", ")), columna, Identificador(pHallada.nombre),
                                                    condicion, orden.join(QStringLiteral(", ")))
                                               .arg(TBdRevision::FilasPorColumna + 1));
            int filas = 0;
            while (q.next()) {
                if (++filas > TBdRevision::FilasPorColumna)
                    break;
                QStringList fila;
                // The key columns come first in the selection and the date value follows them.
                // With a key of two columns the value is at index 2; with only the rowid it is at
                // index 1.
                for (qsizetype i = 0; i < clave.size(); ++i)
                    fila << clave[i] + u'=' + q.value(int(i)).toString();
                if (clave.isEmpty())
                    fila << QStringLiteral("rowid ") + q.value(0).toString();
                Agregar(TClase::FechaFueraDeForma, pEsperada.nombre, esperada.nombre, q.value(int(seleccion.size())).toString(),
                        QString(), fila.join(QStringLiteral(", ")));
            }
            // The full count runs only when rows were left out, and with the same condition. If
            // the limit were 5 and 12 rows failed, 5 would be listed and this finding would say 7.
            if (filas > TBdRevision::FilasPorColumna) {
                QSqlQuery cuenta = m_base.Consultar(
                    QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(Identificador(pHallada.nombre), condicion));
                cuenta.next();
                Agregar(TClase::MasFechasFueraDeForma, pEsperada.nombre, esperada.nombre,
                        QString::number(cuenta.value(0).toLongLong() - TBdRevision::FilasPorColumna));
            }
        }
    }

    TLector &m_base;
    TLector &m_esquema;
    QList<TBdHallazgo> m_hallazgos;
};

// Kept as plain text and passed through T where it is used, so the translation is looked up when
// the message is built.
const char *const FormaGuardada = "AAAA-MM-DD HH:MM:SS";

} // namespace

QString TBdHallazgo::Texto() const
{
    // Findings about a key, an index or a whole table carry no column, and then the table alone is
    // the place.
    const QString lugar = columna.isEmpty() ? tabla : tabla + u'.' + columna;
    switch (clase) {
    case TClase::FaltaTabla: return T("Falta la tabla %1.").arg(tabla);
    case TClase::FaltaColumna: return T("Falta la columna %1.").arg(lugar);
    case TClase::TipoDistinto:
        // SQLite accepts columns declared without a type, so the found type can be empty.
        return T("%1: el tipo declarado es %2; el esquema declara %3.").arg(lugar, encontrado.isEmpty() ? T("ninguno") : encontrado, esperado);
    case TClase::NulosDistintos:
        // Looking at one side is enough: this finding arises only when the two sides differ, so an
        // empty expected value means the file has NOT NULL.
        return esperado.isEmpty() ? T("%1: no admite nulos; el esquema los admite.").arg(lugar)
                                  : T("%1: admite nulos; el esquema la declara NOT NULL.").arg(lugar);
    case TClase::ClaveDistinta:
        return T("%1: la clave primaria es %2; el esquema declara %3.")
            .arg(lugar, encontrado == u"()" ? T("ninguna") : encontrado, esperado == u"()" ? T("ninguna") : esperado);
    case TClase::FaltaRestriccion: return T("%1: falta la restricción %2.").arg(lugar, esperado);
    case TClase::CotejoDistinto:
        return T("%1: el cotejo es %2; el esquema declara %3.")
            .arg(lugar, encontrado.isEmpty() ? QStringLiteral("BINARY") : encontrado,
                 esperado.isEmpty() ? QStringLiteral("BINARY") : QStringLiteral("COLLATE ") + esperado);
    case TClase::FaltaIndice: return T("%1: falta un índice sobre %2.").arg(lugar, esperado);
    case TClase::FechaFueraDeForma:
        // The value found already carries its SQL quotes from quote(), so the message adds none.
        return T("%1, fila %2: %3 no tiene la forma %4.").arg(lugar, fila, encontrado, T(FormaGuardada));
    case TClase::MasFechasFueraDeForma:
        // Here the found text is the number of rows left out, not a value.
        return T("%1: %2 filas más sin la forma %3.").arg(lugar, encontrado, T(FormaGuardada));
    }
    return lugar;
}

QList<TBdHallazgo> TBdRevision::Revisar(const QString &pStRuta)
{
    const QString ruta = QDir::toNativeSeparators(pStRuta);
    if (pStRuta.trimmed().isEmpty())
        throw rtl::Exception(T("Falta el nombre del archivo de la base de datos."));
    const QFileInfo info(pStRuta);
    if (!info.exists())
        throw rtl::Exception(T("No existe el archivo %1.").arg(ruta));
    if (info.isDir())
        throw rtl::Exception(T("%1 es una carpeta, no un archivo de base de datos.").arg(ruta));

    // Opened read only, so the review can neither change the file nor create one.
    TBdConexionSqlite base(pStRuta, QStringLiteral("QSQLITE_OPEN_READONLY"));
    QSqlDatabase bdBase = base.Bd();
    if (!bdBase.open())
        throw rtl::Exception(T("No se pudo abrir la base de datos %1: %2").arg(ruta, bdBase.lastError().text()));
    {
        // SQLite reads the file only at the first statement.
        QSqlQuery q(bdBase);
        // sqlite_master can be read even in an empty database, so a file of zero bytes passes and
        // then has its tables reported as missing.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
            throw rtl::Exception(T("%1 no es una base de datos SQLite: %2").arg(ruta, q.lastError().text()));
    }

    // This one is opened without the read-only option because the schema has to be written into
    // it. Its contents vanish when the connection closes.
    TBdConexionSqlite esquema(QStringLiteral(":memory:"));
    QSqlDatabase bdEsquema = esquema.Bd();
    if (!bdEsquema.open())
        throw rtl::Exception(T("No se pudo abrir una base de datos en memoria: %1").arg(bdEsquema.lastError().text()));
    // Any failure here is raised as an exception before the comparison starts, so the file is
    // never compared with half a schema.
    TBdEsquema::Crear(bdEsquema);

    TLector lectorBase(bdBase, ruta);
    TLector lectorEsquema(bdEsquema, T("el esquema"));
    return TRevision(lectorBase, lectorEsquema).Revisar();
}
