// Fidelidad del dibujo de formas: texto dentro de su caja, fuentes compatibles, códigos de barras
// de su ancho natural que se leen, bandas, expresiones e imágenes.
#include "report/ArchivoForma.h"
#include "report/CodigoBarras.h"
#include "report/Dibujante.h"
#include "report/Evaluador.h"
#include "report/FormatoInforme.h"
#include "report/Informe.h"
#include "report/SalidaZpl.h"

#include "common/Moneda.h"

#include "Codigos.h"
#include "Entorno.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Reads tests/report/formas/<nombre>.fr3. A failed read is reported through EXPECT, but the test
// continues with whatever LeeForma left in the form. Warnings go to avisos when it is given.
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

// Returns the first view with that name, searching pages, bands and views in order, or nullptr;
// the pointer is into f and is only valid while f is unchanged.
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
    // Returns an empty rectangle when the view is missing or nothing was composed.
    const Composicion &c = inf.composicion();
    const Vista *v = BuscaVista(inf.forma(), vista);
    if (!v || c.paginas.isEmpty() || c.paginas[0].bandas.isEmpty())
        return {};
    // Only the first placed band of the first page is used, so the view is located as in the first
    // label.
    const BandaColocada &b = c.paginas[0].bandas[0];
    // The view's offset is added to the band's position and converted to pixels at ppp.
    const double x = (b.x + v->izquierda).pixeles(ppp), y = (b.y + v->arriba).pixeles(ppp);
    // Left and top are floored, and right and bottom are ceiled minus one, so the rectangle covers
    // every pixel the box touches: x 10.2 with width 5 gives columns 10 to 15.
    return QRect(QPoint(int(std::floor(x)), int(std::floor(y))),
                 QPoint(int(std::ceil(x + v->ancho.pixeles(ppp))) - 1, int(std::ceil(y + v->alto.pixeles(ppp))) - 1));
}

// Rectángulo de la tinta (pixeles oscuros) de una imagen
QRect Tinta(const QImage &img)
{
    // Unites a 1x1 rectangle for each pixel with gray below 140, so an image with no such pixel
    // gives an empty rectangle. Each scan line is read as QRgb values, so the image must be in a
    // 32-bit format.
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
    // Comparing two of these lists compares the vertical ink profiles row by row, which shows
    // whether anything was cut or shifted.
    QList<int> r(img.height(), 0);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *fila = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(fila[x]) < 140)
                ++r[y];
    }
    return r;
}

// Runs pdftotext with -layout, writing to standard output ("-"), waits up to 60 s and returns its
// output decoded as UTF-8.
QString TextoPdf(const QString &ruta)
{
    QProcess p;
    p.start("pdftotext", {"-layout", ruta, "-"});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each Windows font name must resolve to the listed family, as QFontInfo reports it for the font
// Dibujante builds; "arial" checks that the lookup ignores case.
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
    // Arial Black maps to the regular Liberation Sans family, so its heavier look must come from
    // the bold flag.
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
    // All ink of the one-line view lies inside its box.
    EXPECT_TRUE(caja.contains(tinta)) << tinta.bottom() << " " << caja.bottom();

    // La misma vista en una caja alta: las mismas filas de pixeles, nada cortado
    Plantilla alta = Solo(Carga("texto"), "UnaLinea");
    alta.paginas[0].bandas[0].vistas[0].alto = Longitud::deUnidades(100);
    Informe ref;
    ref.ponForma(alta);
    const QImage imgRef = ref.imagenPagina(0, ppp);
    // Identical ink counts per row in both images mean the short box cut nothing and placed the
    // line at the same height.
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
        // The ink reaches within 8 px of the right edge, so the line runs to the border and is cut
        // there rather than shrunk; being shorter than the box shows it stayed on one line.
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
        // Bottom of the band in pixels, truncated; the object's ink must start below it and still
        // fit in the object's own box.
        const int finBanda = int((b.y + b.alto).pixeles(ppp));
        const QRect tinta = Tinta(inf.imagenPagina(0, ppp));
        EXPECT_GT(tinta.top(), finBanda);
        EXPECT_TRUE(CajaPx(inf, "Saliente", ppp).contains(tinta));
    }
}

