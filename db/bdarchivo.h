#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

/// Creation of an SQLite database file that appears only when it is complete.
class TBdArchivo
{
public:
    using TLlenado = std::function<void(QSqlDatabase &)>;

    /// Creates the database file pStRuta: a temporary file in the same folder is opened,
    /// filled by pLlenar and renamed to pStRuta at the end, so a failure leaves nothing
    /// behind and an existing file is replaced only by a whole database.
    /// Raises EBdArchivoExistente when pStRuta exists and pBoReemplazar is false,
    /// rtl::Exception for any other failure (including those raised by pLlenar).
    static void Crear(const QString &pStRuta, bool pBoReemplazar, const TLlenado &pLlenar);
};
