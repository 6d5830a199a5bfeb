/*
 * Turns a barcode type name and text into a drawable description using libzint, then paints it
 * with QPainter. CodificaBarras validates and normalizes the input. Codifica runs zint and copies
 * its vector output (rectangles and strings in module units) into a SimboloBarras. DibujaBarras
 * scales those figures into a target rectangle and snaps modules to whole pixels on image devices.
 * DibujaCodigo is the higher-level entry: it sizes the bars from the zoom, reuses a per-thread
 * cache of encoded symbols, and draws the readable text itself for types other than EAN and UPC.
 */
#include "report/CodigoBarras.h"

#include <QPaintDevice>
#include <QHash>
#include <QPainter>

#include <zint.h>

#include <cmath>
#include <memory>

// Linear case-insensitive scan that returns the first matching entry, so "BCCODEQR" and "bcQR"
// both give BARCODE_QRCODE. Several names share one symbology: EAN-13 and EAN-8 both map to
// BARCODE_EANX, and the Code 128 A and C variants map to BARCODE_CODE128. Callers therefore still
// compare the name itself when the variant matters, as CodificaBarras does for lengths and Code
// 128C padding.
int SimbologiaZint(const QString &tipo)
{
    static const QList<QPair<QString, int>> tabla = {
        {"bcCode128", BARCODE_CODE128},   {"bcCode128A", BARCODE_CODE128}, {"bcCode128B", BARCODE_CODE128B},
        {"bcCode128C", BARCODE_CODE128},  {"bcCodeEAN13", BARCODE_EANX},   {"bcCodeEAN8", BARCODE_EANX},
        {"bcCodeEAN128", BARCODE_GS1_128}, {"bcCodeEAN128A", BARCODE_GS1_128}, {"bcCodeEAN128B", BARCODE_GS1_128},
        {"bcCodeEAN128C", BARCODE_GS1_128}, {"bcCode39", BARCODE_CODE39},  {"bcCode39Extended", BARCODE_EXCODE39},
        {"bcCode93", BARCODE_CODE93},     {"bcCode93Extended", BARCODE_CODE93}, {"bcCodeUPC_A", BARCODE_UPCA},
        {"bcCodeUPC_E0", BARCODE_UPCE},   {"bcCodeUPC_E1", BARCODE_UPCE},  {"bcCode_2_5_interleaved", BARCODE_C25INTER},
        {"bcCode_2_5_industrial", BARCODE_C25IND}, {"bcCode_2_5_matrix", BARCODE_C25STANDARD},
        {"bcCodeCodabar", BARCODE_CODABAR}, {"bcCodeMSI", BARCODE_MSI_PLESSEY}, {"bcCodePostNet", BARCODE_POSTNET},
        {"bcCodeQR", BARCODE_QRCODE},     {"bcQR", BARCODE_QRCODE},        {"bcCodeDataMatrix", BARCODE_DATAMATRIX},
        {"bcCodePDF417", BARCODE_PDF417}, {"bcCodeAztec", BARCODE_AZTEC},  {"bcCodeMaxiCode", BARCODE_MAXICODE},
        {"bcGS1DataMatrix", BARCODE_DATAMATRIX},
    };
    for (const auto &t : tabla)
        if (t.first.compare(tipo, Qt::CaseInsensitive) == 0)
            return t.second;
    return -1;
}

