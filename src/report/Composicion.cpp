/*
 * Lays out the bands of a report template into pages and hands each finished page to a callback.
 * Compositor works on one Pagina. Its constructor sorts the visible bands into page-level bands
 * and, per master data band, a header, group headers and footers, details and a data footer,
 * matched by vertical position. compone then walks each master band's records, placing label rows
 * of up to k records side by side and flowing to the next column or page through cabe. One
 * PaginaCompuesta buffer is reused for every page, so the callback must copy whatever it keeps.
 */
#include "report/Composicion.h"

#include <algorithm>

namespace {

class Compositor
{
public:
    // Example for column positions: 200 units of printable width, 3 columns and no column width
    // give x offsets 0, 66.67 and 133.33. Explicit posicionesColumnas take precedence for as many
    // columns as they list, and the column count is clamped to 1 through 1000.
    Compositor(const Pagina &p, ResumenComposicion &c, const EntregaPagina &entrega, int numeroInicial)
        : m_p(p), m_c(c), m_entrega(entrega), m_numero(numeroInicial)
    {
        m_x0 = p.margenIzquierdo;
        m_y0 = p.margenSuperior;
        m_ancho = p.anchoPapel - p.margenIzquierdo - p.margenDerecho;
        m_yFin = p.altoPapel - p.margenInferior;
        m_columnas = std::clamp(p.columnas, 1, 1000);
        for (int i = 0; i < m_columnas; ++i) {
            Longitud x;
            if (i < p.posicionesColumnas.size())
                x = p.posicionesColumnas[i];
            else
                x = (p.anchoColumna.esCero() ? m_ancho / double(m_columnas) : p.anchoColumna) * qint64(i);
            m_xCol.append(x);
        }
        // With a single column the column width is the full printable width, whatever anchoColumna
        // holds.
        m_anchoCol = p.columnas > 1 ? (p.anchoColumna.esCero() ? m_ancho / double(m_columnas) : p.anchoColumna) : m_ancho;
        // Names index all bands, visible or not; hija checks visibility later.
        for (const Banda &b : p.bandas)
            if (!b.nombre.isEmpty())
                m_porNombre.insert(b.nombre, &b);
        for (const Banda &b : p.bandas) {
            if (!b.visible)
                continue;
            switch (b.tipo) {
            // Only the first visible band of each page-level type is used; master bands keep their
            // list order, which is the order compone processes them in.
            case TipoBanda::TituloInforme: if (!m_titulo) m_titulo = &b; break;
            case TipoBanda::EncabezadoPagina: if (!m_encabezado) m_encabezado = &b; break;
            case TipoBanda::PiePagina: if (!m_piePagina) m_piePagina = &b; break;
            case TipoBanda::ResumenInforme: if (!m_resumen) m_resumen = &b; break;
            case TipoBanda::DatosMaestros: m_maestras.append(&b); break;
            default: break;
            }
        }
        // Encabezados (de datos y de grupo) van con la banda de datos más cercana por debajo;
        // pies de grupo y detalles, con la más cercana por encima
        auto debajo = [&](const Banda &b) -> const Banda * {
            // Nearest master at or below the band; a band below every master falls back to the
            // last master.
            const Banda *r = nullptr;
            for (const Banda *m : m_maestras)
                if (m->arriba >= b.arriba && (!r || m->arriba < r->arriba))
                    r = m;
            return r ? r : (m_maestras.isEmpty() ? nullptr : m_maestras.last());
        };
        auto encima = [&](const Banda &b) -> const Banda * {
            // Nearest master at or above the band; a band above every master falls back to the
            // first master.
            const Banda *r = nullptr;
            for (const Banda *m : m_maestras)
                if (m->arriba <= b.arriba && (!r || m->arriba > r->arriba))
                    r = m;
            return r ? r : (m_maestras.isEmpty() ? nullptr : m_maestras.first());
        };
        for (const Banda &b : p.bandas) {
            if (!b.visible)
                continue;
            if (b.tipo == TipoBanda::EncabezadoDatos) {
                // Only the first data header found for a master is kept.
                if (const Banda *m = debajo(b); m && !m_encabezados.contains(m))
                    m_encabezados.insert(m, &b);
            } else if (b.tipo == TipoBanda::EncabezadoGrupo) {
                if (const Banda *m = debajo(b))
                    m_grupos[m].append({&b, nullptr});
            } else if (b.tipo == TipoBanda::Detalle) {
                if (const Banda *m = encima(b))
                    m_detalles[m].append(&b);
            }
        }
        // Grupos de afuera hacia adentro (por su posición); el pie del grupo de más adentro es el más alto
        for (auto it = m_grupos.begin(); it != m_grupos.end(); ++it) {
            // Example: group headers A, B, C from top to bottom and footers F1 above F2 give C the
            // footer F1, B the footer F2 and A none, so inner groups close nearer the data.
            std::sort(it->begin(), it->end(), [](const Grupo &a, const Grupo &b) { return a.encabezado->arriba < b.encabezado->arriba; });
            QList<const Banda *> pies;
            for (const Banda &b : p.bandas)
                if (b.visible && b.tipo == TipoBanda::PieGrupo && encima(b) == it.key())
                    pies.append(&b);
            std::sort(pies.begin(), pies.end(), [](const Banda *a, const Banda *b) { return a->arriba < b->arriba; });
            const qsizetype n = it->size();
            for (qsizetype i = 0; i < pies.size() && i < n; ++i)
                (*it)[n - 1 - i].pie = pies[i];
        }
        // Cada pie de datos va con la banda de datos más cercana por encima
        for (const Banda &b : p.bandas) {
            if (b.tipo != TipoBanda::PieDatos || !b.visible)
                continue;
            const Banda *duena = nullptr;
            for (const Banda *m : m_maestras)
                if (m->arriba <= b.arriba && (!duena || m->arriba > duena->arriba))
                    duena = m;
            if (!duena && !m_maestras.isEmpty())
                duena = m_maestras.first();
            // A data footer above every master goes to the first master; insert replaces, so with
            // several footers for one master the last in band order wins.
            if (duena)
                m_pies.insert(duena, &b);
        }
    }

