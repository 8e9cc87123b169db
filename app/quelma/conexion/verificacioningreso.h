#pragma once

#include "app/quelma/mdlingreso.h"

#include <QString>

/// The host's own check of a login, before any module loads with it: the SQLite file exists,
/// PostgreSQL accepts the user and password, the network application server signs the user
/// in (and out again). Raises EAnfitrion with the reason; the password never appears in it.
void VerificarIngreso(const TDatosIngreso &pDatos, const QString &pStClave);
