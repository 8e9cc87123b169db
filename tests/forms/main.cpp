#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // The error report lays out its text with the GUI's fonts. Listing the tests
    // runs this too, without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
