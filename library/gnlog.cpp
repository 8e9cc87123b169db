/*
 * Writes error messages to GN_DLOGE, directly or through a cached batch of rows, or to an
 * in-memory list. InicLog with parameters has to run before GrabarLog or GrabarLogQ2: it sets the
 * session key (company, session, user, program, thread) and the text of the insert and append
 * statements. Those two writers clean the message, raise gBoIndErro and branch on
 * gBoCacheLogErrores to agregarACache or grabarDirecto. The Cli writers ignore that flag and go to
 * CdsRptErrores. A cache session ends with AplicarLogCache, since CerrarLog sends nothing and an
 * incomplete batch would stay unsent.
 */
#include "library/gnlog.h"

#include "library/gnformato.h"
#include "platform/core/exception.h"
#include "platform/core/patternformat.h"
#include "platform/core/text.h"
#include "platform/sql/sdatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using rtl::T;
using rtl::TFieldDef;
using F = rtl::TFieldType;

namespace {

// In characters. It is both the width of TXT_ERRO in CdsRptErrores and the cut made by GrabarLog
// and agregarError, so the two cannot drift apart.
constexpr int LargoEntrada = 1024;
// Compared with every pending row, refused ones included: with 3 refused rows still waiting, the
// next send comes after 47 new ones.
constexpr int LoteCache = 50;

// A null connection counts as no match. The comparison is exact, so "ora" is not "ORA".
bool esDriver(const rtl::SDatabase *pDb, const char16_t *pNombre)
{
    return pDb && pDb->DriverName() == QStringView(pNombre);
}

// Run after the statement has received its SQL text, because the parameter is looked up there by
// name.
void declarar(rtl::SQuery &pQry, const char16_t *pNombre, F pTipo)
{
    pQry.ParamByName(QString::fromUtf16(pNombre)).SetDataType(pTipo);
}

} // namespace

