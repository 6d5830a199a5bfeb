// Documento del diseñador: órdenes de edición sobre lo elegido y gestos del ratón
#include "report/DisenadorDocumento.h"

#include "report/CodigoBarras.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------- órdenes

bool DisenadorDocumento::nombreUsado(const QString &nombre) const
{
    // Looks through every page of the form, not only the current one. It checks each page name,
    // the page's own views, each band name and each band's views, and stops at the first match.
    for (const Pagina &p : m_forma.paginas) {
        if (p.nombre == nombre)
            return true;
        for (const Vista &v : p.vistas)
            if (v.nombre == nombre)
                return true;
        for (const Banda &b : p.bandas) {
            if (b.nombre == nombre)
                return true;
            for (const Vista &v : b.vistas)
                if (v.nombre == nombre)
                    return true;
        }
    }
    return false;
}

// Gathers every page, band and view name of the form into a set, then tries prefix1, prefix2 and
// so on until one is free. For example, with Memo1 and Memo2 taken, Memo3 is returned. The loop
// always ends because the set is finite.
QString DisenadorDocumento::nombreNuevo(const QString &prefijo) const
{
    QSet<QString> usados;
    for (const Pagina &p : m_forma.paginas) {
        usados.insert(p.nombre);
        for (const Vista &v : p.vistas)
            usados.insert(v.nombre);
        for (const Banda &b : p.bandas) {
            usados.insert(b.nombre);
            for (const Vista &v : b.vistas)
                usados.insert(v.nombre);
        }
    }
    for (int n = 1;; ++n) {
        const QString s = prefijo + QString::number(n);
        if (!usados.contains(s))
            return s;
    }
}

// Builds a view with the defaults for its kind. An unknown kind keeps the default-constructed
// values.
Vista DisenadorDocumento::VistaNueva(TipoVista tipo)
{
    Vista v;
    v.tipo = tipo;
    switch (tipo) {
    case TipoVista::Memo:
        v.clase = QStringLiteral("TfrxMemoView");
        v.ancho = Longitud::deMm(40);
        v.alto = Longitud::deMm(6);
        v.fuente.ponPuntos(10);
        v.texto = QStringLiteral("Texto");
        break;
    case TipoVista::CodigoBarras:
    case TipoVista::Codigo2D:
        // A 2D code is stored as an ordinary barcode of type bcCode128, so Prefijo later names it
        // BarCode.
        v.tipo = TipoVista::CodigoBarras;
        v.clase = QStringLiteral("TfrxBarCodeView");
        v.tipoBarras = QStringLiteral("bcCode128");
        v.ancho = Longitud::deMm(40);
        v.alto = Longitud::deMm(15);
        v.texto = QStringLiteral("12345678");
        v.fuente.ponPuntos(8);
        break;
    case TipoVista::Linea:
        v.clase = QStringLiteral("TfrxLineView");
        v.ancho = Longitud::deMm(30);
        // A line has zero height and draws only its top border.
        v.alto = Longitud();
        v.marco.lados = MarcoArriba;
        break;
    case TipoVista::Figura:
        v.clase = QStringLiteral("TfrxShapeView");
        v.ancho = Longitud::deMm(30);
        v.alto = Longitud::deMm(15);
        break;
    case TipoVista::Imagen:
        v.clase = QStringLiteral("TfrxPictureView");
        v.ancho = Longitud::deMm(20);
        v.alto = Longitud::deMm(20);
        break;
    case TipoVista::Desconocida: break;
    }
    return v;
}

namespace {
// Gives the name prefix for each kind of view; an unknown kind gets Objeto.
QString Prefijo(TipoVista t)
{
    switch (t) {
    case TipoVista::Memo: return QStringLiteral("Memo");
    case TipoVista::CodigoBarras: return QStringLiteral("BarCode");
    case TipoVista::Codigo2D: return QStringLiteral("Barcode2D");
    case TipoVista::Linea: return QStringLiteral("Line");
    case TipoVista::Figura: return QStringLiteral("Shape");
    case TipoVista::Imagen: return QStringLiteral("Picture");
    case TipoVista::Desconocida: break;
    }
    return QStringLiteral("Objeto");
}
} // namespace

