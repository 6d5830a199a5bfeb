// Diseñador de formas: documento (órdenes, rejilla, deshacer), ida y vuelta de las formas
// del programa y una hoja de etiquetas hecha desde cero hasta el PDF.
#include "report/ArchivoForma.h"
#include "report/CodigoBarras.h"
#include "report/DisenadorDocumento.h"
#include "report/FuenteDatos.h"
#include "report/Informe.h"

#include "Entorno.h"
#include "ImprimeQt.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Wraps Longitud::deMm so every length in these tests is written in millimetres; the EXPECT_EQ
// checks below compare these Longitud values exactly, so a stored length must round to the same
// value the test builds.
Longitud mm(double v) { return Longitud::deMm(v); }

// The round-trip, undo and paste tests read the program's own .fr3 forms from this folder, so it
// must hold at least one form, including the two opened by name below.
QString CarpetaFormatos() { return Entorno::fuentes() + QStringLiteral("/Formatos"); }

// Dígito verificador de EAN-13 sobre 12 dígitos
QString Ean13(const QString &doce)
{
    // Weights alternate 1, 3, 1, 3… starting at index 0; for "750100000100" the products are
    // 7+15+0+3+0+0+0+0+0+3+0+0 = 28.
    int suma = 0;
    for (int i = 0; i < 12; ++i)
        suma += doce[i].digitValue() * (i % 2 ? 3 : 1);
    // (10 − 28 % 10) % 10 = 2, giving "7501000001002"; the outer % 10 turns a sum that is already
    // a multiple of ten into 0 instead of 10.
    return doce + QString::number((10 - suma % 10) % 10);
}

// Artículos de muestra con los campos de la tabla de impresión
DatosTabla Articulos(int n)
{
    // Column order matters: later checks read column 0 as the article name and column 1 as the
    // EAN-13 key.
    DatosTabla t({QStringLiteral("articulo"), QStringLiteral("clave"), QStringLiteral("precio"), QStringLiteral("Precio2"),
                  QStringLiteral("Nota_General"), QStringLiteral("unidad_venta")});
    // Row i gets key "750100" plus 100+i zero-padded to six digits plus its check digit, and price
    // 10.5 + i·101.25; the name carries ñ and accents so non-ASCII text must survive to the PDF.
    for (int i = 0; i < n; ++i)
        t.agregaFila({QStringLiteral("Artículo %1 pinza ñandú").arg(i + 1), Ean13(QStringLiteral("750100%1").arg(100 + i, 6, 10, QLatin1Char('0'))),
                      10.5 + i * 101.25, 9.75 + i, QStringLiteral("Oferta de temporada"), QStringLiteral("PZA")});
    return t;
}

// Returns the text of every EAN-13 or Code 128 symbol found, possibly none, so callers can check
// both the value and how many symbols a crop holds.
QStringList Decodifica(const QImage &imagen)
{
    // Converting to 8-bit grey makes the buffer match ZXing's Lum format, one byte per pixel.
    const QImage gris = imagen.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints h;
    h.setTryHarder(true);
    h.setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::Code128);
    // The row stride is passed as bytesPerLine because QImage pads rows; the view points into
    // gris, which stays alive until ReadBarcodes returns.
    const auto r = ZXing::ReadBarcodes({gris.constBits(), gris.width(), gris.height(), ZXing::ImageFormat::Lum,
                                        int(gris.bytesPerLine())},
                                       h);
    QStringList l;
    for (const auto &x : r)
        l << QString::fromStdString(x.text());
    return l;
}

// Runs the external pdftotext tool with -layout, writing to standard output ("-"); if it does not
// finish within 30 s, or never starts, the result is empty, so the text checks fail instead of
// hanging.
QString TextoPdf(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Todas las páginas de una forma con datos, como imágenes
QList<QImage> Paginas(const Plantilla &f, const FuenteDatos &datos, double dpi = 90)
{
    // The form is set before the data, and the data pointer is kept by reference, so datos must
    // outlive the Informe while its pages are drawn.
    Informe inf;
    inf.ponForma(f);
    inf.ponDatos(&datos);
    QList<QImage> l;
    for (int i = 0; i < inf.numPaginas(); ++i)
        l << inf.imagenPagina(i, dpi);
    return l;
}

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions only work in void
// functions; on failure the error is reported and a default Plantilla is returned.
Plantilla Lee(const QString &ruta)
{
    Plantilla f;
    QString error;
    EXPECT_TRUE(LeeForma(ruta, f, error)) << error.toStdString();
    return f;
}

} // namespace

// ---------------------------------------------------------------- ida y vuelta

