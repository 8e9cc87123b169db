/*
 * Moves a cursor over rows, filters them and edits one record at a time. Rows are reached through
 * RowCount and ReadRow, which here read m_records; m_row is the current one, -1 for none, and
 * m_current its copy. Edit, Insert and Append fill m_buffer, which field reads then see, and Post
 * writes it to m_records. Moving, locating or changing the filter posts a pending edit first. The
 * filter is kept as an expression and turned into tests by field index whenever it is applied to
 * an open dataset.
 */
#include "platform/data/dataset.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace rtl {

namespace {

// A default Variant would be Empty, which is another kind than Null.
QList<Variant> nulos(int n)
{
    QList<Variant> r;
    r.reserve(n);
    for (int i = 0; i < n; ++i)
        r << Variant::Null();
    return r;
}

// A clear key matches only a clear value. Text must be equal to the letter, case included, once
// the key is converted to the field's type; other types go by VarCompare, where an unordered pair
// is no match.
bool mismoValor(const TField &f, const Variant &valor, const Variant &clave)
{
    if (clave.isClear())
        return valor.isClear();
    if (valor.isClear())
        return false;
    if (IsTextType(f.DataType())) {
        const QString k = TField::Convert({f.FieldName(), f.DataType(), 0}, clave).toString();
        return valor.toString() == k;
    }
    return VarCompare(valor, clave) == std::partial_ordering::equivalent;
}

// Whether `columns` names each of the `n` columns exactly once.
bool esPermutacion(const QList<int> &columns, qsizetype n)
{
    // With the right size and no repeats, no column can be missing, so the loop needs to look only
    // for repeats and bad indexes.
    if (columns.size() != n)
        return false;
    QVarLengthArray<bool, 64> vista(n, false);
    for (const int c : columns) {
        if (c < 0 || c >= n || vista[c])
            return false;
        vista[c] = true;
    }
    return true;
}

} // namespace

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() = default;

void TDataSet::DatabaseError(const QString &message) const
{
    throw EDatabaseError(m_name.isEmpty() ? message : T("%1: %2").arg(m_name, message));
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(T("No se puede realizar esta operación en un conjunto de datos cerrado"));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError(T("No se puede realizar esta operación en un conjunto de datos abierto"));
}

// ---- opening and closing

void TDataSet::Open()
{
    if (Active())
        return;
    // The state turns to browse before First, which demands an active dataset. A failure at any
    // step closes everything again, so no half-open dataset remains.
    try {
        OpenData();
        m_state = TDataSetState::dsBrowse;
        prepararFiltro();
        First();
    } catch (...) {
        cerrarTodo();
        throw;
    }
    // Outside the try: an exception from the handler leaves the dataset open.
    if (AfterOpen)
        AfterOpen(*this);
}

void TDataSet::cerrarTodo()
{
    m_state = TDataSetState::dsInactive;
    CloseData();
    m_records.clear();
    m_buffer.clear();
    m_current.clear();
    m_row = -1;
    m_bof = m_eof = true;
    m_filterTests.clear();
    m_filteredCount = -1;
    // Fields made by BindFields are destroyed here, and pointers to them with them; those made by
    // AddField survive for the next opening.
    if (!m_persistentFields) {
        m_fields.clear();
        m_fieldList.clear();
    }
}

void TDataSet::Close()
{
    if (!Active())
        return;
    cerrarTodo();
    if (AfterClose)
        AfterClose(*this);
}

void TDataSet::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TDataSet::CloseData() { m_records.clear(); }

qint64 TDataSet::RowCount() const { return qint64(m_records.size()); }

// No range check: row must be from 0 to RowCount() - 1.
QList<Variant> TDataSet::ReadRow(qint64 row) const { return m_records[size_t(row)].Values; }

// Accepts every change; an override refuses one by raising, as Edit and Delete call this before
// they alter anything.
void TDataSet::ValidateChange(TChange, qint64) {}

// ---- fields

void TDataSet::reconstruirLista()
{
    m_fieldList.clear();
    for (const auto &f : m_fields)
        m_fieldList << f.get();
}

TField &TDataSet::AddField(const TFieldDef &def)
{
    CheckInactive();
    if (def.Name.isEmpty())
        DatabaseError(T("Un campo necesita un nombre"));
    if (FindField(def.Name))
        DatabaseError(T("Ya existe un campo llamado '%1'").arg(def.Name));
    // The first field added makes the list persistent: from then on BindFields matches it against
    // the source instead of rebuilding it.
    if (!m_persistentFields)
        m_fields.clear();
    m_persistentFields = true;
    m_fields.push_back(std::make_unique<TField>(*this, def, int(m_fields.size())));
    reconstruirLista();
    return *m_fields.back();
}

