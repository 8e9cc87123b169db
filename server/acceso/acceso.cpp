#include "server/acceso/acceso.h"

#include "platform/sql/sdatabase.h"

TAcceso::TAcceso(rtl::SDatabase &pDb) : TAcceso(pDb, TLimites{}) {}

TAcceso::TAcceso(rtl::SDatabase &pDb, TLimites pLimites) : m_db(pDb), m_limites(pLimites) {}

QString TAcceso::Ingresar(const QString &, const QString &, const QString &)
{
    throw EAccesoNegado(QStringLiteral("Usuario o clave incorrectos."));
}

std::optional<TSesionAcceso> TAcceso::Validar(const QString &)
{
    return std::nullopt;
}

void TAcceso::Salir(const QString &) {}

void TAcceso::CrearUsuario(const QString &, const QString &, const QList<qint16> &)
{
    throw rtl::Exception(QStringLiteral("Usuarios aún no disponibles."));
}

void TAcceso::CambiarClave(const QString &, const QString &)
{
    throw rtl::Exception(QStringLiteral("Usuarios aún no disponibles."));
}

void TAcceso::OtorgarEmpresa(const QString &, qint16)
{
    throw rtl::Exception(QStringLiteral("Usuarios aún no disponibles."));
}

void TAcceso::QuitarEmpresa(const QString &, qint16)
{
    throw rtl::Exception(QStringLiteral("Usuarios aún no disponibles."));
}
