/*
 * Turns the pages of a composed report into ZPL label programs, sends raw data to a print queue
 * with lp, and stores each printer's language and resolution in an INI section. SalidaZpl::genera
 * walks the report's pages and has one Generador build each label body. For each view, Generador
 * emits a native printer command (text block, bar code, QR, line, box, ellipse) when that command
 * can reproduce the drawing. Otherwise it renders the view with Dibujante and embeds the result as
 * a compressed ^GF bitmap. Identical consecutive labels are merged into one label with a ^PQ
 * quantity.
 */
#include "report/SalidaZpl.h"

#include "platform/ArchivoIni.h"
#include "report/CodigoBarras.h"
#include "report/Dibujante.h"
#include "report/Informe.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Looks up an unrecognised attribute by name, ignoring case, and returns the first match. A
// missing attribute and one with an empty value both give an empty string, so callers cannot tell
// them apart.
template <typename T>
QString Extra(const T &v, const QString &nombre)
{
    for (const auto &e : v.extras)
        if (e.first.compare(nombre, Qt::CaseInsensitive) == 0)
            return e.second;
    return {};
}

// El color deja tinta en una impresora térmica (de un solo color)
bool Tinta(ColorForma c, bool invalidoNegro = false)
{
    // AColorQt returns an invalid colour for clNone and clDefault, so invalidoNegro decides
    // whether "no colour" counts as ink.
    const QColor q = AColorQt(c);
    if (!q.isValid())
        return invalidoNegro;
    // Uses a mid-grey threshold on Qt's weighted grey. For example, form colour 0x0000FF becomes
    // QColor(255,0,0), with grey 87, so it prints; 0x00FFFF becomes yellow, with grey 215, so it
    // does not.
    return qGray(q.rgb()) < 128;
}

// Letra de orientación del campo: la rotación del motor es en sentido contrario a las agujas
char Orientacion(int rotacion)
{
    // Any value other than 90, 180 or 270 is printed upright ('N').
    switch (rotacion) {
    case 90: return 'B';
    case 180: return 'I';
    case 270: return 'R';
    default: return 'N';
    }
}

// Transformación del marco girado de una vista a la etiqueta (la misma que usa el dibujo);
// 'caja' queda en el marco girado
QTransform Giro(const QRectF &r, int rotacion, QRectF *caja)
{
    // Moves the origin to the corner that becomes the top-left after rotating, so that drawing in
    // 'caja' (which starts at 0,0) and mapping through t lands back on r. With no rotation, t is
    // the identity and 'caja' is r itself.
    QTransform t;
    switch (rotacion) {
    case 90:
        t.translate(r.left(), r.bottom());
        t.rotate(-90);
        *caja = QRectF(0, 0, r.height(), r.width());
        break;
    case 180:
        t.translate(r.right(), r.bottom());
        t.rotate(180);
        *caja = QRectF(0, 0, r.width(), r.height());
        break;
    case 270:
        t.translate(r.right(), r.top());
        t.rotate(90);
        *caja = QRectF(0, 0, r.height(), r.width());
        break;
    default:
        *caja = r;
        break;
    }
    return t;
}

// Datos de un campo con ^FH: lo que no es ASCII visible (y los caracteres de control de ZPL)
// va como _XX en UTF-8; dentro de un bloque ^FB la diagonal inversa va doble
QByteArray Escapa(const QString &texto, bool enBloque)
{
    // The hex alphabet for the two digits that follow each '_' escape.
    static const char hex[] = "0123456789ABCDEF";
    QByteArray r;
    for (const char ch : texto.toUtf8()) {
        const uchar c = uchar(ch);
        // '_' is escaped because ^FH uses it to start an escape, and '^' and '~' are escaped
        // because they would start ZPL commands. For example, "é" is the UTF-8 bytes C3 A9 and is
        // written as "_C3_A9".
        if (c < 0x20 || c >= 0x7F || c == '_' || c == '^' || c == '~') {
            r += '_';
            r += hex[c >> 4];
            r += hex[c & 15];
        } else if (enBloque && c == '\\') {
            // Doubled because, inside a ^FB block, a backslash starts a sequence such as the "\&"
            // line break that textoEnBloque puts between lines.
            r += "\\\\";
        } else {
            r += ch;
        }
    }
    return r;
}

// Bar code commands the printer can draw itself; Ninguno sends the view to the bitmap path.
enum class ComandoCodigo { Ninguno, Ean13, UpcA, Code128, Code39, Qr };

ComandoCodigo ComandoDe(const QString &tipo)
{
    // Matching is case-insensitive. The four Code 128 variants share one command, and "bcQR" is
    // accepted alongside "bcCodeQR".
    const QString t = tipo.toLower();
    if (t == QLatin1String("bccodeean13")) return ComandoCodigo::Ean13;
    if (t == QLatin1String("bccodeupc_a")) return ComandoCodigo::UpcA;
    if (t == QLatin1String("bccode128") || t == QLatin1String("bccode128a") || t == QLatin1String("bccode128b") ||
        t == QLatin1String("bccode128c"))
        return ComandoCodigo::Code128;
    if (t == QLatin1String("bccode39")) return ComandoCodigo::Code39;
    if (t == QLatin1String("bccodeqr") || t == QLatin1String("bcqr")) return ComandoCodigo::Qr;
    return ComandoCodigo::Ninguno;
}

