#include "server/agrupacionparalela.h"

#include "server/conexionparte.h"

#include "db/ajustessqlite.h"
#include "db/sentenciaagrupada.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/sql/autorizadorsqlite.h"
#include "platform/sql/motor.h"
#include "platform/sql/sdatabase.h"

#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

using namespace rtl;

namespace {

std::atomic<int> gPartes{0};
std::atomic<qint64> gMinimo{20000};

// Before any connection opens; afterwards SQLite refuses it and nothing changes.
const bool gAjustesDelProceso = TAjustesSqlite::Proceso();

// A word, symbol, quoted text or name of an SQL text, as SQLite reads them; blanks and comments are none.
struct TPieza
{
    QString Texto;  ///< a word in capitals; anything else as written
    qsizetype Inicio, Fin;
    bool Palabra;
};

bool esBlanco(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }
bool esDePalabra(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 127; }

std::vector<TPieza> piezas(const QString &s)
{
    std::vector<TPieza> r;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (esBlanco(c)) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            while (i < n && s.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            const qsizetype f = s.indexOf(u"*/", i + 2);
            i = f < 0 ? n : f + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // Up to its closing quote; a doubled one is part of it. Left open, to the end.
            const QChar cierre = c == u'[' ? QChar(u']') : c;
            qsizetype f = i + 1;
            for (; f < n; ++f)
                if (s.at(f) == cierre) {
                    if (cierre != u']' && f + 1 < n && s.at(f + 1) == cierre)
                        ++f;
                    else
                        break;
                }
            f = std::min(f + 1, n);
            r.push_back({s.mid(i, f - i), i, f, false});
            i = f;
        } else if (esDePalabra(c)) {
            qsizetype f = i + 1;
            while (f < n && esDePalabra(s.at(f)))
                ++f;
            r.push_back({s.mid(i, f - i).toUpper(), i, f, true});
            i = f;
        } else {
            r.push_back({QString(c), i, i + 1, false});
            ++i;
        }
    }
    return r;
}

// A key of the sample: TIP_CONT and COD_CUEN as stored, compared as their
// column's RTRIM collation does (bytes, trailing blanks ignored).
struct TClave
{
    QByteArray Tipo, Cuenta;
};

QByteArrayView sinBlancos(const QByteArray &b)
{
    qsizetype n = b.size();
    while (n > 0 && b[n - 1] == ' ')
        --n;
    return QByteArrayView(b.constData(), n);
}

int comparar(const QByteArray &a, const QByteArray &b)
{
    const QByteArrayView x = sinBlancos(a), y = sinBlancos(b);
    const int c = std::memcmp(x.data(), y.data(), size_t(std::min(x.size(), y.size())));
    return c != 0 ? c : int(x.size() > y.size()) - int(x.size() < y.size());
}

bool menor(const TClave &a, const TClave &b)
{
    const int c = comparar(a.Tipo, b.Tipo);
    return c != 0 ? c < 0 : comparar(a.Cuenta, b.Cuenta) < 0;
}

bool igual(const TClave &a, const TClave &b) { return comparar(a.Tipo, b.Tipo) == 0 && comparar(a.Cuenta, b.Cuenta) == 0; }

// A sample of the selection's keys, by rows picked at random over the table.
// A stop asked while the parts are set up; their own reading hears it in TCorrida::Esperar.
void oir(const SSqlCursor::TLatido &pLatido)
{
    if (pLatido && !pLatido())
        throw EConsultaDetenida(T("Consulta detenida por el usuario"));
}

