/*
 * Holds the editable form (a Plantilla) and the designer state around it: the current page, the
 * selection, the current band, the undo and redo stacks, and a cached layout of where each band
 * sits on the sheet. Edits in this file follow one pattern. They call registra() before changing
 * anything, change the form through paginaMod() or listaDe(), and then call hecho(). hecho() marks
 * the form modified, drops selection entries that no longer resolve, rebuilds the layout and emits
 * cambiado. calculaDisposicion() runs the composition engine twice on a one-page copy of the
 * current page, and hit testing works in form units against that layout.
 */
#include "report/DisenadorDocumento.h"

#include "report/ArchivoForma.h"
#include "report/CodigoBarras.h"
#include "report/Composicion.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace {

// Dataset name that nuevo() and agregaBanda() give to new master-data bands.
const QString Conjunto = QStringLiteral("frxDBDataset");
// Etiquetas que se componen para dibujar la hoja completa
constexpr int FilasHoja = 400;
// Tolerancia para tomar una línea con el ratón (unidades de la forma)
constexpr double Tolerancia = 3.0;

// Turns four Longitud values into a QRectF in form units, the coordinate space used for layout and
// hit testing.
QRectF Rect(Longitud x, Longitud y, Longitud w, Longitud h)
{
    return QRectF(x.unidades(), y.unidades(), w.unidades(), h.unidades());
}

} // namespace

// Rectangle of the band's first label in form units. It is the origin of the band's views and the
// area bandaEn() tests.
QRectF BandaEnDiseno::rect() const { return Rect(x, y, ancho, alto); }

// Classifies a view's display format. An empty class and an empty string give Ninguno. fkNumeric
// with %2.2m gives Moneda. fkNumeric with %2.0n or ###,##0 gives EnteroMiles. Anything else,
// including fkNumeric with another string, gives Otro.
FormatoNumero FormatoDeVista(const Vista &v)
{
    if (v.formato.clase.isEmpty() && v.formato.cadena.isEmpty())
        return FormatoNumero::Ninguno;
    if (v.formato.clase == QLatin1String("fkNumeric")) {
        if (v.formato.cadena == QLatin1String("%2.2m"))
            return FormatoNumero::Moneda;
        if (v.formato.cadena == QLatin1String("%2.0n") || v.formato.cadena == QLatin1String("###,##0"))
            return FormatoNumero::EnteroMiles;
    }
    return FormatoNumero::Otro;
}

// Writes the class and string that match f. EnteroMiles always writes %2.0n, so a view read as
// ###,##0 is rewritten as %2.0n once it is set through here. Otro leaves the current format
// untouched.
void PonFormatoNumero(Vista &v, FormatoNumero f)
{
    switch (f) {
    case FormatoNumero::Ninguno:
        v.formato.clase.clear();
        v.formato.cadena.clear();
        break;
    case FormatoNumero::Moneda:
        v.formato.clase = QStringLiteral("fkNumeric");
        v.formato.cadena = QStringLiteral("%2.2m");
        break;
    case FormatoNumero::EnteroMiles:
        v.formato.clase = QStringLiteral("fkNumeric");
        v.formato.cadena = QStringLiteral("%2.0n");
        break;
    case FormatoNumero::Otro: break;
    }
}

// Returns (type key, display name) pairs for the barcode types the editor offers, in table order.
QList<QPair<QString, QString>> TiposDeBarras()
{
    static const char *tipos[][2] = {{"bcCodeEAN13", "EAN-13"},
                                     {"bcCodeEAN8", "EAN-8"},
                                     {"bcCodeUPC_A", "UPC-A"},
                                     {"bcCodeUPC_E0", "UPC-E"},
                                     {"bcCode128", "Code 128"},
                                     {"bcCode128A", "Code 128 A"},
                                     {"bcCode128B", "Code 128 B"},
                                     {"bcCode128C", "Code 128 C"},
                                     {"bcCodeEAN128", "GS1-128 (EAN-128)"},
                                     {"bcCode39", "Code 39"},
                                     {"bcCode39Extended", "Code 39 extendido"},
                                     {"bcCode93", "Code 93"},
                                     {"bcCode93Extended", "Code 93 extendido"},
                                     {"bcCode_2_5_interleaved", "2 de 5 intercalado"},
                                     {"bcCode_2_5_industrial", "2 de 5 industrial"},
                                     {"bcCode_2_5_matrix", "2 de 5 matricial"},
                                     {"bcCodeCodabar", "Codabar"},
                                     {"bcCodeMSI", "MSI"},
                                     {"bcCodePostNet", "PostNet"},
                                     {"bcCodeQR", "QR"},
                                     {"bcCodeDataMatrix", "Data Matrix"},
                                     {"bcCodePDF417", "PDF417"},
                                     {"bcCodeAztec", "Aztec"}};
    // Sólo los que dibuja el motor
    QList<QPair<QString, QString>> r;
    // Drops every entry for which SimbologiaZint returns a negative value.
    for (const auto &t : tipos)
        if (SimbologiaZint(QString::fromLatin1(t[0])) >= 0)
            r.append({QString::fromLatin1(t[0]), QString::fromUtf8(t[1])});
    return r;
}

