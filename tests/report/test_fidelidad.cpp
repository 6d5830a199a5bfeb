// Fidelidad del dibujo de formas: texto dentro de su caja, fuentes compatibles, códigos de barras
// de su ancho natural que se leen, bandas, expresiones e imágenes.
#include "report/ArchivoForma.h"
#include "report/CodigoBarras.h"
#include "report/Dibujante.h"
#include "report/Informe.h"

#include "Codigos.h"
#include "Entorno.h"

#include <QFile>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

Plantilla Carga(const QString &nombre, QStringList *avisos = nullptr)
{
    Plantilla f;
    QString error;
    EXPECT_TRUE(LeeForma(Entorno::fuentes() + "/tests/report/formas/" + nombre + ".fr3", f, error, avisos)) << error.toStdString();
    return f;
}

// La forma con una sola vista en sus bandas
Plantilla Solo(Plantilla f, const QString &vista)
{
    for (Pagina &p : f.paginas)
        for (Banda &b : p.bandas)
            b.vistas.removeIf([&](const Vista &v) { return v.nombre != vista; });
    return f;
}

const Vista *BuscaVista(const Plantilla &f, const QString &nombre)
{
    for (const Pagina &p : f.paginas)
        for (const Banda &b : p.bandas)
            for (const Vista &v : b.vistas)
                if (v.nombre == nombre)
                    return &v;
    return nullptr;
}

// Caja de una vista de la primera banda colocada, en pixeles de la página a 'ppp'
QRect CajaPx(Informe &inf, const QString &vista, double ppp)
{
    const Composicion &c = inf.composicion();
    const Vista *v = BuscaVista(inf.forma(), vista);
    if (!v || c.paginas.isEmpty() || c.paginas[0].bandas.isEmpty())
        return {};
    const BandaColocada &b = c.paginas[0].bandas[0];
    const double x = (b.x + v->izquierda).pixeles(ppp), y = (b.y + v->arriba).pixeles(ppp);
    return QRect(QPoint(int(std::floor(x)), int(std::floor(y))),
                 QPoint(int(std::ceil(x + v->ancho.pixeles(ppp))) - 1, int(std::ceil(y + v->alto.pixeles(ppp))) - 1));
}

// Rectángulo de la tinta (pixeles oscuros) de una imagen
QRect Tinta(const QImage &img)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *fila = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(fila[x]) < 140)
                r = r.united(QRect(x, y, 1, 1));
    }
    return r;
}

// Pixeles con tinta de cada fila
QList<int> TintaPorFila(const QImage &img)
{
    QList<int> r(img.height(), 0);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *fila = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(fila[x]) < 140)
                ++r[y];
    }
    return r;
}

