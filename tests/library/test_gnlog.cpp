/*
 * Checks an error log at three levels: an in-memory list, the static helpers that clean text and
 * build SQL, and the GN_DLOGE table. The first tests need no engine; those on GnLogBase run
 * against real tables, once for each engine parameter. InicLog has to come first, because it
 * empties the list, clears gBoIndErro and fixes the session values that later writes carry. In
 * direct mode the messages of one session and thread collect in a single row, while in cached mode
 * each message becomes its own row and waits for a batch of fifty or for AplicarLogCache.
 */
#include "basedelog.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace rtl;
using prueba::PruebaLog;

namespace {

// Walks the dataset from its first record and leaves the cursor at the end. Comparing the result
// with a whole list therefore checks the number and order of entries as well as their text.
QStringList EntradasDe(SClientDataSet &pLista)
{
    QStringList r;
    for (pLista.First(); !pLista.Eof(); pLista.Next())
        r << pLista.FieldByName(u"TXT_ERRO"_qs).AsString();
    return r;
}

// With a code, the entry is the code in bold, a colon, two blanks and the cleaned message; without
// one, it is the cleaned message alone. Both forms trim the message and end at 1024 characters.
TEST(GnLogMemoria, EntradasDeLosEscritoresCli)
{
    struct Caso
    {
        const char *nombre;
        bool conCodigo;
        // Ignored when conCodigo is false, so those cases leave it empty.
        Variant codigo;
        QString mensaje;
        QString esperado;
    };
    // Longer than the 1024 limit. The cut counts the prefix too: "<b>1:</b>  " takes 11
    // characters, so 1013 of the 1500 remain.
    const QString largo(1500, u'x');
    // Numeric codes, and texts that read as numbers, are rounded to whole numbers: "12,6" with a
    // decimal comma becomes 13 and "007" becomes 7. Other texts stay as given, even the trailing
    // blank of "A-15 ". The "dbo." case shows plain substring removal with no word boundary:
    // "midbo.x" turns into "mix".
    const std::vector<Caso> casos = {
        {"codigo real sin decimales y prefijos fuera", true, Variant(5110.0), u" [Microsoft][ODBC]palabra  "_qs,
         u"<b>5110:</b>  palabra"_qs},
        {"texto numerico pierde ceros", true, Variant(u"007"_qs), u"x"_qs, u"<b>7:</b>  x"_qs},
        {"texto con decimales se redondea", true, Variant(u"12,6"_qs), u"x"_qs, u"<b>13:</b>  x"_qs},
        {"real se redondea", true, Variant(41.5), u"x"_qs, u"<b>42:</b>  x"_qs},
        {"entero", true, Variant(qint32(-3)), u"x"_qs, u"<b>-3:</b>  x"_qs},
        {"texto no numerico queda igual", true, Variant(u"A-15 "_qs), u"x"_qs, u"<b>A-15 :</b>  x"_qs},
        {"nulo da codigo vacio", true, Variant::Null(), u"x"_qs, u"<b>:</b>  x"_qs},
        {"dbo en cualquier caja y dentro de un nombre", true, Variant(u"C"_qs), u"DBO.Tabla midbo.x"_qs,
         u"<b>C:</b>  Tabla mix"_qs},
        {"se corta a 1024", true, Variant(qint32(1)), largo, (u"<b>1:</b>  "_qs + largo).left(1024)},
        {"sin codigo: prefijo y blancos fuera", false, {}, u"  [SQL Server]falló  "_qs, u"falló"_qs},
        {"sin codigo: los blancos interiores quedan", false, {}, u"a [Phys] b"_qs, u"a  b"_qs},
        {"sin codigo: se corta a 1024", false, {}, largo, largo.left(1024)},
    };
    SDatabase sinUso;
    TGnLog log(sinUso);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        // Empties the list for each case; otherwise the second case would find two entries and the
        // comparison with a one-item list would fail.
        log.InicLog();
        if (c.conCodigo)
            log.GrabarLogCli(c.codigo, c.mensaje);
        else
            log.GrabarLogQ2Cli(c.mensaje);
        EXPECT_TRUE(log.gBoIndErro);
        EXPECT_EQ(EntradasDe(log.CdsRptErrores), QStringList{c.esperado});
    }
}

