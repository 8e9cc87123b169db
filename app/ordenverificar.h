#pragma once

#include <QStringList>
#include <QTextStream>

/// `cnmpncor verificar --archivo RUTA [--pagina-codigos NOMBRE]`: reads an accounting flat file
/// back with the writer's layout and checks every line. Without --pagina-codigos the code page is
/// the generator's: [PlanoContable] PaginaCodigos of the settings file, windows-1252 by default.
/// Returns 0 when the file is sound, 1 when problems were found, 2 when it could not run (bad
/// arguments, unknown code page, unreadable file).
int OrdenVerificar(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores);
