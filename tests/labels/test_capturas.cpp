// Capturas de pantalla de la ventana de etiquetas con cinco renglones, el diálogo de impresión
// y una página de la vista previa. Sólo corre con ETQ_CAPTURAS=carpeta y ETQ_FB_PANTALLA=archivo
// del framebuffer de Xvfb (-fbdir), con QT_QPA_PLATFORM=xcb; la suite normal la omite.
#include "LotePrueba.h"
#include "Respondedor.h"

#include "common/Dialogos.h"
#include "db/MemTable.h"
#include "labels/AvisosForma.h"
#include "labels/ImprimirForma.h"
#include "report/FuenteDatos.h"
#include "report/VistaPrevia.h"

#include <QApplication>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QImage>
#include <QtEndian>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace LotePrueba;

namespace {

class Capturas : public PruebaLote
{
protected:
    // Copia la pantalla de Xvfb (archivo XWD del framebuffer, 32 bits por pixel) a un PNG
    static bool captura(const QString &nombre)
    {
        // The fixed wait plus event processing gives Xvfb time to repaint before its framebuffer
        // file is read, so the capture shows the latest window state.
        QTest::qWait(400);
        QApplication::processEvents();
        QFile f(qEnvironmentVariable("ETQ_FB_PANTALLA"));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray xwd = f.readAll();
        // Reads the i-th 32-bit big-endian word of the XWD header: word 4 is the width, 5 the
        // height, 11 bits per pixel, 12 bytes per line, 19 the colormap entry count.
        auto campo = [&](int i) { return qFromBigEndian<quint32>(xwd.constData() + 4 * i); };
        // Rejects files shorter than the 25-word header and any depth other than 32 bits, since
        // the pixels are read as RGB32.
        if (xwd.size() < 100 || campo(11) != 32)
            return false;
        const int ancho = int(campo(4)), alto = int(campo(5)), porLinea = int(campo(12));
        // Pixel data follows the header and one 12-byte colour entry per colormap entry; for
        // example, a 100-byte header with 256 entries starts the pixels at 100 + 3072 = 3172.
        const qsizetype inicio = qsizetype(campo(0)) + qsizetype(campo(19)) * 12;
        // A truncated file returns false rather than letting QImage read past the buffer.
        if (xwd.size() < inicio + qsizetype(porLinea) * alto)
            return false;
        QImage img(reinterpret_cast<const uchar *>(xwd.constData() + inicio), ancho, alto, porLinea,
                   QImage::Format_RGB32);
        // The wrapping QImage only points into xwd, so copy() gives the saved image its own
        // pixels.
        return img.copy().save(qEnvironmentVariable("ETQ_CAPTURAS") + QLatin1Char('/') + nombre);
    }
};

} // namespace

TEST_F(Capturas, EtiquetasImpresionYVistaPrevia)
{
    if (qEnvironmentVariableIsEmpty("ETQ_CAPTURAS") || qEnvironmentVariableIsEmpty("ETQ_FB_PANTALLA"))
        GTEST_SKIP() << "sin ETQ_CAPTURAS y ETQ_FB_PANTALLA (capturas bajo Xvfb)";
    // Every message box is answered Yes, so the print confirmation continues into the dialogs.
    Respondedor r(IDYES);
    auto w = abre();
    w->move(0, 0);
    w->resize(1280, 420);
    // Each key goes through the key box and Return, the same path a scanner takes; the mix covers
    // an accented key and a barcode.
    for (const char *clave : {"HER-0001", "HER-0002", "PRUEBA-Ñ1", "PRUEBA-2", "7509999000035"}) {
        w->vClave->setText(QString::fromUtf8(clave));
        QTest::keyClick(w->vClave, Qt::Key_Return);
    }
    // On failure, prints every message shown so far, which explains why a row was not added.
    ASSERT_EQ(w->mArt().cantidad(), 5) << r.textos().join(QLatin1Char('|')).toStdString();
    w->activateWindow();
    w->vClave->setFocus();
    EXPECT_TRUE(captura(QStringLiteral("etiquetas.png")));

    // Each scripted handler runs when a dialog of its class opens, and its return value becomes
    // that dialog's result.
    GuionDialogos guion;
    int paginas = 0;
    guion.agrega<TfImprimirForma>([&](TfImprimirForma &d) {
        d.move(100, 60);
        d.show();
        EXPECT_TRUE(captura(QStringLiteral("impresion.png")));
        // The preview opens while the print dialog is still scripted, so the VistaPrevia handler
        // runs before this one returns Rejected.
        d.bVistaPrevia()->click();
        return int(QDialog::Rejected);
    });
    guion.agrega<VistaPrevia>([&](VistaPrevia &v) {
        v.move(0, 0);
        v.resize(1100, 780);
        v.show();
        // Fits the page into the view so the capture shows it whole.
        v.vista()->fitInView();
        paginas = v.vista()->pageCount();
        EXPECT_TRUE(captura(QStringLiteral("vista_previa.png")));
        return int(QDialog::Accepted);
    });
    w->bImprimir->click();
    // Exactly two handlers must have run; any dialog errors are printed if not.
    EXPECT_EQ(guion.ejecutados(), 2) << guion.errores().join(QLatin1Char('|')).toStdString();
    EXPECT_GE(paginas, 1);
}

