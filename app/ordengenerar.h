#pragma once

#include <QStringList>
#include <QTextStream>

/// `cnmpncor generar --bd ARCHIVO --fecha FECHA --contabilidad CODIGO --archivo RUTA
/// [--filtro CAMPO OPERADOR VALOR]... [--tabla]`: one run of the process form. Returns 0 for
/// a clean run, 1 for a run that finished with errors, 2 when it could not run.
int OrdenGenerar(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores);
