/*
 * These tests check the preview, which groups the selection as a file run does but writes neither
 * file nor table. They insert movements of their own, select a date, press the preview button and
 * read the model that the form keeps. The first test follows each line back to its movements and
 * compares keys and sums; the second checks totals that do not balance and a record that the file
 * cannot carry. Totals are compared as whole cents, so rounding in floating point cannot decide a
 * result.
 */
#include "forms/formaprueba.h"

#include "forms/vistaprevia.h"
#include "platform/core/text.h"

#include <QFileInfo>
#include <QSqlError>

#include <cmath>

using prueba::FormaPrueba;
using rtl::T;

namespace {

// Rounds instead of cutting off: 0.29 * 100 is slightly under 29 in floating point, and a plain
// conversion would give 28.
qint64 Centesimos(double v) { return std::llround(v * 100); }

} // namespace

// The preview's lines are the file run's, nothing is written, and each line drills down to exactly
// the movements of the selection it groups (none of another date with the same key), whose sum is
// the line's amount.
TEST_F(FormaPrueba, LaVistaPreviaBajaAlosMovimientosDeCadaLineaYNoEscribeNada)
{
    {
        // The query lives in its own block, so it is finished before the form starts using the
        // same connection.
        QSqlQuery q(Db().Connection());
        // Of another date, with the key of a line of 31/01/2022.
        ASSERT_TRUE(q.exec(u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, COD_TERC, OBS_ERVA) "
                           "SELECT COD_EMPR, '2022-02-28 00:00:00', COD_CUEN, TIP_CONT, NAT_TRAN, 999, COD_TERC, OBS_ERVA "
                           "FROM NM_NCMOV WHERE FEC_PROC = '2022-01-31 00:00:00' AND COD_CUEN = '237005' LIMIT 1"_qs))
            << q.lastError().text().toStdString();
    }
    // Counted before the preview and again after it: equal numbers show that the preview added no
    // rows.
    const int pncor = Contar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs);
    ASSERT_TRUE(Seleccionar(u"31/01/2022"_qs));
    Forma->SetEdtCont(u"7"_qs);
    // The cursor is left on the fifth row, away from either end, so the check at the end can tell
    // whether the preview put it back.
    Gen->QryNmNcmov.First();
    Gen->QryNmNcmov.MoveBy(4);
    const int registro = Gen->QryNmNcmov.RecNo();
    int mostradas = 0;
    // Takes the place of showing a window and counts how often the form asks for one.
    Forma->MostrarVistaPrevia = [&mostradas](const TModeloVistaPrevia &) { ++mostradas; };

    ASSERT_TRUE(Forma->Pulsar(Forma->BbtVistaPrevia)) << Dialogos.Errores.join(u'\n').toStdString();
    EXPECT_EQ(mostradas, 1);
    EXPECT_TRUE(Dialogos.Pedidos.isEmpty());
    EXPECT_TRUE(Dialogos.Errores.isEmpty());
    EXPECT_EQ(Contar(u"SELECT COUNT(*) FROM NM_PNCOR"_qs), pncor);
    EXPECT_FALSE(QFileInfo::exists(Plano()));
    const TModeloVistaPrevia &m = Forma->ModeloVistaPrevia();
    ASSERT_EQ(m.Lineas(), 66);
    // Totals are in cents: 1901894523 is 19018945,23.
    EXPECT_EQ(m.Debitos(), 1901894523);
    EXPECT_EQ(m.Creditos(), 1901894523);
    EXPECT_TRUE(m.Cuadra());
    EXPECT_TRUE(m.TextoTotales().contains(T("Débitos y créditos cuadran."))) << m.TextoTotales().toStdString();

    qsizetype movimientos = 0;
    for (qsizetype i = 0; i < m.Lineas(); ++i) {
        const TLineaVistaPrevia &l = m.Linea(i);
        const TRegistroAgrupado &r = l.Registro;
        SCOPED_TRACE(u"line %1, account %2"_qs.arg(i + 1).arg(r.COD_CUEN).toStdString());
        const TMovimientosLinea d = m.Movimientos(i, *Gen);
        ASSERT_FALSE(d.Filas.isEmpty());
        // Columns are found by name, so the checks do not depend on the order in which the
        // movements list them.
        const auto columna = [&d](const char *pNombre) { return d.Columnas.indexOf(QString::fromLatin1(pNombre)); };
        for (const QStringList &f : d.Filas) {
            EXPECT_EQ(f[columna("COD_CUEN")], r.COD_CUEN);
            EXPECT_EQ(f[columna("TIP_CONT")], r.TIP_CONT);
            EXPECT_EQ(f[columna("NAT_TRAN")], r.NAT_TRAN);
            EXPECT_EQ(f[columna("CCO_RELA")], r.CCO_RELA);
            EXPECT_EQ(f[columna("NRO_DOCU")], r.NRO_DOCU);
            EXPECT_EQ(f[columna("OBS_ERVA")], r.OBS_ERVA);
            // A line without a third party has a clear value here, which the list of movements
            // shows as empty text.
            EXPECT_EQ(f[columna("COD_TERC")], r.COD_TERC.isClear() ? QString() : r.COD_TERC.toString());
        }
        // This is where the inserted movement would show: matching by key without the date would
        // add its 999 to the sum.
        EXPECT_EQ(Centesimos(d.Suma), Centesimos(r.VAL_TRAN));
        // Debit and credit are added so that one check serves lines of either side, and the sum's
        // sign is dropped for the comparison.
        EXPECT_EQ(std::llabs(Centesimos(d.Suma)), l.Importes.Debito + l.Importes.Credito);
        movimientos += d.Filas.size();
    }
    // Each movement of the selection in exactly one line.
    EXPECT_EQ(movimientos, Gen->Seleccionados());
    EXPECT_EQ(Gen->QryNmNcmov.RecNo(), registro);
}