namespace {

// Deleter that lets Simbolo release the zint symbol with ZBarcode_Delete on every return path of
// Codifica, including the early error returns.
struct BorraSimbolo
{
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};
using Simbolo = std::unique_ptr<zint_symbol, BorraSimbolo>;

// True only for a non-empty string of digits; QChar::isDigit also accepts non-ASCII decimal
// digits.
bool Digitos(const QString &t)
{
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (!c.isDigit())
            return false;
    return true;
}

// Encodes already normalized bytes; on any zint error the result keeps valido false and carries
// zint's message in error. Encoding must come before ZBarcode_Buffer_Vector, because the vector is
// built from the encoded symbol.
SimboloBarras Codifica(int simbologia, const QString &tipo, const QByteArray &datos, const OpcionesCodigo &op,
                       double altoBarras)
{
    const bool muestraTexto = op.muestraTexto;
    const bool verificador = op.verificador;
    SimboloBarras r;
    Simbolo s(ZBarcode_Create());
    s->symbology = simbologia;
    s->show_hrt = muestraTexto ? 1 : 0;
    s->input_mode = UNICODE_MODE;
    // Zero or a negative value keeps zint's default bar height; a positive value is in modules.
    if (altoBarras > 0)
        s->height = float(altoBarras);
    // The check-digit option is passed only for the two Code 39 variants; other symbologies ignore
    // verificador here.
    if (simbologia == BARCODE_CODE39 || simbologia == BARCODE_EXCODE39)
        s->option_2 = verificador ? 1 : 0;
    if (simbologia == BARCODE_GS1_128) {
        // Data with parentheses around the application identifiers uses the parenthesis syntax;
        // otherwise the bracketed form produced by IdentificadoresGs1 is expected.
        s->input_mode = datos.contains('(') ? (GS1_MODE | GS1PARENS_MODE) : GS1_MODE;
    }
    // Levels 1 to 4 pass through; anything else, including the default 0, becomes 2.
    if (simbologia == BARCODE_QRCODE)
        s->option_1 = op.nivelQr >= 1 && op.nivelQr <= 4 ? op.nivelQr : 2; // corrección M por omisión
    // PDF417 counts here for the quiet zone but is left out of bidimensional below, so it is drawn
    // stretched like a linear code.
    const bool dosD = simbologia == BARCODE_QRCODE || simbologia == BARCODE_DATAMATRIX || simbologia == BARCODE_AZTEC ||
                      simbologia == BARCODE_MAXICODE || simbologia == BARCODE_PDF417;
    // A negative zonaQuieta leaves zint's margins as they are; larger values are capped at 100
    // modules, so 250 becomes 100.
    if (dosD && op.zonaQuieta >= 0) {
        s->whitespace_width = std::min(op.zonaQuieta, 100);
        s->whitespace_height = std::min(op.zonaQuieta, 100);
    }
    Q_UNUSED(tipo);
    // zint warnings below ZINT_ERROR are ignored and encoding continues.
    const int e = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(datos.constData()), int(datos.size()));
    if (e >= ZINT_ERROR) {
        r.error = QString::fromLatin1(s->errtxt);
        return r;
    }
    s->scale = 0.5f; // un módulo por unidad del vector
    if (ZBarcode_Buffer_Vector(s.get(), 0) >= ZINT_ERROR) {
        r.error = QString::fromLatin1(s->errtxt);
        return r;
    }
    // The vector figures are linked lists owned by the symbol, so they are copied into Qt types
    // before s is deleted on return.
    const zint_vector *v = s->vector;
    r.valido = true;
    r.bidimensional = dosD && simbologia != BARCODE_PDF417;
    r.legible = QString::fromUtf8(reinterpret_cast<const char *>(s->text));
    // ancho and alto include any whitespace zint adds, while modulos is the symbol width alone.
    r.ancho = v->width;
    r.modulos = s->width;
    r.alto = v->height;
    // Rectangles keep module coordinates; DibujaBarras multiplies them by its scale factors.
    for (const zint_vector_rect *x = v->rectangles; x; x = x->next)
        r.barras.append(QRectF(x->x, x->y, x->width, x->height));
    for (const zint_vector_string *t = v->strings; t; t = t->next)
        r.textos.append({QPointF(t->x, t->y), t->fsize, t->halign,
                         QString::fromUtf8(reinterpret_cast<const char *>(t->text), t->length)});
    return r;
}

} // namespace

// Convenience overload that fills only the text and check-digit flags and leaves the other options
// at their defaults.
SimboloBarras CodificaBarras(const QString &tipoBarras, const QString &datos, bool muestraTexto, bool verificador,
                             double altoBarras)
{
    OpcionesCodigo op;
    op.muestraTexto = muestraTexto;
    op.verificador = verificador;
    return CodificaBarras(tipoBarras, datos, op, altoBarras);
}