// Only statements whose text is the same for every driver get it here. QryUpdGnDloge and
// QryGnDlogeIns receive just a name, as InicLog builds their text for the connection in use;
// QryTemporal has no connection until ApuntarConsultas gives it one.
TGnLog::TGnLog(rtl::SDatabase &pDBGnLibre)
    : QryGnProgr(&pDBGnLibre), QryGnDlogeCount(&pDBGnLibre), QryUpdGnDloge(&pDBGnLibre), QryGnDlogeIns(&pDBGnLibre),
      QryInsGnDlogeCache(&pDBGnLibre), QryInsGnDloge(&pDBGnLibre)
{
    QryGnProgr.SetName(QStringLiteral("QryGnProgr"));
    QryGnProgr.SQL() << QStringLiteral("SELECT COD_PROG") << QStringLiteral("FROM GN_PROGR")
                     << QStringLiteral("WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)");
    declarar(QryGnProgr, u"PSTCODPROG", F::ftString);
    QryGnProgr.AddField(TFieldDef(QStringLiteral("COD_PROG"), F::ftFixedChar, 8));

    QryGnDlogeCount.SetName(QStringLiteral("QryGnDlogeCount"));
    // A COUNT without GROUP BY returns exactly one row, so grabarDirecto reads CONTEO without
    // testing for an empty result. RTRIM drops the padding of the fixed-width columns; the
    // parameters are not trimmed in the SQL, so the caller trims them.
    QryGnDlogeCount.SQL() << QStringLiteral("SELECT COUNT(COD_EMPR) AS CONTEO") << QStringLiteral("FROM GN_DLOGE")
                          << QStringLiteral("WHERE COD_EMPR = :PSM_COD_EMPR")
                          << QStringLiteral("  AND RMT_LOGP = :PIN_RMT_LOGP")
                          << QStringLiteral("  AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)")
                          << QStringLiteral("  AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)")
                          << QStringLiteral("  AND RMT_THRD = :PIN_RMT_THRD");
    declarar(QryGnDlogeCount, u"PSM_COD_EMPR", F::ftSmallint);
    declarar(QryGnDlogeCount, u"PIN_RMT_LOGP", F::ftInteger);
    declarar(QryGnDlogeCount, u"PST_COD_USUA", F::ftString);
    declarar(QryGnDlogeCount, u"PST_COD_PROG", F::ftString);
    declarar(QryGnDlogeCount, u"PIN_RMT_THRD", F::ftInteger);

    QryUpdGnDloge.SetName(QStringLiteral("QryUpdGnDloge"));
    QryGnDlogeIns.SetName(QStringLiteral("QryGnDlogeIns"));

    // One layout serves both the cache query and QryInsGnDloge. Its names and order follow the
    // SELECT list of the cache query, so a new column belongs in both.
    const QList<TFieldDef> filaDloge = {
        {QStringLiteral("ACT_USUA"), F::ftString, 8},    {QStringLiteral("ACT_HORA"), F::ftDateTime},
        {QStringLiteral("ACT_ESTA"), F::ftFixedChar, 1}, {QStringLiteral("COD_EMPR"), F::ftSmallint},
        {QStringLiteral("RMT_LOGP"), F::ftInteger},      {QStringLiteral("COD_USUA"), F::ftFixedChar, 8},
        {QStringLiteral("COD_PROG"), F::ftFixedChar, 8}, {QStringLiteral("FEC_PROC"), F::ftDateTime},
        {QStringLiteral("RMT_ERRO"), F::ftInteger},      {QStringLiteral("RMT_THRD"), F::ftInteger},
        {QStringLiteral("TXT_ERRO"), F::ftMemo},
    };
    QryInsGnDlogeCache.SetName(QStringLiteral("QryInsGnDlogeCache"));
    // The condition is never true: opening the query brings the columns without reading any log
    // row, and the dataset then holds only what agregarACache appends.
    QryInsGnDlogeCache.SQL() << QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA,")
                             << QStringLiteral("COD_EMPR, RMT_LOGP, COD_USUA,")
                             << QStringLiteral("COD_PROG, FEC_PROC, RMT_ERRO,") << QStringLiteral("RMT_THRD, TXT_ERRO")
                             << QStringLiteral("FROM GN_DLOGE") << QStringLiteral("WHERE 1 = 0");
    // With cached updates, Post keeps the row in memory until ApplyUpdates sends it.
    QryInsGnDlogeCache.SetCachedUpdates(true);
    QryInsGnDloge.SetName(QStringLiteral("QryInsGnDloge"));
    for (const TFieldDef &d : filaDloge) {
        rtl::TField &f = QryInsGnDlogeCache.AddField(d);
        // Starting state for databases that number RMT_ERRO themselves; InicLogCache sets both
        // flags again for the actual driver.
        if (d.Name == u"RMT_ERRO") {
            f.SetAutoIncrement(true);
            f.SetReadOnly(true);
        }
        QryInsGnDloge.AddField(d);
    }

    CdsRptErrores.SetName(QStringLiteral("CdsRptErrores"));
    CdsRptErrores.AddField(TFieldDef(QStringLiteral("TXT_ERRO"), F::ftString, LargoEntrada));
    CdsRptErrorAux.SetName(QStringLiteral("CdsRptErrorAux"));
    CdsRptErrorAux.AddField(TFieldDef(QStringLiteral("TEX_EROR"), F::ftMemo));
    QryTemporal.SetName(QStringLiteral("QryTemporal"));
}

TGnLog::~TGnLog() = default;

// With pBoConCache false the cache query is left on its connection, open or closed as it was,
// together with its pending rows.
void TGnLog::ApuntarConsultas(rtl::SDatabase *pDataBase, bool pBoConCache)
{
    // Moving a query closes it: only when the connection really changes.
    for (rtl::SQuery *q : {&QryGnProgr, &QryGnDlogeCount, &QryUpdGnDloge, &QryGnDlogeIns, &QryInsGnDloge, &QryTemporal})
        if (q->Database() != pDataBase)
            q->SetDatabase(pDataBase);
    if (pBoConCache && QryInsGnDlogeCache.Database() != pDataBase)
        QryInsGnDlogeCache.SetDatabase(pDataBase);
}

// Asks the connection the given query points at now, so the answer is valid only after
// ApuntarConsultas has moved that query.
bool TGnLog::esOracle(const rtl::SQuery &pQry) const { return esDriver(pQry.Database(), u"ORA"); }

// Removes every occurrence, not just a final extension: "a.exe.bak" becomes "a.bak".
QString TGnLog::QuitarExe(const QString &pStNombre)
{
    QString r = pStNombre;
    return r.remove(QStringLiteral(".exe"), Qt::CaseInsensitive);
}

