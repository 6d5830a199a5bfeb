/*
 * Finds the PDF that cups-pdf writes for a test job by comparing snapshots of its output folders.
 * The constructor records, for every PDF in the candidate folders, its path with its modification
 * time and size. espera keeps taking new snapshots until it finds a file that is new or changed
 * and matches the mark. The file must also look like a complete PDF and stay the same for half a
 * second.
 */
#include "SalidaCupsPdf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

SalidaCupsPdf::SalidaCupsPdf() : m_antes(foto()) {}

QStringList SalidaCupsPdf::carpetas()
{
    // The user name comes from USER, or LOGNAME when USER is unset.
    const QString usuario = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
    return {QDir::homePath() + QStringLiteral("/PDF"), QStringLiteral("/var/spool/cups-pdf/") + usuario,
            QStringLiteral("/var/spool/cups-pdf/ANONYMOUS")};
}

QHash<QString, SalidaCupsPdf::Huella> SalidaCupsPdf::foto()
{
    QHash<QString, Huella> r;
    for (const QString &c : carpetas())
        for (const QFileInfo &f : QDir(c).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
            r.insert(f.absoluteFilePath(), {f.lastModified(), f.size()});
    return r;
}

namespace {

bool PdfCompleto(const QString &ruta)
{
    QFile f(ruta);
    // A PDF counts as complete when it has at least 16 bytes, starts with "%PDF", and has "%%EOF"
    // in its last 64 bytes.
    if (!f.open(QIODevice::ReadOnly) || f.size() < 16)
        return false;
    if (!f.read(5).startsWith("%PDF"))
        return false;
    f.seek(qMax<qint64>(0, f.size() - 64));
    return f.readAll().contains("%%EOF");
}

} // namespace

QString SalidaCupsPdf::espera(int segundos, const QString &marca) const
{
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < qint64(segundos) * 1000) {
        const QHash<QString, Huella> ahora = foto();
        for (auto it = ahora.cbegin(); it != ahora.cend(); ++it) {
            if (!marca.isEmpty() && !QFileInfo(it.key()).fileName().contains(marca))
                continue;
            const auto previo = m_antes.constFind(it.key());
            // Files unchanged since the constructor's snapshot are earlier output and are skipped.
            if (previo != m_antes.cend() && *previo == it.value())
                continue;
            // Que cups-pdf termine de escribirlo: completo y sin cambiar durante medio segundo
            if (!PdfCompleto(it.key()))
                continue;
            // After 500 ms the file is compared with this pass's snapshot. A file that is still
            // changing is retried on a later pass.
            QThread::msleep(500);
            const QFileInfo despues(it.key());
            if (despues.size() == it.value().tamano && despues.lastModified() == it.value().modificado)
                return it.key();
        }
        // Passes are 200 ms apart, and an empty string is returned when time runs out.
        QThread::msleep(200);
    }
    return {};
}