QString TextoPdf(const QString &ruta)
{
    QProcess p;
    p.start("pdftotext", {"-layout", ruta, "-"});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(FidelidadTexto, FuentesDeWindowsSeDibujanConSusCompatibles)
{
    const struct
    {
        const char *windows;
        const char *familia;
    } casos[] = {
        {"Arial", "Liberation Sans"},         {"Arial Black", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},   {"Calibri", "Carlito"},             {"Tahoma", "Tahoma"},
        {"Verdana", "DejaVu Sans"},           {"arial", "Liberation Sans"},
    };
    for (const auto &c : casos) {
        FuenteVista f;
        f.nombre = c.windows;
        EXPECT_EQ(QFontInfo(Dibujante::fuenteQt(f)).family(), QString(c.familia)) << c.windows;
    }
    FuenteVista negra;
    negra.nombre = "Arial Black";
    EXPECT_TRUE(Dibujante::fuenteQt(negra).bold());
}

TEST(FidelidadTexto, UnRenglonConservaDescendentesYCedillas)
{
    const double ppp = 300;
    Informe inf;
    inf.ponForma(Solo(Carga("texto"), "UnaLinea"));
    const QImage img = inf.imagenPagina(0, ppp);
    const QRect caja = CajaPx(inf, "UnaLinea", ppp);
    const QRect tinta = Tinta(img);
    ASSERT_FALSE(tinta.isEmpty());
    EXPECT_TRUE(caja.contains(tinta)) << tinta.bottom() << " " << caja.bottom();

    // La misma vista en una caja alta: las mismas filas de pixeles, nada cortado
    Plantilla alta = Solo(Carga("texto"), "UnaLinea");
    alta.paginas[0].bandas[0].vistas[0].alto = Longitud::deUnidades(100);
    Informe ref;
    ref.ponForma(alta);
    const QImage imgRef = ref.imagenPagina(0, ppp);
    EXPECT_EQ(TintaPorFila(img), TintaPorFila(imgRef));
    // La "g" y la "Ç" bajan de la línea base: la tinta llega al último cuarto de la caja
    EXPECT_GT(tinta.bottom(), caja.top() + caja.height() * 3 / 4);
}

TEST(FidelidadTexto, ElTextoQuedaEnSuCajaYLosObjetosSalenDeLaBanda)
{
    const double ppp = 300;
    Plantilla forma = Carga("texto");
    {
        // Sin ajuste de líneas: un renglón recortado en el borde derecho de su caja
        Informe inf;
        inf.ponForma(Solo(forma, "SinAjuste"));
        const QRect caja = CajaPx(inf, "SinAjuste", ppp);
        const QRect tinta = Tinta(inf.imagenPagina(0, ppp));
        EXPECT_TRUE(caja.contains(tinta)) << tinta.right() << " " << caja.right();
        EXPECT_GT(tinta.right(), caja.right() - 8);
        EXPECT_LT(tinta.height(), caja.height());
    }
    {
        // Con ajuste: varios renglones, todos dentro de la caja
        Informe inf;
        inf.ponForma(Solo(forma, "Ajuste"));
        const QRect caja = CajaPx(inf, "Ajuste", ppp);
        const QRect tinta = Tinta(inf.imagenPagina(0, ppp));
        EXPECT_TRUE(caja.contains(tinta));
        EXPECT_GT(tinta.height(), 60); // dos renglones de 13 px a 300 ppp
    }
    {
        // Un objeto que sale por debajo de la banda se dibuja entero
        Informe inf;
        inf.ponForma(Solo(forma, "Saliente"));
        const BandaColocada &b = inf.composicion().paginas.at(0).bandas.at(0);
        const int finBanda = int((b.y + b.alto).pixeles(ppp));
        const QRect tinta = Tinta(inf.imagenPagina(0, ppp));
        EXPECT_GT(tinta.top(), finBanda);
        EXPECT_TRUE(CajaPx(inf, "Saliente", ppp).contains(tinta));
    }
}

TEST(FidelidadCodigos, SeLeenATermicaDe203ppp)
{
    const double ppp = 203;
    DatosTabla datos({"clave", "articulo"});
    datos.agregaFila({"750100000000", "Martillo"});
    struct Caso
    {
        const char *vista;
        ZXing::BarcodeFormat formato;
        const char *texto;
        const char *simbologia;
        const char *nivel;
    };
    const Caso casos[] = {
        {"Ean", ZXing::BarcodeFormat::EAN13, "7501000000005", "]E0", ""},
        {"Code39", ZXing::BarcodeFormat::Code39, "ABC-123", "", ""},
        {"Qr", ZXing::BarcodeFormat::QRCode, "https://tienda.mx/a?c=7501", "", "H"},
        {"Gs1", ZXing::BarcodeFormat::Code128, "0107501000000005", "]C1", ""},
        {"Largo", ZXing::BarcodeFormat::Code128, "7501000000005-ABCDEFG", "]C0", ""},
        {"Derecha", ZXing::BarcodeFormat::Code128, "12345678", "", ""},
        {"Fuente39", ZXing::BarcodeFormat::Code39, "12345", "", ""},
    };
    const Plantilla forma = Carga("codigos");
    for (const Caso &c : casos) {
        Informe inf;
        inf.ponForma(Solo(forma, c.vista));
        inf.ponDatos(&datos);
        const QImage img = inf.imagenPagina(0, ppp);
        const CodigoLeido leido = LeeCodigoCompleto(img, c.formato);
        EXPECT_EQ(leido.texto, QString::fromUtf8(c.texto)) << c.vista;
        if (*c.simbologia)
            EXPECT_EQ(leido.simbologia, QString(c.simbologia)) << c.vista;
        if (*c.nivel)
            EXPECT_EQ(leido.nivel, QString(c.nivel)) << c.vista;
        EXPECT_TRUE(inf.avisos().isEmpty()) << c.vista << ": " << inf.avisos().join('\n').toStdString();

        const QRect caja = CajaPx(inf, c.vista, ppp);
        const QRect tinta = Tinta(img);
        if (QString(c.vista) == "Largo") {
            // Un código largo en una caja chica no se aprieta: sale de ella
            EXPECT_GT(tinta.width(), caja.width() * 2);
        } else if (QString(c.vista) == "Derecha") {
            // Ancho de los datos (79 módulos) por Zoom 2, anclado a la derecha de una caja mucho más ancha
            const double esperado = 79 * 2 * ppp / 96;
            EXPECT_NEAR(tinta.width(), esperado, esperado * 0.1);
            EXPECT_NEAR(tinta.right(), caja.right(), 3);
        }
    }
}

TEST(FidelidadCodigos, TextoLegibleEstandarYDatosQueNoCabenSeMarcan)
{
    const Plantilla forma = Carga("codigos");
    DatosTabla datos({"clave", "articulo"});
    datos.agregaFila({"750100000000", "Martillo"});
    {
        Plantilla f = forma;
        f.paginas[0].bandas[0].vistas.removeIf([](const Vista &v) { return v.nombre != "Ean" && v.nombre != "Code39"; });
        Informe inf;
        inf.ponForma(f);
        inf.ponDatos(&datos);
        const QString pdf = Entorno::rutaNueva("codigos", ".pdf");
        ASSERT_TRUE(inf.exportaPdf(pdf)) << inf.error().toStdString();
        const QString texto = TextoPdf(pdf);
        // EAN-13: primer dígito aparte y dos grupos de seis
        EXPECT_TRUE(texto.contains(QRegularExpression("7\\s+501000\\s+000005"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains("ABC-123"));
        EXPECT_FALSE(texto.contains("*ABC-123*"));
        QFile::remove(pdf);
    }
    // Letras en un EAN-13 y un largo que no es el suyo: aviso y etiqueta marcada, nunca en blanco
    for (const char *vista : {"EanLetras", "EanCorto"}) {
        Informe inf;
        inf.ponForma(Solo(forma, vista));
        inf.ponDatos(&datos);
        const QImage img = inf.imagenPagina(0, 203);
        const QRect caja = CajaPx(inf, vista, 203);
        EXPECT_TRUE(inf.avisos().join('\n').contains(vista)) << inf.avisos().join('\n').toStdString();
        EXPECT_FALSE(Tinta(img.copy(caja)).isEmpty()) << vista;
        EXPECT_TRUE(LeeCodigo(img).isEmpty()) << vista;
    }
    EXPECT_TRUE(CodificaBarras("bcCodeEAN13", "75010ABC", true, false).error.contains("dígitos"));
    EXPECT_TRUE(CodificaBarras("bcCodeEAN13", "7501000", true, false).error.contains("12 o 13"));
    EXPECT_FALSE(CodificaBarras("bcCodeEAN13", "750100000000+12", true, false).valido); // nunca un suplemento
    EXPECT_EQ(IdentificadoresGs1("0107501000000005" "10LOTE1"), "[01]07501000000005[10]LOTE1");
    EXPECT_TRUE(IdentificadoresGs1("99ABC").isEmpty());
    EXPECT_EQ(SimbologiaDeFuente("IDAutomationHC39M"), "bcCode39");
    EXPECT_TRUE(SimbologiaDeFuente("Arial").isEmpty());
}
