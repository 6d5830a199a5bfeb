// Altas de muchos artículos al lote: los datos de cada bloque de artículos se leen con tres
// sentencias (renglón, precios con impuestos en el servidor y claves por rol), preparadas una vez.
#include "labels/LoteEtiquetas.h"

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

long double Extendido(const CampoFb &c)
{
    if (c.esNulo())
        return 0;
    const QByteArray t = c.texto().trimmed().toLatin1();
    return std::strtold(t.constData(), nullptr);
}

const QDate kFechaCero(1899, 12, 30);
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

// Reemplazo que debe ocurrir: si el texto de la consulta del artículo cambia, se nota aquí
void Reemplaza(QString &sql, const QString &de, const QString &a)
{
    const qsizetype i = sql.indexOf(de);
    if (i < 0)
        throw ErrorEtiquetas(S("La consulta de artículos no tiene la forma esperada (\"%1\").").arg(de.trimmed()));
    sql.replace(i, de.size(), a);
}

} // namespace

void LoteEtiquetas::preparaConjunto(int porBloque)
{
    if (!m_articuloListo)
        preparaArticulo();
    // Renglón: la misma consulta del alta de uno, para un bloque de ids
    QString sql = m_qArticulo->sql();
    Reemplaza(sql, S("\n  FROM articulos a"), S(", a.articulo_id as art_conj\n  FROM articulos a"));
    Reemplaza(sql, S("WHERE a.articulo_id=:id "), S("WHERE a.articulo_id IN (%1)").arg(Marcadores("i", porBloque)));
    m_qConjArt = std::make_unique<Consulta>(m_base, m_lectura);
    m_qConjArt->setSql(sql);
    m_qConjArt->prepara();

    // Precios con impuestos: el procedimiento del ERP corre en el servidor para cada artículo y
    // lista; entra "id,n,precio;" por cada uno (el precio de la lista tal como lo da el renglón)
    m_qConjPrecio.reset();
    if (m_paramsPrecio >= 9 && m_paramsPrecio <= 12 && !tIDPrecio.isEmpty()) {
        QString llamada;
        switch (m_paramsPrecio) {
        case 9:
            llamada = S(":ID, :V, 'S', 'P', 0, 0, 0, 'N', 'S'");
            break;
        case 10:
            llamada = S(":ID, :V, 'S', 'P', 0, 0, 0, 'N', 'S', :SUC");
            break;
        case 11:
            llamada = S(":ID, :V, 'S', 'P', 0, 0, 0, 'N', 'S', :SUC, 0");
            break;
        default:
            llamada = S(":ID, :V, 'S', 654321, :MON, :HOY, 'P', 0, 0, 0, 'N', 'S'");
            break;
        }
        auto q = std::make_unique<Consulta>(m_base, m_lectura);
        q->agrega(S("EXECUTE BLOCK (LISTA VARCHAR(32000) = :lista, MON INTEGER = :mon, SUC INTEGER = :suc,"));
        q->agrega(S("               HOY DATE = :hoy)"));
        q->agrega(S("RETURNS (ID INTEGER, N INTEGER, PRECIO NUMERIC(18,6))"));
        q->agrega(S("AS"));
        q->agrega(S("DECLARE P INTEGER;"));
        q->agrega(S("DECLARE Q INTEGER;"));
        q->agrega(S("DECLARE R INTEGER;"));
        q->agrega(S("DECLARE E VARCHAR(80);"));
        q->agrega(S("DECLARE V NUMERIC(18,4);"));
        q->agrega(S("DECLARE X NUMERIC(18,6);"));
        q->agrega(S("BEGIN"));
        q->agrega(S("  WHILE (CHAR_LENGTH(LISTA) > 0) DO"));
        q->agrega(S("  BEGIN"));
        q->agrega(S("    P = POSITION(';' IN LISTA);"));
        q->agrega(S("    E = SUBSTRING(LISTA FROM 1 FOR P - 1);"));
        q->agrega(S("    LISTA = SUBSTRING(LISTA FROM P + 1);"));
        q->agrega(S("    Q = POSITION(',' IN E);"));
        q->agrega(S("    R = POSITION(',', E, Q + 1);"));
        q->agrega(S("    ID = CAST(SUBSTRING(E FROM 1 FOR Q - 1) AS INTEGER);"));
        q->agrega(S("    N = CAST(SUBSTRING(E FROM Q + 1 FOR R - Q - 1) AS INTEGER);"));
        q->agrega(S("    V = CAST(SUBSTRING(E FROM R + 1) AS NUMERIC(18,4));"));
        q->agrega(S("    EXECUTE PROCEDURE PRECIO_CON_IMPTO_SI(%1) RETURNING_VALUES :PRECIO, :X;").arg(llamada));
        q->agrega(S("    SUSPEND;"));
        q->agrega(S("  END"));
        q->agrega(S("END"));
        q->prepara();
        m_qConjPrecio = std::move(q);
    }

    // Claves de los roles elegidos
    m_qConjClaves.reset();
    if (!tIDClaves.isEmpty()) {
        auto q = std::make_unique<Consulta>(m_base, m_lectura);
        q->agrega(S("SELECT ca.articulo_id, ca.rol_clave_art_id, ca.clave_articulo, ca.contenido_empaque"));
        q->agrega(S("FROM claves_articulos ca"));
        // Sólo por artículo (índice de la llave foránea); los roles se escogen aquí: con el rol en
        // la condición el servidor recorre el índice de roles, que abarca casi toda la tabla
        q->agrega(S("WHERE ca.articulo_id IN (%1)").arg(Marcadores("i", porBloque)));
        q->prepara();
        m_qConjClaves = std::move(q);
    }
    m_porBloque = porBloque;
}

