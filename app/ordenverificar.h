#pragma once

#include <QStringList>
#include <QTextStream>

/// `cnmpncor verificar --archivo RUTA [--pagina-codigos NOMBRE]`: reads an accounting flat file
/// back with the writer's layout and checks every line. Returns 0 when the file is sound, 1 when
/// problems were found, 2 when it could not run (bad arguments, unreadable file).
int OrdenVerificar(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores);
