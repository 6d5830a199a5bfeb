/*
 * Parses the ZPL II subset named in the header into labels and fields, then renders a label to an
 * image. LeeZpl walks the bytes one command at a time. It keeps a pointer to the open label, the
 * field being built, and sticky ^A0/^BY settings that each ^FO copies into its field. Text and
 * code fields are closed by ^FD…^FS, and graphic fields by ^FS; only the first problem found is
 * kept in the error. DibujaEtiquetaZpl draws each field in order from a clean painter state,
 * encoding barcodes through CodigoBarras. Helpers undo ^FH escapes, decode compressed ^GF bitmaps
 * and place the painter for rotated fields.
 */
#include "LectorZpl.h"

#include "report/CodigoBarras.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The parameter at index i is trimmed and parsed as int. A missing or non-numeric parameter gives
// the default: for p = {"", "5"}, index 0 gives omision and index 1 gives 5.
int Entero(const QStringList &p, int i, int omision)
{
    if (i >= p.size())
        return omision;
    bool ok = false;
    const int n = p[i].trimmed().toInt(&ok);
    return ok ? n : omision;
}

QChar Letra(const QStringList &p, int i, QChar omision)
{
    // Returns the first non-blank character of the parameter, or the default when the parameter is
    // missing or blank.
    return i < p.size() && !p[i].trimmed().isEmpty() ? p[i].trimmed()[0] : omision;
}

// _XX de ^FH a bytes
QByteArray QuitaEscapes(const QByteArray &d)
{
    QByteArray r;
    for (qsizetype i = 0; i < d.size(); ++i) {
        bool ok = false;
        // An underscore followed by two hex digits becomes that byte, so "A_5FB" turns into 'A',
        // byte 0x5F, 'B'. An underscore without two valid hex digits after it is copied unchanged.
        const int b = d[i] == '_' && i + 2 < d.size() ? d.mid(i + 1, 2).toInt(&ok, 16) : 0;
        if (ok) {
            r += char(b);
            i += 2;
        } else {
            r += d[i];
        }
    }
    return r;
}

// Datos de ^GFA (con la compresión de ZPL) a una imagen de un bit por punto
bool DecodificaMapa(const QByteArray &datos, int total, int porRenglon, QImage &img)
{
    // The byte total must split into whole rows of porRenglon bytes, and each row is written as
    // 2·porRenglon hex digits.
    if (porRenglon <= 0 || total <= 0 || total % porRenglon)
        return false;
    const int renglones = total / porRenglon;
    const int largo = porRenglon * 2;
    QList<QByteArray> filas;
    QByteArray actual;
    // The "previous row" starts as all zeros, so a ':' on the first row repeats a blank row.
    QByteArray anterior(largo, '0');
    int cuenta = 0;
    auto termina = [&] {
        filas.append(actual);
        anterior = actual;
        actual.clear();
    };
    for (const char ch : datos) {
        // Repeat counts add up. G..Y add 1..19 and g..z add 20..400, so "hG" gives 40+1 = 41
        // copies of the next hex digit.
        if (ch >= 'G' && ch <= 'Y') {
            cuenta += ch - 'G' + 1;
        } else if (ch >= 'g' && ch <= 'z') {
            cuenta += (ch - 'g' + 1) * 20;
        } else if (ch == ',') {
            // ',' pads the rest of the row with zeros and '!' pads it with F (all ink). A ':'
            // copies the previous row, but only at the start of a row.
            actual += QByteArray(largo - actual.size(), '0');
            termina();
        } else if (ch == '!') {
            actual += QByteArray(largo - actual.size(), 'F');
            termina();
        } else if (ch == ':') {
            if (!actual.isEmpty())
                return false;
            actual = anterior;
            termina();
        } else if (std::isxdigit(uchar(ch))) {
            // A hex digit is written cuenta times, or once when there is no count, and the count
            // then resets. A row that overflows makes the map invalid, and a full row closes
            // itself.
            actual += QByteArray(std::max(1, cuenta), ch);
            cuenta = 0;
            if (actual.size() > largo)
                return false;
            if (actual.size() == largo)
                termina();
        } else if (!std::isspace(uchar(ch))) {
            return false;
        }
    }
    // The data must end on a row boundary and must give exactly total/porRenglon rows.
    if (!actual.isEmpty() || filas.size() != renglones)
        return false;
    // Each byte is 8 pixels wide, so porRenglon 3 gives a 24-pixel-wide image. Bits are read most
    // significant first, and a set bit is black.
    img = QImage(porRenglon * 8, renglones, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < renglones; ++y) {
        const QByteArray bytes = QByteArray::fromHex(filas[y]);
        for (int x = 0; x < porRenglon * 8; ++x)
            if (uchar(bytes[x / 8]) & (0x80 >> (x % 8)))
                img.setPixel(x, y, qRgb(0, 0, 0));
    }
    return true;
}

