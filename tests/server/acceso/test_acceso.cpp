/*
 * Checks sign-in, lockout, throttling, sessions, company grants and password storage of TAcceso
 * against real database engines. Nearly every test starts from a fresh schema with one user, acts
 * through TAcceso, and then looks at both the answer and the stored rows with direct SQL. A test
 * that needs other limits builds a new TAcceso over the same rows, so counts and sessions survive
 * the swap. Time is simulated by moving stored dates back; only the throttling tests measure a
 * real clock. The last test stands apart: it prepares its own PostgreSQL database and searches the
 * server's log for secrets.
 */
#include "accesodeprueba.h"

#include "db/bdpostgres.h"
#include "platform/core/text.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlRecord>
#include <QThread>

#include <gtest/gtest.h>

using prueba::LimitesDePrueba;
using rtl::T;

namespace {

const QString Clave = QStringLiteral("clave-de-ana-1");
// The port is part of the origin as given; failures are expected to be stored under the address
// alone, here ipv4:10.0.0.7.
const QString Origen = QStringLiteral("ipv4:10.0.0.7:50001");

// Each test begins with user ana granted companies 1 and 2. The base fixture also inserts company
// 3, which stays free for tests that grant one.
class Acceso : public prueba::PruebaDeAcceso
{
protected:
    void SetUp() override
    {
        PruebaDeAcceso::SetUp();
        // A skip in the base SetUp returns before it creates acceso, so going on would dereference
        // a null pointer.
        if (IsSkipped())
            return;
        acceso->CrearUsuario(QStringLiteral("ana"), Clave, {1, 2});
    }

    /// The refusal's message; empty when the sign-in was let through.
    QString Negado(const QString &pStUsuario, const QString &pStClave, const QString &pStOrigen = Origen)
    {
        // Only EAccesoNegado counts as a refusal; another exception escapes and fails the test. A
        // call that gets through is a real sign-in: it opens a session and resets the user's
        // failure count.
        try {
            acceso->Ingresar(pStUsuario, pStClave, pStOrigen);
        } catch (const EAccesoNegado &e) {
            return e.message();
        }
        return {};
    }

