/*
 * Translates between the values a Qt SQL driver hands over and the program's Variants, in both
 * directions. For reading, a list of column definitions is built first, from the declared type
 * where an SQLite statement keeps one and otherwise from the driver's own type code or the Qt
 * value type. Those definitions then steer the conversion of each cell, and a cell that fails
 * stops its row with an EConvertError that also describes the rest of the record. For binding, a
 * parameter is first converted to its field type and then shaped for the driver, since SQLite and
 * PostgreSQL take dates as text.
 */
#include "platform/sql/sqlvalues.h"

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/field.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <sqlite3.h>

namespace rtl {

namespace {

// A value as a message shows it: bytes in hexadecimal, control characters by code point, long texts cut.
QString TextoLegible(const QVariant &pValor, qsizetype pMaximo = 60)
{
    if (pValor.metaType().id() == QMetaType::QByteArray) {
        // Each byte takes two hexadecimal digits, so the limit is halved: with 60, a value of 40
        // bytes shows its first 30 and then the dots.
        const QByteArray b = pValor.toByteArray();
        return QStringLiteral("x'%1'%2").arg(QString::fromLatin1(b.left(pMaximo / 2).toHex().toUpper()),
                                             b.size() > pMaximo / 2 ? QStringLiteral("...") : QString());
    }
    const QString s = pValor.toString();
    QString r = QStringLiteral("'");
    // The limit counts characters of the source text; a control character written by its code
    // point takes more room in the result.
    for (qsizetype i = 0; i < s.size() && i < pMaximo; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x20 || c == 0x7F)
            r += CodigoUnicode(c);
        else
            r += s[i];
    }
    return r + (s.size() > pMaximo ? QStringLiteral("...'") : QStringLiteral("'"));
}

// Takes the first number after an opening parenthesis: "VARCHAR(20)" gives 20 and "NUMERIC(10,2)"
// gives 10. Without one, or with a number too large for an int, the result is 0.
int tamanoDeclarado(const QString &tipo)
{
    // Static, so that the pattern is compiled once and not for each column.
    static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)"));
    const QRegularExpressionMatch m = re.match(tipo);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The last resort of ReportedColumnDef. Unlike the two tables of driver codes below, it never
// answers ftUnknown: a type it does not list is read as text. A time alone goes with the
// date-times.
TFieldType porTipoQt(QMetaType::Type t)
{
    switch (t) {
    case QMetaType::Bool: return TFieldType::ftBoolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return TFieldType::ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt: return TFieldType::ftInteger;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return TFieldType::ftLargeint;
    case QMetaType::Float:
    case QMetaType::Double: return TFieldType::ftFloat;
    case QMetaType::QDate: return TFieldType::ftDate;
    case QMetaType::QTime:
    case QMetaType::QDateTime: return TFieldType::ftDateTime;
    case QMetaType::QByteArray: return TFieldType::ftBlob;
    default: return TFieldType::ftString;
    }
}

// PostgreSQL type identifiers (pg_type.oid).
TFieldType porTipoPg(int oid)
{
    switch (oid) {
    case 16: return TFieldType::ftBoolean;
    case 17: return TFieldType::ftBlob;
    case 20: return TFieldType::ftLargeint;
    case 21: return TFieldType::ftSmallint;
    case 23:
    case 26: return TFieldType::ftInteger;
    case 25: return TFieldType::ftMemo;
    case 700:
    case 701:
    case 790:
    case 1700: return TFieldType::ftFloat;
    case 18:
    case 1042: return TFieldType::ftFixedChar;
    case 19:
    case 1043: return TFieldType::ftString;
    case 1082: return TFieldType::ftDate;
    case 1083:
    case 1114:
    case 1184: return TFieldType::ftDateTime;
    // Not an error: ReportedColumnDef then goes by the Qt type of the field.
    default: return TFieldType::ftUnknown;
    }
}

// ODBC SQL type codes.
TFieldType porTipoOdbc(int tipo)
{
    switch (tipo) {
    case 1:
    case -8: return TFieldType::ftFixedChar;
    case 12:
    case -9: return TFieldType::ftString;
    case -1:
    case -10: return TFieldType::ftMemo;
    case 2:
    case 3:
    case 6:
    case 7:
    case 8: return TFieldType::ftFloat;
    case 4: return TFieldType::ftInteger;
    case 5:
    case -6: return TFieldType::ftSmallint;
    case -5: return TFieldType::ftLargeint;
    case -7: return TFieldType::ftBoolean;
    case 9:
    case 11:
    case 93: return TFieldType::ftDateTime;
    case 91: return TFieldType::ftDate;
    case -2:
    case -3:
    case -4: return TFieldType::ftBlob;
    // As with PostgreSQL, a code outside the table leaves the choice to the Qt type.
    default: return TFieldType::ftUnknown;
    }
}

// Reads a date, a date and time, or as a last try a whole ISO date-time. On failure it returns
// false and leaves r as it was.
bool leerFechaIso(QString s, TDateTime &r)
{
    s = Trim(s);
    // Exactly ten characters can only be a date, as in "2024-05-01", so a failure here is final
    // and no other form is tried.
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            return false;
        r = FromQDate(d);
        return true;
    }
    // Date and time read apart: a local date-time would cost a look at the time zone per
    // value, and would move a time in a daylight-saving gap.
    if (s.size() > 10 && (s.at(10) == u' ' || s.at(10) == u'T')) {
        const QDate d = QDate::fromString(QStringView(s).first(10), Qt::ISODate);
        const QTime t = QTime::fromString(QStringView(s).sliced(11), Qt::ISODateWithMs);
        if (d.isValid() && t.isValid()) {
            r = FromQDateTime(d, t);
            return true;
        }
    }
    // Text that the separate readings refused gets one more try as a whole, a reading that also
    // understands a zone offset. s is the function's own copy, so the caller's text keeps its
    // space.
    if (s.size() > 10 && s.at(10) == u' ')
        s[10] = u'T';
    const QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        return false;
    r = FromQDateTime(dt);
    return true;
}

