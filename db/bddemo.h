#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>

/// The demonstration data set: the company CORVENA, the program master, payroll
/// accounting movements of four month-ends of 2022, countries and a sample of the
/// Colombian political division. The same rows every time.
///
/// Every process date balances (debits equal credits). The dates of March and June
/// also hold pairs of movements that cannot go into the flat file: a remark with
/// characters outside Windows-1252 and an amount of 10^15, which does not fit in
/// 17 digits of hundredths.
class TBdDemo
{
public:
    static constexpr qint16 CodigoEmpresa = 1;
    static constexpr qint16 CodigoColombia = 169;

    /// Process dates of the movements, in order.
    static QList<QDate> FechasProceso();
    /// The company's report logo, a PNG image drawn here: the same bytes on every call.
    static QByteArray Logo();

    /// Loads the data on an open database that has the schema and no rows, in one
    /// transaction: all or nothing. Returns the number of movements (NM_NCMOV rows).
    /// Raises rtl::Exception with the database's message.
    static int Cargar(QSqlDatabase &pBd);
    /// The same rows inside the caller's transaction, which a failure leaves to the caller.
    static int CargarEnTransaccion(QSqlDatabase &pBd);
};
