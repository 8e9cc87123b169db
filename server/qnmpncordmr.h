#pragma once

#include "platform/remote/iappserver.h"
#include "server/sesionservidor.h"

#include <QStringList>

class QSqlQuery;

#include <functional>
#include <memory>

namespace rtl {
class SDatabase;
class SSqlCursor;
}

/// The module's application server "QNmPncor.QNmPncorDmr", in process over an
/// SDatabase. Callers see only IAppServer, whose calls carry values, so the
/// same object can later sit behind a network endpoint. The server must outlive
/// the cursors it hands out.
///
/// Every call works for one session (TSesionServidor): its company bounds every
/// row read and written.
///
/// Providers (OpenProvider):
/// - "DtsPNmNcmov", "DtsPMovAgrupado", "DtsPCdsTemporal" (the base form's scratch
///   dataset) and "DtsPTemporal" take the module's own command texts only: the
///   selection of movements with its record-selection conditions, the grouping,
///   the last process number, the company list and the geographic lookups. The
///   text is recognised (TPeticionCliente) and the server runs its own statement,
///   with the session's company and bound values; anything else is refused with
///   the reason. A read-only guard holds while it runs (see TCursorConsulta).
/// - "DtsGnEmpre": the GN_EMPRE row of PSM_COD_EMPR; "DtsPGnDloge": the GN_DLOGE
///   rows of PSM_COD_EMPR and PIN_RMT_LOGP by RMT_ERRO, only those of PST_COD_PROG
///   when that parameter is given and not null. Both use their own statement and
///   refuse a command text; a PSM_COD_EMPR other than the session's company finds
///   nothing.
/// - "DtsPNmPncorIns" and "DtsPError" are declared and run nothing.
///
/// Methods (Call), arguments by reference, result a 32-bit integer variant:
/// - EjecutarSQL(data, unused, message): data is an array: statement text, then
///   the values of its parameters in order of occurrence. Only the statements of
///   SentenciasEjecutables() run; the text matches one of them when both are
///   equal after every run of blanks (spaces, tabs, line breaks) is made one
///   space and the ends are trimmed; the server's own text is then run. Their
///   company must be the session's; the NM_PNCOR rows carry the session's user in
///   ACT_USUA and are refused over the network; the clean-up deletes reach only
///   the session's user. 0 when
///   it ran, the message emptied and `unused` given the rows the statement wrote
///   (0 when a trigger dropped the row); 1 otherwise, with the reason or the
///   database's message (never a password) in `message`; a refusal changes
///   nothing. Inside a run's transaction, 2 when the failure is the database's
///   and not the statement's (SDatabase::FallaDeLaBase, or the transaction
///   gone): the whole run is then undone, and its later rows and its commit are
///   refused with the same message until DeshacerTransaccion or
///   IniciarTransaccion.
/// - BuscarFechaServidor(): this server's current local date and time, as a date variant.
/// - IniciarTransaccion(message), ConfirmarTransaccion(message), DeshacerTransaccion(message):
///   one write transaction around the rows of a run. The start takes the write lock and
///   checks that NM_PNCOR can be written. 0 when done; 1 with the reason in `message`.
///   Inside it, a row that fails undoes only itself (a savepoint each), unless EjecutarSQL answers 2.
/// - DiviPol(codes, names, message): codes is an array of 1 to 4 integer codes
///   (country, department, municipality, locality), a null counting as 0; names
///   receives an array with one text per code given: the country's nom_pais, the
///   department's, municipality's and locality's nom_mpio from gn_paise and
///   gn_divip, "NO EXISTE" when there is no such row or the code is 0 (codes 0
///   are not places); a locality code of 0 gives "" (no locality). 0 on success,
///   the message emptied; 1 with the reason for a wrong count or a code that is
///   not an integer, or with the database's message.
/// - BuscarExportacion(data, row, message): data is [process date, accounting code]; row
///   receives the session company's latest clean or erroneous export of them (FilaRegistro),
///   empty when there is none.
/// - RegistrarExportacion(data, number, message): data is [process date, accounting code, file
///   name, SHA-256, process number, lines, debits, credits, outcome L/E/D/F, re-export]; the row
///   gets the session's company and user and this server's time, and number its RMT_EXPO. Inside
///   a run's transaction it goes with the run. FallarExportacion([number], unused, message) marks
///   that row failed. 0 when done; 1 with the reason (a database without NM_REXPO included).
/// Unknown providers and methods raise rtl::EDatabaseError.
class TQNmPncorDmr : public rtl::IAppServer
{
public:
    using TFabricaConexion = std::function<std::unique_ptr<rtl::SDatabase>()>;

