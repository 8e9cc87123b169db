#pragma once

#include "platform/remote/iappserver.h"

#include <QString>

#include <functional>
#include <memory>

/// The network application server that `--servidor HOST:PUERTO` names, signed in:
/// the [Red] settings of the suite settings file, the user pStUsuario (or $USER
/// when empty), the password from the environment variable CNMPNCOR_CLAVE, else
/// from pLeerClave (the terminal, without echo). Never from an option. Requests
/// act on company pSmEmpresa. The client is the library beside the executable
/// (app/clientered.h), loaded on the first call. Raises rtl::Exception naming what failed.
std::unique_ptr<rtl::IAppServer> ConectarServidorLote(const QString &pStDireccion, const QString &pStUsuario,
                                                      qint16 pSmEmpresa,
                                                      const std::function<QString(const QString &)> &pLeerClave);

/// The variable that may hold the password of the network server's user.
inline QString VariableClaveServidor() { return QStringLiteral("CNMPNCOR_CLAVE"); }

/// The password typed at the terminal without echo (once), or one line of standard
/// input when it is not a terminal. The prompt goes to standard error.
QString LeerClaveUnaVez(const QString &pStPregunta);
