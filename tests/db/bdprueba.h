#pragma once

// Databases for the tests: a temporary SQLite file always, and PostgreSQL when the
// environment variable CNM_PRUEBA_PG holds "host=.. port=.. dbname=.. user=..".
// On PostgreSQL each connection works in a schema of its own, dropped at the end,
// so that test programs running at the same time never meet.

#include "db/bdesquema.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &pTexto, std::ostream *pSalida)
{
    *pSalida << '"' << pTexto.toStdString() << '"';
}

inline void PrintTo(TBdDialecto pDialecto, std::ostream *pSalida)
{
    *pSalida << (pDialecto == TBdDialecto::SQLite ? "SQLite" : "PostgreSQL");
}

namespace prueba {

/// Every table the system names, spelled as the system does.
inline QStringList TablasDelSistema()
{
    return {QStringLiteral("GN_EMPRE"), QStringLiteral("GN_PROGR"), QStringLiteral("GN_DLOGE"), QStringLiteral("GN_LOGPR"),
            QStringLiteral("GN_RGPRO"), QStringLiteral("GN_DLOGF"), QStringLiteral("GN_CORMT"), QStringLiteral("NM_NCMOV"),
            QStringLiteral("NM_PNCOR"), QStringLiteral("NM_REXPO"), QStringLiteral("gn_paise"), QStringLiteral("gn_divip"), QStringLiteral("GN_USUAR"),
            QStringLiteral("GN_USEMP"), QStringLiteral("GN_SESIO"), QStringLiteral("GN_FALLO")};
}

/// A date-time parameter in the form both dialects read exactly.
inline QVariant Fecha(int pAnio, int pMes, int pDia)
{
    return QStringLiteral("%1-%2-%3 00:00:00")
        .arg(pAnio, 4, 10, QLatin1Char('0'))
        .arg(pMes, 2, 10, QLatin1Char('0'))
        .arg(pDia, 2, 10, QLatin1Char('0'));
}

/// Sets the connection to the server of CNM_PRUEBA_PG ("host=.. port=.. dbname=.. user=..").
inline void AjustarPostgres(QSqlDatabase &pBd)
{
    for (const QString &par : qEnvironmentVariable("CNM_PRUEBA_PG").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString clave = par.section(QLatin1Char('='), 0, 0);
        const QString valor = par.section(QLatin1Char('='), 1);
        if (clave == u"host")
            pBd.setHostName(valor);
        else if (clave == u"port")
            pBd.setPort(valor.toInt());
        else if (clave == u"dbname")
            pBd.setDatabaseName(valor);
        else if (clave == u"user")
            pBd.setUserName(valor);
        else if (clave == u"password")
            pBd.setPassword(valor);
    }
}

/// First column of the first row of pSql on pBd; an invalid value, and a failure, when there is none.
inline QVariant EscalarDe(QSqlDatabase &pBd, const QString &pSql)
{
    QSqlQuery q(pBd);
    if (!q.exec(pSql) || !q.next()) {
        ADD_FAILURE() << pSql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    return q.value(0);
}

class TBdPrueba
{
public:
    explicit TBdPrueba(TBdDialecto pDialecto) : m_dialecto(pDialecto)
    {
        static int contador = 0;
        ++contador;
        m_nombre = QStringLiteral("prueba_%1").arg(contador);
        if (pDialecto == TBdDialecto::SQLite) {
            m_carpeta = std::make_unique<QTemporaryDir>();
            m_bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nombre);
            m_bd.setDatabaseName(m_carpeta->filePath(QStringLiteral("prueba.db")));
        } else {
            const QString conexion = qEnvironmentVariable("CNM_PRUEBA_PG");
            if (conexion.isEmpty())
                return;
            m_bd = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_nombre);
            AjustarPostgres(m_bd);
        }
        if (!m_bd.open()) {
            ADD_FAILURE() << "No se pudo abrir la base de datos de prueba: " << m_bd.lastError().text().toStdString();
            return;
        }
        if (pDialecto == TBdDialecto::PostgreSQL) {
            m_esquema = QStringLiteral("prueba_%1_%2").arg(QCoreApplication::applicationPid()).arg(contador);
            Ejecutar(QStringLiteral("CREATE SCHEMA %1").arg(m_esquema));
            Ejecutar(QStringLiteral("SET search_path TO %1").arg(m_esquema));
        }
        m_abierta = true;
    }