RefVista DisenadorDocumento::agrega(Vista v, int banda)
{
    // A band index past the end of the page's bands, or one naming a band of unknown type, falls
    // back to -1, the page's own list of views. registra is called before anything is touched,
    // because it records the state from before the change.
    if (banda >= pagina().bandas.size() || (banda >= 0 && pagina().bandas[banda].tipo == TipoBanda::Desconocida))
        banda = -1;
    registra();
    // An empty name or one already in use anywhere in the form is replaced by a fresh one. A
    // pasted or duplicated view never shares a name.
    if (v.nombre.isEmpty() || nombreUsado(v.nombre))
        v.nombre = nombreNuevo(Prefijo(v.tipo));
    QList<Vista> &l = listaDe(banda);
    l.append(v);
    // The appended view is the last in its list, so its index is size minus one. The selection is
    // replaced by this single view.
    const RefVista r{banda, int(l.size()) - 1};
    m_sel = {r};
    if (banda >= 0)
        m_bandaActual = banda;
    hecho();
    emit seleccionCambiada();
    return r;
}

RefVista DisenadorDocumento::agregaEn(TipoVista tipo, int banda, Longitud x, Longitud y, Longitud ancho, Longitud alto)
{
    // The position always passes through ajusta. The size does too, but only when a nonzero size
    // is given, for example a dragged rectangle; otherwise the VistaNueva defaults stay. Every
    // kind except a line gets at least one grid step on each side. With a 2 mm step, a 0.5 mm wide
    // drag gives a 2 mm wide view.
    Vista v = VistaNueva(tipo);
    v.izquierda = ajusta(x);
    v.arriba = ajusta(y);
    if (!ancho.esCero() || !alto.esCero()) {
        v.ancho = ajusta(ancho);
        v.alto = tipo == TipoVista::Linea ? ajusta(alto) : std::max(ajusta(alto), m_paso);
        if (tipo != TipoVista::Linea)
            v.ancho = std::max(v.ancho, m_paso);
    }
    return agrega(v, banda);
}

bool DisenadorDocumento::ponImagenDeArchivo(const QString &archivo, QString &error)
{
    QImageReader lector(archivo);
    const QImage img = lector.read();
    // On failure the reader's own message goes into error and the selection is left untouched.
    if (img.isNull()) {
        error = QStringLiteral("No se pudo leer la imagen %1: %2").arg(archivo, lector.errorString());
        return false;
    }
    // Whatever the file's format, the image is re-encoded as PNG in memory before it is stored.
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    // Only selected picture views take the image; other kinds are skipped. campo is cleared so the
    // view keeps the stored image. With nothing selected, nothing changes and true is still
    // returned.
    cambiaSeleccion({}, [&](Vista &v) {
        if (v.tipo == TipoVista::Imagen) {
            v.ponImagenPng(png);
            v.campo.clear();
        }
    });
    return true;
}

// The deltas are applied as given, with no grid snapping. The whole move is one undo step, and
// references that no longer resolve are skipped.
void DisenadorDocumento::mueve(Longitud dx, Longitud dy)
{
    if (m_sel.isEmpty())
        return;
    registra();
    for (const RefVista &r : std::as_const(m_sel))
        if (Vista *v = vistaMod(r)) {
            v->izquierda += dx;
            v->arriba += dy;
        }
    hecho();
}

void DisenadorDocumento::redimensiona(Longitud dAncho, Longitud dAlto)
{
    if (m_sel.isEmpty())
        return;
    registra();
    for (const RefVista &r : std::as_const(m_sel))
        if (Vista *v = vistaMod(r)) {
            // Las líneas pueden quedar en cero; lo demás conserva al menos un paso
            const Longitud minimo = v->tipo == TipoVista::Linea ? Longitud() : m_paso;
            // With a 2 mm step, a 5 mm wide memo shrunk by 4 mm ends at 2 mm. A line shrunk the
            // same way stops at 0.
            v->ancho = std::max(minimo, v->ancho + dAncho);
            v->alto = std::max(minimo, v->alto + dAlto);
        }
    hecho();
}

