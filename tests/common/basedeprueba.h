#pragma once

// Databases for tests: the same test body runs on SQLite (always) and on
// PostgreSQL when CNM_PRUEBA_PG holds "host=.. port=.. dbname=.. user=.. [password=..]".

#include "platform/sql/sdatabase.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace prueba {

/// Qt loads its SQL drivers only with an application object.
inline void AsegurarAplicacion()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char nombre[] = "pruebas";
    static char *argv[] = {nombre, nullptr};
    static QCoreApplication app(argc, argv);
}

/// PostgreSQL settings from CNM_PRUEBA_PG; none when it is unset or empty.
inline std::optional<rtl::SConnectionSettings> AjustesPg()
{
    const QString texto = qEnvironmentVariable("CNM_PRUEBA_PG").trimmed();
    if (texto.isEmpty())
        return std::nullopt;
    rtl::SConnectionSettings s;
    s.DriverName = QStringLiteral("PG");
    for (const QString &par : texto.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype igual = par.indexOf(u'=');
        const QString clave = par.left(igual).toLower();
        const QString valor = igual < 0 ? QString() : par.mid(igual + 1);
        if (clave == u"host")
            s.Server = valor;
        else if (clave == u"port")
            s.Port = valor.toInt();
        else if (clave == u"dbname")
            s.Database = valor;
        else if (clave == u"user")
            s.User = valor;
        else if (clave == u"password")
            s.Password = valor;
    }
    return s;
}

/// One test's database: a file in a temporary folder for "SQLITE"; for "PG" a
/// schema of its own on the server of CNM_PRUEBA_PG, made the search path on
/// every connection and dropped at the end. Not available for "PG" without the
/// variable.
class BaseDePrueba
{
public:
    explicit BaseDePrueba(const QString &motor) : m_motor(motor)
    {
        AsegurarAplicacion();
        if (motor == u"PG") {
            const auto pg = AjustesPg();
            if (!pg)
                return;
            m_ajustes = *pg;
            static std::atomic<int> contador{0};
            m_esquema = QStringLiteral("prueba_%1_%2").arg(QCoreApplication::applicationPid()).arg(++contador);
        } else {
            m_ajustes.DriverName = QStringLiteral("SQLITE");
            m_ajustes.Database = m_carpeta.filePath(QStringLiteral("prueba.db"));
        }
        m_db = NuevaConexion();
        m_disponible = true;
    }

    ~BaseDePrueba()
    {
        if (!m_disponible)
            return;
        m_db.reset();
        if (!m_esquema.isEmpty()) {
            rtl::SDatabase limpieza(m_ajustes);
            try {
                limpieza.ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_esquema));
            } catch (const std::exception &e) {
                ADD_FAILURE() << "no se pudo borrar el esquema de prueba: " << e.what();
            }
        }
    }

    bool Disponible() const { return m_disponible; }
    const QString &Motor() const { return m_motor; }
    bool EsPg() const { return m_motor == u"PG"; }
    rtl::SDatabase &Db() { return *m_db; }
    const rtl::SConnectionSettings &Ajustes() const { return m_ajustes; }

    /// Another connection to the same database (same schema on PostgreSQL).
    std::unique_ptr<rtl::SDatabase> NuevaConexion() const
    {
        auto db = std::make_unique<rtl::SDatabase>(m_ajustes);
        if (!m_esquema.isEmpty()) {
            const QString esquema = m_esquema;
            db->AfterConnect = [esquema](rtl::SDatabase &d) {
                d.ExecSQL(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(esquema));
                d.ExecSQL(QStringLiteral("SET search_path TO %1").arg(esquema));
            };
        }
        return db;
    }

private:
    QString m_motor;
    QTemporaryDir m_carpeta;
    rtl::SConnectionSettings m_ajustes;
    QString m_esquema;
    std::unique_ptr<rtl::SDatabase> m_db;
    bool m_disponible = false;
};

/// Base of test suites parameterised by engine name ("SQLITE", "PG"); skips
/// the PostgreSQL cases when no server is configured.
class PruebaPorMotor : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        m_base = std::make_unique<BaseDePrueba>(QString::fromLatin1(GetParam()));
        if (!m_base->Disponible())
            GTEST_SKIP() << "sin servidor PostgreSQL: CNM_PRUEBA_PG no está definida";
    }

    rtl::SDatabase &Db() { return m_base->Db(); }
    BaseDePrueba &Base() { return *m_base; }

private:
    std::unique_ptr<BaseDePrueba> m_base;
};

inline std::string NombreMotor(const testing::TestParamInfo<const char *> &info) { return info.param; }

} // namespace prueba

#define CNM_INSTANCIAR_POR_MOTOR(Suite) \
    INSTANTIATE_TEST_SUITE_P(Motores, Suite, testing::Values("SQLITE", "PG"), prueba::NombreMotor)
