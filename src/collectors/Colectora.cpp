/*
 * Handles the exchange with the collector device: paths under the user's data folder, settings
 * from the "Etiquetas" folder, the communication program's arguments, and parsing of the returned
 * count file. DescargaColectora ties these together. It moves any old count file aside, runs the
 * program under TfEsperaProceso, turns the outcome into an error text, then reads and parses the
 * new count. TfEsperaProceso runs the program in its own process group, with a timeout and a
 * Cancel button. Its termina is the one exit point: it records the first outcome and stops the
 * process. The download time limit is shared state that PonLimiteDescarga can change.
 */
#include "collectors/Colectora.h"

#include "collectors/ArchivoArticulos.h"
#include "common/Dialogos.h"
#include "db/Registro.h"
#include "db/fbTexto.h"
#include "platform/CarpetasEspeciales.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <signal.h>
#include <unistd.h>

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Function-local static, so the limit (default 300000 ms, five minutes) can be changed by
// PonLimiteDescarga and is shared by every download.
int &limiteDescarga()
{
    static int ms = 5 * 60 * 1000;
    return ms;
}

} // namespace

// Runs mkpath on every call, so the folder exists before any path under it is used; the path is
// returned even if creation failed.
QString CarpetaColectora()
{
    const QString carpeta = CarpetaDatosUsuario() + S("/Tolvanix/Etiquetas");
    QDir().mkpath(carpeta);
    return carpeta;
}

QString RutaColectora(const QString &archivo)
{
    return CarpetaColectora() + QLatin1Char('/') + archivo;
}

// toInt turns a missing or non-numeric com or listaprecios1 into 0; validation is left to
// PuertoColectora and ListaPreciosArt.
ConfigColectora ConfigColectora::Lee(RegistroAjustes &registro)
{
    ConfigColectora c;
    const QString carpeta = S("Etiquetas");
    c.ptComExe = registro.lee(carpeta, S("exe_ptcomm")).trimmed();
    c.Puerto = registro.lee(carpeta, S("com")).trimmed().toInt();
    c.Address = registro.lee(carpeta, S("pt_address")).trimmed();
    c.idPrecio = registro.lee(carpeta, S("listaprecios1")).trimmed().toInt();
    return c;
}

// Port 3 and address "1", for example, give "/comport:3" and "/ptaddr:1", followed by the batch
// path.
QStringList ArgumentosPtComm(int puerto, const QString &direccion, const QString &rutaBatch)
{
    return {S("/exit"), S("/comport:") + QString::number(puerto), S("/ptaddr:") + direccion,
            S("/batch:") + rutaBatch};
}

// An absolute path is required, so the program is never looked up in PATH or relative to the
// current directory.
bool ProgramaEjecutable(const QString &programa)
{
    if (programa.trimmed().isEmpty())
        return false;
    const QFileInfo f(programa);
    return f.isAbsolute() && f.exists() && f.isFile() && f.isExecutable();
}

// " 3 " gives 3, while "COM3", 0 and 256 throw.
int PuertoColectora(const QString &texto)
{
    bool ok = false;
    const int n = texto.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > 255)
        throw ErrorColectora(S("El puerto de la colectora (com) no es válido: \"") + texto +
                             S("\". Escriba un número de puerto en la configuración."));
    return n;
}

// The process is started and not waited for. Nothing starts if the program fails the executable
// check.
bool ArrancaPtComm(const QString &programa, const QStringList &argumentos)
{
    if (!ProgramaEjecutable(programa))
        return false;
    // Carpeta de trabajo: la del propio ptComm
    return QProcess::startDetached(programa, argumentos, QFileInfo(programa).absolutePath());
}

// ---------------------------------------------------------------- conteo.txt