// Unlike the writers, this helper removes the tags but does not trim, so blanks around or between
// them survive.
TEST(GnLogMemoria, LimpiarTextoErrorQuitaCadaPrefijoEnCualquierCaja)
{
    struct Caso
    {
        QString entrada;
        QString esperado;
    };
    // Tags go wherever they stand, not just at the start. The native client is matched by version:
    // 10.0, 11.0 and 12.0 are removed, while 13.0 stays in the text. Removing "[FireDAC]" leaves
    // the blank that preceded it.
    const std::vector<Caso> casos = {
        {u"[phys][odbc][MICROSOFT]x"_qs, u"x"_qs},
        {u"[SQL Server Native Client 10.0]a[SQL Server Native Client 11.0]b[sql server native client 12.0]c"_qs,
         u"abc"_qs},
        {u"[SQL Server]Violación en dbo.GN_DLOGE [FireDAC]"_qs, u"Violación en GN_DLOGE "_qs},
        {u"[SQL Server Native Client 13.0] queda"_qs, u"[SQL Server Native Client 13.0] queda"_qs},
        {u"sin prefijos"_qs, u"sin prefijos"_qs},
        {u"  blancos  "_qs, u"  blancos  "_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.entrada.toStdString());
        EXPECT_EQ(TGnLog::LimpiarTextoError(c.entrada), c.esperado);
    }
}

// Follows the flag and the list through a whole run: a write before the start, a start, two
// writes, a close and a new start.
TEST(GnLogMemoria, InicLogVaciaLaListaYCerrarLogNoTocaNada)
{
    SDatabase sinUso;
    TGnLog log(sinUso);
    // Before any InicLog there is no list: the flag is set all the same.
    EXPECT_THROW(log.GrabarLogCli(Variant(qint32(1)), u"x"_qs), EDatabaseError);
    EXPECT_TRUE(log.gBoIndErro);

    // Creates the list that the failed write lacked and clears the flag that the same write left
    // set.
    log.InicLog();
    EXPECT_FALSE(log.gBoIndErro);
    log.GrabarLogCli(Variant(qint32(1)), u"uno"_qs);
    log.GrabarLogQ2Cli(u"dos"_qs);
    const TDateTime antes = Now();
    // Starts at zero so that the lower bound below fails unless CerrarLog really stores a time.
    TDateTime fin = 0;
    log.CerrarLog(0, fin);
    EXPECT_GE(fin, antes);
    EXPECT_LE(fin, Now());
    EXPECT_TRUE(log.gBoIndErro);
    EXPECT_EQ(EntradasDe(log.CdsRptErrores), (QStringList{u"<b>1:</b>  uno"_qs, u"dos"_qs}));

    // The second start meets a list that already holds two entries, so this checks the emptying
    // and not just the creation.
    log.InicLog();
    EXPECT_FALSE(log.gBoIndErro);
    EXPECT_TRUE(log.CdsRptErrores.IsEmpty());
}