// Gives a null its type when ToSqlValue binds one. Fixed text, memos and ftUnknown share the
// QString default.
QMetaType tipoQt(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: return QMetaType(QMetaType::Int);
    case TFieldType::ftLargeint: return QMetaType(QMetaType::LongLong);
    case TFieldType::ftFloat: return QMetaType(QMetaType::Double);
    case TFieldType::ftDate: return QMetaType(QMetaType::QDate);
    case TFieldType::ftDateTime: return QMetaType(QMetaType::QDateTime);
    case TFieldType::ftBoolean: return QMetaType(QMetaType::Bool);
    case TFieldType::ftBlob: return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
    }
}

// Chooses the type for a parameter that declares none. Integers of different widths all go as
// ftLargeint, so none is cut, and whatever matches no test is bound as text.
TFieldType tipoDelValor(const Variant &v)
{
    if (v.isDate())
        return TFieldType::ftDateTime;
    if (v.isInteger())
        return TFieldType::ftLargeint;
    if (v.kind() == Variant::Kind::Double)
        return TFieldType::ftFloat;
    if (v.kind() == Variant::Kind::Boolean)
        return TFieldType::ftBoolean;
    return TFieldType::ftString;
}

} // namespace

// Looks for fragments within the declared text, so the order of the tests decides. The longer
// names must come before the fragments they contain: "CHARACTER VARYING(30)" has to meet VARYING
// before CHAR, and "BIGINT" and "SMALLINT" have to be caught before the plain INT. A new test
// belongs above any other whose fragment its names contain.
TFieldDef DeclaredColumnDef(const QString &name, const QString &declaredType)
{
    TFieldDef d;
    d.Name = name;
    const QString t = Trim(declaredType).toUpper();
    auto tiene = [&](const char16_t *s) { return t.contains(QStringView(s)); };
    if (t.isEmpty())
        d.DataType = TFieldType::ftUnknown;
    else if (tiene(u"DATE") || tiene(u"TIME"))
        d.DataType = TFieldType::ftDateTime;
    else if (tiene(u"BOOL"))
        d.DataType = TFieldType::ftBoolean;
    else if (tiene(u"VARCHAR") || tiene(u"VARYING"))
        d.DataType = TFieldType::ftString;
    else if (tiene(u"CHAR"))
        d.DataType = TFieldType::ftFixedChar;
    else if (tiene(u"TEXT") || tiene(u"CLOB") || tiene(u"MEMO"))
        d.DataType = TFieldType::ftMemo;
    else if (tiene(u"BLOB") || tiene(u"BINARY") || tiene(u"BYTEA"))
        d.DataType = TFieldType::ftBlob;
    else if (tiene(u"BIGINT") || tiene(u"INT8"))
        d.DataType = TFieldType::ftLargeint;
    else if (tiene(u"SMALLINT") || tiene(u"TINYINT") || tiene(u"INT2"))
        d.DataType = TFieldType::ftSmallint;
    else if (tiene(u"INT"))
        d.DataType = TFieldType::ftInteger;
    else if (tiene(u"REAL") || tiene(u"FLOA") || tiene(u"DOUB") || tiene(u"NUMERIC") || tiene(u"DECIMAL") ||
             tiene(u"MONEY") || tiene(u"NUMBER"))
        d.DataType = TFieldType::ftFloat;
    // Only text takes a length; the 10 of "NUMERIC(10,2)" is a precision and is not stored as a
    // size.
    if (d.DataType == TFieldType::ftString || d.DataType == TFieldType::ftFixedChar)
        d.Size = tamanoDeclarado(t);
    return d;
}

