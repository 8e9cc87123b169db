#pragma once

#include "platform/core/datetime.h"
#include "platform/core/variant.h"

#include <QString>

namespace rtl {
class SDatabase;
}
class TGnLog;

/// Process flags (a line of the flag file and a numbered GN_DLOGF row under the
/// log session's identity) and the running counters of GN_CORMT.
class TGnBanderas
{
public:
    /// `pLog` holds the session and flag state, `pDBGnLibre` is the library's
    /// connection; neither is owned, both must outlive this object.
    TGnBanderas(TGnLog &pLog, rtl::SDatabase &pDBGnLibre);
    TGnBanderas(const TGnBanderas &) = delete;
    TGnBanderas &operator=(const TGnBanderas &) = delete;

    /// Creates the folder of the flag file (not the file), points the log's direct
    /// statements at pDataBase, makes a new scratch statement on DBGnLibre, fills
    /// the program and user codes when empty and prepares the counter request.
    void InicBanderas(const QString &pStArchivoBanderas, rtl::SDatabase &pDataBase, const QString &pStCodUsua,
                      rtl::TDateTime pDtFecProc);
    /// Writes the line to gTxArcBand (which the caller opened), then the GN_DLOGF
    /// row numbered by GenerarRMT. Raises when InicBanderas has not prepared the
    /// flags; a failed write raises rtl::EInOutError before the database is touched.
    void GenerarBandera(const QString &pStMenBand);
    /// Closes gTxArcBand when gBoBanderasAbierto, clears it, releases the statement.
    void CerrarBanderas(rtl::TDateTime pDtHorInic, rtl::TDateTime pDtHorFina);

    /// The next number of column pDataIn[2] of table pDataIn[1] for company
    /// pDataIn[0]: above both the counter in GN_CORMT and the highest value in
    /// the table, stored back as the counter. One write transaction on DBGnLibre
    /// (the counter row locked), so concurrent callers never get the same number;
    /// inside a transaction already open on DBGnLibre it runs in that one. Table
    /// and column must be plain identifiers (letters, digits, "_", not starting
    /// with a digit, up to 30 characters); anything else is refused.
    qint32 GenerarRMT(const rtl::Variant &pDataIn);

    /// The read of a GN_CORMT counter on engine pStMotor (a driver name), locking
    /// its row for the rest of the transaction where the engine locks rows.
    static QString SentenciaContador(const QString &pStMotor);

    /// Name of the counter request's table and column of the flags.
    static QString TablaBanderas() { return QStringLiteral("GN_DLOGF"); }
    static QString ColumnaBanderas() { return QStringLiteral("RMT_FLAG"); }

private:
    qint32 numeroSiguiente(qint16 pSmEmpresa, const QString &pStTabla, const QString &pStColumna, bool &pBoOtraVez);

    TGnLog &m_log;
    rtl::SDatabase &m_dbGnLibre;
};
