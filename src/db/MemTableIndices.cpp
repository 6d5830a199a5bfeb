// Tabla en memoria: índices por campo y búsquedas
#include "db/MemTable.h"

#include <stdexcept>

namespace {
// Moneda's type id is read once so that claveIndice can tell Moneda values from other QVariants
// with a plain integer comparison.
const int kTipoMoneda = QMetaType::fromType<Moneda>().id();
} // namespace

// ---------------------------------------------------------------- índices

QString MemTable::claveIndice(const QVariant &v)
{
    // Every invalid (null) value maps to the same fixed control-character key, so null rows are
    // indexed together under one entry.
    if (!v.isValid())
        return QStringLiteral("\x01");
    // Moneda values are keyed by the integer from diezmilesimas() rather than by their text, so
    // equal amounts always produce the same key.
    if (v.userType() == kTipoMoneda)
        return QString::number(v.value<Moneda>().diezmilesimas());
    return v.toString();
}

// The ids for one key are kept as the smallest id in menor and all others in the ordered set
// resto. A menor of 0 marks an entry that was just created and is still empty. Example: adding 7,
// then 3, then 9 leaves menor 3 and resto {7, 9}.
void MemTable::Indice::agrega(const QString &clave, Marca id)
{
    Ids &ids = mapa[clave];
    if (ids.menor == 0) {
        ids.menor = id;
    } else if (id < ids.menor) {
        ids.resto.insert(ids.menor);
        ids.menor = id;
    } else {
        ids.resto.insert(id);
    }
}

// Unknown keys and absent ids are ignored. Removing menor promotes the first, and so smallest, id
// of resto. Removing the last id erases the key, so the map never holds an empty entry.
void MemTable::Indice::quita(const QString &clave, Marca id)
{
    const auto it = mapa.find(clave);
    if (it == mapa.end())
        return;
    Ids &ids = *it;
    if (ids.menor != id) {
        ids.resto.erase(id);
    } else if (ids.resto.empty()) {
        mapa.erase(it);
    } else {
        ids.menor = *ids.resto.begin();
        ids.resto.erase(ids.resto.begin());
    }
}

// The key is recomputed from f.valores. When removing (agregar false), call this with the row's
// values as they were indexed, or the quita lands on the wrong key and the old entry stays.
void MemTable::indexa(const Fila &f, bool agregar)
{
    for (auto it = m_indices.begin(); it != m_indices.end(); ++it) {
        const int c = indiceCampo(it.key());
        // Indexes whose field name no longer resolves are skipped instead of failing.
        if (c < 0)
            continue;
        const QString k = claveIndice(f.valores[std::size_t(c)]);
        if (agregar)
            it->agrega(k, f.id);
        else
            it->quita(k, f.id);
    }
}

// Every index is emptied and then refilled from each non-null row of m_filas, so any stale entries
// are dropped.
void MemTable::reconstruyeIndices()
{
    for (auto &ix : m_indices)
        ix.mapa.clear();
    for (const auto &f : m_filas)
        if (f)
            indexa(*f, true);
}

// Indexes are stored under the upper-cased field name, which makes lookups case-insensitive.
// Creating an index that already exists rebuilds it. An unknown field throws logic_error.
void MemTable::creaIndice(const QString &campo)
{
    const int c = indiceCampo(campo);
    if (c < 0)
        throw std::logic_error(QStringLiteral("No existe el campo %1 en %2").arg(campo, m_nombre).toStdString());
    Indice &ix = m_indices[campo.toUpper()];
    ix.mapa.clear();
    ix.mapa.reserve(qsizetype(m_filas.size()));
    for (const auto &f : m_filas)
        if (f)
            ix.agrega(claveIndice(f->valores[std::size_t(c)]), f->id);
}

// Any pending edit is saved first. The value is converted to the field's type so its key matches
// the stored keys. With an index, the lowest view position among the key's ids wins. Without one,
// the visible rows are scanned in order and the first match wins.
bool MemTable::busca(const QString &campo, const QVariant &valor)
{
    const int c = indiceCampo(campo);
    if (c < 0)
        return false;
    if (m_estado != Estado::Navegando)
        graba();
    const QString k = claveIndice(convierte(m_campos[c], valor));
    int mejor = -1;
    const auto ix = m_indices.constFind(campo.toUpper());
    if (ix != m_indices.cend()) {
        const auto ids = ix->mapa.constFind(k);
        if (ids != ix->mapa.cend()) {
            // Sin orden la vista va por id: la primera visible es la buscada
            const bool porId = m_campoOrden < 0 && m_suspendido == 0;
            // posicionDe gives -1 for ids outside the view. The lambda keeps the lowest position
            // seen, and returns true only when the id-ordered view lets the search stop at the
            // first visible hit. Otherwise every id is tried.
            const auto prueba = [&](Marca id) {
                const int p = posicionDe(id);
                if (p >= 0 && (mejor < 0 || p < mejor))
                    mejor = p;
                return porId && mejor >= 0;
            };
            if (!prueba(ids->menor))
                for (const Marca id : ids->resto)
                    if (prueba(id))
                        break;
        }
    } else {
        // No index exists for this field, so this is a linear scan of visible positions comparing
        // keys.
        for (int i = 0; i < cantidad(); ++i)
            if (claveIndice(filaEn(i)->valores[std::size_t(c)]) == k) {
                mejor = i;
                break;
            }
    }
    if (mejor < 0)
        return false;
    return irAFila(mejor);
}

// Index keys are exact text, so a case-insensitive search on a text field cannot use the index.
// Every other indexed case is handed to busca.
bool MemTable::localiza(const QString &campo, const QVariant &valor, bool sinMayusculas)
{
    const int c = indiceCampo(campo);
    if (c < 0)
        return false;
    const DefCampo &def = m_campos[c];
    const bool textoSinMayusculas = sinMayusculas && def.tipo == TipoCampo::Texto;
    if (!textoSinMayusculas && m_indices.contains(def.nombre.toUpper()))
        return busca(campo, valor);
    if (m_estado != Estado::Navegando)
        graba();
    const QVariant buscado = convierte(def, valor);
    const std::size_t ic = std::size_t(c);
    // A null only matches a null. Text is compared with the requested case sensitivity, and other
    // types go through compara.
    const auto igual = [&](const QVariant &v) {
        if (v.isValid() != buscado.isValid())
            return false;
        if (!v.isValid())
            return true;
        if (def.tipo == TipoCampo::Texto)
            return QString::compare(v.toString(), buscado.toString(),
                                    textoSinMayusculas ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        return compara(def.tipo, v, buscado) == 0;
    };
    for (int i = 0; i < cantidad(); ++i)
        if (igual(filaEn(i)->valores[ic]))
            return irAFila(i);
    return false;
}