QString TGnLog::NombreEjecutable()
{
    QString ruta;
    if (QCoreApplication::instance()) {
        ruta = QCoreApplication::applicationFilePath();
    } else {
        // Without an application object Qt cannot give the path, so the first argument of the
        // process is taken; in this file arguments are separated by NUL bytes. If it cannot be
        // opened, the path and the result stay empty, and InicLog raises its error.
        QFile linea(QStringLiteral("/proc/self/cmdline"));
        if (linea.open(QIODevice::ReadOnly))
            ruta = QString::fromLocal8Bit(linea.readAll().split('\0').value(0));
    }
    return QuitarExe(QFileInfo(ruta).fileName());
}

// Each prefix is removed wherever it appears, in any letter case, not only at the start.
// "[Microsoft][ODBC]Invalid object name 'dbo.X'" gives "Invalid object name 'X'". Blanks between
// prefixes remain, which is why the Cli writers trim afterwards.
QString TGnLog::LimpiarTextoError(const QString &pStMenErro)
{
    static const char16_t *const prefijos[] = {
        u"[Phys]",
        u"[ODBC]",
        u"[Microsoft]",
        u"[SQL Server Native Client 10.0]",
        u"[SQL Server Native Client 11.0]",
        u"[SQL Server Native Client 12.0]",
        u"[SQL Server]",
        u"dbo.",
        u"[Firedac]",
    };
    QString r = pStMenErro;
    for (const char16_t *p : prefijos)
        r.remove(QString::fromUtf16(p), Qt::CaseInsensitive);
    return r;
}

QString TGnLog::TextoCodigo(const rtl::Variant &pVaCodigo)
{
    if (TGnFormato::EsNumero(pVaCodigo))
        return rtl::FormatFloat(QStringLiteral("0"), pVaCodigo.toDouble());
    return rtl::VarToStr(pVaCodigo);
}

void TGnLog::InicLog(const QString &pStNomProg, qint16 pSmCodigoEmpresa, qint32 pInSessionID,
                     rtl::SDatabase &pDataBase, const QString &pStCodUsua, rtl::TDateTime pDtFecProc,
                     const QString &pStSqlQbe, qint32 pInThreadID)
{
    Q_UNUSED(pStSqlQbe);
    // Cache mode goes off first and InicLogCache turns it on last, so an exception in between
    // leaves the log in direct mode.
    gBoCacheLogErrores = false;
    // A user code already present wins; the parameter only fills a blank one.
    if (rtl::Trim(gStCodUsua).isEmpty())
        gStCodUsua = pStCodUsua;
    gStCodProg = pStNomProg;
    gSmCodigoEmpresa = pSmCodigoEmpresa;
    gBoIndErro = false;
    abrirListaErrores();
    // Must come before the driver is asked for below, because the insert statement's text depends
    // on the connection it points at.
    ApuntarConsultas(&pDataBase, true);
    if (rtl::Trim(gStCodProg).isEmpty())
        gStCodProg = NombreEjecutable();
    if (rtl::Trim(gStCodProg).isEmpty())
        throw rtl::Exception(T("Error al iniciar Log de Errores: El código de programa no ha sido encontrado en el "
                               "maestro de programas."));
    QryGnProgr.Close();
    try {
        QryGnProgr.ParamByName(QStringLiteral("PSTCODPROG")).SetAsString(gStCodProg);
        QryGnProgr.Open();
        // The stored spelling replaces the one received, trimmed because the column is
        // fixed-width. This value becomes part of the key that grabarDirecto searches by.
        gStCodProg = QryGnProgr.IsEmpty() ? QString() : rtl::Trim(QryGnProgr.FieldByName(QStringLiteral("COD_PROG")).AsString());
        QryGnProgr.Close();
    } catch (...) {
        // Closes the lookup and passes the error on. The company, program and error flag have
        // already changed by then, while the process date, session and thread still hold their
        // earlier values.
        QryGnProgr.Close();
        throw;
    }
    gDtFecProc = pDtFecProc;
    gInRmtLogP = pInSessionID;
    gInRmtThrd = pInThreadID;

    // Rebuilt for each session, since the new connection may use another driver. The types are
    // declared again after the text is replaced.
    QryUpdGnDloge.SQL() = SentenciaAnexar(pDataBase.DriverName());
    declarar(QryUpdGnDloge, u"PST_TXT_ERRO", F::ftMemo);
    declarar(QryUpdGnDloge, u"PSM_COD_EMPR", F::ftSmallint);
    declarar(QryUpdGnDloge, u"PIN_RMT_LOGP", F::ftInteger);
    declarar(QryUpdGnDloge, u"PST_COD_USUA", F::ftString);
    declarar(QryUpdGnDloge, u"PST_COD_PROG", F::ftString);
    declarar(QryUpdGnDloge, u"PIN_RMT_THRD", F::ftInteger);

    const bool oracle = esOracle(QryGnDlogeIns);
    QryGnDlogeIns.SQL() = SentenciaInsertar(QryGnDlogeIns.Database()->DriverName());
    declarar(QryGnDlogeIns, u"PST_ACT_USUA", F::ftString);
    declarar(QryGnDlogeIns, u"PDT_ACT_HORA", F::ftDateTime);
    declarar(QryGnDlogeIns, u"PST_ACT_ESTA", F::ftString);
    declarar(QryGnDlogeIns, u"PSM_COD_EMPR", F::ftSmallint);
    declarar(QryGnDlogeIns, u"PIN_RMT_LOGP", F::ftInteger);
    declarar(QryGnDlogeIns, u"PST_COD_USUA", F::ftString);
    declarar(QryGnDlogeIns, u"PST_COD_PROG", F::ftString);
    declarar(QryGnDlogeIns, u"PDT_FEC_PROC", F::ftDateTime);
    declarar(QryGnDlogeIns, u"PIN_RMT_THRD", F::ftInteger);
    declarar(QryGnDlogeIns, u"PST_TXT_ERRO", F::ftMemo);
    // This parameter exists only in the Oracle text, so naming it for another driver would look up
    // something absent.
    if (oracle)
        declarar(QryGnDlogeIns, u"PIN_RMT_ERRO", F::ftInteger);
}