QString MuestraBarras(const QString &tipo)
{
    // Placeholder content for barcodes whose real value comes from data. Listed types get a sample
    // in their own length or syntax, and every other type falls back to an eight-digit sample.
    static const QHash<QString, QString> muestras = {
        {QStringLiteral("bcCodeEAN13"), QStringLiteral("750100000001")},
        {QStringLiteral("bcCodeEAN8"), QStringLiteral("7501000")},
        {QStringLiteral("bcCodeUPC_A"), QStringLiteral("01234567890")},
        {QStringLiteral("bcCodeUPC_E0"), QStringLiteral("0123456")},
        {QStringLiteral("bcCodeEAN128"), QStringLiteral("(01)07501000000012")},
        {QStringLiteral("bcCodeCodabar"), QStringLiteral("A123456B")},
        {QStringLiteral("bcCodePostNet"), QStringLiteral("12345")}};
    return muestras.value(tipo, QStringLiteral("12345678"));
}

// Starts from a blank form, so a page exists right after construction.
DisenadorDocumento::DisenadorDocumento(QObject *padre) : QObject(padre) { nuevo(); }

// ---------------------------------------------------------------- archivo

void DisenadorDocumento::nuevo()
{
    // Default form: one page of 215.9 x 279.4 mm with paper code 1, which papel() reads as Carta.
    // It holds a single 25 mm master-data band as wide as the usable width; the margins keep the
    // Pagina defaults.
    Plantilla f;
    f.extras = {{QStringLiteral("Version"), QStringLiteral("4.0")}};
    Pagina p;
    p.nombre = QStringLiteral("Page1");
    p.anchoPapel = Longitud::deMm(215.9);
    p.altoPapel = Longitud::deMm(279.4);
    p.tamanoPapel = 1;
    Banda b;
    b.nombre = QStringLiteral("MasterData1");
    b.conjunto = Conjunto;
    b.ancho = p.anchoPapel - p.margenIzquierdo - p.margenDerecho;
    b.alto = Longitud::deMm(25);
    p.bandas.append(b);
    f.paginas.append(p);
    // Path and warnings are cleared here because ponForma() does not touch them.
    m_ruta.clear();
    m_avisos.clear();
    ponForma(f);
}

void DisenadorDocumento::ponForma(const Plantilla &forma)
{
    // Replaces the whole form and resets the page, the selection, the undo history, the last undo
    // key and the modified flag. The current band becomes the first master-data band, or -1 when
    // there is none.
    m_forma = forma;
    m_pagina = 0;
    m_sel.clear();
    m_deshacer.clear();
    m_rehacer.clear();
    m_ultimaClave.clear();
    m_modificado = false;
    m_bandaActual = -1;
    if (hayPagina())
        for (int i = 0; i < pagina().bandas.size(); ++i)
            if (pagina().bandas[i].tipo == TipoBanda::DatosMaestros) {
                m_bandaActual = i;
                break;
            }
    // The layout is rebuilt before signalling so that listeners redraw with band positions for the
    // new form.
    calculaDisposicion();
    emit cambiado();
    emit seleccionCambiada();
}

bool DisenadorDocumento::abre(const QString &ruta, QString &error)
{
    // Loads into a local form first. On failure the current form, path and warnings stay as they
    // were.
    Plantilla f;
    QStringList avisos;
    if (!LeeForma(ruta, f, error, &avisos))
        return false;
    ponForma(f);
    m_ruta = ruta;
    m_avisos = avisos;
    return true;
}

