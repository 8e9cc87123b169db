// A run of the form without its dialogs, as the batch asks for it, and what it gives back.
#include "forms/formaprueba.h"

#include "db/sentenciaagrupada.h"
#include "forms/corrida.h"
#include "generator/lectorplano.h"
#include "generator/planocontable.h"
#include "platform/core/codepage.h"
#include "platform/core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using prueba::FormaPrueba;
using rtl::T;

namespace {

// When the fake information window presses its stop button: while the gauge is busy with the
// grouping, or once the item being written is the second or later.
enum class TParada { Ninguna, AlAgrupar, AlEscribir };

// One row of the result test: what the run is asked for, when it is stopped, and what it must give
// back.
struct TCasoResultado
{
    const char *nombre;
    QString fecha;
    QString contabilidad;
    QList<rtl::TCondicionQbe> filtros;
    bool tabla;
    // 0 names no company; the rows that select movements this way expect those of company 1.
    qint16 empresa;
    TParada parada;
    TEstadoCorrida estado;
    QString mensaje;     ///< the end message, or the failure
    qint16 empresaCuenta; ///< whose movements of the date the selection counts; 0: none
    int errores;
};

// GoogleTest finds this through the type's namespace and shows the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const TCasoResultado &c, std::ostream *os) { *os << c.nombre; }

class ResultadoCorrida : public FormaPrueba, public testing::WithParamInterface<TCasoResultado>
{
protected:
    qint64 Movimientos(qint16 pSmEmpresa, const QString &pStFecha)
    {
        // Turns the form's date into the one stored in the table: 31/01/2022 becomes 2022-01-31.
        // It works by position, so the day and month need two digits.
        const QString iso = pStFecha.mid(6, 4) + u'-' + pStFecha.mid(3, 2) + u'-' + pStFecha.left(2);
        return Contar(u"SELECT COUNT(*) FROM NM_NCMOV WHERE COD_EMPR = %1 AND FEC_PROC = '%2 00:00:00'"_qs.arg(pSmEmpresa).arg(iso));
    }
};

const QString Exitoso = T("Proceso Terminado Exitosamente");
const QString Detenido = T("Proceso detenido por el usuario");

// Counts line ends, so a last line without its CRLF does not count. A file that cannot be opened
// gives -1, which no correct total can equal.
int LineasDe(const QString &pStRuta)
{
    QFile f(pStRuta);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\r\n")) : -1;
}

} // namespace