ResultadoConteo LeeConteo(const QByteArray &contenido)
{
    ResultadoConteo r;
    QString texto;
    // A detected byte-order mark chooses the decoder; without one, the bytes are read as
    // Windows-1252.
    if (auto codificacion = QStringConverter::encodingForData(contenido)) {
        QStringDecoder d(*codificacion); // quita la marca al inicio
        texto = d(contenido);
    } else {
        texto = FbTexto::deCp1252(contenido);
    }
    // Splitting on LF and then dropping a trailing CR accepts both LF and CRLF files. Blank lines
    // are skipped, but they still count in the 1-based line numbers of the messages.
    const QStringList renglones = texto.split(QLatin1Char('\n'));
    for (int i = 0; i < renglones.size(); ++i) {
        QString renglon = renglones[i];
        if (renglon.endsWith(QLatin1Char('\r')))
            renglon.chop(1);
        if (renglon.trimmed().isEmpty())
            continue;
        const auto mala = [&](const char *motivo) {
            r.malas << S("renglón %1: \"%2\" (%3)").arg(i + 1).arg(renglon, S(motivo));
        };
        // Only the first comma splits the line: "ABC,5" gives key ABC and quantity 5, while in
        // "A,B,3" the quantity "B,3" is rejected.
        const int coma = renglon.indexOf(QLatin1Char(','));
        if (coma < 0) {
            mala("sin coma");
            continue;
        }
        const QString clave = renglon.left(coma).trimmed();
        if (clave.isEmpty()) {
            mala("sin clave");
            continue;
        }
        const QString cantidad = renglon.mid(coma + 1).trimmed();
        bool ok = false;
        const qlonglong n = cantidad.toLongLong(&ok);
        if (!ok) {
            mala("la cantidad no es un número entero");
            continue;
        }
        if (n < 0) {
            mala("cantidad negativa");
            continue;
        }
        if (n > kMaxEtiquetas) {
            mala("cantidad mayor de 9999");
            continue;
        }
        // A quantity of 0 is kept as 1, so "ABC,0" yields {ABC, 1}.
        r.lineas.append({clave, n < 1 ? 1 : int(n)});
    }
    return r;
}

// ---------------------------------------------------------------- espera

TfEsperaProceso::TfEsperaProceso(const QString &programa, const QStringList &argumentos, const QString &carpeta,
                                 int limiteMs, const QString &texto, QWidget *padre)
    : QDialog(padre)
{
    setWindowTitle(S("Colectora"));
    setModal(true);
    m_texto = new QLabel(texto, this);
    m_bCancelar = new QPushButton(S("Cancelar"), this);
    auto *caja = new QVBoxLayout(this);
    caja->addWidget(m_texto);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_bCancelar);
    caja->addLayout(botones);
    connect(m_bCancelar, &QPushButton::clicked, this, &TfEsperaProceso::reject);

    m_proceso.setProgram(programa);
    m_proceso.setArguments(argumentos);
    m_proceso.setWorkingDirectory(carpeta);
    // The child's output goes straight to this program's stdout and stderr; nothing is buffered
    // for reading.
    m_proceso.setProcessChannelMode(QProcess::ForwardedChannels);
    // Grupo de procesos propio: al cancelar se detiene también lo que ptComm haya arrancado (Wine)
    m_proceso.setChildProcessModifier([] { ::setpgid(0, 0); });
    // A normal exit keeps the exit code as Termino; a crash becomes Fallo.
    connect(&m_proceso, &QProcess::finished, this, [this](int codigo, QProcess::ExitStatus estado) {
        m_resultado.codigo = codigo;
        termina(estado == QProcess::NormalExit ? FinProceso::Termino : FinProceso::Fallo);
    });
    // Only FailedToStart ends the wait here; other process errors are followed by finished.
    connect(&m_proceso, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            m_resultado.detalle = m_proceso.errorString();
            termina(FinProceso::NoArranco);
        }
    });
    // Single shot, and started only by arranca after a successful start.
    m_limite.setSingleShot(true);
    m_limite.setInterval(limiteMs);
    connect(&m_limite, &QTimer::timeout, this, [this] { termina(FinProceso::TiempoAgotado); });
}

// Disconnects before killing, so the process's final signals do not reach a dialog that is being
// destroyed.
TfEsperaProceso::~TfEsperaProceso()
{
    m_limite.stop();
    disconnect(&m_proceso, nullptr, this, nullptr);
    detiene();
}

// SIGKILL goes to the whole group first, so anything the program launched also stops; then the
// process itself is killed and waited on for up to 3 s.
void TfEsperaProceso::detiene()
{
    if (m_proceso.state() == QProcess::NotRunning)
        return;
    const qint64 pid = m_proceso.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    m_proceso.kill();
    m_proceso.waitForFinished(3000);
}

// Clears the result and m_listo so the dialog can be run again. waitForStarted blocks up to 10 s,
// and errorOccurred may already have called termina, so m_listo keeps that detail.
bool TfEsperaProceso::arranca()
{
    m_resultado = {};
    m_listo = false;
    m_proceso.start();
    if (!m_proceso.waitForStarted(10000)) {
        if (!m_listo) {
            m_resultado.detalle = m_proceso.errorString();
            termina(FinProceso::NoArranco);
        }
        return false;
    }
    m_limite.start();
    return true;
}

