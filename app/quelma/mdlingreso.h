#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/// The login, as the host passes it to a module's load (without the password).
struct TDatosIngreso
{
    /// The database engine: "SQLite" or "PostgreSQL"; or "gRPC", the network application
    /// server (cnmpncor-servidor), which holds the database itself.
    QString Protocolo = QStringLiteral("SQLite");
    /// PostgreSQL host, "host" or "host:port"; the network server's "HOST:PUERTO"; SQLite needs none.
    QString Servidor;
    /// The SQLite file, or the PostgreSQL database; the network server needs none.
    QString BaseDatos;
    QString Usuario;
    /// Company code.
    QString Empresa = QStringLiteral("1");
    /// The host parameter string.
    QString Parametros;

    bool operator==(const TDatosIngreso &) const = default;
};

/// The login dialog's model: the data, where the password comes from, and its checks.
/// A typed password is held only until the next load takes it; the environment's and the
/// settings file's are read when a load needs them.
class TMdlIngreso
{
public:
    static QStringList Protocolos() { return {QStringLiteral("SQLite"), QStringLiteral("PostgreSQL"), QStringLiteral("gRPC")}; }
    /// The environment variable that may hold the password.
    static QString VariableClave() { return QStringLiteral("QUELMA_CLAVE"); }

    TDatosIngreso Datos;

    /// The engine needs a server and a password (PostgreSQL, the network server).
    bool PideServidor() const;
    /// The network application server rather than a database.
    bool EsRed() const;
    /// The dialog asks for the password: the engine needs one and no other source gives it.
    bool PideClave() const;

    /// The password typed in the dialog (the previous one is wiped).
    void SetClave(const QString &pStClave);
    bool TieneClave() const { return !FClave.isEmpty(); }
    /// The settings file whose [Conexion] Clave a load may use; empty: none.
    void SetArchivoClave(const QString &pStArchivo) { FArchivoClave = pStArchivo; }
    /// Where a password comes from when the dialog gives none: the environment variable,
    /// the settings file, or empty.
    QString FuenteClave() const;

    /// The password for a load: the typed one (which is then wiped from here), else the
    /// environment's, else the settings file's.
    QString TomarClave();

    /// The first problem of the data, or empty when a module can be opened with them.
    QString Revisar() const;

    /// Checks a login against its database or server; raises EAnfitrion with the reason.
    using TVerificador = std::function<void(const TDatosIngreso &, const QString &pStClave)>;
    TVerificador Verificador;
    /// Revisar, then Verificador with pStClave, or, when it is empty, the password of the
    /// environment or the settings file. The reason of a refusal, or empty. Keeps no password.
    QString Comprobar(const QString &pStClave) const;

    /// Overwrites the text's characters where no other copy shares them, and empties it.
    static void Borrar(QString &pStTexto);

private:
    QString claveGuardada() const;

    QString FClave;
    QString FArchivoClave;
};
