// A provider's command text as the server recognises it. Besides crashes: what is recognised
// comes back as the server's own statement, with no character of the client's text in it
// beyond the words of the statements themselves: no quote, no comment, no second statement,
// the session's company first, and every parameter it names bound.
#include "fuzz.h"

#include "platform/core/datetime.h"
#include "platform/data/databaseerror.h"
#include "platform/data/paramscanner.h"
#include "server/peticioncliente.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    static const QString proveedores[] = {QStringLiteral("DtsPNmNcmov"), QStringLiteral("DtsPMovAgrupado"),
                                          QStringLiteral("DtsPCdsTemporal"), QStringLiteral("DtsPTemporal")};
    fuzz::TEntrada e(datos, n);
    const QString &proveedor = proveedores[e.Byte() % 4];
    const QString texto = e.RestoUtf8();
    rtl::TParams params;
    params.CreateParam(rtl::TFieldType::ftDateTime, QStringLiteral("FECPROC")).SetValue(rtl::Variant::fromDate(rtl::EncodeDate(2022, 1, 31)));
    params.CreateParam(rtl::TFieldType::ftSmallint, QStringLiteral("PCODEMPR")).SetValue(qint16(1));
    params.CreateParam(rtl::TFieldType::ftString, QStringLiteral("TEXTO")).SetValue(QStringLiteral("x' OR '1'='1"));
    TPeticionCliente p;
    try {
        p = TPeticionCliente::Reconocer(proveedor, texto, params);
    } catch (const rtl::EDatabaseError &) {
        return 0;
    }
    rtl::TParams propios;
    const QString sql = p.Sentencia(TSesionServidor{3, QStringLiteral("PRUEBA"), QList<qint16>{3, 4}, false}, propios);
    CNM_EXIGIR(sql.startsWith(u"SELECT "));
    for (const char16_t *prohibido : {u"'", u"\"", u";", u"--", u"/*", u"\\"})
        CNM_EXIGIR(!sql.contains(QStringView(prohibido)));
    if (sql.contains(u"NM_NCMOV") || sql.contains(u"NM_PNCOR"))
        CNM_EXIGIR(sql.contains(u"WHERE COD_EMPR = :CNM_EMPRESA"));
    for (const QString &nombre : rtl::TParamScanner::Scan(sql).Occurrences)
        CNM_EXIGIR(propios.FindParam(nombre) != nullptr);
    return 0;
}
