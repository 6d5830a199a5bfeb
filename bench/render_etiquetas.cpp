// Medida: 1,000 y 10,000 etiquetas de hojas carta 3 x 10 a PDF con etiquetas-pdf, frente a
// glabels-3-batch con la hoja equivalente (bench/anaquel_ean13.fr3 y bench/anaquel_ean13.glabels:
// nombre y EAN-13 del mismo CSV); además la forma incluida "Anaquel 3x10 Carta" (nombre, precio,
// Code 128 y fecha). Luego la memoria máxima de etiquetas-pdf con 10,000, 100,000 y 1,000,000
// etiquetas: las páginas se componen y se sueltan una por una, así que no debe crecer con el trabajo.
// Cada programa corre como proceso aparte: tiempo de reloj, de cpu y memoria máxima (wait4).
//   bench_render_etiquetas [conteos...] [--memoria conteos...]
//   (por omisión 1000 10000 --memoria 10000 100000 1000000)
#include "Entorno.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// `environ` passes this process's environment to each child, including the QT_QPA_PLATFORM value
// that main sets before any run.
extern char **environ;

namespace {

// Holds the result of one child run. `ok` is true only when the child exited normally with code 0.
struct Medida
{
    bool ok = false;
    double segundos = 0;
    double cpu = 0;   // usuario + sistema
    double megas = 0; // memoria residente máxima
    int codigo = -1;
};

// Corre un programa (salida a /dev/null) y mide su tiempo y su memoria máxima
Medida Corre(const QStringList &args)
{
    // The default Medida, with ok false and codigo -1, is returned when the spawn fails.
    Medida m;
    // The byte arrays stay alive in `bytes` so the char pointers in `argv` remain valid for the
    // spawn. `argv` ends with a null pointer.
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (auto &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // The child's stdout and stderr go to /dev/null so they do not mix with the printed table.
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer reloj;
    reloj.start();
    pid_t pid = 0;
    // posix_spawnp searches PATH when argv[0] has no slash, as it does for "pdfinfo"-style names
    // found through findExecutable.
    if (posix_spawnp(&pid, argv[0], &acciones, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&acciones);
        return m;
    }
    int estado = 0;
    rusage uso{};
    // wait4 blocks until this child ends and fills `uso` with that child's own CPU time and peak
    // memory.
    wait4(pid, &estado, 0, &uso);
    m.segundos = reloj.nsecsElapsed() / 1e9;
    posix_spawn_file_actions_destroy(&acciones);
    // `ru_maxrss` is in kilobytes on Linux, so this gives megabytes.
    m.megas = uso.ru_maxrss / 1024.0;
    m.cpu = uso.ru_utime.tv_sec + uso.ru_stime.tv_sec + (uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
    // A child killed by a signal gets code -1, so `ok` stays false.
    m.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    m.ok = m.codigo == 0;
    return m;
}

// The twelve digits are "750" plus n padded to 9 digits, and the thirteenth is the check digit
// with weights 1 and 3 alternating. A weighted sum of 47 gives (10 − 7) % 10 = 3, and a sum of 50
// gives 0. Callers keep n below 10^9.
QString Ean13(qint64 n)
{
    const QString doce = QStringLiteral("750%1").arg(n, 9, 10, QLatin1Char('0'));
    int s = 0;
    for (int i = 0; i < 12; ++i)
        s += doce[i].digitValue() * (i % 2 ? 3 : 1);
    return doce + QString::number((10 - s % 10) % 10);
}

// Writes a header and n rows. Keys come from (i·7919 + 11) mod 10^9 in 64-bit. Names cycle through
// eight and get "#i" so every row differs. Prices are 10.50 + (i mod 997)·1.25 with two decimals.
bool EscribeCsv(const QString &ruta, int n)
{
    static const char *nombres[] = {"Martillo de uña 16 oz", "Pinza de electricista 8\"", "Cuaderno profesional cuadro chico",
                                    "Lápiz adhesivo 40 g", "Cinta métrica 5 m", "Tijeras escolares punta roma",
                                    "Desarmador plano 1/4", "Foco LED 9 W luz cálida"};
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("clave,articulo,precio\n");
    for (int i = 0; i < n; ++i)
        f.write(QStringLiteral("%1,%2 #%3,%4\n")
                    .arg(Ean13((i * 7919LL + 11) % 1000000000LL), QString::fromUtf8(nombres[i % 8]))
                    .arg(i)
                    .arg(10.5 + (i % 997) * 1.25, 0, 'f', 2)
                    .toUtf8());
    return true;
}

// Documento de gLabels de bench/ con su CSV
bool EscribeGlabels(const QString &modelo, const QString &ruta, const QString &csv)
{
    QFile m(modelo);
    if (!m.open(QIODevice::ReadOnly))
        return false;
    QString doc = QString::fromUtf8(m.readAll());
    // The CSV path replaces the @CSV@ placeholder in the template, escaped so characters such as &
    // or < in the path do not break the markup.
    doc.replace(QStringLiteral("@CSV@"), csv.toHtmlEscaped());
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(doc.toUtf8());
    return true;
}

// Returns the page count from pdfinfo's "Pages:" line, or -1 when pdfinfo does not finish within
// 60 s, cannot start, or prints no such line.
int Paginas(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(60000))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// La mejor de 'rondas' corridas de etiquetas-pdf
Medida MejorMotor(const QString &herramienta, const QString &forma, const QString &csv, const QString &pdf, int rondas)
{
    // The first failed run is returned at once. Otherwise the result is the run with the lowest
    // wall-clock time.
    Medida mejor;
    for (int r = 0; r < rondas; ++r) {
        const Medida m = Corre({herramienta, forma, csv, pdf});
        if (!m.ok)
            return m;
        if (!mejor.ok || m.segundos < mejor.segundos)
            mejor = m;
    }
    return mejor;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> conteos, memoria;
    bool enMemoria = false;
    // Numbers before `--memoria` go to the comparison counts, and numbers after it go to the
    // memory series.
    for (const QString &a : app.arguments().mid(1)) {
        if (a == QLatin1String("--memoria"))
            enMemoria = true;
        else
            (enMemoria ? memoria : conteos) << a.toInt();
    }
    // The defaults apply only without `--memoria`. Passing `--memoria 5000` alone skips the
    // comparison table, and a bare `--memoria` measures nothing.
    if (conteos.isEmpty() && !enMemoria)
        conteos = {1000, 10000};
    if (memoria.isEmpty() && !enMemoria)
        memoria = {10000, 100000, 1000000};

    const QString herramienta = QCoreApplication::applicationDirPath() + QStringLiteral("/etiquetas-pdf");
    const QString incluida = Entorno::fuentes() + QStringLiteral("/Formatos/Anaquel 3x10 Carta.fr3");
    const QString forma = Entorno::fuentes() + QStringLiteral("/bench/anaquel_ean13.fr3");
    const QString modeloGlabels = Entorno::fuentes() + QStringLiteral("/bench/anaquel_ean13.glabels");
    // The engine has to sit next to this benchmark's executable.
    if (!QFile::exists(herramienta)) {
        std::fprintf(stderr, "Falta %s: compile el objetivo etiquetas-pdf\n", qPrintable(herramienta));
        return 1;
    }
    // This is empty when glabels-3-batch is not on PATH, and then only the engine is measured.
    const QString glabels = QStandardPaths::findExecutable(QStringLiteral("glabels-3-batch"));
    QTemporaryDir dir;
    // It is set before the first spawn so every child inherits it through `environ`.
    qputenv("QT_QPA_PLATFORM", "offscreen");

    if (!conteos.isEmpty()) {
        std::printf("Hoja carta 3 x 10 a PDF, proceso completo, mejor de 3 corridas.\n"
                    "EAN-13: nombre y EAN-13 (la misma hoja en los dos programas); incluida: Anaquel 3x10 Carta.\n");
        if (glabels.isEmpty())
            std::printf("Nota: glabels-3-batch no está instalado (paquete glabels); sólo se mide etiquetas-pdf.\n");
        std::printf("%9s | %21s %8s %6s | %21s %8s %6s | %15s | %21s\n", "etiquetas", "EAN-13 reloj/cpu", "memoria",
                    "págs", "glabels reloj/cpu", "memoria", "págs", "razón reloj/cpu", "incluida reloj/cpu");
    }
    double base = 0, baseCpu = 0;
    int baseN = 0;
    for (int n : conteos) {
        const QString csv = dir.filePath(QStringLiteral("datos_%1.csv").arg(n));
        EscribeCsv(csv, n);
        const QString pdf = dir.filePath(QStringLiteral("motor_%1.pdf").arg(n));
        Medida g;
        int paginasG = -1;
        // En la misma corrida: glabels, el motor con la hoja equivalente y con la incluida
        if (!glabels.isEmpty()) {
            const QString doc = dir.filePath(QStringLiteral("anaquel_%1.glabels").arg(n));
            EscribeGlabels(modeloGlabels, doc, csv);
            const QString pdfG = dir.filePath(QStringLiteral("glabels_%1.pdf").arg(n));
            // glabels runs once above 2000 labels and three times otherwise.
            const int rondas = n > 2000 ? 1 : 3;
            for (int r = 0; r < rondas; ++r) {
                Medida m = Corre({glabels, QStringLiteral("-o"), pdfG, doc});
                // The first result is kept even if it failed, then replaced by any faster
                // successful run. If every run fails, `g.ok` stays false and its columns print
                // "-".
                if (!g.ok || (m.ok && m.segundos < g.segundos))
                    g = m;
            }
            paginasG = Paginas(pdfG);
        }
        const Medida mejor = MejorMotor(herramienta, forma, csv, pdf, 3);
        if (!mejor.ok) {
            std::fprintf(stderr, "etiquetas-pdf falló (código %d)\n", mejor.codigo);
            return 1;
        }
        const int paginas = Paginas(pdf);
        const Medida inc = MejorMotor(herramienta, incluida, csv, dir.filePath(QStringLiteral("incluida_%1.pdf").arg(n)), 3);
        char razon[32] = "-";
        // The ratio is glabels over the engine. The CPU denominator is floored at 1e-6 so a zero
        // CPU time cannot divide by zero.
        if (g.ok)
            std::snprintf(razon, sizeof razon, "%5.1fx / %5.1fx", g.segundos / mejor.segundos, g.cpu / std::max(mejor.cpu, 1e-6));
        char glab[64] = "-";
        if (g.ok)
            std::snprintf(glab, sizeof glab, "%9.3f s / %7.3f s", g.segundos, g.cpu);
        std::printf("%9d | %9.3f s / %7.3f s %5.1f MB %6d | %21s %5.1f MB %6d | %15s | %9.3f s / %7.3f s\n", n,
                    mejor.segundos, mejor.cpu, mejor.megas, paginas, glab, g.ok ? g.megas : 0.0, paginasG, razon,
                    inc.segundos, inc.cpu);
        // The first count is the baseline. Each later count prints growth ratios, for example 10.0
        // times the labels going from 1000 to 10000.
        if (baseN == 0) {
            base = mejor.segundos;
            baseCpu = mejor.cpu;
            baseN = n;
        } else {
            std::printf("          crecimiento de etiquetas-pdf: %.1f veces las etiquetas -> %.1f veces el tiempo de cpu, %.1f el de reloj\n",
                        double(n) / baseN, mejor.cpu / baseCpu, mejor.segundos / base);
        }
        std::fflush(stdout);
    }

    if (!memoria.isEmpty()) {
        std::printf("\nMemoria máxima de etiquetas-pdf (Anaquel 3x10 Carta, una corrida)\n");
        std::printf("%9s | %10s %10s | %9s | %s\n", "etiquetas", "reloj", "cpu", "memoria", "páginas");
    }
    double megasBase = 0;
    int nBase = 0;
    for (int n : memoria) {
        const QString csv = dir.filePath(QStringLiteral("memoria_%1.csv").arg(n));
        EscribeCsv(csv, n);
        const QString pdf = dir.filePath(QStringLiteral("memoria_%1.pdf").arg(n));
        // The memory series uses the built-in form with a single run per count.
        const Medida m = MejorMotor(herramienta, incluida, csv, pdf, 1);
        if (!m.ok) {
            std::fprintf(stderr, "etiquetas-pdf falló con %d etiquetas (código %d)\n", n, m.codigo);
            return 1;
        }
        std::printf("%9d | %8.2f s %8.2f s | %6.1f MB | %d\n", n, m.segundos, m.cpu, m.megas, Paginas(pdf));
        if (nBase == 0) {
            megasBase = m.megas;
            nBase = n;
        } else {
            // The slope is the memory difference in KB over the extra labels. For example, 12.0 MB
            // at 10000 and 14.0 MB at 100000 give 2·1024/90000 ≈ 0.023 KB per label.
            std::printf("          %+.3f KB por etiqueta desde %d\n", (m.megas - megasBase) * 1024.0 / (n - nBase), nBase);
        }
        // The files for each count are removed before the next, larger count is written.
        QFile::remove(pdf);
        QFile::remove(csv);
        std::fflush(stdout);
    }
    return 0;
}
