// Impresora térmica en el diálogo "Imprimir": el lenguaje y la resolución se recuerdan por
// impresora en la estación, y el trabajo llega crudo (ZPL) a la cola de CUPS. La cola de prueba
// manda lo que recibe a un puerto local, como una impresora de red en el 9100.
#include "labels/ImprimirForma.h"

#include "db/Registro.h"
#include "report/FuenteDatos.h"
#include "report/SalidaZpl.h"

#include "Codigos.h"
#include "Entorno.h"
#include "LectorZpl.h"
#include "Respondedor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs a program and waits up to 30 s, with its output and error streams merged. It returns the
// exit code, or -1 on timeout or crash. The text is read only when `salida` is given.
int Corre(const QString &programa, const QStringList &args, QString *salida = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, args);
    if (!p.waitForFinished(30000))
        return -1;
    if (salida)
        *salida = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Cola cruda de CUPS hacia un puerto de esta prueba; se borra al terminar
class ColaCruda
{
public:
    ColaCruda()
    {
        // The address is zeroed, so the port is 0 and the system chooses a free one; `getsockname`
        // then reads back which port it chose.
        m_servidor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof dir;
        // If any step fails, `error` is set and `m_creada` stays false, so the test skips instead
        // of failing.
        if (m_servidor < 0 || ::bind(m_servidor, reinterpret_cast<sockaddr *>(&dir), sizeof dir) != 0 ||
            ::listen(m_servidor, 1) != 0 || ::getsockname(m_servidor, reinterpret_cast<sockaddr *>(&dir), &largo) != 0) {
            error = QStringLiteral("no se pudo abrir el puerto local");
            return;
        }
        // The process id is added to the queue name, so runs that happen at the same time do not
        // clash.
        nombre = QStringLiteral("ZplPrueba_%1").arg(QCoreApplication::applicationPid());
        const QString dispositivo = QStringLiteral("socket://127.0.0.1:%1").arg(ntohs(dir.sin_port));
        // The queue is created enabled, pointing at the local port. Any lpadmin output goes into
        // `error`, and the queue only counts as created when lpadmin exits with 0.
        m_creada = Corre(QStringLiteral("lpadmin"), {"-p", nombre, "-E", "-v", dispositivo}, &error) == 0;
    }
    ~ColaCruda()
    {
        // Only a queue this object created is deleted.
        if (m_creada)
            Corre(QStringLiteral("lpadmin"), {"-x", nombre});
        if (m_servidor >= 0)
            ::close(m_servidor);
    }
    bool creada() const { return m_creada; }

    // Lo que llegó en la siguiente conexión de CUPS
    QByteArray recibe()
    {
        // This waits up to 60 s for CUPS to connect. On timeout it returns empty data, which then
        // fails the ZPL checks.
        pollfd espera{m_servidor, POLLIN, 0};
        if (::poll(&espera, 1, 60000) != 1)
            return {};
        const int s = ::accept(m_servidor, nullptr, nullptr);
        if (s < 0)
            return {};
        QByteArray datos;
        char bufer[65536];
        for (;;) {
            pollfd p{s, POLLIN, 0};
            // Reading stops after 10 s without data, so a connection that stays open cannot hang
            // the test.
            if (::poll(&p, 1, 10000) != 1)
                break;
            const ssize_t n = ::read(s, bufer, sizeof bufer);
            // A read of 0 means CUPS closed the connection; a negative value is an error.
            if (n <= 0)
                break;
            datos.append(bufer, n);
        }
        ::close(s);
        return datos;
    }

    QString nombre, error;

private:
    int m_servidor = -1;
    bool m_creada = false;
};

struct VariableEntorno
{
    // The old value and whether it was set are captured before `qputenv`. The members are declared
    // in the same order as this initializer list, so both reads happen before the write.
    VariableEntorno(const char *n, const QByteArray &v) : nombre(n), antes(qgetenv(n)), habia(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, v);
    }
    ~VariableEntorno()
    {
        // A variable that was not set before is unset again, not left as an empty string.
        if (habia)
            qputenv(nombre, antes);
        else
            qunsetenv(nombre);
    }
    const char *nombre;
    QByteArray antes;
    bool habia;
};

} // namespace

