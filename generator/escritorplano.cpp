#include "generator/escritorplano.h"

#include "platform/exception.h"
#include "platform/text.h"

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

using rtl::T;

namespace {
constexpr qsizetype TamanoBufer = 1 << 20;
}

TEscritorPlano::TEscritorPlano(const QString &pStRuta, const rtl::TCodePage &pCodePage)
    : m_ruta(pStRuta), m_codePage(pCodePage), m_archivo(pStRuta)
{
    if (!m_archivo.open(QIODevice::WriteOnly))
        throw rtl::EInOutError(T("No se puede crear el archivo %1: %2").arg(pStRuta, m_archivo.errorString()));
    m_bufer.reserve(TamanoBufer + 1024);
}

TEscritorPlano::~TEscritorPlano()
{
    if (!m_confirmado)
        m_archivo.cancelWriting();
}

void TEscritorPlano::Agregar(const QString &pStLinea)
{
    qsizetype mala = -1;
    if (!m_codePage.encode(pStLinea, m_bufer, &mala)) {
        const QChar c = pStLinea[mala];
        throw rtl::Exception(T("El carácter «%1» (U+%2) en la posición %3 de la línea no existe en la página de códigos %4")
                                 .arg(c)
                                 .arg(c.unicode(), 4, 16, QChar(u'0'))
                                 .arg(mala + 1)
                                 .arg(m_codePage.name()));
    }
    m_bufer.append("\r\n", 2);
    ++m_lineas;
    if (m_bufer.size() >= TamanoBufer)
        vaciar();
}

void TEscritorPlano::vaciar()
{
    if (m_bufer.isEmpty())
        return;
    if (m_archivo.write(m_bufer) != m_bufer.size() || !m_archivo.flush())
        throw rtl::EInOutError(T("No se puede escribir el archivo %1: %2").arg(m_ruta, m_archivo.errorString()));
#ifdef Q_OS_LINUX
    // Start writing this block to disk now, so that the sync at the end has little left to wait for.
    ::sync_file_range(m_archivo.handle(), m_escritos, m_bufer.size(), SYNC_FILE_RANGE_WRITE);
#endif
    m_escritos += m_bufer.size();
    m_bufer.resize(0); // keeps the capacity
}

void TEscritorPlano::Confirmar()
{
    if (m_confirmado)
        return;
    vaciar();
    if (!m_archivo.flush() || ::fsync(m_archivo.handle()) != 0 || !m_archivo.commit())
        throw rtl::EInOutError(T("No se puede escribir el archivo %1: %2").arg(m_ruta, m_archivo.errorString()));
    m_confirmado = true;
}
