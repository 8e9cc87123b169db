/*
 * Records process flags both as lines of a text file and as rows of GN_DLOGF, and hands out the
 * numbers those rows carry. InicBanderas has to run first: it leaves the query, the program, the
 * user, the date and the company, table and column of the counter in the shared TGnLog, where
 * GenerarBandera reads them. GenerarRMT turns that triple into the next number, with
 * numeroSiguiente reading and advancing the counter in GN_CORMT inside one transaction.
 * CerrarBanderas drops the query, and GenerarBandera then raises until the next InicBanderas.
 */
#include "library/gnbanderas.h"

#include "library/gnlog.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/sdatabase.h"
#include "platform/sql/squery.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>

using rtl::T;
using rtl::Variant;
using F = rtl::TFieldType;

namespace {

constexpr int LargoIdentificador = 30;
constexpr int IntentosContador = 5;

void comprobarIdentificador(const QString &pStNombre, const QString &pStQue)
{
    // Table and column names cannot be bound as parameters, and numeroSiguiente joins them into
    // its SELECT, so they are held to plain identifiers: "NM_PNCOR" passes, while "2TABLA" or a
    // name of 31 characters raises.
    static const QRegularExpression plano(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (pStNombre.size() > LargoIdentificador || !plano.match(pStNombre).hasMatch())
        throw rtl::Exception(T("GenerarRMT: el nombre de %1 '%2' no es válido: se admiten letras sin tilde, dígitos y "
                               "'_', sin empezar por un dígito, hasta %3 caracteres")
                                 .arg(pStQue, pStNombre)
                                 .arg(LargoIdentificador));
}

} // namespace

TGnBanderas::TGnBanderas(TGnLog &pLog, rtl::SDatabase &pDBGnLibre) : m_log(pLog), m_dbGnLibre(pDBGnLibre) {}

void TGnBanderas::InicBanderas(const QString &pStArchivoBanderas, rtl::SDatabase &pDataBase,
                               const QString &pStCodUsua, rtl::TDateTime pDtFecProc)
{
    const QString carpeta = QFileInfo(pStArchivoBanderas).absolutePath();
    if (!QDir().mkpath(carpeta))
        throw rtl::EInOutError(T("No se pudo crear la carpeta de banderas '%1'").arg(carpeta));
    m_log.ApuntarConsultas(&pDataBase, false);
    m_log.gQrTemporalB = std::make_unique<rtl::SQuery>(&m_dbGnLibre);
    // A program or user already in the log is kept; the process date below is replaced on each
    // call.
    if (m_log.gStCodProg.isEmpty())
        m_log.gStCodProg = TGnLog::NombreEjecutable();
    if (m_log.gStCodUsua.isEmpty())
        m_log.gStCodUsua = pStCodUsua;
    m_log.gDtFecProc = pDtFecProc;
    // The order company, table, column is the one GenerarRMT reads by position.
    m_log.gDataIB = Variant{Variant(m_log.gSmCodigoEmpresa), Variant(TablaBanderas()), Variant(ColumnaBanderas())};
}

void TGnBanderas::GenerarBandera(const QString &pStMenBand)
{
    if (!m_log.gQrTemporalB)
        throw rtl::Exception(T("GenerarBandera: las banderas no están iniciadas (falta InicBanderas)"));
    // The text line goes first: if writing it raises, no row is inserted, but a failed insert
    // leaves the line in the file.
    m_log.gTxArcBand.WriteLn(pStMenBand);
    rtl::SQuery &q = *m_log.gQrTemporalB;
    // The same query object serves successive flags, so the previous statement is cleared before
    // the new text is appended.
    q.Close();
    q.SQL().clear();
    q.SQL() << QStringLiteral(
        "INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA,                      COD_EMPR, RMT_LOGP, COD_USUA, "
        "COD_PROG,                      FEC_PROC, RMT_FLAG, TXT_FLAG )               VALUES(:PSTACT_USUA, "
        ":PDTACT_HORA,                      :PSTACT_ESTA, :PSMCOD_EMPR,                      :PINRMT_LOGP,        "
        "                            :PSTCOD_USUA, :PSTCOD_PROG,                      :PDTFEC_PROC, :PINRMT_FLAG,  "
        "                    :PSTTXT_FLAG ) ");
    q.ParamByName(QStringLiteral("PSTACT_USUA")).SetAsString(m_log.gStCodUsua);
    q.ParamByName(QStringLiteral("PDTACT_HORA")).SetAsDateTime(rtl::Now());
    q.ParamByName(QStringLiteral("PSTACT_ESTA")).SetAsString(QStringLiteral("A"));
    q.ParamByName(QStringLiteral("PSMCOD_EMPR")).SetAsSmallInt(m_log.gSmCodigoEmpresa);
    q.ParamByName(QStringLiteral("PINRMT_LOGP")).SetAsInteger(m_log.gInRmtLogP);
    q.ParamByName(QStringLiteral("PSTCOD_USUA")).SetAsString(m_log.gStCodUsua);
    q.ParamByName(QStringLiteral("PSTCOD_PROG")).SetAsString(m_log.gStCodProg);
    q.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDateTime(m_log.gDtFecProc);
    // When no transaction is open, GenerarRMT commits the number before ExecSQL runs, so a failed
    // insert leaves a gap in the numbering.
    q.ParamByName(QStringLiteral("PINRMT_FLAG")).SetAsInteger(GenerarRMT(m_log.gDataIB));
    q.ParamByName(QStringLiteral("PSTTXT_FLAG")).SetAsString(pStMenBand);
    q.ExecSQL();
}

void TGnBanderas::CerrarBanderas(rtl::TDateTime pDtHorInic, rtl::TDateTime pDtHorFina)
{
    Q_UNUSED(pDtHorInic);
    Q_UNUSED(pDtHorFina);
    // If CloseFile raises, the open mark and the query stay as they were.
    if (m_log.gBoBanderasAbierto)
        m_log.gTxArcBand.CloseFile();
    m_log.gBoBanderasAbierto = false;
    m_log.gQrTemporalB.reset();
}

qint32 TGnBanderas::GenerarRMT(const Variant &pDataIn)
{
    if (!pDataIn.isArray() || pDataIn.toArray().size() < 3)
        throw rtl::Exception(T("GenerarRMT: se esperaba un arreglo con la empresa, la tabla y la columna"));
    const QList<Variant> &datos = pDataIn.toArray();
    const qint32 empresa = datos[0].toInteger();
    // Tested before narrowing to qint16, where 40000 would wrap to -25536 and select another
    // company's counter.
    if (empresa < std::numeric_limits<qint16>::min() || empresa > std::numeric_limits<qint16>::max())
        throw rtl::Exception(T("GenerarRMT: la empresa %1 está fuera del rango de un entero de 16 bits").arg(empresa));
    const QString tabla = rtl::VarToStr(datos[1]);
    const QString columna = rtl::VarToStr(datos[2]);
    comprobarIdentificador(tabla, T("tabla"));
    comprobarIdentificador(columna, T("columna"));

    // A transaction already open belongs to the caller: it is neither committed nor rolled back
    // here, and the counter change stands or falls with it. Otherwise each attempt runs in its own
    // transaction.
    const bool propia = !m_dbGnLibre.InTransaction();
    for (int intento = 1; intento <= IntentosContador; ++intento) {
        if (propia)
            m_dbGnLibre.StartWriteTransaction();
        try {
            bool otraVez = false;
            const qint32 numero = numeroSiguiente(qint16(empresa), tabla, columna, otraVez);
            // otraVez means the counter row could not be inserted because another caller created
            // it; the number is discarded, and the next attempt should find the row and update it.
            if (!otraVez) {
                if (propia)
                    m_dbGnLibre.Commit();
                return numero;
            }
            if (propia)
                m_dbGnLibre.Rollback();
        } catch (...) {
            // The state is asked again because the error may come from Commit, when the
            // transaction may already be over.
            if (propia && m_dbGnLibre.InTransaction())
                m_dbGnLibre.Rollback();
            throw;
        }
    }
    throw rtl::EDatabaseError(
        T("GenerarRMT: no se pudo crear el contador de la tabla %1: otros procesos lo crean a la vez").arg(tabla));
}

QString TGnBanderas::SentenciaContador(const QString &pStMotor)
{
    const QString motor = rtl::Trim(pStMotor).toUpper();
    // The counter row stays locked until the transaction ends; SQLite locks the
    // whole database when the write transaction starts.
    const QString bloqueo = motor == u"MSSQL" ? QStringLiteral("WITH (UPDLOCK, HOLDLOCK) ") : QString();
    // The lock clause depends on the engine: MSSQL takes its hint between the table and WHERE, PG
    // and ORA take FOR UPDATE at the end, and other names get the plain SELECT. HOLDLOCK also
    // protects the key range when the row does not exist yet.
    QString r = QStringLiteral(" SELECT RMT_MAXI  FROM GN_CORMT  ") + bloqueo +
                QStringLiteral("WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) ");
    if (motor == u"PG" || motor == u"ORA")
        r += QStringLiteral(" FOR UPDATE ");
    return r;
}

// Reads the counter with a lock, compares it with the highest number in the table and stores the
// new maximum. It must run inside a transaction, because the lock has to last from the read to the
// write. When pBoOtraVez comes back true, the returned number was not stored and must not be used.
qint32 TGnBanderas::numeroSiguiente(qint16 pSmEmpresa, const QString &pStTabla, const QString &pStColumna,
                                    bool &pBoOtraVez)
{
    const bool pg = m_dbGnLibre.DriverName().compare(u"PG", Qt::CaseInsensitive) == 0;
    rtl::SQuery q(&m_dbGnLibre);
    q.SQL() << SentenciaContador(m_dbGnLibre.DriverName());
    q.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(pSmEmpresa);
    q.ParamByName(QStringLiteral("P_NOM_TABL")).SetAsString(pStTabla);
    q.Open();
    // Row and value are told apart: a null counter counts as 0, but its row still decides between
    // UPDATE and INSERT below.
    const bool hayFila = !q.IsEmpty();
    const bool hayMaximo = hayFila && !q.Fields()[0]->IsNull();
    const qint64 guardado = hayMaximo ? q.Fields()[0]->AsLargeInt() : 0;
    q.Close();

    rtl::SQuery enUso(&m_dbGnLibre);
    enUso.SQL() << T(" SELECT MAX (") + pStColumna + T(") AS SECUENCIAL ") + T(" FROM ") + pStTabla +
                       T(" WHERE (COD_EMPR = :P_COD_EMPR) ");
    enUso.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(pSmEmpresa);
    enUso.Open();
    const qint64 maximo = enUso.IsEmpty() ? 0 : enUso.Fields()[0]->AsLargeInt();
    enUso.Close();

    // The larger value wins, so a counter that lags behind the table does not repeat a number:
    // counter 120 and maximum 125 give 126. The sum is done in 64 bits so that 2147483647 + 1 is
    // caught by the check instead of wrapping.
    const qint64 siguiente = std::max(guardado, maximo) + 1;
    if (siguiente > std::numeric_limits<qint32>::max())
        throw rtl::Exception(T("GenerarRMT: el contador de la tabla %1 llegó al máximo de un entero de 32 bits").arg(pStTabla));
    const qint32 numero = qint32(siguiente);

    rtl::TParams valores;
    valores.CreateParam(F::ftSmallint, QStringLiteral("P_COD_EMPR")).SetValue(Variant(pSmEmpresa));
    valores.CreateParam(F::ftString, QStringLiteral("P_NOM_TABL")).SetValue(Variant(pStTabla));
    valores.CreateParam(F::ftInteger, QStringLiteral("P_RMT_MAXI")).SetValue(Variant(numero));
    if (hayFila) {
        // A row with a null counter is updated too: inserting it again would break its key.
        m_dbGnLibre.ExecSQL(QStringLiteral(" UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) "
                                           "AND  (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "),
                            valores);
    } else {
        QString insercion = QStringLiteral(" INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) ");
        // Another caller may create the row at the same moment: then start over.
        if (pg)
            insercion += QStringLiteral(" ON CONFLICT DO NOTHING ");
        // With ON CONFLICT DO NOTHING a clash shows up as zero affected rows instead of an error
        // that would abort the PG transaction.
        pBoOtraVez = m_dbGnLibre.ExecSQL(insercion, valores) == 0;
    }
    return numero;
}
