#pragma once

#include "platform/sql/sconnectionsettings.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

/// `usuario crear|clave|empresa|activar|desactivar ...` of the network server:
/// `pArgs` are the words after "usuario". Passwords come only from `pLeerClave`
/// (given the prompt), never from the words. Creates the user tables on a
/// database made before they existed. Returns 0 done, 1 refused (a rule, an
/// unknown user or company, a user that exists), 2 could not run (usage, the
/// database).
int OrdenUsuario(const QStringList &pArgs, QTextStream &pSalida, QTextStream &pErrores,
                 std::function<QString(const QString &pStPregunta)> pLeerClave);

/// The password typed at the terminal without echo, asked twice, or one line of
/// standard input when it is not a terminal. Prompts go to standard error.
/// Raises EUsuarioInvalido when the two differ or the line is too long, and
/// rtl::Exception when the input ended.
QString LeerClaveDeTerminal(const QString &pStPregunta);

/// `--bd`: an SQLite file that exists, or a PostgreSQL "host=.. port=.. dbname=..
/// user=.." (a password there is refused: libpq reads it from ~/.pgpass or
/// PGPASSFILE). Raises rtl::Exception saying what is wrong.
rtl::SConnectionSettings AjustesDeBd(const QString &pStBd);
