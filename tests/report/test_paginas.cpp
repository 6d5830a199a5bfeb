// La vuelta de páginas compone cada página justo antes de dibujarla: el PDF, las imágenes y las
// cuentas salen iguales que con la composición guardada entera (dos hojas de distinto tamaño,
// grupos, columnas, "Hoja N de M" y pie con el renglón).
#include "report/Dibujante.h"
#include "report/FuenteDatos.h"
#include "report/Informe.h"

#include "Entorno.h"
#include "ImprimeQt.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString Ejecuta(const QString &programa, const QStringList &args)
{
    QProcess p;
    p.start(programa, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// 57 artículos en departamentos de 10
DatosTabla Articulos(int n = 57)
{
    DatosTabla t({QStringLiteral("depto"), QStringLiteral("articulo")});
    for (int i = 0; i < n; ++i)
        t.agregaFila({QStringLiteral("D%1").arg(i / 10), QStringLiteral("Artículo %1").arg(i, 3, 10, QLatin1Char('0'))});
    return t;
}

QString Forma() { return Entorno::fuentes() + QStringLiteral("/tests/report/formas/paginas.fr3"); }

// La página como la dibujaba el motor con todas las páginas compuestas antes
QImage Referencia(Informe &inf, const PaginaCompuesta &pagina, int total, double dpi)
{
    const Pagina &pg = *pagina.pagina;
    QImage img(QSize(int(std::ceil(pg.anchoPapel.pixeles(dpi))), int(std::ceil(pg.altoPapel.pixeles(dpi)))),
               QImage::Format_RGB32);
    img.fill(Qt::white);
    const int dpm = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    Dibujante d(inf.evaluador());
    QPainter p(&img);
    d.dibujaPagina(p, pagina, total);
    p.end();
    return img;
}

} // namespace

TEST(VueltaPaginas, PdfEImagenesComoLaComposicionGuardada)
{
    const DatosTabla datos = Articulos();
    Informe inf;
    ASSERT_TRUE(inf.carga(Forma())) << inf.error().toStdString();
    inf.ponDatos(&datos);

    // Contar no guarda páginas ni necesita la composición entera: sale lo mismo que ésta
    Informe contado;
    ASSERT_TRUE(contado.carga(Forma()));
    contado.ponDatos(&datos);
    const int total = contado.numPaginas();
    EXPECT_EQ(contado.cuenta().etiquetas, 57 + 3);

    const Composicion &c = inf.composicion();
    ASSERT_TRUE(c.error.isEmpty());
    ASSERT_EQ(total, int(c.paginas.size()));
    ASSERT_GE(total, 5);
    EXPECT_EQ(c.paginas.last().pagina->nombre, QStringLiteral("Resumen"));

    // PDF: mismas páginas; cada una con sus artículos, su "Hoja N de M" y su tamaño de papel
    const QString pdf = Entorno::rutaNueva("paginas", ".pdf");
    ASSERT_TRUE(inf.exportaPdf(pdf)) << inf.error().toStdString();
    const QString info = Ejecuta(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                              QString::number(total), pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(total)))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+283 x 227 pts")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+425 x 170 pts").arg(total)))) << info.toStdString();
    for (int i = 0; i < total; ++i) {
        SCOPED_TRACE(i);
        const QString texto = Ejecuta(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-f"), QString::number(i + 1), QStringLiteral("-l"), QString::number(i + 1),
                                       QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        int articulos = 0;
        for (const BandaColocada &b : c.paginas[i].bandas)
            if (b.banda->nombre == QLatin1String("Datos")) {
                EXPECT_TRUE(texto.contains(datos.valor(b.fila, 1).toString())) << texto.toStdString();
                ++articulos;
            }
        const int vistos = int(texto.count(QStringLiteral("Artículo ")));
        EXPECT_EQ(vistos, articulos) << texto.toStdString();
        if (i + 1 < total)
            EXPECT_TRUE(texto.contains(QStringLiteral("Hoja %1 de %2").arg(i + 1).arg(total))) << texto.toStdString();
        else
            EXPECT_TRUE(texto.contains(QStringLiteral("RESUMEN de %1 hojas").arg(total))) << texto.toStdString();
    }
    QFile::remove(pdf);

    // Imágenes: píxel por píxel iguales a dibujar la página guardada (la primera, una del medio
    // que cambia de grupo y la última, en la otra hoja)
    for (int i : {0, total / 2, total - 1}) {
        SCOPED_TRACE(i);
        const QImage img = inf.imagenPagina(i, 100);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img, Referencia(inf, c.paginas[i], total, 100));
    }
    EXPECT_TRUE(inf.imagenPagina(total, 100).isNull()); // fuera del trabajo
}

TEST(VueltaPaginas, LaEtiquetaInicialFueraDeLaHojaNoEscribeNada)
{
    const DatosTabla datos = Articulos(5);
    Informe inf;
    ASSERT_TRUE(inf.carga(Forma()));
    inf.ponDatos(&datos);
    inf.ponPrimeraPosicion(1000);
    const QString pdf = Entorno::rutaNueva("paginas_fuera", ".pdf");
    EXPECT_FALSE(inf.exportaPdf(pdf));
    EXPECT_TRUE(inf.error().startsWith(QStringLiteral("La etiqueta inicial 1001 está fuera de la hoja"))) << inf.error().toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(inf.imagenPagina(0).isNull());
}
