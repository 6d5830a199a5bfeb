// Altas de muchos artículos al lote (archivos y demás fuentes) y búsquedas de ids por bloques.
#include "labels/LoteEtiquetas.h"

#include "labels/CargaMasiva.h"

#include "common/Util.h"
#include "db/MemTable.h"
#include "db/fbConsulta.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

constexpr int kMaxEtiquetas = 9999;
constexpr int kBloqueBusqueda = 200; // claves o nombres por sentencia

int Acota(qint64 n)
{
    return int(std::clamp<qint64>(n, 1, kMaxEtiquetas));
}

// Lista de parámetros ":p0, :p1, ..."
QString Marcadores(const char *prefijo, int n)
{
    QStringList r;
    for (int i = 0; i < n; ++i)
        r << S(":%1%2").arg(QString::fromLatin1(prefijo)).arg(i);
    return r.join(S(", "));
}

} // namespace

LoteEtiquetas::ResultadoAlta LoteEtiquetas::AgregaPartidas(const std::vector<Partida> &partidas, bool reemplaza,
                                                           const std::function<bool(int, int)> &progreso)
{
    // La misma carga por conjuntos que "Artículos" y "Buscar": todo se lee antes de tocar el lote
    QList<PedidoArticulo> pedidos;
    for (const Partida &p : partidas)
        if (p.id > 0)
            pedidos << PedidoArticulo{p.id, Acota(p.cantidad), p.clave};
    CargaMasiva carga(*this);
    const ResultadoCarga c = carga.carga(pedidos, reemplaza, progreso);
    ResultadoAlta r;
    r.cancelado = c.cancelado;
    if (c.cancelado)
        return r;
    r.agregados = c.agregados + c.sumados;
    if (!c.fallos.isEmpty()) {
        QSet<int> vistos;
        for (const PedidoArticulo &p : pedidos)
            if (!vistos.contains(p.id)) {
                vistos.insert(p.id);
                if (!m_mArt->busca(S("ID"), p.id))
                    r.sinArticulo << p.id;
            }
    }
    return r;
}

int LoteEtiquetas::AgregaNoRegistrados(const std::vector<Partida> &partidas, bool reemplaza)
{
    MemTable &t = *m_mArt;
    t.suspendeAvisos();
    struct Reanuda
    {
        MemTable &t;
        ~Reanuda() { t.reanudaAvisos(); }
    } reanuda{t};
    if (reemplaza)
        Limpia();
    int n = 0;
    for (const Partida &p : partidas) {
        t.agrega();
        t.asigna(S("clave"), p.clave);
        t.asigna(S("articulo"), p.nombre);
        t.asigna(S("imprimir"), true);
        t.asigna(S("cantidad"), Acota(p.cantidad));
        t.asigna(S("Localizacion"), p.extra);
        t.graba();
        ++n;
    }
    return n;
}

QHash<QString, int> LoteEtiquetas::BuscaIdsPorClave(const QStringList &claves)
{
    QHash<QString, int> r;
    QStringList unicas;
    QSet<QString> vistas;
    for (const QString &c : claves)
        if (!c.isEmpty() && !vistas.contains(c)) {
            vistas.insert(c);
            unicas << c;
        }
    if (unicas.isEmpty())
        return r;
    if (!m_qConjBusca) {
        m_qConjBusca = std::make_unique<Consulta>(m_base, m_lectura);
        m_qConjBusca->agrega(S("SELECT clave_articulo, articulo_id"));
        m_qConjBusca->agrega(S("FROM claves_articulos"));
        m_qConjBusca->agrega(S("WHERE clave_articulo IN (%1)").arg(Marcadores("c", kBloqueBusqueda)));
    }
    Consulta &q = *m_qConjBusca;
    for (qsizetype inicio = 0; inicio < unicas.size(); inicio += kBloqueBusqueda) {
        for (int k = 0; k < kBloqueBusqueda; ++k)
            q.asigna(S("c%1").arg(k), unicas.value(inicio + k, unicas[inicio]));
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            const QString c = q.campo(0).texto();
            if (!r.contains(c))
                r.insert(c, int(q.campo(1).entero()));
        }
        q.cierra();
    }
    return r;
}

QHash<QString, QList<int>> LoteEtiquetas::BuscaIdsPorNombre(const QStringList &nombres)
{
    QHash<QString, QList<int>> r;
    QStringList unicos;
    QSet<QString> vistos;
    for (const QString &n : nombres)
        if (!n.isEmpty() && !vistos.contains(n)) {
            vistos.insert(n);
            unicos << n;
        }
    if (unicos.isEmpty())
        return r;
    Consulta q(m_base, m_lectura);
    q.agrega(S("select nombre, articulo_id"));
    q.agrega(S("from articulos"));
    q.agrega(S("where nombre IN (%1)").arg(Marcadores("n", kBloqueBusqueda)));
    for (qsizetype inicio = 0; inicio < unicos.size(); inicio += kBloqueBusqueda) {
        for (int k = 0; k < kBloqueBusqueda; ++k)
            q.asigna(S("n%1").arg(k), unicos.value(inicio + k, unicos[inicio]));
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            QList<int> &ids = r[q.campo(0).texto()];
            const int id = int(q.campo(1).entero());
            if (!ids.contains(id))
                ids << id;
        }
        q.cierra();
    }
    return r;
}
