/*
 * Gathers the login data of the program from an INI file and the command line, and saves it again.
 * LeerLineaOrdenes only sorts the arguments into a TOpcionesQuelma; Aplicar then lays the values
 * of the file over the data it receives and the options over those, so the command line wins. A
 * password is refused as an argument, and one in the file counts only while EsPrivado accepts the
 * file's permissions. Aplicar hands on the path of that file and not the password, which LeerClave
 * fetches when called.
 */
#include "app/quelma/ajustesquelma.h"

#include "app/quelma/eanfitrion.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// QSettings takes the part before the slash as the section, so "Conexion/Usuario" is the key
// Usuario under [Conexion].
const QString Conexion = QStringLiteral("Conexion/");
const QString ClaveIngreso = QStringLiteral("Conexion/Clave");

// An option that needs a value. With a Clave the value goes into Ingreso under that key; without
// one LeerLineaOrdenes picks the field by the option's name.
struct TOpcion
{
    const char *Nombre;
    const char *Clave; // key in the settings file; null: an option of the host
};

// A new row may need a branch elsewhere, because both chains end in a catch-all: LeerLineaOrdenes
// stores an option with a null key that it does not name in Abrir, and Aplicar puts a key it does
// not name into Parametros.
const TOpcion OpcionesConValor[] = {
    {"--config", nullptr},         {"--modulos", nullptr},        {"--abrir", nullptr},
    {"--protocolo", "Protocolo"},  {"--servidor", "Servidor"},    {"--bd", "BaseDatos"},
    {"--usuario", "Usuario"},      {"--empresa", "Empresa"},      {"--parametros", "Parametros"},
};

// Recognizes the spellings of a password option so that they get an explanation instead of
// "unknown option". The list holds an ñ, hence fromUtf8: fromLatin1 would turn its two bytes into
// two characters and the comparison would fail.
bool EsDeClave(const QString &pStOpcion)
{
    for (const char *o : {"--clave", "--password", "--contrasena", "--contraseña", "-p"})
        if (pStOpcion == QString::fromUtf8(o))
            return true;
    return false;
}

} // namespace

QString TAjustesQuelma::Uso()
{
    // Both texts go into one arg call, so a "%2" inside the path is not taken for the second
    // marker.
    return TQ("Uso: quelma [opciones]\n"
              "\n"
              "  --config ARCHIVO      archivo de configuración (por defecto %1)\n"
              "  --modulos CARPETA     carpeta de los módulos .xmod (por defecto la del programa)\n"
              "  --protocolo MOTOR     SQLite, PostgreSQL o gRPC (el servidor de aplicaciones en red,\n"
              "                        cnmpncor-servidor, que tiene la base de datos)\n"
              "  --servidor SERVIDOR   servidor PostgreSQL, SERVIDOR o SERVIDOR:PUERTO; con gRPC, el\n"
              "                        servidor de aplicaciones, HOST:PUERTO\n"
              "  --bd BASE             archivo SQLite o base de datos PostgreSQL (gRPC no la pide)\n"
              "  --usuario USUARIO     usuario\n"
              "  --empresa CODIGO      empresa\n"
              "  --parametros TEXTO    parámetros para los módulos\n"
              "  --abrir MODULO        abre el módulo al entrar (por ejemplo CNmPncor)\n"
              "  --sin-dialogo         entra con estos datos sin mostrar el diálogo de ingreso\n"
              "  --ayuda               muestra esta ayuda\n"
              "\n"
              "El ingreso se comprueba en el diálogo, que dice por qué no se pudo entrar. La clave de\n"
              "PostgreSQL o gRPC nunca va en la línea de órdenes: se escribe en el diálogo, o se toma de la\n"
              "variable de entorno %2 o de la clave Clave de [Conexion] del archivo de configuración,\n"
              "si solo su dueño puede leerlo.\n")
        .arg(QDir::toNativeSeparators(ArchivoPorDefecto()), TMdlIngreso::VariableClave());
}

