// Las formas incluidas con el programa muestran enteros los nombres más largos del catálogo
// de demostración (el segundo renglón no se corta)
#include "Entorno.h"

#include "report/ArchivoForma.h"
#include "report/Composicion.h"
#include "report/FuenteDatos.h"
#include "report/Informe.h"
#include "report/Plantilla.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Los nombres más largos de erp/datos/articulos_demo.txt, y los que se cortaban justo en la medida
const char *const kNombres[] = {
    "Tornillo máquina cabeza redonda 1/4 x 1 1/2\" (bolsa con 25)",
    "Etiquetas adhesivas blancas 51 x 102 mm (sobre con 10 hojas)",
    "Tornillo para tablaroca punta broca 1 5/8\" (caja con 100)",
    "Martillo de uña curva mango de fibra de vidrio 20 oz",
};

constexpr double kDpi = 300;

// Renglón más bajo con tinta dentro de [x0, x1) desde 'desde' hacia abajo; -1 si no hay
int UltimaFilaConTinta(const QImage &img, int x0, int x1, int desde, int hasta)
{
    int ultima = -1;
    for (int y = std::max(0, desde); y < std::min(hasta, img.height()); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, img.width()); ++x)
            if (qGray(img.pixel(x, y)) < 150) {
                ultima = y;
                break;
            }
    return ultima;
}

// Deja en las bandas de datos sólo el memo del nombre, arriba y tan alto como la banda, para
// ver cuánto alto necesita su texto
Plantilla SoloNombre(Plantilla p)
{
    for (Pagina &pag : p.paginas)
        for (Banda &b : pag.bandas) {
            if (b.tipo != TipoBanda::DatosMaestros)
                continue;
            QList<Vista> vistas;
            for (Vista v : b.vistas)
                if (v.nombre == QLatin1String("MemoNombre")) {
                    v.arriba = Longitud();
                    v.alto = b.alto;
                    v.alineaV = AlineaV::Arriba;
                    vistas << v;
                }
            b.vistas = vistas;
        }
    return p;
}

const Vista *MemoNombre(const Plantilla &p)
{
    for (const Pagina &pag : p.paginas)
        for (const Banda &b : pag.bandas)
            for (const Vista &v : b.vistas)
                if (b.tipo == TipoBanda::DatosMaestros && v.nombre == QLatin1String("MemoNombre"))
                    return &v;
    return nullptr;
}

} // namespace

TEST(FormasIncluidas, NombresLargosCompletos)
{
    const QDir carpeta(Entorno::fuentes() + QStringLiteral("/Formatos"));
    const QStringList archivos = carpeta.entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name);
    ASSERT_GE(archivos.size(), 4);
    for (const QString &archivo : archivos) {
        SCOPED_TRACE(archivo.toStdString());
        Plantilla forma;
        QString error;
        ASSERT_TRUE(LeeForma(carpeta.filePath(archivo), forma, error)) << error.toStdString();
        const Vista *memo = MemoNombre(forma);
        ASSERT_TRUE(memo) << "sin MemoNombre";
        for (const char *nombre : kNombres) {
            SCOPED_TRACE(nombre);
            DatosTabla datos({QStringLiteral("articulo"), QStringLiteral("clave"), QStringLiteral("precio"),
                              QStringLiteral("Precio2"), QStringLiteral("Nota_General")});
            datos.agregaFila({QString::fromUtf8(nombre), QStringLiteral("7501234000017"), 1234.5, 999.0, QString()});

            // La página tal cual: el nombre se dibuja
            Informe completo;
            completo.ponForma(forma);
            completo.ponDatos(&datos);
            const Composicion &c = completo.composicion();
            ASSERT_FALSE(c.paginas.isEmpty());
            const BandaColocada *banda = nullptr;
            for (const BandaColocada &b : c.paginas[0].bandas)
                if (b.banda->tipo == TipoBanda::DatosMaestros && b.fila == 0)
                    banda = &b;
            ASSERT_TRUE(banda);
            const int x0 = int((banda->x + memo->izquierda).pixeles(kDpi));
            const int x1 = int((banda->x + memo->izquierda + memo->ancho).pixeles(kDpi));
            const double margen = Longitud::deUnidades(memo->margenY).pixeles(kDpi);
            const int arriba = int((banda->y + memo->arriba).pixeles(kDpi));
            const int abajo = int((banda->y + memo->arriba + memo->alto).pixeles(kDpi));
            const QImage pagina = completo.imagenPagina(0, kDpi);
            EXPECT_GE(UltimaFilaConTinta(pagina, x0, x1, arriba, abajo), arriba);

            // Sólo el nombre con todo el alto de la banda: su tinta no pasa del renglón de pixeles
            // donde la caja del memo lo recorta
            Informe solo;
            solo.ponForma(SoloNombre(forma));
            solo.ponDatos(&datos);
            const QImage img = solo.imagenPagina(0, kDpi);
            const int y0 = int(banda->y.pixeles(kDpi));
            // El texto empieza tras el margen de arriba y debe acabar antes del margen de abajo
            const int limite = y0 + int(memo->alto.pixeles(kDpi) - margen);
            const int ultima = UltimaFilaConTinta(img, x0, x1, y0, y0 + int(banda->alto.pixeles(kDpi)));
            ASSERT_GE(ultima, y0);
            EXPECT_LE(ultima, limite) << "el texto necesita " << (ultima - y0) << " renglones de pixeles y el memo da "
                                      << (limite - y0);
        }
    }
}