bool DisenadorDocumento::guarda(const QString &ruta, QString &error)
{
    // On success it clears the modified flag and the last undo key, so the next edit starts a
    // fresh undo step even if it uses the same key as before saving.
    if (!GuardaForma(m_forma, ruta, error))
        return false;
    m_ruta = ruta;
    m_modificado = false;
    m_ultimaClave.clear();
    return true;
}

void DisenadorDocumento::ponIndicePagina(int i)
{
    // Ignores indices out of range and the page already shown. Switching pages drops the selection
    // and the current band because RefVista indices only mean something within one page.
    if (i < 0 || i >= m_forma.paginas.size() || i == m_pagina)
        return;
    m_pagina = i;
    m_sel.clear();
    m_bandaActual = -1;
    calculaDisposicion();
    emit cambiado();
    emit seleccionCambiada();
}

const Pagina &DisenadorDocumento::pagina() const
{
    // Returns a shared empty page when there is none, so read-only callers can use the result
    // without checking hayPagina() first.
    static const Pagina vacia;
    return hayPagina() ? m_forma.paginas[m_pagina] : vacia;
}

Pagina &DisenadorDocumento::paginaMod()
{
    // Appends and selects an empty page if none exists, so the returned reference can always be
    // written.
    if (!hayPagina()) {
        m_forma.paginas.append(Pagina{});
        m_pagina = int(m_forma.paginas.size()) - 1;
    }
    return m_forma.paginas[m_pagina];
}

// ---------------------------------------------------------------- disposición

void DisenadorDocumento::calculaDisposicion()
{
    // Each entry pairs a band index with its first-label rectangle and the other label rectangles
    // of the first sheet. The list is cleared first, so a form without a page has an empty layout.
    m_disposicion.clear();
    if (!hayPagina())
        return;
    // Composes a copy holding only the current page. Band pointers returned by Compone then point
    // into pg.bandas and turn back into indices by pointer subtraction.
    Plantilla una;
    una.paginas.append(pagina());
    const Pagina &pg = una.paginas[0];
    auto indice = [&](const Banda *b) { return int(b - pg.bandas.constData()); };

    // Primera etiqueta de cada banda: la composición con un registro
    const Composicion c1 = Compone(una, [](const Banda &) { return 1; });
    // With one record per band, a band can still be placed on several pages. Only its first
    // placement is kept, and posicion maps each band index to its entry in m_disposicion.
    QHash<int, int> posicion;
    for (const PaginaCompuesta &p : c1.paginas)
        for (const BandaColocada &bc : p.bandas) {
            const int i = indice(bc.banda);
            if (posicion.contains(i))
                continue;
            posicion.insert(i, int(m_disposicion.size()));
            m_disposicion.append({i, bc.x, bc.y, bc.ancho, bc.alto, {}});
        }
    // Bandas que la composición no pone (p. ej. pie sin banda de datos): al final
    Longitud y = pg.margenSuperior;
    // Bands the first pass did not place are stacked below the lowest placed band, or from the top
    // margin if nothing was placed. Each goes at the left margin plus its own offset, a zero width
    // means the full usable width, and unknown types are skipped. Example: placed bands ending at
    // 60 mm put a 10 mm band at 60 mm and the next one at 70 mm.
    for (const BandaEnDiseno &d : m_disposicion)
        y = std::max(y, d.y + d.alto);
    const Longitud anchoUtil = pg.anchoPapel - pg.margenIzquierdo - pg.margenDerecho;
    for (int i = 0; i < pg.bandas.size(); ++i) {
        const Banda &b = pg.bandas[i];
        if (posicion.contains(i) || b.tipo == TipoBanda::Desconocida)
            continue;
        posicion.insert(i, int(m_disposicion.size()));
        m_disposicion.append({i, pg.margenIzquierdo + b.izquierda, y, b.ancho.esCero() ? anchoUtil : b.ancho, b.alto, {}});
        y += b.alto;
    }

    // La hoja: dónde caen las demás etiquetas de las bandas de datos en la primera hoja
    const Composicion c2 = Compone(una, [](const Banda &b) {
        // Second pass: a master-data band bound to a dataset gets FilasHoja records, and an
        // unbound one gets its own filas count (at least 1), so the first sheet fills with labels.
        // Every other band gets one record.
        if (b.tipo != TipoBanda::DatosMaestros)
            return 1;
        return b.conjunto.isEmpty() ? std::max(1, b.filas) : FilasHoja;
    });
    // Keeps each data band's first placement in this pass (page index and top-left). Later
    // placements on that same page become labels, and placements on other pages are ignored.
    QHash<int, QPair<int, QPointF>> primera; // banda -> (página, origen)
    for (int ip = 0; ip < c2.paginas.size(); ++ip)
        for (const BandaColocada &bc : c2.paginas[ip].bandas) {
            const int i = indice(bc.banda);
            if (bc.banda->tipo != TipoBanda::DatosMaestros || !posicion.contains(i))
                continue;
            const QRectF r = Rect(bc.x, bc.y, bc.ancho, bc.alto);
            auto it = primera.find(i);
            if (it == primera.end()) {
                primera.insert(i, {ip, r.topLeft()});
                continue;
            }
            if (it->first != ip)
                continue;
            // Labels are shifted by the offset between the band's layout position and its first
            // placement in this pass, so they stay aligned with the band. Example: first placement
            // at (40,100) and band drawn at (40,120) store a label found at (200,100) as
            // (200,120).
            BandaEnDiseno &d = m_disposicion[posicion.value(i)];
            d.etiquetas.append(r.translated(d.rect().topLeft() - it->second));
        }
}

