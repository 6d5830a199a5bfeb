// Tabla en memoria: la vista de filas visibles (árbol por posición), el orden y el filtro
#include "db/MemTable.h"

#include <stdexcept>
#include <utility>

// ---------------------------------------------------------------- vista (treap por posición)

quint32 MemTable::azar()
{
    // xorshift32: basta para equilibrar el árbol
    m_semilla ^= m_semilla << 13;
    m_semilla ^= m_semilla >> 17;
    m_semilla ^= m_semilla << 5;
    return m_semilla;
}

// This recomputes the subtree size and re-links both children's padre. It must run bottom-up after
// any child change, because vistaEn's descent relies on tam and its successor step relies on
// padre.
void MemTable::actualiza(int n)
{
    Nodo &x = m_nodos[std::size_t(n)];
    x.tam = 1 + tam(x.izq) + tam(x.der);
    if (x.izq >= 0)
        m_nodos[std::size_t(x.izq)].padre = n;
    if (x.der >= 0)
        m_nodos[std::size_t(x.der)].padre = n;
}

// Separa los primeros k nodos de n: (izquierda, derecha)
std::pair<int, int> MemTable::parte(int n, int k)
{
    if (n < 0)
        return {-1, -1};
    Nodo &x = m_nodos[std::size_t(n)];
    // k is the number of nodes that go into the left part. Example: left subtree size 2 and k 4
    // means this node and its left subtree go left, and 4 − 2 − 1 = 1 more node is split off its
    // right subtree.
    if (tam(x.izq) < k) {
        const auto [a, b] = parte(x.der, k - tam(x.izq) - 1);
        m_nodos[std::size_t(n)].der = a;
        actualiza(n);
        if (b >= 0)
            m_nodos[std::size_t(b)].padre = -1;
        return {n, b};
    }
    const auto [a, b] = parte(x.izq, k);
    m_nodos[std::size_t(n)].izq = b;
    actualiza(n);
    if (a >= 0)
        m_nodos[std::size_t(a)].padre = -1;
    return {a, n};
}

// Every node of a must precede every node of b. The root with the higher prioridad stays on top,
// which keeps heap order, and the other tree is merged into its inner side.
int MemTable::une(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    if (m_nodos[std::size_t(a)].prioridad > m_nodos[std::size_t(b)].prioridad) {
        const int d = une(m_nodos[std::size_t(a)].der, b);
        m_nodos[std::size_t(a)].der = d;
        actualiza(a);
        return a;
    }
    const int i = une(a, m_nodos[std::size_t(b)].izq);
    m_nodos[std::size_t(b)].izq = i;
    actualiza(b);
    return b;
}

void MemTable::vistaInserta(int posicion, Marca id)
{
    // A node's slot is its row id minus 1, so m_nodos must be at least as large as m_filas.
    if (m_nodos.size() < m_filas.size())
        m_nodos.resize(m_filas.size());
    const int n = int(id - 1);
    m_nodos[std::size_t(n)] = Nodo{-1, -1, -1, 1, azar()};
    // The tree is split at posicion, and the new single node is merged between the two parts. The
    // position cache is cleared because later positions shift.
    const auto [a, b] = parte(m_raiz, posicion);
    m_raiz = une(une(a, n), b);
    m_nodos[std::size_t(m_raiz)].padre = -1;
    m_cachePos = -1;
}

void MemTable::vistaQuita(Marca id)
{
    // Ids that are not in the view are ignored. The row's node is isolated by two splits (before
    // it, then one node), reset to a default Nodo, and the remaining parts are merged again.
    const int k = posicionDe(id);
    if (k < 0)
        return;
    const auto [a, b] = parte(m_raiz, k);
    const auto [uno, c] = parte(b, 1);
    m_nodos[std::size_t(uno)] = Nodo{};
    m_raiz = une(a, c);
    if (m_raiz >= 0)
        m_nodos[std::size_t(m_raiz)].padre = -1;
    m_cachePos = -1;
}

