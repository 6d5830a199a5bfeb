// etiquetas-pdf: imprime una forma .fr3 con un archivo de datos a PDF (o a ZPL), sin ventanas.
//   etiquetas-pdf [--alias NOMBRE] [--posicion N] forma.fr3 datos.csv|.xlsx|.xls|.ods salida.pdf
//   etiquetas-pdf --zpl [--dpi 203|300] forma.fr3 datos salida.zpl
#include "report/FuenteDatos.h"
#include "common/FormatoNumero.h"
#include "report/Informe.h"
#include "report/SalidaZpl.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <malloc.h>

namespace {

void Escribe(FILE *f, const QString &t)
{
    const QByteArray b = t.toLocal8Bit();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fputc('\n', f);
}

int Uso()
{
    Escribe(stderr, QStringLiteral("Uso: etiquetas-pdf [--alias NOMBRE] [--posicion N] forma.fr3 datos salida.pdf\n"
                                   "     etiquetas-pdf --zpl [--dpi 203|300] [--alias NOMBRE] forma.fr3 datos salida.zpl\n"
                                   "  datos: CSV con la primera línea con los nombres de los campos (\",\", \";\" o\n"
                                   "         tabulador), o libro .xlsx, .xls u .ods con ellos en el primer renglón\n"
                                   "  --alias: nombre del conjunto en la forma (frxDBDataset)\n"
                                   "  --posicion: etiquetas ya usadas de la primera hoja\n"
                                   "  --zpl: ZPL para impresoras térmicas en lugar de PDF\n"
                                   "  --dpi: resolución de la impresora térmica (203 por omisión, o 300)"));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Las páginas del PDF se escriben una tras otra con búferes grandes: la memoria liberada se
    // reusa en la página siguiente en vez de devolverla al sistema y volver a pedirla
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // With the mmap threshold at 32 MiB, buffers below that size come from the heap rather than
    // separate mappings. The trim threshold of 128 MiB keeps up to that much free space at the top
    // of the heap instead of returning it to the system after each page.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // The offscreen platform is forced only when the caller did not choose one. It has to be set
    // before QGuiApplication is constructed, so the tool runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AplicaFormatoPrograma();

    // mid(1) drops the program name, so only options and the three paths remain.
    QStringList args = app.arguments().mid(1);
    QString alias = Informe::AliasOmision;
    int posicion = 0;
    bool zpl = false;
    int ppp = 203;
    QStringList posicionales;
    // Options may appear anywhere among the paths. An option that needs a value but comes last
    // falls through to the positional list; for example, a trailing "--alias" becomes a fourth
    // positional, so the count check below prints the usage.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--alias") && i + 1 < args.size()) {
            alias = args[++i];
        } else if (a == QLatin1String("--posicion") && i + 1 < args.size()) {
            bool ok = false;
            // toInt with ok rejects text such as "3a". Negative counts are rejected too, while 0
            // means no labels on the first sheet are used.
            posicion = args[++i].toInt(&ok);
            if (!ok || posicion < 0) {
                Escribe(stderr, QStringLiteral("La posición debe ser un número entero no negativo."));
                return 1;
            }
        } else if (a == QLatin1String("--zpl")) {
            zpl = true;
        } else if (a == QLatin1String("--dpi") && i + 1 < args.size()) {
            bool ok = false;
            // --dpi is validated even without --zpl, but its value is only used by the ZPL branch.
            ppp = args[++i].toInt(&ok);
            if (!ok || !SalidaZpl::resolucionValida(ppp)) {
                Escribe(stderr, QStringLiteral("La resolución debe ser 203 o 300 (ppp)."));
                return 1;
            }
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help") || a == QLatin1String("--ayuda")) {
            Uso();
            return 0;
        } else {
            posicionales << a;
        }
    }
    // Exactly form, data and output are required; anything else prints the usage and exits with 1.
    if (posicionales.size() != 3)
        return Uso();

    Informe informe;
    // Exit codes tell the failing stage apart: 1 for arguments, 2 for the form, 3 for the data, 4
    // for the output.
    if (!informe.carga(posicionales[0])) {
        Escribe(stderr, informe.error());
        return 2;
    }
    // Un CSV se lee del archivo a pedido: un trabajo grande no se carga entero en memoria
    QString error;
    // On failure AbreDatos returns null and leaves the message in error. The unique_ptr stays in
    // scope until main returns, which covers every use of the raw pointer handed to the report
    // below.
    const std::unique_ptr<FuenteDatos> datos = AbreDatos(posicionales[1], error);
    if (!datos) {
        Escribe(stderr, error);
        return 3;
    }
    informe.ponDatos(datos.get(), alias);
    informe.ponPrimeraPosicion(posicion);
    // The ZPL branch returns on its own, so only one output file is ever written.
    if (zpl) {
        OpcionesZpl op;
        op.ppp = ppp;
        SalidaZpl salida(informe, op);
        const bool ok = salida.escribe(posicionales[2]);
        // Warnings are printed even when writing failed, before the error text.
        for (const QString &a : salida.avisos())
            Escribe(stderr, QStringLiteral("Aviso: ") + a);
        if (!ok) {
            Escribe(stderr, salida.error());
            return 4;
        }
        // Summary on stdout, e.g. "out.zpl: 30 etiquetas ZPL a 203 ppp".
        Escribe(stdout, QStringLiteral("%1: %2 etiquetas ZPL a %3 ppp").arg(posicionales[2]).arg(salida.etiquetas()).arg(ppp));
        return 0;
    }
    const bool ok = informe.exportaPdf(posicionales[2]);
    // As in the ZPL branch, warnings come first and the error (exit code 4) follows only when the
    // export failed.
    for (const QString &a : informe.avisos())
        Escribe(stderr, QStringLiteral("Aviso: ") + a);
    if (!ok) {
        Escribe(stderr, informe.error());
        return 4;
    }
    // The PDF summary reports the page count and the label count taken from informe.cuenta().
    Escribe(stdout, QStringLiteral("%1: %2 páginas, %3 etiquetas")
                        .arg(posicionales[2])
                        .arg(informe.numPaginas())
                        .arg(informe.cuenta().etiquetas));
    return 0;
}
