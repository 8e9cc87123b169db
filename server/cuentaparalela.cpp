#include "server/cuentaparalela.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/motor.h"
#include "platform/sql/ssqlcursor.h"
#include "server/agrupacionparalela.h"
#include "platform/sql/sdatabase.h"
#include "server/conexionparte.h"

#include <QRegularExpression>

#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

using namespace rtl;

std::optional<QString> TCuentaParalela::Condicion(const QString &pStSql)
{
    static const QRegularExpression forma(
        QStringLiteral("^\\s*SELECT\\s+(?:\\*|[A-Z_][A-Z0-9_]*(?:\\s*,\\s*[A-Z_][A-Z0-9_]*)*)\\s+FROM\\s+NM_NCMOV"
                       "(?:\\s+WHERE\\s(?<condicion>.*?))?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = forma.match(pStSql);
    if (!m.hasMatch())
        return std::nullopt;
    const QString condicion = m.captured(u"condicion");
    if (m.capturedStart(u"condicion") >= 0 && Trim(condicion).isEmpty())
        return std::nullopt;
    return condicion;
}

std::optional<qint64> TCuentaParalela::Contar(SDatabase &pDb, const QString &pStSql, const TParams &pParams)
{
    const int partes = TAgrupacionParalela::Partes();
    const std::optional<QString> condicion = Condicion(pStSql);
    if (partes < 2 || !condicion)
        return std::nullopt;
    if (const IMotor *motor = pDb.Motor(); !motor || motor->LeePorPartes() != IMotor::TPartes::Archivo)
        return std::nullopt;
    sqlite3 *db = SSqlCursor::SqliteDe(pDb);
    bool wal = false;
    const char *archivo = parte::ArchivoParaPartes(db, wal);
    if (!archivo)
        return std::nullopt;
    std::optional<parte::TCerrojoEscritura> cerrojo;
    if (wal && !cerrojo.emplace(archivo).Tomado())
        return std::nullopt;
    const parte::TLecturaComun comun(db);
    const std::optional<std::pair<qint64, qint64>> extremos = parte::ExtremosDeRowid(db);
    if (!extremos)
        return std::nullopt;
    const auto [primera, ultima] = *extremos;
    // The offsets of the rowids from the smallest, which may span the whole 64 bits.
    const quint64 mayor = quint64(ultima) - quint64(primera);
    // Below about half a million rows one statement counts as fast as the parts would start.
    if (mayor < quint64(25 * TAgrupacionParalela::Minimo()))
        return std::nullopt;
    const quint64 porParte = mayor / quint64(partes);

    // On lines of their own: the condition may end in a comment.
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV WHERE %1rowid BETWEEN :CNM_DESDE AND :CNM_HASTA")
                            .arg(condicion->isEmpty() ? QString() : QStringLiteral("(\n%1\n) AND ").arg(*condicion));
    std::vector<std::unique_ptr<parte::TConexionParte>> conexiones;
    for (int i = 0; i < partes; ++i)
        conexiones.push_back(std::make_unique<parte::TConexionParte>(archivo, db, pDb.NodoArchivo()));
    cerrojo.reset();
    std::vector<qint64> cuentas(size_t(partes), 0);
    std::vector<std::exception_ptr> fallos(static_cast<size_t>(partes));
    try {
        std::vector<std::jthread> hilos;
        for (int i = 0; i < partes; ++i)
            hilos.emplace_back([&, i] {
                try {
                    TParams p = pParams;
                    // Ranges that follow one another without a gap, the last ending at the largest rowid.
                    const quint64 desde = porParte * quint64(i), hasta = i + 1 == partes ? mayor : porParte * quint64(i + 1) - 1;
                    p.CreateParam(TFieldType::ftLargeint, QStringLiteral("CNM_DESDE")).SetValue(qint64(quint64(primera) + desde));
                    p.CreateParam(TFieldType::ftLargeint, QStringLiteral("CNM_HASTA")).SetValue(qint64(quint64(primera) + hasta));
                    sqlite3 *c = conexiones[size_t(i)]->Db;
                    SSqlCursor::TSentenciaSqlite st(c, sql, p);
                    if (sqlite3_step(st.Handle()) != SQLITE_ROW)
                        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(c)));
                    cuentas[size_t(i)] = sqlite3_column_int64(st.Handle(), 0);
                } catch (...) {
                    fallos[size_t(i)] = std::current_exception();
                }
            });
    } catch (const std::system_error &e) {
        // The parts that started have ended with the vector: the count fails, and the process goes on.
        throw EDatabaseError(T("No se pudo iniciar un hilo de la cuenta: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    // A part that cannot run (the condition does not fit its form) leaves the count to the whole statement.
    for (const std::exception_ptr &f : fallos)
        if (f)
            return std::nullopt;
    qint64 total = 0;
    for (qint64 c : cuentas)
        total += c;
    return total;
}
