// Flat-file generation measured against the bare grouped query, on SQLite (and on PostgreSQL when
// a server is given). Run `bench_generar --ayuda` for the options; the README says what each
// figure means. Exit status: 0 every run worked and every target is met, 1 every run worked and
// some target is not met, 2 a run failed (its figures are not reported as results).

#include "db/ajustessqlite.h"
#include "db/bdesquema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <libpq-fe.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Reloj = std::chrono::steady_clock;

double segundosDesde(Reloj::time_point t0, Reloj::time_point t1 = Reloj::now())
{
    return std::chrono::duration<double>(t1 - t0).count();
}

struct Falla : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fallar(const QString &pStTexto) { throw Falla(pStTexto.toStdString()); }

// ---------------------------------------------------------------------------------------------
// The data: keep the distribution when changing anything here, and raise VersionDatos so that
// cached files are made again.

constexpr int VersionDatos = 2;
constexpr int Grupos = 300000; // distinct accounting lines the movements fall into, at 1M and above
const char *const FechaBd = "2022-03-31 00:00:00";
const char *const FechaForma = "31/03/2022";

// The statement the generator sends for a selection by date only.
const char *const SentenciaAgrupada = "SELECT COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, TIP_CONT, OBS_ERVA, SUM(VAL_TRAN) AS VAL_TRAN\n"
                                      " FROM NM_NCMOV\n"
                                      "WHERE FEC_PROC = ?\n"
                                      " GROUP BY TIP_CONT, COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, OBS_ERVA\n"
                                      " ORDER BY TIP_CONT, COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, OBS_ERVA";

// k picks the line; its mixed-radix digits give account, cost centre and third party.
// %1 is the last movement number, %2 the number of lines; SERIE is the dialect's number series.
QString sentenciaInsercion(const QString &pStSerie, qint64 pInMovimientos)
{
    return QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CONT, COD_IPRO, CAM_RELA, COD_CONC, COD_CUEN, TIP_CONT, "
                          "CCO_RELA, TIP_REGI, VAL_TRAN, NAT_TRAN, COD_CCOS, COD_TERC, NRO_DOCU, FEC_DOCU, EST_MOVI, OBS_ERVA) "
                          "SELECT 1, '2022-03-31 00:00:00', 1, 1, 'EMP' || (N % 5000), N % 300, '5105' || (K % 97), "
                          "CASE WHEN K % 3 = 0 THEN 'P' ELSE 'N' END, 'CC' || (K / 97 % 50), 'NM', 1 + (N % 100000) / 100.0, "
                          "CASE WHEN K % 2 = 0 THEN 'D' ELSE 'C' END, K % 50, 800000000 + (K / 4850 % 62), "
                          "CASE WHEN K % 5 = 0 THEN NULL ELSE 'NQ' || (K % 7) END, '2022-03-31 00:00:00', 'A', "
                          "'NOMINA MARZO ' || (K % 11) FROM (SELECT N, (N * 2654435761) % ")
               .append(QString::number(Grupos))
               .append(QStringLiteral(" AS K FROM "))
               .append(pStSerie.arg(pInMovimientos - 1))
               .append(QStringLiteral(") AS S"));
}

const char *const SerieSqlite = "(WITH RECURSIVE R(N) AS (SELECT 0 UNION ALL SELECT N + 1 FROM R WHERE N < %1) SELECT N FROM R) AS T";
const char *const SeriePostgres = "(SELECT N::bigint AS N FROM generate_series(0, %1) AS G(N)) AS T";

const char *const InsercionEmpresa =
    "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (1, 'CORVENA', 'CORVENA BENCHMARK', 900123456)";

// ---------------------------------------------------------------------------------------------
// Command line.

struct Opciones
{
    std::vector<qint64> Tamanos{100000, 1000000};
    int Repeticiones = 5;
    QString Carpeta;
    QString Pg;
    bool SinPg = false;
    bool Markdown = false;
    bool Rehacer = false;
};

std::optional<qint64> leerTamano(QString t)
{
    t = t.trimmed().toLower();
    qint64 factor = 1;
    if (t.endsWith(u'k'))
        factor = 1000;
    else if (t.endsWith(u'm'))
        factor = 1000000;
    if (factor != 1)
        t.chop(1);
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok || n <= 0 || n > 100000000 / factor)
        return std::nullopt;
    return n * factor;
}

const char *const Uso =
    "Uso: bench_generar [--tamanos LISTA] [--4m] [--repeticiones N] [--carpeta CARPETA]\n"
    "                   [--pg CONEXION | --sin-pg] [--rehacer] [--markdown]\n"
    "  --tamanos LISTA     movimientos, separados por comas (100k, 1m, 4m, 250000...); por omisión 100k,1m\n"
    "  --4m                añade 4m a los tamaños\n"
    "  --repeticiones N    corridas medidas de cada figura, intercaladas (por omisión 5)\n"
    "  --carpeta CARPETA   donde se guardan las bases generadas para reusarlas (por omisión datos/ junto al programa)\n"
    "  --pg CONEXION       servidor PostgreSQL (cadena de libpq); por omisión la variable CNM_PRUEBA_PG\n"
    "  --sin-pg            no mide PostgreSQL aunque CNM_PRUEBA_PG esté definida\n"
    "  --rehacer           vuelve a crear las bases aunque existan\n"
    "  --markdown          termina con una tabla Markdown de las figuras\n"
    "Salida: 0 todas las corridas funcionan y se cumplen las metas; 1 alguna meta no se cumple;\n"
    "2 alguna corrida falla o la línea de órdenes es inválida.\n";