const BandaEnDiseno *DisenadorDocumento::bandaEnDiseno(int banda) const
{
    // Linear search. It returns null for bands missing from the layout, and todas() uses that to
    // skip their views.
    for (const BandaEnDiseno &d : m_disposicion)
        if (d.banda == banda)
            return &d;
    return nullptr;
}

QPointF DisenadorDocumento::origenUnidades(int banda) const
{
    // Origin for view coordinates: the margin corner for page-level views (banda < 0), the band's
    // first-label corner otherwise, and (0,0) for a band with no layout.
    if (banda < 0)
        return QPointF(pagina().margenIzquierdo.unidades(), pagina().margenSuperior.unidades());
    if (const BandaEnDiseno *d = bandaEnDiseno(banda))
        return d->rect().topLeft();
    return {};
}

const Vista *DisenadorDocumento::vista(const RefVista &r) const
{
    // Resolves a reference with bounds checks, where banda -1 means the page's own view list.
    // Returns null for any out-of-range reference.
    if (!hayPagina() || r.indice < 0)
        return nullptr;
    const Pagina &p = pagina();
    if (r.banda < 0)
        return r.indice < p.vistas.size() ? &p.vistas[r.indice] : nullptr;
    if (r.banda >= p.bandas.size())
        return nullptr;
    const auto &l = p.bandas[r.banda].vistas;
    return r.indice < l.size() ? &l[r.indice] : nullptr;
}

Vista *DisenadorDocumento::vistaMod(const RefVista &r)
{
    // Checking through vista() first means listaDe() is only indexed with a reference known to be
    // in range.
    if (!vista(r))
        return nullptr;
    return &listaDe(r.banda)[r.indice];
}

QList<Vista> &DisenadorDocumento::listaDe(int banda)
{
    // Goes through paginaMod(), so it may create a page. Callers must pass a negative banda or one
    // that is in range.
    Pagina &p = paginaMod();
    return banda < 0 ? p.vistas : p.bandas[banda].vistas;
}

QRectF DisenadorDocumento::rectVista(const RefVista &r) const
{
    // Returns an empty rectangle for an invalid reference. Otherwise it adds the view's offsets to
    // its origin, in form units.
    const Vista *v = vista(r);
    if (!v)
        return {};
    const QPointF o = origenUnidades(r.banda);
    return QRectF(o.x() + v->izquierda.unidades(), o.y() + v->arriba.unidades(), v->ancho.unidades(), v->alto.unidades());
}

QList<RefVista> DisenadorDocumento::todas() const
{
    // Band views come first, in band order, then page views; views of bands missing from the
    // layout are skipped. vistaEn() relies on this order and treats later entries as drawn on top.
    QList<RefVista> r;
    if (!hayPagina())
        return r;
    const Pagina &p = pagina();
    for (int b = 0; b < p.bandas.size(); ++b)
        if (bandaEnDiseno(b))
            for (int i = 0; i < p.bandas[b].vistas.size(); ++i)
                r.append({b, i});
    for (int i = 0; i < p.vistas.size(); ++i)
        r.append({-1, i});
    return r;
}

