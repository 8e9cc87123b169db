#pragma once

#include "platform/core/archivonuevo.h"

#include <QList>
#include <QString>

#include <optional>

/// The files one command reads and writes. An input must be a regular file; an
/// output must be a regular file or a new one, and never one of the command's
/// other files nor a protected one, whatever path, link, hard link or alias of its
/// folder names it. Each check raises rtl::Exception with a message that names the file.
class TArchivosOrden
{
public:
    /// pStQue names the file in messages, e.g. "la base de datos".
    /// Returns the file's node.
    rtl::TNodoArchivo Entrada(const QString &pStRuta, const QString &pStQue);
    /// The output as checked: what its writer must find in its place when it commits.
    rtl::TDestino Salida(const QString &pStRuta, const QString &pStQue);
    /// A file the command must not write, whether it exists or not: the side files of a
    /// SQLite database (journal, WAL and its index), the settings file.
    void Protegido(const QString &pStRuta, const QString &pStQue);
    /// Entrada, and the database's side files protected.
    rtl::TNodoArchivo BaseSqlite(const QString &pStRuta, const QString &pStQue);

private:
    using TNodo = rtl::TNodoArchivo;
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
