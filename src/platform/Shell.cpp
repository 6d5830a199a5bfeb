/*
 * Starts external programs, and gates programs whose paths come from shared company settings
 * behind a per-station list of accepted paths. RevisaPrograma classifies a path, RecuerdaPrograma
 * adds its resolved form to a UTF-8 text file in the user's data folder, and AutorizaPrograma ties
 * both to dialogs. The list stores canonical paths, so a symlink that is later pointed elsewhere
 * shows up as a new program.
 */
#include "platform/Shell.h"

#include "common/Mensaje.h"
#include "platform/CarpetasEspeciales.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

int EjecutaPrograma(const QString &programa, const QStringList &argumentos, bool esperar, const QString &carpetaTrabajo)
{
    if (programa.isEmpty())
        return -1;
    // A detached process is not awaited, so only whether it started can be reported.
    if (!esperar)
        return QProcess::startDetached(programa, argumentos, carpetaTrabajo) ? 0 : -1;
    QProcess proceso;
    if (!carpetaTrabajo.isEmpty())
        proceso.setWorkingDirectory(carpetaTrabajo);
    // The child's output goes to this process's own stdout and stderr, so nothing needs to be read
    // from pipes while waiting.
    proceso.setProcessChannelMode(QProcess::ForwardedChannels);
    proceso.start(programa, argumentos);
    // A timeout of -1 waits without limit. EjecutaPrograma blocks the caller until the program
    // starts and then finishes.
    if (!proceso.waitForStarted(-1))
        return -1;
    proceso.waitForFinished(-1);
    if (proceso.exitStatus() != QProcess::NormalExit)
        return -1;
    return proceso.exitCode();
}

namespace {

// One resolved path per line, newline-terminated.
QString ArchivoAceptados()
{
    return CarpetaDatosUsuario() + QStringLiteral("/programas_aceptados.txt");
}

// Ruta absoluta y sin enlaces: lo que de verdad se ejecutaría
QString RutaReal(const QString &ruta)
{
    // canonicalFilePath() is empty for a path that does not exist, so the absolute path is used
    // instead.
    const QFileInfo fi(ruta);
    const QString canonica = fi.canonicalFilePath();
    return canonica.isEmpty() ? fi.absoluteFilePath() : canonica;
}

QStringList LeeAceptados()
{
    QFile f(ArchivoAceptados());
    // A file over 1 MiB, or one that is missing or unreadable, counts as an empty list, so every
    // program becomes Nuevo again.
    if (f.size() > 1024 * 1024 || !f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

EstadoPrograma RevisaPrograma(const QString &ruta)
{
    if (ruta.trimmed().isEmpty())
        return EstadoPrograma::NoEjecutable;
    const QFileInfo fi(ruta);
    // Relative paths are refused, because they would resolve against whatever the working
    // directory happens to be.
    if (!fi.isAbsolute() || !fi.exists() || !fi.isFile() || !fi.isExecutable())
        return EstadoPrograma::NoEjecutable;
    // The comparison uses the resolved path, matching what RecuerdaPrograma stores.
    return LeeAceptados().contains(RutaReal(ruta)) ? EstadoPrograma::Confirmado : EstadoPrograma::Nuevo;
}

bool RecuerdaPrograma(const QString &ruta)
{
    QStringList lista = LeeAceptados();
    const QString real = RutaReal(ruta);
    // An already listed path returns true without rewriting the file.
    if (lista.contains(real))
        return true;
    lista << real;
    if (!QDir().mkpath(CarpetaDatosUsuario()))
        return false;
    // The whole list is rewritten through QSaveFile, so a failed write keeps the old list.
    QSaveFile f(ArchivoAceptados());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write((lista.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return f.commit();
}

// Returns true for a confirmed path, or for a new path the user accepts. For a non-executable path
// it warns and returns false. The default answer of the question is No.
bool AutorizaPrograma(const QString &ruta, const QString &paraQue)
{
    switch (RevisaPrograma(ruta)) {
    case EstadoPrograma::Confirmado:
        return true;
    case EstadoPrograma::NoEjecutable:
        Mensaje(QStringLiteral("El programa %1 configurado no es un archivo ejecutable de esta estación:\r%2\r\r"
                               "Revise la ruta en la configuración.")
                    .arg(paraQue, ruta),
                TituloAviso(), MsjAdvertencia);
        return false;
    case EstadoPrograma::Nuevo:
        break;
    }
    // Shows the resolved path rather than the configured one, so the user sees the file that would
    // actually run.
    if (Mensaje(QStringLiteral("La configuración de la empresa pide ejecutar este programa para %1:\r%2\r\r"
                               "Esta estación no lo ha ejecutado antes. ¿Desea permitirlo?")
                    .arg(paraQue, RutaReal(ruta)),
                TituloAviso(), MsjPreguntaNo)
        != IDYES)
        return false;
    // Failing to save the acceptance still allows this run; the user is warned and will be asked
    // again next time.
    if (!RecuerdaPrograma(ruta))
        Mensaje(QStringLiteral("No se pudo anotar el programa como permitido en %1; se volverá a preguntar.")
                    .arg(ArchivoAceptados()),
                TituloAviso(), MsjAdvertencia);
    return true;
}