    // Starts the first page, then handles each master band: its data header (only if it has
    // records), its records with group changes, children and details, then group footers and the
    // data footer. Finally it places the report summary and closes the last page. It stops as soon
    // as the callback asks to stop.
    void compone(const FilasDeBanda &filas, int saltar, const ValorDeGrupo &valorGrupo, const AvanceDeBanda &avance)
    {
        nuevaPagina();
        for (const Banda *m : m_maestras) {
            if (m_parar)
                return;
            const int n = std::max(0, filas(*m));
            // k is the number of labels across a row, clamped to 1 through 1000.
            const int k = std::clamp(m->columnas, 1, 1000);
            // With one label per row the step is zero and the width is the band's own width capped
            // at the column width. When anchoColumna is zero the step is the column width divided
            // by k, with no extra spacing.
            const Longitud anchoEtq = k > 1 ? (m->anchoColumna.esCero() ? m_anchoCol / double(k) : m->anchoColumna)
                                            : (m->ancho.esCero() ? m_anchoCol : std::min(m->ancho, m_anchoCol));
            const Longitud paso = k > 1 ? (m->anchoColumna.esCero() ? m_anchoCol / double(k) : m->anchoColumna + m->espacioColumna)
                                        : Longitud();
            // Posiciones saltadas de una hoja ya usada: sólo en la primera banda de datos, y
            // dentro de la primera hoja
            if (saltar > 0) {
                // Example: 250 units free below the column top, bands 25 high, k of 3 and two page
                // columns from the current one give 10 × 3 × 2 = 60 positions, so saltar 60 fails
                // with "La etiqueta inicial 61".
                const qint64 capacidad = capacidadHoja(*m, k);
                if (saltar >= capacidad) {
                    m_c.error = QStringLiteral("La etiqueta inicial %1 está fuera de la hoja, que tiene %2 etiquetas.")
                                    .arg(qint64(saltar) + 1)
                                    .arg(capacidad);
                    return;
                }
            }
            const QList<Grupo> grupos = m_grupos.value(m);
            const QList<const Banda *> detalles = m_detalles.value(m);
            // Valores de grupo del registro anterior
            QStringList anteriores;
            auto valores = [&](int r) {
                QStringList l;
                for (const Grupo &g : grupos)
                    l << (valorGrupo ? valorGrupo(*g.encabezado, r) : QString());
                return l;
            };
            if (n > 0)
                if (const Banda *e = m_encabezados.value(m))
                    colocaConHijas(*e, 0, 0);
            // 'vacios': posiciones que aún se saltan; 'r': siguiente registro
            int vacios = saltar, r = 0;
            while ((vacios > 0 || r < n) && !m_parar) {
                if (vacios == 0 && !grupos.isEmpty()) {
                    const QStringList actuales = valores(r);
                    // nivel stops at the first group whose value changed. With values (X, Y, Z)
                    // after (X, Q, Z) it is 1, so the footers of groups 2 and 1 close with the
                    // last placed record and headers 1 and 2 open with record r.
                    int nivel = 0;
                    if (!anteriores.isEmpty())
                        while (nivel < grupos.size() && actuales[nivel] == anteriores[nivel])
                            ++nivel;
                    if (anteriores.isEmpty() || nivel < grupos.size()) {
                        if (!anteriores.isEmpty())
                            for (qsizetype g = grupos.size() - 1; g >= nivel; --g)
                                if (grupos[g].pie)
                                    colocaConHijas(*grupos[g].pie, m_ultimaFila, 0);
                        for (qsizetype g = nivel; g < grupos.size(); ++g)
                            colocaConHijas(*grupos[g].encabezado, r, 0);
                    }
                    anteriores = actuales;
                }
                // Un renglón de etiquetas: hasta k registros, sin pasar de un grupo a otro
                cabe(m->alto);
                // Each skipped position consumes a slot without a record, so the leading slots of
                // the first row stay empty.
                for (int j = 0; j < k && (vacios > 0 || r < n); ++j) {
                    if (vacios > 0) {
                        --vacios;
                        continue;
                    }
                    // A row ends early when a record's group values differ from the row's, so each
                    // row holds records of one group only; that record starts the next row.
                    if (j > 0 && r > 0 && !grupos.isEmpty() && valores(r) != anteriores)
                        break;
                    // avance lets one label cover several records: returning 6 for r of 4 places
                    // one label for records 4 to 6, adds 3 to the label count and continues at 7.
                    // Results are clamped between r and n.
                    const int hasta = avance ? std::clamp(avance(*m, r, n), r, n) : r;
                    m_pagina.bandas.append({m, m_x0 + m_xCol[m_col] + m->izquierda + paso * qint64(j), m_y, anchoEtq, m->alto, r,
                                            r + 1, hasta, n});
                    m_ultimaFila = std::min(hasta, n - 1);
                    m_c.etiquetas += m_ultimaFila - r + 1;
                    r = hasta + 1;
                }
                // The row advances by the band height even when every slot in it was skipped.
                m_y += m->alto;
                // Children and details follow a row only once some record has been placed; they
                // use the last record of the row.
                if (m_ultimaFila >= 0) {
                    if (const Banda *h = hija(*m))
                        colocaConHijas(*h, m_ultimaFila, 1);
                    for (const Banda *d : detalles)
                        colocaDetalle(*d, *m, filas);
                }
            }
            // Skipping applies only to the first master band.
            saltar = 0;
            // At the end every group closes, innermost first.
            if (n > 0)
                for (qsizetype g = grupos.size() - 1; g >= 0; --g)
                    if (grupos[g].pie)
                        colocaConHijas(*grupos[g].pie, m_ultimaFila, 0);
            if (const Banda *pie = m_pies.value(m))
                colocaConHijas(*pie, m_ultimaFila, 0);
        }
        if (m_resumen)
            colocaConHijas(*m_resumen, m_ultimaFila, 0);
        cierraPagina();
    }

