/*
 * Checks that the clean-up methods of TDtmGnLibre send the right deletes through an
 * SDCOMConnection, and that CopiarErrores appends a received packet to the local error set. A fake
 * server at the far end of the connection stores the requests and answers from a scripted list, so
 * a test can compare statements and values and provoke a failure at a chosen call. The second
 * fixture gives that server a real database, where the deletes run against inserted rows. Script
 * and record live as long as the fixture object, so a test that makes several calls sets them
 * again between cases.
 */
#include "basedelog.h"

#include "db/sentencias.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datapacket.h"
#include "platform/data/paramscanner.h"
#include "platform/remote/iappserver.h"
#include "platform/remote/sdcomconnection.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rtl;
using prueba::PruebaLog;

namespace {

// The expected texts come from the same TSentencias constants as the deletes, so a change to a
// statement's wording does not break the comparisons, while sending the wrong statement does.
const QString BorrarDetalle = TSentencias::BorradoDetalleLog.toString();
const QString BorrarCabecera = TSentencias::BorradoLog.toString();
const QString BorrarRegistro = TSentencias::BorradoRegistroProc.toString();

/// An application server that records each EjecutarSQL request and answers the
/// next result of its list (0 when the list is used up), writing its message into
/// the error argument on 1. With a database it also runs the statement, the
/// values bound in order.
class ServidorFalso : public IAppServer
{
public:
    // Throws so that a clean-up which tried to open a provider would fail its test.
    std::unique_ptr<IProviderCursor> OpenProvider(const QString &, const QString &, const TParams &, const TLatido &) override
    {
        throw EDatabaseError(u"sin proveedores"_qs);
    }

    Variant Call(const QString &method, QList<Variant> &args) override
    {
        if (method != u"EjecutarSQL")
            throw EDatabaseError(u"no existe el método "_qs + method);
        // Recorded before the result is chosen, so a refused request counts too. Element 0 of the
        // array is the SQL text and the bound values follow.
        Recibidos << args.value(0).toArray();
        const qint32 r = Resultados.isEmpty() ? 0 : Resultados.takeFirst();
        // Just 1 counts as a refusal: it writes the message into args[2], so the caller must pass
        // at least three arguments, and it leaves the database untouched. Other scripted results
        // still run the statement when Base is set.
        if (r == 1)
            args[2] = Variant(u"el servidor no pudo"_qs);
        else if (Base) {
            const QList<Variant> &datos = args[0].toArray();
            TParams valores;
            const QStringList nombres = TParamScanner::Scan(datos[0].toString()).Occurrences;
            // The names come one per occurrence, in the order of the text, and element 0 is the
            // SQL, so occurrence i takes element i + 1: the first parameter gets datos[1]. A list
            // that is too short gives a default Variant.
            for (int i = 0; i < nombres.size(); ++i)
                valores.CreateParam(TFieldType::ftUnknown, nombres[i]).SetValue(datos.value(i + 1));
            Base->ExecSQL(datos[0].toString(), valores);
        }
        return Variant(r);
    }

