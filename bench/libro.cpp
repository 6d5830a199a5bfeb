// Lectura de un libro .xlsx de 50,000 renglones (clave, nombre, unidades, precio, fecha):
// tiempo y memoria máxima del proceso que lo lee.
//   bench_libro [renglones [ruta]]   escribe el libro (en 'ruta', que queda) y lo mide en un proceso aparte
#include "common/ExportaGrid.h"
#include "platform/LibroCalculo.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Memoria residente máxima del proceso, en MB
long PicoMb()
{
    // On Linux `ru_maxrss` is in kilobytes, so dividing by 1024 gives whole megabytes, rounded
    // down.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Tiempo de procesador (usuario y sistema) del proceso, en ms
long long CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds are summed separately. Microsecond totals above one second still
    // come out right: 600000 + 700000 µs adds 1300 ms.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child mode, run as `bench_libro --lee path`, only reads the book. Its peak resident
    // memory therefore covers the reading alone and excludes the model that the parent builds and
    // writes.
    if (args.size() == 3 && args[1] == QLatin1String("--lee")) {
        QElapsedTimer t;
        t.start();
        // The CPU baseline is taken after QCoreApplication has started, so the reported CPU time
        // counts only the reading.
        const long long cpu0 = CpuMs();
        try {
            const LibroCalculo l = LibroCalculo::lee(args[2]);
            const qint64 ms = t.elapsed();
            // The parent splits this line on spaces and uses only fields 0 to 3: last row,
            // wall-clock ms, peak MB and CPU ms. The trailing cell text is for checking by eye.
            std::printf("%d %lld %ld %lld %s\n", l.ultimoRenglon(), ms, PicoMb(), CpuMs() - cpu0,
                        qPrintable(l.celda(l.ultimoRenglon(), 1)));
        } catch (const ErrorLibro &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.texto()));
            return 1;
        }
        return 0;
    }
    // The row count defaults to 50000. A non-numeric argument gives 0 through toInt.
    const int n = args.size() > 1 ? args[1].toInt() : 50000;
    QTemporaryDir dir;
    // With an explicit path, the file lies outside the temporary folder and survives the run.
    // Otherwise it is removed together with `dir` when main returns.
    const QString ruta = args.size() > 2 ? args[2] : dir.filePath(QStringLiteral("libro.xlsx"));
    {
        QStandardItemModel m(n, 5);
        m.setHorizontalHeaderLabels({QStringLiteral("Clave"), QStringLiteral("Nombre"), QStringLiteral("Unidades"),
                                     QStringLiteral("Precio"), QStringLiteral("Fecha")});
        for (int i = 0; i < n; ++i) {
            // The key is "750" plus i·7919 mod 1000003, zero-padded to 10 digits. For example, i =
            // 2 gives 15838 and so "7500000015838". The qint64 cast keeps i·7919 from overflowing
            // int for large row counts.
            m.setData(m.index(i, 0), QStringLiteral("750%1").arg(qint64(i) * 7919 % 1000003, 10, 10, QLatin1Char('0')));
            // The names count down from n and carry accented letters and ñ, so the book holds
            // non-ASCII text.
            m.setData(m.index(i, 1), QStringLiteral("Artículo número %1 con ñ").arg(n - i));
            // Units run 1 to 12, prices are quarters from 0 to 1249.75, and dates cycle through
            // 365 consecutive days.
            m.setData(m.index(i, 2), i % 12 + 1);
            m.setData(m.index(i, 3), double(i % 5000) / 4.0);
            m.setData(m.index(i, 4), QDate(2025, 1, 1).addDays(i % 365));
        }
        const QString error = EscribeLibroXlsx(m, ruta);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    QProcess p;
    // The same executable is started again in `--lee` mode on the file just written.
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--lee"), ruta});
    // -1 waits without a timeout, however long the reading takes.
    p.waitForFinished(-1);
    const QStringList r = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '));
    // A non-zero exit or fewer than four output fields counts as failure, and the child's error
    // text is passed on.
    if (p.exitCode() != 0 || r.size() < 4) {
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
        return 1;
    }
    // The count includes the header row, so 50000 data rows should report 50001.
    std::printf("renglones leídos: %s (con el encabezado), archivo de %lld KB\n", qPrintable(r[0]),
                QFileInfo(ruta).size() / 1024);
    std::printf("tiempo de procesador de la lectura: %s ms (el reloj cuenta también la espera por otros procesos)\n",
                qPrintable(r[3]));
    std::printf("xlsx %d: %s ms, %s MB\n", n, qPrintable(r[1]), qPrintable(r[2]));
    return 0;
}
