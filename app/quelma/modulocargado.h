#pragma once

#include "app/quelma/eanfitrion.h"
#include "app/quelma/mdlingreso.h"
#include "module/cnmpncor.h"

#include <QLibrary>
#include <QString>

/// One module file loaded into the host: its library and the functions the host calls.
class TModuloCargado
{
public:
    /// Loads the file and resolves QOpLoadDllW, QOpUnLoadDll and CambiarTamano, and
    /// QOpUltimoErrorW when the module has it. Raises EAnfitrion naming the file, and the
    /// function when one is missing.
    explicit TModuloCargado(const QString &pStArchivo);
    /// Releases the module's objects when they are still there, and unloads the file.
    ~TModuloCargado();
    TModuloCargado(const TModuloCargado &) = delete;
    TModuloCargado &operator=(const TModuloCargado &) = delete;

    const QString &Archivo() const { return FArchivo; }

    /// Calls QOpLoadDllW with the login's arguments and pStVersionFecha, and wipes the
    /// password it passed. Returns the handle of the module's window; raises EAnfitrion
    /// with the module's message when the load fails or gives no window.
    quintptr Abrir(TMdlIngreso &pIngreso, const QString &pStVersionFecha);
    void CambiarTamano(int pInAncho, int pInAlto);
    /// QOpUnLoadDll, once after each Abrir.
    void Cerrar();
    bool Abierto() const { return FAbierto; }

private:
    template <class F>
    F resolver(const char *pNombre);

    QString FArchivo;
    QLibrary FBiblioteca;
    TQOpLoadDllW FQOpLoadDllW = nullptr;
    TQOpUnLoadDll FQOpUnLoadDll = nullptr;
    TCambiarTamano FCambiarTamano = nullptr;
    TQOpUltimoErrorW FQOpUltimoErrorW = nullptr;
    bool FAbierto = false;
};
