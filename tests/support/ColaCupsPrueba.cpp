/*
 * Builds a throwaway CUPS queue whose backend is a shell script written by the test, so a job sent
 * to it ends with a chosen exit code or a 20 s delay. The constructor checks for the client tools
 * and a running scheduler, writes the script into the CUPS backend folder, creates the queue with
 * lpadmin and waits until Qt lists it. Any failing step stores a reason in m_motivo and returns
 * with m_lista still false. The destructor deletes the queue and the script, and detiene/rechaza
 * disable the queue or make it reject jobs through the same process runner.
 */
#include "ColaCupsPrueba.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {
const QString kCarpetaBackends = QStringLiteral("/usr/lib/cups/backend/");
// Counts the queues made in this process so that each gets its own name and scheme. For example,
// the second queue of pid 123 is EtqPrueba_123_2 with scheme etqprueba123n2.
int g_colas = 0;
} // namespace

// Runs a program with stdout and stderr merged and waits up to 30 s. On timeout the process is
// killed and false is returned with a note in salida. Success needs a normal exit with code 0.
bool ColaCupsPrueba::corre(const QString &programa, const QStringList &argumentos, QString *salida)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(2000);
        if (salida)
            *salida = programa + QStringLiteral(" no terminó");
        return false;
    }
    if (salida)
        *salida = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

ColaCupsPrueba::ColaCupsPrueba(int codigo, const QString &politica)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    ++g_colas;
    m_nombre = QStringLiteral("EtqPrueba_%1_%2").arg(pid).arg(g_colas);
    const QString esquema = QStringLiteral("etqprueba%1n%2").arg(pid).arg(g_colas);
    // Each tool is looked up first, so a missing client package gives a readable reason rather
    // than a failed QProcess.
    for (const char *p : {"lpadmin", "lpstat", "cupsdisable", "cupsreject"})
        if (QStandardPaths::findExecutable(QLatin1String(p)).isEmpty()) {
            m_motivo = QStringLiteral("No está %1 (paquete cups-client)").arg(QLatin1String(p));
            return;
        }
    QString salida;
    // A nonzero exit from lpstat -r becomes the reason, with its own output appended.
    if (!corre(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &salida)) {
        m_motivo = QStringLiteral("CUPS no está corriendo (scripts/impresora_pdf.sh lo arranca): ") + salida;
        return;
    }
    // El backend: lo ejecuta cupsd con la URI de la cola en DEVICE_URI
    m_backend = kCarpetaBackends + esquema;
    {
        QFile f(m_backend);
        // Writing here needs permission on the system backend folder. On failure m_backend is
        // cleared so that the destructor removes no file.
        if (!f.open(QIODevice::WriteOnly)) {
            m_motivo = QStringLiteral("No se puede escribir un backend de CUPS en %1 (se necesita root)").arg(kCarpetaBackends);
            m_backend.clear();
            return;
        }
        // Without arguments the script prints a device line for CUPS's device listing. Otherwise
        // it discards the job data and takes the text after ":/" in DEVICE_URI as its exit code.
        // It sleeps 20 s and exits 0 for "espera", and writes an ERROR line to stderr for any
        // nonzero code.
        f.write("#!/bin/sh\n"
                "if [ $# -eq 0 ]; then echo 'direct " + esquema.toUtf8() + " \"Desconocido\" \"Cola de prueba\"'; exit 0; fi\n"
                "cat > /dev/null 2>&1 || true\n"
                "codigo=\"${DEVICE_URI#*:/}\"\n"
                "if [ \"$codigo\" = espera ]; then sleep 20; exit 0; fi\n"
                "if [ \"$codigo\" != 0 ]; then echo \"ERROR: " + kFallaSimulada.toUtf8() + "\" >&2; fi\n"
                "exit \"$codigo\"\n");
        f.close();
        // Only the owner may write, but everyone may read and execute, so the scheduler can run
        // the script whatever user it runs it as.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                         QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    // A negative codigo selects the delay path. For pid 123, queue 1: codigo -1 gives
    // "etqprueba123n1:/espera", and codigo 4 gives "etqprueba123n1:/4".
    const QString uri = esquema + QStringLiteral(":/") + (codigo < 0 ? QStringLiteral("espera") : QString::number(codigo));
    // -E enables the queue and lets it accept jobs, and printer-error-policy sets how CUPS reacts
    // when the backend fails.
    if (!corre(QStringLiteral("lpadmin"), {QStringLiteral("-p"), m_nombre, QStringLiteral("-E"), QStringLiteral("-v"), uri,
                                           QStringLiteral("-o"), QStringLiteral("printer-error-policy=") + politica},
               &salida)) {
        m_motivo = QStringLiteral("No se pudo crear la cola de prueba con lpadmin: ") + salida;
        return;
    }
    // Qt lee la lista de impresoras de CUPS: se espera a que la vea
    for (int i = 0; i < 50 && QPrinterInfo::printerInfo(m_nombre).isNull(); ++i)
        QThread::msleep(100);
    m_lista = !QPrinterInfo::printerInfo(m_nombre).isNull();
    if (!m_lista)
        m_motivo = QStringLiteral("Qt no ve la cola de prueba ") + m_nombre;
}

ColaCupsPrueba::~ColaCupsPrueba()
{
    // Runs even when the constructor stopped early; the result of lpadmin is ignored here.
    corre(QStringLiteral("lpadmin"), {QStringLiteral("-x"), m_nombre});
    if (!m_backend.isEmpty())
        QFile::remove(m_backend);
}

bool ColaCupsPrueba::detiene(const QString &razon)
{
    return corre(QStringLiteral("cupsdisable"), {QStringLiteral("-r"), razon, m_nombre});
}

bool ColaCupsPrueba::rechaza(const QString &razon)
{
    return corre(QStringLiteral("cupsreject"), {QStringLiteral("-r"), razon, m_nombre});
}