TEST_P(ResultadoCorrida, ElEstadoLosTotalesYLosMensajesSonLosDeLaForma)
{
    const TCasoResultado &c = GetParam();
    // Set before the run, since the stop has to come from inside it. The row is captured by
    // reference, and GoogleTest keeps it alive for the whole test.
    Info.alProcesar = [&c](TFrmInfoP50 &m) {
        if ((c.parada == TParada::AlAgrupar && m.GaugeOcupado()) || (c.parada == TParada::AlEscribir && m.ItemActual() >= 2))
            m.BDetenerProcesoClick();
    };
    std::optional<rtl::TDestino> archivo;
    // A run with no destination stands for a save dialog that was cancelled, so only the cancelled
    // row leaves it empty.
    if (c.estado != TEstadoCorrida::Cancelada)
        archivo = rtl::TDestino::Revisar(Plano());
    const TResultadoCorrida r = TCorrida(*Forma).Correr({c.fecha, c.contabilidad, c.filtros, c.tabla, archivo, c.empresa});

    EXPECT_EQ(r.Estado, c.estado);
    // A failed run is judged by its failure text, the others by the first line of the end message;
    // the lines below it are checked in MensajeDeLaCorrida.
    EXPECT_EQ(c.estado == TEstadoCorrida::Fallida ? r.Fallo : r.Mensaje.section(u'\n', 0, 0), c.mensaje);
    // A run can fail after the selection: sin_contabilidad still reports the movements of company
    // 1, while sin_fecha fails before there are any and expects 0.
    EXPECT_EQ(r.Seleccionados, c.empresaCuenta ? Movimientos(c.empresaCuenta, c.fecha) : 0);
    EXPECT_EQ(r.Errores.size(), c.errores);
    for (const TErrorRegistro &e : r.Errores)
        EXPECT_EQ(e.Campo, u"OBS_ERVA"_qs) << e.Mensaje.toStdString();
    // These ends write nothing. The folder is new for each test, so a file found here could only
    // come from this run.
    if (c.estado == TEstadoCorrida::Fallida || c.estado == TEstadoCorrida::Cancelada || c.parada == TParada::AlAgrupar) {
        EXPECT_EQ(r.Resumen.Lineas, 0);
        EXPECT_FALSE(QFile::exists(Plano()));
    } else if (c.tabla) {
        // The database is also new for each test, so the run is process 1 and the table's rows are
        // all its own.
        EXPECT_EQ(r.Resumen.Proceso, 1);
        EXPECT_EQ(r.Resumen.Lineas, Contar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs));
    } else if (c.parada == TParada::AlEscribir) {
        EXPECT_EQ(r.Resumen.Lineas, LineasDe(Plano()));
        // A stopped run keeps the lines already written, and there must be fewer of them than
        // grouped records; otherwise the stop came too late to test anything.
        EXPECT_LT(r.Resumen.Lineas, r.Resumen.Agrupadas);
    } else {
        EXPECT_EQ(r.Resumen.Lineas, LineasDe(Plano()));
        // Each error costs one line: con_errores, with 2 errors, must write 2 lines fewer than
        // were grouped, and its debits and credits must still balance.
        EXPECT_EQ(r.Resumen.Lineas, r.Resumen.Agrupadas - c.errores);
        EXPECT_TRUE(r.Cuadra());
    }
    // The run's answers were its own: the form's dialogs heard nothing, and are back, as is its mode.
    EXPECT_TRUE(Dialogos.Mensajes.isEmpty());
    EXPECT_TRUE(Dialogos.Errores.isEmpty());
    EXPECT_TRUE(Dialogos.Pedidos.isEmpty());
    // The run puts its own answers in place of the form's dialogs, so the same object must be back
    // afterwards, and table mode must be off even after the row that used it.
    EXPECT_EQ(Forma->Dialogos(), &Dialogos);
    EXPECT_FALSE(Forma->EnTabla);
}

// The names given to the cases become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Casos, ResultadoCorrida,
    testing::Values(
        TCasoResultado{"limpia", u"31/01/2022"_qs, u"7"_qs, {}, false, 0, TParada::Ninguna, TEstadoCorrida::Limpia, Exitoso, 1, 0},
        TCasoResultado{"con_errores", u"31/03/2022"_qs, u"7"_qs, {}, false, 0, TParada::Ninguna, TEstadoCorrida::ConErrores,
                       T("Proceso Terminado con Errores. Por Favor Verifique"), 1, 2},
        TCasoResultado{"tabla", u"28/02/2022"_qs, u"7"_qs, {}, true, 0, TParada::Ninguna, TEstadoCorrida::Limpia, Exitoso, 1, 0},
        TCasoResultado{"otra_empresa", u"31/01/2022"_qs, u"7"_qs, {}, false, TBdDemo::CodigoSegundaEmpresa, TParada::Ninguna,
                       TEstadoCorrida::Limpia, Exitoso, TBdDemo::CodigoSegundaEmpresa, 0},
        TCasoResultado{"detenida", u"31/01/2022"_qs, u"7"_qs, {}, false, 0, TParada::AlEscribir, TEstadoCorrida::Detenida, Detenido, 1, 0},
        TCasoResultado{"detenida_al_agrupar", u"31/01/2022"_qs, u"7"_qs, {}, false, 0, TParada::AlAgrupar,
                       TEstadoCorrida::DetenidaAlAgrupar, Detenido, 1, 0},
        TCasoResultado{"sin_archivo", u"31/01/2022"_qs, u"7"_qs, {}, false, 0, TParada::Ninguna, TEstadoCorrida::Cancelada, QString(), 1, 0},
        TCasoResultado{"sin_fecha", QString(), u"7"_qs, {}, false, 0, TParada::Ninguna, TEstadoCorrida::Fallida,
                       T("Debe ingresar la Fecha de Proceso antes de seleccionar Registros"), 0, 0},
        TCasoResultado{"sin_registros", u"01/01/2021"_qs, u"7"_qs, {}, false, 0, TParada::Ninguna, TEstadoCorrida::Fallida,
                       T("No existen registros seleccionados para procesar"), 0, 0},
        TCasoResultado{"filtro_de_otro_campo", u"31/01/2022"_qs, u"7"_qs, {{u"NO_EXISTE"_qs, rtl::TOperadorQbe::Igual, u"1"_qs}}, false,
                       0, TParada::Ninguna, TEstadoCorrida::Fallida, T("El campo «NO_EXISTE» no es un campo de la selección"), 0, 0},
        TCasoResultado{"sin_contabilidad", u"31/01/2022"_qs, u" "_qs, {}, false, 0, TParada::Ninguna, TEstadoCorrida::Fallida,
                       T("Falta el código de contabilidad"), 1, 0},
        TCasoResultado{"empresa_que_no_existe", u"31/01/2022"_qs, u"7"_qs, {}, false, 99, TParada::Ninguna, TEstadoCorrida::Fallida,
                       T("La empresa 99 no existe en la base de datos (GN_EMPRE)."), 0, 0}),
    [](const testing::TestParamInfo<TCasoResultado> &i) { return std::string(i.param.nombre); });

