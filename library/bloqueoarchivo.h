#pragma once

#include <QString>

class QFile;

/// An exclusive lock on a file that this system's writers hold while they
/// write it, so that ArchivoenUso sees the file as in use. On Linux an advisory
/// flock(LOCK_EX | LOCK_NB) on an open file description: two descriptions
/// exclude each other even inside one process. On Windows the exclusive open
/// itself is the lock. The lock is never waited for: Tomado() says whether it
/// was taken, and it is released with the object.
class TBloqueoArchivo
{
public:
    /// Opens the file for writing (creating it when missing, never truncating
    /// it) and tries to lock it.
    explicit TBloqueoArchivo(const QString &pStArchivo);
    /// Locks a file already open in `pArchivo` (not owned; it must stay open
    /// while locked). On Windows the open file is already exclusive enough and
    /// the lock is always taken.
    explicit TBloqueoArchivo(QFile &pArchivo);
    ~TBloqueoArchivo();
    TBloqueoArchivo(const TBloqueoArchivo &) = delete;
    TBloqueoArchivo &operator=(const TBloqueoArchivo &) = delete;

    bool Tomado() const { return m_tomado; }
    /// Releases the lock now (the destructor does it otherwise).
    void Liberar();

    /// True when the file exists and the exclusive lock cannot be taken on it now
    /// (or the system refuses to open it for reading and writing).
    static bool EnUso(const QString &pStArchivo);

private:
    bool m_tomado = false;
    bool m_propio = false;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
