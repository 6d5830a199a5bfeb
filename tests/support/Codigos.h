#pragma once

#include <QImage>
#include <QString>

#include <ZXing/BarcodeFormat.h>

struct BandaColocada;

// Código de barras leído con ZXing en la imagen; "" si no hay ninguno. Uno por imagen:
// ReadBarcodes de esta versión falla con varios códigos lineales iguales.
QString LeeCodigo(const QImage &imagen, ZXing::BarcodeFormats formatos = {});
// Código leído con su simbología ("]C1" = GS1-128) y su nivel de corrección (QR)
struct CodigoLeido
{
    QString texto;
    QString simbologia;
    QString nivel;
    ZXing::BarcodeFormat formato = ZXing::BarcodeFormat::None;
};
CodigoLeido LeeCodigoCompleto(const QImage &imagen, ZXing::BarcodeFormats formatos = {});
// Recorte de una etiqueta colocada, en la imagen de su página dibujada a 'ppp'
QImage RecorteEtiqueta(const QImage &pagina, const BandaColocada &b, int ppp);