    ~TBdPrueba()
    {
        if (m_abierta && !m_esquema.isEmpty()) {
            QSqlQuery q(m_bd);
            q.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_esquema));
        }
        m_bd.close();
        m_bd = QSqlDatabase();
        if (!m_nombre.isEmpty())
            QSqlDatabase::removeDatabase(m_nombre);
    }

    TBdPrueba(const TBdPrueba &) = delete;
    TBdPrueba &operator=(const TBdPrueba &) = delete;

    /// False for PostgreSQL when CNM_PRUEBA_PG is not set, or when the database did not open.
    bool Abierta() const { return m_abierta; }
    QSqlDatabase &Bd() { return m_bd; }
    TBdDialecto Dialecto() const { return m_dialecto; }
    /// PostgreSQL: the connection's own schema.
    const QString &Esquema() const { return m_esquema; }

    /// Runs one statement; a failure fails the test with the database's message.
    void Ejecutar(const QString &pSql)
    {
        QSqlQuery q(m_bd);
        EXPECT_TRUE(q.exec(pSql)) << pSql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    /// First column of the first row, or an invalid value when there is none.
    QVariant Escalar(const QString &pSql) { return EscalarDe(m_bd, pSql); }

    /// Tables of the connection's own schema, in capitals and in alphabetical order.
    QStringList Tablas()
    {
        const QString sql = m_dialecto == TBdDialecto::SQLite
                                ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"
                                                 " AND name NOT LIKE 'sqlite_%'")
                                : QStringLiteral("SELECT table_name FROM information_schema.tables"
                                                 " WHERE table_schema = current_schema()");
        return Lista(sql);
    }

    /// Columns of a table in their order, in capitals.
    QStringList Columnas(const QString &pTabla)
    {
        const QString sql = m_dialecto == TBdDialecto::SQLite
                                ? QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(pTabla)
                                : QStringLiteral("SELECT column_name FROM information_schema.columns"
                                                 " WHERE table_schema = current_schema() AND table_name = lower('%1')"
                                                 " ORDER BY ordinal_position")
                                      .arg(pTabla);
        QStringList columnas;
        QSqlQuery q(m_bd);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next())
            columnas << q.value(0).toString().toUpper();
        return columnas;
    }

private:
    QStringList Lista(const QString &pSql)
    {
        QStringList l;
        QSqlQuery q(m_bd);
        EXPECT_TRUE(q.exec(pSql)) << q.lastError().text().toStdString();
        while (q.next())
            l << q.value(0).toString().toUpper();
        l.sort();
        return l;
    }

    TBdDialecto m_dialecto;
    QString m_nombre;
    QString m_esquema;
    std::unique_ptr<QTemporaryDir> m_carpeta;
    QSqlDatabase m_bd;
    bool m_abierta = false;
};

inline std::string NombreDialecto(const testing::TestParamInfo<TBdDialecto> &pInfo)
{
    return pInfo.param == TBdDialecto::SQLite ? "SQLite" : "PostgreSQL";
}

/// A test run once per dialect; the PostgreSQL run is skipped without CNM_PRUEBA_PG.
class BdPorDialecto : public testing::TestWithParam<TBdDialecto>
{
protected:
    void SetUp() override
    {
        if (GetParam() == TBdDialecto::PostgreSQL && qEnvironmentVariableIsEmpty("CNM_PRUEBA_PG"))
            GTEST_SKIP() << "CNM_PRUEBA_PG no está definida: sin servidor PostgreSQL de prueba";
        m_prueba = std::make_unique<TBdPrueba>(GetParam());
        ASSERT_TRUE(m_prueba->Abierta());
    }
    void TearDown() override { m_prueba.reset(); }

    TBdPrueba &P() { return *m_prueba; }
    QSqlDatabase &Bd() { return m_prueba->Bd(); }

private:
    std::unique_ptr<TBdPrueba> m_prueba;
};

#define CNM_INSTANCIAR_POR_DIALECTO(suite)                                                                              \
    INSTANTIATE_TEST_SUITE_P(Dialectos, suite, testing::Values(TBdDialecto::SQLite, TBdDialecto::PostgreSQL),           \
                             prueba::NombreDialecto)

} // namespace prueba
