/*
 * Writes a text file line by line under an exclusive lock. AssignFile sets the name, Rewrite or
 * Append opens through abrir, WriteLn adds lines and CloseFile ends the cycle, after which the
 * object can be used again. Failures go through fallo, which adds the file name to the message.
 */
#include "library/gnarchivotexto.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

using rtl::T;

void TGnArchivoTexto::fallo(const QString &pStMensaje) const
{
    throw rtl::EInOutError(T("Error de entrada/salida en el archivo '%1': %2").arg(m_nombre, pStMensaje));
}

void TGnArchivoTexto::AssignFile(const QString &pStArchivo)
{
    if (Abierto())
        fallo(T("el archivo está abierto"));
    m_nombre = pStArchivo;
}

void TGnArchivoTexto::abrir(QIODevice::OpenMode pModo)
{
    if (Abierto())
        fallo(T("el archivo ya está abierto"));
    if (m_nombre.isEmpty())
        fallo(T("no se ha asignado un nombre de archivo"));
    m_archivo.setFileName(m_nombre);
    // Append first: the lock must be held before the contents are emptied.
    if (!m_archivo.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        fallo(m_archivo.errorString());
    auto bloqueo = std::make_unique<TBloqueoArchivo>(m_archivo);
    if (!bloqueo->Tomado()) {
        m_archivo.close();
        fallo(T("el archivo está en uso por otro proceso"));
    }
    // Only Rewrite reaches the truncation, and only with the lock held, so a file another writer
    // has locked keeps its contents.
    if (!(pModo & QIODevice::Append) && !m_archivo.resize(0)) {
        // The message is copied first because closing a QFile can clear its error.
        const QString texto = m_archivo.errorString();
        bloqueo.reset();
        m_archivo.close();
        fallo(texto);
    }
    m_bloqueo = std::move(bloqueo);
}

void TGnArchivoTexto::Rewrite() { abrir(QIODevice::WriteOnly); }

void TGnArchivoTexto::Append() { abrir(QIODevice::WriteOnly | QIODevice::Append); }

void TGnArchivoTexto::WriteLn(const QString &pStLinea)
{
    if (!Abierto())
        fallo(T("el archivo no está abierto"));
    // The line end is always '\n' here; QIODevice::Text turns it into the platform's own.
    const QByteArray bytes = (pStLinea + u'\n').toUtf8();
    if (m_archivo.write(bytes) != bytes.size() || !m_archivo.flush())
        fallo(m_archivo.errorString());
}

void TGnArchivoTexto::CloseFile()
{
    if (!Abierto())
        fallo(T("el archivo no está abierto"));
    // The result is kept rather than raised at once, so a failed flush still releases the lock and
    // closes the file. The lock goes before the close because it works on the file's descriptor.
    const bool escrito = m_archivo.flush();
    const QString texto = m_archivo.errorString();
    m_bloqueo.reset();
    m_archivo.close();
    if (!escrito)
        fallo(texto);
}
