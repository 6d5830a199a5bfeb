// Archivos de texto de artículos ("Documentos", "Texto") y conteo.txt de la colectora
#include "collectors/Colectora.h"
#include "labels/ImportaArchivos.h"
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano)
{
    const QByteArray bytes(reinterpret_cast<const char *>(datos), qsizetype(tamano));
    // The outer try covers LineasTexto throwing ErrorEtiquetas. The inner try lets the second mode
    // still run when the first one throws.
    try {
        const QStringList lineas = LineasTexto(bytes);
        // Each input is read twice, with sinRegistro false and then true.
        for (bool sinRegistro : {false, true}) {
            try {
                // Any partida whose cantidad falls outside 1..9999 traps, so the fuzzer reports
                // the input.
                const PartidasDeTexto p = LeePartidasTexto(lineas, sinRegistro);
                for (const auto &partida : p.partidas)
                    if (partida.cantidad < 1 || partida.cantidad > 9999)
                        __builtin_trap();
            } catch (const ErrorEtiquetas &) {
            }
        }
    } catch (const ErrorEtiquetas &) {
    }
    // LeeConteo sits outside any try. Each count line must have a cantidad between 1 and
    // kMaxEtiquetas and a non-empty clave.
    const ResultadoConteo conteo = LeeConteo(bytes);
    for (const LineaConteo &l : conteo.lineas)
        if (l.cantidad < 1 || l.cantidad > kMaxEtiquetas || l.clave.isEmpty())
            __builtin_trap();
    return 0;
}
