#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryFile;
namespace google::protobuf {
class MessageLite;
}

/// The messages of one stream, kept until its client takes them: in memory up to a
/// few megabytes, then in a temporary file that has no name, so that a slow reader
/// holds disk instead of a database connection. Written whole, then read once.
class TVolcado
{
public:
    /// Past `pInMaximo` bytes Agregar raises, and so does a disk that fills.
    explicit TVolcado(qint64 pInMaximo);
    ~TVolcado();
    TVolcado(const TVolcado &) = delete;
    TVolcado &operator=(const TVolcado &) = delete;

    /// Raises rtl::Exception with the reason when the message cannot be kept.
    void Agregar(const google::protobuf::MessageLite &pMensaje);
    /// Ends the writing: raises when what was written did not all reach the disk.
    void Listo();
    /// The next message, in the order they came; false after the last. Raises when the file fails.
    bool Siguiente(google::protobuf::MessageLite &pMensaje);
    qint64 Bytes() const { return m_bytes; }

    /// Messages past this many bytes go to the file.
    static constexpr qsizetype EnMemoria = 8 * 1024 * 1024;

private:
    void aArchivo();

    qint64 m_maximo;
    qint64 m_bytes = 0;
    QByteArray m_memoria;
    qsizetype m_leido = 0;
    std::unique_ptr<QTemporaryFile> m_archivo;
    bool m_leyendo = false;
};