    int numero() const { return m_numero; }
    bool parado() const { return m_parar; }

private:
    // Etiquetas de una banda que caben en lo que queda de la hoja
    qint64 capacidadHoja(const Banda &m, int k) const
    {
        // Heights are compared as integer EMU, and a band with no height counts as one row.
        const qint64 alto = m.alto.emu();
        const qint64 libre = (limite() - m_yCol).emu();
        const qint64 filas = alto > 0 ? std::max<qint64>(1, libre / alto) : 1;
        // Counts rows from the column top m_yCol rather than from the current position, multiplied
        // by labels per row and by the page columns left.
        return filas * k * std::max(1, m_columnas - m_col);
    }

    // Space for the page footer is reserved at the bottom.
    Longitud limite() const { return m_piePagina ? m_yFin - m_piePagina->alto : m_yFin; }

    // Pasa a la siguiente columna o página si 'alto' no cabe
    void cabe(Longitud alto)
    {
        // A band taller than an empty column is placed anyway and may overflow, since moving it
        // would never help.
        if (m_y + alto <= limite() || m_y == m_yCol)
            return; // cabe, o no cabría nunca: se pone recortada
        // Moves to the next page column before starting a new page.
        if (m_col + 1 < m_columnas) {
            ++m_col;
            m_y = m_yCol;
            return;
        }
        cierraPagina();
        nuevaPagina();
    }