// The driver name selects the SQL by exact, case-sensitive comparison. "mssql" and "Ora" therefore
// get the general forms, just like "PG" and "SQLITE".
TEST(GnLogSentencias, FormasPorNombreExactoDelControlador)
{
    // These five columns pick the row to append to. User and program are compared without trailing
    // blanks and in upper case, so a difference in letter case or padding does not start a new
    // row.
    const QStringList anexarComun = {u" WHERE COD_EMPR = :PSM_COD_EMPR "_qs, u"   AND RMT_LOGP = :PIN_RMT_LOGP "_qs,
                                     u"   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) "_qs,
                                     u"   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) "_qs,
                                     u"   AND RMT_THRD = :PIN_RMT_THRD "_qs};
    // Only this form casts the stored text to NVARCHAR(MAX) and joins with +; the other drivers
    // join with ||. Both put a carriage return and a line feed between the old text and the new.
    const QStringList anexarMssql =
        QStringList{u" UPDATE GN_DLOGE SET "_qs,
                    u" TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO "_qs} +
        anexarComun;
    const QStringList anexarConcatenando =
        QStringList{u" UPDATE GN_DLOGE SET "_qs, u" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO "_qs} +
        anexarComun;
    const QStringList insertar = {
        u" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, "_qs,
        u"                       COD_EMPR, RMT_LOGP, COD_USUA, "_qs,
        u"                       COD_PROG, FEC_PROC, "_qs,
        u"                       RMT_THRD, TXT_ERRO  "_qs,
        u") "_qs,
        u" VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, "_qs,
        u"         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, "_qs,
        u"         :PST_COD_PROG, :PDT_FEC_PROC, "_qs,
        u"         :PIN_RMT_THRD, :PST_TXT_ERRO  "_qs,
        u") "_qs,
    };
    QStringList insertarOracle = insertar;
    // Oracle alone names RMT_ERRO and passes its value. The order of the two insertions matters:
    // the first moves the closing parenthesis of VALUES from index 9 to 10, so the second lands
    // just before it.
    insertarOracle.insert(4, u", RMT_ERRO "_qs);
    insertarOracle.insert(10, u", :PIN_RMT_ERRO "_qs);

    struct Caso
    {
        QString driver;
        QStringList anexar;
        QStringList insertar;
    };
    const std::vector<Caso> casos = {
        {u"MSSQL"_qs, anexarMssql, insertar},        {u"ORA"_qs, anexarConcatenando, insertarOracle},
        {u"mssql"_qs, anexarConcatenando, insertar}, {u"Ora"_qs, anexarConcatenando, insertar},
        {u"PG"_qs, anexarConcatenando, insertar},    {u"SQLITE"_qs, anexarConcatenando, insertar},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.driver.toStdString());
        EXPECT_EQ(TGnLog::SentenciaAnexar(c.driver), c.anexar);
        EXPECT_EQ(TGnLog::SentenciaInsertar(c.driver), c.insertar);
    }
}

// Every ".exe" is removed in any letter case and at any position: "a.Exe.exe" becomes "a", and
// "prog.exe.bak" becomes "prog.bak".
TEST(GnLogPrograma, NombreDelEjecutableSinExe)
{
    struct Caso
    {
        QString entrada;
        QString esperado;
    };
    const std::vector<Caso> casos = {
        {u"QNmPncor.exe"_qs, u"QNmPncor"_qs},
        {u"QNMPNCOR.EXE"_qs, u"QNMPNCOR"_qs},
        {u"a.Exe.exe"_qs, u"a"_qs},
        {u"prog.exe.bak"_qs, u"prog.bak"_qs},
        {u"sinextension"_qs, u"sinextension"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.entrada.toStdString());
        EXPECT_EQ(TGnLog::QuitarExe(c.entrada), c.esperado);
    }
    prueba::AsegurarAplicacion();
    EXPECT_EQ(TGnLog::NombreEjecutable(), u"test_library"_qs);
}

// A title goes to the text file unchanged, tags included, followed by one blank and a line feed.
// It needs an open file and, unlike the error writers, leaves gBoIndErro alone.
TEST(GnLogTitulo, EscribeLineaConUnBlancoYSoloEnArchivoAbierto)
{
    SDatabase sinUso;
    TGnLog log(sinUso);
    EXPECT_THROW(log.GrabarTitulo(u"antes"_qs), EInOutError);
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(u"errores.err"_qs);
    log.gTxArcErro.AssignFile(ruta);
    // Opens the assigned file for writing; the call above failed because this had not happened
    // yet.
    log.gTxArcErro.Rewrite();
    log.gBoIndErro = false;
    log.GrabarTitulo(u"Título [ODBC]"_qs);
    // A null string still produces a line, holding just the blank.
    log.GrabarTitulo(QString());
    // Closed before the reading below so that everything written is on disk, and so that the next
    // GrabarTitulo meets a closed file.
    log.gTxArcErro.CloseFile();
    EXPECT_FALSE(log.gBoIndErro);
    EXPECT_THROW(log.GrabarTitulo(u"después"_qs), EInOutError);
    QFile f(ruta);
    // Opened without text mode, so no line ending is translated and the comparison sees the exact
    // bytes.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), u"Título [ODBC] \n \n"_qs);
}

