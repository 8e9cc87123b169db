/*
 * Runs work against a fixed set of database connections, each owned by a thread that opens it,
 * takes tasks from a queue in order and closes it. Constructing a TPuesto blocks until its thread
 * reports the connection open or passes back the exception. TPuestos lends them out through
 * TReserva, whose end puts the connection back and wakes one waiter. Each class guards its own
 * list with its own mutex.
 */
#include "server/red/puestos.h"

#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"

struct TPuesto::TPropios
{
    // Dmr gets no session source, so only its calls that carry a session are served.
    explicit TPropios(const rtl::SConnectionSettings &pAjustes, const TAcceso::TLimites &pLimites)
        : Db(pAjustes), Dmr(Db, {}), Acceso(Db, pLimites)
    {
    }
    // Declared first because the other two are built over it: it is made before them and destroyed
    // after them.
    rtl::SDatabase Db;
    TQNmPncorDmr Dmr;
    TAcceso Acceso;
};

TPuesto::TPuesto(const rtl::SConnectionSettings &pAjustes, const TAcceso::TLimites &pLimites)
{
    std::promise<void> listo;
    std::future<void> conectado = listo.get_future();
    m_hilo = std::thread([this, pAjustes, pLimites, &listo] { trabajar(pAjustes, pLimites, listo); });
    try {
        conectado.get();
    } catch (...) {
        // A constructor that throws runs no destructor, and destroying a thread still joinable
        // would end the process.
        m_hilo.join();
        throw;
    }
}

TPuesto::~TPuesto()
{
    {
        std::lock_guard l(m_mutex);
        m_fin = true;
    }
    m_hay.notify_one();
    m_hilo.join();
}

void TPuesto::encolar(std::function<void()> pTarea)
{
    {
        std::lock_guard l(m_mutex);
        m_tareas.push_back(std::move(pTarea));
    }
    m_hay.notify_one();
}

void TPuesto::trabajar(const rtl::SConnectionSettings &pAjustes, const TAcceso::TLimites &pLimites, std::promise<void> &pListo)
{
    try {
        m_propios = std::make_unique<TPropios>(pAjustes, pLimites);
        m_propios->Db.Open();
        m_objetos = std::make_unique<TObjetos>(TObjetos{m_propios->Db, m_propios->Dmr, m_propios->Acceso});
    } catch (...) {
        m_objetos.reset();
        m_propios.reset();
        pListo.set_exception(std::current_exception());
        return;
    }
    pListo.set_value();
    for (;;) {
        std::function<void()> tarea;
        {
            std::unique_lock l(m_mutex);
            m_hay.wait(l, [this] { return m_fin || !m_tareas.empty(); });
            // The end waits for an empty queue: with two tasks left when m_fin is set, both run
            // before the loop stops, so their futures are fulfilled.
            if (m_tareas.empty())
                break;
            tarea = std::move(m_tareas.front());
            m_tareas.pop_front();
        }
        reconectarSiSePerdio();
        tarea();
    }
    // The connection goes on the thread that made it.
    m_objetos.reset();
    m_propios.reset();
}

void TPuesto::reconectarSiSePerdio()
{
    // A database restarted under the server: the next call gets a new connection instead of the dead one.
    // If the database is still away, the call fails with the reason and the next one tries again.
    if (!m_propios->Db.Perdida())
        return;
    m_propios->Db.Close();
    try {
        m_propios->Db.Open();
    } catch (const std::exception &) {
    }
}

TPuestos::TPuestos(const rtl::SConnectionSettings &pAjustes, int pInCantidad, const TAcceso::TLimites &pLimites)
{
    for (int i = 0; i < pInCantidad; ++i) {
        m_todos.push_back(std::make_unique<TPuesto>(pAjustes, pLimites));
        m_libres.push_back(m_todos.back().get());
    }
}

TPuestos::~TPuestos() = default;

TPuestos::TReserva::~TReserva()
{
    // A moved-from reservation has a null m_de, so the connection is given back once.
    if (m_de)
        m_de->devolver(m_puesto);
}

std::optional<TPuestos::TReserva> TPuestos::Tomar(std::chrono::system_clock::time_point pHasta)
{
    std::unique_lock l(m_mutex);
    // The condition is checked before the time, so a free connection is given even when pHasta has
    // passed.
    if (!m_libre.wait_until(l, pHasta, [this] { return !m_libres.empty(); }))
        return std::nullopt;
    TPuesto *p = m_libres.back();
    m_libres.pop_back();
    return TReserva(*this, *p);
}

int TPuestos::Libres() const
{
    std::lock_guard l(m_mutex);
    return int(m_libres.size());
}

void TPuestos::devolver(TPuesto *pPuesto)
{
    {
        std::lock_guard l(m_mutex);
        m_libres.push_back(pPuesto);
    }
    m_libre.notify_one();
}
