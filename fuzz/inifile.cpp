// The settings-file reader, fed the bytes of a file, and the look-ups the suite makes on it.
#include "fuzz.h"

#include "platform/core/inifile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    // Built once per process. The process number in the name keeps fuzzers running side by side
    // from overwriting each other's file, and the exit handler removes it.
    static const QString ruta = [] {
        const QString r = QDir::temp().filePath(QStringLiteral("cnm-fuzz-%1.ini").arg(::getpid()));
        std::atexit([] { QFile::remove(QDir::temp().filePath(QStringLiteral("cnm-fuzz-%1.ini").arg(::getpid()))); });
        return r;
    }();
    {
        QFile f(ruta);
        // Without the new bytes the reader would be tested on an earlier input, so the run stops.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(datos), qint64(n));
    }
    // Built after the block above has closed the file, so the bytes are flushed to it.
    const rtl::TIniFile ini(ruta);
    static const QStringList secciones = {QStringLiteral("PlanoContable"), QStringLiteral("FormatoRegional"),
                                          QStringLiteral("DBGnLibre"), QStringLiteral("VERSION"), QString()};
    static const QStringList claves = {QStringLiteral("PaginaCodigos"), QStringLiteral("SeparadorDecimal"),
                                       QStringLiteral("PORT"), QStringLiteral("MSSQL"), QString()};
    for (const QString &s : secciones) {
        const bool hay = ini.SectionExists(s);
        for (const QString &k : claves) {
            const bool existe = ini.ValueExists(s, k);
            // A key cannot exist in a section that does not.
            CNM_EXIGIR(!existe || hay);
            const QString v = ini.ReadString(s, k, QStringLiteral("omisión"));
            // A missing key must give back the default passed in.
            CNM_EXIGIR(existe || v == u"omisión");
            // The value is dropped: this call only has to survive whatever text the key holds.
            ini.ReadInteger(s, k, -1);
        }
    }
    return 0;
}
