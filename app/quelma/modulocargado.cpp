/*
 * Ties a module's library to the lifetime of one object. The constructor loads the file and finds
 * its functions, Abrir runs the module's load with the login, and Cerrar runs its unload. FAbierto
 * links the last two, so that the unload runs once per load, and the destructor lets the library
 * go only after it.
 */
#include "app/quelma/modulocargado.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

namespace {

// The pointer belongs to the QString and holds only while that string lives unchanged.
const char16_t *Utf16(const QString &pStTexto) { return reinterpret_cast<const char16_t *>(pStTexto.utf16()); }

} // namespace

TModuloCargado::TModuloCargado(const QString &pStArchivo) : FArchivo(QDir::toNativeSeparators(pStArchivo))
{
    if (!QFileInfo(pStArchivo).isFile())
        throw EAnfitrion(TQ("No existe el módulo «%1».").arg(FArchivo));
    // QLibrary searches the system's library folders for a name that is not absolute; the full
    // path pins it to the file just checked.
    FBiblioteca.setFileName(QFileInfo(pStArchivo).absoluteFilePath());
    if (!FBiblioteca.load())
        throw EAnfitrion(TQ("No se pudo cargar el módulo «%1»: %2").arg(FArchivo, FBiblioteca.errorString()));
    FQOpLoadDllW = resolver<TQOpLoadDllW>("QOpLoadDllW");
    FQOpUnLoadDll = resolver<TQOpUnLoadDll>("QOpUnLoadDll");
    FCambiarTamano = resolver<TCambiarTamano>("CambiarTamano");
    // Resolved directly, since resolver throws when a function is missing and this one is
    // optional; Abrir tests it for null.
    FQOpUltimoErrorW = reinterpret_cast<TQOpUltimoErrorW>(FBiblioteca.resolve("QOpUltimoErrorW"));
}

template <class F>
F TModuloCargado::resolver(const char *pNombre)
{
    if (QFunctionPointer f = FBiblioteca.resolve(pNombre))
        return reinterpret_cast<F>(f);
    // A constructor that throws never reaches the destructor, and QLibrary does not unload by
    // itself, so the library is released here.
    FBiblioteca.unload();
    throw EAnfitrion(TQ("El módulo «%1» no tiene la función «%2».").arg(FArchivo, QString::fromLatin1(pNombre)));
}

TModuloCargado::~TModuloCargado()
{
    // The module's unload function lies in the library, so it must run before the file is
    // unloaded.
    Cerrar();
    // Events posted for the module's objects would find their code gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FBiblioteca.unload();
}

quintptr TModuloCargado::Abrir(TMdlIngreso &pIngreso, const QString &pStVersionFecha)
{
    QString clave = pIngreso.TomarClave();
    const TDatosIngreso &d = pIngreso.Datos;
    FAbierto = true; // whatever the load made waits for the unload
    quintptr ventana = 0;
    try {
        ventana = FQOpLoadDllW(0, Utf16(d.Protocolo), Utf16(d.BaseDatos), Utf16(d.Servidor), Utf16(d.Usuario), Utf16(clave),
                               Utf16(d.Empresa), Utf16(d.Parametros), Utf16(pStVersionFecha));
    } catch (const std::exception &e) { // a module that raises through its C functions
        TMdlIngreso::Borrar(clave);
        throw EAnfitrion(TQ("El módulo «%1» no se pudo abrir: %2").arg(FArchivo, QString::fromUtf8(e.what())));
    }
    TMdlIngreso::Borrar(clave);
    if (!ventana) {
        const char16_t *mensaje = nullptr;
        if (FQOpUltimoErrorW)
            FQOpUltimoErrorW(&mensaje);
        // toString copies the module's text into the exception, so the message outlives the
        // library when the failed module is unloaded.
        if (mensaje && *mensaje)
            throw EAnfitrion(TQ("El módulo «%1» no se pudo abrir: %2").arg(FArchivo, QStringView(mensaje).toString()));
        throw EAnfitrion(TQ("El módulo «%1» no devolvió su ventana.").arg(FArchivo));
    }
    return ventana;
}

void TModuloCargado::CambiarTamano(int pInAncho, int pInAlto)
{
    if (FAbierto)
        FCambiarTamano(pInAncho, pInAlto);
}

void TModuloCargado::Cerrar()
{
    if (!FAbierto)
        return;
    // Cleared before the call, so a later Cerrar, such as the destructor's after an explicit one,
    // does nothing.
    FAbierto = false;
    FQOpUnLoadDll();
}