// The dialects differ in joining text: + and CHAR for "MSSQL", || and CHR for the rest. Parameter
// names are the same in both, so InicLog and grabarDirecto need no branch. The WHERE must keep the
// same conditions as QryGnDlogeCount: if they differed, a count of 1 could lead to an update that
// touches no row and loses the message.
QStringList TGnLog::SentenciaAnexar(const QString &pStDriver)
{
    QStringList upd;
    upd << QStringLiteral(" UPDATE GN_DLOGE SET ");
    if (pStDriver == u"MSSQL")
        upd << QStringLiteral(" TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO ");
    else
        upd << QStringLiteral(" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO ");
    upd << QStringLiteral(" WHERE COD_EMPR = :PSM_COD_EMPR ") << QStringLiteral("   AND RMT_LOGP = :PIN_RMT_LOGP ")
        << QStringLiteral("   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) ")
        << QStringLiteral("   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) ")
        << QStringLiteral("   AND RMT_THRD = :PIN_RMT_THRD ");
    return upd;
}

// For Oracle, RMT_ERRO goes last in the column list and its parameter last in VALUES, so names and
// values still pair by position.
QStringList TGnLog::SentenciaInsertar(const QString &pStDriver)
{
    const bool oracle = pStDriver == u"ORA";
    QStringList ins;
    ins << QStringLiteral(" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, ")
        << QStringLiteral("                       COD_EMPR, RMT_LOGP, COD_USUA, ")
        << QStringLiteral("                       COD_PROG, FEC_PROC, ")
        << QStringLiteral("                       RMT_THRD, TXT_ERRO  ");
    if (oracle)
        ins << QStringLiteral(", RMT_ERRO ");
    ins << QStringLiteral(") ") << QStringLiteral(" VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, ")
        << QStringLiteral("         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, ")
        << QStringLiteral("         :PST_COD_PROG, :PDT_FEC_PROC, ") << QStringLiteral("         :PIN_RMT_THRD, :PST_TXT_ERRO  ");
    if (oracle)
        ins << QStringLiteral(", :PIN_RMT_ERRO ");
    ins << QStringLiteral(") ");
    return ins;
}

void TGnLog::InicLogCache(const QString &pStNomProg, qint16 pSmCodigoEmpresa, qint32 pInSessionID,
                          rtl::SDatabase &pDataBase, const QString &pStCodUsua, rtl::TDateTime pDtFecProc,
                          const QString &pStSqlQbe, qint32 pInThreadID)
{
    InicLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc, pStSqlQbe, pInThreadID);
    // On Oracle the program writes RMT_ERRO (0); elsewhere the database numbers it.
    const bool oracle = esOracle(QryInsGnDlogeCache);
    // agregarACache assigns 0 to this field on Oracle, so it has to be writable there before the
    // first row arrives.
    rtl::TField &erro = QryInsGnDlogeCache.FieldByName(QStringLiteral("RMT_ERRO"));
    erro.SetAutoIncrement(!oracle);
    erro.SetReadOnly(!oracle);
    // Set after InicLog, which clears it.
    gBoCacheLogErrores = true;
}

