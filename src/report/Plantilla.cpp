#include "report/Plantilla.h"

#include <QtEndian>

#include <cmath>

QColor AColorQt(ColorForma c)
{
    if (c == ColorNinguno || c == 0x20000000) // clNone, clDefault
        return {};
    if (c < 0) {
        // Colores del sistema (0x80000000 | índice)
        switch (c & 0xFF) {
        case 5:  return QColor(Qt::white);           // clWindow
        case 15: return QColor(0xF0, 0xF0, 0xF0);    // clBtnFace
        case 14: return QColor(Qt::white);           // clHighlightText
        case 13: return QColor(0x00, 0x78, 0xD7);    // clHighlight
        default: return QColor(Qt::black);           // clWindowText y demás textos
        }
    }
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

ColorForma DeColorQt(const QColor &c)
{
    if (!c.isValid() || c.alpha() == 0)
        return ColorNinguno;
    return ColorForma(c.red() | (c.green() << 8) | (c.blue() << 16));
}

double FuenteVista::puntos() const
{
    // Font.Height negativo: alto del carácter en pixeles de 96 por pulgada
    return std::abs(alto) * 72.0 / 96.0;
}

void FuenteVista::ponPuntos(double pt)
{
    alto = -int(std::lround(pt * 96.0 / 72.0));
}

namespace {

// Posición de una firma de imagen conocida (JPEG, PNG, BMP, GIF) en los primeros bytes; -1 si no hay
qsizetype FirmaImagen(const QByteArray &d, qsizetype desde)
{
    static const QByteArray firmas[] = {QByteArray("\xFF\xD8\xFF"), QByteArray("\x89PNG\r\n\x1A\n"), QByteArray("BM"),
                                        QByteArray("GIF8")};
    qsizetype mejor = -1;
    for (const QByteArray &f : firmas) {
        const qsizetype i = d.indexOf(f, desde);
        if (i >= 0 && i <= desde + 8 && (mejor < 0 || i < mejor))
            mejor = i;
    }
    return mejor;
}

} // namespace

QByteArray Vista::bytesImagen() const
{
    // Forma de flujo de Delphi: clase (cadena corta: TJPEGImage, TPngImage, TBitmap...) y luego
    // los datos; TBitmap y TJPEGImage llevan antes su tamaño en 4 bytes
    const QByteArray &d = datosImagen;
    if (d.isEmpty())
        return {};
    if (FirmaImagen(d, 0) == 0)
        return d; // bytes sin clase: la imagen tal cual
    const int n = quint8(d[0]);
    if (n == 0 || n + 1 > d.size())
        return d;
    const QByteArray clase = d.mid(1, n);
    for (char ch : clase)
        if (!(QChar::fromLatin1(ch).isLetterOrNumber() || ch == '_'))
            return d;
    const qsizetype inicio = 1 + n;
    const qsizetype firma = FirmaImagen(d, inicio);
    if (firma < 0) {
        // Sin firma conocida: tamaño y datos, o los datos solos
        QByteArray resto = d.mid(inicio);
        if (resto.size() >= 4) {
            const quint32 tam = qFromLittleEndian<quint32>(resto.constData());
            if (tam > 0 && tam <= quint32(resto.size() - 4))
                return resto.mid(4, tam);
        }
        return resto;
    }
    // Con tamaño delante de la firma, sólo esos bytes (algunos flujos traen relleno detrás)
    if (firma - inicio == 4) {
        const quint32 tam = qFromLittleEndian<quint32>(d.constData() + inicio);
        if (tam > 0 && tam <= quint32(d.size() - firma))
            return d.mid(firma, tam);
    }
    return d.mid(firma);
}

void Vista::ponImagenPng(const QByteArray &png)
{
    const QByteArray clase("TPngObject");
    datosImagen.clear();
    datosImagen.append(char(clase.size()));
    datosImagen.append(clase);
    datosImagen.append(png);
}

QString NombreAlineaH(AlineaH a)
{
    switch (a) {
    case AlineaH::Izquierda: return QStringLiteral("haLeft");
    case AlineaH::Derecha: return QStringLiteral("haRight");
    case AlineaH::Centro: return QStringLiteral("haCenter");
    case AlineaH::Justificado: return QStringLiteral("haBlock");
    }
    return {};
}

QString NombreAlineaV(AlineaV a)
{
    switch (a) {
    case AlineaV::Arriba: return QStringLiteral("vaTop");
    case AlineaV::Abajo: return QStringLiteral("vaBottom");
    case AlineaV::Centro: return QStringLiteral("vaCenter");
    }
    return {};
}
