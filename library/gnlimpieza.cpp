/*
 * Removes log data through the server's EjecutarSQL and brings error packets into the list of a
 * TGnLog. The two delete methods share ejecutarSQL, which packs the arguments and turns result 1
 * into an exception that starts with the caller's text. CopiarErrores makes no server call: it
 * loads the packet into CdsRptErrorAux and passes each text to agregarError.
 */
#include "library/gnlimpieza.h"

#include "db/sentencias.h"
#include "library/gnlog.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/core/variant.h"
#include "platform/remote/sdcomconnection.h"

using rtl::T;
using rtl::Variant;

namespace {

// The server's EjecutarSQL: data in, data out, error text; result 1 is a failure.
void ejecutarSQL(rtl::SDCOMConnection &pConexion, const QString &pStSentencia, qint16 pSmCodEmpr,
                 qint32 pInSessionID, const QString &pStCodUsua, const QString &pStCodProg, const QString &pStFallo)
{
    QList<Variant> argumentos = {
        Variant(QList<Variant>{Variant(pStSentencia), Variant(pSmCodEmpr), Variant(pInSessionID), Variant(pStCodUsua),
                               Variant(pStCodProg)}),
        Variant(),
        Variant(QString()),
    };
    const Variant resultado = pConexion.Call(QStringLiteral("EjecutarSQL"), argumentos);
    // Results other than 1, non-numeric ones included, pass as success. The error text is read
    // from the third argument after the call; value(2) gives a default Variant if the list is
    // shorter.
    if (resultado.isNumeric() && resultado.toDouble() == 1.0)
        throw rtl::Exception(pStFallo + rtl::VarToStr(argumentos.value(2)));
}

} // namespace

TGnLimpieza::TGnLimpieza(TGnLog &pLog) : m_log(pLog) {}

void TGnLimpieza::LimpiarLogErrores(rtl::SDCOMConnection &pDcomCnction, qint16 pSmCodEmpr, qint32 pInSessionID,
                                    const QString &pStCodUsua, const QString &pStCodProg)
{
    const QString usuario = rtl::UpperCase(rtl::Trim(pStCodUsua));
    const QString programa = rtl::UpperCase(rtl::Trim(pStCodProg));
    // An exception here stops the second call, so the log header is not deleted while its detail
    // remains.
    ejecutarSQL(pDcomCnction, TSentencias::BorradoDetalleLog.toString(), pSmCodEmpr, pInSessionID, usuario, programa,
                T("Error al Borrar el Detalle del Log de Errores: "));
    ejecutarSQL(pDcomCnction, TSentencias::BorradoLog.toString(), pSmCodEmpr, pInSessionID, usuario, programa,
                T("Error al Borrar el Log de Errores: "));
}

void TGnLimpieza::LimpiarRegistroProc(rtl::SDCOMConnection &pDcomCnction, qint16 pSmCodEmpr, qint32 pInSessionID,
                                      const QString &pStCodUsua, const QString &pStCodProg)
{
    ejecutarSQL(pDcomCnction, TSentencias::BorradoRegistroProc.toString(), pSmCodEmpr, pInSessionID, pStCodUsua, pStCodProg,
                T("Error al Borrar el Registro del Proceso: "));
}

void TGnLimpieza::CopiarErrores(const QString &pStErrores)
{
    rtl::SClientDataSet &aux = m_log.CdsRptErrorAux;
    // The auxiliary dataset belongs to the log object and may still hold the packet of an earlier
    // call.
    if (aux.Active())
        aux.EmptyDataSet();
    aux.LoadFromXml(pStErrores);
    // Load and lookup come before the loop, so a failure in either adds nothing to the error list.
    // The reference follows the current record as the loop moves on.
    rtl::TField &texto = aux.FieldByName(QStringLiteral("TEX_EROR"));
    for (aux.First(); !aux.Eof(); aux.Next())
        m_log.agregarError(texto.AsString());
}
