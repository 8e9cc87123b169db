#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

/// `usuario crear|clave|empresa ...` of the network server: `pArgs` are the words
/// after "usuario". Passwords come only from `pLeerClave` (given the prompt),
/// never from the words. Returns 0 done, 1 refused, 2 could not run.
int OrdenUsuario(const QStringList &pArgs, QTextStream &pSalida, QTextStream &pErrores,
                 std::function<QString(const QString &pStPregunta)> pLeerClave);

/// The password typed at the terminal without echo, or one line of standard input
/// when it is not a terminal. The prompt goes to standard error.
QString LeerClaveDeTerminal(const QString &pStPregunta);
