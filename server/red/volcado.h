#pragma once

#include "platform/core/exception.h"

#include "cnmpncor.pb.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

/// The stream's spool could not keep a message: past its bound, or the disk failed.
class EVolcadoLleno : public rtl::Exception
{
public:
    using rtl::Exception::Exception;
};

/// The packets of one provider stream, between the connection's thread that reads them and the
/// stream's thread that sends them. The reader never waits for the client: what the client has not
/// taken stays in memory up to EnMemoria bytes, the rest in a temporary file without a name, so that
/// the connection goes back to the pool once the rows are read, however slowly they are sent.
class TVolcado
{
public:
    /// Past `pInMaximo` bytes kept at once, Agregar raises EVolcadoLleno.
    explicit TVolcado(qint64 pInMaximo);
    ~TVolcado();
    TVolcado(const TVolcado &) = delete;
    TVolcado &operator=(const TVolcado &) = delete;

    /// The reader's side. Agregar raises EVolcadoLleno when the message cannot be kept.
    void Agregar(cnmpncor::ProveedorMensaje &&pMensaje);
    /// No more messages; `pError`, when given, is why the reading stopped short.
    void Terminar(std::exception_ptr pError = nullptr);

    /// The sender's side: a message, nothing yet after `pEspera`, or the end (then Error() tells
    /// whether the reading failed). Raises EVolcadoLleno when the file cannot be read back.
    enum class TTurno
    {
        Mensaje,
        Nada,
        Fin
    };
    TTurno Siguiente(cnmpncor::ProveedorMensaje &pMensaje, std::chrono::milliseconds pEspera);
    std::exception_ptr Error() const;

    static constexpr qint64 EnMemoria = 256 * 1024;

private:
    void escribir(const cnmpncor::ProveedorMensaje &pMensaje);

    const qint64 m_maximo;
    mutable std::mutex m_mutex;
    std::condition_variable m_hay;
    std::deque<cnmpncor::ProveedorMensaje> m_memoria; // older than anything in the file
    qint64 m_bytesMemoria = 0;
    int m_fd = -1;
    qint64 m_escrito = 0; // file offsets
    qint64 m_leido = 0;
    bool m_fin = false;
    std::exception_ptr m_error;
};