Opciones leerOpciones(const QStringList &a)
{
    Opciones o;
    o.Pg = qEnvironmentVariable("CNM_PRUEBA_PG");
    bool con4m = false;
    for (int i = 1; i < a.size(); ++i) {
        const QString &x = a[i];
        auto valor = [&]() -> QString {
            if (i + 1 >= a.size())
                fallar(QStringLiteral("Falta el valor de %1.").arg(x));
            return a[++i];
        };
        if (x == u"--ayuda" || x == u"-h" || x == u"--help") {
            std::fputs(Uso, stdout);
            std::exit(0);
        } else if (x == u"--tamanos") {
            o.Tamanos.clear();
            for (const QString &t : valor().split(u',', Qt::SkipEmptyParts)) {
                const auto n = leerTamano(t);
                if (!n)
                    fallar(QStringLiteral("Tamaño inválido: «%1» (un número de movimientos, con k o m si se quiere).").arg(t));
                o.Tamanos.push_back(*n);
            }
            if (o.Tamanos.empty())
                fallar(QStringLiteral("--tamanos no tiene ningún tamaño."));
        } else if (x == u"--4m") {
            con4m = true;
        } else if (x == u"--repeticiones") {
            bool ok = false;
            o.Repeticiones = valor().toInt(&ok);
            if (!ok || o.Repeticiones < 1 || o.Repeticiones > 100)
                fallar(QStringLiteral("--repeticiones va de 1 a 100."));
        } else if (x == u"--carpeta") {
            o.Carpeta = valor();
        } else if (x == u"--pg") {
            o.Pg = valor();
        } else if (x == u"--sin-pg") {
            o.SinPg = true;
        } else if (x == u"--rehacer") {
            o.Rehacer = true;
        } else if (x == u"--markdown") {
            o.Markdown = true;
        } else {
            fallar(QStringLiteral("Opción desconocida: %1").arg(x));
        }
    }
    if (con4m)
        o.Tamanos.push_back(4000000);
    std::sort(o.Tamanos.begin(), o.Tamanos.end());
    o.Tamanos.erase(std::unique(o.Tamanos.begin(), o.Tamanos.end()), o.Tamanos.end());
    if (o.SinPg)
        o.Pg.clear();
    return o;
}

// ---------------------------------------------------------------------------------------------
// Figures.

struct Serie
{
    std::vector<double> Valores;

    bool Vacia() const { return Valores.empty(); }
    double Mediana() const
    {
        std::vector<double> v = Valores;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Minimo() const { return *std::min_element(Valores.begin(), Valores.end()); }
    double Maximo() const { return *std::max_element(Valores.begin(), Valores.end()); }
};

QString nombreTamano(qint64 n)
{
    if (n % 1000000 == 0)
        return QStringLiteral("%1M").arg(n / 1000000);
    if (n % 1000 == 0)
        return QStringLiteral("%1k").arg(n / 1000);
    return QString::number(n);
}

QString miles(qint64 n)
{
    QString s = QString::number(n);
    for (int i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, u'.');
    return s;
}

/// "median (mín minimum)", in seconds.
QString segundos(const Serie &s)
{
    if (s.Vacia())
        return QStringLiteral("—");
    return QStringLiteral("%1 (mín %2)").arg(s.Mediana(), 0, 'f', 3).arg(s.Minimo(), 0, 'f', 3);
}

/// 1.10, 0.45, 50.
QString limite(double v)
{
    QString t = QString::number(v, 'f', 2);
    return t.endsWith(QStringLiteral(".00")) ? t.chopped(3) : t;
}

/// A target: a limit at some sizes; a size it does not name has none.
struct Meta
{
    std::map<qint64, double> Limite;
    bool Estricta = false; // under the limit, not at it
    QString Texto;

    std::optional<double> En(qint64 n) const
    {
        const auto it = Limite.find(n);
        return it == Limite.end() ? std::nullopt : std::optional<double>(it->second);
    }
    bool Cumple(qint64 n, double v) const { return Estricta ? v < *En(n) : v <= *En(n); }
};

const Meta MetaBA{{{100000, 1.25}, {1000000, 1.10}, {4000000, 1.10}}, false, QStringLiteral("≤ 1.25 a 100k; ≤ 1.10 a 1M y 4M")};
const Meta MetaBC{{{1000000, 0.45}}, false, QStringLiteral("≤ 0.45 a 1M")};
const Meta MetaMemoria{{{4000000, 50}}, true, QStringLiteral("< 50 a 4M")};
const Meta MetaPrimeraSalida{{{1000000, 0.3}, {4000000, 0.3}}, false, QStringLiteral("≤ 0.3 a 1M y 4M")};
const Meta MetaParada{{{4000000, 0.3}}, false, QStringLiteral("≤ 0.3 a 4M, salida 3, plano anterior intacto")};

/// One row of the final table: a figure per size, and the target it is held to.
struct Fila
{
    QString Figura;
    QString Meta;
    std::map<qint64, QString> PorTamano;
};

/// What the run says: each figure as a line when it is measured, and at the end as a table.
class Informe
{
public:
    /// With a target at this size, pCumple says whether it is met (more than the value may count).
    void Figura(qint64 n, const QString &pFigura, const QString &pValor, const Meta *pMeta = nullptr, bool pCumple = true)
    {
        QString celda = pValor;
        QString linea = QStringLiteral("%1: %2").arg(pFigura, pValor);
        if (pMeta && pMeta->En(n)) {
            if (!pCumple)
                m_incumplidas = true;
            const QString r = pCumple ? QStringLiteral("CUMPLE") : QStringLiteral("NO CUMPLE");
            celda += u' ' + r;
            linea += QStringLiteral("  (meta %1 %2) %3").arg(pMeta->Estricta ? QStringLiteral("<") : QStringLiteral("≤"), limite(*pMeta->En(n)), r);
        }
        std::printf("%s\n", qPrintable(linea));
        fila(pFigura, pMeta).PorTamano[n] = celda;
    }
    /// A figure whose runs failed: it has no value, and the whole run reports a failure.
    void Falla(qint64 n, const QString &pFigura, const QString &pPorque, const Meta *pMeta = nullptr)
    {
        m_fallo = true;
        std::printf("%s: FALLA, sin resultado: %s\n", qPrintable(pFigura), qPrintable(pPorque));
        fila(pFigura, pMeta).PorTamano[n] = QStringLiteral("FALLA");
    }
    void Fallo() { m_fallo = true; }
    int Estado() const { return m_fallo ? 2 : m_incumplidas ? 1 : 0; }