// Validates and normalizes the text before encoding, in this order: unknown type, empty text after
// trimming, digit and length checks for EAN and UPC, Code 39 asterisks, GS1 identifier splitting,
// then Code 128C padding. A failed check returns a result with valido false and a message in
// error, without calling zint.
SimboloBarras CodificaBarras(const QString &tipoBarras, const QString &datosOriginal, const OpcionesCodigo &op,
                             double altoBarras)
{
    int simb = SimbologiaZint(tipoBarras);
    SimboloBarras r;
    if (simb < 0) {
        r.error = QStringLiteral("Tipo de código de barras no soportado: %1").arg(tipoBarras);
        return r;
    }
    QString datos = datosOriginal.trimmed();
    if (datos.isEmpty()) {
        r.error = QStringLiteral("Sin datos para el código de barras");
        return r;
    }
    // EAN y UPC: sólo dígitos y el largo de la simbología (sin el verificador, zint lo calcula;
    // con él, lo comprueba). Nunca se toman como suplemento.
    const auto largo = [&](std::initializer_list<int> validos, const char *nombre) {
        // Example for EAN-13 with "12345": it is all digits, but its length 5 is neither 12 nor
        // 13, so the message lists "12 o 13" and reports 5.
        if (!Digitos(datos)) {
            r.error = QStringLiteral("%1 admite sólo dígitos").arg(QLatin1String(nombre));
            return false;
        }
        for (int n : validos)
            if (datos.size() == n)
                return true;
        QStringList l;
        for (int n : validos)
            l << QString::number(n);
        r.error = QStringLiteral("%1 lleva %2 dígitos y los datos tienen %3")
                      .arg(QLatin1String(nombre), l.join(QStringLiteral(" o ")))
                      .arg(datos.size());
        return false;
    };
    // Compared in lowercase because SimbologiaZint accepted the name in any case.
    const QString t = tipoBarras.toLower();
    if (t == QLatin1String("bccodeean13") && !largo({12, 13}, "EAN-13"))
        return r;
    if (t == QLatin1String("bccodeean8") && !largo({7, 8}, "EAN-8"))
        return r;
    if (t == QLatin1String("bccodeupc_a") && !largo({11, 12}, "UPC-A"))
        return r;
    if ((t == QLatin1String("bccodeupc_e0") || t == QLatin1String("bccodeupc_e1")) && !largo({6, 7, 8}, "UPC-E"))
        return r;
    if (simb == BARCODE_CODE39 || simb == BARCODE_EXCODE39) {
        // Los asteriscos de inicio y fin los pone la simbología
        while (datos.startsWith(QLatin1Char('*')))
            datos.remove(0, 1);
        while (datos.endsWith(QLatin1Char('*')))
            datos.chop(1);
        // Only plain Code 39 is uppercased; the extended variant keeps lowercase letters, which it
        // can encode.
        if (simb == BARCODE_CODE39)
            datos = datos.toUpper();
    }
    // Data that already carries parentheses or brackets is passed on as written.
    if (simb == BARCODE_GS1_128 && !datos.contains(QLatin1Char('(')) && !datos.contains(QLatin1Char('['))) {
        // Sin paréntesis: se parten los identificadores de aplicación para poner FNC1
        const QString partidos = IdentificadoresGs1(datos);
        if (partidos.isEmpty()) {
            r.error = QStringLiteral("Datos de GS1-128 sin identificadores de aplicación válidos");
            return r;
        }
        datos = partidos;
    }
    // Code 128C packs digit pairs, so an odd count gets a leading zero: "12345" becomes "012345".
    if (tipoBarras.compare(QLatin1String("bcCode128C"), Qt::CaseInsensitive) == 0 && Digitos(datos) && datos.size() % 2)
        datos.prepend(QLatin1Char('0'));
    SimboloBarras s = Codifica(simb, tipoBarras, datos.toUtf8(), op, altoBarras);
    // zint's readable text for Code 39 includes the start and stop asterisks; they are removed so
    // callers show only the data.
    if (simb == BARCODE_CODE39 || simb == BARCODE_EXCODE39) {
        while (s.legible.startsWith(QLatin1Char('*')))
            s.legible.remove(0, 1);
        while (s.legible.endsWith(QLatin1Char('*')))
            s.legible.chop(1);
    }
    // The bracket form used for encoding is shown with parentheses, so "[01]123" reads "(01)123".
    if (simb == BARCODE_GS1_128)
        s.legible.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
    return s;
}