RefVista DisenadorDocumento::vistaEn(const QPointF &punto) const
{
    // Lo dibujado al último queda encima: se busca al revés
    const QList<RefVista> l = todas();
    // Walks from the end so the topmost view wins. Unknown view types are never picked.
    for (auto it = l.crbegin(); it != l.crend(); ++it) {
        const Vista *v = vista(*it);
        if (!v || v->tipo == TipoVista::Desconocida)
            continue;
        QRectF r = rectVista(*it).normalized();
        // Views thinner than 2 * Tolerancia in either direction grow by Tolerancia on every side
        // so they can be clicked. A 100 x 0 line becomes 106 x 6.
        if (r.width() < 2 * Tolerancia || r.height() < 2 * Tolerancia)
            r.adjust(-Tolerancia, -Tolerancia, Tolerancia, Tolerancia);
        if (r.contains(punto))
            return *it;
    }
    return {};
}

int DisenadorDocumento::bandaEn(const QPointF &punto) const
{
    // The first layout entry containing the point wins. Returns -1 when the point lies outside
    // every band.
    for (const BandaEnDiseno &d : m_disposicion)
        if (d.rect().contains(punto))
            return d.banda;
    return -1;
}

QList<RefVista> DisenadorDocumento::vistasEn(const QRectF &rect) const
{
    QList<RefVista> r;
    // Rubber-band selection. A view is included when its rectangle, padded by half a unit so
    // zero-size lines still count, intersects the normalized rectangle; unknown types are
    // excluded.
    const QRectF n = rect.normalized();
    for (const RefVista &x : todas()) {
        const Vista *v = vista(x);
        if (v && v->tipo != TipoVista::Desconocida && n.intersects(rectVista(x).normalized().adjusted(-0.5, -0.5, 0.5, 0.5)))
            r.append(x);
    }
    return r;
}

// ---------------------------------------------------------------- selección

void DisenadorDocumento::selecciona(const RefVista &r, bool agrega)
{
    m_ultimaClave.clear(); // lo que siga es otro paso
    if (!agrega)
        m_sel.clear();
    // With agrega false, an invalid reference still clears the selection and still emits the
    // signal.
    if (vista(r) && !m_sel.contains(r))
        m_sel.append(r);
    // Selecting a band view also makes its band current; page views leave the current band as it
    // is.
    if (vista(r) && r.banda >= 0)
        m_bandaActual = r.banda;
    emit seleccionCambiada();
}

void DisenadorDocumento::alterna(const RefVista &r)
{
    m_ultimaClave.clear(); // lo que siga es otro paso
    // Removing works even for references that no longer resolve, while adding needs a valid one.
    // Unlike selecciona(), the current band never changes here.
    if (m_sel.contains(r))
        m_sel.removeAll(r);
    else if (vista(r))
        m_sel.append(r);
    emit seleccionCambiada();
}

void DisenadorDocumento::seleccionaVarias(const QList<RefVista> &refs, bool agrega)
{
    m_ultimaClave.clear(); // lo que siga es otro paso
    if (!agrega)
        m_sel.clear();
    // Duplicates and invalid references are dropped and the order of refs is kept, so the first
    // valid one becomes the first selected reference.
    for (const RefVista &r : refs)
        if (vista(r) && !m_sel.contains(r))
            m_sel.append(r);
    emit seleccionCambiada();
}

void DisenadorDocumento::limpiaSeleccion()
{
    // Always resets the undo key, but emits only when something was selected.
    m_ultimaClave.clear();
    if (m_sel.isEmpty())
        return;
    m_sel.clear();
    emit seleccionCambiada();
}

// The first selected reference is the lead. Returns null when nothing is selected.
const Vista *DisenadorDocumento::actual() const { return m_sel.isEmpty() ? nullptr : vista(m_sel.first()); }

void DisenadorDocumento::ponBandaActual(int banda)
{
    // -1 (no band) is accepted. Other out-of-range values are ignored without notice.
    if (banda >= -1 && banda < pagina().bandas.size())
        m_bandaActual = banda;
}

