// Formas .fr3 de cualquier origen: lectura, composición y textos de cada objeto
#include "report/ArchivoForma.h"
#include "report/Composicion.h"
#include "report/Evaluador.h"
#include "report/FuenteDatos.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano)
{
    const QByteArray bytes(reinterpret_cast<const char *>(datos), qsizetype(tamano));
    Plantilla forma;
    QString error;
    QStringList avisos;
    // Inputs that don't parse as a form are dropped here. The same warnings list is later shared
    // with the evaluator.
    if (!LeeFormaDeBytes(bytes, forma, error, &avisos, QStringLiteral("fuzz.fr3")))
        return 0;
    // A small fixed dataset gives the bands real rows to bind to. The second row has an empty
    // article and a negative price.
    DatosTabla tabla({QStringLiteral("clave"), QStringLiteral("articulo"), QStringLiteral("precio")});
    tabla.agregaFila({QStringLiteral("7501000000005"), QStringLiteral("Lápiz"), 12.5});
    tabla.agregaFila({QStringLiteral("A-1"), QString(), -3});
    Evaluador ev(&avisos);
    ev.agregaDatos(QStringLiteral("frxDBDataset"), &tabla);
    // Each band gets its rows from the evaluator, which knows the dataset only under the name
    // frxDBDataset.
    const Composicion c = Compone(forma, [&](const Banda &b) { return ev.filasDe(b); }, 1);
    ContextoEvaluacion ctx;
    for (const PaginaCompuesta &p : c.paginas)
        for (const BandaColocada &b : p.bandas) {
            // The context row follows each placed band, so memo expressions are evaluated against
            // that band's record.
            ctx.fila = b.fila;
            for (const Vista &v : b.banda->vistas)
                (void)ev.textoMemo(v, ctx);
        }
    // Lo leído se vuelve a escribir y se lee lo mismo; escrito otra vez, da los mismos bytes
    Plantilla otra;
    const QByteArray escrito = EscribeForma(forma);
    // This is a round trip. Parsing the written bytes must give a Plantilla equal to the first
    // one, and writing that again must give identical bytes. Warnings are not collected the second
    // time.
    if (!LeeFormaDeBytes(escrito, otra, error, nullptr, QStringLiteral("fuzz.fr3")) || !(otra == forma) ||
        EscribeForma(otra) != escrito) {
        std::fprintf(stderr, "La forma escrita no se lee igual: %s\n%s\n", qPrintable(error), escrito.constData());
        std::abort();
    }
    return 0;
}