void TDataSet::ClearFields()
{
    CheckInactive();
    m_fields.clear();
    m_fieldList.clear();
    m_persistentFields = false;
}

TField *TDataSet::FindField(const QString &name) const
{
    for (TField *f : m_fieldList)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField &TDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return *f;
    DatabaseError(T("Campo '%1' no encontrado").arg(name));
}

QList<TFieldDef> TDataSet::FieldDefs() const
{
    QList<TFieldDef> r;
    for (const TField *f : m_fieldList)
        r << f->Def();
    return r;
}

// Gives, for each field, the source column that fills it. Persistent fields C, A over a source A,
// B, C give {2, 0}, and one missing in the source raises. Without persistent fields, one is made
// per source column, in order.
QList<int> TDataSet::BindFields(const QList<TFieldDef> &source)
{
    QList<int> columnas;
    auto buscar = [&](const QString &nombre) {
        for (int j = 0; j < source.size(); ++j)
            if (source[j].Name.compare(nombre, Qt::CaseInsensitive) == 0)
                return j;
        return -1;
    };
    if (m_persistentFields) {
        for (const TField *f : m_fieldList) {
            const int j = buscar(f->FieldName());
            if (j < 0)
                DatabaseError(T("Campo '%1' no encontrado").arg(f->FieldName()));
            columnas << j;
        }
        return columnas;
    }
    m_fields.clear();
    QStringList usados;
    for (int j = 0; j < source.size(); ++j) {
        TFieldDef def = source[j];
        if (def.Name.isEmpty())
            def.Name = T("COLUMNA%1").arg(j + 1);
        const QString base = def.Name;
        // Repeated names get a suffix, tried until free: ID, ID, ID become ID, ID_1, ID_2.
        for (int k = 1; usados.contains(def.Name, Qt::CaseInsensitive); ++k)
            def.Name = T("%1_%2").arg(base).arg(k);
        usados << def.Name;
        m_fields.push_back(std::make_unique<TField>(*this, def, int(m_fields.size())));
        columnas << j;
    }
    reconstruirLista();
    return columnas;
}

// Builds a row in field order, each value converted to its field's type. A column outside the
// source yields an Empty variant for Convert to handle.
QList<Variant> TDataSet::AdaptRow(const QList<int> &columns, const QList<Variant> &source) const
{
    QList<Variant> r;
    r.reserve(columns.size());
    for (int k = 0; k < columns.size(); ++k)
        r << TField::Convert(m_fieldList[k]->Def(), source.value(columns[k]));
    return r;
}

// Does the work of AdaptRow without a second list when columns only reorders the row; otherwise it
// falls back to AdaptRow.
void TDataSet::AdaptRowInPlace(const QList<int> &columns, QList<Variant> &row) const
{
    if (!esPermutacion(columns, row.size())) { // a column left out or missing
        row = AdaptRow(columns, row);
        return;
    }
    const qsizetype n = columns.size();
    bool enOrden = true;
    for (qsizetype k = 0; enOrden && k < n; ++k)
        enOrden = columns[k] == k;
    if (!enOrden) {
        // Every value changes places as bytes (Variant is relocatable), with nothing made or destroyed.
        Variant *valores = row.data();
        // Columns {2, 0, 1} turn a, b, c into c, a, b. The byte copy is sound only for a
        // permutation: a column used twice would give two variants the same string to release, and
        // one left out would never be released.
        QVarLengthArray<char, 16 * sizeof(Variant)> antes(n * qsizetype(sizeof(Variant)));
        std::memcpy(antes.data(), static_cast<void *>(valores), size_t(antes.size()));
        for (qsizetype k = 0; k < n; ++k)
            std::memcpy(static_cast<void *>(valores + k), antes.constData() + columns[k] * qsizetype(sizeof(Variant)), sizeof(Variant));
    }
    for (qsizetype k = 0; k < n; ++k)
        TField::ConvertInPlace(m_fieldList[k]->Def(), row[k]);
}