// Recognizes Code 39 fonts by name after collapsing spaces and lowercasing. A match needs "3 of 9"
// or "3of9", or "39" together with "code", "bar" or one of the listed prefixes. For example "Code
// 39 Regular" gives "bcCode39", and "Arial" gives an empty string.
QString SimbologiaDeFuente(const QString &fuente)
{
    const QString n = fuente.simplified().toLower();
    if (n.isEmpty())
        return {};
    const bool tresDeNueve = n.contains(QLatin1String("3 of 9")) || n.contains(QLatin1String("3of9"));
    const bool c39 = n.contains(QLatin1String("39")) &&
                     (n.contains(QLatin1String("code")) || n.contains(QLatin1String("bar")) || n.startsWith(QLatin1String("c39")) ||
                      n.startsWith(QLatin1String("idautomation")));
    return tresDeNueve || c39 ? QStringLiteral("bcCode39") : QString();
}

// Strips an optional "EC" prefix before matching, so "ecq" becomes "Q" and returns 3; "0" is
// treated like L. Unrecognized text returns 0, which Codifica turns into level M.
int NivelQr(const QString &texto)
{
    QString t = texto.trimmed().toUpper();
    if (t.startsWith(QLatin1String("EC")))
        t = t.mid(2);
    if (t == QLatin1String("L") || t == QLatin1String("1") || t == QLatin1String("0")) return 1;
    if (t == QLatin1String("M") || t == QLatin1String("2")) return 2;
    if (t == QLatin1String("Q") || t == QLatin1String("3")) return 3;
    if (t == QLatin1String("H") || t == QLatin1String("4")) return 4;
    return 0;
}

// Splits concatenated GS1 data into bracketed application identifiers: "0112345678901234" followed
// by "10ABC" gives "[01]12345678901234[10]ABC". A fixed-length field takes exactly its length. A
// variable-length field takes everything that is left, up to its maximum. An unknown identifier, a
// fixed field cut short or an empty variable field makes the whole result empty.
QString IdentificadoresGs1(const QString &datos)
{
    // Identificadores de aplicación comunes: prefijo, largo del identificador y de sus datos
    // (negativo = variable hasta ese máximo, que termina con FNC1)
    struct Ia
    {
        const char *prefijo;
        int largoIa;
        int largoDatos;
    };
    // The first entry whose prefix matches wins; four-character identifiers such as "3103" are
    // found through their two-digit prefix with largoIa 4.
    static const Ia tabla[] = {
        {"00", 2, 18}, {"01", 2, 14}, {"02", 2, 14}, {"10", 2, -20}, {"11", 2, 6},  {"12", 2, 6},  {"13", 2, 6},
        {"15", 2, 6},  {"16", 2, 6},  {"17", 2, 6},  {"20", 2, 2},   {"21", 2, -20}, {"22", 2, -20}, {"240", 3, -30},
        {"241", 3, -30}, {"30", 2, -8}, {"31", 4, 6}, {"32", 4, 6},  {"33", 4, 6},  {"34", 4, 6},  {"35", 4, 6},
        {"36", 4, 6},  {"37", 2, -8}, {"400", 3, -30}, {"401", 3, -30}, {"410", 3, 13}, {"411", 3, 13}, {"412", 3, 13},
        {"413", 3, 13}, {"414", 3, 13}, {"420", 3, -20}, {"422", 3, 3},
    };
    QString r;
    QString d = datos;
    // Group separator characters are dropped, so they never reach the matching or the output.
    d.remove(QChar(0x1D)); // separador de grupo escrito en los datos
    int i = 0;
    const int n = int(d.size());
    while (i < n) {
        const Ia *ia = nullptr;
        for (const Ia &x : tabla)
            if (d.mid(i, int(qstrlen(x.prefijo))) == QLatin1String(x.prefijo)) {
                ia = &x;
                break;
            }
        // Also fails when the identifier itself is longer than what remains, such as a trailing
        // "31" with fewer than four characters.
        if (!ia || i + ia->largoIa > n)
            return {};
        r += QLatin1Char('[') + d.mid(i, ia->largoIa) + QLatin1Char(']');
        i += ia->largoIa;
        // For a variable field with maximum 20 and 3 characters left, largo is 3.
        const int largo = ia->largoDatos > 0 ? ia->largoDatos : std::min(-ia->largoDatos, n - i);
        if (ia->largoDatos > 0 && i + largo > n)
            return {};
        if (largo <= 0)
            return {};
        r += d.mid(i, largo);
        i += largo;
    }
    return r;
}