TEST(FidelidadCodigos, SeLeenATermicaDe203ppp)
{
    const double ppp = 203;
    // One row of data feeds the views that read fields.
    DatosTabla datos({"clave", "articulo"});
    datos.agregaFila({"750100000000", "Martillo"});
    // Each case names a view and the format to decode it with. It also gives the expected text
    // and, when not empty, the expected symbology identifier and error-correction level.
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
    // Each view is rendered alone with the data, so the decoder sees only one symbol.
    for (const Caso &c : casos) {
        Informe inf;
        inf.ponForma(Solo(forma, c.vista));
        inf.ponDatos(&datos);
        const QImage img = inf.imagenPagina(0, ppp);
        const CodigoLeido leido = LeeCodigoCompleto(img, c.formato);
        EXPECT_EQ(leido.texto, QString::fromUtf8(c.texto)) << c.vista;
        // Empty symbology or level strings skip those checks.
        if (*c.simbologia) {
            EXPECT_EQ(leido.simbologia, QString(c.simbologia)) << c.vista;
        }
        if (*c.nivel) {
            EXPECT_EQ(leido.nivel, QString(c.nivel)) << c.vista;
        }
        // A valid code must render without warnings.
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
        // Keeps only the Ean and Code39 views of the first band, so the extracted PDF text holds
        // just their human-readable lines.
        f.paginas[0].bandas[0].vistas.removeIf([](const Vista &v) { return v.nombre != "Ean" && v.nombre != "Code39"; });
        Informe inf;
        inf.ponForma(f);
        inf.ponDatos(&datos);
        // Each run writes to a fresh path from Entorno, removed at the end.
        const QString pdf = Entorno::rutaNueva("codigos", ".pdf");
        ASSERT_TRUE(inf.exportaPdf(pdf)) << inf.error().toStdString();
        const QString texto = TextoPdf(pdf);
        // EAN-13: primer dígito aparte y dos grupos de seis
        EXPECT_TRUE(texto.contains(QRegularExpression("7\\s+501000\\s+000005"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains("ABC-123"));
        // The Code 39 text is printed without the start and stop asterisks.
        EXPECT_FALSE(texto.contains("*ABC-123*"));
        QFile::remove(pdf);
    }
    // Letras en un EAN-13 y un largo que no es el suyo: aviso y etiqueta marcada, nunca en blanco
    for (const char *vista : {"EanLetras", "EanCorto"}) {
        Informe inf;
        inf.ponForma(Solo(forma, vista));
        inf.ponDatos(&datos);
        const QImage img = inf.imagenPagina(0, 203);
        // The box is cut out of the page so the blank check looks only at this view.
        const QRect caja = CajaPx(inf, vista, 203);
        EXPECT_TRUE(inf.avisos().join('\n').contains(vista)) << inf.avisos().join('\n').toStdString();
        // The box still holds ink, so the bad label is marked and not left blank, while no decoder
        // reads a code from the page.
        EXPECT_FALSE(Tinta(img.copy(caja)).isEmpty()) << vista;
        EXPECT_TRUE(LeeCodigo(img).isEmpty()) << vista;
    }
    // CodificaBarras reports what is wrong in its error text: non-digits, or a length other than
    // 12 or 13. A "+" add-on is rejected outright.
    EXPECT_TRUE(CodificaBarras("bcCodeEAN13", "75010ABC", true, false).error.contains("dígitos"));
    EXPECT_TRUE(CodificaBarras("bcCodeEAN13", "7501000", true, false).error.contains("12 o 13"));
    EXPECT_FALSE(CodificaBarras("bcCodeEAN13", "750100000000+12", true, false).valido); // nunca un suplemento
    // IdentificadoresGs1 splits the element string into bracketed application identifiers; for
    // input it cannot split, it returns an empty string.
    EXPECT_EQ(IdentificadoresGs1("0107501000000005" "10LOTE1"), "[01]07501000000005[10]LOTE1");
    EXPECT_TRUE(IdentificadoresGs1("99ABC").isEmpty());
    // SimbologiaDeFuente maps a barcode font name to its symbology and gives nothing for an
    // ordinary text font.
    EXPECT_EQ(SimbologiaDeFuente("IDAutomationHC39M"), "bcCode39");
    EXPECT_TRUE(SimbologiaDeFuente("Arial").isEmpty());
}

TEST(FidelidadBandas, EncabezadosGruposHijasYDetallesEnOrdenYOcultasNo)
{
    // Three rows in two departments, so the group changes once, between rows 1 and 2.
    DatosTabla datos({"depto", "articulo"});
    datos.agregaFila({"Ferretería", "Martillo"});
    datos.agregaFila({"Ferretería", "Pinza"});
    datos.agregaFila({"Papelería", "Cuaderno"});
    Informe inf;
    inf.ponForma(Carga("bandas"));
    inf.ponDatos(&datos);
    QStringList orden;
    // Records each placed band as name:row in page order; the title band has row -1, meaning it
    // belongs to no record.
    for (const PaginaCompuesta &p : inf.composicion().paginas)
        for (const BandaColocada &b : p.bandas)
            orden << QStringLiteral("%1:%2").arg(b.banda->nombre).arg(b.fila);
    // Expected order: a group header when a department starts (rows 0 and 2), and each data row
    // followed by its child and detail bands. A group footer follows the last row of each
    // department (rows 1 and 2), and the data footer follows the last row.
    const QStringList esperado = {"Titulo:-1",   "EncDatos:0", "Grupo:0",   "Datos:0",    "Hija:0",     "Detalle:0",
                                  "Datos:1",     "Hija:1",     "Detalle:1", "PieGrupo:1", "Grupo:2",    "Datos:2",
                                  "Hija:2",      "Detalle:2",  "PieGrupo:2", "PieDatos:2"};
    EXPECT_EQ(orden, esperado);

    const QString pdf = Entorno::rutaNueva("bandas", ".pdf");
    ASSERT_TRUE(inf.exportaPdf(pdf)) << inf.error().toStdString();
    const QString texto = TextoPdf(pdf);
    for (const char *t : {"TITULO", "ENCABEZADO DE DATOS", "Depto: Ferretería", "hija de Pinza", "detalle Cuaderno",
                          "Fin depto Papelería", "FIN"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t;
    // Text of hidden bands or views must not reach the PDF.
    EXPECT_FALSE(texto.contains("NO DEBE SALIR"));
    EXPECT_FALSE(texto.contains("OCULTO"));
    QFile::remove(pdf);
}

TEST(FidelidadExpresiones, AritmeticaIifFuncionesYConcatenacion)
{
    DatosTabla datos({"clave", "articulo", "precio", "importe", "fecha", "existencia"});
    // One row; importe holds a Moneda value, so arithmetic on money is exercised too.
    datos.agregaFila({"7501000000005", "  Martillo de uña ", 10.5, QVariant::fromValue(Moneda::deTexto("1234.5")),
                      QDate(2026, 1, 5), 3});
    QStringList avisos;
    // The evaluator appends its warnings to avisos.
    Evaluador ev(&avisos);
    ev.agregaDatos("frxDBDataset", &datos);
    ContextoEvaluacion c;
    // Every expression reads row 0.
    c.fila = 0;
    // Bracketed parts are evaluated and the rest is literal. precio 10.5 gives 21 for ×2, (10.5 +
    // 1.5) / 4 gives 3, and 10.5 × 1.16 formatted gives 12.18. importe doubled gives 2,469.00. Pos
    // is one-based on the untrimmed name, so after two spaces and "Martillo " the "de" starts at
    // 12.
    const struct
    {
        const char *texto;
        const char *esperado;
    } casos[] = {
        {"[<frxDBDataset.\"precio\"> * 2]", "21"},
        {"[<frxDBDataset.\"existencia\"> * 2 + 1]", "7"},
        {"[(<frxDBDataset.\"precio\"> + 1.5) / 4]", "3"},
        {"[IIF(<frxDBDataset.\"precio\"> > 100, 'Caro', 'Barato')]", "Barato"},
        {"[IIF(frxDBDataset.\"existencia\" = 3, 'tres', 'otro')]", "tres"},
        {"[UpperCase(Trim(<frxDBDataset.\"articulo\">)) + ' - ' + Copy(<frxDBDataset.\"clave\">, 1, 4)]",
         "MARTILLO DE UÑA - 7501"},
        {"Precio: $[FormatFloat('#,##0.00', <frxDBDataset.\"precio\"> * 1.16)]", "Precio: $12.18"},
        {"[FormatFloat('#,##0.00', <frxDBDataset.\"importe\"> + <frxDBDataset.\"importe\">)]", "2,469.00"},
        {"[Length(Trim(<frxDBDataset.\"articulo\">))] letras", "15 letras"},
        {"[Pos('de', <frxDBDataset.\"articulo\">)]", "12"},
        {"[IntToStr(17 div 5)]-[17 mod 5]", "3-2"},
        {"[FormatDateTime('dd mmm yyyy', <frxDBDataset.\"fecha\">)]", "05 ene 2026"},
        {"[FormatDateTime('dddd d \"de\" mmmm', <frxDBDataset.\"fecha\">)]", "lunes 5 de enero"},
        {"[IIF((<frxDBDataset.\"precio\"> > 5) and not (<frxDBDataset.\"existencia\"> = 0), 'hay', 'no')]", "hay"},
        {"['Línea' + #13#10 + 'dos']", "Línea\r\ndos"},
        {"[StrToFloat('2.5') * 2]", "5"},
        // Fuera de 64 bits: el resultado sigue en double, sin desbordarse ni tumbar el motor
        {"[IIF(12 * 8627572969159844751 > 1E20, 'double', 'desbordó')]", "double"},
        {"[IIF(<frxDBDataset.\"importe\"> * 9000000000000000 > 1E18, 'double', 'desbordó')]", "double"},
        {"[IIF(-9223372036854775807 - 1 - 1 < 0, 'negativo', 'desbordó')]", "negativo"},
        {"[IIF((-9223372036854775807 - 1) div (0 - 1) > 0, 'positivo', 'desbordó')]", "positivo"},
        {"[IntToStr(1E30 div 7)]", "1317624576693539401"},
        {"[Round(1E300)]", "9223372036854775807"},
    };
    for (const auto &caso : casos) {
        ev.limpia(); // lo compilado va por vista
        Vista v;
        v.nombre = "Memo";
        v.texto = QString::fromUtf8(caso.texto);
        EXPECT_EQ(ev.textoMemo(v, c), QString::fromUtf8(caso.esperado)) << caso.texto;
    }
    // None of the valid expressions may raise a warning.
    EXPECT_TRUE(avisos.isEmpty()) << avisos.join('\n').toStdString();

    // Lo que no se entiende: en blanco con un aviso que lo nombra; nada hostil tumba al motor
    const struct
    {
        QString texto;
        const char *aviso;
    } malos[] = {
        {"[Desconocida(1)]", "función desconocida"},
        {"[<frxDBDataset.\"noexiste\"> + 1]", "noexiste"},
        {"[1 +]", "termina antes"},
        {"[" + QString(5000, '(') + "1" + QString(5000, ')') + "]", "niveles"},
        {"[1" + QString("+1").repeated(50000) + "]", "términos"},
    };
    for (const auto &m : malos) {
        // Both the local list and the evaluator's own warning record are reset, so each case's
        // warning is checked on its own.
        avisos.clear();
        ev.olvidaAvisos();
        ev.limpia();
        Vista v;
        v.nombre = "Malo";
        v.texto = m.texto;
        EXPECT_TRUE(ev.textoMemo(v, c).isEmpty()) << m.texto.left(40).toStdString();
        EXPECT_TRUE(avisos.join('\n').contains(m.aviso)) << avisos.join('\n').toStdString();
    }
}

TEST(FidelidadImagenes, LogosIncrustadosEnFlujoDeDelphi)
{
    // Logo de prueba: mitad izquierda roja, derecha azul
    QImage logo(60, 40, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x)
            logo.setPixel(x, y, qRgb(255, 0, 0));
    // Encodes the logo in the given format at quality 95.
    auto bytes = [&](const char *formato) {
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        logo.save(&buf, formato, 95);
        return b;
    };
    // Stream header: one length byte followed by the class name.
    auto clase = [](const QByteArray &nombre) { return QByteArray(1, char(nombre.size())) + nombre; };
    // Four-byte little-endian length of the data that follows.
    auto tam = [](const QByteArray &d) {
        QByteArray t(4, 0);
        qToLittleEndian<quint32>(quint32(d.size()), t.data());
        return t;
    };
    const QByteArray jpg = bytes("JPG"), png = bytes("PNG"), bmp = bytes("BMP");
    // Four stream shapes: JPEG and bitmap with a length prefix, PNG without one, and a PNG object
    // with a prefix and three zero bytes after the image.
    const QList<QPair<QString, QByteArray>> flujos = {
        {"Jpeg", clase("TJPEGImage") + tam(jpg) + jpg},
        {"Png", clase("TPngImage") + png},
        {"PngObject", clase("TPNGObject") + tam(png) + png + QByteArray(3, 0)}, // con relleno detrás
        {"Bitmap", clase("TBitmap") + tam(bmp) + bmp},
    };
    // Minimal form: a 100 x 100 page with zero margins and one data band at Top 0, so picture
    // coordinates equal page coordinates.
    QString xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"100\" "
                  "PaperHeight=\"100\" LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\" BottomMargin=\"0\">"
                  "<TfrxMasterData Name=\"B\" Top=\"0\" Height=\"300\" Width=\"370\" RowCount=\"1\">";
    // Pictures are 40 units tall and stacked 60 units apart starting at Top 10, so none overlap.
    int y = 10;
    for (const auto &f : flujos) {
        // Each stream goes into Picture.PropData as upper-case hex.
        xml += QStringLiteral("<TfrxPictureView Name=\"%1\" Left=\"10\" Top=\"%2\" Width=\"60\" Height=\"40\" "
                              "Picture.PropData=\"%3\"/>")
                   .arg(f.first)
                   .arg(y)
                   .arg(QString::fromLatin1(f.second.toHex().toUpper()));
        y += 60;
    }
    xml += "</TfrxMasterData></TfrxReportPage></TfrxReport>";
    Plantilla forma;
    QString error;
    QStringList avisos;
    ASSERT_TRUE(LeeFormaDeBytes(xml.toUtf8(), forma, error, &avisos, "logos.fr3")) << error.toStdString();
    Informe inf;
    inf.ponForma(forma);
    // The sampling below treats units as pixels at 96 ppp.
    const QImage img = inf.imagenPagina(0, 96);
    y = 10;
    for (const auto &f : flujos) {
        // Samples the middle row of each picture at 15 units from its left edge, in the red half,
        // and at 45 units, in the blue half.
        const QRgb izq = img.pixel(10 + 15, y + 20), der = img.pixel(10 + 45, y + 20);
        EXPECT_TRUE(qRed(izq) > 200 && qBlue(izq) < 60) << f.first.toStdString();
        EXPECT_TRUE(qBlue(der) > 200 && qRed(der) < 60) << f.first.toStdString();
        y += 60;
    }
    EXPECT_TRUE(inf.avisos().isEmpty()) << inf.avisos().join('\n').toStdString();
}

TEST(FidelidadFormatos, SinSeparadoresEnLaFormaSigueLaConfiguracionRegional)
{
    // %2.2n is a two-decimal number and %2.2m a two-decimal money format; conComa adds the form's
    // own comma decimal separator.
    FormatoVista numero;
    numero.clase = "fkNumeric";
    numero.cadena = "%2.2n";
    FormatoVista moneda = numero;
    moneda.cadena = "%2.2m";
    FormatoVista conComa = numero;
    conComa.separadorDecimal = ",";
    const struct
    {
        // Each case gives the default region, the expected text when the form sets no separators,
        // and the expected text when the form sets a comma decimal.
        const char *region;
        const char *numero;
        const char *comaDeLaForma;
    } casos[] = {
        {"es_MX", "1,234.50", "1.234,50"},
        {"C", "1,234.50", "1.234,50"},
        {"de_DE", "1.234,50", "1.234,50"},
        {"en_US", "1,234.50", "1.234,50"},
    };
    // The default locale is saved here and restored at the end, so later tests do not inherit the
    // last region set.
    const QLocale antes;
    for (const auto &c : casos) {
        QLocale::setDefault(QLocale(c.region));
        // Without separators in the form, the number follows the region, and only de_DE gives
        // 1.234,50. With the form's comma, the form wins in every region.
        EXPECT_EQ(TextoConFormato(1234.5, numero, false), QString(c.numero)) << c.region;
        EXPECT_EQ(TextoConFormato(1234.5, conComa, false), QString(c.comaDeLaForma)) << c.region;
    }
    // es_MX conserva la moneda de siempre; otra región usa la suya
    QLocale::setDefault(QLocale("es_MX"));
    // es_MX keeps the dollar sign, and de_DE uses the euro sign.
    EXPECT_EQ(TextoConFormato(1234.5, moneda, false), "$1,234.50");
    QLocale::setDefault(QLocale("de_DE"));
    EXPECT_TRUE(TextoConFormato(1234.5, moneda, false).contains(QString::fromUtf8("€"))) << TextoConFormato(1234.5, moneda, false).toStdString();
    QLocale::setDefault(antes);
}

TEST(FidelidadGuion, ManejadoresCambianTextoColorYVisibilidad)
{
    // Logo que el guion carga de un archivo nombrado en los datos
    const QString logo = Entorno::rutaNueva("logo", ".png");
    QImage rojo(20, 20, QImage::Format_RGB32);
    rojo.fill(Qt::red);
    ASSERT_TRUE(rojo.save(logo));
    // The rows differ in existencia (0 then 3) and precio (150 then 50.5), which drive the
    // script's handlers.
    DatosTabla datos({"articulo", "precio", "existencia", "imagen"});
    datos.agregaFila({"Martillo", 150.0, 0, logo});
    datos.agregaFila({"Pinza", 50.5, 3, logo});
    Informe inf;
    inf.ponForma(Carga("guion"));
    inf.ponDatos(&datos);
    const QString pdf = Entorno::rutaNueva("guion", ".pdf");
    ASSERT_TRUE(inf.exportaPdf(pdf)) << inf.error().toStdString();
    const QString texto = TextoPdf(pdf);
    EXPECT_TRUE(texto.contains("OFERTA 150.00")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("Precio 50.5")) << texto.toStdString();
    // Each banner appears exactly once across the two labels.
    EXPECT_EQ(texto.count(QString::fromUtf8("¡OFERTA!")), 1);
    EXPECT_EQ(texto.count("AGOTADO"), 1);
    // El manejador con "while" se omite con aviso; el que falta no dice nada
    EXPECT_EQ(texto.count("fijo"), 2);
    EXPECT_EQ(texto.count("sin manejador"), 2);
    const QString avisos = inf.avisos().join('\n');
    EXPECT_TRUE(avisos.contains("RaroOnBeforePrint") && avisos.contains("while")) << avisos.toStdString();
    EXPECT_FALSE(avisos.contains("NoExiste")) << avisos.toStdString();
    // The warning about the while handler is the only one.
    EXPECT_EQ(inf.avisos().size(), 1) << avisos.toStdString();

    // Rojo en la primera etiqueta, negro en la segunda
    const double ppp = 150;
    const QImage img = inf.imagenPagina(0, ppp);
    // Counts strongly red pixels in the label's top-left area of 320 x 36 units, scaled from 96
    // ppp; at 150 ppp that is 500 x 56 pixels.
    auto rojos = [&](int etiqueta) {
        const BandaColocada &b = inf.composicion().paginas[0].bandas[etiqueta];
        const QImage r = RecorteEtiqueta(img, b, int(ppp)).copy(0, 0, int(320 * ppp / 96), int(36 * ppp / 96));
        int n = 0;
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                const QRgb c = r.pixel(x, y);
                n += qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
            }
        return n;
    };
    EXPECT_GT(rojos(0), 20);
    EXPECT_EQ(rojos(1), 0);
    // For each label, the logo pixel at (340, 25) units must be red, and the marker at (340, 90)
    // must be blue only on the first label.
    for (int etiqueta : {0, 1}) {
        const BandaColocada &b = inf.composicion().paginas[0].bandas[etiqueta];
        const QRgb centro = RecorteEtiqueta(img, b, int(ppp)).pixel(int(340 * ppp / 96), int(25 * ppp / 96));
        EXPECT_TRUE(qRed(centro) > 200 && qGreen(centro) < 60) << "logo de la etiqueta " << etiqueta;
        // Figura oculta en la forma que el guion muestra sólo sin existencia (la primera)
        const QRgb marca = RecorteEtiqueta(img, b, int(ppp)).pixel(int(340 * ppp / 96), int(90 * ppp / 96));
        EXPECT_EQ(qBlue(marca) > 200 && qRed(marca) < 60, etiqueta == 0) << "marca de la etiqueta " << etiqueta;
    }
    QFile::remove(pdf);
    QFile::remove(logo);
}

TEST(FidelidadGuion, NextMuestraElRegistroSiguienteYLaBandaSigueTrasEl)
{
    // Banda1: el Next en el manejador de una vista; Banda2: en el de la banda, con Eof
    DatosTabla datos({"articulo"});
    // Five rows, an odd count, so the last placement of each band reaches past the end.
    for (const char *a : {"Alfa", "Beta", "Gama", "Delta", "Epsilon"})
        datos.agregaFila({QString(a)});
    Informe inf;
    inf.ponForma(Carga("siguiente"));
    inf.ponDatos(&datos);

    // Cada banda muestra dos registros y la siguiente empieza tras ellos; la última pasa del final
    const Composicion &c = inf.composicion();
    ASSERT_EQ(c.paginas.size(), 1);
    QStringList colocadas;
    // Each placement is recorded as name:first row-last row.
    for (const BandaColocada &b : c.paginas[0].bandas)
        colocadas << QString("%1:%2-%3").arg(b.banda->nombre).arg(b.fila).arg(b.hastaFila);
    // Each band is placed three times with two rows each; the third placement is 4-5, one past the
    // last row index 4.
    EXPECT_EQ(colocadas.join(' '), "Banda1:0-1 Banda1:2-3 Banda1:4-5 Banda2:0-1 Banda2:2-3 Banda2:4-5");
    // Five records through each of the two bands make 10 labels.
    EXPECT_EQ(c.etiquetas, 10);
    EXPECT_TRUE(inf.avisos().isEmpty()) << inf.avisos().join('\n').toStdString();

    const QString pdf = Entorno::rutaNueva("siguiente", ".pdf");
    ASSERT_TRUE(inf.exportaPdf(pdf)) << inf.error().toStdString();
    QStringList renglones;
    // Keeps the non-blank lines, with whitespace collapsed.
    for (const QString &r : TextoPdf(pdf).split('\n'))
        if (!r.trimmed().isEmpty())
            renglones << r.simplified();
    // Pasado el último registro los campos salen vacíos: el último no se repite
    const QStringList esperados = {"I:Alfa D:Beta",        "I:Gama D:Delta",         "I:Epsilon D:",
                                   "P:Alfa S:Beta T:Beta", "P:Gama S:Delta T:Delta", "P:Epsilon (fin) T:"};
    EXPECT_EQ(renglones, esperados) << TextoPdf(pdf).toStdString();
    QFile::remove(pdf);

    // La misma vuelta con un registro menos: ninguna banda pasa del final
    DatosTabla cuatro({"articulo"});
    for (const char *a : {"Alfa", "Beta", "Gama", "Delta"})
        cuatro.agregaFila({QString(a)});
    // Setting new data recomposes: four rows give two placements per band and eight labels.
    inf.ponDatos(&cuatro);
    EXPECT_EQ(inf.composicion().paginas[0].bandas.size(), 4);
    EXPECT_EQ(inf.composicion().etiquetas, 8);

    // ZPL no ejecuta el guion, pero cada objeto muestra el registro al que lo llevó el Next
    inf.ponDatos(&datos);
    // ZPL output with default options, from the five-row data set again.
    SalidaZpl zpl(inf, OpcionesZpl{});
    const QString z = QString::fromUtf8(zpl.genera());
    ASSERT_TRUE(zpl.error().isEmpty()) << zpl.error().toStdString();
    for (const char *t : {"^FDI:Alfa", "^FDD:Beta", "^FDI:Epsilon", "^FDT:Beta", "^FDT:Delta"})
        EXPECT_TRUE(z.contains(t)) << t << "\n" << z.toStdString();
    // D never shows Alfa, so the ZPL output also follows the Next.
    EXPECT_FALSE(z.contains("^FDD:Alfa")) << z.toStdString();
    // The ZPL output warns about the Next it does not run.
    EXPECT_TRUE(zpl.avisos().join('\n').contains("Next")) << zpl.avisos().join('\n').toStdString();
}