// Fixture for the tests that write to real tables. It adds a reader for the direct mode, where one
// session is expected to own exactly one row.
class GnLogBase : public PruebaLog
{
protected:
    // Any row count other than one is recorded as a failure and gives an empty string. ADD_FAILURE
    // is used because the fatal assertions need a function that returns void.
    QString TextoUnico()
    {
        const auto filas = Filas(u"SELECT TXT_ERRO FROM GN_DLOGE"_qs);
        if (filas.size() != 1) {
            ADD_FAILURE() << "filas en GN_DLOGE: " << filas.size();
            return {};
        }
        return VarToStr(filas[0][0]);
    }
};

CNM_INSTANCIAR_POR_MOTOR(GnLogBase);

// The first message inserts the row and later ones append to it. The code part comes from
// GrabarLog; GrabarLogQ2 adds only the cleaned text.
TEST_P(GnLogBase, DirectoDosMensajesEnUnaFilaSeparadosPorCrLf)
{
    Programa(u"QNmPnCor"_qs);
    // False selects direct writing, where each message reaches the table at once; true selects the
    // cache.
    IniciarSesion(false);
    EXPECT_EQ(Lib().gStCodProg, u"QNmPnCor"_qs) << "the code takes the master's letter case";
    const QString primero(1500, u'a');
    const QString segundo(1500, u'b');
    Lib().GrabarLog(Variant(qint32(10)), primero);
    Lib().GrabarLog(Variant(u"E-2"_qs), segundo);
    EXPECT_TRUE(Lib().gBoIndErro);
    // Only the inserted message is cut: its 12-character prefix leaves room for 1012 of the 1500
    // letters. The appended one goes in whole, so the text is 1024 + 2 + 13 + 1500 = 2539
    // characters long.
    const QString esperado = (u"<b>10:</b>  "_qs + primero).left(1024) + u"\r\n<b>E-2:</b>  "_qs + segundo;
    EXPECT_EQ(TextoUnico(), esperado);

    Lib().GrabarLogQ2(u"[ODBC]tercero"_qs);
    EXPECT_EQ(TextoUnico(), esperado + u"\r\ntercero"_qs);

    // The session values must arrive in their own columns. Trim makes the checks on state, user
    // and program indifferent to padding.
    const auto filas = Filas(u"SELECT ACT_USUA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, RMT_THRD, FEC_PROC, "
                             "RMT_ERRO FROM GN_DLOGE"_qs);
    ASSERT_EQ(filas.size(), 1);
    EXPECT_EQ(VarToStr(filas[0][0]), u"ADMIN"_qs);
    EXPECT_EQ(Trim(VarToStr(filas[0][1])), u"A"_qs);
    EXPECT_EQ(filas[0][2].toInteger(), 1);
    EXPECT_EQ(filas[0][3].toInteger(), 77);
    EXPECT_EQ(Trim(VarToStr(filas[0][4])), u"ADMIN"_qs);
    EXPECT_EQ(Trim(VarToStr(filas[0][5])), u"QNmPnCor"_qs);
    EXPECT_EQ(filas[0][6].toInteger(), 3);
    EXPECT_DOUBLE_EQ(filas[0][7].toDate(), EncodeDate(2024, 1, 31));
    EXPECT_FALSE(filas[0][8].isClear()) << "the database numbers RMT_ERRO";
}