// Mapa de bits en hexadecimal con la compresión de ZPL: cuentas de repetición (G-Y, g-z),
// "," para el resto del renglón en ceros y ":" para un renglón igual al anterior
QByteArray Repeticion(int n)
{
    // Counts of 20 or more use the lowercase letters g..z, which stand for 20..400 in steps of 20;
    // the remainder 1..19 uses G..Y. For example, 45 gives 'h' (40) and 'K' (5), and 420 gives 'z'
    // (400) and 'g' (20).
    QByteArray r;
    while (n >= 20) {
        const int m = std::min(n / 20, 20);
        r += char('g' + m - 1);
        n -= m * 20;
    }
    if (n > 0)
        r += char('G' + n - 1);
    return r;
}

QByteArray ComprimeRenglon(const QByteArray &hex)
{
    // Trailing zeros are dropped and replaced by one ',' at the end. A row made only of zeros
    // becomes just ",".
    qsizetype fin = hex.size();
    while (fin > 0 && hex[fin - 1] == '0')
        --fin;
    QByteArray r;
    for (qsizetype i = 0; i < fin;) {
        qsizetype j = i;
        // Finds the run of equal hex digits starting at i. A run of one is written without a
        // count, so "FFFF0000" becomes "JF,".
        while (j < fin && hex[j] == hex[i])
            ++j;
        const int n = int(j - i);
        if (n > 1)
            r += Repeticion(n);
        r += hex[i];
        i = j;
    }
    if (fin < hex.size())
        r += ',';
    return r;
}

class Generador
{
public:
    // m_k converts form units, which are 1/96 inch, into printer dots; at 203 ppp one unit is
    // about 2.11 dots.
    Generador(Evaluador &ev, const OpcionesZpl &op, QStringList *avisos, const Guion *guion = nullptr)
        : m_ev(ev), m_op(op), m_k(op.ppp / 96.0), m_dibujante(ev, avisos), m_guion(guion)
    {
        // Un desplazamiento negativo no cabe en ^LH: se resta de cada campo
        m_corrX = std::min<qint64>(0, std::llround(op.desplazaX.pixeles(op.ppp)));
        m_corrY = std::min<qint64>(0, std::llround(op.desplazaY.pixeles(op.ppp)));
    }

    // Cuerpo de una etiqueta (sin ^PQ ni ^XZ); vacío si la página no tiene nada
    QByteArray etiqueta(const PaginaCompuesta &pagina, int totalPaginas)
    {
        const Pagina &pg = *pagina.pagina;
        // Returns empty only when the page has no placed bands and no loose views. A page whose
        // views print nothing still yields a header-only body.
        if (pagina.bandas.isEmpty() && pg.vistas.isEmpty())
            return {};
        m_cuerpo.clear();
        // ^CI28 selects UTF-8, which matches the _XX bytes that Escapa writes after ^FH.
        m_cuerpo += "^XA\n^CI28\n";
        // Paper width and length in dots go into ^PW and ^LL, and the non-negative offset goes
        // into ^LH.
        m_cuerpo += QStringLiteral("^PW%1\n^LL%2\n^LH%3,%4\n")
                        .arg(std::llround(pg.anchoPapel.pixeles(m_op.ppp)))
                        .arg(std::llround(pg.altoPapel.pixeles(m_op.ppp)))
                        .arg(std::max<qint64>(0, std::llround(m_op.desplazaX.pixeles(m_op.ppp))))
                        .arg(std::max<qint64>(0, std::llround(m_op.desplazaY.pixeles(m_op.ppp))))
                        .toLatin1();
        ContextoEvaluacion c;
        c.pagina = pagina.numero;
        c.totalPaginas = totalPaginas;
        for (const BandaColocada &b : pagina.bandas) {
            c.fila = b.fila;
            c.linea = b.linea;
            // Band views are positioned relative to the band's placed corner, in form units.
            const QPointF origen(b.x.unidades(), b.y.unidades());
            // Banda que muestra varios registros (Next en su guion): del guion sólo se sigue el
            // registro de cada vista; lo demás no se ejecuta en ZPL
            const Guion *g = m_guion && b.hastaFila > b.fila ? m_guion : nullptr;
            if (g) {
                c.topeFila = b.hastaFila;
                c.filasDatos = b.filasDatos;
                // The band's own handlers run first, and then each view's handlers run around that
                // view. Unknown views are skipped, matching vista(), which also ignores them.
                g->antes(b.banda->extras, m_ev, c, m_estado);
            }
            for (const Vista &v : b.banda->vistas) {
                if (g && v.tipo != TipoVista::Desconocida)
                    g->antes(v.extras, m_ev, c, m_estado);
                vista(v, origen, c);
                if (g && v.tipo != TipoVista::Desconocida)
                    g->despues(v.extras, m_ev, c, m_estado);
            }
            // Resets the record limits so the next band, or the page-level views, do not inherit
            // this band's range.
            c.topeFila = c.filasDatos = -1;
        }
        // Page-level views are evaluated with no current record (fila -1) and are positioned from
        // the page margins.
        c.fila = -1;
        c.linea = 0;
        const QPointF origenPagina(pg.margenIzquierdo.unidades(), pg.margenSuperior.unidades());
        for (const Vista &v : pg.vistas)
            vista(v, origenPagina, c);
        return m_cuerpo;
    }

private:
    // Rounds to the nearest dot; for example, 13 units at 203 ppp is 27.49, which becomes 27 dots.
    qint64 puntos(double unidades) const { return std::llround(unidades * m_k); }

    void campo(const QPointF &enUnidades, const QByteArray &resto)
    {
        // The negative offset correction is added here, so each field that goes through campo is
        // shifted the same way.
        m_cuerpo += QStringLiteral("^FO%1,%2").arg(puntos(enUnidades.x()) + m_corrX).arg(puntos(enUnidades.y()) + m_corrY).toLatin1();
        m_cuerpo += resto;
        m_cuerpo += "^FS\n";
    }

