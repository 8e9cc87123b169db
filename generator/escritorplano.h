#pragma once

#include "platform/core/codepage.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>

/// Writes the lines of a flat file, each followed by CR LF, in a single-byte
/// code page. Lines stream to a temporary file in the target's folder, which
/// replaces the target only at Confirmar (flushed to disk, then renamed): the
/// target is never half written, and a process that dies leaves it as it was.
/// Full blocks are written, and pushed to disk, by a thread of their own, so
/// that the caller's loop does not wait for the disk.
class TEscritorPlano
{
public:
    /// Raises rtl::EInOutError when the temporary file cannot be made.
    TEscritorPlano(const QString &pStRuta, const rtl::TCodePage &pCodePage);
    ~TEscritorPlano();
    TEscritorPlano(const TEscritorPlano &) = delete;
    TEscritorPlano &operator=(const TEscritorPlano &) = delete;

    /// Adds one line. Raises rtl::Exception naming the character when the code
    /// page cannot represent it; the line is then not added. Raises
    /// rtl::EInOutError when an earlier block could not be written.
    void Agregar(const QString &pStLinea);
    /// Makes the file appear with the lines added so far. Raises rtl::EInOutError.
    void Confirmar();

    qint64 Lineas() const { return m_lineas; }
    const QString &Ruta() const { return m_ruta; }

private:
    class TEscritura;

    void entregar();
    [[noreturn]] void fallar(const QString &pStCausa) const;

    QString m_ruta;
    const rtl::TCodePage &m_codePage;
    QSaveFile m_archivo;
    QByteArray m_bufer;
    std::unique_ptr<TEscritura> m_escritura;
    qint64 m_lineas = 0;
    bool m_confirmado = false;
};
