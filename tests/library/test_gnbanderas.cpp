/*
 * Exercises the numbering of flags and their double record, as lines of a text file and as rows of
 * GN_DLOGF. GenerarRMT draws a company's next number from its counter row in GN_CORMT and from the
 * numbers already in the table; the Banderas fixture seeds both sides and reads the counters back.
 * BanderasArchivo adds a started log and a file path for the full cycle: InicBanderas, opening the
 * file, GenerarBandera, CerrarBanderas. The last test needs no database and compares SQL text
 * alone.
 */
#include "basedelog.h"

#include "library/gnbanderas.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using namespace rtl;
using prueba::PruebaLog;

namespace {

// Builds the array GenerarRMT expects: company as a 16-bit integer, table, column. The cast
// narrows the company, so a value beyond 32767 has to be put together by hand, as the range case
// below does.
Variant Pedido(qint32 pEmpresa, const QString &pTabla = u"GN_DLOGF"_qs, const QString &pColumna = u"RMT_FLAG"_qs)
{
    return Variant{Variant(qint16(pEmpresa)), Variant(pTabla), Variant(pColumna)};
}

class Banderas : public PruebaLog
{
protected:
    // Without pMaximo the row exists with a null maximum, which is a different case from having no
    // row at all.
    void Contador(qint32 pEmpresa, const QString &pTabla, std::optional<qint32> pMaximo)
    {
        TParams p;
        p.CreateParam(TFieldType::ftSmallint, u"E"_qs).SetValue(Variant(qint16(pEmpresa)));
        p.CreateParam(TFieldType::ftString, u"T"_qs).SetValue(pTabla);
        p.CreateParam(TFieldType::ftInteger, u"M"_qs).SetValue(pMaximo ? Variant(*pMaximo) : Variant::Null());
        Db().ExecSQL(u"INSERT INTO GN_CORMT (COD_EMPR, NOM_TABL, RMT_MAXI) VALUES (:E, :T, :M)"_qs, p);
    }

    void Bandera(qint32 pEmpresa, qint32 pNumero)
    {
        TParams p;
        p.CreateParam(TFieldType::ftSmallint, u"E"_qs).SetValue(Variant(qint16(pEmpresa)));
        p.CreateParam(TFieldType::ftInteger, u"N"_qs).SetValue(pNumero);
        Db().ExecSQL(u"INSERT INTO GN_DLOGF (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
                     "FEC_PROC, RMT_FLAG, TXT_FLAG) VALUES ('U', CURRENT_TIMESTAMP, 'A', :E, 1, 'U', 'P', "
                     "CURRENT_TIMESTAMP, :N, 'previa')"_qs,
                     p);
    }

