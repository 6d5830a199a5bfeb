/*
 * Implements loading, composition and output of a report. Changing the form or the data calls
 * reinicia, which drops the cached composition, the cached count and the compiled script so they
 * are rebuilt when next needed. preparaGuion compiles the script once, with the datasets already
 * bound. Every output runs the same loop in dibujaEn: componePaginas composes one page at a time
 * and hands it to a DestinoPaginas that supplies a painter for that page, and calibrado wraps each
 * drawing in the printer offset and scale. DestinoPaginado serves PDF and printer, while local
 * destinations paint onto an existing painter or a fresh image.
 */
#include "report/Informe.h"

#include "report/ArchivoForma.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QPaintDevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

// The Dibujante keeps the evaluator and the warning list, which are declared before it in the
// class and so are already constructed here.
Informe::Informe() : m_dibujante(std::make_unique<Dibujante>(m_evaluador, &m_avisos)) {}
Informe::~Informe() = default;

void Informe::reinicia()
{
    m_evaluador.limpia();
    // A fresh Dibujante drops the script pointer, and clearing m_guionListo makes preparaGuion
    // recompile the script and hand it over again.
    m_dibujante = std::make_unique<Dibujante>(m_evaluador, &m_avisos);
    m_composicion = {};
    m_compuesto = false;
    m_cuenta = {};
    m_contado = false;
    m_guionListo = false;
}

bool Informe::carga(const QString &ruta)
{
    m_avisos.clear();
    m_evaluador.olvidaAvisos();
    m_error.clear();
    m_ruta = ruta;
    Plantilla f;
    const bool ok = LeeForma(ruta, f, m_error, &m_avisos);
    // On failure the form becomes empty rather than half read, so vacio() is true and outputs get
    // no pages.
    m_forma = ok ? std::move(f) : Plantilla{};
    reinicia();
    return ok;
}

void Informe::ponForma(const Plantilla &forma)
{
    m_forma = forma;
    m_error.clear();
    reinicia();
}

void Informe::vacia()
{
    m_forma = {};
    reinicia();
}

void Informe::ponDatos(const FuenteDatos *datos, const QString &alias)
{
    m_evaluador.agregaDatos(alias, datos);
    reinicia();
}

void Informe::quitaDatos()
{
    m_evaluador.quitaDatos();
    reinicia();
}

void Informe::preparaGuion()
{
    if (m_guionListo)
        return;
    // El guion se compila con los conjuntos ya ligados
    QString guion;
    // If several extras carry ScriptText.Text the last one wins; with none an empty text is
    // compiled.
    for (const auto &e : m_forma.extras)
        if (e.first == QLatin1String("ScriptText.Text"))
            guion = e.second;
    QStringList avisosGuion;
    m_guion.carga(guion, m_evaluador, &avisosGuion);
    // m_avisos is cleared only by carga, so skipping known warnings keeps recompiles after each
    // reinicia from repeating them.
    for (const QString &a : avisosGuion)
        if (!m_avisos.contains(a))
            m_avisos.append(a);
    m_dibujante->ponGuion(&m_guion);
    m_guionListo = true;
}

ResumenComposicion Informe::componePaginas(const EntregaPagina &entrega)
{
    preparaGuion();
    // Las bandas cuyo guion da Next: se corre su guion al componer para saber cuántos registros
    // muestran (el dibujo lo vuelve a correr y no pasa de ahí)
    AvanceDeBanda avance;
    QHash<const Banda *, bool> mueve;
    QHash<QString, QVariant> estado;
    // Without any Next in the script the advance callback stays empty; estado is shared by every
    // band run in this composition.
    if (m_guion.usaSiguiente())
        avance = [&](const Banda &b, int fila, int filas) {
            // Whether a band moves data is cached by band address, so mueveDatos is asked once per
            // band per composition.
            auto it = mueve.find(&b);
            if (it == mueve.end())
                it = mueve.insert(&b, m_guion.mueveDatos(b));
            if (!*it)
                return fila;
            ContextoEvaluacion c;
            c.fila = fila;
            c.linea = fila + 1;
            c.filasDatos = filas;
            // topeFila = filas keeps Next from passing the last record; e.g. starting at fila 3 of
            // 10 with two Next calls, recorreBanda returns 5.
            c.topeFila = filas;
            return m_guion.recorreBanda(b, m_evaluador, c, estado);
        };
    // Passes the row count of each band, the delivery callback, the labels to skip on the first
    // sheet, and the band condition evaluated per row.
    return ComponePaginas(
        m_forma, [this](const Banda &b) { return m_evaluador.filasDe(b); }, entrega, m_primeraPosicion,
        [this](const Banda &b, int fila) { return m_evaluador.valorExpresion(b.condicion, fila, b.nombre); }, avance);
}

