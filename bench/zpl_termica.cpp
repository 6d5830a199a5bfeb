// Medida: N etiquetas de la térmica de 50 x 25 mm (nombre, precio, Code 128) a ZPL a 203 y
// 300 ppp, frente al PDF de las mismas etiquetas; tiempo de reloj y tamaño de la salida.
//   bench_zpl_termica [conteos...]     (por omisión 1000 10000)
#include "Entorno.h"
#include "report/FuenteDatos.h"
#include "report/Informe.h"
#include "report/SalidaZpl.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Same check-digit computation as in the sheet benchmark: "750", nine digits of n, then the digit
// from weights 1 and 3.
QString Ean13(qint64 n)
{
    const QString doce = QStringLiteral("750%1").arg(n, 9, 10, QLatin1Char('0'));
    int s = 0;
    for (int i = 0; i < 12; ++i)
        s += doce[i].digitValue() * (i % 2 ? 3 : 1);
    return doce + QString::number((10 - s % 10) % 10);
}

} // namespace

int main(int argc, char **argv)
{
    // An existing platform setting is kept; only an empty one becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QList<int> conteos;
    // Each argument is one count, and a non-numeric one becomes 0.
    for (int i = 1; i < argc; ++i)
        conteos << QString::fromLocal8Bit(argv[i]).toInt();
    if (conteos.isEmpty())
        conteos = {1000, 10000};
    const QString forma = Entorno::fuentes() + QStringLiteral("/Formatos/Térmica 50x25.fr3");
    QTemporaryDir tmp;
    static const char *nombres[] = {"Martillo de uña 16 oz", "Pinza de electricista 8\"", "Cuaderno profesional cuadro chico",
                                    "Cinta métrica 5 m", "Pegamento «extra» 250 g"};
    std::printf("%8s %12s %12s %12s %14s %14s\n", "etiq.", "ZPL 203 s", "ZPL 300 s", "PDF s", "ZPL 203 KB", "PDF KB");
    for (int n : conteos) {
        DatosTabla datos({QStringLiteral("clave"), QStringLiteral("articulo"), QStringLiteral("precio")});
        // Keys start at Ean13(1). Names cycle through five and carry the row number, and prices
        // are 10.5 plus i mod 900.
        for (int i = 0; i < n; ++i)
            datos.agregaFila({Ean13(i + 1), QString::fromUtf8(nombres[i % 5]) + QStringLiteral(" N%1").arg(i), 10.5 + i % 900});
        double t[3] = {0, 0, 0};
        qint64 kb[2] = {0, 0};
        // k = 0 writes ZPL at 203 ppp, k = 1 at 300 ppp, and k = 2 writes PDF. Each pass loads a
        // fresh report, and the timer starts after loading and binding the data, so only the
        // output is timed.
        for (int k = 0; k < 3; ++k) {
            Informe inf;
            if (!inf.carga(forma))
                return 1;
            inf.ponDatos(&datos);
            QElapsedTimer reloj;
            reloj.start();
            const QString ruta = tmp.filePath(QStringLiteral("salida%1").arg(k));
            if (k < 2) {
                OpcionesZpl op;
                op.ppp = k == 0 ? 203 : 300;
                SalidaZpl z(inf, op);
                // Exit codes 1, 2 and 3 tell apart a failed form load, a failed ZPL write and a
                // failed PDF export.
                if (!z.escribe(ruta))
                    return 2;
            } else if (!inf.exportaPdf(ruta)) {
                return 3;
            }
            t[k] = reloj.nsecsElapsed() / 1e9;
            // Sizes are kept for k = 0 and k = 2 only. k/2 maps them to slots 0 and 1, so the 300
            // ppp size is not reported.
            if (k != 1)
                kb[k / 2] = QFileInfo(ruta).size() / 1024;
        }
        std::printf("%8d %12.2f %12.2f %12.2f %14lld %14lld\n", n, t[0], t[1], t[2], kb[0], kb[1]);
    }
    return 0;
}