// Session and thread are both part of the row's key. The writes go to (77, 3), (77, 4) and twice
// to (78, 4), which makes three rows, the last one holding two messages.
TEST_P(GnLogBase, DirectoOtroHiloUOtraSesionTieneSuPropiaFila)
{
    Programa(u"QNMPNCOR"_qs);
    IniciarSesion(false);
    Lib().GrabarLogQ2(u"uno"_qs);
    Lib().InicLog(u"qnmpncor"_qs, 1, 77, Db(), u"ADMIN"_qs, 0, QString(), 4);
    Lib().GrabarLogQ2(u"dos"_qs);
    Lib().InicLog(u"qnmpncor"_qs, 1, 78, Db(), u"ADMIN"_qs, 0, QString(), 4);
    Lib().GrabarLogQ2(u"tres"_qs);
    Lib().GrabarLogQ2(u"cuatro"_qs);
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 3);
    const auto filas = Filas(u"SELECT TXT_ERRO FROM GN_DLOGE WHERE RMT_LOGP = 78"_qs);
    ASSERT_EQ(filas.size(), 1);
    EXPECT_EQ(VarToStr(filas[0][0]), u"tres\r\ncuatro"_qs);
}

// With the table gone no write can succeed. Both writers must report it as EDatabaseError, and
// GrabarLog also puts its own name before the message.
TEST_P(GnLogBase, DirectoLosErroresLlevanElContexto)
{
    Programa(u"QNMPNCOR"_qs);
    IniciarSesion(false);
    Db().ExecSQL(u"DROP TABLE GN_DLOGE"_qs);
    // Cleared here so that the true value checked afterwards can only come from the failed
    // GrabarLog.
    Lib().gBoIndErro = false;
    // Caught by hand because the message text is checked too, not just the type.
    try {
        Lib().GrabarLog(Variant(qint32(1)), u"x"_qs);
        FAIL() << "se esperaba un error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().startsWith(u"Error GrabarLog: "_qs)) << e.what();
    }
    EXPECT_TRUE(Lib().gBoIndErro) << "set before the write";
    EXPECT_THROW(Lib().GrabarLogQ2(u"x"_qs), EDatabaseError);
}