const Composicion &Informe::composicion()
{
    if (!m_compuesto) {
        m_composicion = {};
        // Each page is copied into the list, and returning true keeps the composition going.
        const ResumenComposicion r = componePaginas([this](const PaginaCompuesta &p) {
            m_composicion.paginas.append(p);
            return true;
        });
        m_composicion.etiquetas = r.etiquetas;
        m_composicion.error = r.error;
        m_compuesto = true;
    }
    return m_composicion;
}

const ResumenComposicion &Informe::cuenta()
{
    if (!m_contado) {
        // When the full composition is cached, its page count, labels and error give the summary
        // without composing again; otherwise a pass with an empty delivery callback does the
        // counting.
        m_cuenta = m_compuesto ? ResumenComposicion{int(m_composicion.paginas.size()), m_composicion.etiquetas, m_composicion.error}
                               : componePaginas({});
        m_contado = true;
    }
    return m_cuenta;
}

namespace {

bool MencionaTotal(const QString &t)
{
    // Any case-insensitive occurrence of the word counts, even outside a bracketed expression.
    return t.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive);
}

bool MencionaTotal(const AtributosExtra &extras)
{
    for (const auto &e : extras)
        if (MencionaTotal(e.second))
            return true;
    return false;
}

bool MencionaTotal(const QList<Vista> &vistas)
{
    for (const Vista &v : vistas)
        if (MencionaTotal(v.texto) || MencionaTotal(v.expresion) || MencionaTotal(v.extras))
            return true;
    return false;
}

// La forma usa el total de páginas ([TotalPages#] en un texto o en el guion): sólo entonces se
// cuentan las páginas antes de dibujar
bool UsaTotalPaginas(const Plantilla &f)
{
    if (MencionaTotal(f.extras))
        return true;
    for (const Pagina &p : f.paginas) {
        if (MencionaTotal(p.vistas))
            return true;
        for (const Banda &b : p.bandas)
            if (MencionaTotal(b.vistas) || MencionaTotal(b.extras))
                return true;
    }
    return false;
}

} // namespace

bool Informe::dibujaEn(DestinoPaginas &destino, int desde, int hasta)
{
    m_error.clear();
    // Counting costs a whole extra composition pass, so it runs only when the form mentions
    // TotalPages; otherwise the total passed is 1.
    const int total = UsaTotalPaginas(m_forma) ? cuenta().paginas : 1;
    int indice = 0;
    bool fallo = false, parado = false;
    QString tope;
    QElapsedTimer reloj;
    reloj.start();
    const ResumenComposicion r = componePaginas([&](const PaginaCompuesta &pagina) {
        const int i = indice++;
        // Pages before 'desde' are composed but not drawn; restarting the clock keeps their time
        // from counting against the first drawn page.
        if (i < desde) {
            reloj.restart();
            return true;
        }
        QPainter *p = destino.empieza(*pagina.pagina, i);
        // A null painter stops the loop and marks failure; the destination's error() gives the
        // reason.
        if (!p) {
            fallo = parado = true;
            return false;
        }
        calibrado(*p, [&] { m_dibujante->dibujaPagina(*p, pagina, total); });
        // Also stops after page 'hasta'; e.g. desde = hasta = 2 draws only the third page, and
        // composition ends there.
        if (!destino.termina(i) || (hasta >= 0 && i >= hasta))
            parado = true;
        // Composición y dibujo de esta página
        if (reloj.restart() >= m_msPorPagina) {
            tope = QStringLiteral("La página %1 tardó más de %2 s en componerse y dibujarse, el límite del programa "
                                  "por página. Revise la forma (objetos, guion y códigos de barras).")
                       .arg(i + 1)
                       .arg(m_msPorPagina / 1000.0);
            fallo = parado = true;
        }
        return !parado;
    });
    // A timeout takes priority over composition and device errors, and the destination is still
    // closed so the job ends.
    if (!tope.isEmpty()) {
        destino.cierra();
        m_error = tope;
        return false;
    }
    // Una vuelta completa deja contadas las páginas y etiquetas
    if (!parado) {
        // A stopped run saw only some of the pages, so its summary would undercount.
        m_cuenta = r;
        m_contado = true;
    }
    if (!r.error.isEmpty()) {
        destino.cierra();
        m_error = r.error;
        return false;
    }
    // Reached after a painter failure too, so the device is released; in both cases the message
    // comes from the destination.
    if (!destino.cierra() || fallo) {
        m_error = destino.error();
        return false;
    }
    return true;
}

