/*
 * Runs an SQL text held as lines, keeps the resulting rows in the record list of the base dataset,
 * and sends appended rows back as INSERT statements. Opening and executing both bring the
 * parameters into line with the text first, then go through the attached database. A pending
 * insert becomes applied in ApplyUpdates and unmodified in CommitUpdates, so those two calls
 * belong in that order, with room for the caller to settle a transaction between them. The change
 * hooks refuse edits that this path could not deliver.
 */
#include "platform/sql/squery.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/paramscanner.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/sqlvalues.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

namespace rtl {

namespace {

// First table named after the first FROM outside quotes and comments.
QString tablaDelFrom(const QString &sql)
{
    const QString t = TParamScanner::Scan(sql).Text;
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto esNombre = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'"'; };
    while (i < n) {
        const QChar c = t.at(i);
        // Literals and comments are jumped whole, so a FROM inside them is not taken for the
        // clause. One left unclosed ends the search.
        if (c == u'\'') {
            const qsizetype f = t.indexOf(u'\'', i + 1);
            i = f < 0 ? n : f + 1;
        } else if (c == u'-' && i + 1 < n && t.at(i + 1) == u'-') {
            const qsizetype f = t.indexOf(u'\n', i);
            i = f < 0 ? n : f + 1;
        } else if (c == u'/' && i + 1 < n && t.at(i + 1) == u'*') {
            const qsizetype f = t.indexOf(QStringLiteral("*/"), i + 2);
            i = f < 0 ? n : f + 2;
        } else if (esNombre(c)) {
            qsizetype f = i;
            while (f < n && esNombre(t.at(f)))
                ++f;
            // The whole word is compared, so FROM_DATE does not match. "select A from dbo.T x"
            // gives "dbo.T"; a subquery after FROM gives an empty name, because "(" cannot belong
            // to one.
            if (t.mid(i, f - i).compare(u"FROM", Qt::CaseInsensitive) == 0) {
                while (f < n && t.at(f).isSpace())
                    ++f;
                qsizetype g = f;
                while (g < n && esNombre(t.at(g)))
                    ++g;
                return t.mid(f, g - f);
            }
            i = f;
        } else {
            ++i;
        }
    }
    return {};
}

} // namespace

SQuery::SQuery() = default;

SQuery::SQuery(SDatabase *database) : m_database(database) {}

SQuery::~SQuery() = default;

void SQuery::SetDatabase(SDatabase *database)
{
    Close();
    m_database = database;
}

SDatabase &SQuery::base() const
{
    if (!m_database)
        DatabaseError(T("La consulta no tiene una base de datos asignada"));
    return *m_database;
}

QString SQuery::Text() const { return JoinLines(m_sql); }

void SQuery::sincronizarParams() const
{
    // SQL() hands out the list itself and nobody is told when it is edited, so the change is found
    // here by comparing it with the copy used for the last rebuild. Every reader of m_params has
    // to pass through this check first.
    if (m_sqlDeParams == m_sql)
        return;
    m_params.Rebuild(TParamScanner::Scan(Text()).Names);
    m_sqlDeParams = m_sql;
}

TParams &SQuery::Params()
{
    sincronizarParams();
    return m_params;
}

const TParams &SQuery::Params() const
{
    sincronizarParams();
    return m_params;
}

TParam &SQuery::ParamByName(const QString &name)
{
    sincronizarParams();
    if (TParam *p = m_params.FindParam(name))
        return *p;
    DatabaseError(T("Parámetro '%1' no encontrado").arg(name));
}

void SQuery::OpenData()
{
    SDatabase &db = base();
    sincronizarParams();
    QSqlQuery q = db.Execute(Text(), m_params);
    if (!q.isSelect())
        DatabaseError(T("La sentencia no devuelve filas; use ExecSQL"));
    const QSqlRecord rec = q.record();
    const QList<TFieldDef> fuente = ResultColumnDefs(q, db.DriverName());
    const QList<int> columnas = BindFields(fuente);
    // Each column is read as the type of the field it feeds.
    QList<TFieldType> tipos(rec.count(), TFieldType::ftUnknown);
    // columnas[k] is the result column that feeds field k. With two fields fed by columns 2 and 0,
    // those entries take the field types and column 1 stays ftUnknown.
    for (int k = 0; k < columnas.size(); ++k)
        tipos[columnas[k]] = Fields()[k]->DataType();
    QList<Variant> fila(rec.count());
    while (q.next()) {
        for (int j = 0; j < rec.count(); ++j)
            fila[j] = FromSqlValue(q.value(j), tipos[j], rec.fieldName(j));
        Records().push_back(TRecord{AdaptRow(columnas, fila), TUpdateStatus::usUnmodified, false});
    }
}