// The starting values decide which arguments win: a user already set is kept, and a blank one is
// replaced. The program is looked up without regard to case and stored as the master spells it, or
// left empty when not found.
TEST_P(GnLogBase, InicLogConParametros)
{
    Programa(u"QNmPnCor"_qs);
    struct Caso
    {
        const char *nombre;
        QString usuarioPrevio;
        QString programa;
        QString usuarioEsperado;
        QString programaEsperado;
    };
    const std::vector<Caso> casos = {
        {"usuario ya fijado se queda", u"PREVIO"_qs, u"QNMPNCOR"_qs, u"PREVIO"_qs, u"QNmPnCor"_qs},
        {"usuario en blanco se reemplaza", u"   "_qs, u"qnmpncor"_qs, u"ADMIN"_qs, u"QNmPnCor"_qs},
        {"programa que no esta en el maestro queda vacio", QString(), u"OTRO"_qs, u"ADMIN"_qs, QString()},
        {"sin programa se busca el ejecutable, que no esta", QString(), QString(), u"ADMIN"_qs, QString()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new library for each case keeps the user and program of one case from reaching the
        // next.
        TDtmGnLibre lib;
        lib.gStCodUsua = c.usuarioPrevio;
        // Set beforehand so that the reset done by InicLog can be seen.
        lib.gBoIndErro = true;
        lib.InicLog(c.programa, 5, 9, Db(), u"ADMIN"_qs, EncodeDate(2024, 2, 1), u"no se usa"_qs, 2);
        EXPECT_EQ(lib.gStCodUsua, c.usuarioEsperado);
        EXPECT_EQ(lib.gStCodProg, c.programaEsperado);
        EXPECT_EQ(lib.gSmCodigoEmpresa, 5);
        EXPECT_EQ(lib.gInRmtLogP, 9);
        EXPECT_EQ(lib.gInRmtThrd, 2);
        EXPECT_DOUBLE_EQ(lib.gDtFecProc, EncodeDate(2024, 2, 1));
        EXPECT_FALSE(lib.gBoIndErro);
        // The lookup query must not stay open after the start, whether or not the program was
        // found.
        EXPECT_FALSE(lib.QryGnProgr.Active());
        // The update, the cached insert and the temporary query must all use the database passed
        // in.
        EXPECT_EQ(lib.QryUpdGnDloge.Database(), &Db());
        EXPECT_EQ(lib.QryInsGnDlogeCache.Database(), &Db());
        EXPECT_EQ(lib.QryTemporal.Database(), &Db());
    }
}

// A failed program lookup leaves InicLog as an exception, and the lookup query must still end up
// closed.
TEST_P(GnLogBase, InicLogErrorDelMaestroPasaYLaConsultaQuedaCerrada)
{
    Db().ExecSQL(u"DROP TABLE GN_PROGR"_qs);
    EXPECT_THROW(IniciarSesion(false), EDatabaseError);
    EXPECT_FALSE(Lib().QryGnProgr.Active());
}

// The list is filled through the start without arguments and then emptied by the full one, so both
// starts act on the same list.
TEST_P(GnLogBase, InicLogVaciaLaListaDeUnaCorridaAnterior)
{
    Programa(u"QNMPNCOR"_qs);
    Lib().InicLog();
    Lib().GrabarLogCli(Variant(qint32(1)), u"x"_qs);
    TDateTime fin = 0;
    Lib().CerrarLog(0, fin);
    EXPECT_TRUE(Lib().gBoIndErro);
    IniciarSesion(false);
    EXPECT_FALSE(Lib().gBoIndErro);
    EXPECT_TRUE(Lib().CdsRptErrores.IsEmpty());
}

// In cached mode nothing reaches the table until fifty messages are pending or AplicarLogCache is
// called. Each message keeps its own row, even within one session and thread.
TEST_P(GnLogBase, CacheEnviaDeACincuentaYAlAplicar)
{
    Programa(u"QNMPNCOR"_qs);
    IniciarSesion(true);
    const QString largo(1500, u'z');
    for (int i = 1; i <= 49; ++i)
        Lib().GrabarLog(Variant(qint32(i)), i == 1 ? largo : u"m"_qs);
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 0);
    EXPECT_EQ(Lib().PendientesLogCache(), 49);
    // The fiftieth message triggers the send: all fifty rows appear and the pending count returns
    // to zero.
    Lib().GrabarLogQ2(largo);
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 50);
    EXPECT_EQ(Lib().PendientesLogCache(), 0);
    for (int i = 0; i < 3; ++i)
        Lib().GrabarLog(Variant(qint32(100 + i)), u"después"_qs);
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 50);
    // A batch below fifty waits for this call, so a run that ends with 3 pending needs it to store
    // them.
    Lib().AplicarLogCache();
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 53);
    EXPECT_EQ(Lib().PendientesLogCache(), 0);
    Lib().AplicarLogCache();
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 53) << "nothing is sent twice";

    // 53 different numbers for 53 rows mean that RMT_ERRO never repeats across the two sends;
    // ordering by it gives back the order of writing, which the indexes below rely on.
    const auto numeros = Filas(u"SELECT COUNT(DISTINCT RMT_ERRO) FROM GN_DLOGE"_qs);
    EXPECT_EQ(numeros[0][0].toInteger(), 53);
    const auto textos = Filas(u"SELECT TXT_ERRO FROM GN_DLOGE WHERE RMT_THRD = 3 AND RMT_LOGP = 77 "
                              "ORDER BY RMT_ERRO"_qs);
    ASSERT_EQ(textos.size(), 53);
    EXPECT_EQ(VarToStr(textos[0][0]), (u"<b>1:</b>  "_qs + largo).left(1024));
    EXPECT_EQ(VarToStr(textos[49][0]), largo) << "GrabarLogQ2 is not cut";
    EXPECT_EQ(VarToStr(textos[52][0]), u"<b>102:</b>  después"_qs);
}

