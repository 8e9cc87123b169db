// The main of the test executables that need a GUI application (fonts, windows): offscreen
// unless the environment names a platform, also when the tests are only being listed.

#ifdef CNM_PRUEBA_WIDGETS
#include <QApplication>
using TAplicacionPrueba = QApplication;
#else
#include <QGuiApplication>
using TAplicacionPrueba = QGuiApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TAplicacionPrueba app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
