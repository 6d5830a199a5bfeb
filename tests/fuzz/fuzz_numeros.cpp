// Importes y números escritos por el usuario o leídos de archivos
#include "common/Moneda.h"
#include "common/Util.h"
#include "report/ArchivoForma.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano)
{
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(datos), qsizetype(tamano));
    bool ok = false;
    const Moneda m = Moneda::deTexto(texto, &ok);
    // Rendering with 0 through 4 decimals and rescaling run only when the text parsed as an
    // amount.
    if (ok) {
        for (int d = 0; d <= 4; ++d)
            (void)m.texto(d);
        (void)m.aEscala(-2);
    }
    // Any double that TextoReal produces, including results of unparsable text, is fed to
    // Moneda::deDouble. ok is simply overwritten there.
    const double r = TextoReal(texto);
    (void)Moneda::deDouble(r, &ok);
    (void)TextoEntero(texto);
    (void)NumeroForma(texto, &ok);
    return 0;
}
