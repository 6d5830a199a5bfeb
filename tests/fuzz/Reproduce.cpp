// Vuelve a pasar por un arnés de fuzzing los casos guardados (semillas y fallas ya corregidas).
// Sin libFuzzer: corre dentro de la suite normal de pruebas.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano);

int main(int argc, char **argv)
{
    int casos = 0;
    for (int i = 1; i < argc; ++i) {
        QStringList archivos;
        const QFileInfo info(QString::fromLocal8Bit(argv[i]));
        if (info.isDir()) {
            for (const QFileInfo &f : QDir(info.filePath()).entryInfoList(QDir::Files, QDir::Name))
                archivos << f.filePath();
        } else {
            archivos << info.filePath();
        }
        for (const QString &a : archivos) {
            QFile f(a);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "No se pudo abrir %s\n", qPrintable(a));
                return 1;
            }
            const QByteArray b = f.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
            ++casos;
        }
    }
    if (casos == 0) {
        std::fprintf(stderr, "No hay casos que reproducir\n");
        return 1;
    }
    std::printf("%d casos reproducidos sin fallas\n", casos);
    return 0;
}
