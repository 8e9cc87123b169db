#pragma once

#include <QStringList>
#include <QTextStream>

/// `cnmpncor generar --bd BASE --fecha FECHA --contabilidad CODIGO --archivo RUTA
/// [--filtro CAMPO OPERADOR VALOR]... [--tabla] [--empresa CODIGO]`: one run of the process form.
/// Returns 0 for a clean run whose file balances, 1 for a run that finished with errors or whose
/// file does not balance, 2 when it could not run (nothing written, an earlier file untouched),
/// 3 when the user stopped the file run.
int OrdenGenerar(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores);