// One refused row must not stop the others or raise an error. It stays pending, its message can be
// read from LastUpdateError, and later sends try it again.
TEST_P(GnLogBase, CacheFilaRechazadaQuedaPendienteYLasDemasSeEnvian)
{
    // PostgreSQL needs a separate function for the trigger; the other branch puts the condition
    // and the RAISE in the trigger itself.
    if (Base().EsPg()) {
        Db().ExecSQL(u"CREATE FUNCTION rechazar() RETURNS trigger AS $$ BEGIN IF NEW.TXT_ERRO LIKE '%RECHAZAR%' THEN "
                     "RAISE EXCEPTION 'fila rechazada'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"_qs);
        Db().ExecSQL(u"CREATE TRIGGER rechazo BEFORE INSERT ON GN_DLOGE FOR EACH ROW EXECUTE FUNCTION rechazar()"_qs);
    } else {
        Db().ExecSQL(u"CREATE TRIGGER rechazo BEFORE INSERT ON GN_DLOGE WHEN NEW.TXT_ERRO LIKE '%RECHAZAR%' "
                     "BEGIN SELECT RAISE(ABORT, 'fila rechazada'); END"_qs);
    }
    Programa(u"QNMPNCOR"_qs);
    IniciarSesion(true);
    Lib().GrabarLogQ2(u"uno"_qs);
    Lib().GrabarLogQ2(u"RECHAZAR"_qs);
    Lib().GrabarLogQ2(u"tres"_qs);
    EXPECT_NO_THROW(Lib().AplicarLogCache());
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 2);
    EXPECT_EQ(Lib().PendientesLogCache(), 1);
    EXPECT_TRUE(Lib().QryInsGnDlogeCache.LastUpdateError().contains(u"fila rechazada"_qs))
        << Lib().QryInsGnDlogeCache.LastUpdateError().toStdString();

    // The batch of fifty still goes out while the refused row waits.
    for (int i = 0; i < 49; ++i)
        Lib().GrabarLogQ2(u"lote"_qs);
    // The refused row counts towards the fifty: 1 + 49 reaches the limit. The 49 new rows go in,
    // giving 2 + 49 = 51, and the refused one stays behind.
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 51);
    EXPECT_EQ(Lib().PendientesLogCache(), 1);

    // PostgreSQL requires the table name when dropping a trigger, while the other engine's syntax
    // has no such part.
    Db().ExecSQL(u"DROP TRIGGER rechazo"_qs + (Base().EsPg() ? u" ON GN_DLOGE"_qs : QString()));
    Lib().AplicarLogCache();
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 52);
    EXPECT_EQ(Lib().PendientesLogCache(), 0);
    // The row was tried three times but must be stored just once.
    EXPECT_EQ(Filas(u"SELECT COUNT(*) FROM GN_DLOGE WHERE TXT_ERRO = 'RECHAZAR'"_qs)[0][0].toInteger(), 1);
}

// The mode belongs to the latest start, so one library can change from cached to direct writing.
TEST_P(GnLogBase, CacheYDirectoSeAlternanSegunElInicio)
{
    Programa(u"QNMPNCOR"_qs);
    IniciarSesion(true);
    Lib().GrabarLogQ2(u"en caché"_qs);
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 0);
    // Sent before the change of mode, so that the direct write finds a row of its session to
    // append to.
    Lib().AplicarLogCache();
    IniciarSesion(false);
    Lib().GrabarLogQ2(u"directo"_qs);
    EXPECT_EQ(Contar(u"GN_DLOGE"_qs), 1) << "appended to the row of the same session";
    EXPECT_EQ(TextoUnico(), u"en caché\r\ndirecto"_qs);
}

} // namespace