void DisenadorDocumento::limpiaSeleccionInvalida()
{
    // Called from hecho() after each edit, so references to removed views do not stay in the
    // selection.
    m_sel.erase(std::remove_if(m_sel.begin(), m_sel.end(), [this](const RefVista &r) { return !vista(r); }), m_sel.end());
}

QList<RefVista> DisenadorDocumento::seleccionOrdenada() const
{
    QList<RefVista> l = m_sel;
    // Sorts by band, then by index, so page views (band -1) come first.
    std::sort(l.begin(), l.end(), [](const RefVista &a, const RefVista &b) {
        return a.banda != b.banda ? a.banda < b.banda : a.indice < b.indice;
    });
    return l;
}

// ---------------------------------------------------------------- rejilla

Longitud DisenadorDocumento::ajusta(Longitud l) const
{
    // When snapping is on, rounds to the nearest multiple of the grid step in emu() units; a zero
    // or negative step turns snapping off. Example: with a 1 mm step, 2.6 mm becomes 3 mm.
    if (!m_ajusta || m_paso.emu() <= 0)
        return l;
    const qint64 p = m_paso.emu();
    const double n = std::round(double(l.emu()) / double(p));
    return Longitud::deEmu(qint64(n) * p);
}

// ---------------------------------------------------------------- deshacer

void DisenadorDocumento::registra(const QString &clave)
{
    // Called before a change. Inside a gesture it only sets m_gestoCambio and pushes no snapshot.
    // Consecutive calls with the same non-empty key, such as ponMargenes() while a value is typed,
    // merge into one step. An empty key always makes a new step.
    if (m_gesto) {
        m_gestoCambio = true;
        return;
    }
    if (!clave.isEmpty() && clave == m_ultimaClave && !m_deshacer.isEmpty())
        return; // sigue el mismo cambio (p. ej. escribir en un campo)
    // The snapshot holds the state before the change: the whole form, the selection and the page
    // index. Any new step throws away the redo stack.
    m_deshacer.append({m_forma, m_sel, m_pagina});
    m_rehacer.clear();
    m_ultimaClave = clave;
}

void DisenadorDocumento::hecho()
{
    // Called after each change. The layout must be rebuilt before cambiado is emitted, because
    // listeners repaint from it.
    m_modificado = true;
    limpiaSeleccionInvalida();
    calculaDisposicion();
    emit cambiado();
}

void DisenadorDocumento::deshacer()
{
    cambiaPaso(m_deshacer, m_rehacer);
}

void DisenadorDocumento::rehacer()
{
    cambiaPaso(m_rehacer, m_deshacer);
}

void DisenadorDocumento::cambiaPaso(QList<Paso> &desde, QList<Paso> &hacia)
{
    // Moves one step between the stacks. The current state goes onto the opposite stack before the
    // saved one is restored, so undo and redo mirror each other. hecho() sets the modified flag
    // after every undo or redo.
    if (desde.isEmpty())
        return;
    hacia.append({m_forma, m_sel, m_pagina});
    const Paso p = desde.takeLast();
    m_forma = p.forma;
    m_sel = p.sel;
    m_pagina = p.pagina;
    m_ultimaClave.clear();
    hecho();
    emit seleccionCambiada();
}

// ---------------------------------------------------------------- página y bandas

namespace {
// Width between the left and right margins.
Longitud AnchoUtil(const Pagina &p) { return p.anchoPapel - p.margenIzquierdo - p.margenDerecho; }

// Las bandas a todo lo ancho siguen al área útil cuando cambian papel o márgenes
void AjustaAnchoBandas(Pagina &p, Longitud anterior)
{
    // A band counts as full-width only when its width equals the old usable width exactly; other
    // widths are kept. Example: 10 mm margins on 215.9 mm paper give 195.9 mm, and switching to A4
    // resizes those bands to 190 mm.
    const Longitud nuevo = AnchoUtil(p);
    for (Banda &b : p.bandas)
        if (b.tipo != TipoBanda::Desconocida && b.ancho == anterior)
            b.ancho = nuevo;
}
} // namespace

