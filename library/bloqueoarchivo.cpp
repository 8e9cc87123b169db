/*
 * Takes an exclusive lock on a file without waiting, and tests whether such a lock could be taken
 * now. Windows relies on an open that shares nothing, the other systems on flock over a
 * descriptor. The constructors leave the outcome in m_tomado and the duty to close in m_propio;
 * Liberar, which the destructor also runs, reads both to undo just what was acquired.
 */
#include "library/bloqueoarchivo.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

namespace {
// Share mode 0 makes other opens of the file fail while this handle lives, so holding the handle
// is holding the lock.
HANDLE abrirExclusivo(const QString &pStArchivo, DWORD pDisposicion)
{
    return CreateFileW(reinterpret_cast<LPCWSTR>(pStArchivo.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       pDisposicion, FILE_ATTRIBUTE_NORMAL, nullptr);
}
} // namespace

TBloqueoArchivo::TBloqueoArchivo(const QString &pStArchivo) : m_propio(true)
{
    HANDLE h = abrirExclusivo(pStArchivo, OPEN_ALWAYS);
    if (h != INVALID_HANDLE_VALUE) {
        m_handle = h;
        m_tomado = true;
    }
}

TBloqueoArchivo::TBloqueoArchivo(QFile &pArchivo) : m_tomado(pArchivo.isOpen()) {}

void TBloqueoArchivo::Liberar()
{
    if (m_propio && m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
    m_tomado = false;
}

bool TBloqueoArchivo::EnUso(const QString &pStArchivo)
{
    if (!QFileInfo::exists(pStArchivo))
        return false;
    HANDLE h = abrirExclusivo(pStArchivo, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(h);
    return false;
}

#else

TBloqueoArchivo::TBloqueoArchivo(const QString &pStArchivo) : m_propio(true)
{
    // When flock fails the descriptor stays open with m_tomado false; Liberar still closes it
    // because m_propio is true.
    m_fd = ::open(QFile::encodeName(pStArchivo).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd >= 0)
        m_tomado = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

TBloqueoArchivo::TBloqueoArchivo(QFile &pArchivo)
{
    m_fd = pArchivo.handle();
    if (m_fd >= 0)
        m_tomado = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

void TBloqueoArchivo::Liberar()
{
    if (m_fd >= 0) {
        // A borrowed descriptor stays open after this, so closing cannot be relied on to drop its
        // lock.
        if (m_tomado)
            ::flock(m_fd, LOCK_UN);
        if (m_propio)
            ::close(m_fd);
    }
    // Back to the empty state, so the destructor does nothing after an explicit Liberar.
    m_fd = -1;
    m_tomado = false;
}

bool TBloqueoArchivo::EnUso(const QString &pStArchivo)
{
    if (!QFileInfo::exists(pStArchivo))
        return false;
    const int fd = ::open(QFile::encodeName(pStArchivo).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool libre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd); // also drops the lock just taken
    return !libre;
}

#endif

TBloqueoArchivo::~TBloqueoArchivo() { Liberar(); }
