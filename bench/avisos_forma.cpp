// Medida: cuánto tarda el diálogo de impresión en dar los avisos de una forma con lotes grandes
// (sólo se componen las primeras filas y se dibuja la primera página), frente a componer el lote
// entero como lo hace la impresión.
//   bench_avisos_forma [filas...]     (por omisión 1000 10000 100000)
#include "Entorno.h"

#include "labels/AvisosForma.h"
#include "report/FuenteDatos.h"
#include "report/Informe.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> conteos;
    for (int i = 1; i < argc; ++i)
        conteos << QString::fromLocal8Bit(argv[i]).toInt();
    if (conteos.isEmpty())
        conteos = {1000, 10000, 100000};
    const QString forma = Entorno::fuentes() + QStringLiteral("/Formatos/Anaquel 3x10 Carta.fr3");
    std::printf("%10s %14s %14s %8s\n", "filas", "avisos (ms)", "compone (ms)", "avisos");
    for (const int n : conteos) {
        DatosTabla datos({QStringLiteral("clave"), QStringLiteral("articulo"), QStringLiteral("precio")});
        for (int i = 0; i < n; ++i)
            datos.agregaFila({QStringLiteral("750%1").arg(i, 10, 10, QLatin1Char('0')),
                              QStringLiteral("Artículo de prueba número %1").arg(i), 10.5 + i % 100});
        QElapsedTimer reloj;
        reloj.start();
        const QStringList avisos = AvisosDeForma(forma, &datos);
        const double msAvisos = reloj.nsecsElapsed() / 1e6;
        reloj.restart();
        Informe inf;
        inf.carga(forma);
        inf.ponDatos(&datos);
        inf.numPaginas();
        const double msCompone = reloj.nsecsElapsed() / 1e6;
        std::printf("%10d %14.1f %14.1f %8lld\n", n, msAvisos, msCompone, static_cast<long long>(avisos.size()));
    }
    return 0;
}
