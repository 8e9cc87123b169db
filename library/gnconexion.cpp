/*
 * Sets up the library's database connection and turns entries of the suite settings file into
 * typed, checked values. The constructor loads the connection settings and hangs handlers on
 * DBGnLibre, so the session statements run later, once a connection exists. The static readers
 * share no state between them: they find the file through ArchivoConfiguracion and parse it
 * themselves. AplicarFormatoRegional is the one that changes process-wide state, and it does so in
 * its last step.
 */
#include "library/gnconexion.h"

#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/inifile.h"
#include "platform/core/numbertext.h"
#include "platform/core/patternformat.h"
#include "platform/core/text.h"

#include <QDir>
#include <limits>

using namespace rtl;

TGnConexion::TGnConexion()
{
    DBGnLibre.SetName(QStringLiteral("DBGnLibre"));
    // A setting that cannot be used matters only to whoever connects DBGnLibre: a batch that
    // names its database itself never does.
    try {
        DBGnLibre.SetSettings(AjustesDBGnLibre());
    } catch (const Exception &e) {
        // The text is copied into the handler because e ends with this catch block; a connection
        // attempt then raises the same message.
        DBGnLibre.BeforeConnect = [mensaje = e.message()](SDatabase &) { throw Exception(mensaje); };
    }
    // The handler keeps this object's address, which holds because the class cannot be copied. It
    // runs after construction, so an override of EjecutarSentenciaSesion in a derived class is
    // reached.
    DBGnLibre.AfterConnect = [this](SDatabase &pDb) { DBGnLibreAfterConnect(pDb); };
}

TGnConexion::~TGnConexion() = default;

QString TGnConexion::ArchivoConfiguracion()
{
    // A variable set to empty text counts as unset and falls through to the platform's path.
    const QString propia = qEnvironmentVariable("QUELMA_CONFIG");
    if (!propia.isEmpty())
        return propia;
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Quelma\\Version\\Textos.ini");
#else
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/quelma/Textos.ini");
#endif
}

SConnectionSettings TGnConexion::AjustesDBGnLibre()
{
    const TIniFile ini(ArchivoConfiguracion());
    const QString seccion = QStringLiteral("DBGnLibre");
    SConnectionSettings s;
    s.DriverName = ini.ReadString(seccion, QStringLiteral("DriverID"), QStringLiteral("MSSQL"));
    s.Server = ini.ReadString(seccion, QStringLiteral("SERVER"), QString());
    s.Database = ini.ReadString(seccion, QStringLiteral("DATABASE"), QString());
    s.User = ini.ReadString(seccion, QStringLiteral("USER_NAME"), QString());
    s.Password = ini.ReadString(seccion, QStringLiteral("PASSWORD"), QString());
    s.OdbcDriver = ini.ReadString(seccion, QStringLiteral("ODBC_DRIVER"), QString());
    const QString puerto = ini.ReadString(seccion, QStringLiteral("PORT"), QString());
    // An empty PORT leaves s.Port as the structure initialises it. The number is parsed in 64 bits
    // and checked before narrowing: "1433" gives 1433, while "70000" and "14a" raise.
    if (!puerto.isEmpty()) {
        qint64 p = 0;
        if (!TryStrToInt(puerto, p) || p < 0 || p > 65535)
            throw Exception(T("PORT de [%1] en %2 debe ser un número de puerto, de 0 a 65535, y es '%3'")
                                .arg(seccion, ini.FileName(), puerto));
        s.Port = int(p);
    }
    return s;
}

