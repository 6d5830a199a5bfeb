// Impresión a una impresora por nombre, sin diálogo, a través de CUPS (impresora PDF de pruebas)
#include "report/ImpresionInforme.h"
#include "report/Informe.h"

#include "Entorno.h"
#include "ImprimeQt.h"
#include "SalidaCupsPdf.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPrinterInfo>
#include <QProcess>
#include <QThread>

#include "Codigos.h"

#include <gtest/gtest.h>

namespace {

// Name of the CUPS queue the first test prints to; that test is skipped when the queue does not
// exist.
const QString kImpresora = QStringLiteral("EtiquetasPDF");

} // namespace

// Prints two labels to the named printer with no dialog and waits for the PDF the queue writes. It
// then rasterizes page 1 at 300 dpi and decodes a Code128 barcode at each placed band.
TEST(ImpresoraPdf, ImprimeEnLaImpresoraPorNombreYSaleUnPdf)
{
    if (QPrinterInfo::printerInfo(kImpresora).isNull())
        GTEST_SKIP() << "No está la impresora EtiquetasPDF (scripts/impresora_pdf.sh la crea)";
    DatosTabla datos({"clave", "articulo", "precio"});
    datos.agregaFila({"7501000000005", QString::fromUtf8("Escuadra de aluminio"), 25.5});
    datos.agregaFila({"7501000000012", QString::fromUtf8("Compás escolar"), 1234.5});
    Informe inf;
    ASSERT_TRUE(inf.carga(Entorno::fuentes() + "/Formatos/Anaquel 3x10 Carta.fr3"));
    inf.ponDatos(&datos);
    // The title carries the current time in milliseconds, and it is passed to espera along with a
    // wait value of 60.
    const QString marca = QStringLiteral("prueba%1").arg(QDateTime::currentMSecsSinceEpoch());
    inf.ponTitulo(marca);
    const SalidaCupsPdf salida;
    ASSERT_TRUE(ImprimeInforme(inf, kImpresora)) << inf.error().toStdString();

    const QString pdf = salida.espera(60, marca);
    // An empty path fails the test, and the message lists the folders where the PDF was looked
    // for.
    ASSERT_FALSE(pdf.isEmpty()) << "cups-pdf no dejó el archivo en " << SalidaCupsPdf::carpetas().join(", ").toStdString();
    // cups-pdf vuelve a escribir las fuentes sin su tabla de texto: se comprueba lo impreso
    // leyendo los códigos de la página rasterizada en el lugar de cada etiqueta
    const QString png = Entorno::rutaNueva("impreso", "");
    QProcess p;
    // With -singlefile, pdftoppm writes png + ".png" with no page-number suffix, which is why the
    // image is loaded under that name.
    p.start("pdftoppm", {"-r", "300", "-f", "1", "-l", "1", "-singlefile", "-png", pdf, png});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QImage pagina(png + ".png");
    ASSERT_FALSE(pagina.isNull());
    EXPECT_NEAR(pagina.width(), 2550, 3); // carta a 300 ppp
    // The band positions come from the report's own composition, so each crop matches where that
    // label was drawn.
    const auto &bandas = inf.composicion().paginas[0].bandas;
    ASSERT_EQ(bandas.size(), 2);
    for (const BandaColocada &b : bandas) {
        const QString leido = LeeCodigo(RecorteEtiqueta(pagina, b, 300), ZXing::BarcodeFormat::Code128);
        EXPECT_FALSE(leido.isEmpty()) << "etiqueta " << b.fila;
        // Column 0 is clave, so each decoded code must equal the clave of its band's row.
        EXPECT_EQ(leido, datos.valor(b.fila, 0).toString());
    }
    QFile::remove(png + ".png");
    QFile::remove(pdf);
}

// An unknown printer name makes ImprimeInforme return false. error() then gives the exact Spanish
// message with the name in quotes.
TEST(ImpresoraPdf, ImpresoraQueNoExisteDaError)
{
    DatosTabla datos({"clave"});
    Informe inf;
    ASSERT_TRUE(inf.carga(Entorno::fuentes() + "/Formatos/Térmica 50x25.fr3"));
    inf.ponDatos(&datos);
    EXPECT_FALSE(ImprimeInforme(inf, "NoHayTalImpresora"));
    EXPECT_EQ(inf.error(), "No existe la impresora \"NoHayTalImpresora\".");
}
