/*
 * Draws composed pages with QPainter. dibujaPagina scales the painter so one unit is 1/96 inch,
 * then walks each placed band, runs the band's script before and after it, and draws each view;
 * the page's own views come last. Each view is sent by type to the memo, code, image, figure or
 * line routines. Fonts, fixed view settings and images are cached by the view's address, and
 * laid-out text by a content key. While a script-changed copy is drawn, m_sinCache is set so those
 * address caches are skipped, and a shared member slot is used instead.
 */
#include "report/Dibujante.h"

#include "report/CodigoBarras.h"
#include "report/Guion.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <vector>

// Each distinct text is stored only once in m_avisados. m_avisos may be null; the text is then
// only remembered, so it still won't repeat.
void Dibujante::aviso(const QString &t)
{
    if (m_avisados.contains(t))
        return;
    m_avisados.insert(t);
    if (m_avisos)
        m_avisos->append(t);
}

// Compares the trimmed name without regard to case, and the first table row that matches wins. An
// unknown name comes back trimmed with negrita false. For example, " arial black " gives
// "Liberation Sans" with negrita true.
QString Dibujante::fuenteCompatible(const QString &nombre, bool *negrita)
{
    // Fuentes de Windows de las formas y sus equivalentes de métricas iguales en Debian
    // (fonts-liberation2, fonts-crosextra-carlito, fonts-wine, fonts-dejavu)
    static const struct
    {
        const char *windows;
        const char *debian;
        bool negrita;
    } tabla[] = {
        {"Arial", "Liberation Sans", false},
        {"Arial Black", "Liberation Sans", true},
        {"Helvetica", "Liberation Sans", false},
        {"MS Sans Serif", "Liberation Sans", false},
        {"Microsoft Sans Serif", "Liberation Sans", false},
        {"Arial Narrow", "Liberation Sans Narrow", false},
        {"Times New Roman", "Liberation Serif", false},
        {"Times", "Liberation Serif", false},
        {"Courier New", "Liberation Mono", false},
        {"Courier", "Liberation Mono", false},
        {"Calibri", "Carlito", false},
        {"Tahoma", "Tahoma", false},
        {"Verdana", "DejaVu Sans", false},
    };
    const QString t = nombre.trimmed();
    for (const auto &x : tabla)
        if (t.compare(QLatin1String(x.windows), Qt::CaseInsensitive) == 0) {
            if (negrita)
                *negrita = x.negrita;
            return QString::fromLatin1(x.debian);
        }
    if (negrita)
        *negrita = false;
    return t;
}

// Runs at most once per process, and only once a QGuiApplication exists. A call made before that
// returns without setting 'hecho', so a later call tries again.
void Dibujante::registraFuentes()
{
    // fonts-wine deja su Tahoma fuera de las carpetas de fontconfig: se registra para el programa
    static bool hecho = false;
    if (hecho || !QGuiApplication::instance())
        return;
    hecho = true;
    for (const char *archivo : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QLatin1String(archivo)))
            QFontDatabase::addApplicationFont(QLatin1String(archivo));
}

