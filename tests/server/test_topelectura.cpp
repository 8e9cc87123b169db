// Provider reads on a connection bounded to a row size (SConnectionSettings::MaxRowBytes), as the
// network server's are: a value or a row past the bound is refused naming it, the rest reads as ever.

#include "common/servidordeprueba.h"

#include "db/demo/bddemo.h"
#include "db/sentenciaagrupada.h"
#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "server/agrupacionparalela.h"
#include "server/qnmpncordmr.h"

#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using namespace rtl;

namespace {

constexpr qint64 Tope = 64 * 1024;

const QString Seleccion = u"SELECT * \nFROM NM_NCMOV\nWHERE FEC_PROC = :FECPROC\n"_qs;
const QString Agrupada = JoinLines(TSentenciaAgrupada::Lineas(u"WHERE FEC_PROC = :FECPROC"_qs));

struct Lectura
{
    const char *nombre;
    const char *proveedor;
    const QString *texto;
    bool enPartes; ///< SQLite only: the grouping read by the parallel parts
};

const Lectura Lecturas[] = {
    {"seleccion", "DtsPNmNcmov", &Seleccion, false},
    {"agrupada", "DtsPMovAgrupado", &Agrupada, false},
    {"agrupada en partes", "DtsPMovAgrupado", &Agrupada, true},
};

struct Guardado
{
    const char *nombre;
    qint64 observacion, documento; ///< bytes of OBS_ERVA and NRO_DOCU in one movement
    const char *rechazo;           ///< the refusal, a pattern; null: the rows read
};

const Guardado Guardados[] = {
    {"un valor de mas", Tope + 1000, 5, "(El valor de la columna OBS_ERVA \\(66536 bytes\\)|Un valor de la consulta) pasa el límite de 65536 bytes de un mensaje"},
    {"una fila de mas", 40000, 40000, "Una fila de \\d+ bytes pasa el límite de 65536 bytes de un mensaje"},
    {"dentro del tope", Tope - 1000, 5, nullptr},
};

class LecturaConTope : public prueba::PruebaConServidor
{
protected:
    void SetUp() override
    {
        prueba::PruebaConServidor::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The schema's columns are narrower than the values that pass the bound.
        if (Base().EsPg())
            Db().ExecSQL(u"ALTER TABLE NM_NCMOV ALTER COLUMN OBS_ERVA TYPE TEXT, ALTER COLUMN NRO_DOCU TYPE TEXT"_qs);
        // The movement that gets the long texts, found by a third party no other has.
        const QString fila = Base().EsPg() ? u"ctid"_qs : u"rowid"_qs;
        ASSERT_EQ(Db().ExecSQL(T("UPDATE NM_NCMOV SET COD_TERC = -1 WHERE %1 = "
                                 "(SELECT %1 FROM NM_NCMOV WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC LIMIT 1)")
                                   .arg(fila),
                               ParamFecha(Fecha)),
                  1);
    }

    void TearDown() override
    {
        TAgrupacionParalela::SetPartes(0);
        TAgrupacionParalela::SetMinimo(20000);
        prueba::PruebaConServidor::TearDown();
    }

    static TParams ParamFecha(const QDate &d)
    {
        TParams p;
        p.CreateParam(TFieldType::ftDateTime, u"FECPROC"_qs).SetValue(Variant::fromDate(EncodeDate(d.year(), d.month(), d.day())));
        return p;
    }

    /// That movement gets these texts, on a connection without the bound.
    void Guardar(const QString &pStObservacion, const QString &pStDocumento)
    {
        Db().Close();
        Db().SetSettings(Base().Ajustes());
        if (!Base().EsPg())
            Db().ExecSQL(u"PRAGMA ignore_check_constraints = ON"_qs);
        TParams p = ParamFecha(Fecha);
        p.CreateParam(TFieldType::ftString, u"O"_qs).SetValue(pStObservacion);
        p.CreateParam(TFieldType::ftString, u"D"_qs).SetValue(pStDocumento);
        ASSERT_EQ(Db().ExecSQL(u"UPDATE NM_NCMOV SET OBS_ERVA = :O, NRO_DOCU = :D WHERE COD_EMPR = 1 AND FEC_PROC = :FECPROC "
                               "AND COD_TERC = -1"_qs,
                               p),
                  1);
    }

    /// The server's connection from now on bounded to Tope bytes a row; a new server, whose
    /// last grouping cannot be served again.
    void Acotar()
    {
        SConnectionSettings s = Db().Settings();
        s.MaxRowBytes = Tope;
        Db().Close();
        Db().SetSettings(s);
        Db().Open();
        servidor = std::make_unique<TQNmPncorDmr>(Db(), TQNmPncorDmr::SesionFija(1, u"ADMIN"_qs));
    }

    const QDate Fecha = TBdDemo::FechasProceso().first();

    /// Every row of the provider, in packets as the network server asks for them.
    QList<QList<Variant>> Leer(const Lectura &l, const QDate &d)
    {
        TSesionServidor s;
        s.Empresa = 1;
        s.Usuario = u"ADMIN"_qs;
        s.Red = true;
        const std::unique_ptr<IProviderCursor> c =
            servidor->OpenProvider(s, QString::fromLatin1(l.proveedor), *l.texto, ParamFecha(d), {});
        QList<QList<Variant>> r;
        for (QList<QList<Variant>> p; !(p = c->FetchRows(r.size(), 50)).isEmpty();)
            r += p;
        return r;
    }
};

CNM_INSTANCIAR_POR_MOTOR(LecturaConTope);

TEST_P(LecturaConTope, UnValorOUnaFilaQuePasaElTopeSeRechazaYLoDemasSeLeeIgual)
{
    const QDate otra = TBdDemo::FechasProceso().last();
    ASSERT_NE(Fecha, otra);
    for (const Guardado &g : Guardados) {
        for (const Lectura &l : Lecturas) {
            if (l.enPartes && Base().EsPg())
                continue;
            SCOPED_TRACE(std::string(g.nombre) + ", " + l.nombre);
            TAgrupacionParalela::SetPartes(l.enPartes ? 4 : 1);
            TAgrupacionParalela::SetMinimo(0);
            const QString observacion(qsizetype(g.observacion), u'x');
            const QString documento(qsizetype(g.documento), u'y');
            Guardar(observacion, documento);
            if (l.enPartes) {
                ASSERT_TRUE(TAgrupacionParalela::Leer(Db(), QString(Agrupada).replace(u"WHERE "_qs, u"WHERE COD_EMPR = 1 AND "_qs),
                                                      ParamFecha(Fecha), {}))
                    << "the date's movements are read in parts";
            }
            Acotar();
            if (g.rechazo) {
                QString mensaje;
                try {
                    Leer(l, Fecha);
                } catch (const EDatabaseError &e) {
                    mensaje = e.message();
                }
                EXPECT_TRUE(QRegularExpression(QString::fromUtf8(g.rechazo), QRegularExpression::CaseInsensitiveOption).match(mensaje).hasMatch())
                    << mensaje.toStdString();
            } else {
                const QList<QList<Variant>> filas = Leer(l, Fecha);
                const auto conElValor = std::count_if(filas.begin(), filas.end(), [&](const QList<Variant> &f) {
                    return std::any_of(f.begin(), f.end(), [&](const Variant &v) { return v.isString() && v.toString() == observacion; });
                });
                EXPECT_EQ(conElValor, 1) << "the value within the bound comes back whole";
            }
            // The connection serves the next read.
            EXPECT_FALSE(Leer(l, otra).isEmpty());
        }
    }
}

} // namespace