    void coloca(const Banda &b, int fila, int linea)
    {
        // Bands other than labels take the whole column width.
        m_pagina.bandas.append({&b, m_x0 + m_xCol[m_col] + b.izquierda, m_y, m_anchoCol, b.alto, fila, linea});
        m_y += b.alto;
    }

    // Banda hija visible de una banda (por su nombre)
    const Banda *hija(const Banda &b) const
    {
        if (b.hija.isEmpty())
            return nullptr;
        const Banda *h = m_porNombre.value(b.hija);
        return h && h->visible && h->tipo == TipoBanda::Hija ? h : nullptr;
    }

    // Coloca la banda y detrás su cadena de hijas (acotada: una cadena circular no se repite)
    void colocaConHijas(const Banda &b, int fila, int nivel)
    {
        const Banda *x = &b;
        // At most 16 bands per chain, so a chain that names an earlier band again stops. Each band
        // goes through cabe separately, so a child may start a new column or page apart from its
        // parent.
        for (int i = 0; x && i < MaximasHijas; ++i) {
            cabe(x->alto);
            coloca(*x, fila, 0);
            x = hija(*x);
        }
        Q_UNUSED(nivel);
    }

    // Detalle de un registro: una vez con el mismo registro si usa el conjunto de su banda de
    // datos; si usa otro, todos los registros de ése
    void colocaDetalle(const Banda &d, const Banda &maestra, const FilasDeBanda &filas)
    {
        // A detail with no dataset, or with the master's dataset (compared case-insensitively), is
        // placed once for the last record.
        if (d.conjunto.isEmpty() || d.conjunto.compare(maestra.conjunto, Qt::CaseInsensitive) == 0) {
            colocaConHijas(d, m_ultimaFila, 0);
            return;
        }
        // Otherwise every row of its own dataset is placed, capped at 1,000,000, each with line
        // r+1.
        const int n = std::min(std::max(0, filas(d)), MaximoDetalle);
        for (int r = 0; r < n; ++r) {
            cabe(d.alto);
            coloca(d, r, r + 1);
        }
    }

    // La página nueva reusa la lista de la anterior, ya entregada: la composición no guarda páginas
    void nuevaPagina()
    {
        m_pagina.pagina = &m_p;
        // Page numbers post-increment, so numero() afterwards gives the next page's number.
        m_pagina.numero = m_numero++;
        m_pagina.bandas.clear();
        m_y = m_y0;
        m_col = 0;
        // Título y encabezado a todo lo ancho
        if (m_primera && m_titulo) {
            m_pagina.bandas.append({m_titulo, m_x0 + m_titulo->izquierda, m_y, m_ancho, m_titulo->alto, -1, 0});
            m_y += m_titulo->alto;
            for (const Banda *h = hija(*m_titulo); h; h = nullptr) {
                m_pagina.bandas.append({h, m_x0 + h->izquierda, m_y, m_ancho, h->alto, -1, 0});
                m_y += h->alto;
            }
        }
        // The page header is skipped on the first page unless enPrimeraPagina is set; it gets the
        // last placed record, or -1 before any.
        if (m_encabezado && (!m_primera || m_encabezado->enPrimeraPagina)) {
            m_pagina.bandas.append({m_encabezado, m_x0 + m_encabezado->izquierda, m_y, m_ancho, m_encabezado->alto, m_ultimaFila, 0});
            m_y += m_encabezado->alto;
        }
        m_primera = false;
        // m_yCol marks the top of the column area, where every column restarts.
        m_yCol = m_y;
    }