    void vista(const Vista &v, const QPointF &origen, const ContextoEvaluacion &c)
    {
        // Hidden views and unknown elements produce no output.
        if (!v.visible || v.tipo == TipoVista::Desconocida)
            return;
        const QRectF r(origen.x() + v.izquierda.unidades(), origen.y() + v.arriba.unidades(), v.ancho.unidades(),
                       v.alto.unidades());
        // Each case either emits native commands or falls back to mapa, the bitmap path.
        switch (v.tipo) {
        case TipoVista::Memo: memo(v, r, origen, c); break;
        case TipoVista::CodigoBarras:
        case TipoVista::Codigo2D: codigo(v, r, origen, c); break;
        case TipoVista::Linea: linea(v, r, origen, c); break;
        case TipoVista::Figura: figura(v, r, origen, c); break;
        case TipoVista::Imagen: mapa(v, r, origen, c); break;
        case TipoVista::Desconocida: break;
        }
    }

    // El marco de la vista se puede poner con ^GB (trazo continuo)
    static bool marcoSencillo(const Vista &v)
    {
        // A frame counts as simple when nothing of it prints or when it is solid, because raya can
        // only draw solid bars.
        return v.marco.lados == 0 || !Tinta(v.marco.color) || v.marco.estilo == QLatin1String("fsSolid");
    }

    void memo(const Vista &v, const QRectF &r, const QPointF &origen, const ContextoEvaluacion &c)
    {
        // The evaluator produces the final text, with its expressions and formatting applied.
        QString texto = m_ev.textoMemo(v, c);
        // Fondo con tinta, texto en una fuente de código de barras o marco punteado: imagen del motor
        if (Tinta(v.relleno) || (!texto.isEmpty() && !SimbologiaDeFuente(v.fuente.nombre).isEmpty()) || !marcoSencillo(v)) {
            mapa(v, r, origen, c);
            return;
        }
        // An invalid font colour counts as black here, so text with the default colour still
        // prints.
        if (!texto.isEmpty() && Tinta(v.fuente.color, true))
            textoEnBloque(v, r, texto);
        marco(v, r);
    }