TOpcionesQuelma TAjustesQuelma::LeerLineaOrdenes(const QStringList &pArgumentos)
{
    TOpcionesQuelma o;
    for (qsizetype i = 0; i < pArgumentos.size(); ++i) {
        QString nombre = pArgumentos[i];
        QString valor;
        bool conIgual = false;
        // Splits at the first equals sign: "--parametros=a=b" gives the name "--parametros" and
        // the value "a=b". conIgual records that a value was given even if it is empty, so "--bd="
        // does not take the next argument as its value.
        if (const qsizetype igual = nombre.indexOf(u'='); nombre.startsWith(QStringLiteral("--")) && igual > 0) {
            valor = nombre.mid(igual + 1);
            nombre.truncate(igual);
            conIgual = true;
        }
        // Tested after the split, so "--clave=x" is caught as well as "--clave x". The message
        // does not repeat the argument, which may contain the password.
        if (EsDeClave(nombre))
            throw EAnfitrion(TQ("La clave no se da en la línea de órdenes, donde otros la pueden ver: escríbala en el "
                                "diálogo de ingreso o use la variable de entorno %1.")
                                 .arg(TMdlIngreso::VariableClave()));
        if (nombre == u"--ayuda" || nombre == u"--help" || nombre == u"-h") {
            o.Ayuda = true;
            continue;
        }
        if (nombre == u"--sin-dialogo") {
            o.SinDialogo = true;
            continue;
        }
        const TOpcion *opcion = nullptr;
        for (const TOpcion &c : OpcionesConValor)
            if (nombre == QString::fromLatin1(c.Nombre))
                opcion = &c;
        if (!opcion)
            throw EAnfitrion(TQ("Opción desconocida: %1").arg(pArgumentos[i]));
        if (!conIgual) {
            if (i + 1 >= pArgumentos.size())
                throw EAnfitrion(TQ("Falta el valor de %1.").arg(nombre));
            // Advancing i consumes the value, so the loop does not read it as an option.
            valor = pArgumentos[++i];
        }
        // An option given twice keeps its last value: "--bd a --bd b" leaves b.
        if (opcion->Clave)
            o.Ingreso[QString::fromLatin1(opcion->Clave)] = valor;
        else if (nombre == u"--config")
            o.Configuracion = valor;
        else if (nombre == u"--modulos")
            o.Modulos = valor;
        else
            o.Abrir = valor;
    }
    return o;
}

QString TAjustesQuelma::ArchivoPorDefecto()
{
    // On Linux this is normally ~/.config/quelma/quelma.ini.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("quelma/quelma.ini"));
}