    QList<qint32> Resultados;
    QList<QList<Variant>> Recibidos;
    SDatabase *Base = nullptr;
};

class Limpieza : public testing::Test
{
protected:
    Limpieza()
    {
        Conexion.SetAppServer(&Servidor);
        Lib.InicLog();
    }
    // Declared before Conexion and so destroyed after it: the connection holds this object's
    // address.
    ServidorFalso Servidor;
    SDCOMConnection Conexion;
    TDtmGnLibre Lib;
};

TEST_F(Limpieza, LimpiarLogErroresEnviaDosBorradosYParaAlPrimerFallo)
{
    struct Caso
    {
        const char *nombre;
        QList<qint32> resultados;
        // Requests the server must have received, the refused one included.
        int llamadas;
        // Empty when no exception is expected.
        QString error;
    };
    // The results are consumed in call order. With {1} the first delete is refused and the second
    // is never sent, so one call is recorded; with {0, 1} the detail has already gone when the
    // header fails. {2, -1} shows that a result other than 1 lets the run continue.
    const std::vector<Caso> casos = {
        {"ambos bien", {0, 0}, 2, {}},
        {"otro resultado no es fallo", {2, -1}, 2, {}},
        {"falla el detalle: la cabecera no se toca", {1}, 1, u"Error al Borrar el Detalle del Log de Errores: el servidor no pudo"_qs},
        {"falla la cabecera: el detalle queda borrado", {0, 1}, 2, u"Error al Borrar el Log de Errores: el servidor no pudo"_qs},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        Servidor.Resultados = c.resultados;
        Servidor.Recibidos.clear();
        QString error;
        try {
            Lib.LimpiarLogErrores(Conexion, 7, 123456, u"  admin "_qs, u" qnmpncor  "_qs);
        } catch (const Exception &e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error);
        // Fatal, because the loop below indexes Recibidos up to this count.
        ASSERT_EQ(Servidor.Recibidos.size(), c.llamadas);
        for (int i = 0; i < c.llamadas; ++i) {
            // Detail first, then header. Both carry the same four values, with the texts trimmed
            // and in upper case: "  admin " travels as "ADMIN".
            const QList<Variant> esperado = {Variant(i == 0 ? BorrarDetalle : BorrarCabecera), Variant(qint16(7)),
                                             Variant(qint32(123456)), Variant(u"ADMIN"_qs), Variant(u"QNMPNCOR"_qs)};
            EXPECT_EQ(Servidor.Recibidos[i], esperado);
        }
    }
}

// Unlike LimpiarLogErrores, this method neither trims nor changes case before sending; blanks and
// mixed case must arrive as given.
TEST_F(Limpieza, LimpiarRegistroProcEnviaLosTextosSinCambio)
{
    Servidor.Resultados = {0};
    Lib.LimpiarRegistroProc(Conexion, 7, 99, u" admin "_qs, u"QNmPncor"_qs);
    ASSERT_EQ(Servidor.Recibidos.size(), 1);
    const QList<Variant> esperado = {Variant(BorrarRegistro), Variant(qint16(7)), Variant(qint32(99)),
                                     Variant(u" admin "_qs), Variant(u"QNmPncor"_qs)};
    EXPECT_EQ(Servidor.Recibidos[0], esperado);

    Servidor.Resultados = {1};
    try {
        Lib.LimpiarRegistroProc(Conexion, 7, 99, u"ADMIN"_qs, u"QNMPNCOR"_qs);
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below does not swallow it.
        FAIL() << "se esperaba un error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), u"Error al Borrar el Registro del Proceso: el servidor no pudo"_qs);
    }
}

TEST_F(Limpieza, ErrorDeLaLlamadaPasaSinCambio)
{
    // With no application server set, the call itself throws instead of returning 1; both methods
    // must let that EDatabaseError out.
    SDCOMConnection sinServidor;
    EXPECT_THROW(Lib.LimpiarLogErrores(sinServidor, 1, 1, u"A"_qs, u"P"_qs), EDatabaseError);
    EXPECT_THROW(Lib.LimpiarRegistroProc(sinServidor, 1, 1, u"A"_qs, u"P"_qs), EDatabaseError);
}

// Builds the XML of a packet with one memo field and a row per text. An empty list gives a packet
// with its field and no rows; another pCampo gives one that lacks the column CopiarErrores needs.
QString Paquete(const QList<QString> &pTextos, const QString &pCampo = u"TEX_EROR"_qs)
{
    TDataPacket p;
    p.Fields << TFieldDef(pCampo, TFieldType::ftMemo);
    for (const QString &t : pTextos)
        p.Rows << QList<Variant>{Variant(t)};
    return p.ToXml();
}

TEST_F(Limpieza, CopiarErroresAgregaDetrasSinLimpiarNiMarcar)
{
    Lib.GrabarLogCli(Variant(qint32(1)), u"local"_qs);
    // Lowered by hand after the local entry, so a true value found below could come only from
    // CopiarErrores.
    Lib.gBoIndErro = false;
    const QString largo(2000, u'e');
    Lib.CopiarErrores(Paquete({u"<b>9:</b>  [ODBC]remoto  "_qs, largo}));
    // A packet without rows is valid: it adds nothing and must not clear what is there.
    Lib.CopiarErrores(Paquete({}));
    EXPECT_FALSE(Lib.gBoIndErro);
    QStringList textos;
    for (Lib.CdsRptErrores.First(); !Lib.CdsRptErrores.Eof(); Lib.CdsRptErrores.Next())
        textos << Lib.CdsRptErrores.FieldByName(u"TXT_ERRO"_qs).AsString();
    // The local entry stays first, the remote text keeps its markup and trailing blanks, and the
    // 2000-character text is cut to its first 1024.
    EXPECT_EQ(textos, (QStringList{u"<b>1:</b>  local"_qs, u"<b>9:</b>  [ODBC]remoto  "_qs, largo.left(1024)}));
}

TEST_F(Limpieza, CopiarErroresPaqueteInvalidoFalla)
{
    struct Caso
    {
        const char *nombre;
        QString paquete;
    };
    const std::vector<Caso> casos = {
        {"sin TEX_EROR", Paquete({u"x"_qs}, u"OTRO"_qs)},
        {"no es XML", u"<DATAPACKET"_qs},
        {"vacio", QString()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_THROW(Lib.CopiarErrores(c.paquete), EDatabaseError);
        // The set starts empty from the constructor's InicLog and must stay so: a rejected packet
        // leaves no partial rows, and the next case relies on that.
        EXPECT_TRUE(Lib.CdsRptErrores.IsEmpty());
    }
}

class LimpiezaBase : public PruebaLog
{
protected:
    void SetUp() override
    {
        PruebaLog::SetUp();
        // A skip in the base SetUp ends just that function, so it has to be asked for here before
        // Db() is used.
        if (IsSkipped())
            return;
        Servidor.Base = &Db();
        Conexion.SetAppServer(&Servidor);
    }

    // Inserts one row; pStSql must use :U for the user and :N for the number.
    void Insertar(const QString &pStSql, const QString &pStUsuario, qint32 pInNumero)
    {
        TParams p;
        p.CreateParam(TFieldType::ftString, u"U"_qs).SetValue(pStUsuario);
        p.CreateParam(TFieldType::ftInteger, u"N"_qs).SetValue(pInNumero);
        Db().ExecSQL(pStSql, p);
    }

    ServidorFalso Servidor;
    SDCOMConnection Conexion;
};

CNM_INSTANCIAR_POR_MOTOR(LimpiezaBase);

TEST_P(LimpiezaBase, BorraLaSesionGuardadaEnMayusculasConOSinBlancos)
{
    const QString detalle = u"INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
                            "COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('X', CURRENT_TIMESTAMP, 'A', 1, :N, :U, "
                            "'QNMPNCOR', CURRENT_TIMESTAMP, 0, 't')"_qs;
    const QString cabecera = u"INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (1, :N, :U, "
                             "'QNMPNCOR')"_qs;
    // Session 5 has detail rows with and without trailing blanks in the user; session 6 is the
    // control that must survive.
    Insertar(detalle, u"ADMIN"_qs, 5);
    Insertar(detalle, u"ADMIN  "_qs, 5);
    Insertar(detalle, u"ADMIN"_qs, 6);
    Insertar(cabecera, u"ADMIN "_qs, 5);
    Insertar(cabecera, u"ADMIN"_qs, 6);
    Lib().LimpiarLogErrores(Conexion, 1, 5, u"  admin "_qs, u"qnmpncor "_qs);
    EXPECT_EQ(Filas(u"SELECT RMT_LOGP FROM GN_DLOGE"_qs), (QList<QList<Variant>>{{Variant(qint32(6))}}));
    EXPECT_EQ(Filas(u"SELECT RMT_LOGP FROM GN_LOGPR"_qs), (QList<QList<Variant>>{{Variant(qint32(6))}}));
}

TEST_P(LimpiezaBase, RegistroConBlancosDelanteNoCoincide)
{
    const QString registro = u"INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (1, :N, :U, "
                             "'QNMPNCOR')"_qs;
    Insertar(registro, u"ADMIN"_qs, 5);
    Lib().LimpiarRegistroProc(Conexion, 1, 5, u" ADMIN"_qs, u"qnmpncor"_qs);
    EXPECT_EQ(Contar(u"GN_RGPRO"_qs), 1);
    // The text is sent as given, so this match in lower case is the statement's own doing. The
    // leading blank above is not forgiven, and that row stayed.
    Lib().LimpiarRegistroProc(Conexion, 1, 5, u"admin"_qs, u"qnmpncor"_qs);
    EXPECT_EQ(Contar(u"GN_RGPRO"_qs), 0);
}

} // namespace