    // Texto en un bloque ^FB con los renglones que parte el motor (sus métricas son más anchas
    // que la fuente 0 de la impresora, así que cada renglón cabe)
    void textoEnBloque(const Vista &v, const QRectF &r, QString texto)
    {
        // Converts CRLF first, so that a lone CR after it does not create an extra empty
        // paragraph.
        texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QRectF recorte;
        const QTransform t = Giro(r, v.rotacion, &recorte);
        // The text area is the rotated box minus GapX and GapY on both sides; a non-positive width
        // means there is nothing to draw.
        QRectF caja = recorte.adjusted(v.margenX, v.margenY, -v.margenX, -v.margenY);
        if (caja.width() <= 0)
            return;
        bool ok = false;
        // The spacing is read from the raw attribute, with a comma accepted as the decimal mark.
        // Missing, non-numeric, negative or values above 1000 fall back to 2 units.
        QString ls = Extra(v, QStringLiteral("LineSpacing")).trimmed();
        ls.replace(QLatin1Char(','), QLatin1Char('.'));
        double interlineado = ls.toDouble(&ok);
        if (!ok || !std::isfinite(interlineado) || interlineado < 0 || interlineado > 1000)
            interlineado = 2;
        const QFont fuente = Dibujante::fuenteQt(v.fuente);
        const QFontMetricsF metricas(fuente);
        QTextOption op;
        // Lines are broken with the engine's font metrics, so the printer receives lines that are
        // already split and never wraps them itself.
        op.setWrapMode(v.ajustaLineas ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        QStringList renglones;
        double alto = 0;
        for (const QString &parrafo : texto.split(QLatin1Char('\n'))) {
            QTextLayout capa(parrafo, fuente);
            capa.setTextOption(op);
            capa.beginLayout();
            for (QTextLine l = capa.createLine(); l.isValid(); l = capa.createLine()) {
                l.setLineWidth(caja.width());
                // Every line uses the tallest line height found, which sets a uniform pitch for
                // the ZPL block.
                alto = std::max(alto, l.height());
                QString renglon = parrafo.mid(l.textStart(), l.textLength());
                // Trailing spaces are removed so that right or centre justification on the printer
                // does not count them.
                while (!renglon.isEmpty() && renglon.back().isSpace())
                    renglon.chop(1);
                // Sin ajuste el motor recorta lo que no cabe; la impresora lo partiría en otro renglón
                if (!v.ajustaLineas)
                    while (renglon.size() > 1 && metricas.horizontalAdvance(renglon) > caja.width())
                        renglon.chop(1);
                renglones << renglon;
                // Without word wrap, each paragraph gives only its first, trimmed line.
                if (!v.ajustaLineas)
                    break;
            }
            capa.endLayout();
        }
        if (renglones.isEmpty() || alto <= 0)
            return;
        const double paso = alto + interlineado;
        const qsizetype n = renglones.size();
        // For example, 3 lines of height 15 with spacing 2 give 15*3 + 2*2 = 49 units for vertical
        // alignment.
        const double total = double(n) * alto + double(n - 1) * interlineado;
        double arriba = caja.top();
        if (v.alineaV == AlineaV::Abajo)
            arriba = caja.bottom() - total;
        else if (v.alineaV == AlineaV::Centro)
            arriba = caja.top() + (caja.height() - total) / 2;
        // Renglones que quedan a la vista (el motor recorta en el borde del objeto)
        const bool recorta = Extra(v, QStringLiteral("Clipped")).compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
        qsizetype primero = -1, ultimo = -1;
        for (qsizetype i = 0; i < n; ++i) {
            const double y = arriba + double(i) * paso;
            // A line is hidden only when it falls more than a quarter of a line outside the box,
            // which tolerates rounding at the edges.
            if (recorta && (y < recorte.top() - alto / 4 || y + alto > recorte.bottom() + alto / 4))
                continue;
            if (primero < 0)
                primero = i;
            ultimo = i;
        }
        // Trailing empty lines are dropped so that ^FB does not reserve room for them.
        while (ultimo >= primero && primero >= 0 && renglones[ultimo].isEmpty())
            --ultimo;
        if (primero < 0 || ultimo < primero)
            return;
        // The printer's letter cell is the font's character height; for example, Font.Height -13
        // gives 13 units, which is 27 dots at 203 ppp.
        const double em = std::max(1, std::abs(v.fuente.alto));
        const qint64 altoLetra = std::max<qint64>(1, puntos(em));
        // The ^FB line spacing is the engine's line pitch in dots minus the letter height. With
        // pitch 17 units, that is 36 - 27 = 9 dots at 203 ppp.
        const qint64 espacio = std::max<qint64>(0, puntos(paso) - altoLetra);
        const qint64 lineas = ultimo - primero + 1;
        const qint64 anchoBloque = std::max<qint64>(1, puntos(caja.width()));
        // La celda de la letra va centrada en el renglón del motor
        const double yBloque = arriba + double(primero) * paso + (alto - em) / 2;
        // The block height is converted back to units so that the rotation can map its exact
        // corners.
        const double altoBloque = double(lineas * altoLetra + (lineas - 1) * espacio) / m_k;
        // After rotation the field origin is the top-left of the mapped rectangle, whichever
        // corner that was before rotating.
        const QRectF enEtiqueta = t.mapRect(QRectF(caja.left(), yBloque, caja.width(), altoBloque));
        char justifica = 'L';
        switch (v.alineaH) {
        case AlineaH::Izquierda: justifica = 'L'; break;
        case AlineaH::Derecha: justifica = 'R'; break;
        case AlineaH::Centro: justifica = 'C'; break;
        case AlineaH::Justificado: justifica = 'J'; break;
        }
        QByteArray datos;
        for (qsizetype i = primero; i <= ultimo; ++i) {
            // "\&" is the ^FB line break, which is why Escapa doubles real backslashes in blocks.
            if (i > primero)
                datos += "\\&";
            datos += Escapa(renglones[i], true);
        }
        const char o = Orientacion(v.rotacion);
        // Font 0 uses the same value for height and width. ^FB is given the width, line count,
        // spacing, justification and a hanging indent of 0.
        campo(enEtiqueta.topLeft(), QStringLiteral("^A0%1,%2,%2^FB%3,%4,%5,%6,0^FH^FD")
                                        .arg(QLatin1Char(o))
                                        .arg(altoLetra)
                                        .arg(anchoBloque)
                                        .arg(lineas)
                                        .arg(espacio)
                                        .arg(QLatin1Char(justifica))
                                        .toLatin1() +
                                        datos);
    }

    // Raya horizontal o vertical de 'desde' a 'hasta' (la pluma centrada en la raya)
    void raya(QPointF desde, QPointF hasta, double grosor)
    {
        // The stroke is at least one dot, and gu is its rounded width in units, used to centre the
        // bar on the geometric line.
        const qint64 g = std::max<qint64>(1, puntos(grosor));
        const double gu = double(g) / m_k;
        // A horizontal bar is a ^GB box whose height and border both equal the thickness, which
        // gives a solid bar.
        if (std::abs(desde.y() - hasta.y()) < 1e-9) {
            const double x = std::min(desde.x(), hasta.x());
            const qint64 largo = std::max<qint64>(1, puntos(std::abs(hasta.x() - desde.x())));
            campo(QPointF(x, desde.y() - gu / 2), QStringLiteral("^GB%1,%2,%2").arg(largo).arg(g).toLatin1());
        } else {
            const double y = std::min(desde.y(), hasta.y());
            const qint64 largo = std::max<qint64>(1, puntos(std::abs(hasta.y() - desde.y())));
            // A vertical bar is g dots wide, with the border also g, so the box is solid.
            campo(QPointF(desde.x() - gu / 2, y), QStringLiteral("^GB%1,%2,%1").arg(g).arg(largo).toLatin1());
        }
    }

    void marco(const Vista &v, const QRectF &r)
    {
        // Each enabled side is drawn as its own bar, so adjacent sides overlap at the corners.
        if (v.marco.lados == 0 || !Tinta(v.marco.color))
            return;
        // Widths under 0.1 units are raised to 0.1, so a zero-width frame still gets a stroke of
        // at least one dot.
        const double g = std::max(0.1, v.marco.ancho);
        if (v.marco.lados & MarcoIzquierdo) raya(r.topLeft(), r.bottomLeft(), g);
        if (v.marco.lados & MarcoDerecho) raya(r.topRight(), r.bottomRight(), g);
        if (v.marco.lados & MarcoArriba) raya(r.topLeft(), r.topRight(), g);
        if (v.marco.lados & MarcoAbajo) raya(r.bottomLeft(), r.bottomRight(), g);
    }

    void codigo(const Vista &v, const QRectF &r, const QPointF &origen, const ContextoEvaluacion &c)
    {
        // Empty data with a simple frame and no dark background prints only the frame, if it has
        // one.
        QString datos = m_ev.datoVista(v, c).toString().trimmed();
        if (datos.isEmpty() && !Tinta(v.relleno) && marcoSencillo(v)) {
            marco(v, r);
            return;
        }
        // A 2D view whose type zint does not recognise is treated as QR.
        const QString tipo = v.tipo == TipoVista::Codigo2D && SimbologiaZint(v.tipoBarras) < 0 ? QStringLiteral("bcCodeQR")
                                                                                              : v.tipoBarras;
        const ComandoCodigo cmd = ComandoDe(tipo);
        const OpcionesCodigo op = Dibujante::opcionesCodigo(v);
        OpcionesCodigo sinTexto = op;
        sinTexto.muestraTexto = false;
        // Encoding without text checks that the data fits the symbology and gives the module count
        // that positions the bars. With no printer command, encoding is skipped and a default
        // SimboloBarras is used instead.
        const SimboloBarras s = cmd == ComandoCodigo::Ninguno ? SimboloBarras() : CodificaBarras(tipo, datos, sinTexto);
        // Sin comando en la impresora, datos que la simbología no admite (el motor marca la
        // etiqueta y avisa), fondo con tinta o marco punteado: imagen del motor
        if (!s.valido || Tinta(v.relleno) || !marcoSencillo(v)) {
            mapa(v, r, origen, c);
            return;
        }
        if (cmd == ComandoCodigo::Qr)
            qr(r, s, op, datos);
        else
            lineal(v, r, tipo, cmd, s, op, datos);
        marco(v, r);
    }

    // Como el motor: el cuadrado más grande con módulos de puntos enteros, centrado en la caja
    void qr(const QRectF &r, const SimboloBarras &s, const OpcionesCodigo &op, const QString &datos)
    {
        // The shorter side of the box, in dots, limits the symbol.
        const double lado = std::min(std::abs(r.width()), std::abs(r.height())) * m_k;
        // The magnification is the whole number of dots per module that fits, clamped to the ^BQ
        // range 1..10. For example, 211 dots over a width of 25 modules gives 8.
        const int amplia = std::clamp(int(std::floor(lado / std::max(1.0, s.ancho))), 1, 10);
        // The printer draws no quiet zone, so the origin moves in by half the difference between
        // the full width and the data modules. With 25 and 21 modules and magnification 8, that is
        // 16 dots.
        const double zona = (s.ancho - s.modulos) / 2 * amplia;
        const QPointF centro = r.normalized().center() * m_k;
        const double x = centro.x() - s.ancho * amplia / 2 + zona;
        const double y = centro.y() - s.alto * amplia / 2 + zona;
        static const char niveles[] = {'M', 'L', 'M', 'Q', 'H'};
        // op.nivelQr is clamped to 0..4 before indexing; both 0 and 2 give level M.
        const char nivel = niveles[std::clamp(op.nivelQr, 0, 4)];
        // This field is already in dots, so it writes ^FO directly with the offset correction
        // instead of going through campo. The data starts with the error level and "A," for
        // automatic input mode.
        m_cuerpo += QStringLiteral("^FO%1,%2^BQN,2,%3,%4^FH^FD%4A,")
                        .arg(std::llround(x) + m_corrX)
                        .arg(std::llround(y) + m_corrY)
                        .arg(amplia)
                        .arg(QLatin1Char(nivel))
                        .toLatin1();
        m_cuerpo += Escapa(datos, false);
        m_cuerpo += "^FS\n";
    }

    void lineal(const Vista &v, const QRectF &r, const QString &tipo, ComandoCodigo cmd, const SimboloBarras &s,
                const OpcionesCodigo &op, QString datos)
    {
        const bool estandar = cmd == ComandoCodigo::Ean13 || cmd == ComandoCodigo::UpcA;
        // The zoom is the module width in form units, kept within 0.01..100.
        const double modulo = std::clamp(op.zoom, 0.01, 100.0);
        QRectF caja;
        const QTransform t = Giro(r, v.rotacion, &caja);
        // Las mismas medidas que el dibujo: texto debajo (o en la disposición de EAN y UPC)
        QRectF barras = caja;
        if (op.muestraTexto && !estandar) {
            const QFont f = Dibujante::fuenteQt(v.fuente);
            // For codes other than EAN and UPC, the text band takes up to a third of the height or
            // 1.2 times the font's pixel size, whichever is smaller.
            barras.setBottom(barras.bottom() - std::min(caja.height() / 3, f.pixelSize() * 1.2));
        }
        OpcionesCodigo conTexto = op;
        conTexto.muestraTexto = op.muestraTexto && estandar;
        // Encoding at a bar height of 50 shows how much height the EAN/UPC text layout adds beyond
        // the bars. That extra, scaled by the module width, is taken off the bar height.
        const double extra = estandar && op.muestraTexto ? CodificaBarras(tipo, datos, conTexto, 50).alto - 50 : 0;
        const double altoBarras = std::max(1.0, barras.height() - extra * modulo);
        const SimboloBarras natural = estandar && op.muestraTexto ? CodificaBarras(tipo, datos, conTexto) : s;
        // Módulo en puntos enteros de la impresora
        const qint64 ancho = std::max<qint64>(1, puntos(modulo));
        const double moduloU = double(ancho) / m_k;
        const double anchoSimbolo = natural.ancho * moduloU;
        double x = barras.left();
        if (op.alinea == AlineaH::Derecha)
            x = barras.right() - anchoSimbolo;
        else if (op.alinea == AlineaH::Centro)
            x = barras.left() + (barras.width() - anchoSimbolo) / 2;
        // The printer starts at the first bar, not at the quiet zone, so the origin moves to the
        // leftmost bar. Without bars that offset is 0.
        double primeraBarra = natural.ancho;
        for (const QRectF &b : natural.barras)
            primeraBarra = std::min(primeraBarra, b.x());
        if (natural.barras.isEmpty())
            primeraBarra = 0;
        const qint64 alto = std::max<qint64>(1, puntos(altoBarras));
        const QRectF enEtiqueta =
            t.mapRect(QRectF(x + primeraBarra * moduloU, barras.top(), s.modulos * moduloU, double(alto) / m_k));
        const char o = Orientacion(v.rotacion);
        const char texto = op.muestraTexto ? 'Y' : 'N';
        QByteArray orden;
        switch (cmd) {
        case ComandoCodigo::Ean13:
            // Only the first 12 digits are sent; ^BE adds the check digit itself. ^BU below
            // receives 11 digits in the same way.
            orden = QStringLiteral("^BY%1^BE%2,%3,%4,N^FD%5").arg(ancho).arg(QLatin1Char(o)).arg(alto).arg(QLatin1Char(texto)).arg(datos.left(12)).toLatin1();
            break;
        case ComandoCodigo::UpcA:
            orden = QStringLiteral("^BY%1^BU%2,%3,%4,N,Y^FD%5").arg(ancho).arg(QLatin1Char(o)).arg(alto).arg(QLatin1Char(texto)).arg(datos.left(11)).toLatin1();
            break;
        case ComandoCodigo::Code128:
            // Code 128 C packs digits in pairs, so an all-digit odd-length value gets a leading
            // zero. For example, "12345" becomes "012345".
            if (tipo.compare(QLatin1String("bcCode128C"), Qt::CaseInsensitive) == 0 && datos.size() % 2 &&
                std::all_of(datos.cbegin(), datos.cend(), [](QChar ch) { return ch.isDigit(); }))
                datos.prepend(QLatin1Char('0'));
            // The final "A" selects automatic Code 128 subset selection on the printer.
            orden = QStringLiteral("^BY%1^BC%2,%3,%4,N,N,A^FH^FD").arg(ancho).arg(QLatin1Char(o)).arg(alto).arg(QLatin1Char(texto)).toLatin1() +
                    Escapa(datos, false);
            break;
        case ComandoCodigo::Code39:
            // The '*' start and stop characters are stripped because ^B3 adds its own.
            while (datos.startsWith(QLatin1Char('*')))
                datos.remove(0, 1);
            while (datos.endsWith(QLatin1Char('*')))
                datos.chop(1);
            // Relación de barra ancha a angosta de 3, como zint
            orden = QStringLiteral("^BY%1,3^B3%2,%3,%4,%5,N^FH^FD")
                        .arg(ancho)
                        .arg(QLatin1Char(o))
                        .arg(QLatin1Char(op.verificador ? 'Y' : 'N'))
                        .arg(alto)
                        .arg(QLatin1Char(texto))
                        .toLatin1() +
                    Escapa(datos.toUpper(), false);
            break;
        // No other command reaches this point, because codigo routes Ninguno and Qr elsewhere.
        default: return;
        }
        campo(enEtiqueta.topLeft(), orden);
    }

    void linea(const Vista &v, const QRectF &r, const QPointF &origen, const ContextoEvaluacion &c)
    {
        if (!Tinta(v.marco.color))
            return;
        // Only solid, axis-aligned lines with one zero dimension become ^GB bars; anything else is
        // rendered as a bitmap.
        if (v.marco.estilo != QLatin1String("fsSolid") || v.diagonal || (!v.ancho.esCero() && !v.alto.esCero())) {
            mapa(v, r, origen, c);
            return;
        }
        if (v.ancho.esCero() && v.alto.esCero())
            return;
        // The end point is the corner opposite the top-left, so a negative width or height still
        // gives a correct bar through raya's min().
        raya(r.topLeft(), QPointF(r.left() + r.width(), r.top() + r.height()), std::max(0.1, v.marco.ancho));
    }

    void figura(const Vista &v, const QRectF &r, const QPointF &origen, const ContextoEvaluacion &c)
    {
        const bool pluma = Tinta(v.marco.color);
        const bool llena = Tinta(v.relleno);
        const QString &f = v.figura;
        // ZPL has box, rounded-box and ellipse primitives; every other shape goes to the bitmap
        // path.
        const bool expresable = f == QLatin1String("skRectangle") || f == QLatin1String("skRoundRectangle") ||
                                f == QLatin1String("skEllipse");
        // Un relleno claro no deja tinta; uno oscuro con borde de otro tono no se distingue
        if (!expresable || (pluma && v.marco.estilo != QLatin1String("fsSolid"))) {
            mapa(v, r, origen, c);
            return;
        }
        // A shape with no dark pen and no dark fill leaves no ink and is skipped.
        if (!pluma && !llena)
            return;
        const double g = pluma ? std::max(0.1, v.marco.ancho) : 0.0;
        // The area grows by half the pen width on each side, so the outer edge matches a stroke
        // centred on the outline.
        const QRectF area = r.normalized().adjusted(-g / 2, -g / 2, g / 2, g / 2);
        const qint64 w = std::max<qint64>(1, puntos(area.width()));
        const qint64 h = std::max<qint64>(1, puntos(area.height()));
        // A filled shape uses a border as thick as its shorter side, which fills it completely in
        // black. An outline uses the pen width in dots.
        const qint64 grosor = llena ? std::min(w, h) : std::max<qint64>(1, puntos(g));
        QString orden;
        if (f == QLatin1String("skEllipse"))
            orden = QStringLiteral("^GE%1,%2,%3,B").arg(w).arg(h).arg(grosor);
        else
            orden = QStringLiteral("^GB%1,%2,%3,B,%4").arg(w).arg(h).arg(grosor).arg(f == QLatin1String("skRoundRectangle") ? 4 : 0);
        campo(area.topLeft(), orden.toLatin1());
    }

    // La vista sola dibujada por el motor a la resolución de la impresora, como ^GF
    void mapa(const Vista &v, const QRectF &r, const QPointF &origen, const ContextoEvaluacion &c)
    {
        // The margin of at least one unit, or the frame width, keeps strokes that extend past the
        // view's edges inside the image.
        const double margen = std::max(1.0, v.marco.ancho);
        const QRectF area = r.normalized().adjusted(-margen, -margen, margen, margen);
        const qint64 x0 = qint64(std::floor(area.left() * m_k)), y0 = qint64(std::floor(area.top() * m_k));
        // floor and ceil give pixel bounds in dots that fully contain the area; each side is then
        // clamped to at most 20000 dots.
        const qint64 x1 = qint64(std::ceil(area.right() * m_k)), y1 = qint64(std::ceil(area.bottom() * m_k));
        const int w = int(std::clamp<qint64>(x1 - x0, 0, 20000)), h = int(std::clamp<qint64>(y1 - y0, 0, 20000));
        if (w <= 0 || h <= 0)
            return;
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        // Sets the image to the printer resolution so the drawing uses real dots; 203 ppp gives
        // 7992 dots per metre.
        const int ppm = int(std::lround(m_op.ppp / 0.0254));
        img.setDotsPerMeterX(ppm);
        img.setDotsPerMeterY(ppm);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            // Maps form units onto the image: the view is drawn relative to the band or page
            // origin, then scaled to dots, then shifted so that (x0, y0) is pixel 0.
            p.translate(-double(x0), -double(y0));
            p.scale(m_k, m_k);
            p.translate(origen);
            m_dibujante.dibujaVista(p, v, c);
        }
        // Las imágenes se tramán; lo demás (textos, códigos) se corta a la mitad del gris
        const QImage bn = v.tipo == TipoVista::Imagen
                              ? img.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither)
                              : img.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
        // Each row is padded to whole bytes; for example, a width of 100 dots gives 13 bytes,
        // which is 26 hex digits.
        const int porRenglon = (w + 7) / 8;
        static const char hex[] = "0123456789ABCDEF";
        QByteArray datos;
        QByteArray anterior;
        bool tinta = false;
        for (int y = 0; y < h; ++y) {
            QByteArray renglon(porRenglon * 2, '0');
            for (int b = 0; b < porRenglon; ++b) {
                int byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = b * 8 + bit;
                    // Bits are packed most significant first, and 1 means black, which is how ^GF
                    // expects them.
                    if (x < w && qGray(bn.pixel(x, y)) < 128)
                        byte |= 0x80 >> bit;
                }
                tinta = tinta || byte;
                renglon[2 * b] = hex[byte >> 4];
                renglon[2 * b + 1] = hex[byte & 15];
            }
            // A row identical to the previous one is written as ':'; the first row is always
            // written out in full.
            datos += y > 0 && renglon == anterior ? QByteArray(":") : ComprimeRenglon(renglon);
            anterior = renglon;
        }
        // A bitmap without any black dot is omitted completely.
        if (!tinta)
            return;
        // The uncompressed byte count goes in both size parameters of ^GFA; for example, 13 bytes
        // by 50 rows gives 650.
        const qint64 total = qint64(porRenglon) * h;
        m_cuerpo += QStringLiteral("^FO%1,%2^GFA,%3,%3,%4,").arg(x0 + m_corrX).arg(y0 + m_corrY).arg(total).arg(porRenglon).toLatin1();
        m_cuerpo += datos;
        m_cuerpo += "^FS\n";
    }

    Evaluador &m_ev;
    OpcionesZpl m_op;
    double m_k; // puntos por unidad de la forma
    Dibujante m_dibujante;
    const Guion *m_guion;
    QHash<QString, QVariant> m_estado; // lo que asigna el guion (no se usa en ZPL)
    qint64 m_corrX = 0, m_corrY = 0;
    QByteArray m_cuerpo;
};