// Creating happens only once; emptying happens every time, so a list left open by an earlier
// session starts without its entries.
void TGnLog::abrirListaErrores()
{
    if (!CdsRptErrores.Active())
        CdsRptErrores.CreateDataSet();
    CdsRptErrores.EmptyDataSet();
}

// Leaves the session key, connections and statement texts of an earlier session in place; only the
// mode, the flag and the list are reset.
void TGnLog::InicLog()
{
    gBoCacheLogErrores = false;
    gBoIndErro = false;
    abrirListaErrores();
}

// Opens the query on the first message. A row that fails while being filled is cancelled, so no
// half-written row stays in edit or reaches the batch.
void TGnLog::agregarACache(const QString &pStEntrada)
{
    if (!QryInsGnDlogeCache.Active())
        QryInsGnDlogeCache.Open();
    auto campo = [this](const char16_t *pNombre) -> rtl::TField & {
        return QryInsGnDlogeCache.FieldByName(QString::fromUtf16(pNombre));
    };
    QryInsGnDlogeCache.Append();
    try {
        campo(u"ACT_USUA").SetAsString(gStCodUsua);
        campo(u"ACT_HORA").SetAsDateTime(rtl::Now());
        campo(u"ACT_ESTA").SetAsString(QStringLiteral("A"));
        campo(u"COD_EMPR").SetAsInteger(gSmCodigoEmpresa);
        campo(u"RMT_LOGP").SetAsInteger(gInRmtLogP);
        campo(u"COD_USUA").SetAsString(gStCodUsua);
        campo(u"COD_PROG").SetAsString(gStCodProg);
        campo(u"FEC_PROC").SetAsDateTime(gDtFecProc);
        if (esOracle(QryInsGnDlogeCache))
            campo(u"RMT_ERRO").SetAsInteger(0);
        campo(u"RMT_THRD").SetAsInteger(gInRmtThrd);
        campo(u"TXT_ERRO").SetAsString(pStEntrada);
        QryInsGnDlogeCache.Post();
    } catch (...) {
        QryInsGnDlogeCache.Cancel();
        throw;
    }
    // Checked after Post and outside the try: the 50th pending row triggers the send, and an error
    // raised by the send reaches the caller with the row already in the cache.
    if (QryInsGnDlogeCache.ChangeCount() >= LoteCache)
        AplicarLogCache();
}

// Counts the session's rows, then inserts pStPrimera when there are none or appends pStEntera to
// the existing one. From GrabarLog, a 1500-character entry is stored as 1024 characters when it
// opens the row and whole when it is appended.
void TGnLog::grabarDirecto(const QString &pStPrimera, const QString &pStEntera)
{
    try {
        // Normalised only for the searches, where the columns are compared in upper case and
        // without padding; the insert stores the codes as they were given.
        const QString usuario = rtl::UpperCase(rtl::Trim(gStCodUsua));
        const QString programa = rtl::UpperCase(rtl::Trim(gStCodProg));
        QryGnDlogeCount.Close();
        QryGnDlogeCount.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
        QryGnDlogeCount.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(gInRmtLogP);
        QryGnDlogeCount.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(usuario);
        QryGnDlogeCount.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(programa);
        QryGnDlogeCount.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(gInRmtThrd);
        QryGnDlogeCount.Open();
        const int conteo = QryGnDlogeCount.FieldByName(QStringLiteral("CONTEO")).AsInteger();
        QryGnDlogeCount.Close();
        if (conteo < 1) {
            QryGnDlogeIns.ParamByName(QStringLiteral("PST_ACT_USUA")).SetAsString(gStCodUsua);
            QryGnDlogeIns.ParamByName(QStringLiteral("PDT_ACT_HORA")).SetAsDateTime(rtl::Now());
            QryGnDlogeIns.ParamByName(QStringLiteral("PST_ACT_ESTA")).SetAsString(QStringLiteral("A"));
            QryGnDlogeIns.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
            QryGnDlogeIns.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(gInRmtLogP);
            QryGnDlogeIns.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(gStCodUsua);
            QryGnDlogeIns.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(gStCodProg);
            QryGnDlogeIns.ParamByName(QStringLiteral("PDT_FEC_PROC")).SetAsDateTime(gDtFecProc);
            if (esOracle(QryGnDlogeIns))
                QryGnDlogeIns.ParamByName(QStringLiteral("PIN_RMT_ERRO")).SetAsInteger(0);
            QryGnDlogeIns.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(gInRmtThrd);
            QryGnDlogeIns.ParamByName(QStringLiteral("PST_TXT_ERRO")).SetAsString(pStPrimera);
            QryGnDlogeIns.ExecSQL();
        } else {
            QryUpdGnDloge.ParamByName(QStringLiteral("PST_TXT_ERRO")).SetAsString(pStEntera);
            QryUpdGnDloge.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
            QryUpdGnDloge.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(gInRmtLogP);
            QryUpdGnDloge.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(usuario);
            QryUpdGnDloge.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(programa);
            QryUpdGnDloge.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(gInRmtThrd);
            QryUpdGnDloge.ExecSQL();
        }
    } catch (rtl::Exception &e) {
        // Caught by reference and rethrown with a bare throw, so the same exception continues with
        // its new text. Other exception types pass without the prefix.
        QryGnDlogeCount.Close();
        e.setMessage(T("Error GrabarLog: ") + e.message());
        throw;
    }
}