// Pone el pintor en la esquina del campo sin girar, de tamaño 'tam' antes del giro
void Gira(QPainter &p, QPoint origen, char o, QSizeF tam)
{
    // Moves the painter so the rotated box still has its top-left corner at origen. For 'R' (90°),
    // a 100×20 box at (10,10) is translated to (30,10) and covers x 10..30, y 10..110. 'I' shifts
    // by the width and height, and 'B' (−90°) shifts down by the width.
    switch (o) {
    case 'R':
        p.translate(origen.x() + tam.height(), origen.y());
        p.rotate(90);
        break;
    case 'I':
        p.translate(origen.x() + tam.width(), origen.y() + tam.height());
        p.rotate(180);
        break;
    case 'B':
        p.translate(origen.x(), origen.y() + tam.width());
        p.rotate(-90);
        break;
    default:
        p.translate(origen);
        break;
    }
}

} // namespace

QString TipoDeComandoZpl(const QString &comando)
{
    // Maps a ZPL barcode command to the BarType name that CodificaBarras expects; an unknown
    // command gives an empty string.
    if (comando == QLatin1String("BE")) return QStringLiteral("bcCodeEAN13");
    if (comando == QLatin1String("BU")) return QStringLiteral("bcCodeUPC_A");
    if (comando == QLatin1String("BC")) return QStringLiteral("bcCode128");
    if (comando == QLatin1String("B3")) return QStringLiteral("bcCode39");
    if (comando == QLatin1String("BQ")) return QStringLiteral("bcCodeQR");
    return {};
}

