/*
 * Decides what an engine needs, which password a load gets and whether the data suffice to open a
 * module. A typed password goes before the environment variable, and that before the settings
 * file. TomarClave hands the typed one out and empties it here, while Comprobar works on a copy of
 * the one it is given. Both end in Borrar, which overwrites only a buffer nobody else shares.
 */
#include "app/quelma/mdlingreso.h"

#include "app/quelma/ajustesquelma.h"
#include "app/quelma/eanfitrion.h"

#include <QtGlobal>

#include <algorithm>

bool TMdlIngreso::PideServidor() const
{
    return Datos.Protocolo.compare(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive) == 0 || EsRed();
}

bool TMdlIngreso::EsRed() const { return Datos.Protocolo.compare(QStringLiteral("gRPC"), Qt::CaseInsensitive) == 0; }

bool TMdlIngreso::PideClave() const { return PideServidor() && FuenteClave().isEmpty(); }

void TMdlIngreso::SetClave(const QString &pStClave)
{
    Borrar(FClave);
    FClave = pStClave;
    // Gives FClave its own buffer; while shared with the caller's string, Borrar would empty it
    // without overwriting the characters.
    FClave.detach();
}

QString TMdlIngreso::FuenteClave() const
{
    // Being set is enough: a variable that is set but empty still hides the settings file, here
    // and in claveGuardada.
    if (qEnvironmentVariableIsSet(qUtf8Printable(VariableClave())))
        return VariableClave();
    if (!FArchivoClave.isEmpty() && TAjustesQuelma::TieneClave(FArchivoClave))
        return TQ("el archivo de configuración");
    return {};
}

QString TMdlIngreso::TomarClave()
{
    if (!FClave.isEmpty()) {
        QString clave = FClave;
        // The copy must part from FClave before the wipe, or Borrar would find the buffer shared
        // and skip the overwriting.
        clave.detach();
        Borrar(FClave);
        return clave;
    }
    return claveGuardada();
}

QString TMdlIngreso::claveGuardada() const
{
    if (qEnvironmentVariableIsSet(qUtf8Printable(VariableClave())))
        return qEnvironmentVariable(qUtf8Printable(VariableClave()));
    return FArchivoClave.isEmpty() ? QString() : TAjustesQuelma::LeerClave(FArchivoClave);
}

QString TMdlIngreso::Revisar() const
{
    if (!Protocolos().contains(Datos.Protocolo, Qt::CaseInsensitive))
        return TQ("El motor de base de datos debe ser SQLite, PostgreSQL o gRPC.");
    if (EsRed() && Datos.Servidor.trimmed().isEmpty())
        return TQ("Falta el servidor de aplicaciones (HOST:PUERTO).");
    if (!EsRed() && Datos.BaseDatos.trimmed().isEmpty())
        return TQ("Falta la base de datos.");
    if (Datos.Usuario.trimmed().isEmpty())
        return TQ("Falta el usuario.");
    bool ok = false;
    // toShort also fails on empty text and out of range: "1" passes, "40000" does not.
    Datos.Empresa.trimmed().toShort(&ok);
    if (!ok)
        return TQ("La empresa debe ser un código numérico (de -32768 a 32767).");
    return {};
}

QString TMdlIngreso::Comprobar(const QString &pStClave) const
{
    if (QString problema = Revisar(); !problema.isEmpty())
        return problema;
    QString clave = pStClave;
    if (clave.isEmpty() && PideServidor()) {
        clave = claveGuardada();
        if (clave.isEmpty())
            return TQ("Falta la clave.");
    }
    clave.detach();
    QString problema;
    if (Verificador) {
        try {
            Verificador(Datos, clave);
        } catch (const EAnfitrion &e) {
            // Only EAnfitrion becomes a returned reason; a Verificador has to turn its other
            // failures into it, as VerificarIngreso does.
            problema = e.Mensaje();
        }
    }
    Borrar(clave);
    return problema;
}

void TMdlIngreso::Borrar(QString &pStTexto)
{
    if (pStTexto.isDetached())
        std::fill(pStTexto.data(), pStTexto.data() + pStTexto.size(), QChar(0));
    pStTexto.clear();
}
