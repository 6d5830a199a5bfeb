// Archivos INI (etiquetas.ini, Registro.ini) y perfiles del sustituto del registro
#include "platform/ArchivoIni.h"
#include "platform/PerfilesErp.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano)
{
    // The static temporary directory lives for the whole process. Each input truncates and
    // rewrites the same Registro.ini inside it.
    static QTemporaryDir dir;
    const QString ruta = dir.path() + QStringLiteral("/Registro.ini");
    {
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(datos), qint64(tamano));
    }
    ArchivoIni ini(ruta);
    const ContenidoIni todo = ini.leeTodo();
    for (const QString &s : todo.secciones)
        (void)ini.claves(s);
    (void)ini.leeEntero(QStringLiteral("Etiquetas"), QStringLiteral("Impresion"), 0);
    // The XML path lies in a folder that is never created, so fuzz data reaches the profiles only
    // through the INI path.
    FuentePerfiles perfiles(dir.path() + QStringLiteral("/no/ProgramData.xml"), QString(), ruta, QStringLiteral("x"));
    perfiles.lee();
    // Writing a key last exercises rewriting a file whose content came from the fuzzer.
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("Prueba"), QStringLiteral("sí"));
    return 0;
}
