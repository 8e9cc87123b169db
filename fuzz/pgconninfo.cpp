// The PostgreSQL connection texts of --bd. Besides crashes: a text that is read never yields a
// password, and the settings it gives, written back as keyword='value' pairs, read the same.
#include "fuzz.h"

#include "platform/core/exception.h"
#include "platform/sql/pgconninfo.h"

namespace {

// Writes the settings as the pairs PgConnInfo would read, leaving out empty texts and a port of 0,
// so that an absent setting stays absent when read back.
QString Escrito(const rtl::SConnectionSettings &s)
{
    QList<std::pair<QString, QString>> pares;
    if (!s.Server.isEmpty())
        pares.append({QStringLiteral("host"), s.Server});
    if (s.Port > 0)
        pares.append({QStringLiteral("port"), QString::number(s.Port)});
    if (!s.Database.isEmpty())
        pares.append({QStringLiteral("dbname"), s.Database});
    if (!s.User.isEmpty())
        pares.append({QStringLiteral("user"), s.User});
    // Options go last, in the order they were read, because Iguales compares the two lists with
    // their order.
    return rtl::PgConnInfo::OptionsText(pares + s.Options);
}

// Password takes part too: had the second reading produced one, the two would differ.
bool Iguales(const rtl::SConnectionSettings &a, const rtl::SConnectionSettings &b)
{
    return a.DriverName == b.DriverName && a.Server == b.Server && a.Port == b.Port && a.Database == b.Database &&
           a.User == b.User && a.Password == b.Password && a.Options == b.Options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    const QString texto = fuzz::TEntrada(datos, n).RestoUtf8();
    rtl::SConnectionSettings s;
    try {
        s = rtl::PgConnInfo::Parse(texto);
    } catch (const rtl::Exception &) {
        // A refused text is a valid answer, so the input ends here without a finding.
        return 0;
    }
    CNM_EXIGIR(s.DriverName == u"PG");
    CNM_EXIGIR(s.Password.isEmpty());
    for (const auto &[clave, valor] : s.Options)
        CNM_EXIGIR(clave != u"password" && clave != u"sslpassword" && !valor.contains(u';'));
    const QString escrito = Escrito(s);
    // With no setting at all there is no keyword for IsConnInfo to recognise, so the round trip is
    // skipped.
    if (escrito.isEmpty())
        return 0;
    CNM_EXIGIR(rtl::PgConnInfo::IsConnInfo(escrito));
    CNM_EXIGIR(Iguales(rtl::PgConnInfo::Parse(escrito), s));
    return 0;
}
