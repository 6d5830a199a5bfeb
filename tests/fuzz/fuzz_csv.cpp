// Archivos CSV de datos para las formas
#include "report/FuenteDatos.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano)
{
    DatosTabla tabla;
    QString error;
    if (LeeCsvDeBytes(QByteArray(reinterpret_cast<const char *>(datos), qsizetype(tamano)), tabla, error))
        for (int f = 0; f < tabla.numFilas(); ++f)
            for (int c = 0; c < tabla.numCampos(); ++c)
                (void)tabla.valor(f, c);
    return 0;
}
