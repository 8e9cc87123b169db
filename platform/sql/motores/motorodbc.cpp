/*
 * Builds the ODBC connection text for MSSQL and ORA and gives it to Qt's QODBC driver as the
 * database name. The same text serves the description, after its password is masked.
 */
#include "platform/core/text.h"
#include "platform/sql/motor.h"
#include "platform/sql/sdatabase.h"

#include <QRegularExpression>

// Microsoft SQL Server ("MSSQL") and Oracle ("ORA") through ODBC and Qt's QODBC.

namespace rtl {

QString SDatabase::OdbcConnectionText(const SConnectionSettings &s)
{
    // With no driver named, Database is passed on unchanged as the whole ODBC text.
    if (s.OdbcDriver.isEmpty())
        return s.Database;
    if (Trim(s.DriverName).toUpper() == u"ORA") {
        QString destino = s.Server;
        // Server h, port 1521 and database x give DBQ=h:1521/x; a port of 0 or less is left out.
        if (s.Port > 0)
            destino += T(":%1").arg(s.Port);
        if (!s.Database.isEmpty())
            destino += T("/%1").arg(s.Database);
        return T("DRIVER={%1};DBQ=%2;").arg(s.OdbcDriver, destino);
    }
    QString servidor = s.Server;
    if (s.Port > 0)
        servidor += T(",%1").arg(s.Port);
    return T("DRIVER={%1};SERVER=%2;DATABASE=%3;").arg(s.OdbcDriver, servidor, s.Database);
}

namespace {

QString sinClaveOdbc(QString cadena)
{
    // The braced form is tried first because it may hold semicolons; a bare value ends at the next
    // one. PWD={a;b};X=1 becomes PWD=****;X=1.
    static const QRegularExpression clave(QStringLiteral("\\b(PWD|PASSWORD)\\s*=\\s*(\\{[^}]*\\}|[^;]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return cadena.replace(clave, QStringLiteral("\\1=****"));
}

class TMotorOdbc : public IMotor
{
public:
    QStringList Nombres() const override { return {QStringLiteral("MSSQL"), QStringLiteral("ORA")}; }
    QString DriverQt() const override { return QStringLiteral("QODBC"); }

    QString Descripcion(const SConnectionSettings &s) const override
    {
        return T("%1 %2").arg(Trim(s.DriverName).toUpper(), sinClaveOdbc(SDatabase::OdbcConnectionText(s)));
    }

    QString Preparar(QSqlDatabase &pBd, const SConnectionSettings &s) const override
    {
        pBd.setDatabaseName(SDatabase::OdbcConnectionText(s));
        return {};
    }
};

} // namespace

const IMotor &MotorOdbc()
{
    static const TMotorOdbc motor;
    return motor;
}

} // namespace rtl