    qint64 FallosDe(const QString &pStUsuario)
    {
        // User codes are stored in upper case, so callers pass ANA. A code with no row fails the
        // expectation inside Entero instead of reading as zero.
        return Entero(T("SELECT NUM_FALL FROM GN_USUAR WHERE COD_USUA = '%1'").arg(pStUsuario));
    }
};

TEST_P(Acceso, LaClaveCorrectaDaUnTokenConElUsuarioSusEmpresasYSuVencimiento)
{
    // Taken before the sign-in, so that the lifetime measured from it includes the time the
    // sign-in itself takes.
    const QDateTime antes = QDateTime::currentDateTimeUtc();
    const QString token = acceso->Ingresar(QStringLiteral("ana"), Clave, Origen);
    // A token is 32 bytes in base64url without padding: 256 bits at 6 per character need 43
    // characters, which leaves 2 bits of the last one unused.
    EXPECT_EQ(token.size(), 43);
    EXPECT_FALSE(token.contains(u'=') || token.contains(u'+') || token.contains(u'/'));
    const auto sesion = acceso->Validar(token);
    ASSERT_TRUE(sesion);
    EXPECT_EQ(sesion->Usuario, u"ANA");
    EXPECT_EQ(sesion->Empresas, (QList<qint16>{1, 2}));
    EXPECT_EQ(sesion->Expira.timeSpec(), Qt::UTC);
    // LimitesDePrueba leaves VidaSesion at its default, which these bounds pin to 8 hours: from
    // 28799 to 28860 seconds. The second below absorbs fractions lost in rounding, the minute
    // above a slow machine.
    const qint64 vida = antes.secsTo(sesion->Expira);
    EXPECT_GE(vida, 8 * 3600 - 1);
    EXPECT_LE(vida, 8 * 3600 + 60);
    EXPECT_NE(acceso->Ingresar(QStringLiteral("ANA"), Clave, Origen), token) << "each sign-in has its own token";
}

struct CasoNegado
{
    const char *nombre;
    QString usuario;
    QString clave;
};

// A caller must not learn from the message why it was refused: a wrong password, an unknown or
// malformed name and a disabled user all have to read the same.
TEST_P(Acceso, CadaRechazoDiceLoMismoYNoLlevaLaClave)
{
    // His case below uses the right password, so being disabled is the only reason left to refuse
    // him.
    acceso->CrearUsuario(QStringLiteral("luis"), QStringLiteral("clave-de-luis"), {});
    acceso->Activar(QStringLiteral("luis"), false);
    const CasoNegado casos[] = {
        {"clave errada", QStringLiteral("ana"), QStringLiteral("clave-de-ana-2")},
        {"usuario desconocido", QStringLiteral("pedro"), Clave},
        {"clave vacía", QStringLiteral("ana"), QString()},
        {"clave demasiado larga", QStringLiteral("ana"), Clave + QString(200, u'x')},
        {"nombre inválido", QStringLiteral("ana maría"), Clave},
        {"usuario desactivado", QStringLiteral("luis"), QStringLiteral("clave-de-luis")},
    };
    QString primero;
    for (const CasoNegado &c : casos) {
        SCOPED_TRACE(c.nombre);
        const QString mensaje = Negado(c.usuario, c.clave);
        ASSERT_FALSE(mensaje.isEmpty());
        // Every string contains the empty one, so the case with the empty password would fail this
        // check for no reason.
        if (!c.clave.isEmpty()) {
            EXPECT_FALSE(mensaje.contains(c.clave));
        }
        // The first refusal becomes the reference for the rest; the first case is therefore
        // compared with itself.
        if (primero.isEmpty())
            primero = mensaje;
        EXPECT_EQ(mensaje, primero);
        Rehacer(LimitesDePrueba()); // no lock in between
        // Three of the cases name ana and the lock comes at three failures. Clearing the counts in
        // both tables makes each case be refused for its own reason and not because of a lock.
        Db().ExecSQL(T("UPDATE GN_USUAR SET NUM_FALL = 0, FEC_BLOQ = NULL"));
        Db().ExecSQL(T("DELETE FROM GN_FALLO"));
    }
}

TEST_P(Acceso, ElBloqueoAguantaLaClaveCorrectaYTerminaTrasSuDuracion)
{
    // One failure short of FallosAntesDeBloquear, which is 3 here.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(Negado(QStringLiteral("ana"), QStringLiteral("otra-clave-1")).isEmpty());
    EXPECT_EQ(FallosDe(QStringLiteral("ANA")), 2);
    EXPECT_TRUE(Negado(QStringLiteral("ana"), Clave).isEmpty()) << "two failures do not lock";
    EXPECT_EQ(FallosDe(QStringLiteral("ANA")), 0) << "a success resets the count";

    // These start from the count just reset to 0, so the third one reaches the limit and sets the
    // lock.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Negado(QStringLiteral("ana"), QStringLiteral("otra-clave-1")).isEmpty());
    EXPECT_FALSE(Negado(QStringLiteral("ana"), Clave).isEmpty()) << "locked: the right password is refused";
    EXPECT_FALSE(Negado(QStringLiteral("ana"), Clave, QStringLiteral("ipv4:10.9.9.9:1")).isEmpty())
        << "the lock is the user's, from any address";

    // One second past the 3600 of Bloqueo. The sign-in that follows must succeed and also leave
    // the count at 0.
    Envejecer(3601);
    EXPECT_TRUE(Negado(QStringLiteral("ana"), Clave).isEmpty()) << "the lock ended";
    EXPECT_EQ(FallosDe(QStringLiteral("ANA")), 0);
}

TEST_P(Acceso, LosIntentosSimultaneosSeCuentanAntesDeComprobarLaClave)
{
    // Another server over the same database counts on the same rows.
    auto otra = Base().NuevaConexion();
    // Declared after the connection it works on, so it is destroyed before it.
    TAcceso otro(*otra, LimitesDePrueba(), TAcceso::TCostoClave::MinimoParaPruebas());
    // The failures alternate: two through acceso and one through otro. Counted in each object's
    // memory they would be 2 and 1, both below the limit of 3; only the shared rows add up to a
    // lock, which the fourth call meets with the right password.
    EXPECT_THROW(acceso->Ingresar(QStringLiteral("ana"), QStringLiteral("otra-clave-1"), Origen), EAccesoNegado);
    EXPECT_THROW(otro.Ingresar(QStringLiteral("ana"), QStringLiteral("otra-clave-1"), Origen), EAccesoNegado);
    EXPECT_THROW(acceso->Ingresar(QStringLiteral("ana"), QStringLiteral("otra-clave-1"), Origen), EAccesoNegado);
    EXPECT_THROW(otro.Ingresar(QStringLiteral("ana"), Clave, Origen), EAccesoNegado);
}

TEST_P(Acceso, TrasLosPrimerosFallosCadaRespuestaFallidaSeDemora)
{
    TAcceso::TLimites l = LimitesDePrueba();
    // One failure is free and the second is slowed by 300 ms. The lock limit goes up to 10 so that
    // no lock interferes.
    l.FallosAntesDeFrenar = 1;
    l.FallosAntesDeBloquear = 10;
    l.Freno = std::chrono::milliseconds(300);
    Rehacer(l);
    for (const QString &usuario : {QStringLiteral("ana"), QStringLiteral("nadie")}) {
        SCOPED_TRACE(usuario.toStdString());
        EXPECT_FALSE(Negado(usuario, QStringLiteral("otra-clave-1"), QStringLiteral("ipv4:10.0.0.%1:1").arg(usuario.size()))
                         .isEmpty());
        // Started after the first failure, so only the attempt that must be slowed is measured.
        QElapsedTimer reloj;
        reloj.start();
        EXPECT_FALSE(Negado(usuario, QStringLiteral("otra-clave-1"), QStringLiteral("ipv4:10.0.0.%1:2").arg(usuario.size()))
                         .isEmpty());
        EXPECT_GE(reloj.elapsed(), 300) << "a name that is no user is slowed as a user is";
    }
}

TEST_P(Acceso, UnNombreQueNoEsUsuarioSeBloqueaComoUnUsuario)
{
    for (int i = 0; i < 3; ++i)
        Negado(QStringLiteral("nadie"), QStringLiteral("otra-clave-1"), QStringLiteral("ipv4:10.0.1.%1:5").arg(i));
    // Rows of type U count by name, in upper case, and those of type O by address.
    EXPECT_EQ(Entero(T("SELECT NUM_FALL FROM GN_FALLO WHERE TIP_FALL = 'U' AND COD_FALL = 'NADIE'")), 3);
    EXPECT_EQ(Entero(T("SELECT COUNT(*) FROM GN_FALLO WHERE TIP_FALL = 'U' AND FEC_BLOQ IS NOT NULL")), 1);
}

// Behind a proxy every user comes from one address: many names tried from it slow its
// attempts, and never refuse a user's correct password.
TEST_P(Acceso, UnaDireccionQueProbaraMuchosNombresSeFrenaSinNegarLaClaveCorrecta)
{
    TAcceso::TLimites l = LimitesDePrueba();
    // No name here comes near 100 failures, and FallosAntesDeFrenar is also 100, so the delays
    // seen below come from the address's own limit of 3.
    l.FallosAntesDeBloquear = 100;
    l.FallosDeUnOrigenAntesDeFrenar = 3;
    l.Freno = std::chrono::milliseconds(300);
    Rehacer(l);
    acceso->CrearUsuario(QStringLiteral("beto"), QStringLiteral("clave-de-beto-1"), {1});
    // Each connection of the host comes from another port.
    for (int i = 0; i < 20; ++i)
        Negado(QStringLiteral("user%1").arg(i), QStringLiteral("otra-clave-1"), QStringLiteral("ipv4:10.0.0.7:%1").arg(40000 + i));
    // Ports 40000 to 40019 fall into a single row because the key leaves the port out.
    EXPECT_EQ(Entero(T("SELECT NUM_FALL FROM GN_FALLO WHERE TIP_FALL = 'O' AND COD_FALL = 'ipv4:10.0.0.7'")), 20);
    for (const auto &[usuario, clave] : {std::pair{QStringLiteral("ana"), Clave}, std::pair{QStringLiteral("beto"), QStringLiteral("clave-de-beto-1")}}) {
        SCOPED_TRACE(usuario.toStdString());
        QElapsedTimer reloj;
        reloj.start();
        // The right password is let in but waits as well; the address's failures cost time and
        // never access.
        EXPECT_TRUE(Negado(usuario, clave, QStringLiteral("ipv4:10.0.0.7:41000")).isEmpty());
        EXPECT_GE(reloj.elapsed(), 300) << "the address's attempts are slowed";
    }
    QElapsedTimer reloj;
    reloj.start();
    EXPECT_FALSE(Negado(QStringLiteral("ana"), QStringLiteral("otra-clave-1"), QStringLiteral("ipv4:10.0.0.7:41001")).isEmpty());
    EXPECT_GE(reloj.elapsed(), 300);
    // From another address the same user signs in although she has just failed from the slowed
    // one.
    EXPECT_TRUE(Negado(QStringLiteral("ana"), Clave, QStringLiteral("ipv4:10.0.0.8:41000")).isEmpty());
}

TEST_P(Acceso, UnIngresoCorrectoNoCuentaComoFalloDeSuDireccion)
{
    TAcceso::TLimites l = LimitesDePrueba();
    l.FallosDeUnOrigenAntesDeFrenar = 2;
    Rehacer(l);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Negado(QStringLiteral("ana"), Clave).isEmpty()) << i;
    Negado(QStringLiteral("ana"), QStringLiteral("otra-clave-1"));
    EXPECT_TRUE(Negado(QStringLiteral("ana"), Clave).isEmpty());
}

