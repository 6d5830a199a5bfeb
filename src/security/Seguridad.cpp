/*
 * Reads the data behind the permissions editor and writes it back. Users come from the
 * configuration database; menu groups, modules with their buttons and per-user access values come
 * from the company database. ArbolMenus turns the flat group list, where each group names its
 * parent in depende, into a sorted tree. Reads use the connection and transaction pairs given to
 * the constructor and close each query once its rows are read. Guarda instead opens its own
 * transaction on the company connection, so the chosen modules are written together.
 */
#include "security/Seguridad.h"

#include "db/fbConsulta.h"
#include "db/fbTransaccion.h"

#include <QMultiMap>
#include <QSet>

#include <algorithm>

namespace {

// Turns the UTF-8 SQL literals below into QString for Consulta::setSql.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Grupo que nunca se muestra
constexpr int kGrupoOculto = 18;

// Recurses depth-first. vistos is shared across the whole recursion, so a key met again through a
// cycle or a repeated row is skipped, and no branch can recurse forever. Example: 5 depends on 0,
// 7 on 5, 5 on 7: the second 5 is skipped.
void AgregaHijos(NodoMenu &nodo, const QMultiMap<int, const GrupoMenu *> &porPadre, QSet<int> &vistos)
{
    for (const GrupoMenu *g : porPadre.values(nodo.clave)) {
        if (vistos.contains(g->clave))
            continue; // ya está en el árbol: un ciclo o una clave repetida
        vistos.insert(g->clave);
        NodoMenu hijo{g->clave, g->nombre, {}};
        AgregaHijos(hijo, porPadre, vistos);
        nodo.hijos.append(hijo);
    }
    // Each call sorts only its own children, after they are all built, so every level ends up
    // ordered by locale-aware name.
    std::sort(nodo.hijos.begin(), nodo.hijos.end(),
              [](const NodoMenu &a, const NodoMenu &b) { return a.nombre.localeAwareCompare(b.nombre) < 0; });
}

} // namespace

QList<NodoMenu> ArbolMenus(const QList<GrupoMenu> &grupos)
{
    // Holds pointers into grupos, so the index is only valid while the caller's list lives, which
    // covers this call.
    QMultiMap<int, const GrupoMenu *> porPadre;
    for (const GrupoMenu &g : grupos)
        porPadre.insert(g.depende, &g);
    NodoMenu raiz{0, {}, {}};
    // Marking 0 as seen stops a group whose key is 0 from hanging under the root and then under
    // itself.
    QSet<int> vistos{0};
    AgregaHijos(raiz, porPadre, vistos);
    // A group whose parent chain never reaches 0 is never visited, so it is left out of the tree.
    return raiz.hijos;
}

DatosSeguridad::DatosSeguridad(Conexion &config, Transaccion &configTrans, Conexion &empresa, Transaccion &lectura)
    : m_config(config), m_configTrans(configTrans), m_empresa(empresa), m_lectura(lectura)
{
}

QStringList DatosSeguridad::Usuarios()
{
    Consulta q(m_config, m_configTrans);
    q.setSql(S("SELECT nombre FROM usuarios WHERE tipo = 'U'"));
    QStringList r;
    for (q.ejecuta(); !q.eof(); q.siguiente())
        r << q.campo(0).texto();
    q.cierra();
    // Sorted here with locale-aware compare, not in SQL, so the order matches the tree's sibling
    // order.
    std::sort(r.begin(), r.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    return r;
}

QList<GrupoMenu> DatosSeguridad::Grupos()
{
    Consulta q(m_empresa, m_lectura);
    // The JOIN keeps only groups that have button rows; distinct collapses one row per button into
    // one per group.
    q.setSql(S("SELECT distinct m.clave, m.titulo, m.depende FROM tlv_menusistema m JOIN tlv_menubotones b on "
               "b.clave = m.clave WHERE sistema = 'ETI'"));
    QList<GrupoMenu> r;
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        const int clave = int(q.campo(0).entero());
        // Dropping this group here also hides every group that depends on it, because ArbolMenus
        // never reaches their parent.
        if (clave != kGrupoOculto)
            r.append({clave, q.campo(1).texto(), int(q.campo(2).entero())});
    }
    q.cierra();
    return r;
}

QList<ModuloMenu> DatosSeguridad::Modulos(int clave)
{
    Consulta q(m_empresa, m_lectura);
    q.setSql(S("Select tag,titulo from tlv_menubotones where clave = :clave and sistema = 'ETI'"));
    q.asigna(S("clave"), clave);
    QList<ModuloMenu> r;
    for (q.ejecuta(); !q.eof(); q.siguiente())
        r.append({int(q.campo(0).entero()), q.campo(1).texto().remove(QLatin1Char('&')), {}});
    q.cierra();
    // Botones de cada módulo en orden de LUGAR (una sentencia preparada para todos)
    Consulta b(m_empresa, m_lectura);
    // One statement serves every module: tag is rebound and the cursor closed before the next run.
    b.setSql(S("SELECT titulo, LUGAR FROM tlv_menubotondef WHERE TAG = :tag ORDER BY LUGAR"));
    for (ModuloMenu &m : r) {
        b.asigna(S("tag"), m.tag);
        for (b.ejecuta(); !b.eof(); b.siguiente())
            m.botones << b.campo(0).texto();
        b.cierra();
    }
    return r;
}

ValoresAcceso DatosSeguridad::Accesos(const QString &usuario)
{
    // Zero-filled, so any module without a row reads as 0.
    ValoresAcceso v{};
    Consulta q(m_empresa, m_lectura);
    q.setSql(S("SELECT modulo, acceso FROM tlv_permisos WHERE usuario = :u"));
    q.asigna(S("u"), usuario);
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        const qint64 modulo = q.campo(0).entero();
        // Rows outside 1..92 are ignored, which keeps the index inside the 93-slot array.
        if (modulo > 0 && modulo <= kMaxModuloEditor)
            v[std::size_t(modulo)] = quint32(q.campo(1).entero());
    }
    q.cierra();
    return v;
}

void DatosSeguridad::Guarda(const QString &usuario, const ValoresAcceso &valores, const std::set<int> &modulos,
                            const std::function<void(int modulo)> &trasSentencia)
{
    // Transacción propia: nada de la transacción compartida de actualización
    Transaccion t(m_empresa);
    GuardaTransaccion guarda(t);
    Consulta q(m_empresa, t);
    q.setSql(S("UPDATE OR INSERT INTO tlv_permisos (modulo, usuario, acceso) VALUES (:modulo, :usuario, :acceso) "
               "MATCHING (modulo, usuario)"));
    for (int modulo : modulos) {
        if (modulo < 1 || modulo > kMaxModuloEditor)
            continue;
        q.asigna(S("modulo"), modulo);
        q.asigna(S("usuario"), usuario);
        // Narrowed to qint32 first. Example: 0x80000000 is stored as -2147483648 rather than
        // 2147483648.
        q.asigna(S("acceso"), qint64(qint32(valores[std::size_t(modulo)])));
        q.ejecuta();
        q.cierra();
        if (trasSentencia)
            trasSentencia(modulo);
    }
    // Reached only after every statement ran; an exception from ejecuta leaves the loop before the
    // confirm.
    guarda.confirma();
}