// The list has the log's entries, code and message, each with its field and value apart.
TEST_F(FormaPrueba, LosErroresDeLaCorridaSonLosDelLogConSuCampoYValor)
{
    const TResultadoCorrida r = TCorrida(*Forma).Correr({u"31/03/2022"_qs, u"7"_qs, {}, false, rtl::TDestino::Revisar(Plano()), 0});
    ASSERT_EQ(r.Estado, TEstadoCorrida::ConErrores);
    QStringList log;
    // The log stays in the session's dataset after the run, so it can be walked here from its
    // first record and compared entry by entry, order included.
    for (Lib->CdsRptErrores.First(); !Lib->CdsRptErrores.Eof(); Lib->CdsRptErrores.Next())
        log << Lib->CdsRptErrores.FieldByName(u"TXT_ERRO"_qs).AsString();
    QStringList lista;
    for (const TErrorRegistro &e : r.Errores) {
        // Rebuilds the log's entry from its parts: the code in bold with a colon, two blanks and
        // the message. A change to that format in the log must be made here too.
        lista << u"<b>"_qs + e.Codigo + u":</b>  "_qs + e.Mensaje;
        EXPECT_TRUE(e.Valor.contains(u'✓') && e.Valor.endsWith(u"31/03/2022")) << e.Valor.toStdString();
    }
    EXPECT_EQ(lista, log);
    // An ASSERT, because the next lines index the list and would read past its end if there were
    // fewer than two errors.
    ASSERT_EQ(r.Errores.size(), 2);
    EXPECT_EQ(r.Errores[0].Codigo, u"250505"_qs);
    EXPECT_EQ(r.Errores[1].Codigo, u"510515"_qs);

    // The next run's result has only its own.
    const TResultadoCorrida limpia = TCorrida(*Forma).Correr({u"31/01/2022"_qs, u"7"_qs, {}, false, rtl::TDestino::Revisar(Plano()), 0});
    EXPECT_EQ(limpia.Estado, TEstadoCorrida::Limpia);
    EXPECT_TRUE(limpia.Errores.isEmpty());
}

namespace {

// One row of the message test. The accounting code is 7 and the company is left unnamed in all of
// them, so they differ in date, destination and stop.
struct TCasoMensaje
{
    const char *nombre;
    QString fecha;
    bool tabla;
    TParada parada;
    QString primera; ///< the system's text
};

void PrintTo(const TCasoMensaje &c, std::ostream *os) { *os << c.nombre; }

class MensajeDeLaCorrida : public FormaPrueba, public testing::WithParamInterface<TCasoMensaje>
{
};

} // namespace