QString Informe::titulo() const
{
    if (!m_titulo.isEmpty())
        return m_titulo;
    // completeBaseName keeps everything before the last dot, e.g. a path ending in caja.v2.frf
    // gives caja.v2; with no path the title is Etiquetas.
    const QString base = QFileInfo(m_ruta).completeBaseName();
    return base.isEmpty() ? QStringLiteral("Etiquetas") : base;
}

void Informe::ponCalibracion(Longitud dx, Longitud dy, double escala)
{
    m_dx = dx;
    m_dy = dy;
    // A zero or negative scale falls back to 1.0, which calibrado treats as no scaling.
    m_escala = escala > 0 ? escala : 1.0;
}

void Informe::calibrado(QPainter &p, const std::function<void()> &dibujo)
{
    // The painter is saved and restored only when a calibration applies, so an uncalibrated
    // painter is left as it was.
    const bool calibrada = !m_dx.esCero() || !m_dy.esCero() || m_escala != 1.0;
    if (calibrada) {
        p.save();
        const QPaintDevice *d = p.device();
        // Offsets use the device's logical DPI, or 96 when the painter has no device.
        p.translate(m_dx.pixeles(d ? d->logicalDpiX() : 96), m_dy.pixeles(d ? d->logicalDpiY() : 96));
        p.scale(m_escala, m_escala);
    }
    dibujo();
    if (calibrada)
        p.restore();
}

