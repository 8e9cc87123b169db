#include "generator/escritorplano.h"

#include "generator/eregistro.h"
#include "generator/planocontable.h"
#include "platform/core/exception.h"
#include "platform/core/sha256.h"
#include "platform/core/text.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

using rtl::T;

namespace {
constexpr qsizetype TamanoBufer = 1 << 20;
constexpr size_t MaxEnCola = 4;    ///< blocks queued before Agregar waits: memory stays bounded
constexpr qint64 EnVuelo = 4 << 20; ///< bytes past which the writer waits for the disk
} // namespace

/// The threads that take the queued blocks in order: one writes them to the file, and keeps the
/// disk close behind, so that few unwritten pages pile up for the final sync; the other hashes them
/// at the same time. A block is free again once both have had it.
class TEscritorPlano::TEscritura
{
public:
    explicit TEscritura(int pFd) : m_fd(pFd), m_hilo([this] { escribirCola(); })
    {
        try {
            m_hiloHash = std::thread([this] { hashCola(); });
        } catch (...) {
            Terminar(true);
            throw;
        }
    }
    ~TEscritura() { Terminar(); }

    /// Queues a full block and returns an empty one to fill; waits while the queue is full.
    QByteArray Entregar(QByteArray pBloque)
    {
        std::unique_lock l(m_mutex);
        m_cambio.wait(l, [this] { return m_cola.size() < MaxEnCola; });
        m_cola.push_back(std::move(pBloque));
        m_cambio.notify_all();
        if (m_libres.empty()) {
            QByteArray nuevo;
            nuevo.reserve(TamanoBufer + 1024);
            return nuevo;
        }
        QByteArray libre = std::move(m_libres.back());
        m_libres.pop_back();
        return libre;
    }

    /// The SHA-256 of every block written, once Terminar has returned.
    QString Hash() { return m_hash.Hex(); }

    /// The cause of the first failed write; empty while none failed.
    QString Error()
    {
        std::lock_guard l(m_mutex);
        return m_error;
    }

    /// Writes what is queued and ends the threads; with `pDescartar`, drops it instead.
    void Terminar(bool pDescartar = false)
    {
        {
            std::lock_guard l(m_mutex);
            // The threads may be on the front blocks: they pass over the rest without writing them.
            if (pDescartar)
                m_descartar = true;
            m_fin = true;
        }
        m_cambio.notify_all();
        if (m_hilo.joinable())
            m_hilo.join();
        if (m_hiloHash.joinable())
            m_hiloHash.join();
    }

private:
    static void soloEsteHilo()
    {
#ifdef Q_OS_UNIX
        // Signals such as Ctrl-C are for the thread that runs the loop.
        sigset_t todas;
        sigfillset(&todas);
        pthread_sigmask(SIG_BLOCK, &todas, nullptr);
#endif
    }

    /// Each block in order, `pHecho` the count of those this thread is done with; a message from
    /// pTrabajo is the error of the file, unless one came before.
    template<typename F>
    void recorrer(qint64 &pHecho, F pTrabajo)
    {
        for (;;) {
            const QByteArray *bloque = nullptr;
            bool descartar = false;
            {
                std::unique_lock l(m_mutex);
                m_cambio.wait(l, [&] { return pHecho < m_primero + qint64(m_cola.size()) || m_fin; });
                if (pHecho == m_primero + qint64(m_cola.size()))
                    return;
                // A deque's elements stay where they are while others are added at its back.
                bloque = &m_cola[size_t(pHecho - m_primero)];
                descartar = m_descartar;
            }
            const QString error = descartar ? QString() : pTrabajo(*bloque);
            std::lock_guard l(m_mutex);
            if (!error.isEmpty() && m_error.isEmpty())
                m_error = error;
            ++pHecho;
            while (!m_cola.empty() && m_primero < std::min(m_escritos, m_hasheados)) {
                QByteArray libre = std::move(m_cola.front());
                m_cola.pop_front();
                ++m_primero;
                libre.resize(0); // keeps the capacity
                m_libres.push_back(std::move(libre));
            }
            m_cambio.notify_all();
        }
    }

    void escribirCola()
    {
        soloEsteHilo();
        qint64 escritos = 0;
        recorrer(m_escritos, [&](const QByteArray &pBloque) {
            // After a failed write the file is dropped: the later blocks are not written.
            bool fallo;
            {
                std::lock_guard l(m_mutex);
                fallo = !m_error.isEmpty();
            }
            return fallo ? QString() : escribir(pBloque, escritos);
        });
    }

