// Punto de entrada común de los ejecutables de prueba: con ventanas (QApplication) o sin ellas
// (QGuiApplication, las pruebas del núcleo del motor de formas).
#ifdef ETQ_PRUEBAS_VENTANAS
#include <QApplication>
using AplicacionPrueba = QApplication;
#else
#include <QGuiApplication>
using AplicacionPrueba = QGuiApplication;
#endif
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    AplicacionPrueba app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