// Tries the native code of the drivers that have a table here, then the Qt type. The native code
// comes first because it tells apart what Qt merges, such as fixed and variable text, which both
// arrive as QString.
TFieldDef ReportedColumnDef(const QSqlField &field, const QString &driverName)
{
    TFieldDef d;
    d.Name = field.name();
    const QString driver = driverName.toUpper();
    if (driver == u"PG")
        d.DataType = porTipoPg(field.typeID());
    else if (driver == u"MSSQL" || driver == u"ORA")
        d.DataType = porTipoOdbc(field.typeID());
    // Reached both by a driver without a table and by a code its table does not list.
    if (d.DataType == TFieldType::ftUnknown)
        d.DataType = porTipoQt(QMetaType::Type(field.metaType().id()));
    // Qt reports a negative length when the driver does not know it, so only a positive one is
    // kept.
    if ((d.DataType == TFieldType::ftString || d.DataType == TFieldType::ftFixedChar) && field.length() > 0)
        d.Size = field.length();
    return d;
}

namespace {

// Declared types of the result columns, as SQLite keeps them; empty for other drivers.
QStringList tiposDeclarados(const QSqlQuery &q)
{
    QStringList r;
    // The handle's type name is tested before the cast because each driver wraps a different kind
    // of handle, and reading another one as an SQLite statement would be undefined.
    const QVariant h = q.result()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return r;
    // The variant holds the statement pointer itself, so constData() is the address of that
    // pointer and has to be dereferenced once.
    sqlite3_stmt *st = *static_cast<sqlite3_stmt *const *>(h.constData());
    if (!st)
        return r;
    for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
        // SQLite gives null for a column that is an expression, such as COUNT(*). An empty entry
        // is added all the same, so that positions in the list match those of the record.
        const char *d = sqlite3_column_decltype(st, i);
        r << (d ? QString::fromUtf8(d) : QString());
    }
    return r;
}

} // namespace

QList<TFieldDef> ResultColumnDefs(const QSqlQuery &query, const QString &driverName)
{
    const QSqlRecord rec = query.record();
    const QStringList declarados = tiposDeclarados(query);
    QList<TFieldDef> r;
    for (int j = 0; j < rec.count(); ++j) {
        // value(j) gives an empty text past the end of the list. With another driver the list is
        // empty, so each column comes out as ftUnknown here and is settled by the driver's report.
        TFieldDef d = DeclaredColumnDef(rec.fieldName(j), declarados.value(j));
        if (d.DataType == TFieldType::ftUnknown)
            d = ReportedColumnDef(rec.field(j), driverName);
        r << d;
    }
    return r;
}

