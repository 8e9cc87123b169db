/*
 * Builds the database schema from an SQL script held as a Qt resource, one per dialect. Crear()
 * wraps CrearEnTransaccion() in a transaction; that one finds the dialect from the connection's
 * driver, has Sentencias() cut the script into statements and runs them in script order. Failures
 * surface as rtl::Exception.
 */
#include "db/bdesquema.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/sql/motor.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The script's name of each dialect, as its engine gives it (rtl::IMotor::Esquema).
const std::pair<TBdDialecto, QString> &Nombrado(TBdDialecto pDialecto)
{
    static const std::pair<TBdDialecto, QString> nombres[] = {{TBdDialecto::SQLite, QStringLiteral("sqlite")},
                                                              {TBdDialecto::PostgreSQL, QStringLiteral("postgresql")}};
    // The result is dereferenced without a check against the end, so each dialect passed in needs
    // an entry in the table above.
    return *std::find_if(std::begin(nombres), std::end(nombres), [&](const auto &n) { return n.first == pDialecto; });
}

QString RutaScript(TBdDialecto pDialecto) { return QStringLiteral(":/bd/sql/%1.sql").arg(Nombrado(pDialecto).second); }

QString PrimeraLinea(const QString &pSentencia)
{
    return pSentencia.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

TBdDialecto TBdEsquema::Dialecto(const QSqlDatabase &pBd)
{
    const QString driver = pBd.driverName();
    const rtl::IMotor *motor = rtl::MotorDeQt(driver);
    // An unknown driver and an engine without a schema both end up as an empty name, which matches
    // no dialect and leads to the exception below.
    const QString esquema = motor ? motor->Esquema() : QString();
    for (const TBdDialecto d : {TBdDialecto::SQLite, TBdDialecto::PostgreSQL})
        if (!esquema.isEmpty() && Nombrado(d).second == esquema)
            return d;
    QStringList conEsquema;
    for (const rtl::IMotor *m : rtl::Motores())
        if (!m->Esquema().isEmpty())
            conEsquema << m->DriverQt();
    throw rtl::Exception(rtl::T("El esquema no está escrito para el controlador de base de datos «%1»: "
                                "solo para %2.")
                             .arg(driver, conEsquema.join(rtl::T(" y "))));
}

QString TBdEsquema::Script(TBdDialecto pDialecto)
{
    QFile archivo(RutaScript(pDialecto));
    if (!archivo.open(QIODevice::ReadOnly))
        throw rtl::Exception(rtl::T("No se encontró el script del esquema %1.").arg(archivo.fileName()));
    return QString::fromUtf8(archivo.readAll());
}

QStringList TBdEsquema::Sentencias(TBdDialecto pDialecto)
{
    // Comment lines go before the split, so a semicolon ending one cannot cut a statement.
    QStringList lineas;
    for (const QString &linea : Script(pDialecto).split(QLatin1Char('\n'))) {
        if (!linea.trimmed().startsWith(u"--"))
            lineas << linea;
    }
    // Only a semicolon that ends its line, blanks aside, closes a statement. One in mid-line stays
    // inside, as in a literal 'a;b', while a body with inner lines ending in semicolons would be
    // cut apart, so the script must avoid those.
    static const QRegularExpression fin(QStringLiteral(";[ \\t\\r]*(\\n|$)"));
    QStringList sentencias;
    for (const QString &parte : lineas.join(QLatin1Char('\n')).split(fin)) {
        const QString sentencia = parte.trimmed();
        if (!sentencia.isEmpty())
            sentencias << sentencia;
    }
    return sentencias;
}

QStringList TBdEsquema::Tablas()
{
    static const QRegularExpression crear(QStringLiteral("^CREATE TABLE (\\w+)"));
    QStringList tablas;
    // The names come from the SQLite script whatever database is in use, in the order it creates
    // them. The pattern needs the name right after CREATE TABLE: with IF NOT EXISTS it would
    // capture IF.
    for (const QString &sentencia : Sentencias(TBdDialecto::SQLite)) {
        const auto m = crear.match(sentencia);
        if (m.hasMatch())
            tablas << m.captured(1);
    }
    return tablas;
}

QStringList TBdEsquema::TablasDeAcceso()
{
    return {QStringLiteral("GN_USUAR"), QStringLiteral("GN_USEMP"), QStringLiteral("GN_SESIO"), QStringLiteral("GN_FALLO")};
}

void TBdEsquema::CrearEnTransaccion(QSqlDatabase &pBd)
{
    // Stops at the first statement that fails; undoing the earlier ones is up to whoever opened
    // the transaction.
    for (const QString &sentencia : Sentencias(Dialecto(pBd))) {
        QSqlQuery consulta(pBd);
        if (!consulta.exec(sentencia)) {
            const QString mensaje = consulta.lastError().text();
            throw rtl::Exception(rtl::T("No se pudo crear el esquema de la base de datos: %1 (en «%2»)")
                                     .arg(mensaje, PrimeraLinea(sentencia)));
        }
    }
}

void TBdEsquema::Crear(QSqlDatabase &pBd)
{
    // Called only for its exception: an unsupported driver is refused before a transaction is
    // opened.
    Dialecto(pBd);
    if (!pBd.transaction())
        throw rtl::Exception(rtl::T("No se pudo iniciar la transacción del esquema: %1").arg(pBd.lastError().text()));
    try {
        // Anything thrown here is rolled back and passed on unchanged, so the caller still sees
        // which statement failed.
        CrearEnTransaccion(pBd);
    } catch (...) {
        pBd.rollback();
        throw;
    }
    if (!pBd.commit()) {
        // The message is read before the rollback, which may replace the connection's last error.
        const QString mensaje = pBd.lastError().text();
        pBd.rollback();
        throw rtl::Exception(rtl::T("No se pudo confirmar el esquema de la base de datos: %1").arg(mensaje));
    }
}