// A preview that does not balance says so; one with a record the file cannot carry lists it as
// the run would, without logging it; it needs a selection, and a date Accept would take.
TEST_F(FormaPrueba, LaVistaPreviaDiceSiCuadraYQueLineasNoPodriaLlevarElPlano)
{
    {
        QSqlQuery q(Db().Connection());
        // A debit of 100 against a credit of 70 does not balance. The third movement ends its text
        // with a tab, character 9, which the file cannot carry.
        ASSERT_TRUE(q.exec(u"INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) VALUES "
                           "(1, '2023-05-31 00:00:00', '1105', 'N', 'D', 100, 'NOMINA'), "
                           "(1, '2023-05-31 00:00:00', '2505', 'N', 'C', 70, 'NOMINA'), "
                           "(1, '2023-05-31 00:00:00', '2705', 'N', 'C', 5, 'MAYO' || char(9))"_qs))
            << q.lastError().text().toStdString();
    }
    EXPECT_FALSE(Forma->BbtVistaPrevia.Enabled);
    ASSERT_TRUE(Seleccionar(u"31/05/2023"_qs));
    EXPECT_TRUE(Forma->BbtVistaPrevia.Enabled);
    Forma->SetEdtCont(u"7"_qs);
    // The selection stays open while the box gets month 13, so the refusal comes from the date
    // alone.
    Forma->SetEdtFecProc(u"31/13/2023"_qs);
    EXPECT_FALSE(Forma->Pulsar(Forma->BbtVistaPrevia));
    EXPECT_EQ(Dialogos.Errores, QStringList{T("Fecha inicial no es fecha válida")});
    Forma->SetEdtFecProc(u"31/05/2023"_qs);
    ASSERT_TRUE(Forma->Pulsar(Forma->BbtVistaPrevia)) << Dialogos.Errores.join(u'\n').toStdString();
    const TModeloVistaPrevia &m = Forma->ModeloVistaPrevia();
    // The record with the tab is neither a line nor part of the totals: credits are 7000 cents,
    // where its 5 would have made them 7500.
    ASSERT_EQ(m.Lineas(), 2);
    EXPECT_EQ(m.Debitos(), 10000);
    EXPECT_EQ(m.Creditos(), 7000);
    EXPECT_FALSE(m.Cuadra());
    EXPECT_TRUE(m.TextoTotales().contains(T("NO cuadran"))) << m.TextoTotales().toStdString();
    ASSERT_EQ(m.Errores().size(), 1);
    EXPECT_EQ(m.Errores()[0].Codigo, u"2705"_qs);
    EXPECT_EQ(m.Errores()[0].Campo, u"OBS_ERVA"_qs);
    // The error is listed in the preview's model only. The library's flag stays down, so the
    // errors button stays disabled.
    EXPECT_FALSE(Lib->gBoIndErro);
    EXPECT_FALSE(Forma->BbtErrores.Enabled);
}