TEST_P(Acceso, LosFallosViejosSeOlvidanYSusFilasSeBorran)
{
    TAcceso::TLimites l = LimitesDePrueba();
    // Failures older than 600 seconds stop counting; the 601 passed to Envejecer below is just
    // beyond that.
    l.VentanaFallos = std::chrono::seconds(600);
    Rehacer(l);
    // Both names end with 2 failures, one short of a lock. If the old ones still counted, the next
    // failure of ana would be her third and lock her.
    for (int i = 0; i < 2; ++i) {
        Negado(QStringLiteral("ana"), QStringLiteral("otra-clave-1"));
        Negado(QStringLiteral("nadie"), QStringLiteral("otra-clave-1"));
    }
    Envejecer(601);
    Negado(QStringLiteral("ana"), QStringLiteral("otra-clave-1"));
    EXPECT_EQ(FallosDe(QStringLiteral("ANA")), 1) << "the two before fell out of the window";
    EXPECT_TRUE(Negado(QStringLiteral("ana"), Clave).isEmpty()) << "so three failures in all do not lock";
    // Nobody tried this name again, so its row can only have gone during the sign-in attempts of
    // ana.
    EXPECT_EQ(Entero(T("SELECT COUNT(*) FROM GN_FALLO WHERE COD_FALL = 'NADIE'")), 0) << "purged";
}

