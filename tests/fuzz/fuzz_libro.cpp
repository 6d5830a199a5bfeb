// Libros de cálculo (.xlsx, .xls, .ods) de fuera: cualquier contenido da un libro o ErrorLibro
#include "platform/LibroCalculo.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano)
{
    LimitesLibro l;
    l.bytesParte = 16 << 20;
    l.renglones = 20000;
    l.columnas = 1000;
    l.celdas = 200000;
    try {
        const LibroCalculo libro =
            LibroCalculo::deBytes(QByteArray(reinterpret_cast<const char *>(datos), qsizetype(tamano)), l);
        for (int r = 1; r <= libro.ultimoRenglon(); ++r)
            for (int c = 1; c <= libro.ultimaColumna(); ++c)
                (void)libro.celda(r, c).size();
    } catch (const ErrorLibro &) {
    }
    return 0;
}
