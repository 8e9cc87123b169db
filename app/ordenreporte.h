#pragma once

#include <QStringList>
#include <QTextStream>

/// `cnmpncor reporte --bd BASE --sesion N [--empresa CODIGO] --pdf RUTA`: writes the error
/// report of a logged session of GN_DLOGE as a PDF, as the form's Errores button shows it, with an
/// empty in-memory list. Returns 0 when written, 1 when the session logged no entries (nothing is
/// written), 2 when it could not be.
int OrdenReporte(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores);