void SQuery::ExecSQL()
{
    SDatabase &db = base();
    sincronizarParams();
    QSqlQuery q = db.Execute(Text(), m_params);
    m_rowsAffected = q.numRowsAffected();
}

void SQuery::SetCachedUpdates(bool cachedUpdates)
{
    // Records sent but not yet committed count as changes too, so CommitUpdates must run before
    // the cache can be turned off.
    if (!cachedUpdates && ChangeCount() > 0)
        DatabaseError(T("Hay cambios pendientes en la caché"));
    m_cachedUpdates = cachedUpdates;
}

void SQuery::PrepareChange()
{
    if (!m_cachedUpdates)
        DatabaseError(T("La consulta es de sólo lectura (active las actualizaciones en caché para agregar registros)"));
}

void SQuery::ValidateChange(TChange change, qint64 row)
{
    PrepareChange();
    const TRecord &r = Records()[size_t(row)];
    // An applied record still has the status usInserted but has already been sent. ApplyUpdates
    // skips it from then on, so a later local edit would never reach the database.
    if (r.Status != TUpdateStatus::usInserted || r.Applied)
        DatabaseError(change == TChange::Edit
                          ? T("Sólo se pueden modificar los registros agregados y aún no enviados")
                          : T("Sólo se pueden borrar los registros agregados y aún no enviados"));
}

int SQuery::ChangeCount() const
{
    int n = 0;
    for (const TRecord &r : Records())
        n += r.Status != TUpdateStatus::usUnmodified ? 1 : 0;
    return n;
}

QString SQuery::UpdateTableName() const { return m_updateTable.isEmpty() ? tablaDelFrom(Text()) : m_updateTable; }

QString SQuery::InsertStatement() const
{
    if (!m_insertSql.isEmpty())
        return JoinLines(m_insertSql);
    const QString tabla = UpdateTableName();
    if (tabla.isEmpty())
        DatabaseError(T("No se sabe a qué tabla enviar los registros"));
    QStringList columnas, valores;
    for (const TField *f : Fields()) {
        if (f->AutoIncrement())
            continue;
        columnas << f->FieldName();
        valores << T(":%1").arg(f->FieldName());
    }
    // For table T with fields ID (AutoIncrement), A and B this gives "INSERT INTO T (A, B) VALUES
    // (:A, :B)".
    return T("INSERT INTO %1 (%2) VALUES (%3)").arg(tabla, columnas.join(u", "), valores.join(u", "));
}

int SQuery::ApplyUpdates(int maxErrors)
{
    CheckActive();
    // Posting comes before the loop so that a record still being edited can go with the rest.
    Post();
    SDatabase &db = base();
    const QString sentencia = InsertStatement();
    int fallos = 0;
    for (TRecord &r : Records()) {
        if (r.Status != TUpdateStatus::usInserted || r.Applied)
            continue;
        // AutoIncrement fields get a parameter as well: the generated insert does not name them,
        // but a custom one may.
        TParams valores;
        for (const TField *f : Fields())
            valores.CreateParam(f->DataType(), f->FieldName()).SetValue(r.Values.value(f->Index()));
        try {
            db.ExecSQL(sentencia, valores);
            r.Applied = true;
        } catch (const Exception &e) {
            m_lastUpdateError = e.message();
            // With maxErrors 0 the first failure stops the send, with 2 the third does, and a
            // negative limit never does. Records accepted before the stop keep their Applied mark,
            // so another call sends only the remaining ones.
            if (++fallos > maxErrors && maxErrors >= 0)
                break;
        }
    }
    return fallos;
}

void SQuery::CommitUpdates()
{
    for (TRecord &r : Records())
        if (r.Applied) {
            r.Applied = false;
            r.Status = TUpdateStatus::usUnmodified;
        }
    Resync();
}

} // namespace rtl
