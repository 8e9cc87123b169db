#pragma once

#include "library/bloqueoarchivo.h"

#include <QFile>
#include <QString>

#include <memory>

/// A text file written line by line (UTF-8, the platform's line end). While it
/// is open for writing it holds the exclusive lock of TBloqueoArchivo, so other
/// writers and ArchivoenUso see it as in use. Every failure raises
/// rtl::EInOutError: opening, writing or closing a file that is not open, a
/// failed open, a failed write.
class TGnArchivoTexto
{
public:
    TGnArchivoTexto() = default;
    TGnArchivoTexto(const TGnArchivoTexto &) = delete;
    TGnArchivoTexto &operator=(const TGnArchivoTexto &) = delete;

    /// Names the file; it must not be open.
    void AssignFile(const QString &pStArchivo);
    const QString &FileName() const { return m_nombre; }

    /// Creates the file, or empties it, and opens it for writing.
    void Rewrite();
    /// Opens the file for writing at its end, creating it when missing.
    void Append();
    bool Abierto() const { return m_archivo.isOpen(); }

    /// Writes the text and a line end; each line reaches the file at once.
    void WriteLn(const QString &pStLinea);
    /// Flushes, releases the lock and closes.
    void CloseFile();

private:
    void abrir(QIODevice::OpenMode pModo);
    [[noreturn]] void fallo(const QString &pStMensaje) const;

    QString m_nombre;
    QFile m_archivo;
    std::unique_ptr<TBloqueoArchivo> m_bloqueo;
};