QStringList TGnConexion::SentenciasSesion(const QString &pStDriver)
{
    // With dmy the server reads '03/04/2024' as 3 April, not 4 March.
    const QString driver = UpperCase(pStDriver);
    if (driver == u"MSSQL")
        return {QStringLiteral("SET NOCOUNT OFF"), QStringLiteral("SET DATEFORMAT dmy")};
    if (driver == u"ORA")
        return {QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'")};
    return {};
}

void TGnConexion::DBGnLibreAfterConnect(SDatabase &Sender)
{
    for (const QString &sql : SentenciasSesion(Sender.DriverName()))
        EjecutarSentenciaSesion(Sender, sql);
}

void TGnConexion::EjecutarSentenciaSesion(SDatabase &pDb, const QString &pStSql) { pDb.ExecSQL(pStSql); }

qint16 TGnConexion::VersionMSSQL()
{
    const TIniFile ini(ArchivoConfiguracion());
    qint64 v = 0;
    // The range is tested before the cast, which would otherwise wrap: "40000" is above 32767 and
    // gives 65. The default is text so that a missing key takes the same path as a written one.
    if (!TryStrToInt(ini.ReadString(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), QStringLiteral("65")), v) ||
        v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        return 65;
    return qint16(v);
}

QString TGnConexion::FechaServidor(TDateTime pDTFecha)
{
    const TIniFile ini(ArchivoConfiguracion());
    const QString formato = ini.ReadString(QStringLiteral("FormatoFechaServidor"), QStringLiteral("Formato"), QString());
    if (formato.isEmpty())
        throw Exception(T("No se ha configurado un formato para fecha de servidor"));
    return FormatDateTime(formato, pDTFecha);
}

void TGnConexion::AplicarFormatoRegional()
{
    const TIniFile ini(ArchivoConfiguracion());
    const QString seccion = QStringLiteral("FormatoRegional");
    const TFormatSettings omision = TFormatSettings::espanolColombia();
    // Works on a copy, so fields not set below keep their current values and an exception on the
    // way leaves the process settings as they were.
    TFormatSettings nuevo = FormatSettings();
    auto caracter = [&](const char16_t *clave, QChar defecto) {
        const QString k = QString::fromUtf16(clave);
        // Tells a missing key, which takes the default, from one present but empty, which has
        // length 0 and raises.
        if (!ini.ValueExists(seccion, k))
            return defecto;
        const QString v = ini.ReadString(seccion, k, QString());
        if (v.size() != 1)
            throw Exception(T("%1 de [%2] en %3 debe ser un solo carácter y es '%4'").arg(k, seccion, ini.FileName(), v));
        // A digit would read as part of the number, a control character as none: 0.5 would become 055.
        if (v.at(0).isDigit() || !v.at(0).isPrint())
            throw Exception(T("%1 de [%2] en %3 no puede ser un dígito ni un carácter de control (U+%4)")
                                .arg(k, seccion, ini.FileName())
                                .arg(v.at(0).unicode(), 4, 16, QChar(u'0')));
        return v.at(0);
    };
    nuevo.DecimalSeparator = caracter(u"SeparadorDecimal", omision.DecimalSeparator);
    // This stricter rule is for the decimal sign alone; the thousands and date separators may be a
    // letter or a blank.
    if (nuevo.DecimalSeparator.isLetter() || nuevo.DecimalSeparator.isSpace())
        throw Exception(T("SeparadorDecimal de [%1] en %2 debe ser un signo, como ',' o '.', y es '%3'")
                            .arg(seccion, ini.FileName(), QString(nuevo.DecimalSeparator)));
    nuevo.ThousandSeparator = caracter(u"SeparadorMiles", omision.ThousandSeparator);
    nuevo.DateSeparator = caracter(u"SeparadorFecha", omision.DateSeparator);
    nuevo.ShortDateFormat = ini.ReadString(seccion, QStringLiteral("FormatoFechaCorta"), omision.ShortDateFormat);
    // Compared after defaults are filled in, so one configured key can also clash with the default
    // of the other.
    if (nuevo.DecimalSeparator == nuevo.ThousandSeparator)
        throw Exception(T("SeparadorDecimal y SeparadorMiles de [%1] en %2 no pueden ser el mismo carácter ('%3')")
                            .arg(seccion, ini.FileName(), QString(nuevo.DecimalSeparator)));
    // The lower-case copy serves the check only: "DD/MM/YYYY" passes and is stored as written,
    // "dd/mm" raises for lack of a year.
    const QString f = nuevo.ShortDateFormat.toLower();
    if (!f.contains(u'd') || !f.contains(u'm') || !f.contains(u'y'))
        throw Exception(T("FormatoFechaCorta de [%1] en %2 debe tener día, mes y año (d, m, y) y es '%3'")
                            .arg(seccion, ini.FileName(), nuevo.ShortDateFormat));
    FormatSettings() = nuevo;
}
