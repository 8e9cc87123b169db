#pragma once

#include <QString>

#include <stdexcept>

namespace bench {

/// A measurement that could not be made; what() says why, in the report's words.
struct TFalla : std::runtime_error
{
    explicit TFalla(const QString &pStTexto) : std::runtime_error(pStTexto.toStdString()) {}
};

[[noreturn]] inline void Fallar(const QString &pStTexto) { throw TFalla(pStTexto); }

} // namespace bench
