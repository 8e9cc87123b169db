#pragma once

#include "generator/dtmnmpncor.h"

#include <QList>
#include <QStringList>
#include <QTextStream>

struct TBdOrden;

/// `cnmpncor historial --bd BASE [--empresa CODIGO] [--fecha FECHA]`: lists the export register
/// (NM_REXPO), oldest first. Returns 0 when it listed it (none included), 2 when it could not.
int OrdenHistorial(const QStringList &pArgumentos, QTextStream &pSalida, QTextStream &pErrores);

/// The runs of the register whose file has that SHA-256, oldest first. Raises naming the database.
QList<TExportacion> ExportacionesDelHash(const TBdOrden &pBd, const QString &pStHash);