// Scales module coordinates into destino. Linear codes stretch independently in x and y to fill
// it; 2D codes use the smaller factor and are centered. Returns without drawing when the symbol is
// invalid, has no size or the target is empty.
void DibujaBarras(QPainter &p, const SimboloBarras &s, const QRectF &destino, const QString &fuente, AlineaH alinea)
{
    if (!s.valido || s.ancho <= 0 || s.alto <= 0 || destino.isEmpty())
        return;
    double sx = destino.width() / s.ancho;
    double sy = destino.height() / s.alto;
    QPointF origen = destino.topLeft();
    if (s.bidimensional) {
        sx = sy = std::min(sx, sy);
        origen += QPointF((destino.width() - s.ancho * sx) / 2, (destino.height() - s.alto * sy) / 2);
    }
    p.save();
    // En imágenes, módulos de pixeles enteros para que el código quede nítido
    const int tipoDisp = p.device() ? p.device()->devType() : 0;
    const QTransform t = p.deviceTransform();
    const bool raster = (tipoDisp == QInternal::Image || tipoDisp == QInternal::Pixmap) && t.type() <= QTransform::TxScale;
    if (raster) {
        const double dx = sx * t.m11();
        // Below one device pixel per module there is nothing to round down to, so the scale stays
        // fractional.
        if (dx >= 1) {
            // Example with m11 of 1: an sx of 2.6 gives a module of 2 units, and for a symbol 100
            // modules wide extra is 60 units of unused width. For a linear code the origin is then
            // shifted by 0 for Izquierda, 60 for Derecha and 30 otherwise.
            const double modulo = std::floor(dx) / t.m11();
            const double extra = (sx - modulo) * s.ancho;
            sx = modulo;
            if (s.bidimensional) {
                const double dy = sy * t.m22();
                sy = std::floor(dy) / t.m22();
                origen = destino.topLeft() + QPointF((destino.width() - s.ancho * sx) / 2, (destino.height() - s.alto * sy) / 2);
            } else {
                // Lo que sobra al redondear el módulo va según el anclaje
                origen.rx() += alinea == AlineaH::Izquierda ? 0.0 : alinea == AlineaH::Derecha ? extra : extra / 2;
            }
            // Origen en un pixel entero
            const QPointF d = t.map(origen);
            // Rounding in device space and mapping back puts the first module edge on a pixel
            // boundary, so every edge falls on one once the module is a whole number of pixels.
            origen = t.inverted().map(QPointF(std::round(d.x()), std::round(d.y())));
        }
        // Antialiasing is turned off for every raster target, even when snapping was skipped, so
        // bar edges are not blended.
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Todas las barras de una vez: en PDF es un solo relleno, no uno por barra
    thread_local QList<QRectF> barras;
    barras.clear();
    barras.reserve(s.barras.size());
    for (const QRectF &b : s.barras)
        barras.append(QRectF(origen.x() + b.x() * sx, origen.y() + b.y() * sy, b.width() * sx, b.height() * sy));
    p.drawRects(barras.constData(), int(barras.size()));
    if (!s.textos.isEmpty()) {
        p.setPen(Qt::black);
        QFont f(fuente.isEmpty() ? QStringLiteral("Arial") : fuente);
        for (const auto &tx : s.textos) {
            // Text size follows the horizontal scale but is limited to 1.2 times the vertical
            // scale, so squashed symbols get smaller digits. The pixel size is at least 1, and the
            // font is reset only when the size changes.
            const double tam = tx.tamano * std::min(sx, sy * 1.2);
            const int pixeles = std::max(1, int(std::lround(tam)));
            if (f.pixelSize() != pixeles) {
                f.setPixelSize(pixeles);
                p.setFont(f);
            }
            const QPointF base(origen.x() + tx.posicion.x() * sx, origen.y() + tx.posicion.y() * sy);
            // A box 2000 units wide and twice the text size high, whose bottom edge sits on the
            // stored position; TextDontClip keeps longer text visible.
            const double w = 2000;
            const double h = tam * 2;
            QRectF caja(base.x() - w / 2, base.y() - h, w, h);
            Qt::Alignment a = Qt::AlignHCenter;
            // Alignment codes follow SimboloBarras::Texto: 1 anchors the box's left edge at the
            // position, 2 its right edge, and anything else centers it.
            if (tx.alineacion == 1) {
                caja.moveLeft(base.x());
                a = Qt::AlignLeft;
            } else if (tx.alineacion == 2) {
                caja.moveRight(base.x());
                a = Qt::AlignRight;
            }
            p.drawText(caja, int(a | Qt::AlignBottom) | Qt::TextDontClip, tx.texto);
        }
    }
    p.restore();
}

namespace {

// Símbolos ya codificados: la misma clave da el mismo símbolo (copias de un artículo, textos fijos)
// y el alto del texto de EAN y UPC no depende de los dígitos sino del tipo y su largo
class CacheCodigos
{
public:
    // Builds a key from every input that changes the encoding, separated by the 0x1F character,
    // and returns a reference into the hash. The reference holds only until the next insertion, so
    // callers use it before calling again.
    const SimboloBarras &simbolo(const QString &tipo, const QString &datos, const OpcionesCodigo &op, double alto)
    {
        m_clave = tipo;
        m_clave += QChar(0x1f);
        m_clave += datos;
        m_clave += QChar(0x1f);
        // Twelve significant digits keep nearly equal heights as different keys.
        m_clave += QString::number(alto, 'g', 12);
        m_clave += QLatin1Char(op.muestraTexto ? 'T' : 't');
        m_clave += QLatin1Char(op.verificador ? 'V' : 'v');
        m_clave += QString::number(op.nivelQr) + QLatin1Char('/') + QString::number(op.zonaQuieta);
        auto it = m_simbolos.constFind(m_clave);
        if (it != m_simbolos.cend())
            return *it;
        // At 256 entries the whole cache is dropped at once rather than evicting single entries.
        if (m_simbolos.size() >= 256)
            m_simbolos.clear();
        return *m_simbolos.insert(m_clave, CodificaBarras(tipo, datos, op, alto));
    }
    // Módulos que el texto estándar agrega bajo las barras
    double extraTexto(const QString &tipo, const QString &datos, const OpcionesCodigo &op)
    {
        // Keyed only by type, trimmed length and check-digit flag, because the text layout of EAN
        // and UPC depends on those and not on the digits.
        const QString clave = tipo + QChar(0x1f) + QString::number(datos.trimmed().size()) + QLatin1Char(op.verificador ? 'V' : 'v');
        auto it = m_extras.constFind(clave);
        if (it != m_extras.cend())
            return *it;
        // Encoding with a bar height of 50 and subtracting 50 from the total height leaves the
        // modules the text adds below the bars.
        const SimboloBarras s = CodificaBarras(tipo, datos, op, 50);
        if (!s.valido)
            return 0; // no se guarda: con otros datos puede servir
        return *m_extras.insert(clave, s.alto - 50);
    }

private:
    QString m_clave;
    QHash<QString, SimboloBarras> m_simbolos;
    QHash<QString, double> m_extras;
};

// Unlike the dosD test in Codifica, this leaves out PDF417, so PDF417 gets a bar height sized to
// the box like linear codes.
bool EsBidimensional(int simb)
{
    return simb == BARCODE_QRCODE || simb == BARCODE_DATAMATRIX || simb == BARCODE_AZTEC || simb == BARCODE_MAXICODE;
}

} // namespace

// Draws at the natural width (modules times zoom), anchored by op.alinea. When encoding fails it
// draws nothing, fills error and returns false, so the caller can draw MarcaCodigoInvalido
// instead.
bool DibujaCodigo(QPainter &p, const QString &tipoBarras, const QString &datos, const OpcionesCodigo &op,
                  const QRectF &destino, const QFont &fuente, QString *error)
{
    // One cache per thread, so painters on different threads never share it.
    thread_local CacheCodigos cache;
    const int simb = SimbologiaZint(tipoBarras);
    // EAN y UPC ponen su texto en la disposición estándar (primer dígito fuera, grupos bajo las barras)
    const bool estandar = simb == BARCODE_EANX || simb == BARCODE_UPCA || simb == BARCODE_UPCE;
    OpcionesCodigo sinTexto = op;
    // zint is asked for text only for EAN and UPC when text is shown; for other types this
    // function draws it below from legible.
    sinTexto.muestraTexto = op.muestraTexto && estandar;
    // zoom is clamped to 0.01 through 100 painter units per module.
    const double modulo = std::clamp(op.zoom, 0.01, 100.0);
    QRectF barras = destino;
    QRectF texto;
    if (op.muestraTexto && !estandar) {
        // The text strip is at most a third of the box and otherwise 1.2 times the font's pixel
        // size; the bars get what remains above it.
        const double alto = std::min(destino.height() / 3, fuente.pixelSize() * 1.2);
        texto = QRectF(destino.left(), destino.bottom() - alto, destino.width(), alto);
        barras.setBottom(texto.top());
    }
    // Los lineales se codifican una vez, ya con el alto de barras que llena la caja
    double altoModulos = 0;
    if (!EsBidimensional(simb)) {
        const double extra = estandar && op.muestraTexto ? cache.extraTexto(tipoBarras, datos, sinTexto) : 0;
        // Example: a bar area 60 units high at zoom 2 is 30 modules; if the EAN text adds 8, zint
        // is asked for bars 22 modules high so the whole symbol fills the box.
        altoModulos = barras.height() / modulo - extra;
        // Heights of one module or less fall back to zint's default.
        if (altoModulos <= 1)
            altoModulos = 0; // el alto de zint
    }
    const SimboloBarras &s = cache.simbolo(tipoBarras, datos, sinTexto, altoModulos);
    if (!s.valido) {
        if (error)
            *error = s.error;
        return false;
    }
    // 2D codes fill destino, square and centered, ignoring zoom and alignment.
    if (s.bidimensional) {
        DibujaBarras(p, s, destino, fuente.family());
        return true;
    }
    // Ancho natural, anclado según la alineación
    const double ancho = s.ancho * modulo;
    double x = barras.left();
    if (op.alinea == AlineaH::Derecha)
        x = barras.right() - ancho;
    else if (op.alinea == AlineaH::Centro)
        x = barras.left() + (barras.width() - ancho) / 2;
    // Uses the symbol's full height in modules, which with the computed bar height matches the
    // box.
    const QRectF simbolo(x, barras.top(), ancho, s.alto * modulo);
    DibujaBarras(p, s, simbolo, fuente.family(), op.alinea);
    if (!texto.isEmpty()) {
        p.save();
        p.setFont(fuente);
        p.setPen(Qt::black);
        // The text is centered under the symbol's actual width, not the whole box; when zint
        // returned no readable text the raw data is shown.
        texto.setLeft(simbolo.left());
        texto.setWidth(simbolo.width());
        p.drawText(texto, int(Qt::AlignHCenter | Qt::AlignVCenter) | Qt::TextDontClip, s.legible.isEmpty() ? datos : s.legible);
        p.restore();
    }
    return true;
}

// Dashed outline with both diagonals and the data centered, or "¿?" when there is no data; the
// painter state is restored afterwards.
void MarcaCodigoInvalido(QPainter &p, const QRectF &destino, const QString &datos, const QFont &fuente)
{
    p.save();
    QPen pluma(Qt::black, 1, Qt::DashLine);
    p.setPen(pluma);
    p.setBrush(Qt::NoBrush);
    p.drawRect(destino);
    p.drawLine(destino.topLeft(), destino.bottomRight());
    p.drawLine(destino.bottomLeft(), destino.topRight());
    p.setFont(fuente);
    p.setPen(Qt::black);
    p.drawText(destino, int(Qt::AlignCenter), datos.isEmpty() ? QStringLiteral("¿?") : datos);
    p.restore();
}
