// The XML data-packet reader. What it reads it must write, and what it writes must read back
// to the same packet text.
#include "fuzz.h"

#include "platform/core/exception.h"
#include "platform/data/datapacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    fuzz::TEntrada entrada(datos, n);
    rtl::TDataPacket p;
    try {
        p = rtl::TDataPacket::FromXml(entrada.RestoUtf8());
    } catch (const rtl::Exception &) {
        return 0;
    }
    for (const auto &fila : p.Rows)
        CNM_EXIGIR(fila.size() == p.Fields.size());
    QString xml;
    try {
        xml = p.ToXml();
    } catch (const rtl::Exception &) {
        return 0; // texts XML cannot hold are refused on writing
    }
    const rtl::TDataPacket otra = rtl::TDataPacket::FromXml(xml);
    CNM_EXIGIR(otra.Fields.size() == p.Fields.size());
    for (qsizetype i = 0; i < p.Fields.size(); ++i)
        CNM_EXIGIR(otra.Fields[i].Name == p.Fields[i].Name && otra.Fields[i].DataType == p.Fields[i].DataType);
    CNM_EXIGIR(otra.Rows.size() == p.Rows.size());
    CNM_EXIGIR(otra.ToXml() == xml);
    return 0;
}