// La salida ZPL no ejecuta el guion de la forma
bool TieneManejadores(const Plantilla &forma)
{
    // The check looks at the bands of every page and the views inside them; a non-empty value for
    // any of these events counts as a handler.
    static const char *eventos[] = {"OnBeforePrint", "OnAfterData", "OnAfterPrint"};
    for (const Pagina &p : forma.paginas)
        for (const Banda &b : p.bandas) {
            for (const char *e : eventos)
                if (!Extra(b, QLatin1String(e)).isEmpty())
                    return true;
            for (const Vista &v : b.vistas)
                for (const char *e : eventos)
                    if (!Extra(v, QLatin1String(e)).isEmpty())
                        return true;
        }
    return false;
}

} // namespace

SalidaZpl::SalidaZpl(Informe &informe, const OpcionesZpl &opciones) : m_informe(informe), m_op(opciones) {}

QByteArray SalidaZpl::genera()
{
    // Clears the results of any previous run, so each call reports only its own error, warnings
    // and label count.
    m_error.clear();
    m_avisos.clear();
    m_etiquetas = 0;
    if (!resolucionValida(m_op.ppp)) {
        m_error = QStringLiteral("La resolución de la impresora debe ser 203 o 300 ppp (no %1).").arg(m_op.ppp);
        return {};
    }
    // Counting the pages first gives the total needed for page-number expressions and shows
    // composition errors before any output is built.
    const ResumenComposicion &c = m_informe.cuenta();
    if (!c.error.isEmpty()) {
        m_error = c.error;
        return {};
    }
    if (TieneManejadores(m_informe.forma()))
        m_avisos << (m_informe.guion().usaSiguiente()
                         ? QStringLiteral("La forma tiene un guion; en la salida ZPL sólo se sigue su Next (el registro "
                                          "que muestra cada objeto), lo demás no se ejecuta.")
                         : QStringLiteral("La forma tiene un guion; en la salida ZPL no se ejecuta."));
    // One generator builds every label, so the script state kept in m_estado carries over from
    // page to page.
    Generador g(m_informe.evaluador(), m_op, &m_avisos, &m_informe.guion());
    const int copias = std::max(1, m_op.copias);
    QByteArray salida;
    QByteArray anterior;
    int repetidas = 0;
    // Writes the pending label once: its body, a ^PQ quantity when the repeats times copies exceed
    // 1, and ^XZ. For example, 3 identical labels with 2 copies give ^PQ6.
    auto cierra = [&] {
        if (anterior.isEmpty())
            return;
        salida += anterior;
        if (repetidas * copias > 1)
            salida += "^PQ" + QByteArray::number(repetidas * copias) + '\n';
        salida += "^XZ\n";
    };
    const int total = c.paginas;
    m_informe.recorre([&](const PaginaCompuesta &p) {
        const QByteArray e = g.etiqueta(p, total);
        // Empty pages produce no label and do not break a run of identical labels.
        if (e.isEmpty())
            return true;
        // Counts every printed label, including those merged into a ^PQ quantity.
        ++m_etiquetas;
        // Etiquetas seguidas idénticas: una sola con su cantidad
        if (e == anterior) {
            ++repetidas;
            return true;
        }
        cierra();
        anterior = e;
        repetidas = 1;
        return true;
    });
    // Flushes the last pending label, which no later page was left to close.
    cierra();
    // Adds the report's warnings after the generator's own, skipping any already listed.
    for (const QString &a : m_informe.avisos())
        if (!m_avisos.contains(a))
            m_avisos << a;
    return salida;
}