TEST(ImprimirZpl, LenguajePorImpresoraYTrabajoCrudoALaCola)
{
    ColaCruda cola;
    if (!cola.creada())
        GTEST_SKIP() << "No se pudo crear la cola de CUPS de prueba: " << cola.error.toStdString();
    QTemporaryDir xdg, formas;
    // The settings file is redirected into the temporary folder, so the per-printer choice does
    // not touch the real user settings.
    const VariableEntorno config("XDG_CONFIG_HOME", QFile::encodeName(xdg.path()));
    const QString carpeta = formas.path() + QStringLiteral("/Formatos/");
    QDir().mkpath(carpeta);
    ASSERT_TRUE(QFile::copy(Entorno::fuentes() + QStringLiteral("/Formatos/Térmica 50x25.fr3"), carpeta + QStringLiteral("Térmica 50x25.fr3")));
    DatosTabla datos;
    QString error;
    ASSERT_TRUE(LeeDatos(Entorno::fuentes() + QStringLiteral("/tests/report/datos/etiquetas.csv"), datos, error));

    Respondedor r;
    {
        TfImprimirForma d(nullptr);
        d.ponCarpetaFormas(carpeta);
        d.ponDatos(&datos);
        d.show();
        const int i = d.cbImpresora()->findText(cola.nombre);
        ASSERT_GE(i, 0) << "CUPS no lista la cola " << cola.nombre.toStdString();
        d.cbImpresora()->setCurrentIndex(i);
        // Una impresora nueva imprime la imagen de la página
        EXPECT_EQ(d.cbLenguaje()->currentText(), QStringLiteral("Imagen"));
        EXPECT_FALSE(d.cbResolucion()->isEnabled());
        // Con el teclado: ZPL a 300 ppp, guardado al momento para esta impresora
        d.cbLenguaje()->setFocus();
        // The change is made with real key presses, which is the path where the choice must be
        // saved at once.
        QTest::keyClick(d.cbLenguaje(), Qt::Key_Down);
        EXPECT_EQ(d.cbLenguaje()->currentText(), QStringLiteral("ZPL"));
        EXPECT_TRUE(d.cbResolucion()->isEnabled());
        QTest::keyClick(d.cbResolucion(), Qt::Key_Down);
        EXPECT_EQ(d.cbResolucion()->currentText(), QStringLiteral("300 ppp"));
        // The saved entry must hold ZPL at 300 for this queue, and `RutaIni` must point inside the
        // redirected folder.
        EXPECT_EQ(LeeAjusteLenguaje(RutaIni(), cola.nombre), (AjusteLenguaje{true, 300}));
        EXPECT_TRUE(RutaIni().startsWith(xdg.path()));

        EXPECT_EQ(d.forma(), QStringLiteral("Térmica 50x25"));
        QTest::mouseClick(d.bImprimir(), Qt::LeftButton);
        ASSERT_EQ(r.cuantos(), 1) << r.textos().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.ultimo().texto,
                  QStringLiteral("Se envió a la impresora \"%1\" la forma \"Térmica 50x25\" (3 páginas).").arg(cola.nombre));
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // Llega el ZPL tal cual: tres etiquetas de 50 x 25 mm a 300 ppp que se leen con sus claves
    const QByteArray recibido = cola.recibe();
    const ZplLeido l = LeeZpl(recibido);
    EXPECT_TRUE(l.error.isEmpty()) << l.error.toStdString() << recibido.left(400).toStdString();
    ASSERT_EQ(l.etiquetas.size(), 3) << recibido.left(400).toStdString();
    const QStringList claves = {"7501000000005", "7501000000012", "7501000000029"};
    for (int i = 0; i < 3; ++i) {
        // "^PW591" is the ZPL print width in dots: 50 mm × 300 / 25.4 ≈ 590.6, which rounds to
        // 591.
        EXPECT_TRUE(l.etiquetas[i].comandos.contains(QStringLiteral("^PW591")));
        EXPECT_EQ(LeeCodigo(DibujaEtiquetaZpl(l.etiquetas[i])), claves[i]);
    }

    // Otra vez el diálogo: la cola recuerda ZPL a 300 ppp; otra impresora sigue con imagen
    {
        TfImprimirForma d(nullptr);
        d.ponCarpetaFormas(carpeta);
        d.show();
        d.cbImpresora()->setCurrentIndex(d.cbImpresora()->findText(cola.nombre));
        EXPECT_EQ(d.cbLenguaje()->currentText(), QStringLiteral("ZPL"));
        EXPECT_EQ(d.cbResolucion()->currentText(), QStringLiteral("300 ppp"));
        // Only the first other printer in the list is checked. If the queue is the only printer,
        // nothing is checked here.
        for (int i = 0; i < d.cbImpresora()->count(); ++i)
            if (d.cbImpresora()->itemText(i) != cola.nombre) {
                d.cbImpresora()->setCurrentIndex(i);
                EXPECT_EQ(d.cbLenguaje()->currentText(), QStringLiteral("Imagen")) << d.cbImpresora()->itemText(i).toStdString();
                break;
            }
    }
}

TEST(ImprimirZpl, EnvioCrudoAColaQueNoExiste)
{
    // The process id keeps the queue name from matching any existing queue. Sending must fail with
    // a message that names the printer.
    const ResultadoEnvio r = EnviaCrudo(QStringLiteral("NoExisteZpl_%1").arg(QCoreApplication::applicationPid()), "^XA^XZ\n");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.mensaje.startsWith(QStringLiteral("La impresora \"NoExisteZpl_"))) << r.mensaje.toStdString();
    EXPECT_TRUE(r.mensaje.contains(QStringLiteral("no aceptó el trabajo"))) << r.mensaje.toStdString();
    // An empty printer name is rejected with its own message.
    const ResultadoEnvio sin = EnviaCrudo(QString(), "^XA^XZ\n");
    EXPECT_FALSE(sin.ok);
    EXPECT_EQ(sin.mensaje, QStringLiteral("No se eligió la impresora."));
}