TEST(OrigenSinPuerto, QuitaElPuertoDeLasDireccionesDeRed)
{
    // The colons inside a bracketed IPv6 address and its zone stay; only what follows the bracket
    // goes. A Unix socket path and a text without a scheme come back as they are, and a long text
    // is cut to 64 characters.
    const std::pair<QString, QString> casos[] = {
        {QStringLiteral("ipv4:10.0.0.7:51234"), QStringLiteral("ipv4:10.0.0.7")},
        {QStringLiteral("ipv6:[::1]:51234"), QStringLiteral("ipv6:[::1]")},
        {QStringLiteral("ipv6:[fe80::1%eth0]:443"), QStringLiteral("ipv6:[fe80::1%eth0]")},
        {QStringLiteral("unix:/run/cnm.sock"), QStringLiteral("unix:/run/cnm.sock")},
        {QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.7")},
        {QString(200, u'a'), QString(64, u'a')},
    };
    for (const auto &[entrada, esperado] : casos)
        EXPECT_EQ(TAcceso::OrigenSinPuerto(entrada), esperado) << entrada.toStdString();
}

TEST_P(Acceso, UnTokenQueNoEsDeUnaSesionVigenteNoValeNada)
{
    const QString token = acceso->Ingresar(QStringLiteral("ana"), Clave, Origen);
    QString forjado = token;
    // Changes the sixth character to one that surely differs while keeping the length and
    // alphabet, so the text is well formed and only the lack of a matching session can refuse it.
    forjado[5] = forjado[5] == u'A' ? u'B' : u'A';
    // Most cases keep the first 42 characters and spoil the last. B is 000001 in base64 and sets
    // one of the two unused bits: a decoder that dropped them would read a token ending in A and
    // its variant ending in B as the same 32 bytes.
    const std::pair<const char *, QString> casos[] = {
        {"vacío", QString()},
        {"corto", token.left(42)},
        {"largo", token + u'A'},
        {"con relleno", token.left(42) + u'='},
        {"base64 común", token.left(42) + u'+'},
        {"fuera de ASCII", token.left(42) + u'ñ'},
        {"bits sobrantes", token.left(42) + u'B'}, // the last character carries 2 unused bits
        {"forjado", forjado},
        {"el hash guardado", QString::fromLatin1(QByteArray(43, 'a'))},
    };
    for (const auto &[nombre, texto] : casos) {
        if (texto == token)
            continue; // "bits sobrantes" may hit the token itself
        EXPECT_FALSE(acceso->Validar(texto)) << nombre;
    }
    // The rejected variants must not have harmed the real session.
    EXPECT_TRUE(acceso->Validar(token));
}

TEST_P(Acceso, SalirCambiarLaClaveYDesactivarTerminanSesiones)
{
    // The second user shows that ending the sessions of ana leaves those of others alone.
    acceso->CrearUsuario(QStringLiteral("luis"), QStringLiteral("clave-de-luis"), {3});
    // Two sessions of one user, so that Salir can be seen to end the one it is given and not its
    // sibling.
    const QString a1 = acceso->Ingresar(QStringLiteral("ana"), Clave, Origen);
    const QString a2 = acceso->Ingresar(QStringLiteral("ana"), Clave, Origen);
    const QString l1 = acceso->Ingresar(QStringLiteral("luis"), QStringLiteral("clave-de-luis"), Origen);

    acceso->Salir(a1);
    EXPECT_FALSE(acceso->Validar(a1));
    EXPECT_TRUE(acceso->Validar(a2));
    acceso->Salir(QStringLiteral("no es un token")); // nothing to end

    acceso->CambiarClave(QStringLiteral("ana"), QStringLiteral("nueva-clave-ana"));
    EXPECT_FALSE(acceso->Validar(a2)) << "a new password ends the user's sessions";
    EXPECT_TRUE(acceso->Validar(l1)) << "and only that user's";
    EXPECT_THROW(acceso->Ingresar(QStringLiteral("ana"), Clave, Origen), EAccesoNegado);
    EXPECT_TRUE(acceso->Validar(acceso->Ingresar(QStringLiteral("ana"), QStringLiteral("nueva-clave-ana"), Origen)));

    acceso->Activar(QStringLiteral("luis"), false);
    EXPECT_FALSE(acceso->Validar(l1));
    acceso->Activar(QStringLiteral("luis"), true);
    EXPECT_FALSE(acceso->Validar(l1)) << "enabling again brings no session back";
}

TEST_P(Acceso, UnaSesionVencidaNoValeYSeBorraEnElSiguienteIngreso)
{
    TAcceso::TLimites l = LimitesDePrueba();
    // With a lifetime of 0 the session expires the moment it is created, so no waiting is needed.
    l.VidaSesion = std::chrono::seconds(0);
    Rehacer(l);
    const QString token = acceso->Ingresar(QStringLiteral("ana"), Clave, Origen);
    EXPECT_FALSE(acceso->Validar(token));
    // Validar refuses the expired session but leaves its row in place.
    EXPECT_EQ(Entero(T("SELECT COUNT(*) FROM GN_SESIO")), 1);
    Rehacer(LimitesDePrueba());
    // One expired row plus the new one would be 2; the count of 1 that follows shows that this
    // sign-in removed the old one.
    const QString vigente = acceso->Ingresar(QStringLiteral("ana"), Clave, Origen);
    EXPECT_EQ(Entero(T("SELECT COUNT(*) FROM GN_SESIO")), 1) << "the expired one was purged";
    EXPECT_TRUE(acceso->Validar(vigente));
}

TEST_P(Acceso, LaOtraConexionValidaLosTokensDeEsta)
{
    const QString token = acceso->Ingresar(QStringLiteral("ana"), Clave, Origen);
    auto otra = Base().NuevaConexion();
    // This object never issued the token, so it can only recognise it through the stored session.
    TAcceso otro(*otra, LimitesDePrueba(), TAcceso::TCostoClave::MinimoParaPruebas());
    const auto sesion = otro.Validar(token);
    ASSERT_TRUE(sesion);
    EXPECT_EQ(sesion->Usuario, u"ANA");
}

/// Every value of every row of the tables, as text and as bytes.
QByteArray Contenido(rtl::SDatabase &pDb, const QStringList &pTablas)
{
    QByteArray todo;
    for (const QString &tabla : pTablas) {
        rtl::TParams p;
        QSqlQuery q = pDb.Execute(T("SELECT * FROM %1").arg(tabla), p);
        while (q.next()) {
            // Each value is added twice because turning binary data into text can alter it and
            // hide a match. The separators keep neighbouring values from joining into a match that
            // is not there.
            for (int i = 0; i < q.record().count(); ++i)
                todo += q.value(i).toString().toUtf8() + '|' + q.value(i).toByteArray() + '\n';
        }
    }
    return todo;
}

TEST_P(Acceso, LaBaseNoGuardaNiLaClaveNiElToken)
{
    const QString token = acceso->Ingresar(QStringLiteral("ana"), Clave, Origen);
    acceso->CambiarClave(QStringLiteral("ana"), QStringLiteral("segunda-clave"));
    const QString token2 = acceso->Ingresar(QStringLiteral("ana"), QStringLiteral("segunda-clave"), Origen);
    // The raw bytes let the scan also find a token stored in binary or in hexadecimal.
    QByteArray bytes = QByteArray::fromBase64(token2.toLatin1(), QByteArray::Base64UrlEncoding);
    ASSERT_EQ(bytes.size(), 32);

    QByteArray contenido = Contenido(Db(), TAcceso::Tablas());
    // With SQLite the files are searched too, since pages and journals can keep old content that a
    // SELECT no longer returns. A side file that does not exist fails to open and is passed over.
    if (!Base().EsPg()) {
        Db().Close(); // the file then holds every page
        for (const QString &sufijo : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
            QFile f(Base().Ajustes().Database + sufijo);
            if (f.open(QIODevice::ReadOnly))
                contenido += f.readAll();
        }
    }
    // Without this check a scan that had read nothing would pass all the searches below.
    ASSERT_TRUE(contenido.contains("$argon2id$")) << "the scan reads the hashes";
    for (const QString &secreto : {Clave, QStringLiteral("segunda-clave"), token, token2})
        EXPECT_FALSE(contenido.contains(secreto.toUtf8())) << secreto.toStdString();
    EXPECT_FALSE(contenido.contains(bytes));
    EXPECT_FALSE(contenido.contains(bytes.toHex()));
}

TEST_P(Acceso, LasEmpresasOtorgadasYQuitadasSeVenEnLaSesionAbierta)
{
    // The session is opened before the grants change and the same token is checked after: 1 and 2,
    // plus 3, minus 1, gives 2 and 3.
    const QString token = acceso->Ingresar(QStringLiteral("ana"), Clave, Origen);
    acceso->OtorgarEmpresa(QStringLiteral("ana"), 3);
    acceso->OtorgarEmpresa(QStringLiteral("ana"), 3); // already granted: nothing changes
    acceso->QuitarEmpresa(QStringLiteral("ANA"), 1);
    // Taking away a company the user no longer has does nothing and raises nothing.
    acceso->QuitarEmpresa(QStringLiteral("ana"), 1);
    EXPECT_EQ(acceso->Validar(token)->Empresas, (QList<qint16>{2, 3}));

    EXPECT_THROW(acceso->OtorgarEmpresa(QStringLiteral("ana"), 9), EUsuarioInvalido) << "no such company";
    EXPECT_THROW(acceso->OtorgarEmpresa(QStringLiteral("pedro"), 1), EUsuarioInvalido);
    EXPECT_THROW(acceso->QuitarEmpresa(QStringLiteral("pedro"), 1), EUsuarioInvalido);
    // A repeated company is stored once, so three entries give two rows.
    acceso->CrearUsuario(QStringLiteral("luis"), QStringLiteral("clave-de-luis"), {3, 3, 1});
    EXPECT_EQ(Entero(T("SELECT COUNT(*) FROM GN_USEMP WHERE COD_USUA = 'LUIS'")), 2);
    // Company 1 exists and 9 does not; the failure must also undo the user's own row.
    EXPECT_THROW(acceso->CrearUsuario(QStringLiteral("eva"), QStringLiteral("clave-de-eva"), {1, 9}), EUsuarioInvalido);
    EXPECT_EQ(Entero(T("SELECT COUNT(*) FROM GN_USUAR WHERE COD_USUA = 'EVA'")), 0) << "all or nothing";
}

struct CasoUsuario
{
    QString usuario;
    QString clave;
    const char *mensaje; // part of the refusal; null: accepted
};

TEST_P(Acceso, LasReglasDeNombresYClaves)
{
    // The lengths sit on both sides of each limit: names of 9 and 8, passwords of 7 and 8, and of
    // 128 and 129. The name peña_j.r has 8 characters but 9 bytes in UTF-8, so it passes only if
    // characters are counted.
    const CasoUsuario casos[] = {
        {QString(), QStringLiteral("clave-larga"), "Falta el nombre"},
        {QStringLiteral("nueve9999"), QStringLiteral("clave-larga"), "el máximo es 8"},
        {QStringLiteral("la ana"), QStringLiteral("clave-larga"), "U+0020"},
        {QStringLiteral("ana\t"), QStringLiteral("clave-larga"), "U+0009"},
        {QStringLiteral("ana"), QStringLiteral("clave-larga"), "ya existe"},
        {QStringLiteral("ANA"), QStringLiteral("clave-larga"), "ya existe"},
        {QStringLiteral("b1"), QString(), "vacía"},
        {QStringLiteral("b2"), QStringLiteral("1234567"), "al menos 8"},
        {QStringLiteral("b3"), QString(129, u'x'), "a lo sumo 128"},
        {QStringLiteral("b4"), QStringLiteral("clave\nlarga"), "control"},
        {QStringLiteral("b5"), QStringLiteral("12345678"), nullptr},
        {QStringLiteral("b6"), QString(128, u'x'), nullptr},
        {QStringLiteral("peña_j.r"), QStringLiteral("contraseña ñ"), nullptr},
    };
    for (const CasoUsuario &c : casos) {
        SCOPED_TRACE(c.usuario.toStdString() + " / " + c.clave.toStdString());
        try {
            acceso->CrearUsuario(c.usuario, c.clave, {});
            // Reached only when the user was created, so a case that expected a refusal fails
            // here.
            EXPECT_EQ(c.mensaje, nullptr) << "accepted";
            if (!c.mensaje) {
                // Signing in with the name in upper case shows that case does not matter, for ñ as
                // well.
                EXPECT_TRUE(acceso->Validar(acceso->Ingresar(c.usuario.toUpper(), c.clave, Origen)));
            }
        } catch (const EUsuarioInvalido &e) {
            ASSERT_NE(c.mensaje, nullptr) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mensaje))) << e.what();
            if (!c.clave.isEmpty()) {
                EXPECT_FALSE(e.message().contains(c.clave));
            }
        }
    }
    EXPECT_THROW(acceso->CambiarClave(QStringLiteral("pedro"), QStringLiteral("clave-larga")), EUsuarioInvalido);
    EXPECT_THROW(acceso->CambiarClave(QStringLiteral("ana"), QStringLiteral("corta")), EUsuarioInvalido);
    // A rejected change must leave the old password working.
    EXPECT_TRUE(acceso->Validar(acceso->Ingresar(QStringLiteral("ana"), Clave, Origen))) << "unchanged";
}

