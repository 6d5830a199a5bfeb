// ProgramData.xml del ERP (perfiles de conexión y último acceso)
#include "platform/PerfilesErp.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano)
{
    static QTemporaryDir dir;
    const QString comun = dir.path() + QStringLiteral("/ProgramData.xml");
    const QString usuario = dir.path() + QStringLiteral("/usuario/ProgramData.xml");
    // Deleting the per-user file first means each input starts with no user profile file, so only
    // the common file carries data.
    QFile::remove(usuario);
    {
        QFile f(comun);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(datos), qint64(tamano));
    }
    // The Registro.ini path sits in a folder that is never created.
    FuentePerfiles p(comun, usuario, dir.path() + QStringLiteral("/no/Registro.ini"), QStringLiteral("fuzz"));
    // Profiles and their DB() are visited only when reading succeeds.
    if (p.lee())
        for (const PerfilConexion &c : p.perfiles())
            (void)c.DB();
    return 0;
}