// While editing, fields read m_buffer, otherwise m_current. With no record, or an index outside
// the row, the shared Null is returned. The reference lasts only until the buffer or the current
// row changes.
const Variant &TDataSet::valorCampo(int index) const
{
    static const Variant nulo = Variant::Null();
    const QList<Variant> *fila = nullptr;
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        fila = &m_buffer;
    else if (m_state != TDataSetState::dsInactive && m_row >= 0)
        fila = &m_current;
    return fila && index >= 0 && index < fila->size() ? (*fila)[index] : nulo;
}

void TDataSet::asignarCampo(const TField &field, const Variant &value)
{
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        DatabaseError(T("El conjunto de datos no está en modo de edición o inserción"));
    if (field.ReadOnly())
        DatabaseError(T("El campo '%1' no se puede modificar").arg(field.FieldName()));
    // The value is stored as it comes, with no conversion here.
    m_buffer[field.Index()] = value;
}

// ---- cursor

void TDataSet::irA(qint64 row)
{
    // The row is copied once per move, so reading its fields does not call ReadRow again.
    m_row = row;
    m_current = row >= 0 ? ReadRow(row) : QList<Variant>();
}

bool TDataSet::visible(const QList<Variant> &valores) const
{
    // All tests must hold; with none, every row passes.
    for (const TFilterTest &p : m_filterTests)
        if (!TFilterExpression::Compare(valores.value(p.field), p.op, p.value))
            return false;
    return true;
}

// Without a filter the row is not even read.
bool TDataSet::visible(qint64 row) const { return !filtroActivo() || visible(ReadRow(row)); }

// A start outside the rows gives -1 at once, which First and Last rely on when there are no rows,
// and Next and Prior at either end.
qint64 TDataSet::buscarVisible(qint64 desde, int paso) const
{
    const qint64 n = RowCount();
    for (qint64 r = desde; r >= 0 && r < n; r += paso)
        if (visible(r))
            return r;
    return -1;
}

// If Post raises, the move stops and the record stays in editing with its buffer intact.
void TDataSet::modoConsulta()
{
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        Post();
}

void TDataSet::First()
{
    CheckActive();
    modoConsulta();
    const qint64 r = buscarVisible(0, 1);
    irA(r);
    m_bof = true;
    // Both flags are set only when no row is visible.
    m_eof = r < 0;
}

void TDataSet::Last()
{
    CheckActive();
    modoConsulta();
    const qint64 r = buscarVisible(RowCount() - 1, -1);
    irA(r);
    m_eof = true;
    m_bof = r < 0;
}

void TDataSet::Next()
{
    CheckActive();
    modoConsulta();
    if (m_eof)
        return;
    const qint64 r = buscarVisible(m_row + 1, 1);
    // Past the last visible row the cursor stays on it and only m_eof changes, so a loop until the
    // end handles that row once.
    if (r < 0) {
        m_eof = true;
        return;
    }
    irA(r);
    m_bof = false;
}

void TDataSet::Prior()
{
    CheckActive();
    modoConsulta();
    if (m_bof)
        return;
    const qint64 r = m_row < 0 ? -1 : buscarVisible(m_row - 1, -1);
    if (r < 0) {
        m_bof = true;
        return;
    }
    irA(r);
    m_eof = false;
}

// Returns the records really moved, negative when going back. The direct path needs browse state,
// no filter and a current row; other cases go step by step.
int TDataSet::MoveBy(int distance)
{
    if (distance != 0 && !filtroActivo() && m_state == TDataSetState::dsBrowse && m_row >= 0) {
        // Every record is visible: the move goes straight to its row, reading none in between.
        if (distance > 0) {
            if (m_eof)
                return 0;
            const qint64 quedan = RowCount() - 1 - m_row;
            // With 10 rows and m_row 7, a distance of 5 finds quedan 2: the cursor goes to row 9,
            // m_eof is set because 5 exceeds 2, and 2 is returned.
            const int movido = int(std::min<qint64>(distance, quedan));
            if (movido > 0) {
                irA(m_row + movido);
                m_bof = false;
            }
            if (distance > quedan)
                m_eof = true;
            return movido;
        }
        if (m_bof)
            return 0;
        // Widened before the sign changes, since the lowest int has no positive counterpart in 32
        // bits.
        const int movido = int(std::min<qint64>(-qint64(distance), m_row));
        if (movido > 0) {
            irA(m_row - movido);
            m_eof = false;
        }
        if (-qint64(distance) > movido)
            m_bof = true;
        return -movido;
    }
    int movido = 0;
    // The comma moves first and then tests the flag, so a step that hits the end is not counted.
    while (distance > 0 && !(Next(), m_eof)) {
        ++movido;
        --distance;
    }
    while (distance < 0 && !(Prior(), m_bof)) {
        --movido;
        ++distance;
    }
    return movido;
}

