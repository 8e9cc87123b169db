/*
 * Keeps a list of owned objects with their deleters, plus a lookup of servers by name. An entry
 * leaves the list before its deleter runs, both in Free and in the destructor, so a nested Free
 * cannot delete the same object twice. The Qt calls that need an application instance check for
 * one first.
 */
#include "framework/aplicacion.h"

#include <QCoreApplication>

#include <algorithm>

TAplicacion::TAplicacion() : FTitle(QCoreApplication::applicationName()) {}

TAplicacion::~TAplicacion()
{
    // One at a time, so that an object freeing another finds the list whole.
    while (!FObjetos.empty()) {
        TPropio ultimo = std::move(FObjetos.back());
        FObjetos.pop_back();
        ultimo.Liberar();
    }
}

bool TAplicacion::Free(const void *pObjeto)
{
    const auto i = std::find_if(FObjetos.begin(), FObjetos.end(), [pObjeto](const TPropio &p) { return p.Objeto == pObjeto; });
    if (i == FObjetos.end())
        return false;
    TPropio propio = std::move(*i);
    FObjetos.erase(i);
    propio.Liberar();
    return true;
}

bool TAplicacion::Owns(const void *pObjeto) const
{
    return std::any_of(FObjetos.begin(), FObjetos.end(), [pObjeto](const TPropio &p) { return p.Objeto == pObjeto; });
}

QString TAplicacion::ExeName() { return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString(); }

void TAplicacion::ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TAplicacion::RegistrarServidor(const QString &pStNombre, rtl::IAppServer *pServidor)
{
    // Registering a name again replaces its earlier server.
    if (pServidor)
        FServidores.insert(pStNombre, pServidor);
    else
        FServidores.remove(pStNombre);
}

TAplicacion &Application()
{
    // Built on the first call, which is when the title takes Qt's application name.
    static TAplicacion aplicacion;
    return aplicacion;
}