MemTable::Marca MemTable::vistaEn(int posicion) const
{
    // Out-of-range positions return 0.
    if (posicion < 0 || posicion >= cantidad())
        return 0;
    // The last lookup is cached. Asking for the same position returns at once, and asking for the
    // next one walks to the in-order successor. Sequential scans therefore avoid a descent from
    // the root each time.
    if (m_cachePos >= 0) {
        if (posicion == m_cachePos)
            return m_cacheId;
        if (posicion == m_cachePos + 1) {
            // Sucesor en orden
            int n = int(m_cacheId - 1);
            if (m_nodos[std::size_t(n)].der >= 0) {
                n = m_nodos[std::size_t(n)].der;
                while (m_nodos[std::size_t(n)].izq >= 0)
                    n = m_nodos[std::size_t(n)].izq;
            } else {
                int p = m_nodos[std::size_t(n)].padre;
                // The walk climbs while it arrives from a right child. The first ancestor reached
                // from its left child is the successor.
                while (p >= 0 && m_nodos[std::size_t(p)].der == n) {
                    n = p;
                    p = m_nodos[std::size_t(p)].padre;
                }
                n = p;
            }
            m_cachePos = posicion;
            m_cacheId = Marca(n + 1);
            return m_cacheId;
        }
    }
    // This descends by subtree sizes. Example: position 5 with a left size of 3 goes right with k
    // = 5 − 3 − 1 = 1.
    int n = m_raiz;
    int k = posicion;
    for (;;) {
        const Nodo &x = m_nodos[std::size_t(n)];
        const int i = tam(x.izq);
        if (k < i) {
            n = x.izq;
        } else if (k == i) {
            break;
        } else {
            k -= i + 1;
            n = x.der;
        }
    }
    m_cachePos = posicion;
    m_cacheId = Marca(n + 1);
    return m_cacheId;
}

void MemTable::vistaConstruye(const std::vector<Marca> &ids)
{
    // Every slot is reset, so rows not listed in ids end up outside the tree.
    m_nodos.assign(m_filas.size(), Nodo{});
    m_raiz = -1;
    m_cachePos = -1;
    // Árbol cartesiano en O(n) con una pila
    std::vector<int> pila;
    for (const Marca id : ids) {
        const int n = int(id - 1);
        m_nodos[std::size_t(n)].prioridad = azar();
        int ultimo = -1;
        // Nodes with lower priority are popped and become the new node's left subtree. The new
        // node becomes the right child of the remaining stack top. The bottom of the stack ends as
        // the root.
        while (!pila.empty() && m_nodos[std::size_t(pila.back())].prioridad < m_nodos[std::size_t(n)].prioridad) {
            ultimo = pila.back();
            pila.pop_back();
        }
        m_nodos[std::size_t(n)].izq = ultimo;
        if (!pila.empty())
            m_nodos[std::size_t(pila.back())].der = n;
        pila.push_back(n);
    }
    if (pila.empty())
        return;
    m_raiz = pila.front();
    // Tamaños y padres en postorden, sin recursión
    std::vector<std::pair<int, bool>> porVisitar{{m_raiz, false}};
    while (!porVisitar.empty()) {
        // Each node is pushed twice. The false entry pushes its children, and the true entry runs
        // actualiza once both children are done, so sizes are built bottom-up.
        const auto [n, listo] = porVisitar.back();
        porVisitar.pop_back();
        if (listo) {
            actualiza(n);
            continue;
        }
        porVisitar.push_back({n, true});
        const Nodo &x = m_nodos[std::size_t(n)];
        if (x.izq >= 0)
            porVisitar.push_back({x.izq, false});
        if (x.der >= 0)
            porVisitar.push_back({x.der, false});
    }
    m_nodos[std::size_t(m_raiz)].padre = -1;
}

// ---------------------------------------------------------------- orden y filtro

void MemTable::ordenaPor(const QString &campo, bool descendente)
{
    const int c = indiceCampo(campo);
    if (c < 0)
        throw std::logic_error(QStringLiteral("No existe el campo %1 en %2").arg(campo, m_nombre).toStdString());
    if (m_estado != Estado::Navegando)
        graba();
    // The current row's id is taken before the reset so that recolocaActual can land on the same
    // row in the new order.
    const Marca actual = idActual();
    avisaReinicio(true);
    // Cached sort keys are cleared only when the field changes. Flipping only the direction keeps
    // them.
    if (c != m_campoOrden)
        for (auto &f : m_filas)
            if (f)
                f->claveOrden.reset();
    m_campoOrden = c;
    m_descendente = descendente;
    recolocaActual(actual);
    avisaReinicio(false);
}

void MemTable::quitaOrden()
{
    if (m_estado != Estado::Navegando)
        graba();
    const Marca actual = idActual();
    avisaReinicio(true);
    m_campoOrden = -1;
    recolocaActual(actual);
    avisaReinicio(false);
}

QString MemTable::campoOrden() const { return m_campoOrden >= 0 ? m_campos[m_campoOrden].nombre : QString(); }

void MemTable::ponFiltro(Filtro filtro)
{
    if (m_estado != Estado::Navegando)
        graba();
    // The current row is kept where possible. The cursor flags are then reset: bof is true, and
    // eof is true only when the filter leaves no rows.
    const Marca actual = idActual();
    avisaReinicio(true);
    m_filtro = std::move(filtro);
    recolocaActual(actual);
    m_bof = true;
    m_eof = (cantidad() == 0);
    avisaReinicio(false);
}

void MemTable::refiltra()
{
    // This reapplies the current filter to rows whose values may have changed. Without a filter it
    // does nothing.
    if (!m_filtro)
        return;
    Filtro f = m_filtro;
    ponFiltro(std::move(f));
}
