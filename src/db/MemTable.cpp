/*
 * Keeps a table in memory. Rows are stored in m_filas under a 1-based id (index + 1); deleted
 * slots are nulled and their ids are not reused until limpiaFilas. The visible view holds the ids
 * of rows that pass the filter, optionally sorted by one field, in a tree of nodes indexed by id
 * that carries subtree sizes and so converts between position and id. Writes go through a buffer:
 * agrega or edita, then asigna, then graba or cancela; any navigation commits first. Signals let a
 * model follow, and suspendeAvisos/reanudaAvisos nest so that they collapse into one reset.
 */
#include "db/MemTable.h"

#include <QLocale>
#include <algorithm>
#include <stdexcept>

namespace {
// The Moneda metatype id is looked up once; texto, entero, real and convierte compare userType()
// against it.
const int kTipoMoneda = QMetaType::fromType<Moneda>().id();
} // namespace

QVariant FilaMem::valor(int campo) const
{
    // A negative or out-of-range index gives an invalid QVariant, so an unknown name passed to the
    // overload below (index -1) reads as null.
    return (campo >= 0 && std::size_t(campo) < m_v.size()) ? m_v[std::size_t(campo)] : QVariant();
}

QVariant FilaMem::valor(const QString &campo) const { return valor(m_t.indiceCampo(campo)); }

MemTable::MemTable(QString nombre, QObject *padre)
    : QObject(padre)
    , m_nombre(std::move(nombre))
    , m_colador(QLocale(QLocale::Spanish, QLocale::Mexico))
{
    m_colador.setCaseSensitivity(Qt::CaseInsensitive);
}

MemTable::~MemTable() = default;

// ---------------------------------------------------------------- campos

void MemTable::agregaCampo(const QString &nombre, TipoCampo tipo, int longitud, bool marcaLista)
{
    // Names are compared case-insensitively, so "precio" duplicates "Precio".
    if (indiceCampo(nombre) >= 0)
        throw std::logic_error(QStringLiteral("El campo %1 ya existe en %2").arg(nombre, m_nombre).toStdString());
    avisaReinicio(true);
    m_campos.append({nombre, tipo, longitud, marcaLista});
    // Each live row gets a null value for the new column; null slots of deleted rows are skipped.
    for (auto &f : m_filas)
        if (f)
            f->valores.emplace_back();
    // A pending insert or edit buffer grows too, so its indices keep matching m_campos.
    if (m_estado != Estado::Navegando)
        m_bufer.emplace_back();
    avisaReinicio(false);
}

bool MemTable::quitaCampo(const QString &nombre)
{
    // Copia: 'nombre' puede ser el nombre del mismo campo que se va a liberar
    const QString clave = nombre.toUpper();
    // The upper-cased copy is also the key form used by m_indices and m_iniciales.
    const int i = indiceCampo(clave);
    if (i < 0)
        return false;
    avisaReinicio(true);
    m_campos.removeAt(i);
    for (auto &f : m_filas)
        if (f)
            f->valores.erase(f->valores.begin() + i);
    if (m_estado != Estado::Navegando)
        m_bufer.erase(m_bufer.begin() + i);
    // The sort field index follows the shift; with sorting on field 4, removing field 2 leaves
    // sorting on field 3, and removing the sort field itself drops the ordering.
    if (m_campoOrden == i)
        m_campoOrden = -1;
    else if (m_campoOrden > i)
        --m_campoOrden;
    m_indices.remove(clave);
    m_iniciales.remove(clave);
    reconstruyeIndices();
    avisaReinicio(false);
    return true;
}

