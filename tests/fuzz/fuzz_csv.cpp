// Archivos CSV de datos para las formas. Además compara la lectura a pedido (DatosCsv) con la
// lectura completa (LeeCsvDeBytes): los mismos campos, filas, valores y errores.
#include "report/FuenteDatos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano)
{
    const QByteArray bytes(reinterpret_cast<const char *>(datos), qsizetype(tamano));
    DatosTabla tabla;
    QString error;
    const bool ok = LeeCsvDeBytes(bytes, tabla, error);
    // Every value of the fully read table is touched, so sanitizers can catch bad accesses even on
    // inputs that are never compared.
    if (ok)
        for (int f = 0; f < tabla.numFilas(); ++f)
            for (int c = 0; c < tabla.numCampos(); ++c)
                (void)tabla.valor(f, c);

    // The process id in the name keeps parallel fuzzing processes from sharing one file. Being
    // static, the path is built once and reused for every input in the process.
    static const QString ruta = QDir::temp().filePath(QStringLiteral("fuzz_csv_%1.csv").arg(getpid()));
    {
        QFile f(ruta);
        // If the whole input can't be written, it is skipped rather than compared against a
        // partial file.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 0;
    }
    DatosCsv csv;
    QString errorCsv;
    const bool okCsv = csv.abre(ruta, errorCsv);
    QString diferencia;
    // Both readers must succeed or fail together, and when both fail their messages must match
    // exactly. When both succeed, field names and row count are checked before any value, and the
    // value loop only runs while no difference is found (it starts at -1 when reading failed).
    if (okCsv != ok || (!ok && errorCsv != error))
        diferencia = QStringLiteral("error \"%1\" / \"%2\"").arg(errorCsv, error);
    else if (ok && (csv.nombresCampos() != tabla.nombresCampos() || csv.numFilas() != tabla.numFilas()))
        diferencia = QStringLiteral("campos %1 / %2, filas %3 / %4")
                         .arg(csv.nombresCampos().join(QLatin1Char('|')), tabla.nombresCampos().join(QLatin1Char('|')))
                         .arg(csv.numFilas())
                         .arg(tabla.numFilas());
    // De atrás para adelante también: el orden de lectura no cambia el valor
    for (int f = ok ? tabla.numFilas() - 1 : -1; diferencia.isEmpty() && f >= 0; --f)
        for (int c = 0; diferencia.isEmpty() && c < tabla.numCampos(); ++c)
            if (csv.valor(f, c).toString() != tabla.valor(f, c).toString())
                diferencia = QStringLiteral("fila %1, campo %2: \"%3\" / \"%4\"")
                                 .arg(f)
                                 .arg(c)
                                 .arg(csv.valor(f, c).toString(), tabla.valor(f, c).toString());
    // The file is removed before the abort, so a reported crash leaves no temporary file behind.
    QFile::remove(ruta);
    if (!diferencia.isEmpty()) {
        std::fprintf(stderr, "DatosCsv no lee igual que LeeCsvDeBytes: %s\n", qPrintable(diferencia));
        // Aborting makes the fuzzer save this input as a crash, with the first difference already
        // printed.
        std::abort();
    }
    return 0;
}
