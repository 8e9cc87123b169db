#pragma once

#include "platform/core/variant.h"
#include "platform/data/fielddef.h"
#include "platform/data/param.h"

#include <QList>
#include <QSqlField>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace rtl {

/// Type of a column from its declared SQL type, as SQLite keeps it: DATE, TIME,
/// DATETIME and TIMESTAMP give ftDateTime; CHAR(n) fixed and VARCHAR(n) variable
/// text of n characters; TEXT and CLOB ftMemo; decimal and floating types
/// ftFloat; BLOB ftBlob; BOOLEAN ftBoolean; SMALLINT, INT[EGER] and BIGINT the
/// integer widths. ftUnknown for an empty or unrecognised text.
TFieldDef DeclaredColumnDef(const QString &name, const QString &declaredType);

/// Type of a column a Qt driver reports, for driver names "PG", "MSSQL" and
/// "ORA" (their native type codes) and any other (Qt's value type): decimals
/// arrive as ftFloat, timestamps as ftDateTime, fixed text as ftFixedChar.
TFieldDef ReportedColumnDef(const QSqlField &field, const QString &driverName);

/// Columns of an executed statement: the declared type where SQLite keeps one
/// (DeclaredColumnDef), else the type the driver reports (ReportedColumnDef).
QList<TFieldDef> ResultColumnDefs(const QSqlQuery &query, const QString &driverName);

/// A value read from the database as a value of `type`. Text in a date-time
/// column is read in the ISO forms "YYYY-MM-DD[ HH:MM[:SS[.zzz]]]" (or with "T");
/// anything else that does not convert raises EConvertError naming `column`.
Variant FromSqlValue(const QVariant &value, TFieldType type, const QString &column);

/// Converts the current row of `query` into `row` (one value per definition). A value
/// that does not convert raises EConvertError naming its column, the value and the
/// row's other columns, so that the user can find the record.
void FromSqlRow(const QSqlQuery &query, const QList<TFieldDef> &defs, QList<Variant> &row);
/// As FromSqlRow, for the values of one row as the driver gives them.
void FromSqlValues(const QList<QVariant> &values, const QList<TFieldDef> &defs, QList<Variant> &row);

/// The value to bind for `param` on a connection of `driverName`. On "SQLITE"
/// date-times and dates go in the one stored form "YYYY-MM-DD HH:MM:SS" (milliseconds
/// dropped, a date at midnight); on "PG" date-times go as text "YYYY-MM-DD HH:MM:SS"
/// (".zzz" added when the time has milliseconds) and dates as "YYYY-MM-DD". SQLite
/// gets booleans as 1/0.
/// A null value is bound as a typed null. Raises EDatabaseError naming the
/// parameter when its value does not convert to its declared type.
QVariant ToSqlValue(const TParam &param, const QString &driverName);

} // namespace rtl