int MemTable::indiceCampo(const QString &nombre) const
{
    for (int i = 0; i < m_campos.size(); ++i)
        if (m_campos[i].nombre.compare(nombre, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void MemTable::ponValorInicial(const QString &campo, const QVariant &valor)
{
    const int c = indiceCampo(campo);
    if (c < 0)
        throw std::logic_error(QStringLiteral("No existe el campo %1 en %2").arg(campo, m_nombre).toStdString());
    // The value is converted to the field's type; if conversion fails, as with "abc" for an Entero
    // field, any earlier initial value is removed rather than kept.
    const QVariant v = convierte(m_campos[c], valor);
    if (v.isValid())
        m_iniciales.insert(m_campos[c].nombre.toUpper(), v);
    else
        m_iniciales.remove(m_campos[c].nombre.toUpper());
}

QStringList MemTable::nombresCampos() const
{
    QStringList r;
    for (const DefCampo &c : m_campos)
        r << c.nombre;
    return r;
}

// ---------------------------------------------------------------- ciclo de vida

void MemTable::abre()
{
    // Opening an open table is a no-op and keeps its rows.
    if (m_activa)
        return;
    avisaReinicio(true);
    m_activa = true;
    avisaReinicio(false);
}

void MemTable::limpiaFilas()
{
    // Bumping the generation makes every bookmark taken before this point stale (see marca).
    ++m_generacion;
    m_estado = Estado::Navegando;
    m_filas.clear();
    m_nodos.clear();
    m_raiz = -1;
    m_cachePos = -1;
    m_cacheId = 0;
    m_bufer.clear();
    for (auto &ix : m_indices)
        ix.mapa.clear();
    m_actual = -1;
    // An empty table has no current row and reports both ends.
    m_eof = m_bof = true;
}

void MemTable::cierra()
{
    avisaReinicio(true);
    m_activa = false;
    limpiaFilas();
    // Only cierra resets the auto-increment counter; after vacia new rows keep counting from the
    // old maximum.
    m_autoIncremento = 0;
    avisaReinicio(false);
}

void MemTable::vacia()
{
    exigeActiva();
    avisaReinicio(true);
    limpiaFilas();
    avisaReinicio(false);
}

void MemTable::exigeActiva() const
{
    if (!m_activa)
        throw std::logic_error(QStringLiteral("La tabla %1 no está abierta").arg(m_nombre).toStdString());
}

void MemTable::avisaReinicio(bool antes)
{
    // While suspended, nothing is emitted; reanudaAvisos sends one reset at the end instead.
    if (m_suspendido > 0)
        return;
    if (antes) {
        emit antesDeReiniciar();
    } else {
        emit reiniciada();
        emit filaActualCambiada(m_actual);
    }
}

void MemTable::suspendeAvisos()
{
    // Only the outermost call emits; two suspends followed by two resumes produce one
    // antesDeReiniciar and one reiniciada.
    if (m_suspendido++ == 0)
        emit antesDeReiniciar();
}

void MemTable::reanudaAvisos()
{
    // An unmatched resume is ignored, so the counter never goes negative.
    if (m_suspendido == 0)
        return;
    if (--m_suspendido == 0) {
        // Lo agregado al final durante el ciclo se acomoda en su lugar
        if (m_campoOrden >= 0)
            recolocaActual(idActual());
        emit reiniciada();
        emit filaActualCambiada(m_actual);
    }
}

void MemTable::recolocaActual(Marca actual)
{
    // The view is rebuilt from scratch because, while suspended, posicionOrdenada put new and
    // re-sorted rows at the end.
    reconstruyeVista();
    const int p = actual ? posicionDe(actual) : -1;
    // If the saved row left the view, the current row falls to position 0, or -1 when the view is
    // empty.
    m_actual = p >= 0 ? p : (cantidad() == 0 ? -1 : 0);
}

// ---------------------------------------------------------------- filas y posiciones

MemTable::Fila *MemTable::fila(Marca id) const
{
    // Id 0 and ids past the end give nullptr; a deleted id also gives nullptr because its slot was
    // reset.
    if (id == 0 || id > m_filas.size())
        return nullptr;
    return m_filas[id - 1].get();
}

MemTable::Fila *MemTable::filaEn(int posicion) const { return fila(vistaEn(posicion)); }

int MemTable::posicionDe(Marca id) const
{
    // A node with size 0 is not in the view (deleted or filtered out), so it has no position.
    if (id == 0 || id > m_nodos.size() || m_nodos[std::size_t(id - 1)].tam == 0)
        return -1;
    int n = int(id - 1);
    // Rank = size of the node's left subtree, plus the left size + 1 of each ancestor reached from
    // its right child; a node with no left child whose parent's left subtree holds 3 nodes is at 0
    // + 3 + 1 = 4.
    int r = tam(m_nodos[std::size_t(n)].izq);
    for (int p = m_nodos[std::size_t(n)].padre; p >= 0; n = p, p = m_nodos[std::size_t(p)].padre)
        if (m_nodos[std::size_t(p)].der == n)
            r += tam(m_nodos[std::size_t(p)].izq) + 1;
    return r;
}

// With no filter set, every row passes.
bool MemTable::pasaFiltro(const Fila &f) const { return !m_filtro || m_filtro(FilaMem(*this, f.valores)); }

void MemTable::reconstruyeVista()
{
    // Ids are gathered in id (insertion) order, and stable_sort keeps that order among equal keys;
    // descending only flips the comparison.
    std::vector<Marca> ids;
    ids.reserve(m_filas.size());
    for (const auto &f : m_filas)
        if (f && pasaFiltro(*f))
            ids.push_back(f->id);
    if (m_campoOrden >= 0) {
        const bool desc = m_descendente;
        std::stable_sort(ids.begin(), ids.end(), [&](Marca a, Marca b) {
            const int r = comparaOrden(*m_filas[a - 1], *m_filas[b - 1]);
            return desc ? r > 0 : r < 0;
        });
    }
    vistaConstruye(ids);
}

int MemTable::posicionOrdenada(const Fila &f) const
{
    // Without ordering, or while suspended, rows go at the end; a suspended table is re-sorted by
    // reanudaAvisos.
    if (m_campoOrden < 0 || m_suspendido > 0)
        return cantidad();
    // Tras las filas iguales, para que el orden sea estable
    int pos = 0;
    for (int n = m_raiz; n >= 0;) {
        const Nodo &x = m_nodos[std::size_t(n)];
        const int r = comparaOrden(f, *m_filas[std::size_t(n)]);
        // Equal keys go right, so with ascending keys 1,2,2,3 a new 2 counts the three nodes not
        // greater than it and lands at position 3.
        if (m_descendente ? r > 0 : r < 0) {
            n = x.izq;
        } else {
            pos += tam(x.izq) + 1;
            n = x.der;
        }
    }
    return pos;
}

int MemTable::comparaOrden(const Fila &a, const Fila &b) const
{
    const std::size_t c = std::size_t(m_campoOrden);
    const TipoCampo t = m_campos[m_campoOrden].tipo;
    const QVariant &va = a.valores[c], &vb = b.valores[c];
    // Non-text fields and nulls use compara, which puts nulls first.
    if (t != TipoCampo::Texto || !va.isValid() || !vb.isValid())
        return compara(t, va, vb);
    // Cotejo del idioma: "Árbol" va con la A y "Ñandú" tras la N, no después de la Z
    if (!a.claveOrden)
        a.claveOrden.emplace(m_colador.sortKey(va.toString()));
    if (!b.claveOrden)
        b.claveOrden.emplace(m_colador.sortKey(vb.toString()));
    const int r = a.claveOrden->compare(*b.claveOrden);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void MemTable::ponActual(int posicion)
{
    // With 4 rows, position 10 becomes 3 and -5 becomes 0; an empty table always gives -1.
    if ((cantidad() == 0))
        posicion = -1;
    else
        posicion = std::clamp(posicion, 0, cantidad() - 1);
    const bool cambia = posicion != m_actual;
    m_actual = posicion;
    // The signal fires only on a real change; callers set m_actual to -2 beforehand to force it.
    if (cambia && m_suspendido == 0)
        emit filaActualCambiada(m_actual);
}

void MemTable::primero()
{
    // Navigating commits a pending insert or edit rather than discarding it.
    if (m_estado != Estado::Navegando)
        graba();
    ponActual(0);
    // bof is set even when rows exist, and eof only when the table is empty, so a loop of primero,
    // !eof, siguiente visits each row once.
    m_bof = true;
    m_eof = (cantidad() == 0);
}

void MemTable::ultimo()
{
    if (m_estado != Estado::Navegando)
        graba();
    ponActual(cantidad() - 1);
    // ultimo always reports eof, even on a table with rows.
    m_eof = true;
    m_bof = (cantidad() == 0);
}

void MemTable::siguiente()
{
    if (m_estado != Estado::Navegando)
        graba();
    // On the last row, siguiente only sets eof without moving, which is what ends the loops.
    if (m_actual + 1 < cantidad()) {
        ponActual(m_actual + 1);
        m_bof = m_eof = false;
    } else {
        m_eof = true;
    }
}

void MemTable::anterior()
{
    if (m_estado != Estado::Navegando)
        graba();
    if (m_actual > 0) {
        ponActual(m_actual - 1);
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

bool MemTable::irAFila(int posicion)
{
    if (m_estado != Estado::Navegando)
        graba();
    // An out-of-range position returns false, but only after the pending edit has already been
    // committed.
    if (posicion < 0 || posicion >= cantidad())
        return false;
    ponActual(posicion);
    m_bof = m_eof = false;
    return true;
}

// ---------------------------------------------------------------- edición

void MemTable::agrega()
{
    exigeActiva();
    if (m_estado != Estado::Navegando)
        graba();
    // The buffer starts with every value null, then takes initial values by name; names that no
    // longer resolve are skipped.
    m_bufer.assign(std::size_t(m_campos.size()), QVariant());
    for (auto it = m_iniciales.cbegin(); it != m_iniciales.cend(); ++it) {
        const int c = indiceCampo(it.key());
        if (c >= 0)
            m_bufer[std::size_t(c)] = it.value();
    }
    // No row exists until graba; cancela or borra simply drop the buffer.
    m_estado = Estado::Insertando;
}

void MemTable::edita()
{
    exigeActiva();
    if (m_estado == Estado::Editando)
        return;
    // A pending insert is committed first, so the row being edited is the one just inserted.
    if (m_estado == Estado::Insertando)
        graba();
    const Fila *f = m_actual >= 0 ? fila(vistaEn(m_actual)) : nullptr;
    if (!f)
        throw std::logic_error(QStringLiteral("No hay fila actual en %1").arg(m_nombre).toStdString());
    m_bufer = f->valores;
    m_estado = Estado::Editando;
}

void MemTable::asigna(const QString &campo, const QVariant &valor)
{
    const int i = indiceCampo(campo);
    if (i < 0)
        throw std::logic_error(QStringLiteral("No existe el campo %1 en %2").arg(campo, m_nombre).toStdString());
    asigna(i, valor);
}

void MemTable::asigna(int campo, const QVariant &valor)
{
    // Assigning outside an insert or edit throws; a failed conversion stores null. campoAsignado
    // is emitted even while notifications are suspended.
    if (m_estado == Estado::Navegando)
        throw std::logic_error(QStringLiteral("La tabla %1 no está en edición").arg(m_nombre).toStdString());
    if (campo < 0 || campo >= m_campos.size())
        throw std::logic_error("Campo fuera de rango");
    m_bufer[std::size_t(campo)] = convierte(m_campos[campo], valor);
    emit campoAsignado(campo);
}

void MemTable::graba()
{
    if (m_estado == Estado::Navegando)
        return;
    for (int c = 0; c < m_campos.size(); ++c)
        if (m_campos[c].tipo == TipoCampo::AutoIncremento) {
            QVariant &v = m_bufer[std::size_t(c)];
            if (!v.isValid())
                v = QVariant(++m_autoIncremento);
            else if (v.toLongLong() > m_autoIncremento)
                m_autoIncremento = v.toLongLong(); // un valor puesto a mano no se repetirá
        }

    if (m_estado == Estado::Insertando) {
        auto nueva = std::make_unique<Fila>();
        // The id is the new slot's 1-based index; slots are never reused, so ids stay unique
        // within a generation.
        nueva->id = m_filas.size() + 1;
        nueva->valores = std::move(m_bufer);
        Fila &f = *nueva;
        m_filas.push_back(std::move(nueva));
        m_estado = Estado::Navegando;
        indexa(f, true);
        // A row that fails the filter is stored and indexed but left out of the view, and the
        // current row does not move.
        if (!pasaFiltro(f))
            return;
        const int pos = posicionOrdenada(f);
        if (m_suspendido == 0)
            emit antesDeInsertar(pos);
        vistaInserta(pos, f.id);
        if (m_suspendido == 0)
            emit insertada(pos);
        // -2 differs from any real position, so ponActual always emits filaActualCambiada here.
        m_actual = -2; // fuerza el aviso de fila actual
        ponActual(pos);
        m_bof = m_eof = false;
        return;
    }

    // Edición
    const Marca id = vistaEn(m_actual);
    Fila &f = *fila(id);
    // Index entries are removed under the old values and added back under the new ones.
    indexa(f, false);
    // compara here is the case-insensitive text comparison, not the collator.
    const bool cambiaOrden = m_campoOrden >= 0 && compara(m_campos[m_campoOrden].tipo, f.valores[std::size_t(m_campoOrden)],
                                                          m_bufer[std::size_t(m_campoOrden)]) != 0;
    f.valores = std::move(m_bufer);
    f.claveOrden.reset();
    m_estado = Estado::Navegando;
    indexa(f, true);
    const int pos = m_actual;
    // A row that leaves the filter, or whose sort key changed, is removed from the view and
    // reinserted at its sorted place; if it is filtered out, the current position stays where it
    // was and so lands on the following row.
    if (!pasaFiltro(f) || cambiaOrden) {
        if (m_suspendido == 0)
            emit antesDeBorrar(pos);
        vistaQuita(id);
        if (m_suspendido == 0)
            emit borrada(pos);
        if (pasaFiltro(f)) {
            const int nueva = posicionOrdenada(f);
            if (m_suspendido == 0)
                emit antesDeInsertar(nueva);
            vistaInserta(nueva, f.id);
            if (m_suspendido == 0)
                emit insertada(nueva);
            m_actual = -2;
            ponActual(nueva);
        } else {
            m_actual = -2;
            ponActual(pos);
        }
        return;
    }
    if (m_suspendido == 0)
        emit cambiada(pos);
}

void MemTable::cancela()
{
    // No signals are sent because nothing reached the rows or the view.
    m_bufer.clear();
    m_estado = Estado::Navegando;
}

void MemTable::borra()
{
    exigeActiva();
    // Deleting during an insert just drops the unsaved row.
    if (m_estado == Estado::Insertando) {
        cancela();
        return;
    }
    // A pending edit is discarded, not saved, before the row is deleted.
    m_estado = Estado::Navegando;
    if (m_actual < 0)
        return;
    const int pos = m_actual;
    const Marca id = vistaEn(pos);
    indexa(*fila(id), false);
    if (m_suspendido == 0)
        emit antesDeBorrar(pos);
    vistaQuita(id);
    // The slot stays as a null entry so that later ids and bookmarks keep their indices.
    m_filas[id - 1].reset();
    if (m_suspendido == 0)
        emit borrada(pos);
    m_actual = -2;
    // The current row stays at the same position, which is now the next row, or clamps to the new
    // last row.
    ponActual(pos);
    m_eof = (cantidad() == 0);
}

int MemTable::borraFilas(QList<int> posiciones)
{
    exigeActiva();
    if (m_estado != Estado::Navegando)
        graba();
    // De atrás hacia delante, para que las posiciones pendientes sigan valiendo
    std::sort(posiciones.begin(), posiciones.end(), std::greater<int>());
    // Duplicates are dropped after sorting: [1,3,3,0] becomes [3,1,0], and deleting 3 first leaves
    // 1 and 0 valid. Out-of-range positions are skipped by irAFila and are not counted.
    posiciones.erase(std::unique(posiciones.begin(), posiciones.end()), posiciones.end());
    int borradas = 0;
    for (const int p : std::as_const(posiciones))
        if (irAFila(p)) {
            borra();
            ++borradas;
        }
    return borradas;
}

// ---------------------------------------------------------------- lectura

QVariant MemTable::valor(int campo) const
{
    if (campo < 0 || campo >= m_campos.size())
        return {};
    // During an insert or edit, reads see the unsaved buffer rather than the stored row.
    if (m_estado != Estado::Navegando)
        return m_bufer[std::size_t(campo)];
    if (m_actual < 0)
        return {};
    return fila(vistaEn(m_actual))->valores[std::size_t(campo)];
}

QString MemTable::texto(int campo) const
{
    const QVariant v = valor(campo);
    if (v.userType() == kTipoMoneda)
        return v.value<Moneda>().texto(4);
    return v.toString();
}

qint64 MemTable::entero(int campo) const
{
    const QVariant v = valor(campo);
    // qRound64 rounds halves away from zero, so 2.5 becomes 3.
    if (v.userType() == kTipoMoneda)
        return qRound64(v.value<Moneda>().aDouble());
    return v.toLongLong();
}

double MemTable::real(int campo) const
{
    const QVariant v = valor(campo);
    if (v.userType() == kTipoMoneda)
        return v.value<Moneda>().aDouble();
    return v.toDouble();
}

Moneda MemTable::moneda(int campo) const
{
    // The stored value goes through the Moneda conversion rules, so text and numbers are read as
    // money too; a failure gives a default Moneda.
    const QVariant v = convierte({QString(), TipoCampo::Moneda, 0, false}, valor(campo));
    return v.isValid() ? v.value<Moneda>() : Moneda();
}

bool MemTable::booleano(int campo) const { return valor(campo).toBool(); }
QDate MemTable::fecha(int campo) const { return valor(campo).toDate(); }
QDateTime MemTable::fechaHora(int campo) const { return valor(campo).toDateTime(); }

QVariant MemTable::valorEn(int pos, int campo) const
{
    if (pos < 0 || pos >= cantidad() || campo < 0 || campo >= m_campos.size())
        return {};
    // Reads the stored row directly, ignoring any pending buffer, and gives null when the position
    // or field is out of range.
    return fila(vistaEn(pos))->valores[std::size_t(campo)];
}

bool MemTable::asignaEn(int pos, int campo, const QVariant &v)
{
    // Moves the current row and commits at once; it returns false if the position is out of range.
    if (!irAFila(pos))
        return false;
    edita();
    asigna(campo, v);
    graba();
    return true;
}

// ---------------------------------------------------------------- marcas

MemTable::Marca MemTable::idActual() const
{
    if (m_actual < 0 || m_actual >= cantidad())
        return 0;
    return vistaEn(m_actual);
}

// La marca lleva la generación de las filas: tras vaciar o cerrar, las marcas viejas no
// señalan a las filas nuevas que reciben los mismos números
MemTable::Marca MemTable::marca() const
{
    const Marca id = idActual();
    // The generation goes in the high 32 bits and the id in the low 32 bits: generation 2 and id 5
    // give 0x0000000200000005. An empty table gives 0.
    return id ? (Marca(m_generacion) << 32) | id : 0;
}

int MemTable::posicionDeMarca(Marca m) const
{
    // A bookmark from an earlier generation is rejected even if its id exists again.
    if (quint32(m >> 32) != m_generacion)
        return -1;
    return posicionDe(m & 0xFFFFFFFFu);
}

bool MemTable::marcaValida(Marca m) const { return posicionDeMarca(m) >= 0; }

bool MemTable::irA(Marca m)
{
    const int p = posicionDeMarca(m);
    // Fails on a stale bookmark or on a row that is now deleted or filtered out; otherwise irAFila
    // commits any pending edit and moves.
    if (p < 0)
        return false;
    return irAFila(p);
}

// ---------------------------------------------------------------- tipos

QVariant MemTable::convierte(const DefCampo &campo, const QVariant &v)
{
    // Null stays null for every type, and text is trimmed before parsing.
    if (!v.isValid())
        return {};
    const bool esMoneda = v.userType() == kTipoMoneda;
    const bool esTexto = v.userType() == QMetaType::QString;
    const QString t = esTexto ? v.toString().trimmed() : QString();
    bool ok = true;
    switch (campo.tipo) {
    case TipoCampo::Entero:
    case TipoCampo::AutoIncremento: {
        if (esMoneda)
            return QVariant(qint64(qRound64(v.value<Moneda>().aDouble())));
        if (esTexto) {
            if (t.isEmpty())
                return {};
            // Text must be a whole integer: "12" converts, while "12.5" and "x" become null.
            const qint64 n = t.toLongLong(&ok);
            return ok ? QVariant(n) : QVariant();
        }
        if (v.userType() == QMetaType::Double || v.userType() == QMetaType::Float)
            return QVariant(qint64(qRound64(v.toDouble())));
        const qint64 n = v.toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    case TipoCampo::Real: {
        if (esMoneda)
            return QVariant(v.value<Moneda>().aDouble());
        if (esTexto) {
            if (t.isEmpty())
                return {};
            // The C locale is used, so "3.5" parses and "3,5" becomes null.
            const double d = QLocale::c().toDouble(t, &ok);
            return ok ? QVariant(d) : QVariant();
        }
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case TipoCampo::Moneda: {
        if (esMoneda)
            return v;
        if (esTexto) {
            if (t.isEmpty())
                return {};
            const Moneda m = Moneda::deTexto(t, &ok);
            return ok ? QVariant::fromValue(m) : QVariant();
        }
        switch (v.userType()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            // Integers are taken as whole units: 7 becomes 7 * Escala ten-thousandths.
            return QVariant::fromValue(Moneda::deDiezmilesimas(v.toLongLong() * Moneda::Escala));
        default: {
            const double d = v.toDouble(&ok);
            return ok ? QVariant::fromValue(Moneda::deDouble(d)) : QVariant();
        }
        }
    }
    case TipoCampo::Booleano:
        if (esTexto) {
            if (t.isEmpty())
                return {};
            // "S", "1" and "true" in any case are true; any other non-empty text is false.
            return QVariant(t == QLatin1String("S") || t == QLatin1String("1")
                            || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        }
        return QVariant(v.toBool());
    case TipoCampo::Texto: {
        QString s = esMoneda ? v.value<Moneda>().texto(4) : v.toString();
        // With longitud 3, "Nombre" is stored as "Nom"; 0 or a negative length means no limit.
        if (campo.longitud > 0 && s.size() > campo.longitud)
            s.truncate(campo.longitud);
        return QVariant(s);
    }
    case TipoCampo::Fecha: {
        if (esTexto) {
            // Text dates must be ISO; anything else becomes null.
            const QDate d = QDate::fromString(t, Qt::ISODate);
            return d.isValid() ? QVariant(d) : QVariant();
        }
        const QDate d = v.toDate();
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case TipoCampo::FechaHora: {
        // A QDate becomes midnight at the start of that day.
        if (v.userType() == QMetaType::QDate)
            return QVariant(v.toDate().startOfDay());
        const QDateTime d = esTexto ? QDateTime::fromString(t, Qt::ISODate) : v.toDateTime();
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return {};
}

int MemTable::compara(TipoCampo tipo, const QVariant &a, const QVariant &b)
{
    const bool na = !a.isValid(), nb = !b.isValid();
    // Nulls sort before any value, and two nulls compare equal.
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const auto signo = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (tipo) {
    case TipoCampo::Entero:
    case TipoCampo::AutoIncremento:
        return signo(a.toLongLong(), b.toLongLong());
    case TipoCampo::Real:
        return signo(a.toDouble(), b.toDouble());
    case TipoCampo::Moneda:
        return signo(a.value<Moneda>().diezmilesimas(), b.value<Moneda>().diezmilesimas());
    case TipoCampo::Booleano:
        return signo(int(a.toBool()), int(b.toBool()));
    case TipoCampo::Texto: {
        // Plain case-insensitive comparison, used by graba to detect a changed sort key;
        // comparaOrden uses the collator instead.
        const int r = QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case TipoCampo::Fecha:
        return signo(a.toDate(), b.toDate());
    case TipoCampo::FechaHora:
        return signo(a.toDateTime(), b.toDateTime());
    }
    return 0;
}
