/*
 * Wraps an OpenSSL digest context: the constructor starts it, Agregar feeds it and Hex closes it,
 * with a failed step raising Exception.
 */
#include "platform/core/sha256.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <openssl/evp.h>

namespace rtl {

struct TSha256::TEstado
{
    // May be null; the constructor of TSha256 checks it before use, and EVP_MD_CTX_free accepts
    // null.
    EVP_MD_CTX *Ctx = EVP_MD_CTX_new();
    ~TEstado() { EVP_MD_CTX_free(Ctx); }
};

TSha256::TSha256() : m_estado(std::make_unique<TEstado>())
{
    if (!m_estado->Ctx || EVP_DigestInit_ex(m_estado->Ctx, EVP_sha256(), nullptr) != 1)
        throw Exception(T("No se pudo preparar el cálculo del SHA-256 (OpenSSL)"));
}

// Defined here because unique_ptr needs the complete TEstado to delete it.
TSha256::~TSha256() = default;

void TSha256::Agregar(QByteArrayView pBytes)
{
    if (!pBytes.isEmpty() && EVP_DigestUpdate(m_estado->Ctx, pBytes.data(), size_t(pBytes.size())) != 1)
        throw Exception(T("No se pudo calcular el SHA-256 (OpenSSL)"));
}

QString TSha256::Hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (EVP_DigestFinal_ex(m_estado->Ctx, digest, &largo) != 1)
        throw Exception(T("No se pudo calcular el SHA-256 (OpenSSL)"));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(largo)).toHex());
}

} // namespace rtl