// A record being inserted counts, even when there is no other.
bool TDataSet::IsEmpty() const { return !Active() || (m_row < 0 && m_state != TDataSetState::dsInsert); }

int TDataSet::RecNo() const
{
    if (!Active() || m_state == TDataSetState::dsInsert || m_row < 0)
        return -1;
    if (!filtroActivo())
        return int(m_row + 1);
    // With a filter, the number is the position among visible rows, found by reading every row up
    // to the current one.
    int n = 0;
    for (qint64 r = 0; r <= m_row; ++r)
        n += visible(r) ? 1 : 0;
    return n;
}

int TDataSet::RecordCount() const
{
    if (!Active())
        return 0;
    if (!filtroActivo())
        return int(std::min<qint64>(RowCount(), std::numeric_limits<int>::max()));
    // A negative m_filteredCount means not counted yet. Whatever changes rows or filter must reset
    // it to -1, as Post, Delete, Resync and prepararFiltro do.
    if (m_filteredCount < 0) {
        qint64 n = 0;
        for (qint64 r = 0, total = RowCount(); r < total; ++r)
            n += visible(r) ? 1 : 0;
        m_filteredCount = n;
    }
    return int(m_filteredCount);
}

void TDataSet::Resync()
{
    if (!Active())
        return;
    m_filteredCount = -1;
    reubicar(m_row);
}

// Settles on the first visible row at or after row, else on the nearest before it. After deleting
// the last of 5 rows, row is 4 and RowCount() 4, so the search goes back from 3.
void TDataSet::reubicar(qint64 row)
{
    qint64 r = row < 0 ? -1 : buscarVisible(row, 1);
    if (r < 0 && row > 0)
        r = buscarVisible(std::min(row, RowCount() - 1), -1);
    irA(r);
    m_bof = m_eof = r < 0;
}

// ---- locate and filter