TEST_P(Acceso, UnHashDeCostoMenorSeRehaceAlIngresar)
{
    // Reads the stored hash afresh on each call, to compare it before and after the sign-in.
    auto hash = [&] {
        rtl::TParams p;
        QSqlQuery q = Db().Execute(T("SELECT HSH_CLAV FROM GN_USUAR WHERE COD_USUA = 'ANA'"), p);
        EXPECT_TRUE(q.next());
        return q.value(0).toString();
    };
    const QString debil = hash();
    TAcceso::TCostoClave mayor = TAcceso::TCostoClave::MinimoParaPruebas();
    mayor.Operaciones += 1;
    // Works on the same rows as acceso and differs only in asking for one more operation, so the
    // hash made by the fixture is too cheap for it.
    TAcceso fuerte(Db(), LimitesDePrueba(), mayor);
    fuerte.Ingresar(QStringLiteral("ana"), Clave, Origen);
    const QString rehecho = hash();
    EXPECT_NE(rehecho, debil);
    // Argon2's encoded form carries the operations as t=. The commas around the number keep a cost
    // such as 2 from matching 20.
    EXPECT_TRUE(rehecho.contains(T(",t=%1,").arg(mayor.Operaciones))) << rehecho.toStdString();
    // The rewritten hash must still accept the same password.
    EXPECT_TRUE(fuerte.Validar(fuerte.Ingresar(QStringLiteral("ana"), Clave, Origen)));
}

