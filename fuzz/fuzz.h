#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken property is a finding as much as a crash: libFuzzer keeps the input that broke it.
#define CNM_EXIGIR(condicion)                                                                                          \
    do {                                                                                                               \
        if (!(condicion)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: no se cumple %s\n", __FILE__, __LINE__, #condicion);                          \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz {

/// The input, one byte at a time for choices and the rest as it comes.
class TEntrada
{
public:
    TEntrada(const uint8_t *datos, size_t n) : m_datos(datos), m_n(n) {}

    uint8_t Byte()
    {
        if (m_i >= m_n)
            return 0;
        return m_datos[m_i++];
    }
    QByteArray Resto() const { return QByteArray(reinterpret_cast<const char *>(m_datos + m_i), qsizetype(m_n - m_i)); }
    QString RestoUtf8() const { return QString::fromUtf8(reinterpret_cast<const char *>(m_datos + m_i), qsizetype(m_n - m_i)); }

private:
    const uint8_t *m_datos;
    size_t m_n;
    size_t m_i = 0;
};

} // namespace fuzz