bool TDataSet::Locate(const QString &keyFields, const Variant &keyValues)
{
    CheckActive();
    modoConsulta();
    QList<const TField *> campos;
    for (const QString &n : keyFields.split(u';', Qt::SkipEmptyParts))
        campos << &FieldByName(Trim(n));
    if (campos.isEmpty())
        DatabaseError(T("Locate necesita al menos un campo clave"));
    QList<Variant> claves;
    // A single field takes a plain value or an array of one; several need an array of exactly as
    // many values.
    if (campos.size() == 1 && !keyValues.isArray())
        claves << keyValues;
    else if (keyValues.isArray() && keyValues.toArray().size() == campos.size())
        claves = keyValues.toArray();
    else
        DatabaseError(T("Locate: los campos '%1' necesitan %2 valores").arg(keyFields).arg(campos.size()));

    // Searches from the first row, wherever the cursor is. When nothing matches, the cursor keeps
    // its place.
    for (qint64 r = 0, n = RowCount(); r < n; ++r) {
        const QList<Variant> fila = ReadRow(r);
        if (filtroActivo() && !visible(fila))
            continue;
        bool igual = true;
        for (int k = 0; k < campos.size() && igual; ++k)
            igual = mismoValor(*campos[k], fila.value(campos[k]->Index()), claves[k]);
        if (igual) {
            irA(r);
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

void TDataSet::prepararFiltro()
{
    m_filterTests.clear();
    m_filteredCount = -1;
    if (!m_filtered)
        return;
    // Names become indexes here, so an unknown field raises when the filter is applied and not at
    // each row.
    for (const TFilterCondition &c : m_filterExpression.Conditions()) {
        const TField &f = FieldByName(c.Field);
        Variant valor = c.Value;
        const bool fecha = f.DataType() == TFieldType::ftDate || f.DataType() == TFieldType::ftDateTime;
        // Date text is converted once, so that rows are compared as dates.
        if (fecha && valor.isString()) {
            try {
                valor = Variant::fromDate(valor.toDate());
            } catch (const Exception &) {
                DatabaseError(T("Filtro: '%1' no es una fecha válida para el campo '%2'").arg(c.Value.toString(), f.FieldName()));
            }
        }
        m_filterTests.push_back({f.Index(), c.Op, valor});
    }
}

void TDataSet::aplicarFiltro()
{
    if (!Active())
        return;
    prepararFiltro();
    First();
}

void TDataSet::SetFilter(const QString &filter)
{
    // Parsed before anything changes: a malformed filter leaves the old one in force. The pending
    // edit is posted outside the try, so its failure is not taken for one of the filter.
    TFilterExpression e = TFilterExpression::Parse(filter);
    if (Active())
        modoConsulta();
    TFilterExpression previa = std::exchange(m_filterExpression, std::move(e));
    try {
        aplicarFiltro();
    } catch (...) {
        // The previous expression is applied again, which leaves the cursor on the first visible
        // row and not where it was. m_filterText changes only on success.
        m_filterExpression = std::move(previa);
        aplicarFiltro();
        throw;
    }
    m_filterText = filter;
}

void TDataSet::SetFiltered(bool filtered)
{
    if (Active())
        modoConsulta();
    // Goes back to the former setting on failure, as SetFilter does with its expression.
    const bool antes = std::exchange(m_filtered, filtered);
    try {
        aplicarFiltro();
    } catch (...) {
        m_filtered = antes;
        aplicarFiltro();
        throw;
    }
}

// ---- editing

void TDataSet::Append()
{
    CheckActive();
    modoConsulta();
    PrepareChange();
    m_buffer = nulos(FieldCount());
    // -1 tells Post to add the record at the end.
    m_insertAt = -1;
    m_state = TDataSetState::dsInsert;
}

void TDataSet::Insert()
{
    CheckActive();
    modoConsulta();
    PrepareChange();
    m_buffer = nulos(FieldCount());
    // The new record goes before the current one. m_row does not change, so Cancel can return to
    // it.
    m_insertAt = m_row < 0 ? 0 : m_row;
    m_state = TDataSetState::dsInsert;
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    // With no current record, editing starts a new one.
    if (m_row < 0) {
        Insert();
        return;
    }
    ValidateChange(TChange::Edit, m_row);
    PrepareChange();
    m_buffer = m_current;
    m_state = TDataSetState::dsEdit;
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    // Checked before anything is written: on an error the state and buffer remain, and the value
    // can still be supplied. Autoincrement fields may stay clear.
    for (const TField *f : m_fieldList)
        if (f->Required() && !f->AutoIncrement() && m_buffer.value(f->Index()).isClear())
            DatabaseError(T("El campo '%1' debe tener un valor").arg(f->FieldName()));
    qint64 fila = m_row;
    if (m_state == TDataSetState::dsInsert) {
        fila = m_insertAt < 0 || m_insertAt > qint64(m_records.size()) ? qint64(m_records.size()) : m_insertAt;
        m_records.insert(m_records.begin() + fila, TRecord{m_buffer, TUpdateStatus::usInserted, false});
    } else {
        TRecord &r = m_records[size_t(fila)];
        r.Values = m_buffer;
        // An inserted record that is edited again stays inserted.
        if (r.Status == TUpdateStatus::usUnmodified)
            r.Status = TUpdateStatus::usModified;
    }
    m_state = TDataSetState::dsBrowse;
    m_buffer.clear();
    m_filteredCount = -1;
    // A posted record that fails the filter is not kept as current; the cursor goes on to a
    // visible neighbour.
    reubicar(fila);
}

void TDataSet::Cancel()
{
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    m_state = TDataSetState::dsBrowse;
    m_buffer.clear();
    // Reads the row again; after an unfinished insert this is the record that was current before
    // it.
    irA(m_row);
}

void TDataSet::Delete()
{
    CheckActive();
    // A record still being inserted is not in m_records yet, so deleting it only discards the
    // buffer. A pending edit is likewise dropped, not posted, before its row is erased.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (m_row < 0)
        DatabaseError(T("No se puede realizar esta operación en un conjunto de datos vacío"));
    ValidateChange(TChange::Delete, m_row);
    PrepareChange();
    const qint64 fila = m_row;
    m_records.erase(m_records.begin() + fila);
    m_filteredCount = -1;
    reubicar(fila);
}

TUpdateStatus TDataSet::UpdateStatus() const
{
    if (m_state == TDataSetState::dsInsert)
        return TUpdateStatus::usInserted;
    // A row beyond m_records has no status of its own and counts as unmodified.
    if (m_row < 0 || m_row >= qint64(m_records.size()) || m_state == TDataSetState::dsInactive)
        return TUpdateStatus::usUnmodified;
    return m_records[size_t(m_row)].Status;
}

} // namespace rtl