ZplLeido LeeZpl(const QByteArray &zpl)
{
    ZplLeido r;
    EtiquetaZpl *e = nullptr;
    CampoZpl campo;
    bool enCampo = false, hex = false, conDatos = false;
    // Set by a barcode or graphic command after ^FO. It decides the field type when ^FD or ^FS
    // closes the field.
    QString pendiente; // comando de código o de gráfico del campo
    // Valores de ^A0, ^BY y ^FB que siguen hasta que se cambian (^FB sólo en su campo)
    CampoZpl estado;
    auto error = [&](const QString &t) {
        if (r.error.isEmpty())
            r.error = t;
    };
    qsizetype i = 0;
    const qsizetype n = zpl.size();
    // At the top of each pass, i is either at a '^' or '~' command start or at text outside
    // commands, which is allowed only as whitespace.
    while (i < n) {
        const char c = zpl[i];
        if (c != '^' && c != '~') {
            if (!std::isspace(uchar(c)))
                error(QStringLiteral("Texto fuera de un comando en %1").arg(i));
            ++i;
            continue;
        }
        // The two letters of the command name must follow the prefix.
        if (i + 2 >= n) {
            error(QStringLiteral("Comando cortado al final"));
            break;
        }
        const QString nombre = QString::fromLatin1(zpl.mid(i + 1, 2)).toUpper();
        qsizetype fin;
        // ^FD data runs up to the next literal "^FS", so it may contain other '^' or '~'. Every
        // other command ends at the next '^' or '~'.
        if (nombre == QLatin1String("FD")) {
            fin = zpl.indexOf("^FS", i + 3);
            if (fin < 0) {
                error(QStringLiteral("^FD sin ^FS"));
                break;
            }
        } else {
            fin = i + 3;
            while (fin < n && zpl[fin] != '^' && zpl[fin] != '~')
                ++fin;
        }
        // crudo holds the parameter bytes, and p is the trimmed Latin-1 text split on commas:
        // "^FO13,4" gives p = {"13","4"}.
        const QByteArray crudo = zpl.mid(i + 3, fin - i - 3);
        const QString texto = QString::fromLatin1(crudo).trimmed();
        const QStringList p = texto.split(QLatin1Char(','));
        // i moves to the next command; a ^FD later moves it past its own ^FS.
        i = fin;
        // A new ^XA resets the sticky settings. A label left open without ^XZ is reported, but the
        // new label still starts.
        if (nombre == QLatin1String("XA")) {
            if (e)
                error(QStringLiteral("^XA sin ^XZ"));
            r.etiquetas.append(EtiquetaZpl{});
            e = &r.etiquetas.last();
            estado = CampoZpl{};
            continue;
        }
        if (!e) {
            error(QStringLiteral("^%1 fuera de una etiqueta").arg(nombre));
            continue;
        }
        if (nombre == QLatin1String("XZ")) {
            if (enCampo)
                error(QStringLiteral("Campo sin ^FS"));
            // After ^XZ, any further command needs another ^XA first.
            e = nullptr;
            continue;
        }
        // Records each command as written. ^FD keeps its raw data decoded as UTF-8 and untrimmed,
        // while the others keep their trimmed parameters.
        e->comandos << (QLatin1Char('^') + nombre + (nombre == QLatin1String("FD") ? QString::fromUtf8(crudo) : texto));
        if (nombre == QLatin1String("CI")) {
            // ^CI28 switches later ^FD data to UTF-8; any other value means Latin-1.
            e->utf8 = Entero(p, 0, 0) == 28;
        } else if (nombre == QLatin1String("PW")) {
            e->ancho = Entero(p, 0, 0);
        } else if (nombre == QLatin1String("LL")) {
            e->largo = Entero(p, 0, 0);
        } else if (nombre == QLatin1String("LH")) {
            e->inicio = QPoint(Entero(p, 0, 0), Entero(p, 1, 0));
        } else if (nombre == QLatin1String("PQ")) {
            e->copias = Entero(p, 0, 1);
        } else if (nombre == QLatin1String("FO")) {
            // A field starts from the sticky state, with its ^FB settings reset, so a ^FB applies
            // only to its own field. The origin adds ^LH, so ^LH10,5 with ^FO13,4 gives (23,9).
            campo = estado;
            campo.origen = e->inicio + QPoint(Entero(p, 0, 0), Entero(p, 1, 0));
            campo.bloque = 0;
            campo.lineas = 1;
            campo.espacio = 0;
            campo.justifica = 'L';
            enCampo = true;
            hex = conDatos = false;
            pendiente.clear();
        } else if (nombre == QLatin1String("A0")) {
            // ^A0 sets both the sticky state and the current field, and the width defaults to the
            // height.
            estado.orientacion = campo.orientacion = Letra(p, 0, QLatin1Char('N')).toLatin1();
            estado.alto = campo.alto = Entero(p, 1, 9);
            estado.ancho = campo.ancho = Entero(p, 2, campo.alto);
        } else if (nombre == QLatin1String("FB")) {
            campo.bloque = Entero(p, 0, 0);
            campo.lineas = Entero(p, 1, 1);
            campo.espacio = Entero(p, 2, 0);
            campo.justifica = Letra(p, 3, QLatin1Char('L')).toLatin1();
        } else if (nombre == QLatin1String("FH")) {
            hex = true;
        } else if (nombre == QLatin1String("BY")) {
            estado.modulo = campo.modulo = Entero(p, 0, 2);
        } else if (nombre == QLatin1String("BE") || nombre == QLatin1String("BU") || nombre == QLatin1String("BC")) {
            // Orientation, bar height and the interpretation line apply to this field only, while
            // the module from ^BY stays sticky.
            pendiente = nombre;
            campo.orientacion = Letra(p, 0, QLatin1Char('N')).toLatin1();
            campo.altoBarras = Entero(p, 1, 10);
            campo.interpretacion = Letra(p, 2, QLatin1Char('Y')) == QLatin1Char('Y');
        } else if (nombre == QLatin1String("B3")) {
            pendiente = nombre;
            campo.orientacion = Letra(p, 0, QLatin1Char('N')).toLatin1();
            campo.verificador = Letra(p, 1, QLatin1Char('N')) == QLatin1Char('Y');
            campo.altoBarras = Entero(p, 2, 10);
            campo.interpretacion = Letra(p, 3, QLatin1Char('Y')) == QLatin1Char('Y');
        } else if (nombre == QLatin1String("BQ")) {
            pendiente = nombre;
            // Orientation is always N here, and parameter 2 is the magnification. The level from
            // parameter 3 is later replaced by the level given in the data.
            campo.orientacion = 'N';
            campo.ampliacion = Entero(p, 2, 1);
            campo.nivel = Letra(p, 3, QLatin1Char('M')).toLatin1();
        } else if (nombre == QLatin1String("GB") || nombre == QLatin1String("GE")) {
            pendiente = nombre;
            campo.grosor = Entero(p, 2, 1);
            // Width and height are at least the border thickness, and only ^GB has rounding.
            campo.w = std::max(Entero(p, 0, 1), campo.grosor);
            campo.h = std::max(Entero(p, 1, 1), campo.grosor);
            campo.redondeo = nombre == QLatin1String("GB") ? Entero(p, 4, 0) : 0;
        } else if (nombre == QLatin1String("GF")) {
            pendiente = nombre;
            const QList<QByteArray> partes = crudo.split(',');
            if (partes.size() < 5 || partes[0].trimmed() != "A") {
                error(QStringLiteral("^GF no es ASCII"));
                continue;
            }
            // Expected form: ^GFA,total,total,bytesPerRow,data. The data start after the four
            // leading fields and their four commas.
            const QByteArray datos = crudo.mid(partes[0].size() + partes[1].size() + partes[2].size() + partes[3].size() + 4);
            if (!DecodificaMapa(datos, partes[1].toInt(), partes[3].toInt(), campo.mapa))
                error(QStringLiteral("^GF con datos que no cuadran"));
        } else if (nombre == QLatin1String("FD")) {
            // ^FH escapes are undone before the text is decoded. Inside a ^FB block, "\&" becomes
            // a newline and "\\" becomes a backslash.
            QByteArray d = hex ? QuitaEscapes(crudo) : crudo;
            QString t = e->utf8 ? QString::fromUtf8(d) : QString::fromLatin1(d);
            if (campo.bloque > 0)
                t.replace(QLatin1String("\\&"), QLatin1String("\n")).replace(QLatin1String("\\\\"), QLatin1String("\\"));
            campo.datos = t;
            conDatos = true;
            // ^FD termina en su ^FS
            e->comandos << QStringLiteral("^FS");
            // Resumes after the "^FS" that ^FD consumed, which is why the ^FS is recorded here.
            i = fin + 3;
            if (!enCampo) {
                error(QStringLiteral("^FD sin ^FO"));
                continue;
            }
            if (pendiente.isEmpty()) {
                campo.tipo = CampoZpl::Texto;
            } else {
                campo.tipo = CampoZpl::Codigo;
                campo.comando = pendiente;
                if (pendiente == QLatin1String("BQ")) {
                    // "MA,datos": corrección y modo de entrada
                    if (campo.datos.size() < 3 || campo.datos[2] != QLatin1Char(','))
                        error(QStringLiteral("^BQ sin corrección y modo en los datos"));
                    // ^BQ data begin with the level and the input mode, so "MA,123" gives level
                    // 'M' and data "123".
                    campo.nivel = campo.datos.isEmpty() ? 'M' : campo.datos[0].toLatin1();
                    campo.datos = campo.datos.mid(3);
                }
            }
            e->campos.append(campo);
            enCampo = false;
        } else if (nombre == QLatin1String("FS")) {
            // Reached only when no ^FD consumed this ^FS. Graphic fields are stored here, and a
            // text or code field with no data is an error.
            if (!enCampo)
                error(QStringLiteral("^FS sin ^FO"));
            if (pendiente == QLatin1String("GB") || pendiente == QLatin1String("GE") || pendiente == QLatin1String("GF")) {
                campo.tipo = pendiente == QLatin1String("GB") ? CampoZpl::Caja : pendiente == QLatin1String("GE") ? CampoZpl::Elipse
                                                                                                                  : CampoZpl::Mapa;
                e->campos.append(campo);
            } else if (!conDatos) {
                error(QStringLiteral("Campo sin datos"));
            }
            enCampo = false;
        } else {
            error(QStringLiteral("Comando desconocido ^%1").arg(nombre));
        }
    }
    // The input ended while a label was still open.
    if (e)
        error(QStringLiteral("Falta ^XZ al final"));
    return r;
}