    // Entrega la página terminada (con su pie); si quien la recibe pide parar, no se entrega otra
    void cierraPagina()
    {
        // After a stop no further page is delivered or counted.
        if (m_parar)
            return;
        // The page footer sits at the bottom of the page however much of the page is used.
        if (m_piePagina)
            m_pagina.bandas.append({m_piePagina, m_x0 + m_piePagina->izquierda, m_yFin - m_piePagina->alto, m_ancho,
                                    m_piePagina->alto, m_ultimaFila, 0});
        ++m_c.paginas;
        // Without a callback, pages are only counted.
        if (m_entrega && !m_entrega(m_pagina))
            m_parar = true;
    }

    const Pagina &m_p;
    ResumenComposicion &m_c;
    // Held by reference, so the callback object must outlive the Compositor.
    const EntregaPagina &m_entrega;
    int m_numero;
    bool m_parar = false;
    PaginaCompuesta m_pagina;
    Longitud m_x0, m_y0, m_ancho, m_yFin, m_anchoCol;
    int m_columnas = 1;
    QList<Longitud> m_xCol;
    const Banda *m_titulo = nullptr, *m_encabezado = nullptr, *m_piePagina = nullptr, *m_resumen = nullptr;
    QList<const Banda *> m_maestras;
    QHash<const Banda *, const Banda *> m_pies;
    struct Grupo
    {
        const Banda *encabezado = nullptr;
        const Banda *pie = nullptr;
    };
    QHash<const Banda *, QList<Grupo>> m_grupos;
    QHash<const Banda *, const Banda *> m_encabezados;
    QHash<const Banda *, QList<const Banda *>> m_detalles;
    QHash<QString, const Banda *> m_porNombre;
    static constexpr int MaximasHijas = 16;
    static constexpr int MaximoDetalle = 1000000;
    bool m_primera = true;
    Longitud m_y, m_yCol;
    int m_col = 0;
    // -1 until the first record is placed.
    int m_ultimaFila = -1;
};

} // namespace

// Each page template gets a new Compositor, but the summary and the page numbering carry over; the
// starting position applies only to the first template. Stops after a template whose callback
// asked to stop or that reported an error.
ResumenComposicion ComponePaginas(const Plantilla &forma, const FilasDeBanda &filas, const EntregaPagina &entrega,
                                  int primeraPosicion, const ValorDeGrupo &grupo, const AvanceDeBanda &avance)
{
    ResumenComposicion c;
    int numero = 1;
    for (const Pagina &p : forma.paginas) {
        Compositor comp(p, c, entrega, numero);
        comp.compone(filas, primeraPosicion, grupo, avance);
        if (comp.parado() || !c.error.isEmpty())
            break;
        primeraPosicion = 0;
        numero = comp.numero();
    }
    return c;
}

Composicion Compone(const Plantilla &forma, const FilasDeBanda &filas, int primeraPosicion, const ValorDeGrupo &grupo,
                    const AvanceDeBanda &avance)
{
    Composicion c;
    const ResumenComposicion r = ComponePaginas(
        forma, filas,
        [&c](const PaginaCompuesta &p) {
            c.paginas.append(p);
            return true;
        },
        primeraPosicion, grupo, avance);
    c.etiquetas = r.etiquetas;
    c.error = r.error;
    return c;
}

// Composes a run with 5000 records per master band and none for other bands, and stops after the
// first sheet. It returns the placements of the first master band found on that sheet, which gives
// the label positions of a full sheet.
QList<BandaColocada> PosicionesPrimeraHoja(const Plantilla &forma)
{
    // Con más registros de los que caben en cualquier hoja; sólo cuentan las bandas de datos
    constexpr int kRegistros = 5000;
    QList<BandaColocada> hoja;
    ComponePaginas(
        forma, [](const Banda &b) { return b.tipo == TipoBanda::DatosMaestros ? kRegistros : 0; },
        [&hoja](const PaginaCompuesta &p) {
            hoja = p.bandas;
            return false; // basta la primera hoja
        });
    QList<BandaColocada> r;
    const Banda *primera = nullptr;
    for (const BandaColocada &b : hoja) {
        // Bands without a record row, such as titles, headers and footers, are skipped.
        if (b.banda->tipo != TipoBanda::DatosMaestros || b.fila < 0)
            continue;
        if (!primera)
            primera = b.banda;
        if (b.banda == primera)
            r.append(b);
    }
    return r;
}