TEST(CostoClave, ElDeProduccionEsAlMenosElInteractivoDeLibsodium)
{
    const auto c = TAcceso::TCostoClave::Interactivo();
    EXPECT_GE(c.Operaciones, 2u);
    // 64 shifted left by 20 is 67108864 bytes, or 64 MiB.
    EXPECT_GE(c.Memoria, std::size_t(64) << 20);
}

// Uses the plain per-engine fixture, whose database does not get the schema here, so that the test
// can build an older one by hand.
class TablasDeAcceso : public prueba::PruebaPorMotor
{
};

TEST_P(TablasDeAcceso, SeCreanEnUnaBaseHechaAntesDeEllasYUnaSegundaVezNoCambiaNada)
{
    Db().Open();
    // Stands for a database that has companies but no access tables yet.
    Db().ExecSQL(T("CREATE TABLE GN_EMPRE (COD_EMPR SMALLINT NOT NULL PRIMARY KEY)"));
    Db().ExecSQL(T("INSERT INTO GN_EMPRE (COD_EMPR) VALUES (4)"));
    TAcceso::CrearTablas(Db());
    TAcceso acceso(Db(), LimitesDePrueba(), TAcceso::TCostoClave::MinimoParaPruebas());
    acceso.CrearUsuario(QStringLiteral("ana"), Clave, {4});
    // The second call runs with a user already stored; the sign-in below shows that the user, the
    // password and the grant survive it.
    TAcceso::CrearTablas(Db());
    EXPECT_EQ(acceso.Validar(acceso.Ingresar(QStringLiteral("ana"), Clave, Origen))->Empresas, QList<qint16>{4});
}

