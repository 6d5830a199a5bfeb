/*
 * An application object that turns exceptions escaping event delivery into a log line and one
 * error box, so the event loop keeps running. SIGTERM and SIGINT are handled through a socket
 * pair. The signal handler only writes a byte to one end, and a QSocketNotifier on the other end
 * wakes the event loop. The loop then runs the shutdown callback and exits. A helper also installs
 * Qt's Spanish (Mexico) translations.
 */
#include "app/Aplicacion.h"

#include "common/Mensaje.h"
#include "db/fbError.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <QtDebug>

#include <csignal>
#include <memory>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes to [0] and the notifier watches [1]. Both stay -1 until the socket
// pair is created.
int g_tubo[2] = {-1, -1};
// Set while an error box is open, so a second error meanwhile only gets logged.
bool g_mostrando = false;

// The handler does nothing but write(), which may be called from a signal handler. All the real
// work waits for the event loop.
void AlRecibirSenal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_tubo[0], &c, 1);
}

} // namespace

TAplicacion::TAplicacion(int &argc, char **argv) : QApplication(argc, argv) {}

TAplicacion::~TAplicacion()
{
    // Default handlers are restored only when ours were installed, which the notifier's existence
    // shows.
    if (m_notificador) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }
}

// Rethrows and matches the exception by type in order. Database errors get the connection advice
// plus the driver text, program errors their own text and optional detail, and anything else a
// generic text. '\r' separates the parts.
QString TAplicacion::TextoExcepcion(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const ErrorFb &f) {
        return QStringLiteral("Ocurrió un error en la base de datos y la operación no se terminó. Revise la "
                              "conexión con el servidor e intente de nuevo.\r") +
               f.texto();
    } catch (const ErrorPrograma &p) {
        // Los errores propios ya dicen qué pasó y qué hacer
        return p.detalle().isEmpty() ? p.texto() : p.texto() + QStringLiteral("\r") + p.detalle();
    } catch (const std::exception &x) {
        return QStringLiteral("Ocurrió un error inesperado y la operación no se terminó. Intente de nuevo; si "
                              "se repite, cierre el programa y vuelva a entrar.\r") +
               QString::fromLocal8Bit(x.what());
    } catch (...) {
        return QStringLiteral("Ocurrió un error inesperado y la operación no se terminó. Intente de nuevo; si "
                              "se repite, cierre el programa y vuelva a entrar.");
    }
}

// Returns what f returns, or false after any exception, once it has been logged and shown.
bool TAplicacion::Protegido(const std::function<bool()> &f)
{
    try {
        return f();
    } catch (...) {
        const QString texto = TextoExcepcion(std::current_exception());
        // The '\r' separators become spaces so the log entry stays on one line.
        qWarning().noquote() << "Excepción atrapada en el ciclo de eventos:" << QString(texto).replace(QLatin1Char('\r'), QLatin1Char(' '));
        // Un error mientras se muestra el aviso de otro no abre una segunda caja
        if (!g_mostrando) {
            g_mostrando = true;
            try {
                Mensaje(texto, TituloAviso(), MsjError);
            } catch (const std::exception &x) {
                // Sin caja que mostrar queda la bitácora
                qWarning().noquote() << "No se pudo mostrar el aviso:" << x.what();
            }
            g_mostrando = false;
        }
        return false;
    }
}

bool TAplicacion::notify(QObject *receptor, QEvent *evento)
{
    // Every event Qt delivers passes through Protegido, so an exception thrown in a handler ends
    // at the error box instead of leaving the event loop.
    return Protegido([&] { return QApplication::notify(receptor, evento); });
}

// The callback is replaced on every call, but the socket pair and handlers are set up once. If
// socketpair fails, no handlers are installed and the signals keep their default action.
void TAplicacion::AtiendeSenales(std::function<void()> alCerrar)
{
    m_alCerrar = std::move(alCerrar);
    if (m_notificador)
        return;
    // Both descriptors are marked close-on-exec right after, so spawned programs do not inherit
    // them.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_tubo) != 0)
        return;
    ::fcntl(g_tubo[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_tubo[1], F_SETFD, FD_CLOEXEC);
    m_notificador = new QSocketNotifier(g_tubo[1], QSocketNotifier::Read, this);
    connect(m_notificador, &QSocketNotifier::activated, this, &TAplicacion::senalRecibida);
    struct sigaction sa = {};
    sa.sa_handler = AlRecibirSenal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

void TAplicacion::senalRecibida()
{
    char c;
    // Reading the byte drains the socket. Otherwise the notifier would keep firing for data that
    // is already handled.
    [[maybe_unused]] const auto n = ::read(g_tubo[1], &c, 1);
    qInfo() << "Señal de terminación recibida: el programa se cierra";
    // The callback runs before the exit request, while windows and the event loop are still alive.
    if (m_alCerrar)
        m_alCerrar();
    // Sale también de los diálogos modales abiertos
    QCoreApplication::exit(0);
}

// Returns the installed translator, owned by `app`, or nullptr when no file loads. On failure the
// unique_ptr deletes the unused translator.
QTranslator *CargaTraduccionesQt(QCoreApplication &app)
{
    const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Loading with this locale tries the regional file name before the plain Spanish one.
    const QLocale es(QLocale::Spanish, QLocale::Mexico);
    auto t = std::make_unique<QTranslator>(&app);
    // qtbase_es trae los botones y diálogos estándar
    if (!t->load(es, QStringLiteral("qtbase"), QStringLiteral("_"), carpeta)) {
        qWarning().noquote() << "No se encontraron las traducciones de Qt al español en" << carpeta;
        return nullptr;
    }
    app.installTranslator(t.get());
    // Ownership goes to `app` as parent, so the pointer is released rather than deleted.
    return t.release();
}
