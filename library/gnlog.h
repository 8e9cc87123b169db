#pragma once

#include "library/gnarchivotexto.h"
#include "platform/core/datetime.h"
#include "platform/core/variant.h"
#include "platform/remote/sclientdataset.h"
#include "platform/sql/squery.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace rtl {
class SDatabase;
class SProvider;
} // namespace rtl

/// The error log of one process run (a log session) and the state that the
/// flags and the clean-up share with it.
///
/// Modes: InicLog with parameters opens a direct session (each message goes at
/// once into one GN_DLOGE row per session, entries separated by CR LF);
/// InicLogCache a cache session (one row per message, sent 50 at a time and on
/// AplicarLogCache); InicLog() a memory session (the Cli writers fill
/// CdsRptErrores only). An entry with a code reads "<b>" + code + ":</b>  " +
/// message. One thread; the queries keep pointing at the connection last handed
/// to InicLog, which must outlive their use.
class TGnLog
{
public:
    /// `pDBGnLibre` is the library's own connection (not owned; it must outlive
    /// this object): the design-time connection of the log's statements.
    explicit TGnLog(rtl::SDatabase &pDBGnLibre);
    ~TGnLog();
    TGnLog(const TGnLog &) = delete;
    TGnLog &operator=(const TGnLog &) = delete;

private:
    bool gBoCacheLogErrores = false;

public:
    qint16 gSmCodigoEmpresa = 0;
    /// Written by GrabarTitulo; opened and closed by the caller.
    TGnArchivoTexto gTxArcErro;
    /// The flag file; opened by the caller, closed by CerrarBanderas.
    TGnArchivoTexto gTxArcBand;
    bool gBoBanderasAbierto = false;
    /// At least one error recorded since the last InicLog (either form).
    bool gBoIndErro = false;
    /// For callers that track an open error file; the library never reads it.
    bool gBoArchivoAbierto = false;
    /// Scratch statement of the flags, alive between InicBanderas and CerrarBanderas.
    std::unique_ptr<rtl::SQuery> gQrTemporalB;
    /// Not used by any operation.
    rtl::SProvider *gDtsProvider = nullptr;
    QString gStCodUsua;
    QString gStCodProg;
    QString gStRptDefinicion;
    QString gStTituloRpt;
    rtl::TDateTime gDtFecProc = 0;
    qint32 gInRmtLogP = 0;
    qint32 gInRmtThrd = 0;
    /// Counter request of the flags: company, table, column.
    rtl::Variant gDataIB;

    rtl::SQuery QryGnProgr;
    rtl::SQuery QryGnDlogeCount;
    rtl::SQuery QryUpdGnDloge;
    rtl::SQuery QryGnDlogeIns;
    /// Cached updates: opens empty and collects the rows of a cache session.
    rtl::SQuery QryInsGnDlogeCache;
    /// The in-memory error list: one field TXT_ERRO, 1024 characters.
    rtl::SClientDataSet CdsRptErrores;
    /// Error packets loaded by CopiarErrores: one memo field TEX_EROR.
    rtl::SClientDataSet CdsRptErrorAux;
    /// Declared, run by no operation; its fields are the row layout of GN_DLOGE.
    rtl::SQuery QryInsGnDloge;
    rtl::SQuery QryTemporal;

    /// Opens a direct session. pStSqlQbe is accepted and not used. An empty
    /// program code takes the host executable's name; the code then takes the
    /// letter case of GN_PROGR, and becomes empty when the master has no such
    /// program. Raises "Error al iniciar Log de Errores: ..." when no code is left
    /// before the lookup.
    void InicLog(const QString &pStNomProg, qint16 pSmCodigoEmpresa, qint32 pInSessionID, rtl::SDatabase &pDataBase,
                 const QString &pStCodUsua, rtl::TDateTime pDtFecProc, const QString &pStSqlQbe, qint32 pInThreadID);
    /// As InicLog with parameters, then switches to cache mode.
    void InicLogCache(const QString &pStNomProg, qint16 pSmCodigoEmpresa, qint32 pInSessionID,
                      rtl::SDatabase &pDataBase, const QString &pStCodUsua, rtl::TDateTime pDtFecProc,
                      const QString &pStSqlQbe, qint32 pInThreadID);
    /// Opens a memory session: clears the error flag and the in-memory list.
    void InicLog();

    /// A message with a code into GN_DLOGE (direct or cache session). Direct-mode
    /// errors reach the caller with "Error GrabarLog: " in front.
    void GrabarLog(const rtl::Variant &pVaCodigo, const QString &pStMenErro);
    /// As GrabarLog, without a code and without cutting the message.
    void GrabarLogQ2(const QString &pStMenErro);
    /// A message with a code into CdsRptErrores only.
    void GrabarLogCli(const rtl::Variant &pVaCodigo, const QString &pStMenErro);
    /// The message as GrabarLogCli writes it after the code: cleaned and trimmed.
    static QString MensajeCli(const QString &pStMenErro);
    void GrabarLogQ2Cli(const QString &pStMenErro);
    /// One line, the text and a blank, to gTxArcErro (which must be open).
    void GrabarTitulo(const QString &pStMenErro);
    /// Sends the cached rows. Rows the database refuses stay pending (and are
    /// tried again by the next send); the others are sent once and forgotten.
    void AplicarLogCache();
    /// Returns the current time in pDtHorFina; writes, closes and clears nothing.
    void CerrarLog(rtl::TDateTime pDtHorInic, rtl::TDateTime &pDtHorFina);

    /// Rows of the cache waiting to be sent.
    int PendientesLogCache() const;

    /// The host executable's file name without its folder and without ".exe".
    static QString NombreEjecutable();
    /// The text without any ".exe", in any letter case.
    static QString QuitarExe(const QString &pStNombre);
    /// The message without the driver prefixes ("[Microsoft]", "[ODBC]", "dbo." ...).
    static QString LimpiarTextoError(const QString &pStMenErro);
    /// The code as the log writes it: digits rounded to a whole number when it
    /// reads as a number, the value's text otherwise.
    static QString TextoCodigo(const rtl::Variant &pVaCodigo);

    /// Lines of the append and insert statements for a connection's driver name
    /// (exactly "MSSQL" and "ORA" have their own forms; letter case counts).
    static QStringList SentenciaAnexar(const QString &pStDriver);
    static QStringList SentenciaInsertar(const QString &pStDriver);

    /// Points the direct statements at `pDataBase`; the cache query too when asked.
    void ApuntarConsultas(rtl::SDatabase *pDataBase, bool pBoConCache);

private:
    friend class TGnLimpieza; // copies a report's errors into the list as the log adds them

    void abrirListaErrores();
    void agregarError(const QString &pStTexto);
    void agregarACache(const QString &pStEntrada);
    void grabarDirecto(const QString &pStPrimera, const QString &pStEntera);
    bool esOracle(const rtl::SQuery &pQry) const;
};