void DisenadorDocumento::elimina()
{
    if (m_sel.isEmpty())
        return;
    registra();
    // De atrás hacia adelante para que los índices sigan valiendo
    QList<RefVista> l = seleccionOrdenada();
    for (auto it = l.crbegin(); it != l.crend(); ++it)
        if (vista(*it))
            listaDe(it->banda).removeAt(it->indice);
    // The old indices no longer point at the same views, so the selection is emptied.
    m_sel.clear();
    hecho();
    emit seleccionCambiada();
}

// Copying does not touch the form, so there is no undo step. The clipboard is replaced, and it
// remembers the band of the first view in sorted order for pega.
void DisenadorDocumento::copia()
{
    if (m_sel.isEmpty())
        return;
    m_copia.clear();
    const QList<RefVista> l = seleccionOrdenada();
    m_bandaCopia = l.first().banda;
    for (const RefVista &r : l)
        if (const Vista *v = vista(r))
            m_copia.append(*v);
}

void DisenadorDocumento::corta()
{
    // The copy must come first, because elimina empties the selection that copia reads.
    copia();
    elimina();
}

void DisenadorDocumento::pega()
{
    if (m_copia.isEmpty())
        return;
    // The target band is the first selected view's band, or else the band the copy came from. If
    // that is invalid, the current band is used. If that is also out of range, the views go to the
    // page's own list.
    int banda = !m_sel.isEmpty() ? m_sel.first().banda : m_bandaCopia;
    if (banda >= pagina().bandas.size() || (banda >= 0 && pagina().bandas[banda].tipo == TipoBanda::Desconocida))
        banda = m_bandaActual;
    if (banda >= pagina().bandas.size())
        banda = -1;
    registra();
    QList<Vista> &l = listaDe(banda);
    m_sel.clear();
    for (Vista v : std::as_const(m_copia)) {
        // Only the pasted copies are shifted, not m_copia itself, so pasting twice puts both
        // copies at the same spot.
        v.nombre = nombreNuevo(Prefijo(v.tipo));
        // Un paso de la rejilla abajo a la derecha, para que se vea la copia
        v.izquierda += m_paso;
        v.arriba += m_paso;
        l.append(v);
        // The selection becomes exactly the pasted views.
        m_sel.append({banda, int(l.size()) - 1});
    }
    hecho();
    emit seleccionCambiada();
}

void DisenadorDocumento::alFrente()
{
    cambiaCapa(true);
}

void DisenadorDocumento::alFondo()
{
    cambiaCapa(false);
}

// For example, in a band [A,B,C,D] with B and D selected, both are taken out to give [A,C] and
// then [B,D]. Sending them to the front gives [A,C,B,D] with the selection at 2 and 3. Sending
// them to the back gives [B,D,A,C] with the selection at 0 and 1. This relies on seleccionOrdenada
// sorting by band and index.
void DisenadorDocumento::cambiaCapa(bool alFrente)
{
    if (m_sel.isEmpty())
        return;
    registra();
    QList<RefVista> l = seleccionOrdenada();
    QList<RefVista> nueva;
    // Por banda: se sacan las elegidas (de atrás hacia adelante) y se ponen al final
    // (al frente) o al principio (al fondo), en su orden
    QMap<int, QList<Vista>> sacadas;
    for (auto it = l.crbegin(); it != l.crend(); ++it)
        sacadas[it->banda].prepend(listaDe(it->banda).takeAt(it->indice));
    // QMap visits the bands in ascending order. Each new index is recorded at insertion time, and
    // later insertions go after it, so the recorded indices stay valid.
    for (auto it = sacadas.cbegin(); it != sacadas.cend(); ++it) {
        QList<Vista> &lista = listaDe(it.key());
        const QList<Vista> &vs = it.value();
        for (int i = 0; i < vs.size(); ++i) {
            const int pos = alFrente ? int(lista.size()) : i;
            lista.insert(pos, vs[i]);
            nueva.append({it.key(), pos});
        }
    }
    m_sel = nueva;
    hecho();
    emit seleccionCambiada();
}

