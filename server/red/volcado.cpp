/*
 * Queues the messages of one stream between a thread that produces them and one that reads them,
 * in order, first in memory and then in a temporary file. Agregar adds and Siguiente takes out;
 * Terminar marks the end, after which Siguiente still hands over what is left before it answers
 * Fin. One mutex guards the counters, and m_leido and m_escrito delimit the unread part of the
 * file. It relies on a single producer and a single reader, since both sides let go of the lock
 * halfway through their work.
 */
#include "server/red/volcado.h"

#include "platform/core/text.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using rtl::T;

namespace {

QString motivo(int pInErrno) { return QString::fromLocal8Bit(std::strerror(pInErrno)); }

} // namespace

TVolcado::TVolcado(qint64 pInMaximo) : m_maximo(pInMaximo) {}

TVolcado::~TVolcado()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TVolcado::Agregar(cnmpncor::ProveedorMensaje &&pMensaje)
{
    const qint64 largo = qint64(pMensaje.ByteSizeLong());
    {
        std::lock_guard l(m_mutex);
        // Only unread bytes count, in memory and in the file, so a reader that keeps up lets the
        // total pass m_maximo. With 60 in memory, 30 unread in the file and a limit of 100, a
        // message of 10 enters and one of 11 throws.
        if (m_bytesMemoria + (m_escrito - m_leido) + largo > m_maximo)
            throw EVolcadoLleno(T("La consulta guardaría más de %1 MB mientras su cliente la lee, lo que el servidor admite")
                                    .arg(m_maximo / (1024 * 1024)));
        // In memory only while nothing waits in the file: the order stays that of the rows.
        if (m_escrito == m_leido && (m_memoria.empty() || m_bytesMemoria + largo <= EnMemoria)) {
            // An empty memory queue takes a message of whatever size, even above EnMemoria.
            m_bytesMemoria += largo;
            m_memoria.push_back(std::move(pMensaje));
            m_hay.notify_one();
            return;
        }
    }
    // The lock is free here, but meanwhile the reader can only make room, so the limit just
    // checked still holds.
    escribir(pMensaje);
}

void TVolcado::escribir(const cnmpncor::ProveedorMensaje &pMensaje)
{
    const std::string cuerpo = pMensaje.SerializeAsString();
    // Each record is a 4-byte little-endian length and then the body: a body of 10 bytes takes 14
    // in the file.
    std::string bloque(4, '\0');
    qToLittleEndian(quint32(cuerpo.size()), bloque.data());
    bloque += cuerpo;
    std::lock_guard l(m_mutex);
    if (m_fd < 0) {
        const QByteArray carpeta = QFile::encodeName(QDir::tempPath());
        // Nameless: nobody else opens it, and it goes with the stream whatever happens.
        m_fd = ::open(carpeta.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
            // A file system without O_TMPFILE: a name, removed at once.
            QByteArray plantilla = carpeta + "/cnmpncor-volcado-XXXXXX";
            m_fd = ::mkostemp(plantilla.data(), O_CLOEXEC);
            if (m_fd >= 0)
                ::unlink(plantilla.constData());
        }
        if (m_fd < 0)
            throw EVolcadoLleno(T("No se puede crear un archivo temporal en %1 para las filas de la consulta: %2")
                                    .arg(QDir::tempPath(), motivo(errno)));
    }
    for (size_t hecho = 0; hecho < bloque.size();) {
        const ssize_t n = ::pwrite(m_fd, bloque.data() + hecho, bloque.size() - hecho, m_escrito + qint64(hecho));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EVolcadoLleno(T("No se pudieron guardar las filas de la consulta en %1: %2").arg(QDir::tempPath(), motivo(errno)));
        hecho += size_t(n);
    }
    // Moves only once the whole block is written, so the reader never sees half a record and a
    // failed write leaves nothing to read.
    m_escrito += qint64(bloque.size());
    m_hay.notify_one();
}

void TVolcado::Terminar(std::exception_ptr pError)
{
    std::lock_guard l(m_mutex);
    m_fin = true;
    m_error = pError;
    m_hay.notify_all();
}

std::exception_ptr TVolcado::Error() const
{
    std::lock_guard l(m_mutex);
    return m_error;
}

// Nada means that the wait ran out, not that the stream ended. After Fin, Error tells a normal end
// (null) from a failed one.
TVolcado::TTurno TVolcado::Siguiente(cnmpncor::ProveedorMensaje &pMensaje, std::chrono::milliseconds pEspera)
{
    std::unique_lock l(m_mutex);
    const auto hay = [this] { return !m_memoria.empty() || m_leido < m_escrito || m_fin; };
    if (!m_hay.wait_for(l, pEspera, hay))
        return TTurno::Nada;
    // Memory goes first: nothing enters it while the file has unread records, so what it holds is
    // older than they are.
    if (!m_memoria.empty()) {
        pMensaje = std::move(m_memoria.front());
        m_memoria.pop_front();
        m_bytesMemoria -= qint64(pMensaje.ByteSizeLong());
        return TTurno::Mensaje;
    }
    if (m_leido < m_escrito) {
        // Only this thread reads, and the writer only appends past m_escrito: the lock is not needed for the read itself.
        const qint64 desde = m_leido;
        l.unlock();
        char cabeza[4];
        std::string cuerpo;
        const auto leer = [this](char *pDestino, size_t pInBytes, qint64 pInDesde) {
            for (size_t hecho = 0; hecho < pInBytes;) {
                const ssize_t n = ::pread(m_fd, pDestino + hecho, pInBytes - hecho, pInDesde + qint64(hecho));
                if (n < 0 && errno == EINTR)
                    continue;
                // A read of 0 bytes means the file ends before the record does, and is reported as
                // EIO because errno is not set then.
                if (n <= 0)
                    throw EVolcadoLleno(T("Las filas guardadas de la consulta no se pudieron leer: %1").arg(motivo(n < 0 ? errno : EIO)));
                hecho += size_t(n);
            }
        };
        leer(cabeza, 4, desde);
        cuerpo.resize(qFromLittleEndian<quint32>(cabeza));
        leer(cuerpo.data(), cuerpo.size(), desde + 4);
        if (!pMensaje.ParseFromString(cuerpo))
            throw EVolcadoLleno(T("Las filas guardadas de la consulta no se pudieron leer"));
        l.lock();
        // Until this moves, Agregar sees the record as unread and keeps sending new messages to
        // the file, behind it.
        m_leido = desde + 4 + qint64(cuerpo.size());
        return TTurno::Mensaje;
    }
    return TTurno::Fin;
}