// Below the system's text the end message says what the run left, as the file read back and the
// table tell it: a stopped run names itself and its lines out of those grouped.
TEST_P(MensajeDeLaCorrida, DiceLoQueQuedoEscrito)
{
    const TCasoMensaje &c = GetParam();
    // Leaves an earlier file at the destination, so that a run stopped while grouping can be shown
    // to keep it byte for byte.
    const QByteArray anterior("plano de la corrida anterior\r\n");
    {
        QFile f(Plano());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(anterior);
    }
    Info.alProcesar = [&c](TFrmInfoP50 &m) {
        if ((c.parada == TParada::AlAgrupar && m.GaugeOcupado()) || (c.parada == TParada::AlEscribir && m.ItemActual() >= 2))
            m.BDetenerProcesoClick();
    };
    const TResultadoCorrida r = TCorrida(*Forma).Correr({c.fecha, u"7"_qs, {}, c.tabla, rtl::TDestino::Revisar(Plano()), 0});

    const QString iso = c.fecha.mid(6, 4) + u'-' + c.fecha.mid(3, 2) + u'-' + c.fecha.left(2);
    // The expected number of groups comes from running the grouping statement as a subquery for
    // company 1 and the date, not from the run's own summary, which could repeat its own mistake.
    const int agrupadas = Contar(u"SELECT COUNT(*) FROM (%1)"_qs.arg(
        rtl::JoinLines(TSentenciaAgrupada::Lineas(u"WHERE COD_EMPR = 1 AND FEC_PROC = '%1 00:00:00'"_qs.arg(iso)))));
    int errores = 0;
    for (Lib->CdsRptErrores.First(); !Lib->CdsRptErrores.Eof(); Lib->CdsRptErrores.Next())
        ++errores;
    // The expected message is built line by line in the order it is shown, because the final
    // comparison is of the whole list.
    QStringList esperado{c.primera};
    if (c.parada == TParada::AlAgrupar) {
        esperado << T("Se detuvo mientras se agrupaban los movimientos: no se escribió nada; el archivo anterior, si lo había, sigue igual.");
        QFile f(Plano());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), anterior);
    } else if (c.tabla) {
        esperado << T("Filas escritas en NM_PNCOR: %1 (proceso 1)").arg(Contar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs));
    } else {
        // The file is read back from disk, so the counts and totals expected in the message are
        // those really written, not those the run believes it wrote.
        const rtl::TCodePage cp;
        TLectorPlano lector(cp);
        lector.LeerArchivo(Plano());
        esperado << T("Archivo: %1").arg(QDir::toNativeSeparators(QFileInfo(Plano()).absoluteFilePath()));
        esperado << (c.parada == TParada::AlEscribir ? T("Líneas escritas: %1 de %2 (detenido por el usuario)").arg(lector.Lineas()).arg(agrupadas)
                                                     : T("Líneas escritas: %1").arg(lector.Lineas()));
        esperado << T("Total débitos: %1").arg(TPlanoContable::TextoCentesimos(lector.TotalDebitos()));
        esperado << T("Total créditos: %1").arg(TPlanoContable::TextoCentesimos(lector.TotalCreditos()));
        // A stop can fall between a debit and its credit, so the totals read from the file decide
        // which of the two sentences is expected.
        esperado << (lector.TotalDebitos() == lector.TotalCreditos() ? T("Débitos y créditos cuadran.") : T("Débitos y créditos NO cuadran."));
        if (c.parada == TParada::AlEscribir) {
            EXPECT_LT(lector.Lineas(), agrupadas);
        }
    }
    // The line about errors comes last and appears only when there are some; a clean run must not
    // say that there were 0.
    if (errores > 0)
        esperado << T("Registros con errores: %1").arg(errores);
    EXPECT_EQ(r.Mensaje.split(u'\n'), esperado);
}

// Failed and cancelled runs have no row here, because the test expects an end message with details
// below its first line.
INSTANTIATE_TEST_SUITE_P(
    Casos, MensajeDeLaCorrida,
    testing::Values(TCasoMensaje{"limpia", u"31/01/2022"_qs, false, TParada::Ninguna, Exitoso},
                    TCasoMensaje{"con_errores", u"31/03/2022"_qs, false, TParada::Ninguna, T("Proceso Terminado con Errores. Por Favor Verifique")},
                    TCasoMensaje{"detenida", u"31/01/2022"_qs, false, TParada::AlEscribir, Detenido},
                    TCasoMensaje{"detenida_al_agrupar", u"31/01/2022"_qs, false, TParada::AlAgrupar, Detenido},
                    TCasoMensaje{"tabla", u"28/02/2022"_qs, true, TParada::Ninguna, Exitoso}),
    [](const testing::TestParamInfo<TCasoMensaje> &i) { return std::string(i.param.nombre); });