void DisenadorDocumento::alinea(Alineacion a)
{
    if (m_sel.size() < 2)
        return;
    // The reference is the first view in selection order, not in sorted order. It stays put while
    // every other view moves to match it.
    const RefVista ref = m_sel.first();
    const Vista *rv = vista(ref);
    if (!rv)
        return;
    // Todo en EMU desde la esquina del papel, para alinear entre bandas distintas
    auto origen = [this](int banda) {
        const QPointF o = origenUnidades(banda);
        return QPair<Longitud, Longitud>(Longitud::deUnidades(o.x()), Longitud::deUnidades(o.y()));
    };
    const auto o0 = origen(ref.banda);
    const Longitud x0 = o0.first + rv->izquierda, y0 = o0.second + rv->arriba;
    registra();
    for (int i = 1; i < m_sel.size(); ++i) {
        Vista *v = vistaMod(m_sel[i]);
        if (!v)
            continue;
        const auto o = origen(m_sel[i].banda);
        switch (a) {
        case Alineacion::Izquierdas: v->izquierda = x0 - o.first; break;
        // Example: the reference sits at 10 mm on the paper and is 40 mm wide, so its right edge
        // is at 50 mm. A 20 mm wide view in a band whose origin is 5 mm gets izquierda = 50 - 20 -
        // 5 = 25 mm.
        case Alineacion::Derechas: v->izquierda = x0 + rv->ancho - v->ancho - o.first; break;
        case Alineacion::Arriba: v->arriba = y0 - o.second; break;
        case Alineacion::Abajo: v->arriba = y0 + rv->alto - v->alto - o.second; break;
        case Alineacion::CentrosH: v->izquierda = x0 + (rv->ancho - v->ancho) / 2.0 - o.first; break;
        case Alineacion::CentrosV: v->arriba = y0 + (rv->alto - v->alto) / 2.0 - o.second; break;
        // Size matching keeps the view's position and copies only the dimension.
        case Alineacion::MismoAncho: v->ancho = rv->ancho; break;
        case Alineacion::MismoAlto: v->alto = rv->alto; break;
        }
    }
    hecho();
}

// The change is applied to the live form, with a full copy kept aside. If the form ends up equal
// to that copy, no undo entry is made and hecho is not called.
void DisenadorDocumento::cambiaSeleccion(const QString &clave, const std::function<void(Vista &)> &cambio)
{
    if (m_sel.isEmpty())
        return;
    // Sólo se registra si algo cambia de verdad
    Plantilla antes = m_forma;
    for (const RefVista &r : std::as_const(m_sel))
        if (Vista *v = vistaMod(r))
            cambio(*v);
    if (m_forma == antes)
        return;
    // The pre-change form is swapped back in so registra records it under clave. Then the changed
    // form is restored.
    std::swap(antes, m_forma);
    registra(clave);
    m_forma = std::move(antes);
    hecho();
}

// Sets a view's geometry in absolute terms. A missing view or identical values return without an
// undo entry.
void DisenadorDocumento::ponGeometria(const RefVista &r, Longitud x, Longitud y, Longitud ancho, Longitud alto)
{
    const Vista *v = vista(r);
    if (!v || (v->izquierda == x && v->arriba == y && v->ancho == ancho && v->alto == alto))
        return;
    registra(QStringLiteral("geometria"));
    Vista *m = vistaMod(r);
    m->izquierda = x;
    m->arriba = y;
    m->ancho = ancho;
    m->alto = alto;
    hecho();
}

// ---------------------------------------------------------------- gestos

void DisenadorDocumento::iniciaGesto()
{
    // The snapshot of the form, the selection and the page is the undo entry that terminaGesto may
    // push. arrastra and arrastraAsa do nothing unless this has run first.
    m_inicioGesto = {m_forma, m_sel, m_pagina};
    m_gesto = true;
    m_gestoCambio = false;
}

