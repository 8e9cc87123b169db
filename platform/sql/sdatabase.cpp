/*
 * Keeps one named Qt SQL connection and runs statements and transactions on it, leaving what
 * differs between engines to the IMotor found by driver name. Open sets the connection up, and
 * running a statement or starting a transaction calls it when needed. m_connected and
 * m_inTransaction hold the state that the other methods check and must follow what really happens
 * on the connection. Failures go through error(), which masks the password and raises
 * EDatabaseError.
 */
#include "platform/sql/sdatabase.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/paramscanner.h"
#include "platform/sql/motor.h"
#include "platform/sql/sentenciapg.h"
#include "platform/sql/sqlvalues.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <atomic>

namespace rtl {

namespace {

// Qt finds connections by name, and adding one under a name in use replaces the old one, so each
// object takes its own number. The counter is atomic, so objects made in several threads do not
// share a name.
QString nuevoNombreConexion()
{
    static std::atomic<int> contador{0};
    return QStringLiteral("cnm_sdatabase_%1").arg(++contador);
}

QString normalizado(const QString &driverName)
{
    const QString d = Trim(driverName).toUpper();
    return d.isEmpty() ? QStringLiteral("SQLITE") : d;
}

// Qt has no direction for a function result, so it is bound as an output; types not listed count
// as inputs.
QSql::ParamType direccion(TParamType t)
{
    switch (t) {
    case TParamType::ptOutput:
    case TParamType::ptResult: return QSql::Out;
    case TParamType::ptInputOutput: return QSql::InOut;
    default: return QSql::In;
    }
}

} // namespace

SDatabase::SDatabase() : m_connectionName(nuevoNombreConexion()), m_motor(BuscarMotor(m_settings.DriverName)) {}

SDatabase::SDatabase(const SConnectionSettings &settings)
    : m_settings(settings), m_connectionName(nuevoNombreConexion()), m_motor(BuscarMotor(m_settings.DriverName))
{
}

SDatabase::~SDatabase()
{
    Close();
    if (m_db.isValid()) {
        // The handle is emptied first because Qt requires that no QSqlDatabase still refers to a
        // connection being removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void SDatabase::SetSettings(const SConnectionSettings &settings)
{
    if (m_connected)
        error(T("No se puede cambiar la configuración de una conexión abierta"));
    m_settings = settings;
    // The engine must follow the driver name, since statements and transactions use m_motor rather
    // than look the name up again.
    m_motor = BuscarMotor(m_settings.DriverName);
}

void SDatabase::SetDriverName(const QString &driverName)
{
    if (m_connected)
        error(T("No se puede cambiar el controlador de una conexión abierta"));
    m_settings.DriverName = driverName;
    m_motor = BuscarMotor(m_settings.DriverName);
}

QString SDatabase::QtDriverName(const QString &driverName) { return MotorDe(driverName).DriverQt(); }

QString SDatabase::sinSecretos(QString text) const
{
    // An empty password is skipped, as an empty search text would match at every position.
    if (!m_settings.Password.isEmpty())
        text.replace(m_settings.Password, QStringLiteral("****"));
    return text;
}

QString SDatabase::textoDelDriver(const QSqlError &e) const
{
    // A value ends at a blank too, so the rest of the message stays.
    static const QRegularExpression clave(QStringLiteral("\\b(PWD|PASSWORD)\\s*=\\s*(\\{[^}]*\\}|[^;\\s]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Two passes: first whatever follows PWD= or PASSWORD=, then the configured password wherever
    // it appears. "PWD={a;b};UID=x" becomes "PWD=****;UID=x", since a value in braces may hold
    // ';'.
    return sinSecretos(e.text().replace(clave, QStringLiteral("\\1=****")));
}

QString SDatabase::Description() const
{
    const IMotor *motor = Motor();
    QString r = motor ? motor->Descripcion(m_settings) : normalizado(m_settings.DriverName);
    if (!m_settings.User.isEmpty())
        r += T(" (usuario %1)").arg(m_settings.User);
    return sinSecretos(r);
}

// Always throws, so the code after a failed check needs no return of its own.
void SDatabase::error(const QString &message, const QString &codigo) const
{
    const QString m = sinSecretos(message);
    throw EDatabaseError(m_name.isEmpty() ? m : T("%1: %2").arg(m_name, m), codigo);
}

void SDatabase::Open()
{
    if (m_connected)
        return;
    // Runs before the driver name is read and while m_connected is still false, so the handler may
    // still change the settings.
    if (BeforeConnect)
        BeforeConnect(*this);
    const IMotor &motor = MotorDe(m_settings.DriverName);
    const QString qt = motor.DriverQt();
    // The handle outlives Close and is reused. If the engine has changed since, the old connection
    // has to go before its name is registered with another driver.
    if (m_db.isValid() && m_db.driverName() != qt) {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(qt, m_connectionName);
    if (!m_db.isValid() || !m_db.driver())
        error(T("El controlador %1 de Qt no está disponible").arg(qt));
    if (const QString fallo = motor.Preparar(m_db, m_settings); !fallo.isEmpty())
        error(fallo);
    m_db.setUserName(m_settings.User);
    m_db.setPassword(m_settings.Password);
    if (!m_db.open()) {
        // Read before close(), which may reset the driver's last error.
        const QString texto = textoDelDriver(m_db.lastError());
        m_db.close();
        error(T("No se pudo conectar a %1: %2").arg(Description(), texto));
    }
    // An empty text means success. m_connected is still false here, so Close() would do nothing
    // and the connection is closed by hand.
    if (const QString fallo = motor.TrasAbrir(m_db, m_settings, Description(), m_nodoArchivo); !fallo.isEmpty()) {
        m_db.close();
        m_nodoArchivo.reset();
        error(fallo);
    }
    m_connected = true;
    m_inTransaction = false;
    // m_connected is already true, so the handler can run statements without opening again. If it
    // throws, the connection is closed and the same exception goes on to the caller.
    if (AfterConnect) {
        try {
            AfterConnect(*this);
        } catch (...) {
            Close();
            throw;
        }
    }
}

// Tells whether the server has dropped an idle PostgreSQL connection, without sending it anything:
// it reads what has arrived and looks at the status. Other engines give false. It changes no
// state, so the caller still has to call Close.
bool SDatabase::Perdida()
{
    if (!m_connected)
        return false;
    PGconn *c = ConexionPg(m_db);
    if (!c)
        return false;
    // The server's farewell and the close of its socket may take a read each.
    for (int i = 0; i < 2 && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE; ++i)
        if (!PQconsumeInput(c))
            break;
    return PQstatus(c) == CONNECTION_BAD;
}

void SDatabase::Close()
{
    if (!m_connected)
        return;
    // A dropped PostgreSQL connection has nothing to roll back.
    if (m_inTransaction && m_db.isOpen())
        m_db.rollback();
    m_inTransaction = false;
    m_db.close();
    m_connected = false;
    m_nodoArchivo.reset();
}

void SDatabase::SetConnected(bool connected)
{
    if (connected)
        Open();
    else
        Close();
}

void SDatabase::asegurarConexion()
{
    if (!m_connected)
        Open();
}

QSqlQuery SDatabase::Execute(const QString &sql, TParams &params) { return ejecutar(sql, params, false); }

QSqlQuery SDatabase::ExecuteFilaAFila(const QString &sql, TParams &params) { return ejecutar(sql, params, true); }

// Offers the statement to the engine first; when Ejecutar returns false, it runs through an
// ordinary QSqlQuery. Either way the caller gets an executed query, or an EDatabaseError is
// raised.
QSqlQuery SDatabase::ejecutar(const QString &sql, TParams &params, bool pBoFilaAFila)
{
    asegurarConexion();
    const TParsedSql p = TParamScanner::Scan(sql);
    const IMotor &motor = *Motor();
    if (IMotor::TEjecucion e{sql, p, params, pBoFilaAFila, {}, {}, {}}; motor.Ejecutar(m_db, m_settings, e)) {
        if (e.SinConexion)
            error(T("La conexión con %1 no está abierta").arg(Description()));
        if (!e.Consulta)
            error(e.Fallo, e.Codigo);
        e.Consulta->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        return std::move(*e.Consulta);
    }
    QSqlQuery q(m_db);
    // Has to be set before the query runs; rows can then be read only from first to last.
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    // The engine's own code of the failure, read before anything else runs on the connection.
    const auto codigo = [&] { return motor.CodigoDeFallo(m_db); };
    // Hides the member function of the same name, hence this-> inside, and lets the engine
    // complete the masked text.
    const auto textoDelDriver = [&](const QSqlError &pError) {
        return motor.TextoDeFallo(m_db, m_settings, this->textoDelDriver(pError));
    };
    if (p.Occurrences.isEmpty()) {
        if (!q.exec(sql))
            error(textoDelDriver(q.lastError()), codigo());
        return q;
    }
    if (!q.prepare(p.Text))
        error(textoDelDriver(q.lastError()), codigo());
    // One entry per occurrence, in binding order, so index i matches boundValue(i) below. A name
    // used twice in the SQL is bound twice and listed twice.
    QList<TParam *> enlazados;
    for (const QString &nombre : p.Occurrences) {
        TParam *par = params.FindParam(nombre);
        if (!par)
            error(T("Parámetro '%1' no encontrado").arg(nombre));
        q.addBindValue(ToSqlValue(*par, m_settings.DriverName), direccion(par->ParamType()));
        enlazados << par;
    }
    if (!q.exec())
        error(textoDelDriver(q.lastError()), codigo());
    // Only after running do output parameters have values; they are copied back into the caller's
    // TParams, and for a repeated name the last occurrence wins.
    for (int i = 0; i < enlazados.size(); ++i)
        if (direccion(enlazados[i]->ParamType()) != QSql::In)
            enlazados[i]->SetValue(FromSqlValue(q.boundValue(i), enlazados[i]->DataType(), enlazados[i]->Name()));
    return q;
}

int SDatabase::ExecSQL(const QString &sql, const TParams &params)
{
    // Execute may write output values, so it gets a copy: the caller's parameters stay unchanged
    // and those values are not handed back.
    TParams copia = params;
    QSqlQuery q = Execute(sql, copia);
    return q.numRowsAffected();
}

QString SDatabase::textoDeTransaccion(const QSqlError &pError) const
{
    // Qt says nothing of a PostgreSQL connection the server dropped: the transaction's failure names it.
    const QString texto = textoDelDriver(pError);
    if (m_db.driverName() != u"QPSQL")
        return texto;
    // Other drivers returned above. A missing handle, a bad status or a closed database each count
    // as a lost connection.
    PGconn *c = ConexionPg(m_db);
    if (c && PQstatus(c) != CONNECTION_BAD && m_db.isOpen())
        return texto;
    // The driver's text is preferred; if blank, libpq's own message is used, and the message goes
    // without a cause when both are empty.
    const QString causa = Trim(texto).isEmpty() ? QString::fromUtf8(c ? PQerrorMessage(c) : "").trimmed() : texto;
    return causa.isEmpty() ? T("Se perdió la conexión con la base de datos") : T("Se perdió la conexión con la base de datos: %1").arg(causa);
}

void SDatabase::StartTransaction()
{
    asegurarConexion();
    if (m_inTransaction)
        error(T("Ya hay una transacción en curso"));
    if (!m_db.transaction())
        error(T("No se pudo iniciar la transacción: %1").arg(textoDeTransaccion(m_db.lastError())));
    m_inTransaction = true;
}

std::unique_ptr<SDatabase::TLecturaRegistrada> SDatabase::RegistrarLectura(ILecturaSuspendible *pLectura)
{
    // A bare pointer is kept and StartWriteTransaction calls through it, so the reading must stay
    // alive while it is listed.
    m_lecturas->push_back(pLectura);
    return std::make_unique<TLecturaRegistrada>(m_lecturas, pLectura);
}

// Suspends the registered readings, unless a transaction is already open, before starting one
// meant for writing. The engine may supply its own opening statement; an empty one means the
// ordinary start.
void SDatabase::StartWriteTransaction()
{
    asegurarConexion();
    if (!m_inTransaction)
        for (ILecturaSuspendible *l : *m_lecturas)
            l->Suspender();
    const QString inicio = Motor()->InicioEscritura();
    if (inicio.isEmpty()) {
        StartTransaction();
        return;
    }
    // StartTransaction makes this check on the other path; here the statement is sent directly, so
    // it is repeated.
    if (m_inTransaction)
        error(T("Ya hay una transacción en curso"));
    QSqlQuery q(m_db);
    if (!q.exec(inicio))
        error(T("No se pudo iniciar la transacción: %1").arg(textoDeTransaccion(q.lastError())));
    m_inTransaction = true;
}

void SDatabase::Commit()
{
    if (!m_connected || !m_inTransaction)
        error(T("No hay una transacción en curso"));
    if (!m_db.commit()) {
        // error() throws, so the flag has to be brought up to date first.
        releerTransaccion();
        error(T("No se pudo confirmar la transacción: %1").arg(textoDelDriver(m_db.lastError())));
    }
    m_inTransaction = false;
}

void SDatabase::Rollback()
{
    if (!m_connected || !m_inTransaction)
        error(T("No hay una transacción en curso"));
    if (!m_db.rollback()) {
        releerTransaccion();
        error(T("No se pudo deshacer la transacción: %1").arg(textoDelDriver(m_db.lastError())));
    }
    m_inTransaction = false;
}

bool SDatabase::TransaccionPerdida() const
{
    if (!m_connected || !m_inTransaction)
        return false;
    return Motor()->TransaccionPerdida(m_db);
}

bool SDatabase::FallaDeLaBase(const std::exception &pError) const
{
    const IMotor *motor = Motor();
    if (!motor)
        return false;
    const auto *e = dynamic_cast<const EDatabaseError *>(&pError);
    // An exception of another type carries no engine code, so the engine gets an empty one and
    // judges by the connection.
    return motor->FallaDeLaBase(m_db, m_connected, e ? e->Codigo() : QString());
}

void SDatabase::releerTransaccion()
{
    // A failed COMMIT or ROLLBACK mostly leaves the transaction open, so Close
    // still rolls it back; SQLite ends it by itself after some errors and says so.
    if (const std::optional<bool> sigue = Motor()->SigueTransaccion(m_db))
        m_inTransaction = *sigue;
}

// Unlike Execute, it does not open a closed connection; it returns an empty text.
QString SDatabase::DataVersion()
{
    if (!m_connected)
        return {};
    return Motor()->DataVersion(m_db);
}

} // namespace rtl
