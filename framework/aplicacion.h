#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rtl {
class IAppServer;
}

/// The shared application object: it owns the long-lived forms and data modules,
/// holds the application's title and tag (the framework leaves the selected
/// company code there) and delivers pending messages. It also knows the application
/// servers by name, as the system's registration does for a remote connection that
/// names its server. One per process
/// (Application()); tests make their own.
class TAplicacion
{
public:
    TAplicacion();
    /// Frees the objects it still owns, the newest first.
    ~TAplicacion();
    TAplicacion(const TAplicacion &) = delete;
    TAplicacion &operator=(const TAplicacion &) = delete;

    /// Creates an object that this one owns until Free or its own end.
    template <class T, class... TArgs>
    T &CreateForm(TArgs &&...pArgs)
    {
        auto objeto = std::make_unique<T>(std::forward<TArgs>(pArgs)...);
        T *p = objeto.get();
        FObjetos.push_back({p, [p] { delete p; }});
        objeto.release();
        return *p;
    }
    /// Frees an object created here now; false when it is not one of them.
    bool Free(const void *pObjeto);
    bool Owns(const void *pObjeto) const;

    qint32 Tag() const { return FTag; }
    void SetTag(qint32 Value) { FTag = Value; }
    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &Value) { FTitle = Value; }
    /// Full path of the running executable; empty before the application starts.
    static QString ExeName();

    /// Delivers the pending messages: repaints and user input wait for it in a long loop.
    void ProcessMessages();

    /// Makes a server (not owned; nullptr withdraws it) reachable under its name.
    void RegistrarServidor(const QString &pStNombre, rtl::IAppServer *pServidor);
    rtl::IAppServer *Servidor(const QString &pStNombre) const { return FServidores.value(pStNombre); }

private:
    struct TPropio
    {
        const void *Objeto;
        std::function<void()> Liberar;
    };
    std::vector<TPropio> FObjetos;
    QHash<QString, rtl::IAppServer *> FServidores;
    qint32 FTag = 0;
    QString FTitle;
};

/// The process's application object.
TAplicacion &Application();
