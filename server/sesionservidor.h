#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

/// Who a request of the application server comes from. Every provider and method
/// is held to it: the rows it reads and writes are the company's, the audit and
/// user columns are the user's.
struct TSesionServidor
{
    qint16 Empresa = 0;
    QString Usuario; ///< in capitals, as the system compares user codes
    /// The companies the user may list; every one of GN_EMPRE when none is given.
    std::optional<QList<qint16>> Empresas;
    /// Over the network server: one call per row cannot hold a write transaction, so
    /// NM_PNCOR (table mode) is not written there.
    bool Red = false;
    /// The call's end: no statement of the call runs past it.
    std::chrono::steady_clock::time_point Limite = std::chrono::steady_clock::time_point::max();
};

/// The session of the in-process server, asked at each call: the host's company
/// may change while the module is loaded.
using TFuenteSesion = std::function<TSesionServidor()>;