std::vector<LoteEtiquetas::DatosArticulo> LoteEtiquetas::leeArticulos(const std::vector<int> &ids)
{
    std::vector<DatosArticulo> r;
    if (ids.empty())
        return r;
    const int rol = rolClave();
    const qint64 almacen = almacenLocalizacion();
    const int N = int(tIDPrecio.size());
    // El texto de precios de un bloque cabe en el VARCHAR del bloque de ejecución
    const int porBloque = std::clamp(28000 / (std::max(N, 1) * 40), 1, 200);
    if (!m_articuloListo || !m_qConjArt || m_porBloque != porBloque)
        preparaConjunto(porBloque);
    if (!m_qConjPrecio && N > 0)
        (void)precioConImpuesto(0, Moneda()); // procedimiento no soportado: el aviso de siempre

    QList<qint64> roles;
    for (const QString &t : tIDClaves)
        roles << t.toLongLong();
    r.reserve(ids.size());
    for (size_t inicio = 0; inicio < ids.size(); inicio += size_t(porBloque)) {
        const size_t fin = std::min(ids.size(), inicio + size_t(porBloque));
        auto asignaIds = [&](Consulta &q) {
            for (int k = 0; k < porBloque; ++k) {
                const size_t i = inicio + size_t(k);
                q.asigna(S("i%1").arg(k), qint64(i < fin ? ids[i] : ids[inicio])); // relleno repetido
            }
        };
        // Renglones
        QHash<int, size_t> posicion;
        std::vector<std::vector<Moneda>> listas;
        Consulta &q = *m_qConjArt;
        for (int n = 1; n <= N; ++n)
            q.asigna(m_nombresPr[size_t(n - 1)], qint64(tIDPrecio[n - 1].toLongLong()));
        if (N > 0)
            q.asigna(S("monId"), qint64(iMoneda1));
        q.asigna(S("rol"), qint64(rol));
        if (!EstaVacio(sAlmacenLoc))
            q.asigna(S("alm"), almacen);
        asignaIds(q);
        const int colId = q.indiceCampo(S("art_conj"));
        const size_t primero = r.size();
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            const int id = int(q.campo(colId).entero());
            if (posicion.contains(id))
                continue;
            DatosArticulo d;
            d.id = id;
            d.nombre = q.campo(0).texto();
            d.clave = q.campo(3).texto();
            d.descuento = Extendido(q.campo(4));
            d.costo = q.campo(5).real();
            d.fecha = q.campo(6).esNulo() ? kFechaCero : q.campo(6).fecha();
            d.notas = q.campo(7).texto();
            d.loc = m_colLoc >= 0 ? q.campo(m_colLoc).texto() : QString();
            d.puntos = m_colPuntos >= 0 ? q.campo(m_colPuntos).entero() : 0;
            std::vector<Moneda> l;
            for (int n = 0; n < N; ++n)
                l.push_back(q.campo(m_colPrecio[size_t(n)]).moneda());
            listas.push_back(std::move(l));
            d.precios.assign(size_t(N), CalculaPrecioEtiqueta(Moneda(), d.descuento, precSP));
            d.claves = QStringList(tIDClaves.size(), QString());
            d.contenidos = QStringList(tIDClaves.size(), S("0"));
            posicion.insert(id, r.size());
            r.push_back(std::move(d));
        }
        q.cierra();

        // Precios con impuestos de todo el bloque en una llamada
        if (m_qConjPrecio && r.size() > primero) {
            QString lista;
            for (size_t k = primero; k < r.size(); ++k)
                for (int n = 0; n < N; ++n)
                    lista += S("%1,%2,%3;").arg(r[k].id).arg(n).arg(listas[k - primero][size_t(n)].texto(4));
            Consulta &p = *m_qConjPrecio;
            p.asigna(S("lista"), lista);
            p.asigna(S("mon"), qint64(iMoneda1));
            p.asigna(S("suc"), qint64(suc_id));
            p.asigna(S("hoy"), QDate::currentDate());
            for (p.ejecuta(); !p.eof(); p.siguiente()) {
                const auto i = posicion.constFind(int(p.campo(0).entero()));
                const int n = int(p.campo(1).entero());
                if (i == posicion.cend() || n < 0 || n >= N)
                    continue;
                DatosArticulo &d = r[*i];
                d.precios[size_t(n)] = CalculaPrecioEtiqueta(p.campo(2).moneda(), d.descuento, precSP);
            }
            p.cierra();
        }

        // Claves por rol (la primera de cada artículo y rol)
        if (m_qConjClaves && r.size() > primero) {
            Consulta &c = *m_qConjClaves;
            asignaIds(c);
            QSet<QPair<int, int>> vistas;
            for (c.ejecuta(); !c.eof(); c.siguiente()) {
                const auto i = posicion.constFind(int(c.campo(0).entero()));
                const int rolK = int(roles.indexOf(c.campo(1).entero()));
                if (i == posicion.cend() || rolK < 0 || vistas.contains({*i, rolK}))
                    continue;
                vistas.insert({int(*i), rolK});
                DatosArticulo &d = r[*i];
                d.claves[rolK] = c.campo(2).texto();
                d.contenidos[rolK] = QString::number(c.campo(3).real(), 'g', 15);
            }
            c.cierra();
        }
    }
    return r;
}