    void Markdown(const std::vector<qint64> &pTamanos) const
    {
        QString t = QStringLiteral("| Figura |");
        QString r = QStringLiteral("|---|");
        for (qint64 n : pTamanos) {
            t += QStringLiteral(" %1 |").arg(nombreTamano(n));
            r += QStringLiteral("---|");
        }
        t += QStringLiteral(" Meta |\n") + r + QStringLiteral("---|\n");
        for (const Fila &f : m_filas) {
            t += QStringLiteral("| %1 |").arg(f.Figura);
            for (qint64 n : pTamanos) {
                const auto it = f.PorTamano.find(n);
                t += QStringLiteral(" %1 |").arg(it == f.PorTamano.end() ? QStringLiteral("—") : it->second);
            }
            t += QStringLiteral(" %1 |\n").arg(f.Meta.isEmpty() ? QStringLiteral("—") : f.Meta);
        }
        std::printf("\n%s", qPrintable(t));
    }

private:
    Fila &fila(const QString &pFigura, const Meta *pMeta)
    {
        auto it = std::find_if(m_filas.begin(), m_filas.end(), [&](const Fila &f) { return f.Figura == pFigura; });
        if (it == m_filas.end()) {
            m_filas.push_back({pFigura, QString(), {}});
            it = m_filas.end() - 1;
        }
        if (pMeta)
            it->Meta = pMeta->Texto;
        return *it;
    }

    std::vector<Fila> m_filas;
    bool m_incumplidas = false;
    bool m_fallo = false;
};

// ---------------------------------------------------------------------------------------------
// SQLite through its own C API.

class ConexionSqlite
{
public:
    explicit ConexionSqlite(const QString &pRuta, int pFlags = SQLITE_OPEN_READWRITE)
    {
        if (sqlite3_open_v2(pRuta.toUtf8().constData(), &m_bd, pFlags, nullptr) != SQLITE_OK) {
            const QString m = QString::fromUtf8(sqlite3_errmsg(m_bd));
            sqlite3_close(m_bd);
            fallar(QStringLiteral("No se puede abrir %1: %2").arg(pRuta, m));
        }
    }
    ~ConexionSqlite() { sqlite3_close(m_bd); }
    ConexionSqlite(const ConexionSqlite &) = delete;
    ConexionSqlite &operator=(const ConexionSqlite &) = delete;

    void Ejecutar(const QString &pSql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_bd, pSql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString m = QString::fromUtf8(error);
            sqlite3_free(error);
            fallar(QStringLiteral("%1: %2").arg(pSql, m));
        }
    }
    sqlite3 *Bd() const { return m_bd; }

private:
    sqlite3 *m_bd = nullptr;
};

struct Lectura
{
    qint64 Filas = 0;
    quint64 Control = 0; // every value read feeds it, so that no read can be left out
};

/// Prepares, binds, steps through every row and reads every column as its type is.
Lectura leerAgrupadaSqlite(ConexionSqlite &c)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(c.Bd(), SentenciaAgrupada, -1, &st, nullptr) != SQLITE_OK)
        fallar(QStringLiteral("La consulta agrupada no se prepara: %1").arg(QString::fromUtf8(sqlite3_errmsg(c.Bd()))));
    sqlite3_bind_text(st, 1, FechaBd, -1, SQLITE_STATIC);
    Lectura l;
    const int columnas = sqlite3_column_count(st);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int j = 0; j < columnas; ++j) {
            switch (sqlite3_column_type(st, j)) {
            case SQLITE_INTEGER:
                l.Control += quint64(sqlite3_column_int64(st, j));
                break;
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(st, j);
                l.Control += quint64(std::llround(d * 100));
                break;
            }
            case SQLITE_TEXT: {
                const unsigned char *t = sqlite3_column_text(st, j);
                const int n = sqlite3_column_bytes(st, j);
                l.Control += quint64(n) + (n ? t[n - 1] : 0);
                break;
            }
            default:
                ++l.Control;
                break;
            }
        }
        ++l.Filas;
    }
    const QString error = QString::fromUtf8(sqlite3_errmsg(c.Bd()));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        fallar(QStringLiteral("La consulta agrupada falla: %1").arg(error));
    return l;
}

/// A: the connection the generator reads on, with its settings.
double medirA(const QString &pRuta, Lectura &pLectura)
{
    const auto t0 = Reloj::now();
    ConexionSqlite c(pRuta);
    sqlite3_busy_timeout(c.Bd(), 5000);
    for (const QString &s : TAjustesSqlite::Lectura())
        c.Ejecutar(s);
    pLectura = leerAgrupadaSqlite(c);
    return segundosDesde(t0);
}

/// C: a connection with SQLite's defaults.
double medirC(const QString &pRuta, Lectura &pLectura)
{
    const auto t0 = Reloj::now();
    ConexionSqlite c(pRuta);
    pLectura = leerAgrupadaSqlite(c);
    return segundosDesde(t0);
}

// ---------------------------------------------------------------------------------------------
// Databases: the current schema is what TBdEsquema::Crear makes; the first schema is that one
// with NM_NCMOV indexed on FEC_PROC alone.

struct BaseQt
{
    explicit BaseQt(const QString &pRuta)
    {
        static int n = 0;
        Nombre = QStringLiteral("bench_%1").arg(++n);
        QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Nombre);
        bd.setDatabaseName(pRuta);
        if (!bd.open())
            fallar(QStringLiteral("No se puede abrir %1: %2").arg(pRuta, bd.lastError().text()));
    }
    ~BaseQt()
    {
        QSqlDatabase::database(Nombre, false).close();
        QSqlDatabase::removeDatabase(Nombre);
    }
    QSqlDatabase Bd() const { return QSqlDatabase::database(Nombre, false); }
    QString Nombre;
};

QSqlQuery ejecutarQt(const QSqlDatabase &pBd, const QString &pSql)
{
    QSqlQuery q(pBd);
    if (!q.exec(pSql))
        fallar(QStringLiteral("%1\n%2").arg(pSql, q.lastError().text()));
    return q;
}