// The rows picked are spread over the table's pages, which a cold cache reads from disk
// one by one: the caller is heard every few of them.
std::vector<TClave> muestra(sqlite3 *db, const TAgrupacionParalela::TForma &forma, const TParams &params, qint64 &estimadas,
                            const SSqlCursor::TLatido &pLatido)
{
    estimadas = 0;
    const std::optional<std::pair<qint64, qint64>> extremos = parte::ExtremosDeRowid(db);
    if (!extremos)
        return {};
    const auto [primera, ultima] = *extremos;
    TParams conFila = params;
    conFila.CreateParam(TFieldType::ftLargeint, QStringLiteral("CNM_FILA"));
    const QString donde = forma.Condicion.isEmpty() ? QString() : QStringLiteral(" AND (\n%1\n)").arg(forma.Condicion);
    std::unique_ptr<SSqlCursor::TSentenciaSqlite> st;
    {
        const TLecturaAutorizada guardia(db, PermisosProveedores());
        st = std::make_unique<SSqlCursor::TSentenciaSqlite>(
            db, QStringLiteral("SELECT TIP_CONT, COD_CUEN FROM NM_NCMOV WHERE rowid = :CNM_FILA%1").arg(donde), conFila);
    }
    sqlite3_stmt *h = st->Handle();
    const int marca = 1; // :CNM_FILA comes first in the text
    constexpr int Buscadas = 512, Intentos = 8192;
    std::vector<TClave> r;
    quint64 semilla = 0x9E3779B97F4A7C15ull; // fixed: the same parts every run
    // The offsets from the smallest rowid to the largest; all 2^64 of them wrap to 0, and then any offset is one.
    const quint64 rango = quint64(ultima) - quint64(primera) + 1;
    int intentos = 0, halladas = 0;
    auto proximo = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (; intentos < Intentos && halladas < Buscadas; ++intentos) {
        if (intentos % 32 == 0 && std::chrono::steady_clock::now() >= proximo) {
            oir(pLatido);
            proximo = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        }
        semilla ^= semilla << 13;
        semilla ^= semilla >> 7;
        semilla ^= semilla << 17;
        sqlite3_reset(h);
        sqlite3_bind_int64(h, marca, sqlite3_int64(quint64(primera) + (rango ? semilla % rango : semilla)));
        const int rc = sqlite3_step(h);
        if (rc == SQLITE_ROW) {
            ++halladas;
            if (sqlite3_column_type(h, 0) == SQLITE_TEXT && sqlite3_column_type(h, 1) == SQLITE_TEXT)
                r.push_back({QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(h, 0)), sqlite3_column_bytes(h, 0)),
                             QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(h, 1)), sqlite3_column_bytes(h, 1))});
        } else if (rc != SQLITE_DONE) {
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        }
    }
    const double filas = rango ? double(rango) : 18446744073709551616.0;
    estimadas = qint64(std::min(double(halladas) / double(std::max(intentos, 1)) * filas, 9.2e18));
    return r;
}

// Whether a selected movement has no TIP_CONT or no COD_CUEN: such keys sort
// around the ranges in ways the parts cannot follow. Index seeks only: the
// distinct types one after another, then a null account under each.
// One row when a movement under `pStCondicion` has no TIP_CONT or no COD_CUEN, by seeks on the index:
// the ranges of the parts cannot hold those.
QString sentenciaDeNulos(const QString &pStCondicion)
{
    return QStringLiteral("WITH RECURSIVE T(V) AS (\n"
                          "  SELECT (SELECT MIN(TIP_CONT) FROM NM_NCMOV WHERE %1)\n"
                          "  UNION ALL\n"
                          "  SELECT (SELECT MIN(TIP_CONT) FROM NM_NCMOV WHERE %1 AND TIP_CONT > T.V) FROM T WHERE T.V IS NOT NULL)\n"
                          "SELECT 1 WHERE EXISTS (SELECT 1 FROM NM_NCMOV WHERE %1 AND TIP_CONT IS NULL)\n"
                          "  OR EXISTS (SELECT 1 FROM T WHERE T.V IS NOT NULL AND EXISTS (\n"
                          "    SELECT 1 FROM NM_NCMOV WHERE %1 AND TIP_CONT = T.V AND COD_CUEN IS NULL))")
        .arg(pStCondicion);
}

bool conNulos(sqlite3 *db, const TAgrupacionParalela::TForma &forma, const TParams &params)
{
    const QString c = forma.Condicion.isEmpty() ? QStringLiteral("1") : QStringLiteral("(\n%1\n)").arg(forma.Condicion);
    const QString sql = sentenciaDeNulos(c);
    SSqlCursor::TSentenciaSqlite st(db, sql, params);
    const int rc = sqlite3_step(st.Handle());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    return rc == SQLITE_ROW;
}

