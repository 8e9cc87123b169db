#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

/// The demonstration data set: the companies CORVENA (1) and TEXTILES DEL VALLE (2), the
/// program master, payroll accounting movements of each company on four month-ends of 2022,
/// countries and a sample of the Colombian political division. The same rows every time.
///
/// Every process date of every company balances (debits equal credits). The two companies
/// share no account, accounting cost centre, third party or document number. CORVENA's dates
/// of March and June also hold pairs of movements that cannot go into the flat file: a remark
/// with characters outside Windows-1252 and an amount of 10^15, which does not fit in 17 digits
/// of hundredths; the other company's dates all run clean.
class TBdDemo
{
public:
    static constexpr qint16 CodigoEmpresa = 1;
    static constexpr qint16 CodigoSegundaEmpresa = 2;
    static constexpr qint16 CodigoColombia = 169;

    struct TEmpresa
    {
        qint16 codigo;
        QString nombre; ///< NOM_EMPR
        int movimientos; ///< its NM_NCMOV rows
    };

    /// Process dates of the movements, in order (the same for both companies).
    static QList<QDate> FechasProceso();
    /// The companies in the order of their codes.
    static QList<TEmpresa> Empresas();
    /// The line `bd demo` prints after loading: the movements of each company and the dates, as
    /// "576 movimientos de la empresa 1 CORVENA y N de la empresa 2 ..., fechas de proceso ...".
    static QString Resumen();
    /// A company's report logo, a PNG image drawn here: the same bytes on every call; empty
    /// for a code that is not one of the demo's.
    static QByteArray Logo(qint16 pEmpresa = CodigoEmpresa);

    /// Loads the data on an open database that has the schema and no rows, in one
    /// transaction: all or nothing. Returns the number of movements (NM_NCMOV rows) of all companies.
    /// Raises rtl::Exception with the database's message.
    static int Cargar(QSqlDatabase &pBd);
    /// The same rows inside the caller's transaction, which a failure leaves to the caller.
    static int CargarEnTransaccion(QSqlDatabase &pBd);
};