Variant FromSqlValue(const QVariant &value, TFieldType type, const QString &column)
{
    // Null is settled before the type is looked at, so the conversions below can count on a real
    // value.
    if (value.isNull() || !value.isValid())
        return Variant::Null();
    // Only builds the exception; the throw stays at each point of failure.
    const auto fallo = [&]() -> EConvertError {
        return EConvertError(T("Valor no válido en la columna '%1' (%2): %3").arg(column, FieldTypeName(type), TextoLegible(value)));
    };
    // The type the value really has, which may differ from the column's: SQLite can store a text
    // in a column declared INTEGER.
    const int id = value.metaType().id();
    // Bytes in a text column are read as UTF-8.
    auto texto = [&]() { return id == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString(); };
    bool ok = true;
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftMemo: return texto();
    // Latin-1 turns each byte into one character, 0xFF into U+00FF, so no byte is lost and
    // ToSqlValue gets the same bytes back with toLatin1.
    case TFieldType::ftBlob: return QString::fromLatin1(value.toByteArray());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        if (id == QMetaType::Double || id == QMetaType::Float) {
            // 2^63 is exact as a double; outside [-2^63, 2^63) and NaN the cast is undefined.
            constexpr double limite = 9223372036854775808.0;
            const double d = value.toDouble();
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too. The range is tested first, so the cast runs only where it is defined. Then 3.0
            // passes as 3, while 3.5 differs from its cast and is refused.
            if (!(d >= -limite && d < limite) || d != double(qint64(d)))
                throw fallo();
            return qint64(d);
        }
        // Also takes text that holds a number. The three integer types give a 64-bit value, and a
        // narrower column's range is not tested.
        const qint64 v = value.toLongLong(&ok);
        if (!ok)
            throw fallo();
        return v;
    }
    case TFieldType::ftFloat: {
        const double v = value.toDouble(&ok);
        if (!ok)
            throw fallo();
        return v;
    }
    case TFieldType::ftBoolean:
        // A boolean that comes as text must be one of these words, in either case. Without this
        // test any other word would pass for true or false by Qt's own rules.
        if (id == QMetaType::QString) {
            const QString s = value.toString().toLower();
            if (s == u"t" || s == u"true" || s == u"1")
                return true;
            if (s == u"f" || s == u"false" || s == u"0")
                return false;
            throw fallo();
        }
        return value.toBool();
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
        TDateTime r = 0;
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            r = FromQDateTime(dt);
        } else if (id == QMetaType::QDate) {
            r = FromQDate(value.toDate());
        } else if (id == QMetaType::QTime) {
            // A time alone becomes the fraction of a day, with 0 as its day: 06:00 gives 0.25.
            r = double(value.toTime().msecsSinceStartOfDay()) / double(MSecsPerDay);
        } else if (!leerFechaIso(texto(), r)) {
            throw fallo();
        }
        return Variant::fromDate(r);
    }
    // With no column type to go by, the switch below lets the value's own type decide.
    case TFieldType::ftUnknown: break;
    }
    switch (id) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return qint64(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QDate: return Variant::fromDate(FromQDate(value.toDate()));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return Variant::fromDate(FromQDateTime(dt));
    }
    // The same Latin-1 form as ftBlob, not the UTF-8 of the text columns: nothing here says that
    // the bytes are text.
    case QMetaType::QByteArray: return QString::fromLatin1(value.toByteArray());
    default: return value.toString();
    }
}