// The pixel size is the absolute value of alto, at least 1, so -13 gives 13. Style bits: 1 bold, 2
// italic, 4 underline, 8 strike-out, so estilo 5 is bold and underlined. A mapped heavy face also
// forces the Black weight. Hinting is off so glyph metrics follow the painter's scale.
QFont Dibujante::fuenteQt(const FuenteVista &f)
{
    registraFuentes();
    bool negra = false;
    QFont q(fuenteCompatible(f.nombre, &negra));
    // Font.Height de las formas: alto del carácter en unidades de 1/96 de pulgada
    q.setPixelSize(std::max(1, std::abs(f.alto)));
    q.setBold((f.estilo & 1) || negra);
    if (negra)
        q.setWeight(QFont::Black);
    q.setItalic(f.estilo & 2);
    q.setUnderline(f.estilo & 4);
    q.setStrikeOut(f.estilo & 8);
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

namespace {

// Any unknown style name falls back to a solid line.
Qt::PenStyle EstiloPluma(const QString &e)
{
    if (e == QLatin1String("fsDash")) return Qt::DashLine;
    if (e == QLatin1String("fsDot")) return Qt::DotLine;
    if (e == QLatin1String("fsDashDot")) return Qt::DashDotLine;
    if (e == QLatin1String("fsDashDotDot")) return Qt::DashDotDotLine;
    return Qt::SolidLine;
}

// An invalid colour gives no pen, so lines, borders and figure outlines are not stroked. Width is
// at least 0.1, and flat caps make a line end exactly at its end points.
QPen Pluma(const Marco &m)
{
    QColor c = AColorQt(m.color);
    if (!c.isValid())
        return QPen(Qt::NoPen);
    QPen pen(c, std::max(0.1, m.ancho), EstiloPluma(m.estilo));
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Gira el pintor para dibujar dentro de 'r' con la rotación dada; devuelve el rectángulo girado
QRectF Gira(QPainter &p, const QRectF &r, int rotacion)
{
    // Example for 90: r at (10,20) sized 100x30 moves the origin to (10,50), turns -90 so text
    // runs upward, and returns (0,0,30,100) with width and height swapped. Any angle other than
    // 90, 180 or 270 leaves the painter alone and returns r.
    switch (rotacion) {
    case 90:
        p.translate(r.left(), r.bottom());
        p.rotate(-90);
        return QRectF(0, 0, r.height(), r.width());
    case 180:
        p.translate(r.right(), r.bottom());
        p.rotate(180);
        return QRectF(0, 0, r.width(), r.height());
    case 270:
        p.translate(r.right(), r.top());
        p.rotate(90);
        return QRectF(0, 0, r.height(), r.width());
    default:
        return r;
    }
}

// Returns the first extra whose name matches without regard to case, or an empty string if none
// does.
template <typename T>
QString Extra(const T &v, const QString &nombre)
{
    for (const auto &e : v.extras)
        if (e.first.compare(nombre, Qt::CaseInsensitive) == 0)
            return e.second;
    return {};
}

// Accepts a decimal comma, so "1,5" gives 1.5. *ok is false when the text is empty or doesn't
// parse. A non-finite result also returns 0.
double NumeroExtra(const Vista &v, const QString &nombre, bool *ok)
{
    const QString t = Extra(v, nombre).trimmed();
    *ok = false;
    if (t.isEmpty())
        return 0;
    QString u = t;
    u.replace(QLatin1Char(','), QLatin1Char('.'));
    const double n = u.toDouble(ok);
    return *ok && std::isfinite(n) ? n : 0;
}

} // namespace

namespace {

// Texto ya acomodado en renglones: un texto que se repite (fijo, la fecha, copias de un artículo)
// no se vuelve a acomodar
struct TextoAcomodado
{
    // One QTextLayout per paragraph. alto is the total height of all placed lines.
    std::vector<std::unique_ptr<QTextLayout>> capas;
    double alto = 0;
};

// Holds every input that changes the layout. The dpi values are included because QTextLayout
// measures against the paint device.
struct ClaveTexto
{
    QString texto;
    QFont fuente;
    double ancho;
    int alineacion;
    bool ajusta;
    double interlineado;
    int dpiX, dpiY;
    // The cheap scalar fields are compared before the string and the font.
    bool operator==(const ClaveTexto &o) const
    {
        return ancho == o.ancho && alineacion == o.alineacion && ajusta == o.ajusta && interlineado == o.interlineado &&
               dpiX == o.dpiX && dpiY == o.dpiY && texto == o.texto && fuente == o.fuente;
    }
};

// Must hash the same fields that operator== compares, or equal keys would land in different
// buckets.
size_t qHash(const ClaveTexto &c, size_t semilla = 0)
{
    return qHashMulti(semilla, c.texto, c.fuente, c.ancho, c.alineacion, c.ajusta, c.interlineado, c.dpiX, c.dpiY);
}

// Splits on '\n' and gives each paragraph its own layout. Lines are stacked from y=0 with
// interlineado between consecutive lines, also across paragraphs, but not before the first line.
// Example: two one-line paragraphs of height 15 with spacing 2 sit at y=0 and y=17, for alto 32.
// Without ajusta only the first line of each paragraph is created, so the rest of the paragraph is
// not shown.
TextoAcomodado Acomoda(QPaintDevice *dispositivo, const QString &texto, const QFont &fuente, const QTextOption &op,
                       double ancho, bool ajusta, double interlineado)
{
    TextoAcomodado r;
    double y = 0;
    bool primera = true;
    for (const QString &parrafo : texto.split(QLatin1Char('\n'))) {
        auto capa = std::make_unique<QTextLayout>(parrafo, fuente, dispositivo);
        capa->setTextOption(op);
        capa->setCacheEnabled(true);
        capa->beginLayout();
        for (QTextLine l = capa->createLine(); l.isValid(); l = capa->createLine()) {
            if (!primera)
                y += interlineado;
            primera = false;
            l.setLineWidth(ancho);
            l.setPosition(QPointF(0, y));
            y += l.height();
            if (!ajusta)
                break;
        }
        capa->endLayout();
        r.capas.push_back(std::move(capa));
    }
    r.alto = y;
    return r;
}

} // namespace

// Values are shared_ptr, so a layout already handed to a caller stays alive even if the map is
// cleared.
struct TextosAcomodados
{
    QHash<ClaveTexto, std::shared_ptr<TextoAcomodado>> textos;
};

// Defined here, where TextosAcomodados is a complete type, so the unique_ptr in the header can
// delete it.
void BorraTextosAcomodados::operator()(TextosAcomodados *t) const { delete t; }

// Maps the horizontal alignment, lays out the text or reuses a cached layout, then places it
// vertically from the total height. With a null cache the text is laid out on every call.
void DibujaTextoEnCaja(QPainter &p, const QRectF &caja, const QString &texto, const QFont &fuente, AlineaH ah, AlineaV av,
                       bool ajusta, double interlineado, TextosAcomodados *cache)
{
    Qt::Alignment a = Qt::AlignLeft;
    switch (ah) {
    case AlineaH::Izquierda: a = Qt::AlignLeft; break;
    case AlineaH::Derecha: a = Qt::AlignRight; break;
    case AlineaH::Centro: a = Qt::AlignHCenter; break;
    case AlineaH::Justificado: a = Qt::AlignJustify; break;
    }
    QTextOption op(a);
    // Como el motor antiguo: parte en palabras y, si una palabra no cabe, dentro de ella
    op.setWrapMode(ajusta ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // A negative box width is treated as 0.
    const double ancho = std::max(0.0, caja.width());
    QPaintDevice *d = p.device();
    std::shared_ptr<TextoAcomodado> t;
    if (!cache) {
        t = std::make_shared<TextoAcomodado>(Acomoda(d, texto, fuente, op, ancho, ajusta, interlineado));
    } else {
        auto &acomodados = cache->textos;
        // Without a device both dpi values in the key are 0.
        ClaveTexto clave{texto, fuente, ancho, int(a), ajusta, interlineado, d ? d->logicalDpiX() : 0, d ? d->logicalDpiY() : 0};
        auto it = acomodados.constFind(clave);
        if (it == acomodados.cend()) {
            // Acotado: textos distintos en cada etiqueta no lo hacen crecer sin fin
            if (acomodados.size() >= 512)
                acomodados.clear();
            it = acomodados.insert(std::move(clave),
                                   std::make_shared<TextoAcomodado>(Acomoda(d, texto, fuente, op, ancho, ajusta, interlineado)));
        }
        t = *it;
    }
    // Example: a box with top 0 and height 50 holding text of height 30 starts at 10 when centred
    // and at 20 when aligned to the bottom. Text taller than the box starts above its top in those
    // two modes.
    double arriba = caja.top();
    if (av == AlineaV::Abajo)
        arriba = caja.bottom() - t->alto;
    else if (av == AlineaV::Centro)
        arriba = caja.top() + (caja.height() - t->alto) / 2;
    for (const auto &capa : t->capas)
        capa->draw(&p, QPointF(caja.left(), arriba));
}

// The text-layout cache is owned through m_textos for the life of the Dibujante.
Dibujante::Dibujante(Evaluador &evaluador, QStringList *avisos)
    : m_ev(evaluador), m_avisos(avisos), m_textos(new TextosAcomodados)
{
}

Dibujante::~Dibujante() = default;

// Clears m_estado, so property changes left by an earlier script do not carry over.
void Dibujante::ponGuion(const Guion *g)
{
    // Un guion sin manejadores no cambia nada: no se buscan eventos en cada banda y vista
    m_guion = g && !g->vacio() ? g : nullptr;
    m_estado.clear();
}

// Cached by the view's address. Clipped is on unless it is exactly "False" in any case.
// LineSpacing outside 0..1000, or unreadable, becomes 2. With m_sinCache set, the result goes to
// the single m_fijaCopia, which the next such call overwrites.
const Dibujante::Fija &Dibujante::fija(const Vista &v)
{
    auto it = m_fijas.constFind(&v);
    if (it != m_fijas.cend())
        return *it;
    Fija f;
    // El texto queda dentro de su objeto (Clipped, por omisión sí); los márgenes sólo lo colocan
    f.recorta = Extra(v, QStringLiteral("Clipped")).compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
    bool ok = false;
    f.interlineado = NumeroExtra(v, QStringLiteral("LineSpacing"), &ok);
    if (!ok || f.interlineado < 0 || f.interlineado > 1000)
        f.interlineado = 2;
    f.simbologiaFuente = SimbologiaDeFuente(v.fuente.nombre);
    f.codigo = opcionesCodigo(v);
    // Una copia cambiada por el guion no se guarda: su dirección no es la de la vista
    if (m_sinCache) {
        m_fijaCopia = f;
        return m_fijaCopia;
    }
    return *m_fijas.insert(&v, f);
}

// The scale makes 1/96-inch units match the device; a 300 dpi printer gives 3.125. Each band is
// translated to its origin, and its record fields are loaded into the context before its views are
// drawn.
void Dibujante::dibujaPagina(QPainter &p, const PaginaCompuesta &pagina, int totalPaginas)
{
    p.save();
    const QPaintDevice *d = p.device();
    const double ex = d ? d->logicalDpiX() / 96.0 : 1.0;
    const double ey = d ? d->logicalDpiY() / 96.0 : 1.0;
    p.scale(ex, ey);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    ContextoEvaluacion c;
    c.pagina = pagina.numero;
    c.totalPaginas = totalPaginas;
    for (const BandaColocada &b : pagina.bandas) {
        p.save();
        // Sin recorte en el borde de la banda: los objetos pueden salir de ella, como en el motor antiguo
        p.translate(b.x.unidades(), b.y.unidades());
        c.fila = b.fila;
        c.linea = b.linea;
        // El Next del guion avanza el registro hasta donde lo dejó la composición
        c.topeFila = std::max(b.fila, b.hastaFila);
        c.filasDatos = b.filasDatos;
        // The band's script may change c, and the views below then see those changes.
        if (m_guion)
            m_guion->antes(b.banda->extras, m_ev, c, m_estado);
        for (const Vista &v : b.banda->vistas)
            dibujaVistaCon(p, v, c);
        if (m_guion)
            m_guion->despues(b.banda->extras, m_ev, c, m_estado);
        p.restore();
    }
    // Objetos sobre la página, desde la esquina de los márgenes
    if (pagina.pagina && !pagina.pagina->vistas.isEmpty()) {
        p.save();
        p.translate(pagina.pagina->margenIzquierdo.unidades(), pagina.pagina->margenSuperior.unidades());
        // Page views belong to no record, so the record fields are reset.
        c.fila = c.topeFila = c.filasDatos = -1;
        c.linea = 0;
        for (const Vista &v : pagina.pagina->vistas)
            dibujaVistaCon(p, v, c);
        p.restore();
    }
    p.restore();
}

// Works on a copy because scripts may change the context.
void Dibujante::dibujaVista(QPainter &p, const Vista &v, const ContextoEvaluacion &c)
{
    ContextoEvaluacion copia = c;
    dibujaVistaCon(p, v, copia);
}

void Dibujante::dibujaVistaCon(QPainter &p, const Vista &v, ContextoEvaluacion &c)
{
    // The script path is used only when a script is set, no changed copy is being drawn already,
    // and the view type is known.
    if (m_guion && !m_sinCache && v.tipo != TipoVista::Desconocida) {
        m_guion->antes(v.extras, m_ev, c, m_estado);
        dibujaConGuion(p, v, c);
        m_guion->despues(v.extras, m_ev, c, m_estado);
        return;
    }
    dibujaSinGuion(p, v, c);
}

// La vista con lo que le cambió el guion (una copia cambiada) o tal cual
void Dibujante::dibujaConGuion(QPainter &p, const Vista &v, const ContextoEvaluacion &c)
{
    // Propiedades que el guion cambió a esta vista: se dibuja una copia cambiada
    const QString prefijo = v.nombre.toLower() + QLatin1Char('.');
    // Script state keys are "viewname.property" in lower case. This only checks whether any key
    // belongs to this view.
    bool cambiada = false;
    for (auto it = m_estado.cbegin(); it != m_estado.cend() && !cambiada; ++it)
        cambiada = it.key().startsWith(prefijo);
    if (cambiada) {
        // Applies the changed properties to a copy. The font size is clamped to 1..500 and the
        // height to -2000..2000.
        Vista copia = v;
        QString texto;
        bool conTexto = false;
        for (auto it = m_estado.cbegin(); it != m_estado.cend(); ++it) {
            if (!it.key().startsWith(prefijo))
                continue;
            const QString prop = it.key().mid(prefijo.size());
            const QVariant &x = it.value();
            if (prop == QLatin1String("text")) {
                texto = TextoDe(x);
                conTexto = true;
            } else if (prop == QLatin1String("visible")) {
                copia.visible = LogicoDe(x);
            } else if (prop == QLatin1String("font.color")) {
                copia.fuente.color = ColorForma(qint64(NumeroDe(x)));
            } else if (prop == QLatin1String("font.size")) {
                copia.fuente.ponPuntos(std::clamp(NumeroDe(x), 1.0, 500.0));
            } else if (prop == QLatin1String("font.height")) {
                copia.fuente.alto = int(std::clamp(NumeroDe(x), -2000.0, 2000.0));
            } else if (prop == QLatin1String("font.name")) {
                copia.fuente.nombre = TextoDe(x);
            } else if (prop == QLatin1String("color")) {
                copia.relleno = ColorForma(qint64(NumeroDe(x)));
            } else if (prop == QLatin1String("archivo")) {
                texto = TextoDe(x);
            }
        }
        // A copy hidden by the script is not drawn, even if the original is visible.
        if (!copia.visible)
            return;
        // Views other than memos draw the original view. Only the script's visibility, through
        // m_mostrar, and for images the loaded file, take effect.
        if (v.tipo != TipoVista::Memo) {
            // Códigos y figuras: sólo cuenta si se ven; imágenes, también el archivo cargado
            m_sinCache = true;
            // Points at the local 'texto', so it is valid only until this call resets it.
            m_archivoGuion = v.tipo == TipoVista::Imagen && m_estado.contains(prefijo + QLatin1String("archivo")) ? &texto : nullptr;
            // Se dibuja la vista original (lo calculado se guarda por su dirección); el guion pudo mostrarla
            m_mostrar = true;
            dibujaSinGuion(p, v, c);
            m_mostrar = false;
            m_archivoGuion = nullptr;
            m_sinCache = false;
            return;
        }
        // Without script text, the memo's expression is rebuilt: a field becomes
        // [dataset."field"], with frxDBDataset when no dataset is named, and otherwise the design
        // text is used.
        if (!conTexto) {
            texto = v.campo.isEmpty() ? v.texto
                                      : QStringLiteral("[%1.\"%2\"]").arg(v.conjunto.isEmpty() ? QStringLiteral("frxDBDataset") : v.conjunto, v.campo);
            conTexto = true;
        }
        // The copy lives on the stack, so fija and the font cache must not store anything under
        // its address.
        m_sinCache = true;
        m_textoGuion = conTexto ? &texto : nullptr;
        dibujaSinGuion(p, copia, c);
        m_textoGuion = nullptr;
        m_sinCache = false;
        return;
    }
    dibujaSinGuion(p, v, c);
}

void Dibujante::dibujaSinGuion(QPainter &p, const Vista &v, const ContextoEvaluacion &c)
{
    // m_mostrar lets a view that the script showed be drawn even though its design is hidden. The
    // rectangle is in 1/96-inch units relative to the band.
    if ((!v.visible && !m_mostrar) || v.tipo == TipoVista::Desconocida)
        return;
    const QRectF r(v.izquierda.unidades(), v.arriba.unidades(), v.ancho.unidades(), v.alto.unidades());
    switch (v.tipo) {
    case TipoVista::Memo: dibujaMemo(p, v, r, c); break;
    case TipoVista::CodigoBarras:
    case TipoVista::Codigo2D: dibujaCodigo(p, v, r, c); break;
    case TipoVista::Imagen: dibujaImagen(p, v, r, c); break;
    case TipoVista::Figura: dibujaFigura(p, v, r); break;
    case TipoVista::Linea: {
        p.save();
        p.setPen(Pluma(v.marco));
        // A zero width or height gives a horizontal or vertical line from the top-left corner.
        if (v.diagonal || (!v.ancho.esCero() && !v.alto.esCero()))
            p.drawLine(r.topLeft(), r.bottomRight());
        else
            p.drawLine(r.topLeft(), QPointF(r.left() + r.width(), r.top() + r.height()));
        p.restore();
        break;
    }
    case TipoVista::Desconocida: break;
    }
}

void Dibujante::dibujaMarco(QPainter &p, const Vista &v, const QRectF &r)
{
    // lados is a set of bit flags, and each flagged side is drawn on its own, so partial borders
    // are possible.
    if (v.marco.lados == 0)
        return;
    p.save();
    p.setPen(Pluma(v.marco));
    if (v.marco.lados & MarcoIzquierdo) p.drawLine(r.topLeft(), r.bottomLeft());
    if (v.marco.lados & MarcoDerecho) p.drawLine(r.topRight(), r.bottomRight());
    if (v.marco.lados & MarcoArriba) p.drawLine(r.topLeft(), r.topRight());
    if (v.marco.lados & MarcoAbajo) p.drawLine(r.bottomLeft(), r.bottomRight());
    p.restore();
}

// Fills, evaluates the text (script text goes through textoLibre), and draws it. Empty text leaves
// only the fill and the border.
void Dibujante::dibujaMemo(QPainter &p, const Vista &v, const QRectF &r, const ContextoEvaluacion &c)
{
    const QColor relleno = AColorQt(v.relleno);
    if (relleno.isValid())
        p.fillRect(r, relleno);
    QString texto = m_textoGuion ? m_ev.textoLibre(*m_textoGuion, v, c) : m_ev.textoMemo(v, c);
    if (!texto.isEmpty()) {
        const Fija &fj = fija(v);
        // Texto en una fuente de código de barras: se dibuja como el código de esa simbología
        if (!fj.simbologiaFuente.isEmpty()) {
            dibujaCodigoDeFuente(p, v, r, fj.simbologiaFuente, texto);
            dibujaMarco(p, v, r);
            return;
        }
        // The font is built on the fly only when drawing a copy, whose address must not enter
        // m_fuentes.
        const QFont fuenteCopia = m_sinCache ? fuenteQt(v.fuente) : QFont();
        auto f = m_fuentes.find(&v);
        if (!m_sinCache && f == m_fuentes.end())
            f = m_fuentes.insert(&v, fuenteQt(v.fuente));
        const QFont &fuente = m_sinCache ? fuenteCopia : *f;
        p.save();
        // IntersectClip keeps any clip that is already set.
        if (fj.recorta)
            p.setClipRect(r, Qt::IntersectClip);
        QColor color = AColorQt(v.fuente.color);
        p.setPen(color.isValid() ? color : QColor(Qt::black));
        // Rotation comes first, so the margins apply inside the turned box.
        QRectF caja = Gira(p, r, v.rotacion);
        caja.adjust(v.margenX, v.margenY, -v.margenX, -v.margenY);
        const double interlineado = fj.interlineado;
        // Acomoda splits only on '\n'. Replacing "\r\n" before a lone '\r' keeps a CRLF from
        // becoming two breaks.
        texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        DibujaTextoEnCaja(p, caja, texto, fuente, v.alineaH, v.alineaV, v.ajustaLineas, interlineado, m_textos.get());
        p.restore();
    }
    dibujaMarco(p, v, r);
}

OpcionesCodigo Dibujante::opcionesCodigo(const Vista &v)
{
    OpcionesCodigo op;
    op.muestraTexto = v.muestraTexto;
    op.verificador = v.calculaVerificador;
    op.zoom = v.zoom;
    op.alinea = v.alineaH;
    // The HAlign extra overrides the view's alignment only for haRight and haCenter.
    const QString alinea = Extra(v, QStringLiteral("HAlign"));
    if (alinea == QLatin1String("haRight"))
        op.alinea = AlineaH::Derecha;
    else if (alinea == QLatin1String("haCenter"))
        op.alinea = AlineaH::Centro;
    // Names are tried in order, and the last one with a nonzero level wins. The same holds for the
    // quiet zone below, which is limited to 0..100 and truncated to an int.
    for (const char *n : {"BarProperties.ErrorLevels", "BarProperties.ErrorLevel", "ErrorLevels", "ErrorLevel"})
        if (const int nivel = NivelQr(Extra(v, QLatin1String(n))))
            op.nivelQr = nivel;
    for (const char *n : {"BarProperties.QuietZone", "QuietZone"}) {
        bool ok = false;
        const double z = NumeroExtra(v, QLatin1String(n), &ok);
        if (ok && z >= 0 && z <= 100)
            op.zonaQuieta = int(z);
    }
    return op;
}

// Whitespace-only data draws only the fill and the border.
void Dibujante::dibujaCodigo(QPainter &p, const Vista &v, const QRectF &r, const ContextoEvaluacion &c)
{
    const QColor relleno = AColorQt(v.relleno);
    if (relleno.isValid())
        p.fillRect(r, relleno);
    const QString datos = m_ev.datoVista(v, c).toString();
    if (!datos.trimmed().isEmpty()) {
        p.save();
        const QRectF caja = Gira(p, r, v.rotacion);
        // A 2D code whose type Zint doesn't know is drawn as QR.
        const QString tipo = v.tipo == TipoVista::Codigo2D && SimbologiaZint(v.tipoBarras) < 0 ? QStringLiteral("bcCodeQR")
                                                                                              : v.tipoBarras;
        const OpcionesCodigo op = fija(v).codigo;
        QString error;
        auto f = m_fuentes.find(&v);
        if (f == m_fuentes.end())
            f = m_fuentes.insert(&v, fuenteQt(v.fuente));
        // On failure, a warning is recorded once per distinct message and the box is marked
        // instead.
        if (!DibujaCodigo(p, tipo, datos, op, caja, *f, &error)) {
            aviso(QStringLiteral("Código de barras %1 (\"%2\"): %3; la etiqueta va marcada.").arg(v.nombre, datos, error));
            MarcaCodigoInvalido(p, caja, datos, *f);
        }
        p.restore();
    }
    dibujaMarco(p, v, r);
}

// The zoom is |alto|/16, with a floor of 0.25, so a height of 32 gives zoom 2. Whitespace runs are
// collapsed, and no human-readable text is drawn.
void Dibujante::dibujaCodigoDeFuente(QPainter &p, const Vista &v, const QRectF &r, const QString &simbologia,
                                     const QString &texto)
{
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    QRectF caja = Gira(p, r, v.rotacion);
    caja.adjust(v.margenX, v.margenY, -v.margenX, -v.margenY);
    // En las fuentes de Code 39 cada carácter (16 módulos) mide cerca de un alto de letra
    OpcionesCodigo op;
    op.muestraTexto = false;
    op.zoom = std::max(0.25, std::abs(v.fuente.alto) / 16.0);
    op.alinea = v.alineaH;
    QString error;
    const QString datos = texto.simplified();
    if (!DibujaCodigo(p, simbologia, datos, op, caja, QFont(), &error)) {
        aviso(QStringLiteral("Código de barras %1 (\"%2\"): %3; la etiqueta va marcada.").arg(v.nombre, datos, error));
        MarcaCodigoInvalido(p, caja, datos, QFont());
    }
    p.restore();
}

// Image sources in order: a file loaded by the script, the field (raw bytes or a path), and data
// embedded in the design.
void Dibujante::dibujaImagen(QPainter &p, const Vista &v, const QRectF &r, const ContextoEvaluacion &c)
{
    const QColor relleno = AColorQt(v.relleno);
    if (relleno.isValid())
        p.fillRect(r, relleno);
    QImage img;
    if (m_archivoGuion) {
        // Imagen que el guion cargó de un archivo
        auto it = m_imagenesDatos.find(*m_archivoGuion);
        if (it == m_imagenesDatos.end()) {
            QImage i = m_archivoGuion->isEmpty() ? QImage() : QImage(*m_archivoGuion);
            if (i.isNull())
                aviso(QStringLiteral("La imagen %1 que carga el guion en %2 no se puede leer.").arg(*m_archivoGuion, v.nombre));
            // Unreadable results are cached too (as null images), so a bad path is not read again.
            it = m_imagenesDatos.insert(*m_archivoGuion, i);
        }
        img = *it;
    } else if (!v.campo.isEmpty()) {
        const QVariant d = m_ev.datoVista(v, c);
        // Bytes from a field are decoded on every draw, not cached.
        if (d.typeId() == QMetaType::QByteArray) {
            img = QImage::fromData(d.toByteArray());
        } else {
            const QString ruta = d.toString();
            auto it = m_imagenesDatos.find(ruta);
            if (it == m_imagenesDatos.end())
                it = m_imagenesDatos.insert(ruta, ruta.isEmpty() ? QImage() : QImage(ruta));
            img = *it;
        }
    } else {
        auto it = m_imagenes.find(&v);
        if (it == m_imagenes.end()) {
            QImage i = QImage::fromData(v.bytesImagen());
            if (i.isNull() && !v.datosImagen.isEmpty())
                aviso(QStringLiteral("La imagen de %1 no se puede leer.").arg(v.nombre));
            it = m_imagenes.insert(&v, i);
        }
        img = *it;
    }
    if (!img.isNull()) {
        QRectF destino = r;
        // Not stretched: natural size from the image's dpi. A 300x150 image at 300 dpi takes 96x48
        // units.
        if (!v.estirada) {
            destino.setSize(QSizeF(img.width() * 96.0 / std::max(1, img.logicalDpiX()),
                                   img.height() * 96.0 / std::max(1, img.logicalDpiY())));
        } else if (v.mantieneProporcion) {
            QSizeF t = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
            destino.setSize(t);
        }
        // Without centring, the image stays at r's top-left corner.
        if (v.centrada)
            destino.moveCenter(r.center());
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.drawImage(destino, img);
        p.restore();
    }
    dibujaMarco(p, v, r);
}

// Any unknown shape name draws a rectangle. A rounded rectangle uses a quarter of its shorter side
// as the radius, so 40x20 gives 5.
void Dibujante::dibujaFigura(QPainter &p, const Vista &v, const QRectF &r)
{
    p.save();
    p.setPen(Pluma(v.marco));
    const QColor relleno = AColorQt(v.relleno);
    p.setBrush(relleno.isValid() ? QBrush(relleno) : QBrush(Qt::NoBrush));
    const QString &f = v.figura;
    if (f == QLatin1String("skEllipse")) {
        p.drawEllipse(r);
    } else if (f == QLatin1String("skRoundRectangle")) {
        const double rad = std::min(r.width(), r.height()) / 4;
        p.drawRoundedRect(r, rad, rad);
    } else if (f == QLatin1String("skTriangle")) {
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
    } else if (f == QLatin1String("skDiamond")) {
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                 QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
    } else if (f == QLatin1String("skDiagonal1")) {
        p.drawLine(r.bottomLeft(), r.topRight());
    } else if (f == QLatin1String("skDiagonal2")) {
        p.drawLine(r.topLeft(), r.bottomRight());
    } else {
        p.drawRect(r);
    }
    p.restore();
}