TEST(DisenadorIdaVuelta, CadaFormaDelProgramaGuardadaSinCambiosImprimeIgual)
{
    // Every .fr3 in the formats folder is checked; the ASSERT below fails the test when the folder
    // has none instead of letting it pass with nothing checked.
    const QStringList formas = QDir(CarpetaFormatos()).entryList({QStringLiteral("*.fr3")}, QDir::Files);
    ASSERT_FALSE(formas.isEmpty()) << "No hay formas en " << CarpetaFormatos().toStdString();
    QTemporaryDir tmp;
    // The same rows feed both renders, so any difference in pages comes from the saved form alone.
    const DatosTabla datos = Articulos(35);
    for (const QString &nombre : formas) {
        SCOPED_TRACE(nombre.toStdString());
        const QString origen = CarpetaFormatos() + QLatin1Char('/') + nombre;
        DisenadorDocumento doc;
        QString error;
        ASSERT_TRUE(doc.abre(origen, error)) << error.toStdString();
        // Opening alone must not mark the document as changed.
        EXPECT_FALSE(doc.modificado());
        const QString destino = tmp.filePath(nombre);
        ASSERT_TRUE(doc.guarda(destino, error)) << error.toStdString();

        // Both files are read back by the engine's parser, not the designer, so the comparison
        // covers what actually prints.
        const Plantilla antes = Lee(origen), despues = Lee(destino);
        EXPECT_TRUE(antes == despues) << "el modelo cambió al guardar";
        // Page count and every page image must match pixel for pixel; an empty page list would
        // make the loop vacuous, hence the ASSERT.
        const QList<QImage> a = Paginas(antes, datos), b = Paginas(despues, datos);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_FALSE(a.isEmpty());
        for (int i = 0; i < a.size(); ++i)
            EXPECT_TRUE(a[i] == b[i]) << "la página " << i + 1 << " se dibuja distinto";

        // Los atributos que el motor no usa siguen en el archivo
        QFile f1(origen), f2(destino);
        // Raw-text check for attributes the engine ignores: each is required in the copy only when
        // the source contained it, so forms without one still pass.
        ASSERT_TRUE(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
        const QString t1 = QString::fromUtf8(f1.readAll()), t2 = QString::fromUtf8(f2.readAll());
        for (const char *atr : {"ScriptText.Text", "Font.Charset", "ParentFont", "<Datasets>", "ReportOptions.CreateDate"})
            if (t1.contains(QLatin1String(atr))) {
                EXPECT_TRUE(t2.contains(QLatin1String(atr))) << atr;
            }
    }
}

TEST(DisenadorIdaVuelta, FormaAntiguaConservaGuionYObjetosDesconocidosTrasEditarla)
{
    // Forma de la instalación anterior: guion, página de datos, banda de grupo, objeto de
    // texto enriquecido, atributos y elementos hijos que el motor no entiende
    const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.7.9" ScriptLanguage="PascalScript" ScriptText.Text="procedure Memo1OnBeforePrint(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;  Memo1.Font.Color := clRed;&#13;&#10;end;&#13;&#10;begin&#13;&#10;end.">
  <TfrxDataPage Name="Data" Height="1000" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="50" PaperSize="256" LeftMargin="2" RightMargin="2" TopMargin="2" BottomMargin="2" HGuides.Text="10">
    <TfrxGroupHeader Name="GroupHeader1" Height="20" Top="0" Width="300" Condition="frxDBDataset.&#34;linea&#34;"/>
    <TfrxMasterData Name="MasterData1" Top="30" Width="360" Height="150" DataSet="frxDBDataset" DataSetName="frxDBDataset" Stretched="True">
      <TfrxMemoView Name="Memo1" Left="5" Top="5" Width="200" Height="20" OnBeforePrint="Memo1OnBeforePrint" Cursor="crHand" Text="[frxDBDataset.&#34;articulo&#34;]">
        <Highlight Font.Color="255" Condition="Value &#60; 0"/>
      </TfrxMemoView>
      <TfrxRichView Name="Rich1" Left="5" Top="40" Width="100" Height="30" RichEdit="7B5C727466317D"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";
    // The XML is written to a temporary file because DisenadorDocumento opens forms by path.
    QTemporaryDir tmp;
    const QString ruta = tmp.filePath(QStringLiteral("Antigua.fr3"));
    {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    DisenadorDocumento doc;
    QString error;
    ASSERT_TRUE(doc.abre(ruta, error)) << error.toStdString();
    // Index 1 holds MasterData1, as the ASSERT below confirms, because GroupHeader1 comes first
    // and the data page is not counted as a band.
    const int banda = 1;
    ASSERT_EQ(doc.pagina().bandas[banda].nombre, QStringLiteral("MasterData1"));
    // Selects Memo1, the first view of the data band, then edits it with a move and a font change
    // so the file is truly rewritten.
    doc.selecciona({banda, 0});
    doc.mueve(mm(2), mm(1));
    doc.cambiaSeleccion({}, [](Vista &v) { v.fuente.ponPuntos(12); });
    // Saving over the same path makes the file contain only what the designer wrote back.
    ASSERT_TRUE(doc.guarda(ruta, error)) << error.toStdString();

    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString t = QString::fromUtf8(f.readAll());
    // Fragments from the source that must survive the edit: the script, the data page, the group
    // band and its condition, the rich-text object and its bytes, event and cursor attributes, the
    // highlight child, guides and the Stretched flag.
    for (const char *parte : {"Memo1OnBeforePrint(Sender: TfrxComponent)", "<TfrxDataPage", "<TfrxGroupHeader",
                              "Condition=\"frxDBDataset.&#34;linea&#34;\"", "<TfrxRichView", "RichEdit=\"7B5C727466317D\"",
                              "OnBeforePrint=\"Memo1OnBeforePrint\"", "Cursor=\"crHand\"", "<Highlight", "HGuides.Text=\"10\"",
                              "Stretched=\"True\""})
        EXPECT_TRUE(t.contains(QLatin1String(parte))) << parte;
    // Y el motor lee lo mismo que quedó en el diseñador
    EXPECT_TRUE(Lee(ruta) == doc.forma());
    // Memo1 was at Left="5" file units; moving it 2 mm must give exactly 5 units + 2 mm, and the
    // font must read back as 12 points.
    const Plantilla releida = Lee(ruta);
    const Vista &m = releida.paginas[0].bandas[banda].vistas[0];
    EXPECT_EQ(m.izquierda, Longitud::deUnidades(5) + mm(2));
    EXPECT_DOUBLE_EQ(m.fuente.puntos(), 12.0);
}

// ---------------------------------------------------------------- hoja de etiquetas desde cero

TEST(DisenadorHoja, Etiquetas2x7ConNombrePrecioYEan13HastaElPdf)
{
    // nuevo() must start from a single band with no views on the page or in the band.
    DisenadorDocumento doc;
    doc.nuevo();
    ASSERT_EQ(doc.pagina().bandas.size(), 1);
    EXPECT_TRUE(doc.pagina().vistas.isEmpty() && doc.pagina().bandas[0].vistas.isEmpty());
    const int b = 0;
    doc.ponPapel(PapelForma::Carta);
    // The first and third margins are the horizontal ones (see the band-width checks in the last
    // test), so this sets 5 mm at the sides and 12.7 mm at top and bottom.
    doc.ponMargenes(mm(5), mm(12.7), mm(5), mm(12.7));
    doc.ponAltoBanda(b, mm(36));
    doc.ponColumnasBanda(b, 2, mm(101.6), mm(2.7));
    ASSERT_NE(doc.bandaEnDiseno(b), nullptr);
    // Letter height 279.4 − 2·12.7 = 254 mm fits 7 rows of 36 mm, and 5 + 2·101.6 + 2.7 = 210.9 mm
    // fits two columns; 14 places minus the band itself leaves 13 copies.
    EXPECT_EQ(doc.bandaEnDiseno(b)->etiquetas.size(), 13) << "la hoja tiene 2 x 7 etiquetas";

    // agregaEn leaves the new view selected, which is why cambiaSeleccion with an empty key edits
    // exactly the view just added.
    doc.agregaEn(TipoVista::Memo, b, mm(3), mm(2), mm(95), mm(8));
    doc.cambiaSeleccion({}, [](Vista &v) {
        v.texto = QStringLiteral("[frxDBDataset.\"articulo\"]");
        v.fuente.ponPuntos(11);
        v.fuente.estilo = 1;
    });
    doc.agregaEn(TipoVista::Memo, b, mm(55), mm(13), mm(43), mm(12));
    doc.cambiaSeleccion({}, [](Vista &v) {
        v.texto = QStringLiteral("[frxDBDataset.\"precio\"]");
        PonFormatoNumero(v, FormatoNumero::Moneda);
        v.fuente.ponPuntos(18);
        v.alineaH = AlineaH::Derecha;
        v.ajustaLineas = false;
    });
    // The barcode takes its value from the key column, so each label's code must decode to its own
    // article's EAN-13.
    doc.agregaEn(TipoVista::CodigoBarras, b, mm(4), mm(11), mm(46), mm(22));
    doc.cambiaSeleccion({}, [](Vista &v) {
        v.tipoBarras = QStringLiteral("bcCodeEAN13");
        v.expresion = QStringLiteral("<frxDBDataset.\"clave\">");
        v.muestraTexto = true;
    });
    EXPECT_EQ(doc.pagina().bandas[b].vistas.size(), 3);

    QTemporaryDir tmp;
    const QString ruta = tmp.filePath(QStringLiteral("Hoja 2x7.fr3"));
    QString error;
    ASSERT_TRUE(doc.guarda(ruta, error)) << error.toStdString();
    // The saved file must parse back into the very model the designer holds.
    EXPECT_TRUE(Lee(ruta) == doc.forma()) << "el motor lee otro modelo del que se guardó";

    // 16 artículos: una hoja llena y dos etiquetas en la segunda
    const DatosTabla datos = Articulos(16);
    Informe inf;
    ASSERT_TRUE(inf.carga(ruta)) << inf.error().toStdString();
    inf.ponDatos(&datos);
    // 16 rows on 14 labels per sheet gives one full sheet and 2 labels on a second, so exactly 2
    // pages.
    ASSERT_EQ(inf.numPaginas(), 2);
    const QString pdf = tmp.filePath(QStringLiteral("hoja.pdf"));
    ASSERT_TRUE(inf.exportaPdf(pdf)) << inf.error().toStdString();
    const QString texto = TextoPdf(pdf);
    // Each article name, with its accents, must be present in the PDF text.
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(texto.contains(datos.valor(i, 0).toString())) << i;
    }
    // Row 0's price 10.5 must print as currency with two decimals.
    EXPECT_TRUE(texto.contains(QStringLiteral("$10.50")));
    EXPECT_TRUE(texto.contains(QStringLiteral("$1,529.25"))); // 10.5 + 15 * 101.25

    // Cada etiqueta de la primera hoja: su recorte lleva el código de su artículo
    const double dpi = 300;
    const QImage hoja = inf.imagenPagina(0, dpi);
    // The band's own rectangle is the first label and etiquetas holds the other 13, giving the 14
    // cells in print order.
    QList<QRectF> celdas = {doc.bandaEnDiseno(b)->rect()};
    celdas += doc.bandaEnDiseno(b)->etiquetas;
    ASSERT_EQ(celdas.size(), 14);
    QStringList leidas;
    for (const QRectF &c : celdas) {
        // toAlignedRect rounds outward, so a crop never cuts into the edges of its label.
        const QRect px = QRectF(c.topLeft() * dpi / 96, c.size() * dpi / 96).toAlignedRect();
        const QStringList l = Decodifica(hoja.copy(px));
        // Exactly one symbol per crop confirms that no barcode spills into a neighbouring cell.
        EXPECT_EQ(l.size(), 1);
        leidas += l;
    }
    QStringList esperadas;
    for (int i = 0; i < 14; ++i)
        esperadas << datos.valor(i, 1).toString();
    // Keys of rows 0–13 are expected in cell order, which proves that labels fill row by row, left
    // to right.
    EXPECT_EQ(leidas, esperadas) << "fila por fila, de izquierda a derecha";
    // Segunda hoja: las dos primeras celdas (una por recorte: ZXing falla con varios códigos iguales)
    const QImage hoja2 = inf.imagenPagina(1, dpi);
    for (int i = 0; i < 2; ++i) {
        // Only the first two cells are checked on page 2, since it holds just rows 14 and 15.
        const QRect px = QRectF(celdas[i].topLeft() * dpi / 96, celdas[i].size() * dpi / 96).toAlignedRect();
        EXPECT_EQ(Decodifica(hoja2.copy(px)), QStringList{datos.valor(14 + i, 1).toString()});
    }
}

// ---------------------------------------------------------------- deshacer

TEST(DisenadorDeshacer, CadaPasoVuelveExactamenteYRehacerLlegaAlFinal)
{
    DisenadorDocumento doc;
    QString error;
    ASSERT_TRUE(doc.abre(CarpetaFormatos() + QStringLiteral("/Anaquel 3x10 Carta.fr3"), error)) << error.toStdString();
    // Each lambda is one designer command, covering moves, resizes, text, additions, alignment,
    // paste, stacking order, deletion, columns, orientation and paper.
    const QList<std::function<void()>> pasos = {
        [&] { doc.selecciona({0, 0}); doc.mueve(mm(1), mm(-1)); },
        [&] { doc.redimensiona(mm(2), mm(1)); },
        [&] { doc.cambiaSeleccion({}, [](Vista &v) { v.texto = QStringLiteral("Hola [frxDBDataset.\"clave\"]"); }); },
        [&] { doc.agregaEn(TipoVista::Figura, 0, mm(1), mm(1), mm(10), mm(5)); },
        [&] { doc.seleccionaVarias({{0, 0}, {0, 1}}); doc.alinea(Alineacion::Izquierdas); },
        [&] { doc.copia(); doc.pega(); },
        [&] { doc.alFondo(); },
        [&] { doc.elimina(); },
        [&] { doc.ponColumnasBanda(0, 2, mm(100), mm(3)); },
        [&] { doc.ponHorizontal(true); },
        [&] { doc.ponColumnasPagina(2, mm(120), mm(5)); },
        [&] { doc.ponPapel(PapelForma::Medida, mm(100), mm(150)); },
    };
    // estados[i] is the form before step i, so after undoing step i the form must equal
    // estados[i].
    QList<Plantilla> estados = {doc.forma()};
    for (int i = 0; i < pasos.size(); ++i) {
        pasos[i]();
        // A step that left the form unchanged would make the undo comparisons meaningless, so the
        // test stops there.
        ASSERT_FALSE(doc.forma() == estados.last()) << "el paso " << i << " no cambió nada";
        estados << doc.forma();
        EXPECT_EQ(doc.pasosDeshacer(), i + 1) << "cada orden es un paso";
    }
    // Undoing runs backwards to the initial state; redo then replays forwards and must reach the
    // last state with nothing left to redo.
    for (int i = int(pasos.size()) - 1; i >= 0; --i) {
        doc.deshacer();
        EXPECT_TRUE(doc.forma() == estados[i]) << "deshacer el paso " << i;
    }
    EXPECT_FALSE(doc.puedeDeshacer());
    for (int i = 1; i <= pasos.size(); ++i) {
        doc.rehacer();
        EXPECT_TRUE(doc.forma() == estados[i]) << "rehacer el paso " << i;
    }
    EXPECT_FALSE(doc.puedeRehacer());
    // Un cambio nuevo tras deshacer borra lo que se podía rehacer
    doc.deshacer();
    doc.selecciona({0, 0});
    doc.mueve(mm(1), Longitud());
    EXPECT_FALSE(doc.puedeRehacer());
}

TEST(DisenadorDeshacer, ArrastreYEscrituraSonUnSoloPaso)
{
    DisenadorDocumento doc;
    // Without a size the view gets default dimensions; the returned RefVista then addresses it by
    // band and index.
    const RefVista r = doc.agregaEn(TipoVista::Memo, 0, mm(10), mm(5));
    const Plantilla inicio = doc.forma();
    const int pasos = doc.pasosDeshacer();
    doc.iniciaGesto();
    // arrastra takes the total offset from the gesture start, not an increment; the last call is
    // 14 × 6 mm.
    for (int i = 1; i <= 20; ++i)
        doc.arrastra(mm(i * 0.7), mm(i * 0.3));
    doc.terminaGesto();
    EXPECT_EQ(doc.pasosDeshacer(), pasos + 1);
    EXPECT_EQ(doc.vista(r)->izquierda, mm(24)); // 10 + 14 en la rejilla de 1 mm
    // 5 + 6 = 11 mm; both 14.0 and 6.0 already fall on the 1 mm grid.
    EXPECT_EQ(doc.vista(r)->arriba, mm(11));
    doc.deshacer();
    EXPECT_TRUE(doc.forma() == inicio);

    // Un gesto que no mueve nada no deja paso
    doc.iniciaGesto();
    // 0.2 mm and 0.1 mm round to zero on the 1 mm grid, so the view does not move and no step is
    // recorded.
    doc.arrastra(mm(0.2), mm(0.1));
    doc.terminaGesto();
    EXPECT_EQ(doc.pasosDeshacer(), pasos);

    // Escribir letra por letra en el panel: un paso
    for (const QString &t : {QStringLiteral("P"), QStringLiteral("Pr"), QStringLiteral("Pre")})
        doc.cambiaSeleccion(QStringLiteral("texto"), [&](Vista &v) { v.texto = t; });
    EXPECT_EQ(doc.pasosDeshacer(), pasos + 1);
    doc.deshacer();
    EXPECT_EQ(doc.vista(r)->texto, QStringLiteral("Texto"));
}

// ---------------------------------------------------------------- órdenes

TEST(DisenadorOrdenes, RejillaAlineacionOrdenCopiaYSeleccionPorMarco)
{
    DisenadorDocumento doc;
    // With a 2.5 mm grid, 11.2 → 10 (4.48 steps rounds to 4), 3.9 → 5 (1.56 → 2) and the width
    // 30.1 → 30 (12.04 → 12).
    doc.ponPasoRejilla(mm(2.5));
    // Lo nuevo cae en la rejilla
    const RefVista a = doc.agregaEn(TipoVista::Memo, 0, mm(11.2), mm(3.9), mm(30.1), mm(6.2));
    EXPECT_EQ(doc.vista(a)->izquierda, mm(10));
    EXPECT_EQ(doc.vista(a)->arriba, mm(5));
    EXPECT_EQ(doc.vista(a)->ancho, mm(30));
    // With snapping off, b keeps its exact 40.3 mm position.
    doc.ponAjustaRejilla(false);
    const RefVista b = doc.agregaEn(TipoVista::CodigoBarras, 0, mm(40.3), mm(12.1), mm(20), mm(10));
    const RefVista c = doc.agregaEn(TipoVista::Figura, 0, mm(3), mm(14), mm(10), mm(4));
    EXPECT_EQ(doc.vista(b)->izquierda, mm(40.3));

    // Alinear con la primera elegida como guía
    struct Caso
    {
        Alineacion al;
        std::function<void(const Vista &guia, const Vista &otra)> revisa;
    };
    const QList<Caso> casos = {
        {Alineacion::Izquierdas, [](const Vista &g, const Vista &o) { EXPECT_EQ(o.izquierda, g.izquierda); }},
        {Alineacion::Derechas, [](const Vista &g, const Vista &o) { EXPECT_EQ(o.izquierda + o.ancho, g.izquierda + g.ancho); }},
        {Alineacion::Arriba, [](const Vista &g, const Vista &o) { EXPECT_EQ(o.arriba, g.arriba); }},
        {Alineacion::Abajo, [](const Vista &g, const Vista &o) { EXPECT_EQ(o.arriba + o.alto, g.arriba + g.alto); }},
        {Alineacion::CentrosH, [](const Vista &g, const Vista &o) {
             // Doubled centres (2·left + width) are compared in emu to avoid halving, with 1 emu
             // tolerance for rounding.
             EXPECT_LE(std::abs(((o.izquierda * qint64(2) + o.ancho) - (g.izquierda * qint64(2) + g.ancho)).emu()), 1);
         }},
        {Alineacion::MismoAncho, [](const Vista &g, const Vista &o) { EXPECT_EQ(o.ancho, g.ancho); }},
        {Alineacion::MismoAlto, [](const Vista &g, const Vista &o) { EXPECT_EQ(o.alto, g.alto); }},
    };
    // a is selected first and serves as the guide; undo after each case restores the original
    // layout before the next one.
    for (const Caso &k : casos) {
        doc.seleccionaVarias({a, b, c});
        doc.alinea(k.al);
        k.revisa(*doc.vista(a), *doc.vista(b));
        k.revisa(*doc.vista(a), *doc.vista(c));
        doc.deshacer();
    }

    // Al frente y al fondo cambian el orden de dibujo
    auto nombres = [&] {
        QStringList l;
        for (const Vista &v : doc.pagina().bandas[0].vistas)
            l << v.nombre;
        return l;
    };
    // Names are numbered per view type in order of creation.
    EXPECT_EQ(nombres(), QStringList({"Memo1", "BarCode1", "Shape1"}));
    doc.selecciona(a);
    // Bringing to front moves Memo1 to the end of the list, and the selection must still point to
    // it at its new index.
    doc.alFrente();
    EXPECT_EQ(nombres(), QStringList({"BarCode1", "Shape1", "Memo1"}));
    EXPECT_EQ(doc.vista(doc.seleccion().first())->nombre, QStringLiteral("Memo1"));
    // Index 1 is now Shape1; sending it to the back puts it first.
    doc.selecciona({0, 1});
    doc.alFondo();
    EXPECT_EQ(nombres(), QStringList({"Shape1", "BarCode1", "Memo1"}));

    // Copiar y pegar: nombres nuevos, un paso de rejilla más allá, y quedan elegidas
    doc.seleccionaVarias({{0, 1}, {0, 2}});
    doc.copia();
    doc.pega();
    EXPECT_EQ(nombres(), QStringList({"Shape1", "BarCode1", "Memo1", "BarCode2", "Memo2"}));
    ASSERT_EQ(doc.seleccion().size(), 2);
    EXPECT_EQ(doc.vista({0, 3})->izquierda, doc.vista({0, 1})->izquierda + doc.pasoRejilla());
    EXPECT_EQ(doc.vista({0, 4})->texto, doc.vista({0, 2})->texto);

    // Marco de selección: lo que toca el rectángulo
    const QRectF r = doc.rectVista({0, 0}).united(doc.rectVista({0, 1}));
    // The union is shrunk by 1 unit on each side, so views count as soon as the frame touches
    // them, without it having to enclose them.
    const QList<RefVista> en = doc.vistasEn(r.adjusted(1, 1, -1, -1));
    EXPECT_TRUE(en.contains(RefVista{0, 0}) && en.contains(RefVista{0, 1}));
    // La vista de arriba (la última dibujada) es la que toma el ratón
    EXPECT_EQ(doc.vistaEn(doc.rectVista({0, 4}).center()), (RefVista{0, 4}));

    // Eliminar varias de una vez
    doc.seleccionaVarias({{0, 0}, {0, 3}});
    // Deleting Shape1 and BarCode2 together must keep the remaining order and leave nothing
    // selected.
    doc.elimina();
    EXPECT_EQ(nombres(), QStringList({"BarCode1", "Memo1", "Memo2"}));
    EXPECT_TRUE(doc.seleccion().isEmpty());
}

TEST(DisenadorOrdenes, PapelOrientacionColumnasYFormatos)
{
    DisenadorDocumento doc;
    EXPECT_EQ(doc.papel(), PapelForma::Carta);
    doc.ponPapel(PapelForma::A4);
    // A4 is stored as paper-size code 9, and custom sizes as 256, the same code used in the old
    // form above.
    EXPECT_EQ(doc.pagina().tamanoPapel, 9);
    EXPECT_EQ(doc.pagina().anchoPapel, mm(210));
    doc.ponHorizontal(true);
    // Landscape swaps width and height; changing the paper later keeps the orientation.
    EXPECT_EQ(doc.pagina().anchoPapel, mm(297));
    EXPECT_EQ(doc.pagina().altoPapel, mm(210));
    doc.ponPapel(PapelForma::Carta); // sigue horizontal
    EXPECT_EQ(doc.pagina().anchoPapel, mm(279.4));
    doc.ponHorizontal(false);
    doc.ponPapel(PapelForma::Medida, mm(50), mm(25));
    EXPECT_EQ(doc.papel(), PapelForma::Medida);
    EXPECT_EQ(doc.pagina().tamanoPapel, 256);

    doc.ponPapel(PapelForma::Carta);
    doc.ponMargenes(mm(5), mm(5), mm(5), mm(5));
    doc.ponAltoBanda(0, mm(50));
    doc.ponColumnasPagina(3, mm(65), mm(3));
    // Column positions step by width plus gap: 0, 65+3 = 68, 136.
    EXPECT_EQ(doc.pagina().posicionesColumnas, QList<Longitud>({mm(0), mm(68), mm(136)}));
    EXPECT_EQ(doc.espacioColumnasPagina(), mm(3));
    // 3 columnas de página x 5 filas de 50 mm en 269.4 mm útiles
    EXPECT_EQ(doc.bandaEnDiseno(0)->etiquetas.size(), 14);
    doc.ponColumnasPagina(1, mm(65), mm(3));
    // A single column resets the page to no columns and clears the stored positions.
    EXPECT_EQ(doc.pagina().columnas, 0);
    EXPECT_TRUE(doc.pagina().posicionesColumnas.isEmpty());

    Vista v;
    // Each preset format must be recognised again from the view, and a hand-written "###,##0"
    // counts as thousands, while "%2.3f" falls into Otro.
    for (FormatoNumero f : {FormatoNumero::Moneda, FormatoNumero::EnteroMiles, FormatoNumero::Ninguno}) {
        PonFormatoNumero(v, f);
        EXPECT_EQ(FormatoDeVista(v), f);
    }
    v.formato = {QStringLiteral("fkNumeric"), QStringLiteral("###,##0"), {}, {}};
    EXPECT_EQ(FormatoDeVista(v), FormatoNumero::EnteroMiles);
    v.formato = {QStringLiteral("fkNumeric"), QStringLiteral("%2.3f"), {}, {}};
    EXPECT_EQ(FormatoDeVista(v), FormatoNumero::Otro);
}

TEST(DisenadorOrdenes, ImagenDeArchivoQuedaDentroDeLaForma)
{
    QTemporaryDir tmp;
    // A solid-colour 40×20 image lets any sampled pixel be checked against a single known colour.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    const QString png = tmp.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(img.save(png));
    DisenadorDocumento doc;
    doc.agregaEn(TipoVista::Imagen, 0, mm(2), mm(2), mm(20), mm(10));
    QString error;
    ASSERT_TRUE(doc.ponImagenDeArchivo(png, error)) << error.toStdString();
    // A missing file must fail and fill error.
    EXPECT_FALSE(doc.ponImagenDeArchivo(tmp.filePath(QStringLiteral("no.png")), error));
    EXPECT_FALSE(error.isEmpty());
    const QString ruta = tmp.filePath(QStringLiteral("logo.fr3"));
    ASSERT_TRUE(doc.guarda(ruta, error));
    // The source PNG is deleted before reading, so the image can only come from bytes embedded in
    // the form.
    QFile::remove(png);
    const Plantilla f = Lee(ruta);
    const QImage leida = QImage::fromData(f.paginas[0].bandas[0].vistas[0].bytesImagen());
    ASSERT_FALSE(leida.isNull());
    EXPECT_EQ(leida.size(), img.size());
    EXPECT_EQ(leida.pixelColor(5, 5), QColor(200, 30, 30));
    // Y se imprime
    DatosTabla datos = Articulos(1);
    // At 96 dpi one design unit is one pixel, so offsets in units can be used directly as pixel
    // coordinates.
    const QImage pagina = Paginas(f, datos, 96).value(0);
    const QPointF o = doc.origenUnidades(0);
    // 5 mm from the band origin is 3 mm inside the 20×10 mm box placed at 2 mm, so the pixel must
    // be the image's red.
    EXPECT_EQ(pagina.pixelColor(QPoint(int(o.x() + mm(5).unidades()), int(o.y() + mm(5).unidades()))), QColor(200, 30, 30));
}

TEST(DisenadorOrdenes, CadaTipoDeCodigoDelPanelSeDibujaConSuMuestra)
{
    // Every barcode type offered by the panel must encode its own sample value without error;
    // t.first is the type name.
    const auto tipos = TiposDeBarras();
    EXPECT_GE(tipos.size(), 15);
    for (const auto &t : tipos) {
        const SimboloBarras s = CodificaBarras(t.first, MuestraBarras(t.first), true, false);
        EXPECT_TRUE(s.valido) << t.first.toStdString() << ": " << s.error.toStdString();
    }
}

TEST(DisenadorOrdenes, BandasNuevasSeAcomodanComoSeImprimen)
{
    DisenadorDocumento doc;
    doc.ponMargenes(mm(10), mm(10), mm(10), mm(10));
    // With a 10 mm top margin the only band starts at 10 mm.
    const Longitud yDatos = doc.bandaEnDiseno(0)->y;
    EXPECT_EQ(yDatos, mm(10));
    const int enc = doc.agregaBanda(TipoBanda::EncabezadoPagina);
    const int pie = doc.agregaBanda(TipoBanda::PiePagina);
    ASSERT_EQ(enc, 1);
    ASSERT_EQ(pie, 2);
    // The header goes to the top margin, and its 15 mm height pushes the data band to 10 + 15 = 25
    // mm.
    doc.ponAltoBanda(enc, mm(15));
    // El encabezado arriba, los datos debajo, el pie al fondo del área útil
    EXPECT_EQ(doc.bandaEnDiseno(enc)->y, mm(10));
    EXPECT_EQ(doc.bandaEnDiseno(0)->y, mm(25));
    // The footer's bottom edge sits on the bottom margin, paper height minus 10 mm.
    EXPECT_EQ(doc.bandaEnDiseno(pie)->y + doc.bandaEnDiseno(pie)->alto, doc.pagina().altoPapel - mm(10));
    // Un objeto en el pie queda en su sitio de la página
    const RefVista r = doc.agregaEn(TipoVista::Memo, pie, mm(1), mm(1));
    // Hit-testing at the new view's centre must find both the footer band and the view, so the
    // drawn position matches the footer's place on the page.
    EXPECT_EQ(doc.bandaEn(doc.rectVista(r).center()), pie);
    EXPECT_EQ(doc.vistaEn(doc.rectVista(r).center()), r);
    const Plantilla conPie = doc.forma();
    // Removing the band also drops its selected view, and undo must bring the band back with its
    // contents.
    doc.quitaBanda(pie);
    EXPECT_EQ(doc.pagina().bandas.size(), 2);
    EXPECT_TRUE(doc.seleccion().isEmpty());
    doc.deshacer();
    EXPECT_TRUE(doc.forma() == conPie);
}

TEST(DisenadorOrdenes, LoCopiadoSePegaEnOtraFormaYLasBandasSiguenAlAreaUtil)
{
    DisenadorDocumento a;
    a.agregaEn(TipoVista::Memo, 0, mm(2), mm(2));
    a.cambiaSeleccion({}, [](Vista &v) { v.texto = QStringLiteral("[frxDBDataset.\"articulo\"]"); });
    a.copia();
    DisenadorDocumento b;
    QString error;
    ASSERT_TRUE(b.abre(CarpetaFormatos() + QStringLiteral("/Térmica 50x25.fr3"), error)) << error.toStdString();
    const int n = int(b.pagina().bandas[0].vistas.size());
    // The clipboard is shared between documents: what a copied is pasted into b's first band as
    // its last view.
    b.pega();
    ASSERT_EQ(b.pagina().bandas[0].vistas.size(), n + 1);
    EXPECT_EQ(b.pagina().bandas[0].vistas.last().texto, QStringLiteral("[frxDBDataset.\"articulo\"]"));

    DisenadorDocumento c; // carta con márgenes de 10 mm
    // The default Letter page is 215.9 mm wide; minus two 10 mm margins the band is 195.9 mm.
    EXPECT_EQ(c.pagina().bandas[0].ancho, mm(195.9));
    c.ponMargenes(mm(5), mm(10), mm(5), mm(10));
    // Side margins of 5 mm give 215.9 − 10 = 205.9.
    EXPECT_EQ(c.pagina().bandas[0].ancho, mm(205.9));
    c.ponHorizontal(true);
    // In landscape the usable width is 279.4 − 10 = 269.4, and on A4 landscape it is 297 − 10 =
    // 287.
    EXPECT_EQ(c.pagina().bandas[0].ancho, mm(269.4));
    c.ponPapel(PapelForma::A4);
    EXPECT_EQ(c.pagina().bandas[0].ancho, mm(287));
}