QString citar(const QString &pNombre) { return u'"' + QString(pNombre).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

struct IndiceMovimientos
{
    QString Nombre;
    QStringList Columnas;
    bool Parcial = false;
};

std::vector<IndiceMovimientos> indicesMovimientos(const QSqlDatabase &pBd)
{
    std::vector<IndiceMovimientos> r;
    QSqlQuery q = ejecutarQt(pBd, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'NM_NCMOV'"));
    while (q.next()) {
        IndiceMovimientos i{q.value(0).toString(), {}, q.value(1).toString().contains(QStringLiteral("WHERE"), Qt::CaseInsensitive)};
        QSqlQuery c = ejecutarQt(pBd, QStringLiteral("PRAGMA index_xinfo(%1)").arg(citar(i.Nombre)));
        while (c.next())
            if (c.value(5).toInt() == 1) // key columns only
                i.Columnas << (c.value(1).isNull() ? QStringLiteral("<expresión>") : c.value(2).toString());
        r.push_back(i);
    }
    return r;
}

bool soloFecha(const IndiceMovimientos &i) { return !i.Parcial && i.Columnas == QStringList{QStringLiteral("FEC_PROC")}; }

/// Makes the schema on an empty database; the first schema drops what the current one added to NM_NCMOV.
/// Returns what the first schema cannot take away (an index that comes with a constraint).
QString crearEsquema(QSqlDatabase &pBd, bool pPrimero)
{
    TBdEsquema::Crear(pBd);
    if (!pPrimero)
        return {};
    bool conFecha = false;
    QStringList fijos;
    for (const IndiceMovimientos &i : indicesMovimientos(pBd)) {
        if (soloFecha(i) && !conFecha) {
            conFecha = true;
        } else if (i.Nombre.startsWith(QStringLiteral("sqlite_autoindex_"))) {
            fijos << i.Columnas.join(u',');
        } else {
            ejecutarQt(pBd, QStringLiteral("DROP INDEX %1").arg(citar(i.Nombre)));
        }
    }
    if (!conFecha)
        ejecutarQt(pBd, QStringLiteral("CREATE INDEX NM_NCMOV_FECHA ON NM_NCMOV (FEC_PROC)"));
    QSqlQuery t = ejecutarQt(pBd, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'NM_NCMOV'"));
    if (t.next() && t.value(0).toString().contains(QStringLiteral("WITHOUT ROWID"), Qt::CaseInsensitive))
        fijos << QStringLiteral("WITHOUT ROWID");
    return fijos.join(QStringLiteral("; "));
}

QStringList esquemaDe(const QSqlDatabase &pBd)
{
    QStringList r;
    QSqlQuery q = ejecutarQt(pBd, QStringLiteral("SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master ORDER BY 1"));
    while (q.next())
        r << q.value(0).toString();
    return r;
}

QStringList esquemaEsperado(bool pPrimero)
{
    BaseQt m(QStringLiteral(":memory:"));
    QSqlDatabase bd = m.Bd();
    crearEsquema(bd, pPrimero);
    return esquemaDe(bd);
}

/// What F reports of one database: the insert's time, as measured when the file was made, and its size.
struct Insercion
{
    double Segundos = 0;
    qint64 Bytes = 0;
};

QString rutaMarca(const QString &pRuta) { return pRuta + QStringLiteral(".insercion"); }

std::optional<double> leerMarca(const QString &pRuta)
{
    QFile f(rutaMarca(pRuta));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList partes = QString::fromUtf8(f.readAll()).split(u' ', Qt::SkipEmptyParts);
    bool ok = false;
    const double s = partes.size() == 2 && partes[0] == QString::number(VersionDatos) ? partes[1].toDouble(&ok) : 0;
    return ok ? std::optional<double>(s) : std::nullopt;
}

// Why a cached file cannot be used as it is, or an empty text when it can.
QString motivoParaRehacer(const QString &pRuta, qint64 pMovimientos, bool pPrimero)
{
    if (!QFileInfo::exists(pRuta))
        return QStringLiteral("no existe");
    if (!leerMarca(pRuta))
        return QStringLiteral("no tiene la marca de la inserción de esta versión de los datos");
    BaseQt b(pRuta);
    if (esquemaDe(b.Bd()) != esquemaEsperado(pPrimero))
        return QStringLiteral("su esquema no es el de ahora");
    QSqlQuery q = ejecutarQt(b.Bd(), QStringLiteral("SELECT (SELECT COUNT(*) FROM NM_NCMOV), (SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = 1)"));
    q.next();
    if (q.value(0).toLongLong() != pMovimientos)
        return QStringLiteral("tiene %1 movimientos").arg(q.value(0).toLongLong());
    if (q.value(1).toInt() != 1)
        return QStringLiteral("no tiene la empresa 1");
    return {};
}

Insercion prepararBase(const QString &pRuta, qint64 pMovimientos, bool pPrimero, bool pRehacer, QString &pAviso)
{
    const QString motivo = pRehacer ? QStringLiteral("se pidió --rehacer") : motivoParaRehacer(pRuta, pMovimientos, pPrimero);
    if (!motivo.isEmpty()) {
        std::printf("Creando %s (%s) ...\n", qPrintable(pRuta), qPrintable(motivo));
        std::fflush(stdout);
        QFile::remove(pRuta);
        QFile::remove(rutaMarca(pRuta));
        double s = 0;
        {
            BaseQt b(pRuta);
            QSqlDatabase bd = b.Bd();
            pAviso = crearEsquema(bd, pPrimero);
            ejecutarQt(bd, QString::fromLatin1(InsercionEmpresa));
            const auto t0 = Reloj::now();
            ejecutarQt(bd, sentenciaInsercion(QString::fromLatin1(SerieSqlite), pMovimientos));
            s = segundosDesde(t0);
        }
        QFile f(rutaMarca(pRuta));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QStringLiteral("%1 %2").arg(VersionDatos).arg(s, 0, 'f', 3).toUtf8()) < 0)
            fallar(QStringLiteral("No se puede escribir %1").arg(f.fileName()));
    } else if (pPrimero) {
        // The file is the first schema; only what the current one forces on it is told again.
        BaseQt m(QStringLiteral(":memory:"));
        QSqlDatabase mb = m.Bd();
        pAviso = crearEsquema(mb, true);
    }
    return {*leerMarca(pRuta), QFileInfo(pRuta).size()};
}

// ---------------------------------------------------------------------------------------------
// The batch as a child process, on a pseudo-terminal so that it shows its progress as for a user.

struct Corrida
{
    double Segundos = 0;        // spawn to exit
    double PrimeraSalida = -1;  // spawn to the first byte on the terminal, -1 when none
    double DesdeSenal = -1;     // signal to exit, when a signal was sent
    bool TerminoAntes = false;  // the child ended before the signal was due
    double PicoMB = 0;          // peak resident memory, in 10^6 bytes
    int Estado = -1;            // exit status, -1 when ended by a signal
    int Senal = 0;
    QByteArray Salida;          // what it wrote, up to a limit
};

constexpr double LimiteCorrida = 1800; // seconds; a run past it is killed and reported as failed

/// pEntorno: variables added to ours for the child ("NOMBRE=valor").
Corrida correr(const QStringList &pArgumentos, double pSenalA = -1, const QByteArrayList &pEntorno = {})
{
    const int maestro = posix_openpt(O_RDWR | O_NOCTTY);
    if (maestro < 0 || grantpt(maestro) != 0 || unlockpt(maestro) != 0)
        fallar(QStringLiteral("No se puede abrir un seudoterminal."));
    fcntl(maestro, F_SETFD, FD_CLOEXEC);
    const int esclavo = ::open(ptsname(maestro), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (esclavo < 0)
        fallar(QStringLiteral("No se puede abrir el lado esclavo del seudoterminal."));
    winsize w{};
    w.ws_col = 120;
    w.ws_row = 40;
    ioctl(esclavo, TIOCSWINSZ, &w);

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acciones, esclavo, 1);
    posix_spawn_file_actions_adddup2(&acciones, esclavo, 2);
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGINT);
    posix_spawnattr_setsigdefault(&atributos, &senales); // SIGINT as the default, whatever ours is
    sigemptyset(&senales);
    posix_spawnattr_setsigmask(&atributos, &senales);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    QList<QByteArray> bytes;
    for (const QString &a : pArgumentos)
        bytes << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QByteArrayList entorno = pEntorno;
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    for (QByteArray &e : entorno)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Corrida c;
    pid_t pid = 0;
    const auto t0 = Reloj::now();
    const int rc = posix_spawn(&pid, argv[0], &acciones, &atributos, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    ::close(esclavo);
    if (rc != 0) {
        ::close(maestro);
        fallar(QStringLiteral("No se puede iniciar %1: %2").arg(pArgumentos[0], QString::fromLocal8Bit(strerror(rc))));
    }

    bool abierto = true;
    bool senalEnviada = false;
    Reloj::time_point tSenal;
    char buf[65536];
    while (abierto) {
        const double ahora = segundosDesde(t0);
        int espera = 200;
        if (pSenalA >= 0 && !senalEnviada)
            espera = std::max(0, int(std::ceil((pSenalA - ahora) * 1000)));
        pollfd p{maestro, POLLIN, 0};
        const int n = ::poll(&p, 1, espera);
        if (n > 0) {
            const ssize_t leidos = ::read(maestro, buf, sizeof buf);
            if (leidos > 0) {
                if (c.PrimeraSalida < 0)
                    c.PrimeraSalida = segundosDesde(t0);
                if (c.Salida.size() < (1 << 20))
                    c.Salida.append(buf, int(leidos));
            } else if (leidos == 0 || errno != EINTR) {
                abierto = false; // every copy of the terminal's other side is closed: the child is ending
            }
        }
        if (pSenalA >= 0 && !senalEnviada && segundosDesde(t0) >= pSenalA && abierto) {
            ::kill(pid, SIGINT);
            tSenal = Reloj::now();
            senalEnviada = true;
        }
        if (segundosDesde(t0) > LimiteCorrida || (senalEnviada && segundosDesde(tSenal) > 120)) {
            ::kill(pid, SIGKILL);
            abierto = false;
        }
    }
    int st = 0;
    struct rusage uso = {};
    while (wait4(pid, &st, 0, &uso) < 0 && errno == EINTR) {
    }
    const auto fin = Reloj::now();
    ::close(maestro);
    c.Segundos = segundosDesde(t0, fin);
    if (pSenalA >= 0) {
        c.TerminoAntes = !senalEnviada;
        if (senalEnviada)
            c.DesdeSenal = segundosDesde(tSenal, fin);
    }
    c.PicoMB = double(uso.ru_maxrss) * 1024.0 / 1e6;
    c.Estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    c.Senal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return c;
}

QString cola(const QByteArray &pSalida)
{
    QString s = QString::fromLocal8Bit(pSalida.right(2000));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

QString comoTermino(const Corrida &c)
{
    return c.Senal ? QStringLiteral("terminó por la señal %1").arg(c.Senal) : QStringLiteral("salió con %1").arg(c.Estado);
}

/// Whether the file is exactly pLineas lines of 511 bytes each ended by CR LF; a text saying what is wrong otherwise.
QString revisarPlano(const QString &pRuta, qint64 pLineas)
{
    QFile f(pRuta);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("no se puede leer el plano %1").arg(pRuta);
    constexpr qint64 Largo = 513;
    if (f.size() != pLineas * Largo)
        return QStringLiteral("el plano tiene %1 bytes; se esperaban %2 líneas de 511 bytes más CR LF (%3 bytes)")
            .arg(f.size())
            .arg(pLineas)
            .arg(pLineas * Largo);
    const qint64 porBloque = 2048;
    QByteArray b;
    for (qint64 linea = 0; linea < pLineas; linea += porBloque) {
        const qint64 n = std::min(porBloque, pLineas - linea);
        b = f.read(n * Largo);
        if (b.size() != n * Largo)
            return QStringLiteral("el plano no se lee entero");
        for (qint64 i = 0; i < n; ++i) {
            const char *l = b.constData() + i * Largo;
            if (l[511] != '\r' || l[512] != '\n' || std::memchr(l, '\n', 511) || std::memchr(l, '\r', 511))
                return QStringLiteral("la línea %1 del plano no es de 511 bytes más CR LF").arg(linea + i + 1);
        }
    }
    return {};
}

QByteArray huella(const QString &pRuta)
{
    QFile f(pRuta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

QStringList argumentosGenerar(const QString &pBd, const QString &pArchivo)
{
    return {QStringLiteral(CNM_CNMPNCOR), QStringLiteral("generar"), QStringLiteral("--bd"), pBd, QStringLiteral("--fecha"),
            QString::fromLatin1(FechaForma), QStringLiteral("--contabilidad"), QStringLiteral("7"), QStringLiteral("--archivo"), pArchivo};
}

// ---------------------------------------------------------------------------------------------
// One size.

struct Medidas
{
    Serie A, B, C, D, E;
    double PicoMB = 0;
    qint64 Lineas = -1;
    std::vector<int> EstadosB;
    QString FallaB;
    std::vector<QStringList> FallasE; // per stopped run, what was wrong with it
};

/// Returns the number of grouped lines.
qint64 medirTamano(const Opciones &o, qint64 n, Informe &inf)
{
    const QString carpeta = o.Carpeta;
    const QString actual = QDir(carpeta).filePath(QStringLiteral("bench-%1.db").arg(n));
    const QString primero = QDir(carpeta).filePath(QStringLiteral("bench-%1-primer-esquema.db").arg(n));
    const QString plano = QDir(carpeta).filePath(QStringLiteral("plano-%1.txt").arg(n));
    const QString anterior = QDir(carpeta).filePath(QStringLiteral("plano-anterior-%1.txt").arg(n));
        const bool conParada = MetaParada.En(n).has_value();

    std::printf("\n== %s movimientos ==\n", qPrintable(miles(n)));
    QString avisoPrimero, avisoActual;
    const Insercion fPrimero = prepararBase(primero, n, true, o.Rehacer, avisoPrimero);
    const Insercion fActual = prepararBase(actual, n, false, o.Rehacer, avisoActual);
    if (!avisoPrimero.isEmpty())
        std::printf("Aviso: el esquema actual impone a NM_NCMOV algo que la línea base no puede quitar: %s\n", qPrintable(avisoPrimero));

    // A warm-up of each, untimed, so that every timed run finds the files in the page cache.
    Medidas m;
    Lectura la, lc;
    medirA(actual, la);
    medirC(primero, lc);
    if (la.Filas != lc.Filas || la.Control != lc.Control)
        fallar(QStringLiteral("La consulta no da lo mismo sobre las dos bases (%1 y %2 líneas).").arg(la.Filas).arg(lc.Filas));
    m.Lineas = la.Filas;
    std::printf("%s líneas agrupadas; %d repeticiones intercaladas (A B C%s) ...\n", qPrintable(miles(m.Lineas)), o.Repeticiones,
                conParada ? " E" : "");
    std::fflush(stdout);
    {
        const Corrida c = correr(argumentosGenerar(actual, plano));
        if (c.Estado != 0 && c.Estado != 1)
            m.FallaB = QStringLiteral("cnmpncor generar %1:\n%2").arg(comoTermino(c), cola(c.Salida));
    }

    // The earlier output the stopped run must leave alone: two lines that no run writes.
    const QByteArray previo = QByteArray(511, 'P') + "\r\n" + QByteArray(511, 'Q') + "\r\n";

    for (int r = 0; r < o.Repeticiones; ++r) {
        Lectura l;
        m.A.Valores.push_back(medirA(actual, l));
        if (m.FallaB.isEmpty()) {
            const Corrida c = correr(argumentosGenerar(actual, plano));
            if (c.Estado != 0 && c.Estado != 1) {
                m.FallaB = QStringLiteral("cnmpncor generar %1:\n%2").arg(comoTermino(c), cola(c.Salida));
            } else if (const QString p = revisarPlano(plano, m.Lineas); !p.isEmpty()) {
                m.FallaB = QStringLiteral("cnmpncor generar salió con %1, pero %2").arg(c.Estado).arg(p);
            } else {
                m.B.Valores.push_back(c.Segundos);
                if (c.PrimeraSalida >= 0)
                    m.D.Valores.push_back(c.PrimeraSalida);
                m.PicoMB = std::max(m.PicoMB, c.PicoMB);
                m.EstadosB.push_back(c.Estado);
            }
        }
        m.C.Valores.push_back(medirC(primero, l));
        if (conParada) {
            QFile f(anterior);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(previo) != previo.size())
                fallar(QStringLiteral("No se puede escribir %1").arg(anterior));
            f.close();
            const QByteArray antes = huella(anterior);
            const Corrida c = correr(argumentosGenerar(actual, anterior), 1.0);
            QStringList mal;
            if (c.TerminoAntes)
                mal << QStringLiteral("terminó (%1) antes de la señal, a los %2 s").arg(comoTermino(c)).arg(c.Segundos, 0, 'f', 3);
            if (!c.TerminoAntes && c.Estado != 3)
                mal << QStringLiteral("%1 en lugar de 3").arg(comoTermino(c));
            if (huella(anterior) != antes)
                mal << QStringLiteral("el plano anterior cambió");
            if (c.DesdeSenal >= 0)
                m.E.Valores.push_back(c.DesdeSenal);
            m.FallasE.push_back(mal);
        }
        std::printf("  repetición %d de %d\n", r + 1, o.Repeticiones);
        std::fflush(stdout);
    }

    // Report.
    inf.Figura(n, QStringLiteral("Líneas agrupadas"), miles(m.Lineas));
    inf.Figura(n, QStringLiteral("A consulta sola, ajustes del generador (s)"), segundos(m.A));
    inf.Figura(n, QStringLiteral("C consulta sola, primer esquema (s)"), segundos(m.C));
    if (!m.FallaB.isEmpty()) {
        inf.Falla(n, QStringLiteral("B cnmpncor generar (s)"), m.FallaB);
    } else {
        QStringList estados;
        for (int e : m.EstadosB)
            if (!estados.contains(QString::number(e)))
                estados << QString::number(e);
        inf.Figura(n, QStringLiteral("B cnmpncor generar (s)"), segundos(m.B));
        std::printf("   (salida %s; %s líneas de 511 bytes + CR LF en cada corrida)\n", qPrintable(estados.join(u',')),
                    qPrintable(miles(m.Lineas)));
        const double ba = m.B.Mediana() / m.A.Mediana();
        inf.Figura(n, QStringLiteral("Razón B/A"), QString::number(ba, 'f', 3), &MetaBA, MetaBA.En(n) && MetaBA.Cumple(n, ba));
        const double bc = m.B.Mediana() / m.C.Mediana();
        inf.Figura(n, QStringLiteral("Razón B/C"), QString::number(bc, 'f', 3), &MetaBC, MetaBC.En(n) && MetaBC.Cumple(n, bc));
        inf.Figura(n, QStringLiteral("Memoria pico de B (MB)"), QString::number(m.PicoMB, 'f', 1), &MetaMemoria,
                   MetaMemoria.En(n) && MetaMemoria.Cumple(n, m.PicoMB));
        // A run that wrote nothing on the terminal has no first output: the target cannot be met.
        const qsizetype mudas = qsizetype(m.B.Valores.size() - m.D.Valores.size());
        QString d = segundos(m.D);
        if (mudas > 0)
            d += QStringLiteral("; %1 de %2 corridas no escribieron nada").arg(mudas).arg(m.B.Valores.size());
        inf.Figura(n, QStringLiteral("D primera salida de B (s)"), d, &MetaPrimeraSalida,
                   mudas == 0 && MetaPrimeraSalida.En(n) && MetaPrimeraSalida.Cumple(n, m.D.Mediana()));
    }
    if (conParada) {
        // The same fault in several runs is said once, with how many runs had it.
        std::map<QString, int> fallas;
        for (const QStringList &f : m.FallasE)
            for (const QString &motivo : f)
                ++fallas[motivo];
        QStringList dichas;
        for (const auto &[motivo, veces] : fallas)
            dichas << QStringLiteral("%1 de %2 corridas: %3").arg(veces).arg(m.FallasE.size()).arg(motivo);
        // Every run counts, the slowest too: a stop that is late once is late.
        const bool aTiempo = !m.E.Vacia() && m.E.Valores.size() == m.FallasE.size() && MetaParada.Cumple(n, m.E.Maximo());
        QString e = m.E.Vacia() ? QStringLiteral("—") : QStringLiteral("%1, máx %2").arg(segundos(m.E)).arg(m.E.Maximo(), 0, 'f', 3);
        e += dichas.isEmpty() ? QStringLiteral("; salida 3 y plano anterior intacto") : QStringLiteral("; ") + dichas.join(QStringLiteral("; "));
        inf.Figura(n, QStringLiteral("E de Ctrl-C (al 1.0 s) a la salida (s)"), e, &MetaParada, dichas.isEmpty() && aTiempo);
    }
    inf.Figura(n, QStringLiteral("F inserción, primer esquema / actual (s)"),
               QStringLiteral("%1 / %2").arg(fPrimero.Segundos, 0, 'f', 1).arg(fActual.Segundos, 0, 'f', 1));
    inf.Figura(n, QStringLiteral("F tamaño de la base, primer esquema / actual (MB)"),
               QStringLiteral("%1 / %2").arg(double(fPrimero.Bytes) / 1e6, 0, 'f', 1).arg(double(fActual.Bytes) / 1e6, 0, 'f', 1));
    std::fflush(stdout);
    return m.Lineas;
}

// ---------------------------------------------------------------------------------------------
// PostgreSQL: the same data in a schema of the bench's own, made the search path.

class ConexionPg
{
public:
    ConexionPg(const QString &pConexion, const QString &pEsquema)
    {
        m_pg = PQconnectdb(pConexion.toUtf8().constData());
        if (PQstatus(m_pg) != CONNECTION_OK) {
            const QString m = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
            PQfinish(m_pg);
            fallar(QStringLiteral("No se puede conectar al servidor PostgreSQL: %1").arg(m));
        }
        Ejecutar(QStringLiteral("SET client_min_messages TO warning"));
        if (!pEsquema.isEmpty())
            Ejecutar(QStringLiteral("SET search_path TO %1").arg(pEsquema));
    }
    ~ConexionPg() { PQfinish(m_pg); }
    ConexionPg(const ConexionPg &) = delete;
    ConexionPg &operator=(const ConexionPg &) = delete;

    void Ejecutar(const QString &pSql)
    {
        PGresult *r = PQexec(m_pg, pSql.toUtf8().constData());
        const ExecStatusType e = PQresultStatus(r);
        const QString m = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        if (e != PGRES_COMMAND_OK && e != PGRES_TUPLES_OK)
            fallar(QStringLiteral("%1: %2").arg(pSql.left(300), m));
    }
    /// The first column of the first row, or an empty text when the statement gives no row.
    QString Valor(const QString &pSql)
    {
        PGresult *r = PQexec(m_pg, pSql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        const QString m = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        const QString v = ok && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
        PQclear(r);
        if (!ok)
            fallar(QStringLiteral("%1: %2").arg(pSql.left(300), m));
        return v;
    }
    PGconn *Pg() const { return m_pg; }

private:
    PGconn *m_pg = nullptr;
};

QString esquemaPg(qint64 n) { return QStringLiteral("cnm_bench_%1").arg(n); }

// The schema script and the data's version: the cached schema is good while both hold.
QString marcaPg()
{
    return QStringLiteral("%1 %2").arg(VersionDatos).arg(QString::fromLatin1(
        QCryptographicHash::hash(TBdEsquema::Script(TBdDialecto::PostgreSQL).toUtf8(), QCryptographicHash::Sha256).toHex()));
}

/// Makes the schema of a size when it is missing or not the one of now; returns the insert's seconds.
double prepararPg(const QString &pConexion, qint64 n, bool pRehacer)
{
    const QString esquema = esquemaPg(n);
    ConexionPg c(pConexion, QString());
    const QString marca = marcaPg();
    if (!pRehacer && !c.Valor(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = '%1' AND table_name = 'bench_marca'")
                                  .arg(esquema))
                         .isEmpty()) {
        c.Ejecutar(QStringLiteral("SET search_path TO %1").arg(esquema));
        if (c.Valor(QStringLiteral("SELECT marca FROM bench_marca")) == marca &&
            c.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_NCMOV")).toLongLong() == n)
            return c.Valor(QStringLiteral("SELECT segundos FROM bench_marca")).toDouble();
    }
    std::printf("Creando el esquema %s en PostgreSQL ...\n", qPrintable(esquema));
    std::fflush(stdout);
    c.Ejecutar(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(esquema));
    c.Ejecutar(QStringLiteral("CREATE SCHEMA %1").arg(esquema));
    c.Ejecutar(QStringLiteral("SET search_path TO %1").arg(esquema));
    c.Ejecutar(QStringLiteral("BEGIN"));
    for (const QString &s : TBdEsquema::Sentencias(TBdDialecto::PostgreSQL))
        c.Ejecutar(s);
    c.Ejecutar(QString::fromLatin1(InsercionEmpresa));
    const auto t0 = Reloj::now();
    c.Ejecutar(sentenciaInsercion(QString::fromLatin1(SeriePostgres), n));
    c.Ejecutar(QStringLiteral("COMMIT"));
    const double s = segundosDesde(t0);
    // As autovacuum leaves a table that stopped changing: its statistics and visibility map made.
    c.Ejecutar(QStringLiteral("VACUUM ANALYZE NM_NCMOV"));
    c.Ejecutar(QStringLiteral("CREATE TABLE bench_marca (marca TEXT, segundos DOUBLE PRECISION)"));
    c.Ejecutar(QStringLiteral("INSERT INTO bench_marca VALUES ('%1', %2)").arg(marca).arg(s, 0, 'f', 3));
    return s;
}

/// The bare query through libpq, text results, every column of every row read.
double medirPg(const QString &pConexion, qint64 n, Lectura &pLectura)
{
    const auto t0 = Reloj::now();
    ConexionPg c(pConexion, esquemaPg(n));
    const QByteArray sql = QByteArray(SentenciaAgrupada).replace('?', "$1");
    const char *valores[] = {FechaBd};
    PGresult *r = PQexecParams(c.Pg(), sql.constData(), 1, nullptr, valores, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const QString m = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        fallar(QStringLiteral("La consulta agrupada falla en PostgreSQL: %1").arg(m));
    }
    Lectura l;
    const int filas = PQntuples(r);
    const int columnas = PQnfields(r);
    for (int i = 0; i < filas; ++i) {
        for (int j = 0; j < columnas; ++j) {
            if (PQgetisnull(r, i, j)) {
                ++l.Control;
                continue;
            }
            const char *v = PQgetvalue(r, i, j);
            const int largo = PQgetlength(r, i, j);
            l.Control += quint64(largo) + (largo ? quint8(v[largo - 1]) : 0);
        }
    }
    l.Filas = filas;
    PQclear(r);
    pLectura = l;
    return segundosDesde(t0);
}

// Whether the batch takes a PostgreSQL connection in --bd: its help says so.
bool generarAceptaPg()
{
    QProcess p;
    p.start(QStringLiteral(CNM_CNMPNCOR), {QStringLiteral("generar"), QStringLiteral("--ayuda")});
    if (!p.waitForFinished(30000))
        return false;
    const QString ayuda = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return ayuda.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive);
}

void medirTamanoPg(const Opciones &o, qint64 n, qint64 pLineasSqlite, bool pConGenerar, Informe &inf)
{
    std::printf("\n== PostgreSQL, %s movimientos ==\n", qPrintable(miles(n)));
    const double insercion = prepararPg(o.Pg, n, o.Rehacer);
    Lectura l;
    medirPg(o.Pg, n, l);
    if (pLineasSqlite >= 0 && l.Filas != pLineasSqlite)
        fallar(QStringLiteral("La consulta da %1 líneas en PostgreSQL y %2 en SQLite.").arg(l.Filas).arg(pLineasSqlite));
    const QString plano = QDir(o.Carpeta).filePath(QStringLiteral("plano-pg-%1.txt").arg(n));
    const QByteArrayList entorno{"PGOPTIONS=-c search_path=" + esquemaPg(n).toUtf8()};
    Serie a, b;
    double pico = 0;
    QString falla;
    for (int r = 0; r < o.Repeticiones; ++r) {
        a.Valores.push_back(medirPg(o.Pg, n, l));
        if (pConGenerar && falla.isEmpty()) {
            const Corrida c = correr(argumentosGenerar(o.Pg, plano), -1, entorno);
            if (c.Estado != 0 && c.Estado != 1)
                falla = QStringLiteral("cnmpncor generar %1:\n%2").arg(comoTermino(c), cola(c.Salida));
            else if (const QString p = revisarPlano(plano, l.Filas); !p.isEmpty())
                falla = QStringLiteral("cnmpncor generar salió con %1, pero %2").arg(c.Estado).arg(p);
            else
                b.Valores.push_back(c.Segundos), pico = std::max(pico, c.PicoMB);
        }
    }
    inf.Figura(n, QStringLiteral("PostgreSQL: consulta sola, libpq (s)"), segundos(a));
    inf.Figura(n, QStringLiteral("PostgreSQL: inserción (s)"), QString::number(insercion, 'f', 1));
    if (!pConGenerar) {
        inf.Figura(n, QStringLiteral("PostgreSQL: cnmpncor generar (s)"), QStringLiteral("no acepta PostgreSQL"));
    } else if (!falla.isEmpty()) {
        inf.Falla(n, QStringLiteral("PostgreSQL: cnmpncor generar (s)"), falla);
    } else {
        inf.Figura(n, QStringLiteral("PostgreSQL: cnmpncor generar (s)"), segundos(b));
        inf.Figura(n, QStringLiteral("PostgreSQL: razón B/A"), QString::number(b.Mediana() / a.Mediana(), 'f', 3));
        inf.Figura(n, QStringLiteral("PostgreSQL: memoria pico de B (MB)"), QString::number(pico, 'f', 1));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Informe inf;
    Opciones o;
    try {
        o = leerOpciones(app.arguments());
        if (o.Carpeta.isEmpty())
            o.Carpeta = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("datos"));
        if (!QDir().mkpath(o.Carpeta))
            fallar(QStringLiteral("No se puede crear la carpeta %1").arg(o.Carpeta));
    } catch (const Falla &e) {
        std::fprintf(stderr, "%s\n\n%s", e.what(), Uso);
        return 2;
    }
    std::printf("SQLite %s; %s; carpeta %s\n", sqlite3_libversion(), qPrintable(QStringLiteral(CNM_CNMPNCOR)), qPrintable(o.Carpeta));
    const QStringList ajustes = TAjustesSqlite::Lectura();
    std::printf("Ajustes de lectura del generador: %s\n", ajustes.isEmpty() ? "ninguno" : qPrintable(ajustes.join(QStringLiteral("; "))));
    std::map<qint64, qint64> lineas;
    for (qint64 n : o.Tamanos) {
        try {
            lineas[n] = medirTamano(o, n, inf);
        } catch (const std::exception &e) {
            inf.Fallo();
            std::printf("FALLA a %s movimientos, sin resultado: %s\n", qPrintable(miles(n)), e.what());
        }
    }
    if (o.Pg.isEmpty()) {
        std::printf("\nSin PostgreSQL: ni CNM_PRUEBA_PG ni --pg dan un servidor.\n");
    } else {
        const bool conGenerar = generarAceptaPg();
        if (!conGenerar)
            std::printf("\nAviso: cnmpncor generar --ayuda no menciona PostgreSQL; solo se mide la consulta sola en PostgreSQL.\n");
        for (qint64 n : o.Tamanos) {
            try {
                medirTamanoPg(o, n, lineas.count(n) ? lineas[n] : -1, conGenerar, inf);
            } catch (const std::exception &e) {
                inf.Fallo();
                std::printf("FALLA en PostgreSQL a %s movimientos, sin resultado: %s\n", qPrintable(miles(n)), e.what());
            }
        }
    }
    if (o.Markdown)
        inf.Markdown(o.Tamanos);
    const int estado = inf.Estado();
    std::printf("\n%s\n", estado == 0   ? "Todas las corridas funcionan y se cumplen todas las metas."
                          : estado == 1 ? "Todas las corridas funcionan; alguna meta NO CUMPLE."
                                        : "Alguna corrida FALLA: sus figuras no se informan.");
    return estado;
}