    static QString NombreServidor() { return QStringLiteral("QNmPncor.QNmPncorDmr"); }

    /// `pDb` is not owned and must outlive the server. `pSesion` gives the session of
    /// the calls made through rtl::IAppServer; without it they are refused.
    TQNmPncorDmr(rtl::SDatabase &pDb, TFuenteSesion pSesion);
    /// One company and one user for every call.
    static TFuenteSesion SesionFija(qint16 pSmEmpresa, const QString &pStUsuario);
    ~TQNmPncorDmr() override;

    /// Engines other than SQLite read each provider request on a connection of
    /// its own, made by this factory; by default one with the settings and the
    /// after-connect hook of the server's connection.
    void SetFabricaLectura(TFabricaConexion pFabrica) { m_fabrica = std::move(pFabrica); }

    /// Runs before each provider statement with the request's latido; tests use it to
    /// keep the server at work until told to stop. Empty by default.
    static void SetAntesDeLeer(std::function<void(const TLatido &)> pAntes);

    /// Provider names this server serves.
    static QStringList Proveedores();
    /// The statements EjecutarSQL runs, as the module sends them.
    static QStringList SentenciasEjecutables();
    /// A row of NM_REXPO as the register's calls give it: RMT_EXPO, ACT_USUA, ACT_HORA, FEC_PROC,
    /// COD_CONT, NOM_ARCH, HSH_ARCH, NUM_PROC, NUM_LINE, VLR_DEBI, VLR_CRED, EST_EXPO, IND_REEX, COD_EMPR.
    static QList<rtl::Variant> FilaRegistro(const QSqlQuery &pQuery);
    /// The register's rows under pStCondicion, in those columns, by company and number.
    static QString ConsultaRegistro(const QString &pStCondicion);

    std::unique_ptr<rtl::IProviderCursor> OpenProvider(const QString &providerName, const QString &commandText,
                                                       const rtl::TParams &params, const TLatido &latido) override;
    rtl::Variant Call(const QString &method, QList<rtl::Variant> &args) override;
    /// The same for a session given with the call (the network server's).
    std::unique_ptr<rtl::IProviderCursor> OpenProvider(const TSesionServidor &pSesion, const QString &providerName,
                                                       const QString &commandText, const rtl::TParams &params,
                                                       const TLatido &latido);
    rtl::Variant Call(const TSesionServidor &pSesion, const QString &method, QList<rtl::Variant> &args);

private:
    std::unique_ptr<rtl::IProviderCursor> consulta(const QString &pStSql, const rtl::TParams &pParams, bool pBoUnaPasada,
                                                   const TSesionServidor &pSesion, const TLatido &pLatido = {});
    TSesionServidor sesionActual() const;
    qint32 ejecutarSql(const TSesionServidor &pSesion, QList<rtl::Variant> &args);
    qint32 diviPol(QList<rtl::Variant> &args);
    qint32 exportacion(const TSesionServidor &pSesion, const QString &pStMetodo, QList<rtl::Variant> &args);
    /// The database holds NM_REXPO (true also when it cannot tell).
    bool tieneRegistro();
    qint32 transaccion(const QString &pStMetodo, QList<rtl::Variant> &args);
    qint32 falloDeLaCorrida(QList<rtl::Variant> &args) const;
    void deshacerCorrida();

    rtl::SDatabase &m_db;
    TFuenteSesion m_sesion;
    TFabricaConexion m_fabrica;
    /// Why the database failed the open run (its transaction is undone); empty while none did.
    QString m_fallaTransaccion;

    // The last one-pass request, served again while the data version holds:
    // a client that reopens the grouped lines at once gets them without a
    // second grouping.
    struct TUltimaPasada
    {
        QString Clave;
        QString Version;
        std::shared_ptr<rtl::SSqlCursor> Pasada;
    } m_ultima;
};
