// The suite settings file as the programs read it: the bytes are the file QUELMA_CONFIG names, and
// each setting is taken through the function the programs call. A setting refused with
// rtl::Exception is an answer; anything else is a finding.
#include "fuzz.h"

#include "generator/dtmnmpncor.h"
#include "library/gnconexion.h"
#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/patternformat.h"
#include "platform/red/servidorremoto.h"

#include <QDir>
#include <QFile>

#include <chrono>

#include <unistd.h>

namespace {

QString archivo()
{
    static const QString r = QDir::temp().filePath(QStringLiteral("cnm-fuzz-configuracion-%1.ini").arg(::getpid()));
    return r;
}

bool mismos(const rtl::TFormatSettings &a, const rtl::TFormatSettings &b)
{
    return a.DecimalSeparator == b.DecimalSeparator && a.ThousandSeparator == b.ThousandSeparator &&
           a.DateSeparator == b.DateSeparator && a.ShortDateFormat == b.ShortDateFormat;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QUELMA_CONFIG", QFile::encodeName(archivo()));
    std::atexit([] { QFile::remove(archivo()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    {
        QFile f(archivo());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(datos), qint64(n));
    }
    CNM_EXIGIR(TGnConexion::ArchivoConfiguracion() == archivo());

    // [DBGnLibre]: a bad setting is raised when the connection is made, never when the library is.
    bool leidos = false;
    try {
        const rtl::SConnectionSettings s = TGnConexion::AjustesDBGnLibre();
        CNM_EXIGIR(s.Port >= 0 && s.Port <= 65535);
        leidos = true;
    } catch (const rtl::Exception &) {
    }
    {
        const TGnConexion conexion;
        CNM_EXIGIR(!leidos || conexion.DBGnLibre.Settings().DriverName == TGnConexion::AjustesDBGnLibre().DriverName);
    }

    TGnConexion::VersionMSSQL();
    try {
        TGnConexion::FechaServidor(rtl::EncodeDate(2022, 3, 31) + 0.5);
    } catch (const rtl::Exception &) {
    }

    // [FormatoRegional]: what is accepted keeps numbers and dates readable; what is refused changes nothing.
    const rtl::TFormatSettings antes = rtl::FormatSettings();
    try {
        TGnConexion::AplicarFormatoRegional();
        const rtl::TFormatSettings &f = rtl::FormatSettings();
        for (const QChar c : {f.DecimalSeparator, f.ThousandSeparator, f.DateSeparator})
            CNM_EXIGIR(!c.isDigit() && c.isPrint());
        CNM_EXIGIR(f.DecimalSeparator != f.ThousandSeparator);
        const QString fecha = rtl::FormatDateTime(f.ShortDateFormat, rtl::EncodeDate(2022, 3, 31));
        rtl::TDateTime leida = 0;
        rtl::TryStrToDate(fecha, leida);
    } catch (const rtl::Exception &) {
        CNM_EXIGIR(mismos(rtl::FormatSettings(), antes));
    }
    rtl::FormatSettings() = antes;

    // [PlanoContable] PaginaCodigos, as generar takes it before a run.
    try {
        const rtl::TCodePage pagina(TDtmNmPncor::PaginaCodigosConfigurada());
        QByteArray bytes;
        qsizetype donde = -1;
        if (pagina.encode(u"CUENTA 5105 Ñandú €", bytes, &donde, rtl::TCodePage::ControlChars::Refuse))
            CNM_EXIGIR(bytes.startsWith("CUENTA 5105 "));
        else
            CNM_EXIGIR(donde >= 12);
    } catch (const rtl::Exception &) {
    }

    // [Red], as the network client reads it.
    const rtl::TAjustesRed red = rtl::TAjustesRed::Leer(archivo(), QStringLiteral("127.0.0.1:50051"));
    CNM_EXIGIR(red.Plazo >= std::chrono::seconds(1) && red.Plazo <= std::chrono::seconds(3600));
    CNM_EXIGIR(red.PlazoFlujo >= std::chrono::seconds(1) && red.PlazoFlujo <= std::chrono::seconds(86400));
    CNM_EXIGIR(red.MaxMensaje >= 1024 * 1024 && red.MaxMensaje <= 256 * 1024 * 1024);
    return 0;
}