QPageLayout Informe::disenoPagina(const Pagina &p)
{
    const QSizeF mm(p.anchoPapel.mm(), p.altoPapel.mm());
    // El tamaño se da en vertical; la orientación lo gira
    const bool horizontal = mm.width() > mm.height();
    // E.g. a 100×50 mm sheet becomes a 50×100 mm page size in Landscape; ExactMatch keeps the
    // custom size instead of snapping it to a standard paper size.
    const QPageSize tam(horizontal ? mm.transposed() : mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    QPageLayout d(tam, horizontal ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                  QPageLayout::Millimeter);
    // A sangre: el origen del pintor es la esquina del papel
    d.setMode(QPageLayout::FullPageMode);
    return d;
}

DestinoPaginado::DestinoPaginado(QPagedPaintDevice &dispositivo) : m_dispositivo(dispositivo) {}
DestinoPaginado::~DestinoPaginado() = default;

QPainter *DestinoPaginado::empieza(const Pagina &hoja, int indice)
{
    Q_UNUSED(indice);
    // The layout is set before begin() so the first page already has the sheet's size.
    if (!m_pintor) {
        m_dispositivo.setPageLayout(Informe::disenoPagina(hoja));
        m_hoja = &hoja;
        m_pintor = std::make_unique<QPainter>();
        if (!m_pintor->begin(&m_dispositivo)) {
            m_error = QStringLiteral("No se pudo empezar a dibujar en el dispositivo.");
            m_pintor.reset();
            return nullptr;
        }
        return m_pintor.get();
    }
    // Sheets are compared by address, so the layout is set again only when the page belongs to a
    // different sheet.
    if (&hoja != m_hoja) {
        m_dispositivo.setPageLayout(Informe::disenoPagina(hoja));
        m_hoja = &hoja;
    }
    // If newPage fails the painter stays open, and cierra ends it later.
    if (!m_dispositivo.newPage()) {
        m_error = QStringLiteral("No se pudo pasar a la página %1.").arg(indice + 1);
        return nullptr;
    }
    return m_pintor.get();
}

bool DestinoPaginado::cierra()
{
    // With no painter open there is nothing to end, and the result depends only on earlier errors.
    if (!m_pintor)
        return m_error.isEmpty();
    const bool ok = m_pintor->end();
    m_pintor.reset();
    if (!ok && m_error.isEmpty())
        m_error = QStringLiteral("No se pudo terminar el trabajo.");
    // Even when end() succeeds, an error recorded earlier in empieza makes the job fail.
    return ok && m_error.isEmpty();
}

namespace {

// Una página a un pintor que ya existe
class DestinoPintor : public DestinoPaginas
{
public:
    explicit DestinoPintor(QPainter &p) : m_p(p) {}
    // Every page reuses the caller's painter, and the inherited termina never asks to stop.
    QPainter *empieza(const Pagina &, int) override { return &m_p; }

private:
    QPainter &m_p;
};

// Una página a una imagen de la resolución dada, en blanco
class DestinoImagen : public DestinoPaginas
{
public:
    explicit DestinoImagen(double dpi) : m_dpi(dpi) {}
    QPainter *empieza(const Pagina &pg, int) override
    {
        // Rounded up so the whole sheet fits, e.g. 100 mm at 150 dpi is about 590.55 px, giving
        // 591.
        const QSize tam(int(std::ceil(pg.anchoPapel.pixeles(m_dpi))), int(std::ceil(pg.altoPapel.pixeles(m_dpi))));
        imagen = QImage(tam, QImage::Format_RGB32);
        imagen.fill(Qt::white);
        // Dots per inch to dots per metre: 150 / 0.0254 ≈ 5905.5, rounded to 5906.
        const int dpm = int(std::lround(m_dpi / 0.0254));
        imagen.setDotsPerMeterX(dpm);
        imagen.setDotsPerMeterY(dpm);
        if (!m_p.begin(&imagen))
            return nullptr;
        return &m_p;
    }
    bool termina(int) override
    {
        // Ending the painter finishes the pixels of 'imagen'; a later page would begin a new image
        // over it.
        m_p.end();
        return true;
    }
    QImage imagen;

private:
    double m_dpi;
    QPainter m_p;
};

} // namespace

void Informe::dibujaPagina(QPainter &p, int indice)
{
    if (indice < 0)
        return;
    DestinoPintor d(p);
    // With desde and hasta both equal to indice, earlier pages are composed silently and the loop
    // stops right after this page.
    dibujaEn(d, indice, indice);
}

bool Informe::imprimeEn(QPagedPaintDevice &dispositivo)
{
    DestinoPaginado d(dispositivo);
    return dibujaEn(d);
}

bool Informe::exportaPdf(const QString &ruta)
{
    QPdfWriter pdf(ruta);
    pdf.setResolution(600);
    pdf.setCreator(QStringLiteral("Etiquetas"));
    pdf.setTitle(titulo());
    DestinoPaginado d(pdf);
    if (dibujaEn(d)) {
        // Sin páginas (forma vacía) queda un PDF válido de una hoja en blanco
        if (m_cuenta.paginas == 0) {
            QPainter vacio;
            if (!vacio.begin(&pdf) || !vacio.end()) {
                m_error = QStringLiteral("No se pudo escribir el archivo PDF %1.").arg(ruta);
                return false;
            }
        }
        return true;
    }
    // A composition error leaves the destination's error empty and sets m_error, so that message
    // is kept; any other failure is reported against the file.
    if (d.error().isEmpty() && !m_error.isEmpty())
        return false; // error de composición
    m_error = QStringLiteral("No se pudo escribir el archivo PDF %1.").arg(ruta);
    return false;
}

QImage Informe::imagenPagina(int indice, double dpi)
{
    if (indice < 0)
        return {};
    DestinoImagen d(dpi);
    // Any failure, including an index past the last page, returns a null image.
    if (!dibujaEn(d, indice, indice))
        return {};
    return d.imagen;
}

void Informe::dibujaCalibracion(QPainter &p)
{
    if (m_forma.paginas.isEmpty())
        return;
    const Pagina &pg = m_forma.paginas.first();
    const QList<BandaColocada> posiciones = PosicionesPrimeraHoja(m_forma);
    const QPaintDevice *d = p.device();
    // Pixels per millimetre, e.g. 600 dpi / 25.4 ≈ 23.6.
    const double ppmX = (d ? d->logicalDpiX() : 96) / 25.4, ppmY = (d ? d->logicalDpiY() : 96) / 25.4;
    auto punto = [&](double xmm, double ymm) { return QPointF(xmm * ppmX, ymm * ppmY); };
    const double ancho = pg.anchoPapel.mm(), alto = pg.altoPapel.mm();
    calibrado(p, [&] {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 0.2 * ppmX));
        p.setBrush(Qt::NoBrush);
        QFont numero(QStringLiteral("DejaVu Sans"));
        numero.setPixelSize(std::max(1, int(std::lround(2.5 * ppmY))));
        p.setFont(numero);
        // Contorno y número de cada etiqueta
        for (qsizetype i = 0; i < posiciones.size(); ++i) {
            const BandaColocada &b = posiciones[i];
            const QRectF r(punto(b.x.mm(), b.y.mm()), punto(b.x.mm() + b.ancho.mm(), b.y.mm() + b.alto.mm()));
            p.drawRect(r);
            // The number is inset 1 mm from the left and 0.5 mm from the top of its outline.
            p.drawText(r.adjusted(1 * ppmX, 0.5 * ppmY, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(i + 1));
        }
        // Reglas en milímetros desde la esquina del papel: arriba y a la izquierda
        QFont cifras(QStringLiteral("DejaVu Sans"));
        cifras.setPixelSize(std::max(1, int(std::lround(1.8 * ppmY))));
        p.setFont(cifras);
        p.setPen(QPen(Qt::black, 0.1 * ppmX));
        for (int mm = 0; mm <= int(ancho); ++mm) {
            // Ticks are 5 mm every 10 mm, 3.5 mm every 5 mm and 2 mm elsewhere; e.g. mm 15 gives
            // 3.5.
            const double largo = mm % 10 == 0 ? 5 : (mm % 5 == 0 ? 3.5 : 2);
            p.drawLine(punto(mm, 0), punto(mm, largo));
            if (mm % 10 == 0 && mm > 0)
                p.drawText(QRectF(punto(mm - 5, 5.2), punto(mm + 5, 7.5)), Qt::AlignCenter, QString::number(mm));
        }
        for (int mm = 0; mm <= int(alto); ++mm) {
            const double largo = mm % 10 == 0 ? 5 : (mm % 5 == 0 ? 3.5 : 2);
            p.drawLine(punto(0, mm), punto(largo, mm));
            if (mm % 10 == 0 && mm > 0)
                p.drawText(QRectF(punto(5.5, mm - 1.5), punto(12, mm + 1.5)), Qt::AlignLeft | Qt::AlignVCenter,
                           QString::number(mm));
        }
        QFont leyenda(QStringLiteral("DejaVu Sans"));
        leyenda.setPixelSize(std::max(1, int(std::lround(3 * ppmY))));
        p.setFont(leyenda);
        // The legend is centred in a band 20 mm tall at mid height, with a 15 mm margin on each
        // side.
        p.drawText(QRectF(punto(15, alto / 2 - 10), punto(ancho - 15, alto / 2 + 10)), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Hoja de calibración: %1\nDesplazamiento horizontal %2 mm, vertical %3 mm")
                       .arg(titulo(), QLocale().toString(m_dx.mm(), 'f', 2), QLocale().toString(m_dy.mm(), 'f', 2)));
        p.restore();
    });
}

