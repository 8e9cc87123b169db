#pragma once

#include "platform/core/datetime.h"
#include "platform/sql/sdatabase.h"

#include <QString>

/// The library's own connection DBGnLibre and the facts read from the suite
/// settings file (Textos.ini).
///
/// Settings file: QUELMA_CONFIG, when set, is its full path; otherwise
/// "C:\Quelma\Version\Textos.ini" on Windows and $XDG_CONFIG_HOME/quelma/Textos.ini
/// elsewhere (~/.config/quelma when XDG_CONFIG_HOME is unset). It is read afresh
/// at every call. Sections and keys:
/// - [DBGnLibre] DriverID (default "MSSQL"), SERVER, PORT, DATABASE, USER_NAME,
///   PASSWORD, ODBC_DRIVER: DBGnLibre's settings, read when the object is made; a
///   PORT that is no port number is raised when DBGnLibre connects, not before.
/// - [VERSION] MSSQL: VersionMSSQL. [FormatoFechaServidor] Formato: FechaServidor.
/// - [FormatoRegional] SeparadorDecimal, SeparadorMiles, SeparadorFecha (one
///   character each), FormatoFechaCorta: AplicarFormatoRegional.
class TGnConexion
{
public:
    TGnConexion();
    virtual ~TGnConexion();
    TGnConexion(const TGnConexion &) = delete;
    TGnConexion &operator=(const TGnConexion &) = delete;

    /// Not connected at creation; connects when a statement needs it and runs
    /// DBGnLibreAfterConnect after every connection. The password is never
    /// logged nor shown (see SDatabase).
    rtl::SDatabase DBGnLibre;

    /// Session set-up after a connection: the statements of SentenciasSesion for
    /// Sender's driver name, in order; a failure stops there and passes on.
    void DBGnLibreAfterConnect(rtl::SDatabase &Sender);
    /// "MSSQL": SET NOCOUNT OFF, SET DATEFORMAT dmy; "ORA": the NLS date format;
    /// any other driver none. The whole name compares in upper case.
    static QStringList SentenciasSesion(const QString &pStDriver);

    /// [VERSION] MSSQL as a number; 65 when the file, section or key is missing
    /// or the value is not an integer that fits in 16 bits.
    static qint16 VersionMSSQL();
    /// pDTFecha in the pattern [FormatoFechaServidor] Formato, used as read.
    /// Raises rtl::Exception "No se ha configurado un formato para fecha de
    /// servidor" when there is no pattern.
    static QString FechaServidor(rtl::TDateTime pDTFecha);

    /// Path of the suite settings file (see above).
    static QString ArchivoConfiguracion();
    /// DBGnLibre's settings from the file; without a file, driver "MSSQL" and
    /// nothing else. Raises rtl::Exception, naming the key, the file and the value,
    /// for a PORT that is not a port number.
    static rtl::SConnectionSettings AjustesDBGnLibre();
    /// Reads [FormatoRegional] into the process-wide format settings; a missing
    /// key keeps the Spanish (Colombia) default. Called by the executables at
    /// start. Raises rtl::Exception naming the key for a separator that is not
    /// one character, equal decimal and thousands separators, or a short date
    /// format without day, month and year.
    static void AplicarFormatoRegional();

protected:
    /// Runs one set-up statement; tests record them here.
    virtual void EjecutarSentenciaSesion(rtl::SDatabase &pDb, const QString &pStSql);
};
