#pragma once

#include <QList>
#include <QString>

/// One difference between an SQLite database and the schema the program creates, or one
/// stored date-time that is not in the form "YYYY-MM-DD HH:MM:SS".
struct TBdHallazgo
{
    enum class TClase {
        FaltaTabla,
        FaltaColumna,
        TipoDistinto,
        NulosDistintos,
        ClaveDistinta,
        FaltaRestriccion,
        CotejoDistinto,
        FaltaIndice,
        FechaFueraDeForma,
        MasFechasFueraDeForma, ///< the rows past those listed, counted in encontrado
    };

    TClase clase;
    QString tabla;
    QString columna;    ///< empty when the finding is about the whole table
    QString fila;       ///< FechaFueraDeForma: "rowid N" or the key, e.g. "COD_EMPR=1, NUM_PROC=2"
    QString encontrado; ///< what the database has: a value as an SQL literal, a type, a collation...
    QString esperado;   ///< what the schema has

    /// The finding as one line of the report, in Spanish.
    QString Texto() const;
};

/// Review of an existing SQLite database against the schema TBdEsquema creates.
class TBdRevision
{
public:
    /// Rows listed per date-time column; the rest are counted in one finding.
    static constexpr int FilasPorColumna = 20;

    /// Opens pStRuta read-only and compares every table of the schema: the table, its columns
    /// with their declared types, NOT NULL, collations and CHECK constraints, its primary key
    /// and indexes; then lists the rows whose date-time columns hold anything but the stored
    /// form. Tables and columns the schema does not have are not findings. Empty when sound.
    /// Raises rtl::Exception when the review cannot run: no such file, not an SQLite database.
    static QList<TBdHallazgo> Revisar(const QString &pStRuta);
};
