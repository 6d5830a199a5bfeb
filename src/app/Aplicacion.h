#pragma once

#include <QApplication>

#include <functional>

class QSocketNotifier;

// La aplicación del programa: ninguna excepción sale del ciclo de eventos, carga las
// traducciones de Qt al español y atiende SIGTERM/SIGINT cerrando como el usuario.
class TAplicacion : public QApplication
{
    Q_OBJECT
public:
    TAplicacion(int &argc, char **argv);
    ~TAplicacion() override;

    bool notify(QObject *receptor, QEvent *evento) override;

    // Ejecuta f; una excepción que escapa se vuelve mensaje en español y línea de registro.
    // Devuelve lo que devolvió f, o false si lanzó.
    static bool Protegido(const std::function<bool()> &f);
    // Texto del mensaje para una excepción atrapada (la actual)
    static QString TextoExcepcion(std::exception_ptr e);

    // SIGTERM y SIGINT llaman a alCerrar en el hilo de la interfaz
    void AtiendeSenales(std::function<void()> alCerrar);

private:
    void senalRecibida();
    QSocketNotifier *m_notificador = nullptr;
    std::function<void()> m_alCerrar;
};

class QTranslator;
// Carga las traducciones de Qt al español (botones Aceptar, Sí, No, Cancelar...).
// Devuelve el traductor instalado (de la aplicación), o nulo si no se encontraron.
QTranslator *CargaTraduccionesQt(QCoreApplication &app);