QImage DibujaEtiquetaZpl(const EtiquetaZpl &e)
{
    // Uses one pixel per dot, sized from ^PW and ^LL and at least 1×1. Antialiasing is off so that
    // only pure black and white are drawn.
    QImage img(std::max(1, e.ancho), std::max(1, e.largo), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const CampoZpl &c : e.campos) {
        // Saving and restoring around each field makes its translate and rotate start from the
        // unrotated page.
        p.save();
        switch (c.tipo) {
        case CampoZpl::Texto: {
            // Fuente 0 de la impresora: una sans angosta en negrita
            QFont f(QStringLiteral("Liberation Sans Narrow"));
            f.setPixelSize(std::max(1, c.alto));
            f.setBold(true);
            const QStringList renglones = c.datos.split(QLatin1Char('\n'));
            QFontMetrics m(f);
            // The width is the ^FB block width, or else the widest line. The height is lines·alto
            // plus the spacing between them: 3 lines, alto 20, espacio 4 give 68.
            int ancho = c.bloque;
            if (ancho <= 0)
                for (const QString &r : renglones)
                    ancho = std::max(ancho, m.horizontalAdvance(r));
            const int lineas = c.bloque > 0 ? c.lineas : int(renglones.size());
            const QSizeF tam(ancho, lineas * c.alto + (lineas - 1) * c.espacio);
            Gira(p, c.origen, c.orientacion, tam);
            p.setFont(f);
            p.setPen(Qt::black);
            const Qt::Alignment a = c.justifica == 'C' ? Qt::AlignHCenter : c.justifica == 'R' ? Qt::AlignRight : Qt::AlignLeft;
            // Lines beyond the block's line count are dropped, and TextDontClip lets glyphs
            // overflow their row.
            for (int k = 0; k < renglones.size() && k < lineas; ++k)
                p.drawText(QRectF(0, k * (c.alto + c.espacio), ancho, c.alto), int(a | Qt::AlignVCenter) | Qt::TextDontClip,
                           renglones[k]);
            break;
        }
        case CampoZpl::Codigo: {
            OpcionesCodigo op;
            op.muestraTexto = false;
            op.verificador = c.verificador;
            // The level comes from the field's letter, so 'Q' becomes NivelQr("Q").
            op.nivelQr = NivelQr(QString(QLatin1Char(c.nivel)));
            const SimboloBarras s = CodificaBarras(TipoDeComandoZpl(c.comando), c.datos, op);
            if (!s.valido)
                break;
            // A QR code is drawn unrotated at the origin, as a square of s.ancho modules times the
            // magnification.
            if (c.comando == QLatin1String("BQ")) {
                const double lado = s.ancho * c.ampliacion;
                p.translate(c.origen);
                DibujaBarras(p, s, QRectF(0, 0, lado, lado), QString());
                break;
            }
            // x0 is the leftmost bar start in symbol units. Shifting the drawing rectangle left by
            // x0 modules puts the first bar at the field origin.
            double x0 = s.ancho;
            for (const QRectF &b : s.barras)
                x0 = std::min(x0, b.x());
            // The size before rotation is modules × ^BY wide by the bar height tall, so 95 modules
            // at module 2 are 190 dots wide.
            const QSizeF tam(s.modulos * c.modulo, c.altoBarras);
            Gira(p, c.origen, c.orientacion, tam);
            DibujaBarras(p, s, QRectF(-x0 * c.modulo, 0, s.ancho * c.modulo, c.altoBarras), QString(), AlineaH::Izquierda);
            if (c.interpretacion) {
                QFont f(QStringLiteral("Liberation Sans Narrow"));
                // The text is 9 px per module, at least 8 px, set 2 px below the bars and centered
                // over the symbol. It prefers the symbol's readable text over the raw data.
                f.setPixelSize(std::max(8, c.modulo * 9));
                p.setFont(f);
                p.setPen(Qt::black);
                p.drawText(QRectF(0, c.altoBarras + 2, tam.width(), f.pixelSize() * 1.3), int(Qt::AlignHCenter | Qt::AlignTop),
                           s.legible.isEmpty() ? c.datos : s.legible);
            }
            break;
        }
        case CampoZpl::Caja:
        case CampoZpl::Elipse: {
            p.translate(c.origen);
            QPainterPath fuera, dentro;
            const QRectF r(0, 0, c.w, c.h);
            const QRectF ri = r.adjusted(c.grosor, c.grosor, -c.grosor, -c.grosor);
            if (c.tipo == CampoZpl::Elipse) {
                fuera.addEllipse(r);
                if (!ri.isEmpty())
                    dentro.addEllipse(ri);
            } else {
                // ^GB rounding 0..8 sets the radius as that fraction of half the shorter side:
                // rounding 4 on 100×40 gives 4/8·40/2 = 10. The inner radius shrinks by the
                // thickness, down to 0.
                const double radio = c.redondeo / 8.0 * std::min(c.w, c.h) / 2.0;
                fuera.addRoundedRect(r, radio, radio);
                if (!ri.isEmpty())
                    dentro.addRoundedRect(ri, std::max(0.0, radio - c.grosor), std::max(0.0, radio - c.grosor));
            }
            // The border is the outer shape minus the inner one. When the thickness leaves no
            // inner shape, the whole shape is filled.
            p.fillPath(fuera.subtracted(dentro), Qt::black);
            break;
        }
        case CampoZpl::Mapa: {
            // Sólo la tinta: lo blanco del mapa no borra lo que ya estaba
            QImage tinta(c.mapa.size(), QImage::Format_ARGB32);
            tinta.fill(Qt::transparent);
            for (int y = 0; y < c.mapa.height(); ++y)
                for (int x = 0; x < c.mapa.width(); ++x)
                    if (qGray(c.mapa.pixel(x, y)) < 128)
                        tinta.setPixel(x, y, qRgb(0, 0, 0));
            p.drawImage(c.origen, tinta);
            break;
        }
        }
        p.restore();
    }
    p.end();
    return img;
}