    void hashCola()
    {
        soloEsteHilo();
        recorrer(m_hasheados, [&](const QByteArray &pBloque) {
            try {
                m_hash.Agregar(pBloque);
                return QString();
            } catch (const std::exception &e) {
                return rtl::MensajeDe(e);
            }
        });
    }

    QString escribir(const QByteArray &pBloque, qint64 &pEscritos) const
    {
        const char *p = pBloque.constData();
        qsizetype falta = pBloque.size();
        while (falta > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(falta));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            p += n;
            falta -= n;
        }
#ifdef Q_OS_LINUX
        // Start this block on its way to disk, and wait for the blocks well behind it.
        ::sync_file_range(m_fd, pEscritos, pBloque.size(), SYNC_FILE_RANGE_WRITE);
        if (pEscritos >= EnVuelo)
            ::sync_file_range(m_fd, 0, pEscritos - EnVuelo,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
#endif
        pEscritos += pBloque.size();
        return {};
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_cambio;
    std::deque<QByteArray> m_cola; ///< the blocks not yet both written and hashed, the first numbered m_primero
    qint64 m_primero = 0;
    qint64 m_escritos = 0;  ///< blocks the writing thread is done with
    qint64 m_hasheados = 0; ///< blocks the hashing thread is done with
    std::vector<QByteArray> m_libres;
    QString m_error;
    rtl::TSha256 m_hash;
    bool m_fin = false;
    bool m_descartar = false;
    std::thread m_hilo; ///< last, so that it starts after the members it uses
    std::thread m_hiloHash;
};

TEscritorPlano::TEscritorPlano(const rtl::TDestino &pDestino, const rtl::TCodePage &pCodePage)
    : m_ruta(pDestino.Ruta), m_codePage(pCodePage), m_archivo(pDestino)
{
    m_bufer.reserve(TamanoBufer + 1024);
}

TEscritorPlano::TEscritorPlano(const QString &pStRuta, const rtl::TCodePage &pCodePage)
    : TEscritorPlano(rtl::TDestino::Revisar(pStRuta), pCodePage)
{
}

TEscritorPlano::~TEscritorPlano()
{
    if (m_escritura)
        m_escritura->Terminar(!m_confirmado); // an unconfirmed file is dropped: what is queued need not be written
}

void TEscritorPlano::Agregar(const QString &pStLinea)
{
    if (!m_fallo.isEmpty())
        throw rtl::EInOutError(m_fallo);
    qsizetype mala = -1;
    if (!m_codePage.encode(pStLinea, m_bufer, &mala, rtl::TCodePage::ControlChars::Refuse))
        throw TPlanoContable::ErrorCaracter(pStLinea, mala, m_codePage.name());
    m_bufer.append("\r\n", 2);
    ++m_lineas;
    if (m_bufer.size() >= TamanoBufer)
        entregar();
}

void TEscritorPlano::entregar()
{
    if (!m_escritura) {
        try {
            m_escritura = std::make_unique<TEscritura>(m_archivo.Handle());
        } catch (const std::system_error &e) {
            // No thread, no file: the run fails as a full disk would, never as a record's error.
            fallar(T("no se pudo iniciar el hilo que lo escribe (%1)").arg(QString::fromLocal8Bit(e.what())));
        }
    }
    if (const QString error = m_escritura->Error(); !error.isEmpty())
        fallar(error);
    m_bufer = m_escritura->Entregar(std::move(m_bufer));
}

void TEscritorPlano::fallar(const QString &pStCausa)
{
    // What is queued or gathered can no longer reach the file: it is dropped, and so is every later line.
    m_fallo = T("No se puede escribir el archivo %1: %2").arg(m_ruta, pStCausa);
    m_bufer = QByteArray();
    if (m_escritura)
        m_escritura->Terminar(true);
    throw rtl::EInOutError(m_fallo);
}

void TEscritorPlano::Cerrar()
{
    if (m_cerrado)
        return;
    if (!m_fallo.isEmpty())
        throw rtl::EInOutError(m_fallo);
    if (!m_bufer.isEmpty())
        entregar();
    if (m_escritura) {
        m_escritura->Terminar();
        if (const QString error = m_escritura->Error(); !error.isEmpty())
            fallar(error);
        m_sha256 = m_escritura->Hash();
    } else {
        m_sha256 = rtl::TSha256().Hex();
    }
    m_cerrado = true;
}

void TEscritorPlano::Confirmar()
{
    if (m_confirmado)
        return;
    Cerrar();
    m_archivo.Confirmar();
    m_confirmado = true;
}