LoteEtiquetas::ResultadoAlta LoteEtiquetas::AgregaPartidas(const std::vector<Partida> &partidas, bool reemplaza)
{
    ResultadoAlta r;
    // Cantidades por artículo, en el orden en que aparecen
    std::vector<int> orden;
    QHash<int, qint64> suma;
    for (const Partida &p : partidas) {
        if (p.id <= 0)
            continue;
        auto i = suma.find(p.id);
        if (i == suma.end()) {
            orden.push_back(p.id);
            suma.insert(p.id, Acota(p.cantidad));
        } else {
            *i = std::min<qint64>(*i + Acota(p.cantidad), kMaxEtiquetas);
        }
    }
    MemTable &t = *m_mArt;
    std::vector<int> leer;
    for (int id : orden)
        if (reemplaza || !t.busca(S("ID"), id))
            leer.push_back(id);
    // Todo lo del ERP se lee antes de tocar el lote
    if (!m_articuloListo)
        preparaArticulo();
    const std::vector<DatosArticulo> datos = leeArticulos(leer);
    QHash<int, size_t> posicion;
    for (size_t k = 0; k < datos.size(); ++k)
        posicion.insert(datos[k].id, k);

    t.suspendeAvisos();
    struct Reanuda
    {
        MemTable &t;
        ~Reanuda() { t.reanudaAvisos(); }
    } reanuda{t};
    if (reemplaza)
        Limpia();
    for (int id : orden) {
        const int cantidad = int(suma.value(id));
        if (!reemplaza && t.busca(S("ID"), id)) {
            t.edita();
            t.asigna(S("cantidad"), int(std::min<qint64>(t.entero(S("cantidad")) + cantidad, kMaxEtiquetas)));
            t.graba();
            ++r.agregados;
            continue;
        }
        const auto i = posicion.constFind(id);
        if (i == posicion.cend()) {
            r.sinArticulo << id;
            continue;
        }
        escribeRenglon(datos[*i], cantidad);
        ++r.agregados;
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
