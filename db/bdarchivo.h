#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

/// Creation of an SQLite database file that appears only when it is complete.
class TBdArchivo
{
public:
    using TLlenado = std::function<void(QSqlDatabase &)>;

    /// Creates the database file pStRuta: a work file "NOMBRE.cnmpncor-parcial-EQUIPO-PID-N" in
    /// the same folder is opened, filled by pLlenar and moved to pStRuta at the end, so a
    /// failure leaves nothing behind and an existing file is replaced only by a whole database.
    /// Without pBoReemplazar the move never replaces a file: of several runs on one new path
    /// exactly one succeeds. Work files of this program left in the folder by a process of
    /// this computer that no longer runs are removed first.
    /// Raises EBdArchivoExistente when pStRuta exists and pBoReemplazar is false,
    /// rtl::Exception for any other failure (including those raised by pLlenar).
    static void Crear(const QString &pStRuta, bool pBoReemplazar, const TLlenado &pLlenar);

    /// Moves pStOrigen to pStDestino, in the same folder, unless pStDestino exists; the check
    /// and the move are one step. Uses renameat2 with RENAME_NOREPLACE, or link and unlink
    /// where the file system does not support it (always with pBoSoloEnlace).
    /// Raises EBdArchivoExistente when pStDestino exists (pStOrigen stays), rtl::Exception
    /// for any other failure.
    static void MoverSinReemplazar(const QString &pStOrigen, const QString &pStDestino, bool pBoSoloEnlace = false);

    /// Name of the work file of a creation of pStNombre by process pPid, its pNumero-th of the run.
    static QString NombreDeTrabajo(const QString &pStNombre, qint64 pPid, int pNumero);
};
