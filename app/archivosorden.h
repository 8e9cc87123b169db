#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

/// The files one command reads and writes. An input must be a regular file; an
/// output must be a regular file or a new one, and never one of the command's
/// other files, whatever path, link or hard link names it. Each check raises
/// rtl::Exception with a message that names the file.
class TArchivosOrden
{
public:
    /// pStQue names the file in messages, e.g. "la base de datos".
    void Entrada(const QString &pStRuta, const QString &pStQue);
    void Salida(const QString &pStRuta, const QString &pStQue);

private:
    struct TVisto
    {
        QString Ruta;
        QString Que;
        dev_t Dispositivo;
        ino_t Nodo;
    };
    void revisarOtros(const QString &pStRuta, const QString &pStQue, dev_t pDispositivo, ino_t pNodo) const;

    QList<TVisto> m_vistos;
};
