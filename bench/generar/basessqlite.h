#pragma once

#include <QString>

namespace bench {

/// What a read of the grouped query gave: its rows and a sum of every value read, which makes the
/// reads count and lets two reads be compared.
struct TLectura
{
    qint64 Filas = 0;
    quint64 Control = 0;
};

/// The grouped query on a file through SQLite's C API, from open to the last row; every column
/// of every row is read as its type is. pBoAjustes runs the statements the generator runs on its
/// read connections (TAjustesSqlite::Lectura()) first, with its busy timeout; without, SQLite's
/// defaults. The process settings (TAjustesSqlite::Proceso()) are the caller's. Returns the
/// seconds; raises TFalla when the query fails.
double MedirConsultaSqlite(const QString &pStRuta, bool pBoAjustes, TLectura &pLectura);

/// What F reports of one database file.
struct TInsercion
{
    double Segundos = 0; // the movements' insert, timed when the file was made
    qint64 Bytes = 0;    // the file's size
    QString Aviso;       // for the first schema, what the current one forces on it that it cannot drop
};

/// Makes the database of pInMovimientos movements (and the company of `generar`) unless the file
/// holds them already in the schema of now and the data's version: the current schema, what
/// TBdEsquema::Crear makes, or with pBoPrimero the first one, the same with NM_NCMOV indexed on
/// FEC_PROC alone. pBoRehacer makes it in any case. Raises TFalla, or rtl::Exception from the schema.
TInsercion PrepararBaseSqlite(const QString &pStRuta, qint64 pInMovimientos, bool pBoPrimero, bool pBoRehacer);

} // namespace bench