    /// Counter rows as "company/TABLE=max".
    QStringList Contadores()
    {
        QStringList r;
        for (const auto &f : Filas(u"SELECT COD_EMPR, NOM_TABL, RMT_MAXI FROM GN_CORMT ORDER BY COD_EMPR, NOM_TABL"_qs))
            r << QStringLiteral("%1/%2=%3").arg(f[0].toInteger()).arg(Trim(VarToStr(f[1])), VarToStr(f[2]));
        return r;
    }
};

// Parameterised tests run only once their suite is instantiated, and a derived suite does not
// inherit this, so BanderasArchivo has its own line.
CNM_INSTANCIAR_POR_MOTOR(Banderas);

TEST_P(Banderas, GenerarRMTPasaElContadorYLaTabla)
{
    struct Caso
    {
        const char *nombre;
        std::optional<qint32> contador; // counter row of company 1 for GN_DLOGF; none without a value
        bool hayContador;
        QList<qint32> filasEmpresa1;
        QList<qint32> filasEmpresa2;
        QString tabla;
        qint32 esperado;
        QStringList contadores;
    };
    // The result is one more than the larger of the counter and the company's highest flag, and it
    // becomes the new counter: 10 against rows 3 and 15 gives 16, while 20 against 15 gives 21. A
    // null or missing counter leaves the rows to decide, so row 4 gives 5, and nothing at all
    // gives 1. Table names match regardless of case, and new counters are stored in upper case.
    const std::vector<Caso> casos = {
        {"primer pedido", {}, false, {}, {}, u"GN_DLOGF"_qs, 1, {u"1/GN_DLOGF=1"_qs}},
        {"la tabla va por delante", 10, true, {3, 15}, {}, u"GN_DLOGF"_qs, 16, {u"1/GN_DLOGF=16"_qs}},
        {"el contador va por delante", 20, true, {15}, {}, u"GN_DLOGF"_qs, 21, {u"1/GN_DLOGF=21"_qs}},
        {"sin contador con filas", {}, false, {7}, {}, u"GN_DLOGF"_qs, 8, {u"1/GN_DLOGF=8"_qs}},
        {"tabla en minusculas actualiza", 5, true, {}, {}, u"gn_dlogf"_qs, 6, {u"1/GN_DLOGF=6"_qs}},
        {"tabla en minusculas crea en mayusculas", {}, false, {}, {}, u"gn_dlogf"_qs, 1, {u"1/GN_DLOGF=1"_qs}},
        {"contador nulo", {}, true, {4}, {}, u"GN_DLOGF"_qs, 5, {u"1/GN_DLOGF=5"_qs}},
        {"otra empresa no cuenta", {}, false, {}, {50}, u"GN_DLOGF"_qs, 1, {u"1/GN_DLOGF=1"_qs}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        Db().ExecSQL(u"DELETE FROM GN_CORMT"_qs);
        Db().ExecSQL(u"DELETE FROM GN_DLOGF"_qs);
        if (c.hayContador)
            Contador(1, u"GN_DLOGF"_qs, c.contador);
        for (qint32 n : c.filasEmpresa1)
            Bandera(1, n);
        for (qint32 n : c.filasEmpresa2)
            Bandera(2, n);
        EXPECT_EQ(Lib().GenerarRMT(Pedido(1, c.tabla)), c.esperado);
        EXPECT_EQ(Contadores(), c.contadores);
    }
    // GenerarRMT must end its own transaction; one left open could go on holding the counter row.
    EXPECT_FALSE(Lib().DBGnLibre.InTransaction());
}

TEST_P(Banderas, GenerarRMTRechazaNombresQueNoSonIdentificadores)
{
    struct Caso
    {
        const char *nombre;
        Variant pedido;
        QString mensaje;
    };
    // Table and column names cannot be bound as parameters, so they go into the SQL text and must
    // be plain identifiers: unaccented letters, digits and underscores, no digit first, at most 30
    // characters. Each case gives the word its message must contain. Company 40000 exceeds the
    // 32767 of a smallint.
    const std::vector<Caso> casos = {
        {"sentencia en la tabla", Pedido(1, u"GN_DLOGF; DROP TABLE GN_CORMT"_qs), u"tabla"_qs},
        {"blanco en la tabla", Pedido(1, u"GN DLOGF"_qs), u"tabla"_qs},
        {"empieza por digito", Pedido(1, u"1GN"_qs), u"tabla"_qs},
        {"vacia", Pedido(1, QString()), u"tabla"_qs},
        {"demasiado larga", Pedido(1, QString(31, u'A')), u"tabla"_qs},
        {"con tilde", Pedido(1, u"GN_AÑO"_qs), u"tabla"_qs},
        {"comillas", Pedido(1, u"\"GN_DLOGF\""_qs), u"tabla"_qs},
        {"columna con parentesis", Pedido(1, u"GN_DLOGF"_qs, u"RMT_FLAG) FROM GN_CORMT --"_qs), u"columna"_qs},
        {"no es arreglo", Variant(u"GN_DLOGF"_qs), u"arreglo"_qs},
        {"faltan elementos", Variant{Variant(qint16(1)), Variant(u"GN_DLOGF"_qs)}, u"arreglo"_qs},
        {"empresa fuera de rango", Variant{Variant(qint32(40000)), Variant(u"GN_DLOGF"_qs), Variant(u"RMT_FLAG"_qs)},
         u"empresa"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        try {
            Lib().GenerarRMT(c.pedido);
            ADD_FAILURE() << "se esperaba un error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().startsWith(u"GenerarRMT: "_qs)) << e.what();
            EXPECT_TRUE(e.message().contains(c.mensaje)) << e.what();
        }
    }
    EXPECT_TRUE(Contadores().isEmpty());
    // Thirty plain characters pass the check: the database itself answers that there is no such table.
    try {
        // The longest name allowed, and a column with a digit after its first character. An
        // exception other than EDatabaseError escapes the catch and fails the test.
        Lib().GenerarRMT(Pedido(1, QString(30, u'_'), u"_1"_qs));
        ADD_FAILURE() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_FALSE(e.message().contains(u"no es válido"_qs)) << e.what();
    }
    EXPECT_FALSE(Lib().DBGnLibre.InTransaction());
}

// Four threads ask for 25 numbers each for the same company and start without a counter row, so
// creating the row is contended as well. No flag rows are inserted, so the counter alone keeps the
// numbers apart. Once sorted they must be exactly 1 to 100: a repeat or a gap breaks the equality.
TEST_P(Banderas, GenerarRMTConcurrenteNuncaRepite)
{
    constexpr int Hilos = 4;
    constexpr int Pedidos = 25;
    std::mutex guarda;
    std::vector<qint32> numeros;
    QStringList errores;
    std::vector<std::thread> hilos;
    for (int h = 0; h < Hilos; ++h)
        hilos.emplace_back([&] {
            // An exception leaving a thread function would end the whole program, so it is turned
            // into text and checked after the join.
            try {
                // Each thread has its own module and connection, and the mutex guards only the
                // results, so the calls to GenerarRMT really meet in the database.
                TDtmGnLibre lib;
                ConectarLibre(lib);
                for (int i = 0; i < Pedidos; ++i) {
                    const qint32 n = lib.GenerarRMT(Pedido(3, u"gn_dlogf"_qs));
                    const std::lock_guard<std::mutex> l(guarda);
                    numeros.push_back(n);
                }
            } catch (const std::exception &e) {
                const std::lock_guard<std::mutex> l(guarda);
                errores << QString::fromUtf8(e.what());
            }
        });
    for (std::thread &t : hilos)
        t.join();
    EXPECT_TRUE(errores.isEmpty()) << errores.join(u" | "_qs).toStdString();
    std::sort(numeros.begin(), numeros.end());
    std::vector<qint32> esperados(Hilos * Pedidos);
    for (int i = 0; i < Hilos * Pedidos; ++i)
        esperados[size_t(i)] = i + 1;
    EXPECT_EQ(numeros, esperados);
    EXPECT_EQ(Contadores(), QStringList{QStringLiteral("3/GN_DLOGF=%1").arg(Hilos * Pedidos)});
}

class BanderasArchivo : public Banderas
{
protected:
    void SetUp() override
    {
        Banderas::SetUp();
        // A skip in the base SetUp only returns from that function; without this check the log
        // would start against a fixture that is not ready.
        if (IsSkipped())
            return;
        Programa(u"QNMPNCOR"_qs);
        Lib().InicLog(u"QNMPNCOR"_qs, 1, 40, Db(), u"ADMIN"_qs, EncodeDate(2024, 1, 1), QString(), 0);
        Ruta = Carpeta.filePath(u"banderas/sub/QNmPncor.flg"_qs);
    }

    QString Contenido()
    {
        QFile f(Ruta);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // InicBanderas must run first because Rewrite does not create folders. gBoBanderasAbierto is
    // set by hand since CerrarBanderas goes by it, not by the file, to decide whether there is
    // something to close.
    void Abrir()
    {
        Lib().gTxArcBand.AssignFile(Ruta);
        Lib().gTxArcBand.Rewrite();
        Lib().gBoBanderasAbierto = true;
    }

    QTemporaryDir Carpeta;
    QString Ruta;
};

CNM_INSTANCIAR_POR_MOTOR(BanderasArchivo);

TEST_P(BanderasArchivo, CicloDeBanderas)
{
    Lib().InicBanderas(Ruta, Db(), u"OTRO"_qs, EncodeDate(2024, 3, 15));
    EXPECT_TRUE(QFileInfo(QFileInfo(Ruta).absolutePath()).isDir());
    EXPECT_FALSE(QFileInfo::exists(Ruta)) << "the file is not created";
    EXPECT_EQ(Lib().gStCodUsua, u"ADMIN"_qs) << "a user already set stays";
    EXPECT_EQ(Lib().gStCodProg, u"QNMPNCOR"_qs);
    EXPECT_DOUBLE_EQ(Lib().gDtFecProc, EncodeDate(2024, 3, 15));
    EXPECT_EQ(Lib().gDataIB, Pedido(1));
    ASSERT_TRUE(Lib().gQrTemporalB);
    EXPECT_EQ(Lib().gQrTemporalB->Database(), &Lib().DBGnLibre);

    Abrir();
    Lib().GenerarBandera(u"primera"_qs);
    Lib().GenerarBandera(u"segunda"_qs);
    EXPECT_EQ(Lib().gQrTemporalB->SQL(),
              QStringList{u"INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA,                      COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG,                      FEC_PROC, RMT_FLAG, TXT_FLAG )               VALUES(:PSTACT_USUA, :PDTACT_HORA,                      :PSTACT_ESTA, :PSMCOD_EMPR,                      :PINRMT_LOGP,                                    :PSTCOD_USUA, :PSTCOD_PROG,                      :PDTFEC_PROC, :PINRMT_FLAG,                      :PSTTXT_FLAG ) "_qs});
    Lib().CerrarBanderas(0, 0);
    EXPECT_FALSE(Lib().gTxArcBand.Abierto());
    EXPECT_FALSE(Lib().gBoBanderasAbierto);
    EXPECT_FALSE(Lib().gQrTemporalB);
    EXPECT_EQ(Contenido(), u"primera\nsegunda\n"_qs);

    const auto filas = Filas(u"SELECT ACT_USUA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_FLAG, "
                             "TXT_FLAG FROM GN_DLOGF ORDER BY RMT_FLAG"_qs);
    ASSERT_EQ(filas.size(), 2);
    EXPECT_EQ(VarToStr(filas[0][0]), u"ADMIN"_qs);
    EXPECT_EQ(Trim(VarToStr(filas[0][1])), u"A"_qs);
    EXPECT_EQ(filas[0][2].toInteger(), 1);
    // The log number given to InicLog in SetUp, which ties the flag to its log.
    EXPECT_EQ(filas[0][3].toInteger(), 40);
    EXPECT_EQ(Trim(VarToStr(filas[0][4])), u"ADMIN"_qs);
    EXPECT_EQ(Trim(VarToStr(filas[0][5])), u"QNMPNCOR"_qs);
    EXPECT_DOUBLE_EQ(filas[0][6].toDate(), EncodeDate(2024, 3, 15));
    EXPECT_EQ(filas[0][7].toInteger(), 1);
    EXPECT_EQ(VarToStr(filas[0][8]), u"primera"_qs);
    EXPECT_EQ(filas[1][7].toInteger(), 2);
    EXPECT_EQ(Contadores(), QStringList{u"1/GN_DLOGF=2"_qs});

    EXPECT_THROW(Lib().GenerarBandera(u"tarde"_qs), Exception) << "after CerrarBanderas";
    EXPECT_EQ(Contenido(), u"primera\nsegunda\n"_qs);
    EXPECT_NO_THROW(Lib().CerrarBanderas(0, 0)) << "closing twice with the flag clear";
}

TEST_P(BanderasArchivo, LosValoresPresentesSeQuedanAunqueSeanBlancos)
{
    TDtmGnLibre lib;
    ConectarLibre(lib);
    // Two blanks are not an empty string, so they count as a user already set and NUEVO is
    // ignored.
    lib.gStCodUsua = u"  "_qs;
    lib.InicBanderas(Ruta, Db(), u"NUEVO"_qs, 0);
    EXPECT_EQ(lib.gStCodUsua, u"  "_qs);
    EXPECT_EQ(lib.gStCodProg, u"test_library"_qs) << "an empty program takes the executable's name";
    EXPECT_EQ(lib.QryGnProgr.Database(), &Db());
    EXPECT_NE(lib.QryInsGnDlogeCache.Database(), &Db()) << "the cache query is not moved";
}

TEST_P(BanderasArchivo, ArchivoSinAbrirFallaAntesDeLaBase)
{
    Lib().InicBanderas(Ruta, Db(), u"ADMIN"_qs, 0);
    // No name has been assigned to the file, so the write throws. Since the line is written before
    // a number is requested, neither a row nor a counter appears.
    EXPECT_THROW(Lib().GenerarBandera(u"x"_qs), EInOutError);
    EXPECT_EQ(Contar(u"GN_DLOGF"_qs), 0);
    EXPECT_TRUE(Contadores().isEmpty()) << "no number is taken";

    // A flag that says open while the file is not: the close fails and nothing is cleared.
    Lib().gBoBanderasAbierto = true;
    // The file is closed before the clean-up, so the exception leaves both the flag and the query
    // as they were.
    EXPECT_THROW(Lib().CerrarBanderas(0, 0), EInOutError);
    EXPECT_TRUE(Lib().gBoBanderasAbierto);
    EXPECT_TRUE(Lib().gQrTemporalB);
}

TEST_P(BanderasArchivo, SinBaseLaLineaQuedaEnElArchivo)
{
    SConnectionSettings inalcanzable;
    inalcanzable.DriverName = u"SQLITE"_qs;
    // SQLite can create a missing file but not its missing folders, so connecting fails.
    inalcanzable.Database = Carpeta.filePath(u"no/existe/base.db"_qs);
    Lib().DBGnLibre.Close();
    Lib().DBGnLibre.SetSettings(inalcanzable);
    Lib().DBGnLibre.AfterConnect = nullptr;
    Lib().InicBanderas(Ruta, Db(), u"ADMIN"_qs, 0);
    Abrir();
    // The line reaches the file first and the database error comes afterwards, which is why the
    // text survives and closing still works.
    EXPECT_THROW(Lib().GenerarBandera(u"sin base"_qs), EDatabaseError);
    Lib().CerrarBanderas(0, 0);
    EXPECT_EQ(Contenido(), u"sin base\n"_qs);
    EXPECT_EQ(Contar(u"GN_DLOGF"_qs), 0);
}

struct CasoBloqueo
{
    const char *motor;
    const char *lectura;
};

// Each engine's own way of holding the counter row until the transaction ends.
TEST(ContadorDeTabla, LaLecturaBloqueaLaFilaSegunElMotor)
{
    // PG and ora lock with FOR UPDATE at the end of the query, while MSSQL takes a hint between
    // the table and WHERE: UPDLOCK stops a second reader with the same intent and HOLDLOCK keeps
    // the lock until the transaction ends. SQLITE gets the bare query. All the texts compare names
    // through UPPER, which is what lets gn_dlogf find the GN_DLOGF row.
    const CasoBloqueo casos[] = {
        {"SQLITE", " SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "},
        {"", " SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "},
        {"PG", " SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "
               " FOR UPDATE "},
        {"ora", " SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "
                " FOR UPDATE "},
        {"MSSQL", " SELECT RMT_MAXI  FROM GN_CORMT  WITH (UPDLOCK, HOLDLOCK) WHERE (COD_EMPR = :P_COD_EMPR) AND  "
                  "(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "},
    };
    for (const CasoBloqueo &c : casos) {
        SCOPED_TRACE(c.motor);
        EXPECT_EQ(TGnBanderas::SentenciaContador(QString::fromUtf8(c.motor)), QString::fromUtf8(c.lectura));
    }
}

} // namespace
