#pragma once

#include "platform/sql/sconnectionsettings.h"
#include "server/acceso/acceso.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace rtl {
class SDatabase;
}
class TQNmPncorDmr;

/// One database connection of the network server, with the in-process server
/// and the sign-in store over it. A connection belongs to the thread that made
/// it, so each one has a thread of its own, and work reaches it as tasks.
class TPuesto
{
public:
    /// Connects on its thread; raises rtl::Exception when it cannot.
    TPuesto(const rtl::SConnectionSettings &pAjustes, const TAcceso::TLimites &pLimites);
    ~TPuesto();
    TPuesto(const TPuesto &) = delete;
    TPuesto &operator=(const TPuesto &) = delete;

    struct TObjetos
    {
        rtl::SDatabase &Db;
        TQNmPncorDmr &Dmr;
        TAcceso &Acceso;
    };

    /// Runs `pTarea` on this connection's thread; its result or exception comes in the future.
    template <class TFuncion>
    auto Ejecutar(TFuncion pTarea) -> std::future<decltype(pTarea(std::declval<TObjetos &>()))>
    {
        using R = decltype(pTarea(std::declval<TObjetos &>()));
        auto tarea = std::make_shared<std::packaged_task<R()>>([this, t = std::move(pTarea)]() mutable { return t(*m_objetos); });
        std::future<R> r = tarea->get_future();
        encolar([tarea] { (*tarea)(); });
        return r;
    }

private:
    void encolar(std::function<void()> pTarea);
    void trabajar(const rtl::SConnectionSettings &pAjustes, const TAcceso::TLimites &pLimites, std::promise<void> &pListo);
    void reconectarSiSePerdio();

    struct TPropios;
    std::unique_ptr<TPropios> m_propios; // lives on the thread
    std::unique_ptr<TObjetos> m_objetos;
    std::mutex m_mutex;
    std::condition_variable m_hay;
    std::deque<std::function<void()>> m_tareas;
    bool m_fin = false;
    std::thread m_hilo;
};

/// A bounded set of TPuesto. A call takes one for its whole length and gives it back
/// when its TReserva ends.
class TPuestos
{
public:
    TPuestos(const rtl::SConnectionSettings &pAjustes, int pInCantidad, const TAcceso::TLimites &pLimites);
    ~TPuestos();

    class TReserva
    {
    public:
        TReserva(TPuestos &pDe, TPuesto &pPuesto) : m_de(&pDe), m_puesto(&pPuesto) {}
        TReserva(TReserva &&o) noexcept : m_de(std::exchange(o.m_de, nullptr)), m_puesto(o.m_puesto) {}
        TReserva(const TReserva &) = delete;
        TReserva &operator=(const TReserva &) = delete;
        TReserva &operator=(TReserva &&) = delete;
        ~TReserva();
        TPuesto &Puesto() const { return *m_puesto; }

    private:
        TPuestos *m_de;
        TPuesto *m_puesto;
    };

    /// A free one, waiting up to `pHasta`; empty when none came free in time.
    std::optional<TReserva> Tomar(std::chrono::system_clock::time_point pHasta);
    int Libres() const;
    int Cantidad() const { return int(m_todos.size()); }
    /// Each in turn, reserved or not, for work that queues on it (TPuesto::Ejecutar) without waiting.
    TPuesto &PorTurno() { return *m_todos[m_turno++ % m_todos.size()]; }

private:
    void devolver(TPuesto *pPuesto);

    std::vector<std::unique_ptr<TPuesto>> m_todos;
    mutable std::mutex m_mutex;
    std::condition_variable m_libre;
    std::vector<TPuesto *> m_libres;
    std::atomic<size_t> m_turno{0};
};