void TAjustesQuelma::Aplicar(const TOpcionesQuelma &o, TMdlIngreso &pIngreso, QString &pStCarpeta, QStringList &pAvisos)
{
    const QString archivo = o.Configuracion.isEmpty() ? ArchivoPorDefecto() : o.Configuracion;
    // Only a file named by the user is missed aloud; the default one may be absent. Either way the
    // login goes on with the values already in pIngreso.
    if (!o.Configuracion.isEmpty() && !QFileInfo(archivo).isFile())
        pAvisos << TQ("No existe el archivo de configuración %1.").arg(QDir::toNativeSeparators(archivo));
    TDatosIngreso &d = pIngreso.Datos;
    if (QFileInfo(archivo).isFile()) {
        const QSettings s(archivo, QSettings::IniFormat);
        // Copies a value only when its key is present, so a missing key leaves what the caller
        // had, while a key that is present but empty clears it.
        const auto leer = [&s](const char *pClave, QString &pValor) {
            const QString clave = QString::fromLatin1(pClave);
            if (s.contains(clave))
                pValor = s.value(clave).toString();
        };
        leer("Conexion/Protocolo", d.Protocolo);
        leer("Conexion/Servidor", d.Servidor);
        leer("Conexion/BaseDatos", d.BaseDatos);
        leer("Conexion/Usuario", d.Usuario);
        leer("Conexion/Empresa", d.Empresa);
        leer("Modulos/Parametros", d.Parametros);
        leer("Modulos/Carpeta", pStCarpeta);
        // Only the password depends on the permissions: the values read above are kept even when
        // the file is open to other users.
        if (s.contains(ClaveIngreso)) {
            if (EsPrivado(archivo))
                pIngreso.SetArchivoClave(archivo);
            else
                pAvisos << TQ("El archivo %1 guarda una clave y otros usuarios pueden leerlo: no se usa esa clave "
                              "(deje el archivo solo para su dueño, chmod 600).")
                               .arg(QDir::toNativeSeparators(archivo));
        }
    }
    // campo is a reference to the chosen field, so the assignment below writes into pIngreso.
    // Ingreso holds only options that were given, and an empty value among them also replaces that
    // of the file.
    for (auto i = o.Ingreso.cbegin(); i != o.Ingreso.cend(); ++i) {
        const QString &k = i.key();
        QString &campo = k == u"Protocolo"   ? d.Protocolo
                         : k == u"Servidor"  ? d.Servidor
                         : k == u"BaseDatos" ? d.BaseDatos
                         : k == u"Usuario"   ? d.Usuario
                         : k == u"Empresa"   ? d.Empresa
                                             : d.Parametros;
        campo = i.value();
    }
    // The engine as the dialog lists it, whatever its case.
    for (const QString &p : TMdlIngreso::Protocolos())
        if (d.Protocolo.compare(p, Qt::CaseInsensitive) == 0)
            d.Protocolo = p;
    // Comes after the file was read, so --modulos wins over Modulos/Carpeta; with neither, the
    // caller's folder stays.
    if (!o.Modulos.isEmpty())
        pStCarpeta = o.Modulos;
}

void TAjustesQuelma::Guardar(const QString &pStArchivo, const TDatosIngreso &d)
{
    QDir().mkpath(QFileInfo(pStArchivo).absolutePath());
    // Asked before anything is written, because the answer must describe the file as it was. A
    // file that does not exist yet counts as not private, and its permissions are then left alone.
    const bool privado = EsPrivado(pStArchivo);
    // Opening the existing file keeps the keys that are not set here, so a stored password and the
    // [Modulos] section survive the save.
    QSettings s(pStArchivo, QSettings::IniFormat);
    s.setValue(Conexion + QStringLiteral("Protocolo"), d.Protocolo);
    s.setValue(Conexion + QStringLiteral("Servidor"), d.Servidor);
    s.setValue(Conexion + QStringLiteral("BaseDatos"), d.BaseDatos);
    s.setValue(Conexion + QStringLiteral("Usuario"), d.Usuario);
    s.setValue(Conexion + QStringLiteral("Empresa"), d.Empresa);
    // Writes now instead of when s is destroyed, which would come after the permissions are set
    // below.
    s.sync();
    // The file is written anew: one that may hold a password stays its owner's.
    if (privado)
        QFile::setPermissions(pStArchivo, QFile::ReadOwner | QFile::WriteOwner);
}

// True only for an existing regular file that neither group nor others may read or write: mode 600
// passes, 640 and 604 do not. Execute bits are not looked at, so 700 passes too.
bool TAjustesQuelma::EsPrivado(const QString &pStArchivo)
{
    const QFileInfo f(pStArchivo);
    const QFile::Permissions ajenos = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    return f.isFile() && !(f.permissions() & ajenos);
}

// Tests that the key is there, not that it has content: an empty Clave in a private file also
// gives true.
bool TAjustesQuelma::TieneClave(const QString &pStArchivo)
{
    return EsPrivado(pStArchivo) && QSettings(pStArchivo, QSettings::IniFormat).contains(ClaveIngreso);
}

// Checks the permissions again on each call, since they may have changed after Aplicar accepted
// the file. A file that is not private and a missing key both give an empty string, so the caller
// cannot tell them apart.
QString TAjustesQuelma::LeerClave(const QString &pStArchivo)
{
    if (!EsPrivado(pStArchivo))
        return {};
    return QSettings(pStArchivo, QSettings::IniFormat).value(ClaveIngreso).toString();
}