void TGnLog::GrabarLog(const rtl::Variant &pVaCodigo, const QString &pStMenErro)
{
    const QString mensaje = LimpiarTextoError(pStMenErro);
    gBoIndErro = true;
    // Code 12 with "[ODBC]Falla" gives "<b>12:</b>  Falla". The marks count toward the cut: these
    // 12 leading characters leave 1012 for the message.
    const QString entrada = T("<b>") + TextoCodigo(pVaCodigo) + T(":</b>  ") + mensaje;
    if (gBoCacheLogErrores)
        agregarACache(entrada.left(LargoEntrada));
    else
        grabarDirecto(entrada.left(LargoEntrada), entrada);
}

void TGnLog::GrabarLogQ2(const QString &pStMenErro)
{
    const QString mensaje = LimpiarTextoError(pStMenErro);
    // Raised before writing, so it stays true even when the write fails.
    gBoIndErro = true;
    if (gBoCacheLogErrores)
        agregarACache(mensaje);
    else
        grabarDirecto(mensaje, mensaje);
}

// Needs the list open, which either form of InicLog ensures. The text is cut to the field's width,
// marks included.
void TGnLog::agregarError(const QString &pStTexto)
{
    CdsRptErrores.Append();
    try {
        CdsRptErrores.FieldByName(QStringLiteral("TXT_ERRO")).SetAsString(pStTexto.left(LargoEntrada));
        CdsRptErrores.Post();
    } catch (...) {
        CdsRptErrores.Cancel();
        throw;
    }
}

// Trimming follows the cleaning because a removed prefix can leave a blank: "[ODBC] Falla" becomes
// " Falla" and then "Falla".
QString TGnLog::MensajeCli(const QString &pStMenErro) { return rtl::Trim(LimpiarTextoError(pStMenErro)); }

void TGnLog::GrabarLogCli(const rtl::Variant &pVaCodigo, const QString &pStMenErro)
{
    gBoIndErro = true;
    agregarError(T("<b>") + TextoCodigo(pVaCodigo) + T(":</b>  ") + MensajeCli(pStMenErro));
}

void TGnLog::GrabarLogQ2Cli(const QString &pStMenErro)
{
    const QString mensaje = LimpiarTextoError(pStMenErro);
    gBoIndErro = true;
    agregarError(rtl::Trim(mensaje));
}

void TGnLog::GrabarTitulo(const QString &pStMenErro) { gTxArcErro.WriteLn(pStMenErro + u' '); }

void TGnLog::AplicarLogCache()
{
    if (!QryInsGnDlogeCache.Active() || QryInsGnDlogeCache.ChangeCount() == 0)
        return;
    // The -1 sets no limit on errors, so one refused row does not stop the rest of the batch.
    QryInsGnDlogeCache.ApplyUpdates(-1);
    // Only the rows sent are forgotten: sending them again would duplicate them.
    QryInsGnDlogeCache.CommitUpdates();
}

int TGnLog::PendientesLogCache() const
{
    // A query never opened has no changes to count, so it reports 0.
    return QryInsGnDlogeCache.Active() ? QryInsGnDlogeCache.ChangeCount() : 0;
}

void TGnLog::CerrarLog(rtl::TDateTime pDtHorInic, rtl::TDateTime &pDtHorFina)
{
    Q_UNUSED(pDtHorInic);
    pDtHorFina = rtl::Now();
}