PapelForma DisenadorDocumento::papel() const
{
    // Paper codes 1 and 9 win outright. Otherwise, unless the code is 256, the size is matched
    // against letter and A4 within 0.5 mm in either orientation. Code 256 always reports Medida,
    // even when the size matches a named paper.
    const Pagina &p = pagina();
    auto es = [&](double a, double b) {
        const double w = p.anchoPapel.mm(), h = p.altoPapel.mm();
        return (std::abs(w - a) < 0.5 && std::abs(h - b) < 0.5) || (std::abs(w - b) < 0.5 && std::abs(h - a) < 0.5);
    };
    if (p.tamanoPapel == 1 || (p.tamanoPapel != 256 && es(215.9, 279.4)))
        return PapelForma::Carta;
    if (p.tamanoPapel == 9 || (p.tamanoPapel != 256 && es(210, 297)))
        return PapelForma::A4;
    return PapelForma::Medida;
}

void DisenadorDocumento::ponPapel(PapelForma papel, Longitud ancho, Longitud alto)
{
    // Works on a copy of the page, so nothing is recorded when the result equals the current page.
    // Medida with a zero width or height returns without any change, not even to the paper code.
    Pagina p = pagina();
    switch (papel) {
    case PapelForma::Carta:
        p.tamanoPapel = 1;
        ancho = Longitud::deMm(215.9);
        alto = Longitud::deMm(279.4);
        break;
    case PapelForma::A4:
        p.tamanoPapel = 9;
        ancho = Longitud::deMm(210);
        alto = Longitud::deMm(297);
        break;
    case PapelForma::Medida:
        p.tamanoPapel = 256;
        if (ancho.esCero() || alto.esCero())
            return;
        break;
    }
    // Los tamaños con nombre se dan en vertical; la orientación los gira
    if (papel != PapelForma::Medida && p.horizontal)
        std::swap(ancho, alto);
    p.anchoPapel = ancho;
    p.altoPapel = alto;
    // Compares against the usable width of the unchanged page, so full-width bands follow the new
    // paper.
    AjustaAnchoBandas(p, AnchoUtil(pagina()));
    if (p == pagina())
        return;
    registra();
    paginaMod() = p;
    hecho();
}

void DisenadorDocumento::ponHorizontal(bool horizontal)
{
    // Width and height are swapped only when they do not already match the requested orientation,
    // so a square page keeps its size.
    if (pagina().horizontal == horizontal)
        return;
    registra();
    Pagina &p = paginaMod();
    const Longitud anterior = AnchoUtil(p);
    p.horizontal = horizontal;
    // El ancho y el alto del papel van ya girados
    if ((horizontal && p.anchoPapel < p.altoPapel) || (!horizontal && p.anchoPapel > p.altoPapel))
        std::swap(p.anchoPapel, p.altoPapel);
    AjustaAnchoBandas(p, anterior);
    hecho();
}

void DisenadorDocumento::ponMargenes(Longitud izq, Longitud arriba, Longitud der, Longitud abajo)
{
    const Pagina &a = pagina();
    if (a.margenIzquierdo == izq && a.margenSuperior == arriba && a.margenDerecho == der && a.margenInferior == abajo)
        return;
    // The margenes key makes a run of margin edits one undo step.
    registra(QStringLiteral("margenes"));
    Pagina &p = paginaMod();
    const Longitud anterior = AnchoUtil(p);
    p.margenIzquierdo = izq;
    p.margenSuperior = arriba;
    p.margenDerecho = der;
    p.margenInferior = abajo;
    AjustaAnchoBandas(p, anterior);
    hecho();
}

Longitud DisenadorDocumento::espacioColumnasPagina() const
{
    // Gap taken from the first two column positions minus the column width, and zero with fewer
    // than two positions. Example: positions 0 and 70 mm with 65 mm columns give 5 mm.
    const Pagina &p = pagina();
    if (p.posicionesColumnas.size() >= 2)
        return p.posicionesColumnas[1] - p.posicionesColumnas[0] - p.anchoColumna;
    return {};
}

void DisenadorDocumento::ponColumnasPagina(int columnas, Longitud ancho, Longitud espacio)
{
    // One column or fewer clears the columns (count 0, width 0, no positions). Otherwise positions
    // start at 0 and step by width plus gap: 3 columns of 60 mm with a 5 mm gap give 0, 65 and 130
    // mm.
    Pagina p = pagina();
    p.columnas = columnas <= 1 ? 0 : columnas;
    p.anchoColumna = columnas <= 1 ? Longitud() : ancho;
    p.posicionesColumnas.clear();
    if (columnas > 1)
        for (int i = 0; i < columnas; ++i)
            p.posicionesColumnas.append((ancho + espacio) * qint64(i));
    if (p == pagina())
        return;
    registra(QStringLiteral("columnasPagina"));
    paginaMod() = p;
    hecho();
}

