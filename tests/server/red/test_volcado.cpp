#include "server/red/volcado.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

cnmpncor::ProveedorMensaje Paquete(qint64 pInFila, int pInBytes)
{
    cnmpncor::ProveedorMensaje m;
    m.mutable_paquete()->set_primera_fila(pInFila);
    m.mutable_paquete()->add_filas()->add_valores()->set_texto(std::string(size_t(pInBytes), 'x'));
    return m;
}

// The packets come out in the order they went in, whether they waited in memory or in the file,
// and whether the sender keeps up or falls behind and catches up again.
TEST(Volcado, LosPaquetesSalenEnSuOrdenDesdeLaMemoriaYDesdeElArchivo)
{
    TVolcado v(qint64(1) << 30);
    const int paquetes = 400;
    std::jthread lector([&] {
        for (int i = 0; i < paquetes; ++i) {
            v.Agregar(Paquete(i, 10000));
            if (i == 300)
                std::this_thread::sleep_for(50ms); // the sender drains the file and memory is used again
        }
        v.Terminar();
    });
    int siguiente = 0;
    for (cnmpncor::ProveedorMensaje m;;) {
        const TVolcado::TTurno t = v.Siguiente(m, 5s);
        ASSERT_NE(t, TVolcado::TTurno::Nada);
        if (t == TVolcado::TTurno::Fin)
            break;
        ASSERT_EQ(m.paquete().primera_fila(), siguiente++);
        if (siguiente == 10)
            std::this_thread::sleep_for(100ms); // fallen behind: the rest goes to the file
    }
    EXPECT_EQ(siguiente, paquetes);
    EXPECT_EQ(v.Error(), nullptr);
}

TEST(Volcado, MasDeLoQueAdmiteSeRechazaYUnErrorDelLectorLlegaAlFinal)
{
    TVolcado v(100000);
    v.Agregar(Paquete(0, 60000));
    EXPECT_THROW(v.Agregar(Paquete(1, 60000)), EVolcadoLleno);
    cnmpncor::ProveedorMensaje m;
    EXPECT_EQ(v.Siguiente(m, 0ms), TVolcado::TTurno::Mensaje);
    EXPECT_EQ(v.Siguiente(m, 0ms), TVolcado::TTurno::Nada);
    // Taken, it no longer counts.
    v.Agregar(Paquete(1, 60000));
    v.Terminar(std::make_exception_ptr(rtl::Exception(QStringLiteral("se perdió la conexión"))));
    EXPECT_EQ(v.Siguiente(m, 0ms), TVolcado::TTurno::Mensaje);
    EXPECT_EQ(m.paquete().primera_fila(), 1);
    EXPECT_EQ(v.Siguiente(m, 0ms), TVolcado::TTurno::Fin);
    EXPECT_NE(v.Error(), nullptr);
}

} // namespace
