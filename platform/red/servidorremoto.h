#pragma once

#include "platform/remote/iappserver.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace rtl {

/// How a client reaches a network application server.
struct TAjustesRed
{
    /// "HOST:PORT" (an IPv6 address in brackets).
    QString Direccion;
    /// PEM file of the certificate authority the server's certificate must chain to.
    QString CertificadoCA;
    /// Name the server's certificate must carry, when it is not the host of Direccion.
    QString NombreTls;
    /// Plain text: for tests, and refused unless Direccion is a loopback address.
    bool SinTls = false;
    /// Deadline of a sign-in or method call.
    std::chrono::milliseconds Plazo{30000};
    /// Deadline of one provider stream; a dataset that reads past it opens the stream again.
    std::chrono::milliseconds PlazoFlujo{15 * 60 * 1000};
    /// Largest message either side accepts.
    int MaxMensaje = 16 * 1024 * 1024;
    /// Rows per packet the client asks for.
    int FilasPorPaquete = 2000;
    /// Rows a statement read row by row is first asked for (0: all of them). Reading on
    /// asks for four times as many each time, so a dataset that only shows its first
    /// rows makes the server read no more than those.
    qint64 FilasPorVentana = 2000;
    /// Bytes of rows already read that a cursor keeps to go back to without asking again.
    qint64 BytesGuardados = 8 * 1024 * 1024;

    /// [Red] of a settings file: CertificadoCA, NombreTls, PlazoSegundos,
    /// PlazoFlujoSegundos, MaxMensajeMB, SinTls (1: plain text, loopback only).
    /// The address is the caller's.
    static TAjustesRed Leer(const QString &pStArchivo, const QString &pStDireccion);
    /// The host of "HOST:PORT"; empty when the text is not of that form.
    static QString Host(const QString &pStDireccion);
    /// A loopback address: localhost, 127.0.0.0/8 or ::1.
    static bool EsLoopback(const QString &pStDireccion);
};

/// The application server on the far side of a network (gRPC), as an
/// IAppServer: it signs in once, then every provider request and method call
/// carries the session's token and the company of the moment. Providers stream
/// their rows in compact packets; FetchRows and ReadRaw read on, rows already
/// read are kept (up to TAjustesRed::BytesGuardados) for going back, and a
/// request before them or far ahead opens the stream again from the row asked for. A lost server, a timeout or
/// a refusal raise EDatabaseError naming what failed. Not thread-safe: one
/// thread, as the client's datasets.
class TServidorRemoto : public IAppServer
{
public:
    /// Raises EDatabaseError when the settings cannot be used (no CA file,
    /// plain text off loopback, an address that is not HOST:PORT).
    explicit TServidorRemoto(TAjustesRed pAjustes);
    /// Signs out when signed in.
    ~TServidorRemoto() override;
    TServidorRemoto(const TServidorRemoto &) = delete;
    TServidorRemoto &operator=(const TServidorRemoto &) = delete;

    /// Raises EDatabaseError when the server refuses the user or cannot be reached.
    /// The password is wiped by the caller; it is not kept here.
    void Ingresar(const QString &pStUsuario, const QString &pStClave);
    /// Ends the session on the server; no error when it is already gone.
    void Salir();
    bool Ingresado() const { return !m_token.isEmpty(); }
    /// Companies granted to the user, as the sign-in answered.
    const QList<qint16> &Empresas() const { return m_empresas; }

    /// The company each request acts on; by default the first one granted.
    void SetEmpresa(std::function<qint16()> pEmpresa) { m_empresa = std::move(pEmpresa); }

    const TAjustesRed &Ajustes() const { return m_ajustes; }

    std::unique_ptr<IProviderCursor> OpenProvider(const QString &providerName, const QString &commandText,
                                                  const TParams &params, const TLatido &latido) override;
    Variant Call(const QString &method, QList<Variant> &args) override;
    Variant Call(const QString &method)
    {
        QList<Variant> ninguno;
        return Call(method, ninguno);
    }

    struct TCanal;

private:
    qint16 empresa() const;

    TAjustesRed m_ajustes;
    std::shared_ptr<TCanal> m_canal;
    QByteArray m_token;
    QList<qint16> m_empresas;
    std::function<qint16()> m_empresa;
};

} // namespace rtl
