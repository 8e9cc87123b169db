#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

namespace rtl {

/// "una carpeta", "un dispositivo"…: what a file of that mode is, for messages.
QString TipoDeArchivo(mode_t pModo);

/// A file or folder by device and inode: the same whatever path, link or alias names it.
struct TNodoArchivo
{
    dev_t Dispositivo = 0;
    ino_t Nodo = 0;
    bool operator==(const TNodoArchivo &) const = default;

    /// The node a path names, links followed; none when it cannot be stat'ed.
    static std::optional<TNodoArchivo> De(const QString &pStRuta);
};

/// Where an output goes, as it was when it was checked. Links are followed once, here: a
/// link put in its place later is never followed.
struct TDestino
{
    QString Ruta;                        ///< as given, for messages
    QString Carpeta;                     ///< the folder that holds the file, links resolved
    QString Nombre;                      ///< the file's name in that folder
    TNodoArchivo NodoCarpeta;
    std::optional<TNodoArchivo> Archivo; ///< the file that was there; none for a new one

    /// Raises EInOutError when the folder does not exist or the path names something
    /// that is not a regular file.
    static TDestino Revisar(const QString &pStRuta);
};

/// A new version of a file, written beside it and put in its place by Confirmar only while
/// the place holds what the check saw. A link, another file or another folder put there
/// meanwhile fails the commit and is left as it is; so is the earlier file.
class TArchivoNuevo
{
public:
    /// Raises EInOutError when the temporary file cannot be made or the folder is no longer
    /// the one checked.
    explicit TArchivoNuevo(const TDestino &pDestino);
    ~TArchivoNuevo();
    TArchivoNuevo(const TArchivoNuevo &) = delete;
    TArchivoNuevo &operator=(const TArchivoNuevo &) = delete;

    /// The temporary file, open for writing.
    int Handle() const { return m_fd; }
    const TDestino &Destino() const { return m_destino; }
    /// Writes all of `pDatos`; raises EInOutError.
    void Escribir(const char *pDatos, qint64 pBytes);
    /// Flushes the file to disk and puts it in place. Raises EInOutError; the temporary
    /// file is then removed and the place left as it is.
    void Confirmar();

private:
    [[noreturn]] void fallar(const QString &pStCausa);
    void descartar();
    /// Gives the temporary file a name in the folder: a new file when `pFd` is negative, else that unnamed one.
    void nombrar(int pFd);

    TDestino m_destino;
    int m_dir = -1;
    int m_fd = -1;
    QString m_temporal; ///< the temporary file's name in the folder; empty while it has none
};

} // namespace rtl