// dx and dy are totals since the gesture began, applied to the starting positions, so repeated
// calls do not pile up rounding. No undo step is recorded here. Only m_modificado is set, and the
// layout is recomputed only when something moved.
void DisenadorDocumento::arrastra(Longitud dx, Longitud dy)
{
    if (!m_gesto || m_sel.isEmpty())
        return;
    // Desde la posición inicial: la primera vista elegida cae en la rejilla y las demás la siguen
    const Pagina &inicio = m_inicioGesto.forma.paginas[m_pagina];
    auto original = [&](const RefVista &r) -> const Vista & {
        return r.banda < 0 ? inicio.vistas[r.indice] : inicio.bandas[r.banda].vistas[r.indice];
    };
    const Vista &guia = original(m_sel.first());
    // Only the lead view is snapped; the others keep their offset from it. Say the lead is at 3
    // mm, dx is 4.2 mm and ajusta puts 7.2 on 8. Then ddx is 5, and a view starting at 10 mm moves
    // to 15 mm.
    const Longitud ddx = ajusta(guia.izquierda + dx) - guia.izquierda;
    const Longitud ddy = ajusta(guia.arriba + dy) - guia.arriba;
    bool cambia = false;
    for (const RefVista &r : std::as_const(m_sel)) {
        const Vista &o = original(r);
        Vista *v = vistaMod(r);
        if (!v)
            continue;
        if (v->izquierda != o.izquierda + ddx || v->arriba != o.arriba + ddy) {
            v->izquierda = o.izquierda + ddx;
            v->arriba = o.arriba + ddy;
            cambia = true;
        }
    }
    if (cambia) {
        m_gestoCambio = true;
        m_modificado = true;
        calculaDisposicion();
        emit cambiado();
    }
}

// Works from the view's edges at the start of the gesture. Only the edges the handle moves are
// snapped.
void DisenadorDocumento::arrastraAsa(const RefVista &r, Asa asa, Longitud dx, Longitud dy)
{
    if (!m_gesto || !vista(r))
        return;
    const Pagina &inicio = m_inicioGesto.forma.paginas[m_pagina];
    const Vista &o = r.banda < 0 ? inicio.vistas[r.indice] : inicio.bandas[r.banda].vistas[r.indice];
    Longitud izq = o.izquierda, arr = o.arriba, der = o.izquierda + o.ancho, aba = o.arriba + o.alto;
    const bool linea = o.tipo == TipoVista::Linea;
    switch (asa) {
    case Asa::ArribaIzq: izq = ajusta(izq + dx); arr = ajusta(arr + dy); break;
    case Asa::Arriba: arr = ajusta(arr + dy); break;
    case Asa::ArribaDer: der = ajusta(der + dx); arr = ajusta(arr + dy); break;
    case Asa::Derecha: der = ajusta(der + dx); break;
    case Asa::AbajoDer: der = ajusta(der + dx); aba = ajusta(aba + dy); break;
    case Asa::Abajo: aba = ajusta(aba + dy); break;
    case Asa::AbajoIzq: izq = ajusta(izq + dx); aba = ajusta(aba + dy); break;
    case Asa::Izquierda: izq = ajusta(izq + dx); break;
    case Asa::Ninguna: return;
    }
    const Longitud minimo = linea ? Longitud() : m_paso;
    // When dragging past the opposite edge, the moved edge is held one minimum size away and the
    // fixed edge stays. With a 2 mm step and the right edge at 30 mm, dragging the left edge to 31
    // mm leaves it at 28 mm.
    if (der - izq < minimo) {
        if (asa == Asa::ArribaIzq || asa == Asa::AbajoIzq || asa == Asa::Izquierda)
            izq = der - minimo;
        else
            der = izq + minimo;
    }
    if (aba - arr < minimo) {
        if (asa == Asa::ArribaIzq || asa == Asa::ArribaDer || asa == Asa::Arriba)
            arr = aba - minimo;
        else
            aba = arr + minimo;
    }
    Vista *v = vistaMod(r);
    // A move that lands on the same geometry emits nothing.
    if (v->izquierda == izq && v->arriba == arr && v->ancho == der - izq && v->alto == aba - arr)
        return;
    v->izquierda = izq;
    v->arriba = arr;
    v->ancho = der - izq;
    v->alto = aba - arr;
    m_gestoCambio = true;
    m_modificado = true;
    calculaDisposicion();
    emit cambiado();
}

void DisenadorDocumento::terminaGesto()
{
    if (!m_gesto)
        return;
    m_gesto = false;
    // A drag that ends where it began leaves no undo entry. Otherwise the start snapshot is
    // pushed, redo is cleared and m_ultimaClave is reset.
    if (m_gestoCambio && !(m_forma == m_inicioGesto.forma)) {
        m_deshacer.append(m_inicioGesto);
        m_rehacer.clear();
        m_ultimaClave.clear();
        hecho();
    }
    // The gesture state is reset whether or not an entry was pushed.
    m_inicioGesto = {};
    m_gestoCambio = false;
}
