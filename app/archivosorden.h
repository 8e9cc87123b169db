#pragma once

#include <QList>
#include <QString>

#include <optional>

#include <sys/types.h>

/// The files one command reads and writes. An input must be a regular file; an
/// output must be a regular file or a new one, and never one of the command's
/// other files nor a protected one, whatever path, link, hard link or alias of its
/// folder names it. Each check raises rtl::Exception with a message that names the file.
class TArchivosOrden
{
public:
    /// pStQue names the file in messages, e.g. "la base de datos".
    void Entrada(const QString &pStRuta, const QString &pStQue);
    void Salida(const QString &pStRuta, const QString &pStQue);
    /// A file the command must not write, whether it exists or not: the side files of a
    /// SQLite database (journal, WAL and its index), the settings file.
    void Protegido(const QString &pStRuta, const QString &pStQue);
    /// Entrada, and the database's side files protected.
    void BaseSqlite(const QString &pStRuta, const QString &pStQue);

private:
    struct TNodo
    {
        dev_t Dispositivo;
        ino_t Nodo;
        bool operator==(const TNodo &) const = default;
    };
    /// The folder that holds a file and its name there: the same for every path that names it.
    struct TLugar
    {
        TNodo Carpeta;
        QString Nombre;
        bool operator==(const TLugar &) const = default;
    };
    struct TVisto
    {
        QString Ruta;
        QString Que;
        std::optional<TNodo> Archivo;
        std::optional<TLugar> Lugar;
    };
    static std::optional<TLugar> lugarDe(const QString &pStRuta);
    void revisarOtros(const TVisto &pNuevo) const;

    QList<TVisto> m_vistos;
};