// A TEST_P body runs only for the parameters that an instantiation gives it.
CNM_INSTANCIAR_POR_MOTOR(Acceso);
CNM_INSTANCIAR_POR_MOTOR(TablasDeAcceso);

} // namespace

namespace {

// With every statement logged, a sign-in leaves neither the password, nor its hash, nor the token in
// PostgreSQL's log: values travel as bind parameters, and bd crear keeps those out of the log for
// its login role.
TEST(AccesoEnElRegistroDePostgres, NiLaClaveNiSuHashNiElTokenQuedanEnElRegistro)
{
    prueba::BaseDePrueba base(QStringLiteral("PG"));
    if (!base.Disponible())
        GTEST_SKIP() << "sin servidor PostgreSQL: CNM_PRUEBA_PG no está definida";
    rtl::SDatabase &db = base.Db();
    // A query without rows gives a null QVariant, which reads as false or as an empty text below.
    const auto valor = [&db](const QString &sql) {
        rtl::TParams p;
        QSqlQuery q = db.Execute(sql, p);
        return q.next() ? q.value(0) : QVariant();
    };
    bool permitido = false;
    try {
        // The test needs to set log_statement, to learn the current log file and to read it. If
        // the server lacks one of the functions asked about, the query raises an error and the
        // test is skipped.
        permitido = valor(QStringLiteral("SELECT has_parameter_privilege('log_statement', 'SET') "
                                         "AND has_function_privilege('pg_current_logfile()', 'EXECUTE') "
                                         "AND has_function_privilege('pg_read_binary_file(text)', 'EXECUTE')"))
                        .toBool();
    } catch (const rtl::Exception &e) {
        GTEST_SKIP() << "el servidor no dice qué permite: " << e.what();
    }
    // pg_current_logfile gives null when the server is not collecting its log in a file.
    if (!permitido || valor(QStringLiteral("SELECT pg_current_logfile()")).isNull())
        GTEST_SKIP() << "el usuario de prueba no puede registrar sus sentencias ni leer el registro: vea scripts/pg-prueba";
    db.Open();
    QSqlDatabase c = db.Connection();
    TBdEsquema::Crear(c);
    db.ExecSQL(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (1, 'E1', 'EMPRESA 1', 1)"));
    ASSERT_TRUE(c.transaction());
    const QString aviso = TBdPostgres::OtorgarRolProveedores(c);
    ASSERT_TRUE(c.commit());
    // This PostgreSQL setting governs how much of each bind value is logged with its statement. A
    // notice that mentions it skips the test, since values could then appear in the log.
    if (aviso.contains(QStringLiteral("log_parameter_max_length")))
        GTEST_SKIP() << aviso.toStdString();

    // A connection of the login role made after bd crear, with every statement logged.
    std::unique_ptr<rtl::SDatabase> registrada = base.NuevaConexion();
    rtl::SConnectionSettings ajustes = registrada->Settings();
    // Sent as a startup option, so it applies to this connection's session and not to the whole
    // server.
    ajustes.Options.append({QStringLiteral("options"), QStringLiteral("-c log_statement=all")});
    registrada->SetSettings(ajustes);
    // The time in milliseconds tells this run's mark from those that earlier runs left in the same
    // log.
    const QString sello = QStringLiteral("sello_%1").arg(QDateTime::currentMSecsSinceEpoch());
    QString token;
    {
        TAcceso acceso(*registrada, prueba::LimitesDePrueba(), TAcceso::TCostoClave::MinimoParaPruebas());
        acceso.CrearUsuario(QStringLiteral("ana"), Clave, {1});
        token = acceso.Ingresar(QStringLiteral("ana"), Clave, Origen);
        ASSERT_TRUE(acceso.Validar(token));
        // Runs last on the same connection: once the mark shows up in the log, the statements of
        // the sign-in before it are there too.
        registrada->ExecSQL(QStringLiteral("/* %1 */ SELECT 1").arg(sello));
    }
    registrada.reset();
    // Read through db and not through the connection that logs every statement. There is one user
    // and one session, so neither query needs a filter.
    const QString hash = valor(QStringLiteral("SELECT HSH_CLAV FROM GN_USUAR")).toString();
    const QString hashSesion = valor(QStringLiteral("SELECT HSH_SESI FROM GN_SESIO")).toString();
    ASSERT_FALSE(hash.isEmpty());
    ASSERT_FALSE(hashSesion.isEmpty());

    // The server writes its log in a process of its own: the last statement shows up in time.
    QByteArray registro;
    // Reads the whole current log again every 50 ms until the mark appears, for at most 30
    // seconds.
    for (QDeadlineTimer plazo(30000); !plazo.hasExpired() && !registro.contains(sello.toUtf8()); QThread::msleep(50))
        registro = valor(QStringLiteral("SELECT pg_read_binary_file(pg_current_logfile())")).toByteArray();
    ASSERT_TRUE(registro.contains(sello.toUtf8())) << "el registro no muestra las sentencias";
    // Shows that the user table's statements were really logged; without it, finding no secrets
    // would prove nothing.
    ASSERT_TRUE(registro.contains("GN_USUAR") || registro.contains("gn_usuar")) << "el registro no muestra el ingreso";
    for (const QString &secreto : {Clave, hash, token, hashSesion}) {
        // The trace carries just the first 12 characters, enough to tell which value leaked
        // without printing it whole.
        SCOPED_TRACE(secreto.left(12).toStdString());
        EXPECT_FALSE(registro.contains(secreto.toUtf8()));
    }
}

} // namespace