bool SalidaZpl::escribe(const QString &ruta)
{
    const QByteArray zpl = genera();
    // When generation fails the file is not touched. When it succeeds with no labels, an empty
    // file is written.
    if (!m_error.isEmpty())
        return false;
    // QSaveFile replaces the target only on a successful commit, so a failed write keeps any
    // previous file unchanged.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(zpl) != zpl.size() || !f.commit()) {
        m_error = QStringLiteral("No se pudo escribir el archivo %1.").arg(ruta);
        return false;
    }
    return true;
}

ResultadoEnvio EnviaCrudo(const QString &cola, const QByteArray &datos, const QString &titulo)
{
    ResultadoEnvio r;
    if (cola.trimmed().isEmpty()) {
        r.mensaje = QStringLiteral("No se eligió la impresora.");
        return r;
    }
    // The raw option makes lp pass the ZPL to the printer unchanged; the optional title is the job
    // name.
    QStringList args{QStringLiteral("-d"), cola, QStringLiteral("-o"), QStringLiteral("raw")};
    if (!titulo.isEmpty())
        args << QStringLiteral("-t") << titulo;
    QProcess p;
    p.start(QStringLiteral("lp"), args);
    if (!p.waitForStarted(10000)) {
        r.mensaje = QStringLiteral("No se pudo ejecutar lp para enviar el trabajo a la impresora \"%1\" (%2).")
                        .arg(cola, p.errorString());
        return r;
    }
    p.write(datos);
    // Closing stdin tells lp that the data has ended; without it, lp would wait and the 60-second
    // timeout would expire.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        // A queue that does not finish in time is killed and given 5 seconds to exit before the
        // failure is reported.
        p.kill();
        p.waitForFinished(5000);
        r.mensaje = QStringLiteral("La cola de la impresora \"%1\" no respondió; el trabajo no se envió.").arg(cola);
        return r;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString detalle = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        r.mensaje = QStringLiteral("La impresora \"%1\" no aceptó el trabajo.").arg(cola);
        // lp's error output, if any, is appended on a new line after a carriage return.
        if (!detalle.isEmpty())
            r.mensaje += QStringLiteral("\r") + detalle;
        return r;
    }
    r.ok = true;
    return r;
}

