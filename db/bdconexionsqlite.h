#pragma once

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QString>

/// A named SQLite connection of the db layer, closed and removed when it goes out of scope.
class TBdConexionSqlite
{
public:
    /// pStOpciones: Qt's connection options, e.g. "QSQLITE_OPEN_READONLY".
    explicit TBdConexionSqlite(const QString &pStRuta, const QString &pStOpciones = QString())
    {
        static QAtomicInteger<quint32> contador;
        m_nombre = QStringLiteral("cnm_bd_%1").arg(contador.fetchAndAddRelaxed(1));
        QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nombre);
        bd.setDatabaseName(pStRuta);
        bd.setConnectOptions(pStOpciones);
    }
    ~TBdConexionSqlite()
    {
        QSqlDatabase::database(m_nombre, false).close();
        QSqlDatabase::removeDatabase(m_nombre);
    }
    TBdConexionSqlite(const TBdConexionSqlite &) = delete;
    TBdConexionSqlite &operator=(const TBdConexionSqlite &) = delete;

    QSqlDatabase Bd() const { return QSqlDatabase::database(m_nombre, false); }

private:
    QString m_nombre;
};