void DisenadorDocumento::ponColumnasBanda(int banda, int columnas, Longitud ancho, Longitud espacio)
{
    // Applies the same one-column rule to a band, zeroing count, width and gap. The undo key
    // includes the band index, so edits to different bands stay separate steps.
    if (banda < 0 || banda >= pagina().bandas.size())
        return;
    Banda b = pagina().bandas[banda];
    b.columnas = columnas <= 1 ? 0 : columnas;
    b.anchoColumna = columnas <= 1 ? Longitud() : ancho;
    b.espacioColumna = columnas <= 1 ? Longitud() : espacio;
    if (b == pagina().bandas[banda])
        return;
    registra(QStringLiteral("columnasBanda%1").arg(banda));
    paginaMod().bandas[banda] = b;
    hecho();
}

void DisenadorDocumento::ponAltoBanda(int banda, Longitud alto)
{
    // No change for an invalid band or an unchanged height. The per-band key merges repeated
    // height edits into one step.
    if (banda < 0 || banda >= pagina().bandas.size() || pagina().bandas[banda].alto == alto)
        return;
    registra(QStringLiteral("altoBanda%1").arg(banda));
    paginaMod().bandas[banda].alto = alto;
    hecho();
}

int DisenadorDocumento::agregaBanda(TipoBanda tipo)
{
    static const QHash<int, QPair<QString, QString>> clases = {
        {int(TipoBanda::TituloInforme), {QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle")}},
        {int(TipoBanda::EncabezadoPagina), {QStringLiteral("TfrxPageHeader"), QStringLiteral("PageHeader")}},
        {int(TipoBanda::DatosMaestros), {QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData")}},
        {int(TipoBanda::PieDatos), {QStringLiteral("TfrxFooter"), QStringLiteral("Footer")}},
        {int(TipoBanda::PiePagina), {QStringLiteral("TfrxPageFooter"), QStringLiteral("PageFooter")}},
        {int(TipoBanda::ResumenInforme), {QStringLiteral("TfrxReportSummary"), QStringLiteral("ReportSummary")}}};
    // Only the six types in the table can be added; any other type returns -1 and changes nothing.
    // A new band spans the usable width, is 25 mm tall for data and 10 mm otherwise, and becomes
    // the current band.
    if (!clases.contains(int(tipo)))
        return -1;
    Banda b;
    b.tipo = tipo;
    b.clase = clases[int(tipo)].first;
    b.nombre = nombreNuevo(clases[int(tipo)].second);
    const Pagina &p = pagina();
    b.ancho = p.anchoPapel - p.margenIzquierdo - p.margenDerecho;
    b.alto = Longitud::deMm(tipo == TipoBanda::DatosMaestros ? 25 : 10);
    if (tipo == TipoBanda::DatosMaestros)
        b.conjunto = Conjunto;
    // The new band's arriba is the largest arriba plus height among the existing bands, or zero on
    // an empty page.
    Longitud y;
    for (const Banda &x : p.bandas)
        y = std::max(y, x.arriba + x.alto);
    b.arriba = y;
    registra();
    paginaMod().bandas.append(b);
    m_bandaActual = int(pagina().bandas.size()) - 1;
    hecho();
    return m_bandaActual;
}

void DisenadorDocumento::quitaBanda(int banda)
{
    // Removing a band shifts the indices after it, so RefVista values could point at other views.
    // The selection is cleared and the current band resets to the first remaining master-data
    // band.
    if (banda < 0 || banda >= pagina().bandas.size())
        return;
    registra();
    paginaMod().bandas.removeAt(banda);
    m_sel.clear();
    m_bandaActual = -1;
    for (int i = 0; i < pagina().bandas.size(); ++i)
        if (pagina().bandas[i].tipo == TipoBanda::DatosMaestros) {
            m_bandaActual = i;
            break;
        }
    hecho();
    emit seleccionCambiada();
}