// Whether the engine reads a part as a range of an index that starts with the
// key: without such an index every part would walk all of the selection.
bool porRangos(sqlite3 *db, const QString &pStParte, const TParams &pParams)
{
    SSqlCursor::TSentenciaSqlite plan(db, QStringLiteral("EXPLAIN QUERY PLAN ") + pStParte, pParams);
    bool rango = false;
    while (sqlite3_step(plan.Handle()) == SQLITE_ROW) {
        const QByteArrayView detalle(reinterpret_cast<const char *>(sqlite3_column_text(plan.Handle(), 3)));
        rango = rango || (detalle.contains("INDEX") && detalle.contains("(TIP_CONT,COD_CUEN)"));
    }
    return rango;
}

// Runs the parts, one thread each, and waits for them while telling the caller's heartbeat.
class TCorrida
{
public:
    /// Part i reads its statement by pLeer(i, statement, params, spool, heartbeat); pInterrumpir
    /// stops the reads on their connections (beside their heartbeat, which then says to stop).
    using TLeer = std::function<QList<TFieldDef>(size_t, const QString &, const TParams &, SSqlCursor::TTramo &,
                                                 const SSqlCursor::TLatido &)>;
    TCorrida(std::vector<QString> pSentencias, std::vector<TParams> pParams, TLeer pLeer, std::function<void()> pInterrumpir)
        : m_sentencias(std::move(pSentencias)), m_params(std::move(pParams)), m_leer(std::move(pLeer)),
          m_interrumpir(std::move(pInterrumpir)), m_fallos(m_sentencias.size()), m_defs(m_sentencias.size())
    {
        // The parts share a quarter of one spool's memory: most of their rows go to their files anyway.
        const qint64 enMemoria = SSqlCursor::SpoolInMemory / 4 / qint64(m_sentencias.size());
        for (size_t i = 0; i < m_sentencias.size(); ++i)
            m_tramos.push_back(std::make_unique<SSqlCursor::TTramo>(enMemoria));
        m_pendientes = int(m_sentencias.size());
        try {
            for (size_t i = 0; i < m_sentencias.size(); ++i)
                m_hilos.emplace_back([this, i] {
                    correr(i, [&] { m_defs[i] = m_leer(i, m_sentencias[i], m_params[i], *m_tramos[i], m_latido); });
                });
        } catch (const std::system_error &e) {
            // The parts that started are stopped and waited for: the reading fails, and the process goes on.
            interrumpir();
            for (std::thread &h : m_hilos)
                h.join();
            m_hilos.clear();
            throw EDatabaseError(T("No se pudo iniciar un hilo de lectura de la agrupación: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    }

    ~TCorrida()
    {
        interrumpir();
        for (std::thread &h : m_hilos)
            h.join();
    }

    /// False when the heartbeat asked to stop.
    bool Esperar(const SSqlCursor::TLatido &pLatido)
    {
        std::unique_lock bloqueo(m_mutex);
        for (bool primera = true; m_pendientes > 0; primera = false) {
            // A stop asked before the parts start is heard at once.
            if (!primera)
                m_listo.wait_for(bloqueo, std::chrono::milliseconds(100));
            if (m_pendientes > 0 && pLatido) {
                bloqueo.unlock();
                const bool seguir = pLatido();
                bloqueo.lock();
                if (!seguir) {
                    interrumpir();
                    return false;
                }
            }
        }
        return true;
    }

    /// Rethrows the first failure of a part.
    void Verificar()
    {
        for (const std::exception_ptr &f : m_fallos)
            if (f)
                std::rethrow_exception(f);
    }
    std::vector<std::unique_ptr<SSqlCursor::TTramo>> &Tramos() { return m_tramos; }
    const std::vector<QList<TFieldDef>> &Defs() const { return m_defs; }

private:
    template<typename Accion> void correr(size_t i, Accion accion)
    {
        try {
            accion();
        } catch (...) {
            m_fallos[i] = std::current_exception();
        }
        std::lock_guard bloqueo(m_mutex);
        --m_pendientes;
        m_listo.notify_all();
    }

    void interrumpir()
    {
        m_parar = true;
        if (m_interrumpir)
            m_interrumpir();
    }

    std::vector<QString> m_sentencias;
    std::vector<TParams> m_params;
    TLeer m_leer;
    std::function<void()> m_interrumpir;
    std::atomic<bool> m_parar{false};
    const SSqlCursor::TLatido m_latido = [this] { return !m_parar.load(); };
    std::vector<std::exception_ptr> m_fallos;
    std::vector<QList<TFieldDef>> m_defs;
    std::vector<std::unique_ptr<SSqlCursor::TTramo>> m_tramos;
    std::mutex m_mutex;
    std::condition_variable m_listo;
    int m_pendientes = 0;
    std::vector<std::thread> m_hilos;
};


// The statements of the parts between the cuts, with their values.
void entreCortes(const TAgrupacionParalela::TForma &forma, const std::vector<TClave> &cortes, const TParams &pParams,
                 std::vector<QString> &sentencias, std::vector<TParams> &params)
{
    for (size_t i = 0; i <= cortes.size(); ++i) {
        const bool desde = i > 0, hasta = i < cortes.size();
        sentencias.push_back(TAgrupacionParalela::Parte(forma, desde, hasta));
        TParams p = pParams;
        const auto poner = [&p](const char16_t *nombre, const QByteArray &valor) {
            p.CreateParam(TFieldType::ftString, QString::fromUtf16(nombre)).SetValue(QString::fromUtf8(valor));
        };
        if (desde) {
            poner(u"CNM_DESDE_T", cortes[i - 1].Tipo);
            poner(u"CNM_DESDE_C", cortes[i - 1].Cuenta);
        }
        if (hasta) {
            poner(u"CNM_HASTA_T", cortes[i].Tipo);
            poner(u"CNM_HASTA_C", cortes[i].Cuenta);
        }
        params.push_back(std::move(p));
    }
}

// The cut before every share of the sorted keys; none when they are all one.
std::vector<TClave> cortesDe(const std::vector<TClave> &claves, int partes)
{
    std::vector<TClave> cortes;
    for (int i = 1; i < partes; ++i) {
        const TClave &c = claves[claves.size() * size_t(i) / size_t(partes)];
        if (cortes.empty() || !igual(cortes.back(), c))
            cortes.push_back(c);
    }
    return cortes;
}

// The parts' rows in order, once all have been read; null when their columns differ.
std::unique_ptr<SSqlCursor> resultado(TCorrida &corrida, const SSqlCursor::TLatido &pLatido)
{
    if (!corrida.Esperar(pLatido))
        throw EConsultaDetenida(T("Consulta detenida por el usuario"));
    corrida.Verificar();
    // The columns are those of the first row, as when the statement is read whole.
    const QList<TFieldDef> *defs = nullptr;
    for (size_t i = 0; i < corrida.Tramos().size(); ++i) {
        if (corrida.Tramos()[i]->Filas() == 0)
            continue;
        if (!defs)
            defs = &corrida.Defs()[i];
        else if (corrida.Defs()[i] != *defs)
            return nullptr;
    }
    return std::make_unique<SSqlCursor>(defs ? *defs : corrida.Defs().front(), std::move(corrida.Tramos()));
}

// ---------------------------------------------------------------------------
// On a server: the parts' connections take the snapshot of the caller's transaction.

QString donde(const QString &pStCondicion)
{
    return pStCondicion.isEmpty() ? QString() : QStringLiteral(" WHERE (\n%1\n)").arg(pStCondicion);
}

// Whether every part walks its range of the covering index, not all of the selection and
// not through a sort.
bool porRangosPg(SDatabase &pDb, const QString &pStParte, TParams pParams)
{
    QSqlQuery plan = pDb.Execute(QStringLiteral("EXPLAIN ") + pStParte, pParams);
    bool rango = false, orden = false;
    while (plan.next()) {
        const QString linea = plan.value(0).toString();
        rango = rango || (linea.contains(u"Index Cond:") && linea.contains(u"ROW(tip_cont, cod_cuen)"));
        orden = orden || linea.contains(u"Sort  (") || linea.contains(u"Hash");
    }
    return rango && !orden;
}

// Only the covering index gives the parts their ranges in the key's order: while they are planned,
// here and on their connections (which take these settings), the planner is kept to it.
class TPlanPorIndice
{
public:
    explicit TPlanPorIndice(SDatabase &pDb) : m_db(pDb)
    {
        TParams p;
        QSqlQuery q = m_db.Execute(QStringLiteral("SELECT %1").arg(lista(QStringLiteral("current_setting('%1')"))), p);
        if (q.next())
            for (int i = 0; i < Ajustes.size(); ++i)
                m_antes << q.value(i).toString();
        q = QSqlQuery();
        m_db.Execute(QStringLiteral("SELECT %1").arg(lista(QStringLiteral("set_config('%1', 'off', true)"))), p);
    }
    ~TPlanPorIndice()
    {
        if (m_antes.size() != Ajustes.size())
            return;
        try {
            QStringList v;
            for (int i = 0; i < Ajustes.size(); ++i)
                v << QStringLiteral("set_config('%1', '%2', true)").arg(Ajustes[i], m_antes[i] == u"off" ? u"off"_qs : u"on"_qs);
            TParams p;
            m_db.Execute(QStringLiteral("SELECT ") + v.join(u", "), p);
        } catch (const std::exception &) {
            // the transaction ends with the read
        }
    }
    TPlanPorIndice(const TPlanPorIndice &) = delete;
    TPlanPorIndice &operator=(const TPlanPorIndice &) = delete;

private:
    static inline const QStringList Ajustes{QStringLiteral("enable_seqscan"), QStringLiteral("enable_bitmapscan"),
                                            QStringLiteral("enable_sort"), QStringLiteral("enable_hashagg")};
    static QString lista(const QString &pStForma)
    {
        QStringList r;
        for (const QString &a : Ajustes)
            r << pStForma.arg(a);
        return r.join(u", ");
    }
    SDatabase &m_db;
    QStringList m_antes;
};

std::unique_ptr<SSqlCursor> leerEnInstantanea(SDatabase &pDb, const IMotor &pMotor, const TAgrupacionParalela::TForma &pForma,
                                              const TParams &pParams, const SSqlCursor::TLatido &pLatido, int partes)
{
    if (!pDb.InTransaction())
        return nullptr;
    // With the company fixed, the index (COD_EMPR, FEC_PROC, TIP_CONT, COD_CUEN, ...) holds a
    // date's movements in the key's order; with several, their lines would merge across them.
    TParams p = pParams;
    QSqlQuery empresas = pDb.Execute(QStringLiteral("SELECT MIN(COD_EMPR), MAX(COD_EMPR) FROM NM_NCMOV") + donde(pForma.Condicion), p);
    if (!empresas.next() || empresas.isNull(0) || empresas.value(0) != empresas.value(1))
        return nullptr;
    p.CreateParam(TFieldType::ftInteger, QStringLiteral("CNM_PARTE_EMPRESA")).SetValue(empresas.value(0).toInt());
    empresas = QSqlQuery();
    TAgrupacionParalela::TForma forma;
    forma.Condicion = pForma.Condicion.isEmpty() ? QStringLiteral("COD_EMPR = :CNM_PARTE_EMPRESA")
                                                 : QStringLiteral("(\n%1\n) AND COD_EMPR = :CNM_PARTE_EMPRESA").arg(pForma.Condicion);

    // A sample of whole pages, about 256 of them, the same every run.
    QSqlQuery tamano = pDb.Execute(
        QStringLiteral("SELECT pg_relation_size('nm_ncmov'::regclass) / current_setting('block_size')::int"), p);
    const qint64 paginas = tamano.next() ? tamano.value(0).toLongLong() : 0;
    tamano = QSqlQuery();
    if (paginas <= 0)
        return nullptr;
    const double porcentaje = std::min(100.0, 100.0 * 256.0 / double(paginas));
    std::vector<TClave> claves;
    {
        QSqlQuery m = pDb.Execute(
            QStringLiteral("SELECT TIP_CONT, COD_CUEN FROM NM_NCMOV TABLESAMPLE SYSTEM (%1) REPEATABLE (0) WHERE (\n%2\n) "
                           "AND TIP_CONT IS NOT NULL AND COD_CUEN IS NOT NULL ORDER BY TIP_CONT, COD_CUEN")
                .arg(QString::number(porcentaje, 'f', 6), forma.Condicion),
            p);
        qint64 halladas = 0;
        while (m.next()) {
            ++halladas;
            claves.push_back({m.value(0).toString().toUtf8(), m.value(1).toString().toUtf8()});
        }
        if (double(halladas) * 100.0 / porcentaje < double(TAgrupacionParalela::Minimo()) || claves.size() < size_t(4 * partes))
            return nullptr;
    }
    const std::vector<TClave> cortes = cortesDe(claves, partes);
    if (cortes.empty())
        return nullptr;
    oir(pLatido);
    {
        // As on SQLite (conNulos), by seeks on the index under the company and the date.
        const QString c = QStringLiteral("(\n%1\n)").arg(forma.Condicion);
        QSqlQuery nulos = pDb.Execute(sentenciaDeNulos(c), p);
        if (nulos.next())
            return nullptr;
    }
    std::vector<QString> sentencias;
    std::vector<TParams> params;
    entreCortes(forma, cortes, p, sentencias, params);
    std::vector<std::unique_ptr<IMotor::IConexionParte>> conexiones;
    {
        const TPlanPorIndice plan(pDb);
        // Planned with its own values, as it will run.
        for (size_t i = 0; i < sentencias.size(); ++i)
            if (!porRangosPg(pDb, sentencias[i], params[i]))
                return nullptr;
        oir(pLatido);
        conexiones = pMotor.AbrirPartes(pDb, int(sentencias.size()));
        if (conexiones.size() != sentencias.size())
            return nullptr;
    }
    // A part stops by its heartbeat, which cancels its statement on the server.
    TCorrida corrida(
        std::move(sentencias), std::move(params),
        [&conexiones](size_t i, const QString &sql, const TParams &q, SSqlCursor::TTramo &tramo, const SSqlCursor::TLatido &latido) {
            return conexiones[i]->Leer(sql, q, tramo, latido);
        },
        [&conexiones] {
            for (const auto &c : conexiones)
                c->Interrumpir();
        });
    return resultado(corrida, pLatido);
}
} // namespace

std::optional<TAgrupacionParalela::TForma> TAgrupacionParalela::Reconocer(const QString &pStSql)
{
    std::vector<TPieza> p = piezas(pStSql);
    if (!p.empty() && p.back().Texto == u";")
        p.pop_back();
    // The statement has no WHERE before its condition and no GROUP after it: the condition runs
    // from the first to the last, and the statement built again around it must be this one.
    const auto es = [](const TPieza &x, QStringView palabra) { return x.Palabra && x.Texto == palabra; };
    const auto donde = std::find_if(p.begin(), p.end(), [&](const TPieza &x) { return es(x, u"WHERE"); });
    const auto grupo = std::find_if(p.rbegin(), p.rend(), [&](const TPieza &x) { return es(x, u"GROUP"); });
    if (grupo == p.rend())
        return std::nullopt;
    TForma forma;
    if (donde != p.end() && donde < grupo.base()) {
        if (donde + 1 == grupo.base() - 1)
            return std::nullopt; // WHERE and nothing
        forma.Condicion = pStSql.mid(donde->Fin, grupo->Inicio - donde->Fin);
    }
    const std::vector<TPieza> esperadas = piezas(TSentenciaAgrupada::Texto(forma.Condicion));
    const bool igual = std::equal(p.begin(), p.end(), esperadas.begin(), esperadas.end(),
                                  [](const TPieza &a, const TPieza &b) { return a.Texto == b.Texto; });
    return igual ? std::optional<TForma>(forma) : std::nullopt;
}

QString TAgrupacionParalela::Parte(const TForma &pForma, bool pBoDesde, bool pBoHasta)
{
    QStringList condiciones;
    // On lines of their own: the condition may end in a comment.
    if (!pForma.Condicion.isEmpty())
        condiciones << QStringLiteral("(\n%1\n)").arg(pForma.Condicion);
    if (pBoDesde)
        condiciones << QStringLiteral("(TIP_CONT, COD_CUEN) >= (:CNM_DESDE_T, :CNM_DESDE_C)");
    if (pBoHasta)
        condiciones << QStringLiteral("(TIP_CONT, COD_CUEN) < (:CNM_HASTA_T, :CNM_HASTA_C)");
    return TSentenciaAgrupada::Texto(condiciones.join(QStringLiteral(" AND ")));
}

int TAgrupacionParalela::Partes()
{
    const int p = gPartes.load();
    // A part costs a connection with a small cache, a thread and its share of the spool's
    // memory: on a machine with many processors, sixteen still keep the run well under 50 MB.
    return p > 0 ? p : int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

void TAgrupacionParalela::SetPartes(int pInPartes) { gPartes = pInPartes; }

qint64 TAgrupacionParalela::Minimo() { return gMinimo.load(); }

void TAgrupacionParalela::SetMinimo(qint64 pInMinimo) { gMinimo = pInMinimo; }

std::unique_ptr<SSqlCursor> TAgrupacionParalela::Leer(SDatabase &pDb, const QString &pStSql, const TParams &pParams,
                                                      const SSqlCursor::TLatido &pLatido)
{
    const int partes = Partes();
    if (partes < 2)
        return nullptr;
    const std::optional<TForma> forma = Reconocer(pStSql);
    if (!forma)
        return nullptr;
    const IMotor *motor = pDb.Motor();
    if (!motor || motor->LeePorPartes() == IMotor::TPartes::Ninguna)
        return nullptr;
    if (motor->LeePorPartes() == IMotor::TPartes::Instantanea)
        return leerEnInstantanea(pDb, *motor, *forma, pParams, pLatido, partes);
    sqlite3 *db = SSqlCursor::SqliteDe(pDb);
    bool wal = false;
    const char *archivo = parte::ArchivoParaPartes(db, wal);
    if (!archivo)
        return nullptr;
    {
        // First, as the sample and the check for nulls also need that index to be cheap.
        TParams p = pParams;
        p.CreateParam(TFieldType::ftString, QStringLiteral("CNM_DESDE_T")).SetValue(QString());
        p.CreateParam(TFieldType::ftString, QStringLiteral("CNM_DESDE_C")).SetValue(QString());
        if (!porRangos(db, Parte(*forma, true, false), p))
            return nullptr;
    }
    std::optional<parte::TCerrojoEscritura> cerrojo;
    if (wal && !cerrojo.emplace(archivo).Tomado())
        return nullptr;
    const parte::TLecturaComun comun(db);
    // The ranges are known only after the sample: a connection for every part there may be.
    std::vector<std::unique_ptr<parte::TConexionParte>> conexiones;
    for (int i = 0; i < partes; ++i)
        conexiones.push_back(std::make_unique<parte::TConexionParte>(archivo, db, pDb.NodoArchivo()));
    // Every read has started: writers go on while the client's selection is sampled.
    cerrojo.reset();

    qint64 estimadas = 0;
    std::vector<TClave> claves = muestra(db, *forma, pParams, estimadas, pLatido);
    if (estimadas < Minimo() || claves.size() < size_t(4 * partes))
        return nullptr;
    std::sort(claves.begin(), claves.end(), menor);
    const std::vector<TClave> cortes = cortesDe(claves, partes);
    if (cortes.empty())
        return nullptr;

    oir(pLatido);
    if (conNulos(db, *forma, pParams))
        return nullptr;

    // Those the ranges do not need end their reads here.
    conexiones.resize(cortes.size() + 1);
    std::vector<QString> sentencias;
    std::vector<TParams> params;
    entreCortes(*forma, cortes, pParams, sentencias, params);
    TCorrida corrida(
        std::move(sentencias), std::move(params),
        [&conexiones](size_t i, const QString &sql, const TParams &p, SSqlCursor::TTramo &tramo, const SSqlCursor::TLatido &) {
            return SSqlCursor::TSentenciaSqlite(conexiones[i]->Db, sql, p).Leer(tramo);
        },
        [&conexiones] {
            for (const auto &c : conexiones)
                sqlite3_interrupt(c->Db);
        });
    return resultado(corrida, pLatido);
}
