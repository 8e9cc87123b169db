#pragma once

#include "platform/core/archivonuevo.h"
#include "platform/core/codepage.h"

#include <QByteArray>
#include <QString>

#include <memory>

/// Writes the lines of a flat file, each followed by CR LF, in a single-byte
/// code page. Lines stream to a temporary file in the target's folder, which
/// replaces the target only at Confirmar (flushed to disk, then renamed): the
/// target is never half written, and a process that dies leaves it as it was; a link or another
/// file put in the target's place after its check is neither followed nor replaced.
/// Full blocks are written, and pushed to disk, by a thread of their own, so
/// that the caller's loop does not wait for the disk.
class TEscritorPlano
{
public:
    /// Raises rtl::EInOutError when the temporary file cannot be made.
    TEscritorPlano(const rtl::TDestino &pDestino, const rtl::TCodePage &pCodePage);
    /// The target checked now.
    TEscritorPlano(const QString &pStRuta, const rtl::TCodePage &pCodePage);
    ~TEscritorPlano();
    TEscritorPlano(const TEscritorPlano &) = delete;
    TEscritorPlano &operator=(const TEscritorPlano &) = delete;

    /// Adds one line. Raises ERegistro naming the field and the character
    /// when the line has a control character or one the code page cannot
    /// represent; the line is then not added. Raises rtl::EInOutError when an
    /// earlier block could not be written: from then on every call does so at
    /// once, and the file is never confirmed.
    void Agregar(const QString &pStLinea);
    /// Writes the lines added so far to the temporary file, without putting it in place: from
    /// then on Sha256 is the file's and no line may be added. Raises rtl::EInOutError.
    void Cerrar();
    /// Makes the file appear with the lines added so far (Cerrar first). Raises rtl::EInOutError.
    void Confirmar();
    /// The SHA-256 of the file's bytes in small hexadecimal, once Cerrar has returned.
    const QString &Sha256() const { return m_sha256; }

    qint64 Lineas() const { return m_lineas; }
    const QString &Ruta() const { return m_ruta; }

private:
    class TEscritura;

    void entregar();
    [[noreturn]] void fallar(const QString &pStCausa);

    QString m_ruta;
    const rtl::TCodePage &m_codePage;
    rtl::TArchivoNuevo m_archivo;
    QByteArray m_bufer;
    std::unique_ptr<TEscritura> m_escritura;
    QString m_fallo; ///< the message of the write that failed; empty while none did
    qint64 m_lineas = 0;
    QString m_sha256;
    bool m_cerrado = false;
    bool m_confirmado = false;
};
