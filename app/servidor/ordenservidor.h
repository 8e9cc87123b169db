#pragma once

#include <QStringList>
#include <QTextStream>

/// `cnmpncor-servidor [opciones]`: serves the module's application server over
/// the network until SIGTERM or SIGINT; `cnmpncor-servidor usuario ...` manages
/// its users. Returns the exit status: 0 stopped by a signal (or help shown),
/// 2 could not run; `usuario` returns its own.
int OrdenServidor(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores);