// Cancel and the dialog's reject path both end here, so closing the dialog also stops the process.
void TfEsperaProceso::reject()
{
    termina(FinProceso::Cancelado);
}

// m_listo lets only the first outcome count; for example, a timeout followed by the exit the kill
// causes records only TiempoAgotado. The dialog is accepted only for Termino with exit code 0.
void TfEsperaProceso::termina(FinProceso fin)
{
    if (m_listo)
        return;
    m_listo = true;
    m_limite.stop();
    m_resultado.fin = fin;
    if (m_proceso.state() != QProcess::NotRunning) {
        disconnect(&m_proceso, nullptr, this, nullptr);
        detiene();
    }
    if (fin == FinProceso::Termino && m_resultado.codigo == 0)
        QDialog::accept();
    else
        QDialog::done(QDialog::Rejected);
}

// Returns the previous value so a caller can restore it.
int PonLimiteDescarga(int ms)
{
    const int anterior = limiteDescarga();
    limiteDescarga() = ms;
    return anterior;
}

int LimiteDescarga()
{
    return limiteDescarga();
}

// Errors come back in r.error instead of being thrown, and r.ok is set only after the count has
// been parsed.
ResultadoDescarga DescargaColectora(const QString &programa, int puerto, const QString &direccion, QWidget *padre)
{
    ResultadoDescarga r;
    if (!ProgramaEjecutable(programa)) {
        r.error = S("El programa de comunicación de la colectora (exe_ptcomm) no existe o no se puede ejecutar: \"") +
                  programa + S("\". Revise la configuración.");
        return r;
    }
    const QString conteo = RutaColectora(S(kConteo));
    // Un conteo anterior no se toma por nuevo: se aparta antes de arrancar ptComm
    if (QFile::exists(conteo)) {
        const QString anterior = RutaColectora(S("conteo.anterior.txt"));
        QFile::remove(anterior);
        if (!QFile::rename(conteo, anterior)) {
            r.error = S("No fue posible apartar el conteo anterior ") + QDir::toNativeSeparators(conteo) +
                      S(". Revise los permisos de la carpeta.");
            return r;
        }
    }
    TfEsperaProceso espera(programa, ArgumentosPtComm(puerto, direccion, RutaColectora(S(kBatchUp))),
                           QFileInfo(programa).absolutePath(), LimiteDescarga(),
                           S("Recibiendo el conteo de la colectora..."), padre);
    // The modal dialog runs only while the outcome is still pending.
    if (espera.arranca() && !espera.terminado())
        EjecutaDialogo(espera);
    const ResultadoProceso &p = espera.resultado();
    switch (p.fin) {
    case FinProceso::NoArranco:
        r.error = S("No fue posible arrancar el programa de comunicación de la colectora: ") + p.detalle;
        return r;
    case FinProceso::Cancelado: r.error = S("Se canceló la lectura de la colectora."); return r;
    case FinProceso::TiempoAgotado:
        // The limit is shown in seconds: 300000 ms becomes 300.
        r.error = S("El programa de comunicación de la colectora no terminó a tiempo (%1 segundos); se detuvo.")
                      .arg(LimiteDescarga() / 1000);
        return r;
    case FinProceso::Fallo:
        r.error = S("El programa de comunicación de la colectora terminó de forma anormal.");
        return r;
    case FinProceso::Termino:
        if (p.codigo != 0) {
            r.error = S("El programa de comunicación de la colectora terminó con el código %1.").arg(p.codigo);
            return r;
        }
        break;
    }
    QFile f(conteo);
    if (!f.exists()) {
        r.error = S("La colectora no envió el archivo de conteo (") + S(kConteo) +
                  S("). Revise que esté en su base y conectada.");
        return r;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = S("No fue posible leer ") + QDir::toNativeSeparators(conteo) + S(": ") + f.errorString();
        return r;
    }
    // Un conteo no llega a megas; más que eso no es un conteo
    constexpr qint64 kMaxConteo = 64ll * 1024 * 1024;
    // Checks the size against 64 MiB before readAll loads the whole file into memory.
    if (f.size() > kMaxConteo) {
        r.error = S("El archivo de conteo es demasiado grande.");
        return r;
    }
    r.conteo = LeeConteo(f.readAll());
    r.ok = true;
    return r;
}
