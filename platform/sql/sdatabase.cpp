#include "platform/sql/sdatabase.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/paramscanner.h"
#include "platform/sql/pgconninfo.h"
#include "platform/sql/sentenciapg.h"
#include "platform/sql/sqlvalues.h"
#include "platform/sql/sumaestricta.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace rtl {

namespace {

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

QSql::ParamType direccion(TParamType t)
{
    switch (t) {
    case TParamType::ptOutput:
    case TParamType::ptResult: return QSql::Out;
    case TParamType::ptInputOutput: return QSql::InOut;
    default: return QSql::In;
    }
}

// CHR(n) as other engines have it: the character of code point n; NULL for NULL.
void funcionChr(sqlite3_context *contexto, int, sqlite3_value **argumentos)
{
    if (sqlite3_value_type(argumentos[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexto);
        return;
    }
    const sqlite3_int64 codigo = sqlite3_value_int64(argumentos[0]);
    if (codigo < 0 || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF)) {
        sqlite3_result_error(contexto, "CHR: código de carácter fuera de rango", -1);
        return;
    }
    const char32_t caracter = char32_t(codigo);
    const QByteArray utf8 = QString::fromUcs4(&caracter, 1).toUtf8();
    sqlite3_result_text(contexto, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

sqlite3 *manejadorSqlite(const QSqlDatabase &db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

} // namespace

SDatabase::SDatabase() : m_connectionName(nuevoNombreConexion()) {}

SDatabase::SDatabase(const SConnectionSettings &settings) : m_settings(settings), m_connectionName(nuevoNombreConexion())
{
}

SDatabase::~SDatabase()
{
    Close();
    if (m_db.isValid()) {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void SDatabase::SetSettings(const SConnectionSettings &settings)
{
    if (m_connected)
        error(T("No se puede cambiar la configuración de una conexión abierta"));
    m_settings = settings;
}

void SDatabase::SetDriverName(const QString &driverName)
{
    if (m_connected)
        error(T("No se puede cambiar el controlador de una conexión abierta"));
    m_settings.DriverName = driverName;
}

QString SDatabase::QtDriverName(const QString &driverName)
{
    const QString d = normalizado(driverName);
    if (d == u"SQLITE")
        return QStringLiteral("QSQLITE");
    if (d == u"PG")
        return QStringLiteral("QPSQL");
    if (d == u"MSSQL" || d == u"ORA")
        return QStringLiteral("QODBC");
    throw EDatabaseError(T("Controlador de base de datos desconocido: '%1' (se admiten SQLITE, PG, MSSQL y ORA)").arg(driverName));
}

QString SDatabase::OdbcConnectionText(const SConnectionSettings &s)
{
    if (s.OdbcDriver.isEmpty())
        return s.Database;
    const QString d = normalizado(s.DriverName);
    if (d == u"ORA") {
        QString destino = s.Server;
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

QString SDatabase::sinSecretos(QString text) const
{
    if (!m_settings.Password.isEmpty())
        text.replace(m_settings.Password, QStringLiteral("****"));
    return text;
}

QString SDatabase::textoDelDriver(const QSqlError &e) const
{
    // A value ends at a blank too, so the rest of the message stays.
    static const QRegularExpression clave(QStringLiteral("\\b(PWD|PASSWORD)\\s*=\\s*(\\{[^}]*\\}|[^;\\s]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return sinSecretos(e.text().replace(clave, QStringLiteral("\\1=****")));
}

namespace {
QString sinClaveOdbc(QString cadena)
{
    static const QRegularExpression clave(QStringLiteral("\\b(PWD|PASSWORD)\\s*=\\s*(\\{[^}]*\\}|[^;]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return cadena.replace(clave, QStringLiteral("\\1=****"));
}
} // namespace

QString SDatabase::Description() const
{
    const QString d = normalizado(m_settings.DriverName);
    QString r = d;
    if (d == u"SQLITE") {
        r += T(" %1").arg(m_settings.Database);
    } else if (d == u"PG") {
        r += T(" %1").arg(m_settings.Server.isEmpty() ? QStringLiteral("localhost") : m_settings.Server);
        if (m_settings.Port > 0)
            r += T(":%1").arg(m_settings.Port);
        r += T("/%1").arg(m_settings.Database);
    } else {
        r += T(" %1").arg(sinClaveOdbc(OdbcConnectionText(m_settings)));
    }
    if (!m_settings.User.isEmpty())
        r += T(" (usuario %1)").arg(m_settings.User);
    return sinSecretos(r);
}

void SDatabase::error(const QString &message, const QString &codigo) const
{
    const QString m = sinSecretos(message);
    throw EDatabaseError(m_name.isEmpty() ? m : T("%1: %2").arg(m_name, m), codigo);
}

void SDatabase::Open()
{
    if (m_connected)
        return;
    if (BeforeConnect)
        BeforeConnect(*this);
    const QString qt = QtDriverName(m_settings.DriverName);
    const QString d = normalizado(m_settings.DriverName);
    if (d == u"SQLITE" && m_settings.Database.isEmpty())
        error(T("Falta el archivo de la base de datos SQLite"));
    if (m_db.isValid() && m_db.driverName() != qt) {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(qt, m_connectionName);
    if (!m_db.isValid() || !m_db.driver())
        error(T("El controlador %1 de Qt no está disponible").arg(qt));
    if (d == u"SQLITE") {
        m_db.setDatabaseName(m_settings.Database);
        m_db.setConnectOptions(m_settings.ReadOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY")
                                                   : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else if (d == u"PG") {
        m_db.setHostName(m_settings.Server);
        m_db.setPort(m_settings.Port > 0 ? m_settings.Port : -1);
        m_db.setDatabaseName(m_settings.Database);
        for (const auto &opcion : m_settings.Options)
            if (opcion.second.contains(u';'))
                error(T("El valor de la opción %1 de la conexión tiene «;», que el controlador no transmite").arg(opcion.first));
        m_db.setConnectOptions(PgConnInfo::OptionsText(m_settings.Options));
    } else {
        m_db.setDatabaseName(OdbcConnectionText(m_settings));
    }
    m_db.setUserName(m_settings.User);
    m_db.setPassword(m_settings.Password);
    if (!m_db.open()) {
        const QString texto = textoDelDriver(m_db.lastError());
        m_db.close();
        error(T("No se pudo conectar a %1: %2").arg(Description(), texto));
    }
    if (d == u"PG") {
        // Values come as text: a role's or a database's settings must not round or reshape them.
        PGconn *c = ConexionPg(m_db);
        PGresult *r = c ? PQexec(c, "SET extra_float_digits = 3; SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'") : nullptr;
        const bool bien = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString fallo = bien ? QString() : ErrorPg(c, r);
        PQclear(r);
        if (!bien) {
            m_db.close();
            error(T("No se pudo preparar la conexión con %1: %2").arg(Description(), fallo));
        }
    }
    if (d == u"SQLITE") {
        sqlite3 *h = manejadorSqlite(m_db);
        if (!h || sqlite3_create_function(h, "CHR", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, funcionChr,
                                          nullptr, nullptr) != SQLITE_OK || !RegistrarSumaEstricta(h)) {
            m_db.close();
            error(T("No se pudieron registrar las funciones CHR y SUM en %1").arg(Description()));
        }
        // The last connection to close a WAL database would merge its -wal into it and remove it.
        if (m_settings.ReadOnly && sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK) {
            m_db.close();
            error(T("No se pudo abrir %1 solo para lectura").arg(Description()));
        }
        // A hot journal is rolled back by the first connection that may write, never by this one.
        if (m_settings.ReadOnly && sqlite3_exec(h, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK &&
            sqlite3_extended_errcode(h) == SQLITE_READONLY_ROLLBACK) {
            m_db.close();
            error(T("La base de datos %1 tiene una transacción interrumpida (%1-journal), que solo se deshace al abrirla "
                    "para escribir: abierta solo para lectura no se puede leer")
                      .arg(m_settings.Database));
        }
        // SQLite then refuses a longer value before it reads it.
        if (m_settings.MaxRowBytes > 0)
            sqlite3_limit(h, SQLITE_LIMIT_LENGTH, int(std::min<qint64>(m_settings.MaxRowBytes, INT_MAX)));
        if (const char *archivo = sqlite3_db_filename(h, "main"); archivo && *archivo)
            m_nodoArchivo = TNodoArchivo::De(QString::fromUtf8(archivo));
    }
    m_connected = true;
    m_inTransaction = false;
    if (AfterConnect) {
        try {
            AfterConnect(*this);
        } catch (...) {
            Close();
            throw;
        }
    }
}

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

QSqlQuery SDatabase::ejecutar(const QString &sql, TParams &params, bool pBoFilaAFila)
{
    asegurarConexion();
    const TParsedSql p = TParamScanner::Scan(sql);
    if (normalizado(m_settings.DriverName) == u"PG") {
        // libpq's extended protocol: one statement, its values apart from the text that
        // pg_stat_activity and the statement log show. There are no output parameters.
        PGconn *c = ConexionPg(m_db);
        if (!c)
            error(T("La conexión con %1 no está abierta").arg(Description()));
        QList<const TParam *> enlazados;
        for (const QString &nombre : p.Occurrences) {
            const TParam *par = params.FindParam(nombre);
            if (!par)
                error(T("Parámetro '%1' no encontrado").arg(nombre));
            enlazados << par;
        }
        QString fallo, estado;
        const TParametrosPg valores(enlazados);
        PGresult *r = pBoFilaAFila ? EnviarPgFilaAFila(c, MarcasPg(p.Text), valores, fallo, &estado)
                                   : EjecutarPg(c, MarcasPg(p.Text), valores, fallo, &estado);
        if (!r)
            error(fallo, estado);
        QSqlQuery q = pBoFilaAFila ? ConsultaPgFilaAFila(m_db.driver(), c, r, sql, m_settings.MaxRowBytes)
                                   : ConsultaPg(m_db.driver(), r, sql, m_settings.MaxRowBytes);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        return q;
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    // SQLite's own code of the failure, read before anything else runs on the connection.
    const auto codigo = [this] {
        sqlite3 *h = manejadorSqlite(m_db);
        return h ? QString::number(sqlite3_extended_errcode(h)) : QString();
    };
    // SQLite says "readonly" when the file it has open is no longer at its name: say what happened.
    const auto textoDelDriver = [&](const QSqlError &pError) {
        const QString texto = this->textoDelDriver(pError);
        if (codigo() != QString::number(SQLITE_READONLY_DBMOVED))
            return texto;
        return T("la base de datos %1 cambió durante el proceso: otro archivo ocupa su lugar (%2)").arg(m_settings.Database, texto);
    };
    if (p.Occurrences.isEmpty()) {
        if (!q.exec(sql))
            error(textoDelDriver(q.lastError()), codigo());
        return q;
    }
    if (!q.prepare(p.Text))
        error(textoDelDriver(q.lastError()), codigo());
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
    for (int i = 0; i < enlazados.size(); ++i)
        if (direccion(enlazados[i]->ParamType()) != QSql::In)
            enlazados[i]->SetValue(FromSqlValue(q.boundValue(i), enlazados[i]->DataType(), enlazados[i]->Name()));
    return q;
}

int SDatabase::ExecSQL(const QString &sql, const TParams &params)
{
    TParams copia = params;
    QSqlQuery q = Execute(sql, copia);
    return q.numRowsAffected();
}

void SDatabase::StartTransaction()
{
    asegurarConexion();
    if (m_inTransaction)
        error(T("Ya hay una transacción en curso"));
    if (!m_db.transaction())
        error(T("No se pudo iniciar la transacción: %1").arg(textoDelDriver(m_db.lastError())));
    m_inTransaction = true;
}

void SDatabase::StartWriteTransaction()
{
    asegurarConexion();
    if (normalizado(m_settings.DriverName) != u"SQLITE") {
        StartTransaction();
        return;
    }
    if (m_inTransaction)
        error(T("Ya hay una transacción en curso"));
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        error(T("No se pudo iniciar la transacción: %1").arg(textoDelDriver(q.lastError())));
    m_inTransaction = true;
}

void SDatabase::Commit()
{
    if (!m_connected || !m_inTransaction)
        error(T("No hay una transacción en curso"));
    if (!m_db.commit()) {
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
    if (normalizado(m_settings.DriverName) == u"PG") {
        PGconn *c = ConexionPg(m_db);
        if (!c || PQstatus(c) != CONNECTION_OK)
            return true;
        const PGTransactionStatusType t = PQtransactionStatus(c);
        return t != PQTRANS_INTRANS && t != PQTRANS_ACTIVE;
    }
    sqlite3 *h = manejadorSqlite(m_db);
    return h && sqlite3_get_autocommit(h) != 0;
}

bool SDatabase::FallaDeLaBase(const std::exception &pError) const
{
    const bool pg = normalizado(m_settings.DriverName) == u"PG";
    if (pg && m_connected) {
        PGconn *c = ConexionPg(m_db);
        if (!c || PQstatus(c) != CONNECTION_OK)
            return true;
    }
    const auto *e = dynamic_cast<const EDatabaseError *>(&pError);
    if (!e || e->Codigo().isEmpty())
        return false;
    if (pg) {
        // SQLSTATE classes of the connection, the transaction, the server and its resources; a
        // trigger's RAISE EXCEPTION (P0) or a constraint (23) is the row's.
        static const QStringList clases = {QStringLiteral("08"), QStringLiteral("25"), QStringLiteral("3B"),
                                           QStringLiteral("40"), QStringLiteral("53"), QStringLiteral("57"),
                                           QStringLiteral("58"), QStringLiteral("F0"), QStringLiteral("XX")};
        return clases.contains(e->Codigo().left(2));
    }
    if (normalizado(m_settings.DriverName) != u"SQLITE")
        return false;
    switch (e->Codigo().toInt() & 0xff) {
    case SQLITE_ABORT:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
    case SQLITE_NOTADB: return true;
    default: return false;
    }
}

void SDatabase::releerTransaccion()
{
    // A failed COMMIT or ROLLBACK mostly leaves the transaction open, so Close
    // still rolls it back; SQLite ends it by itself after some errors and says so.
    if (sqlite3 *h = manejadorSqlite(m_db))
        m_inTransaction = sqlite3_get_autocommit(h) == 0;
}

QString SDatabase::DataVersion()
{
    if (!m_connected)
        return {};
    if (normalizado(m_settings.DriverName) == u"PG") {
        // Every commit, of anyone, moves the write-ahead log on: while it stands still, nothing changed.
        // Where it has been inserted to, not written to: without synchronous_commit a commit returns
        // before its record is written.
        PGconn *c = ConexionPg(m_db);
        QString fallo;
        const TResultadoPg r(c ? EjecutarPg(c, "SELECT pg_current_wal_insert_lsn()::text", {}, fallo) : nullptr);
        if (!r.R || PQntuples(r.R) != 1 || PQnfields(r.R) != 1)
            return {};
        return QString::fromLatin1(PQgetvalue(r.R, 0, 0));
    }
    sqlite3 *h = manejadorSqlite(m_db);
    if (!h)
        return {};
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return {};
    return QStringLiteral("%1:%2").arg(q.value(0).toLongLong()).arg(sqlite3_total_changes64(h));
}

} // namespace rtl
