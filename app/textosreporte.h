#pragma once

#include <QString>

class TDtmGnLibre;

/// The texts the error report prints for this program, as the form's Errores button sets them.
void TextosDelReporte(TDtmGnLibre &pLib, const QString &pStUsuario);