namespace {

// Shared by FromSqlRow and FromSqlValues, where valor(j) gives the value of column j. After a
// failure the row is only partly converted: the cells before the failing one are new and the rest
// keep what they had.
template<typename Valor> void desdeSql(const Valor &valor, const QList<TFieldDef> &defs, QList<Variant> &row)
{
    const int n = int(defs.size());
    row.resize(n);
    // Declared outside the try so that the handler knows which column failed.
    int j = 0;
    try {
        for (; j < n; ++j)
            row[j] = FromSqlValue(valor(j), defs[j].DataType, defs[j].Name);
    } catch (EConvertError &e) {
        QStringList otras;
        qsizetype largo = 0;
        // Lists the other columns that are not null, each value cut at 30 characters. The length
        // is tested before an entry is added, so the list may pass 300 by its last entry.
        for (int k = 0; k < n && largo < 300; ++k) {
            if (k == j || valor(k).isNull())
                continue;
            otras << defs[k].Name + u' ' + TextoLegible(valor(k), 30);
            largo += otras.last().size();
        }
        // The exception was caught by reference, so the bare throw sends on this same object with
        // its longer message.
        e.setMessage(T("%1, en el registro con %2").arg(e.message(), otras.join(QStringLiteral(", "))));
        throw;
    }
}

} // namespace

// The query must already stand on a row; this function does not move it.
void FromSqlRow(const QSqlQuery &query, const QList<TFieldDef> &defs, QList<Variant> &row)
{
    desdeSql([&query](int j) { return query.value(j); }, defs, row);
}

void FromSqlValues(const QList<QVariant> &values, const QList<TFieldDef> &defs, QList<Variant> &row)
{
    // value(j) gives an invalid QVariant past the end of the list, which FromSqlValue turns into
    // Null: a short list fills the remaining columns with nulls.
    desdeSql([&values](int j) { return values.value(j); }, defs, row);
}

QVariant ToSqlValue(const TParam &param, const QString &driverName)
{
    // The type is settled before the null test because a null is bound with a type too.
    const TFieldType tipo = param.DataType() == TFieldType::ftUnknown ? tipoDelValor(param.Value()) : param.DataType();
    if (param.IsNull())
        return QVariant(tipoQt(tipo));
    Variant v;
    try {
        // Converts to the field type first, so that the accessors in the switch below work on a
        // value that already fits.
        v = TField::Convert({param.Name(), tipo, 0}, param.Value());
    } catch (const EConvertError &) {
        QString valor;
        // The value's text is wanted only for the message, and getting it may fail as well; the
        // name of its kind then takes its place, so that the error about the parameter still gets
        // out.
        try {
            valor = param.Value().toString();
        } catch (const Exception &) {
            valor = Variant::kindName(param.Value().kind());
        }
        throw EDatabaseError(T("Valor no válido para el parámetro '%1' (%2): '%3'")
                                 .arg(param.Name(), FieldTypeName(tipo), valor));
    }
    const QString driver = driverName.toUpper();
    // An empty driver name is treated as SQLite.
    const bool sqlite = driver == u"SQLITE" || driver.isEmpty();
    const bool comoTexto = sqlite || driver == u"PG";
    // SQLite keeps date-times as text and compares them as text: every one goes in the single
    // stored form "YYYY-MM-DD HH:MM:SS", a date at midnight, milliseconds dropped.
    switch (tipo) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: return v.toInteger();
    case TFieldType::ftLargeint: return qlonglong(v.toInt64());
    case TFieldType::ftFloat: return v.toDouble();
    case TFieldType::ftBoolean:
        if (sqlite)
            return v.toBoolean() ? 1 : 0;
        return v.toBoolean();
    case TFieldType::ftDate:
        // The zeros are literal characters in the QDate format, which gives a plain date the same
        // length as a date-time and lets the two compare correctly as text.
        if (sqlite)
            return ToQDate(v.toDate()).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
        // SQLite has already returned above, so from here this test holds for PostgreSQL alone.
        if (comoTexto)
            return ToQDate(v.toDate()).toString(Qt::ISODate);
        return ToQDate(v.toDate());
    case TFieldType::ftDateTime:
        if (sqlite)
            return ToQDateTime(v.toDate()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (comoTexto)
            return SqlDateTimeText(v.toDate());
        return ToQDateTime(v.toDate());
    // Undoes the Latin-1 reading of FromSqlValue, one byte for each character up to U+00FF.
    case TFieldType::ftBlob: return v.toString().toLatin1();
    default: return v.toString();
    }
}

} // namespace rtl
