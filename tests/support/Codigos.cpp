/*
 * Reads one barcode from a Qt image with ZXing, and cuts a placed label out of a rendered page.
 * Both readers convert the image to 8-bit grayscale and wrap it in a luminance view. They ask
 * ZXing to try harder and to try rotations, and they restrict formats only when some are given.
 * LeeCodigo keeps just the text, while LeeCodigoCompleto also keeps the symbology identifier, the
 * error-correction level and the format.
 */
#include "Codigos.h"

#include "report/Composicion.h"

#define ZX_USE_UTF8 // text() en UTF-8
#include <ZXing/ReadBarcode.h>

QString LeeCodigo(const QImage &imagen, ZXing::BarcodeFormats formatos)
{
    const QImage gris = imagen.convertToFormat(QImage::Format_Grayscale8);
    // The stride is bytesPerLine because Qt pads each scanline to 32 bits. A grayscale image whose
    // width is not a multiple of 4 would skew its rows if the width were used instead.
    const ZXing::ImageView vista(gris.constBits(), gris.width(), gris.height(), ZXing::ImageFormat::Lum,
                                 int(gris.bytesPerLine()));
    ZXing::DecodeHints h;
    h.setTryHarder(true);
    h.setTryRotate(true);
    // An empty set leaves ZXing's default formats, so any symbology it supports can match.
    if (!formatos.empty())
        h.setFormats(formatos);
    const ZXing::Result r = ZXing::ReadBarcode(vista, h);
    return r.isValid() ? QString::fromStdString(r.text()) : QString();
}

CodigoLeido LeeCodigoCompleto(const QImage &imagen, ZXing::BarcodeFormats formatos)
{
    const QImage gris = imagen.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView vista(gris.constBits(), gris.width(), gris.height(), ZXing::ImageFormat::Lum,
                                 int(gris.bytesPerLine()));
    ZXing::DecodeHints h;
    h.setTryHarder(true);
    h.setTryRotate(true);
    if (!formatos.empty())
        h.setFormats(formatos);
    const ZXing::Result r = ZXing::ReadBarcode(vista, h);
    CodigoLeido c;
    // When nothing is decoded, the default CodigoLeido is returned, with empty strings and format
    // None.
    if (!r.isValid())
        return c;
    c.texto = QString::fromStdString(r.text());
    c.simbologia = QString::fromStdString(r.symbologyIdentifier());
    c.nivel = QString::fromStdString(r.ecLevel());
    c.formato = r.format();
    return c;
}

QImage RecorteEtiqueta(const QImage &pagina, const BandaColocada &b, int ppp)
{
    // The band's position and size in physical units are converted to pixels at ppp and truncated
    // to int, so fractions of a pixel are dropped.
    return pagina.copy(QRect(int(b.x.pixeles(ppp)), int(b.y.pixeles(ppp)), int(b.ancho.pixeles(ppp)),
                             int(b.alto.pixeles(ppp))));
}