namespace {
QString SeccionImpresora(const QString &impresora)
{
    // Each printer has its own INI section, named "Impresora " followed by the printer name.
    return QStringLiteral("Impresora ") + impresora;
}
} // namespace

AjusteLenguaje LeeAjusteLenguaje(const QString &rutaIni, const QString &impresora)
{
    AjusteLenguaje a;
    // Without a printer name the defaults are returned without opening the file.
    if (impresora.isEmpty())
        return a;
    const ArchivoIni ini(rutaIni);
    const QString seccion = SeccionImpresora(impresora);
    // Only the value "ZPL", ignoring case and surrounding spaces, selects ZPL; anything else,
    // including a missing key, means image output.
    a.zpl = ini.leeTexto(seccion, QStringLiteral("Lenguaje")).trimmed().compare(QLatin1String("ZPL"), Qt::CaseInsensitive) == 0;
    const int ppp = ini.leeEntero(seccion, QStringLiteral("Resolucion"), 203);
    // Resolutions that SalidaZpl rejects are replaced by 203, so the returned value always passes
    // resolucionValida.
    a.ppp = SalidaZpl::resolucionValida(ppp) ? ppp : 203;
    return a;
}

bool GuardaAjusteLenguaje(const QString &rutaIni, const QString &impresora, const AjusteLenguaje &a)
{
    if (impresora.isEmpty())
        return false;
    ArchivoIni ini(rutaIni);
    const QString seccion = SeccionImpresora(impresora);
    // The result is true only when both keys are written; if the language write fails, the
    // resolution is not attempted.
    return ini.escribeTexto(seccion, QStringLiteral("Lenguaje"), a.zpl ? QStringLiteral("ZPL") : QStringLiteral("Imagen")) &&
           ini.escribeEntero(seccion, QStringLiteral("Resolucion"), SalidaZpl::resolucionValida(a.ppp) ? a.ppp : 203);
}
