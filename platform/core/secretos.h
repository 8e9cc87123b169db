#pragma once

#include <QString>

namespace rtl {

/// The process leaves no core dump and cannot be attached to by another process of its user:
/// its memory holds passwords, session tokens and private keys. Raises rtl::Exception when
/// the system refuses.
void SinVolcadoDeMemoria();

/// The value of the environment variable `pNombre`, then the variable wiped (its bytes
/// overwritten where the environment keeps them) and removed, so that neither /proc nor a
/// child process sees it again. Empty when it is not set.
QString TomarVariableSecreta(const char *pNombre);

} // namespace rtl
