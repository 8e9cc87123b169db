#pragma once

#include <QString>

namespace rtl {
class SDCOMConnection;
}
class TGnLog;

/// Clean-up of the error log beyond one run: deleting a log session or a process
/// registration through the application server's EjecutarSQL, and copying error
/// packets received from elsewhere into the in-memory error list.
class TGnLimpieza
{
public:
    /// `pLog` owns the error lists (not owned; it must outlive this object).
    explicit TGnLimpieza(TGnLog &pLog);
    TGnLimpieza(const TGnLimpieza &) = delete;
    TGnLimpieza &operator=(const TGnLimpieza &) = delete;

    /// Deletes the GN_DLOGE rows, then the GN_LOGPR rows, of a session (user and
    /// program trimmed and upper-cased). Two server calls: the detail stays
    /// deleted when the header fails. Result 1 raises "Error al Borrar el
    /// Detalle del Log de Errores: " / "Error al Borrar el Log de Errores: " +
    /// the server's text; errors of the call itself pass unchanged.
    void LimpiarLogErrores(rtl::SDCOMConnection &pDcomCnction, qint16 pSmCodEmpr, qint32 pInSessionID,
                           const QString &pStCodUsua, const QString &pStCodProg);
    /// Deletes the GN_RGPRO rows of a process (texts sent unchanged). Result 1
    /// raises "Error al Borrar el Registro del Proceso: " + the server's text.
    void LimpiarRegistroProc(rtl::SDCOMConnection &pDcomCnction, qint16 pSmCodEmpr, qint32 pInSessionID,
                             const QString &pStCodUsua, const QString &pStCodProg);
    /// Appends the TEX_EROR texts of an XML data packet to CdsRptErrores, as they
    /// are (cut to the list's 1024 characters). A malformed packet, or one without
    /// TEX_EROR, raises the dataset's error; records copied before stay.
    void CopiarErrores(const QString &pStErrores);

private:
    TGnLog &m_log;
};
