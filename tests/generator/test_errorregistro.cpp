// A record that fails names its field and value apart from its message, from where the
// error is raised to the generator's list.
#include "generadorprueba.h"
#include "registroejemplo.h"

#include "common/impresion.h"
#include "generator/eregistro.h"
#include "generator/escritorplano.h"
#include "generator/planocontable.h"
#include "platform/core/codepage.h"
#include "platform/core/text.h"

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>

using prueba::GeneradorPrueba;
using rtl::T;

namespace {

struct CasoRegistro
{
    const char *nombre;
    std::function<void(TRegistroAgrupado &)> cambiar;
    QString campo;
    QString valor;
    QString mensaje;
};

void PrintTo(const CasoRegistro &c, std::ostream *os) { *os << c.nombre; }

class ErrorDeRegistro : public testing::TestWithParam<CasoRegistro>
{
protected:
    static TRegistroAgrupado registro() { return prueba::RegistroEjemplo(QStringLiteral("N")); }

    QTemporaryDir m_dir;
    const rtl::TCodePage m_cp;
    const TDatosPlano m_datos = TDatosPlano::Preparar(QStringLiteral("03/03/2022"), QStringLiteral("7"), m_cp);
};

} // namespace

// The line is built and written as the file run does; the first that refuses the record raises.
TEST_P(ErrorDeRegistro, LlevaElCampoYElValorConElMensajeDeSiempre)
{
    TRegistroAgrupado r = registro();
    GetParam().cambiar(r);
    TEscritorPlano escritor(m_dir.filePath(QStringLiteral("plano.txt")), m_cp);
    try {
        escritor.Agregar(TPlanoContable::Linea(r, m_datos));
        ADD_FAILURE() << "aceptado";
    } catch (const ERegistro &e) {
        EXPECT_EQ(e.Campo(), GetParam().campo);
        EXPECT_EQ(e.Valor(), GetParam().valor);
        EXPECT_EQ(e.message(), GetParam().mensaje);
    }
    EXPECT_EQ(escritor.Lineas(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ErrorDeRegistro,
    testing::Values(
        CasoRegistro{"importe_de_mas_de_17_cifras", [](TRegistroAgrupado &r) { r.VAL_TRAN = 1e15; }, u"VAL_TRAN"_qs, u"1E15"_qs,
                     T("El valor 1E15 no cabe en los 17 dígitos del campo de valor")},
        CasoRegistro{"importe_no_finito", [](TRegistroAgrupado &r) { r.VAL_TRAN = std::numeric_limits<double>::infinity(); },
                     u"VAL_TRAN"_qs, u"INF"_qs, T("El valor INF no es un importe: la suma de sus movimientos no es un número finito")},
        CasoRegistro{"tercero_que_no_cabe", [](TRegistroAgrupado &r) { r.COD_TERC = 1e300; }, u"COD_TERC"_qs, u"1E300"_qs,
                     T("El tercero 1E300 no cabe en el campo COD_TERC (16 caracteres, hasta 15 cifras significativas y sin exponente)")},
        // A character the file refuses: the field's value as the line carries it, without its padding.
        CasoRegistro{"salto_en_la_observacion", [](TRegistroAgrupado &r) { r.OBS_ERVA = u"NOMINA\r\nX"_qs; }, u"OBS_ERVA"_qs,
                     u"NOMINA\r\nX03/03/2022"_qs,
                     T("El carácter de control U+000D del campo OBS_ERVA, posición 351 de la línea, no se admite en el archivo plano")},
        CasoRegistro{"tabulador_en_la_cuenta", [](TRegistroAgrupado &r) { r.COD_CUEN = u"5\t1"_qs; }, u"COD_CUEN"_qs, u"5\t1"_qs,
                     T("El carácter de control U+0009 del campo COD_CUEN, posición 28 de la línea, no se admite en el archivo plano")},
        CasoRegistro{"blancos_propios_del_centro", [](TRegistroAgrupado &r) { r.CCO_RELA = u"10\x7F  "_qs; }, u"CCO_RELA"_qs,
                     u"10\x7F  "_qs,
                     T("El carácter de control U+007F del campo CCO_RELA, posición 56 de la línea, no se admite en el archivo plano")},
        CasoRegistro{"fuera_de_la_pagina", [](TRegistroAgrupado &r) { r.COD_CUEN = u"5Ω"_qs; }, u"COD_CUEN"_qs, u"5Ω"_qs,
                     T("El carácter «Ω» (U+03A9) del campo COD_CUEN, posición 28 de la línea, no existe en la página de códigos "
                       "windows-1252")}),
    [](const testing::TestParamInfo<CasoRegistro> &i) { return std::string(i.param.nombre); });

// The generator lists each record the log names, with the same code and message and the field and
// value apart; the next run starts a list of its own.
TEST_F(GeneradorPrueba, LaListaDeErroresEsLaDelLogConCampoYValor)
{
    Forma.Fecha = QStringLiteral("30/06/2022"); // a remark outside the code page and an amount of 10^15, twice each
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    Gen->InsertarAgrupados();
    const QStringList log = Errores();
    const QList<TErrorRegistro> &lista = Gen->Errores();
    ASSERT_EQ(lista.size(), log.size());
    for (qsizetype i = 0; i < lista.size(); ++i)
        EXPECT_EQ(u"<b>"_qs + lista[i].Codigo + u":</b>  "_qs + lista[i].Mensaje, log[i]);
    QStringList campos;
    for (const TErrorRegistro &e : lista) {
        campos << e.Codigo + u' ' + e.Campo;
        if (e.Campo == u"VAL_TRAN")
            EXPECT_EQ(e.Valor, u"1E15"_qs);
        else
            EXPECT_TRUE(e.Valor.contains(u'Д') && e.Valor.endsWith(u"30/06/2022")) << e.Valor.toStdString();
    }
    EXPECT_EQ(campos, (QStringList{u"250505 OBS_ERVA"_qs, u"250505 VAL_TRAN"_qs, u"510506 OBS_ERVA"_qs, u"519595 VAL_TRAN"_qs}));

    Gen->QryNmNcmov.Close();
    Forma.Fecha = QStringLiteral("31/01/2022");
    Lib.InicLog();
    Seleccionar();
    Gen->PrepararNmNcmovAgrupado();
    Gen->InsertarAgrupados();
    EXPECT_TRUE(Gen->Errores().isEmpty());
}