// El diálogo de impresión con los avisos de la forma elegida: cerrados y abiertos
TEST_F(Capturas, ImpresionConAvisosDeLaForma)
{
    if (qEnvironmentVariableIsEmpty("ETQ_CAPTURAS") || qEnvironmentVariableIsEmpty("ETQ_FB_PANTALLA"))
        GTEST_SKIP() << "sin ETQ_CAPTURAS y ETQ_FB_PANTALLA (capturas bajo Xvfb)";
    QTemporaryDir tmp;
    // The form folder lives inside the temporary directory, so it is removed when tmp goes out of
    // scope.
    const QString carpeta = tmp.path() + QStringLiteral("/Formatos/");
    QDir().mkpath(carpeta);
    QFile f(carpeta + QStringLiteral("Anaquel con avisos.fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The form is built so the dialog shows its warnings panel, which the test asserts visible
    // below.
    f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0" ScriptLanguage="PascalScript" ScriptText.Text="procedure PrecioOnBeforePrint(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;  while True do Precio.Text := 'x';&#13;&#10;end;&#13;&#10;&#13;&#10;begin&#13;&#10;end.">
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="50" PaperSize="256">
    <TfrxMasterData Name="Banda" Height="150" Width="340" DataSet="frxDBDataset" DataSetName="frxDBDataset">
      <TfrxMemoView Name="Precio" Width="330" Height="30" OnBeforePrint="PrecioOnBeforePrint" Text="[frxDBDataset.&#34;articulo&#34;]"/>
      <TfrxChartView Name="Grafica1" Top="40" Width="100" Height="40"/>
      <TfrxBarCodeView Name="Ean" Left="120" Top="40" Width="60" Height="60" BarType="bcCodeEAN13" Expression="&#60;frxDBDataset.&#34;clave&#34;&#62;"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)");
    f.close();
    DatosTabla datos({QStringLiteral("articulo"), QStringLiteral("clave")});
    datos.agregaFila({QString::fromUtf8("Martillo de uña 16 oz"), QStringLiteral("HER-0001")});
    Respondedor r;
    TfImprimirForma d(e().sesion.get());
    d.ponCarpetaFormas(carpeta);
    d.ponDatos(&datos);
    d.move(100, 60);
    d.show();
    // The only .fr3 file in the folder is picked, named without its extension.
    ASSERT_EQ(d.forma(), QStringLiteral("Anaquel con avisos"));
    ASSERT_TRUE(d.avisosForma()->isVisible());
    EXPECT_TRUE(captura(QStringLiteral("impresion_avisos.png")));
    // Clicking the panel's button expands the warning list for the second capture.
    d.avisosForma()->boton()->click();
    EXPECT_TRUE(d.avisosForma()->lista()->isVisible());
    EXPECT_TRUE(captura(QStringLiteral("impresion_avisos_abiertos.png")));
}
