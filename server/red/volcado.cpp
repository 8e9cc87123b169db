#include "server/red/volcado.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <google/protobuf/message_lite.h>

#include <QDir>
#include <QTemporaryFile>
#include <QtEndian>

using rtl::T;

TVolcado::TVolcado(qint64 pInMaximo) : m_maximo(pInMaximo) {}

TVolcado::~TVolcado() = default;

void TVolcado::Agregar(const google::protobuf::MessageLite &pMensaje)
{
    const size_t largo = pMensaje.ByteSizeLong();
    if (m_bytes + qint64(largo) + 4 > m_maximo)
        throw rtl::Exception(T("La consulta da más de %1 MB, lo que el servidor guarda de una consulta mientras su cliente la lee")
                                 .arg(m_maximo / (1024 * 1024)));
    QByteArray bloque(qsizetype(4 + largo), Qt::Uninitialized);
    qToLittleEndian(quint32(largo), bloque.data());
    pMensaje.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t *>(bloque.data() + 4));
    m_bytes += bloque.size();
    if (!m_archivo) {
        m_memoria += bloque;
        if (m_memoria.size() > EnMemoria)
            aArchivo();
        return;
    }
    if (m_archivo->write(bloque) != bloque.size())
        throw rtl::Exception(T("No se pudieron guardar las filas de la consulta en %1: %2").arg(QDir::tempPath(), m_archivo->errorString()));
}

void TVolcado::aArchivo()
{
    auto f = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("cnmpncor-volcado-XXXXXX")));
    if (!f->open())
        throw rtl::Exception(T("No se puede crear un archivo temporal en %1 para las filas de la consulta: %2")
                                 .arg(QDir::tempPath(), f->errorString()));
    // Nameless from now on: nobody else opens it, and it goes with the stream whatever happens.
    QFile::remove(f->fileName());
    f->setAutoRemove(false);
    if (f->write(m_memoria) != m_memoria.size())
        throw rtl::Exception(T("No se pudieron guardar las filas de la consulta en %1: %2").arg(QDir::tempPath(), f->errorString()));
    m_memoria = QByteArray();
    m_archivo = std::move(f);
}

void TVolcado::Listo()
{
    if (m_leyendo || !m_archivo)
        return;
    if (!m_archivo->flush() || !m_archivo->seek(0))
        throw rtl::Exception(T("No se pudieron guardar las filas de la consulta en %1: %2").arg(QDir::tempPath(), m_archivo->errorString()));
    m_leyendo = true;
}

bool TVolcado::Siguiente(google::protobuf::MessageLite &pMensaje)
{
    if (!m_archivo) {
        if (m_leido >= m_memoria.size())
            return false;
        const quint32 largo = qFromLittleEndian<quint32>(m_memoria.constData() + m_leido);
        const bool bien = pMensaje.ParseFromArray(m_memoria.constData() + m_leido + 4, int(largo));
        m_leido += 4 + qsizetype(largo);
        if (!bien)
            throw rtl::Exception(T("Las filas guardadas de la consulta no se pudieron leer"));
        return true;
    }
    if (!m_leyendo)
        Listo();
    char cabeza[4];
    const qint64 n = m_archivo->read(cabeza, 4);
    if (n == 0)
        return false;
    const quint32 largo = qFromLittleEndian<quint32>(cabeza);
    const QByteArray cuerpo = n == 4 ? m_archivo->read(largo) : QByteArray();
    if (n != 4 || cuerpo.size() != qsizetype(largo) || !pMensaje.ParseFromArray(cuerpo.constData(), cuerpo.size()))
        throw rtl::Exception(T("Las filas guardadas de la consulta no se pudieron leer: %1").arg(m_archivo->errorString()));
    return true;
}
