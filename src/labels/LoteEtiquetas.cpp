/*
 * Keeps the label lot in two in-memory tables: mArt holds one row per article to print, and
 * mArtImp has the same fixed fields (with a wider ClaveAlt) plus the same extra columns, where
 * Precio1 is named "precio". The constructor builds the fixed fields and the reusable statements.
 * LeeConfiguracion and ArmaCampos then set the variable columns for price lists, key roles and
 * chosen attributes. preparaArticulo builds the article query from that structure and caches
 * column positions, and it is rerun each time m_articuloListo is cleared. AgregaArticulo resolves
 * a key to an id and either adds to an existing row or reads the article, prices each list through
 * the ERP procedure and writes the row with escribeRenglon.
 */
#include "labels/LoteEtiquetas.h"

#include "common/Util.h"
#include "db/MemTable.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbGenerador.h"
#include "db/fbTransaccion.h"

#include <QDate>

#include <cstdlib>

namespace {

// The parameter count this procedure declares is read in the constructor, and it picks both the
// SQL built there and the argument layout in precioConImpuesto.
const QString kProcPrecio = QStringLiteral("PRECIO_CON_IMPTO_SI");
// Bound as the fourth argument only in the 12-parameter layout.
constexpr int kClientePrecio12 = 654321;

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Campos fijos de mArt y mArtImp (este último con ClaveAlt de 100)
void CamposFijos(MemTable &t, int largoClaveAlt)
{
    // ArmaCampos removes added fields from the end until kCamposFijos remain, so these fixed
    // fields must stay first and keep this order.
    t.agregaCampo(S("imprimir"), TipoCampo::Booleano);
    t.agregaCampo(S("clave"), TipoCampo::Texto, 30);
    t.agregaCampo(S("articulo"), TipoCampo::Texto, 100);
    t.agregaCampo(S("cantidad"), TipoCampo::Entero);
    t.agregaCampo(S("Consecutivo"), TipoCampo::AutoIncremento);
    t.agregaCampo(S("ID"), TipoCampo::Entero);
    t.agregaCampo(S("dscto"), TipoCampo::Real);
    t.agregaCampo(S("Puntos"), TipoCampo::Entero);
    t.agregaCampo(S("ClaveAlt"), TipoCampo::Texto, largoClaveAlt);
    t.agregaCampo(S("Localizacion"), TipoCampo::Texto, 50);
    t.agregaCampo(S("Costo_ultima_compra"), TipoCampo::Moneda);
    t.agregaCampo(S("Fecha_ultima_compra"), TipoCampo::Fecha);
    t.ponValorInicial(S("imprimir"), true);
}

// Número NUMERIC leído como texto exacto, en precisión extendida
long double Extendido(const CampoFb &c)
{
    // A null NUMERIC, such as an article with no discount, reads as 0.
    if (c.esNulo())
        return 0;
    // The value is parsed from its text with strtold rather than through a double, so a value such
    // as 12.35 keeps its decimal digits. Text that does not parse also gives 0.
    const QByteArray t = c.texto().trimmed().toLatin1();
    return std::strtold(t.constData(), nullptr);
}

// Written to Fecha_ultima_compra when the query returns a null date.
const QDate kFechaCero(1899, 12, 30);

} // namespace

// A negative price gives zero and no PrecioSN. Otherwise the discount is a percentage: P=200 and
// descuento=15 give 200 - 0.15*200 = 170. With precSP, Precio stays 200 and PrecioSN is 170;
// without it, both are 170.
PrecioEtiqueta CalculaPrecioEtiqueta(Moneda P, long double descuento, bool precSP)
{
    if (P < Moneda())
        return {Moneda(), std::nullopt};
    const long double p = P.aLongDouble();
    const Moneda conDescuento = Moneda::deLongDouble(p - (descuento / 100.0L) * p);
    if (precSP)
        return {P, conDescuento};
    return {conDescuento, conDescuento};
}

LoteEtiquetas::LoteEtiquetas(Conexion &base, Transaccion &lectura, RegistroAjustes &registro, const QString &rutaIni)
    : m_base(base), m_lectura(lectura), m_ajustes(registro, rutaIni), m_mArt(std::make_unique<MemTable>(S("mArt"))),
      m_mArtImp(std::make_unique<MemTable>(S("mArtImp"))), m_mArts(std::make_unique<MemTable>(S("mArts")))
{
    CamposFijos(*m_mArt, 50);
    CamposFijos(*m_mArtImp, 100);
    // mArt is kept in insertion order and indexed by ID, which the busca(ID) calls in
    // AgregaArticulo and AgregaPartidas depend on.
    m_mArt->ordenaPor(S("Consecutivo"));
    m_mArt->creaIndice(S("ID"));
    m_mArtImp->ordenaPor(S("Consecutivo"));
    m_mArts->agregaCampo(S("id"), TipoCampo::Entero);
    m_mArts->agregaCampo(S("Activo"), TipoCampo::Booleano);
    m_mArts->agregaCampo(S("Clave"), TipoCampo::Texto, 20);
    m_mArts->agregaCampo(S("Nombre"), TipoCampo::Texto, 100);

    // All six statements share the connection and the read transaction passed in.
    for (auto *q : {&m_qBusca, &m_qArticulo, &m_qPrecio, &m_qClave, &m_qLista, &m_qAux})
        *q = std::make_unique<Consulta>(base, lectura);
    m_qBusca->agrega(S("SELECT articulo_id"));
    m_qBusca->agrega(S("FROM claves_articulos"));
    m_qBusca->agrega(S("WHERE clave_articulo = :clave_articulo"));

    m_qClave->agrega(S(" SELECT ca.Clave_Articulo,ca.contenido_empaque,"));
    m_qClave->agrega(S("        CASE"));
    m_qClave->agrega(S("        WHEN rca.es_clave_empaque THEN 'S' else 'N'"));
    m_qClave->agrega(S("        End as Clave_Empaque"));
    m_qClave->agrega(S("        From CLAVES_ARTICULOS ca"));
    m_qClave->agrega(S("        Join Roles_Claves_Articulos rca on rca.rol_clave_art_id=:ID"));
    // "+ 0": sin el índice del rol (miles de claves por rol), sólo el del artículo
    m_qClave->agrega(S("        Where ca.rol_clave_art_id+0=:ID and Articulo_Id=:IDArt"));

    m_qLista->agrega(S("SELECT valor_desplegado"));
    m_qLista->agrega(S("FROM listas_atributos"));
    m_qLista->agrega(S("WHERE atributo_id = :atrib"));
    m_qLista->agrega(S("  AND lista_atrib_id = :lista"));

    // Procedimiento de precios: su cantidad de parámetros decide cómo se llama
    m_paramsPrecio = ParametrosProcedimiento(base, lectura, kProcPrecio);
    // All twelve names are built whatever the layout, so precioConImpuesto can index p0 to p11
    // without checking.
    for (int i = 0; i < 12; ++i)
        m_nombresP.push_back(S("p%1").arg(i));
    // Only counts from 9 to 12 get SQL. Any other count leaves m_qPrecio unset, and
    // precioConImpuesto returns zero without executing it.
    if (m_paramsPrecio >= 9 && m_paramsPrecio <= 12) {
        QStringList p;
        for (int i = 0; i < m_paramsPrecio; ++i)
            p << S(":p%1").arg(i);
        m_qPrecio->setSql(S("EXECUTE PROCEDURE %1(%2)").arg(kProcPrecio, p.join(S(", "))));
    }
    // ConPuntos starts on and is switched off by LeeConfiguracion when HayPuntos fails.
    ConPuntos = true;
    // The role is kept as text and only validated when rolClave converts it, which throws on a
    // non-integer.
    sRol = m_ajustes.registro(S("Rol_clave_etiquetas"));
}

LoteEtiquetas::~LoteEtiquetas() = default;

// Clearing m_articuloListo makes the next add rebuild the article query, because that query
// depends on sAlmacenLoc and ConPuntos.
void LoteEtiquetas::LeeConfiguracion()
{
    cfg = ::LeeConfiguracion(m_ajustes);
    iMoneda1 = cfg.iMoneda1;
    ModificaPrecio = cfg.ModificaPrecio;
    bModifP1 = cfg.bModifP1;
    sAlmacenLoc = cfg.sAlmacenLoc;
    if (!HayPuntos())
        ConPuntos = false;
    m_articuloListo = false;
}

// Points need both the VALOR_PUNTOS attribute and a selectable valor_puntos column. The second
// query runs only to prove the column exists, and any Firebird error counts as no points.
bool LoteEtiquetas::HayPuntos()
{
    try {
        Consulta &q = *m_qAux;
        q.setSql(S("SELECT atributo_id\nFROM atributos\nWHERE Nombre = 'VALOR_PUNTOS'"));
        q.ejecuta();
        const bool hay = !q.eof() && !q.campo(0).esNulo();
        q.cierra();
        if (!hay)
            return false;
        q.setSql(S("SELECT valor_puntos\nFROM libres_articulos"));
        q.ejecuta();
        q.cierra();
        return true;
    } catch (const ErrorFb &) {
        return false;
    }
}

bool LoteEtiquetas::ExisteCampo2(const QString &tabla, const QString &campo)
{
    Consulta &q = *m_qAux;
    // The Firebird catalog stores unquoted names in upper case, hence the toUpper on both
    // arguments.
    q.setSql(S("select count(*)\nfrom rdb$relation_fields\nwhere rdb$relation_name = :t\n  and rdb$field_name=:f"));
    q.asigna(S("t"), tabla.toUpper());
    q.asigna(S("f"), campo.toUpper());
    q.ejecuta();
    const bool existe = !q.eof() && q.campo(0).entero() > 0;
    q.cierra();
    return existe;
}

// Settings listaClaves1 to listaClavesN are read, where N is the number of roles found, and each
// positive value marks the matching role.
QList<LoteEtiquetas::Elemento> LoteEtiquetas::CargaRolesClave()
{
    QList<Elemento> r;
    Consulta &q = *m_qAux;
    q.setSql(S("SELECT ROL_CLAVE_ART_ID, nombre\nFROM ROLES_CLAVES_ARTICULOS\nORDER BY nombre"));
    for (q.ejecuta(); !q.eof(); q.siguiente())
        r.append({int(q.campo(0).entero()), q.campo(1).texto(), false});
    const int n = int(r.size());
    for (int i = 1; i <= n; ++i) {
        const int v = m_ajustes.entero(S("listaClaves%1").arg(i), 0);
        if (v > 0)
            for (Elemento &e : r)
                if (e.id == v)
                    e.marcado = true;
    }
    return r;
}

// tIDPrecio and tNomPrecio follow the order of the settings, not the alphabetical order. With
// listaprecios1=7 and listaprecios2=3, Precio1 is list 7. A list saved twice is added once because
// marked entries are skipped.
QList<LoteEtiquetas::Elemento> LoteEtiquetas::CargaListasPrecio()
{
    QList<Elemento> r;
    Consulta &q = *m_qAux;
    q.setSql(S("SELECT precio_empresa_id, nombre\nFROM precios_empresa\nORDER BY nombre"));
    for (q.ejecuta(); !q.eof(); q.siguiente())
        r.append({int(q.campo(0).entero()), q.campo(1).texto(), false});
    tIDPrecio.clear();
    tNomPrecio.clear();
    const int n = int(r.size());
    for (int i = 1; i <= n; ++i) {
        const int v = m_ajustes.entero(S("listaprecios%1").arg(i), 0);
        if (v <= 0)
            continue;
        for (Elemento &e : r)
            if (e.id == v && !e.marcado) {
                e.marcado = true;
                tIDPrecio << QString::number(e.id);
                tNomPrecio << e.nombre;
            }
    }
    return r;
}

void LoteEtiquetas::LeeSucursal()
{
    // suc_id stays 0 when DOCTOS_IN has no SUCURSAL_ID or no branch is the main one. It is passed
    // to the price procedure in the 10- and 11-parameter layouts.
    suc_id = 0;
    if (!ExisteCampo2(S("DOCTOS_IN"), S("SUCURSAL_ID")))
        return;
    Consulta &q = *m_qAux;
    q.setSql(S("SELECT  s.sucursal_id\nFROM sucursales s\nWHERE s.es_matriz = true"));
    q.ejecuta();
    if (!q.eof())
        suc_id = int(q.campo(0).entero());
    q.cierra();
}

void LoteEtiquetas::AgregaCampo(const QString &nombre, QChar codigo, int longitud)
{
    // Each field goes into both tables. Codes not listed become text, using the given length or,
    // when it is 0, the per-table list length (50 in mArtImp, 80 in mArt).
    auto agrega = [&](MemTable &t, const QString &n, int largoLista) {
        switch (codigo.toUpper().unicode()) {
        case 'N':
            t.agregaCampo(n, TipoCampo::Real);
            break;
        case 'M': // importe exacto (precios)
            t.agregaCampo(n, TipoCampo::Moneda);
            break;
        case 'F':
            t.agregaCampo(n, TipoCampo::FechaHora);
            break;
        case 'C':
            t.agregaCampo(n, TipoCampo::Texto, longitud);
            break;
        case 'L':
            t.agregaCampo(n, TipoCampo::Texto, largoLista, true);
            break;
        case 'S':
            t.agregaCampo(n, TipoCampo::Texto, 1);
            break;
        default:
            t.agregaCampo(n, TipoCampo::Texto, longitud > 0 ? longitud : largoLista);
            break; // tipo desconocido: texto
        }
    };
    agrega(*m_mArtImp, nombre == QLatin1String("Precio1") ? S("precio") : nombre, 50);
    agrega(*m_mArt, nombre, 80);
}

// Rebuilds the variable columns in a fixed order: price pairs per list, key and package pairs per
// role, chosen attributes, then the two note fields. tIDPrecio and tIDClaves must already be set.
void LoteEtiquetas::ArmaCampos()
{
    m_mArt->cierra();
    m_mArtImp->cierra();
    while (m_mArt->numCampos() > kCamposFijos)
        m_mArt->quitaCampo(m_mArt->campos().last().nombre);
    while (m_mArtImp->numCampos() > kCamposFijos)
        m_mArtImp->quitaCampo(m_mArtImp->campos().last().nombre);

    for (int n = 1; n <= tIDPrecio.size(); ++n) {
        AgregaCampo(S("Precio%1").arg(n), QLatin1Char('M'));
        AgregaCampo(S("PrecioSN%1").arg(n), QLatin1Char('M'));
    }
    for (int n = 1; n <= tIDClaves.size(); ++n) {
        AgregaCampo(S("Clave%1").arg(n), QLatin1Char('L'));
        AgregaCampo(S("Contenido_Empaque%1").arg(n), QLatin1Char('L'));
    }

    // Campos particulares elegidos en la configuración
    tCampPart.clear();
    tIDCampPart.clear();
    conCampPart = false;
    m_qParticulares.clear();
    Consulta &q = *m_qAux;
    q.setSql(S("SELECT atributo_id\nFROM atributos\nWHERE clave_objeto = 'ARTICULOS'\nORDER by nombre"));
    // Attributes are counted only to know how many CampoPartEtiquetaK settings to try, with K
    // running from 1 to that count.
    int atributos = 0;
    for (q.ejecuta(); !q.eof(); q.siguiente())
        ++atributos;
    for (int k = 1; k <= atributos; ++k) {
        bool ok = false;
        const int id = m_ajustes.registro(S("CampoPartEtiqueta%1").arg(k)).trimmed().toInt(&ok);
        // An empty or non-numeric setting, or an id of 0 or less, is skipped.
        if (!ok || id <= 0)
            continue;
        q.setSql(S("SELECT nombre_columna, tipo, longitud\nFROM atributos\nWHERE atributo_id = :ID"));
        q.asigna(S("ID"), id);
        q.ejecuta();
        if (q.eof())
            continue;
        const QString columna = q.campo(0).texto().trimmed();
        const QString tipo = q.campo(1).texto().trimmed();
        const int longitud = int(q.campo(2).entero());
        q.cierra();
        // A repeated attribute id gives the same k-prefixed name and is caught by the check below.
        const QString campo = QLatin1Char('k') + columna;
        if (m_mArt->indiceCampo(campo) >= 0)
            continue; // elegido dos veces
        tIDCampPart << QString::number(id);
        tCampPart << campo;
        conCampPart = true;
        AgregaCampo(campo, tipo.isEmpty() ? QChar() : tipo[0], longitud);
        // One statement per chosen field, stored at the same index as tCampPart and tIDCampPart
        // for LlenaCamposParticulares.
        auto c = std::make_unique<Consulta>(m_base, m_lectura);
        c->agrega(S("SELECT ") + IdentificadorSql(columna));
        c->agrega(S("FROM libres_articulos"));
        c->agrega(S("WHERE articulo_id = :art"));
        m_qParticulares.push_back(std::move(c));
    }

    AgregaCampo(S("Notas_Ventas"), QLatin1Char('L'));
    AgregaCampo(S("Nota_General"), QLatin1Char('L'));
    // Whether GET_ULTCOM_ART exists is checked once per structure build, and preparaArticulo
    // chooses its cost columns from the result.
    m_conUltimaCompra = ExisteUltimaCompra();
    m_articuloListo = false;
}

void LoteEtiquetas::Limpia()
{
    // Closing and reopening empties both tables while keeping their fields.
    m_mArt->cierra();
    m_mArt->abre();
    m_mArtImp->cierra();
    m_mArtImp->abre();
}

// Throws ErrorEtiquetas with the setting name, which AgregaArticulo turns into a notice instead of
// a database error.
int LoteEtiquetas::enteroAjuste(const QString &clave, const QString &valor)
{
    bool ok = false;
    const int n = valor.trimmed().toInt(&ok);
    if (!ok)
        throw ErrorEtiquetas(S("El ajuste \"%1\" no es un número entero válido: \"%2\".").arg(clave, valor));
    return n;
}

int LoteEtiquetas::rolClave() const
{
    return enteroAjuste(S("Rol_clave_etiquetas"), sRol);
}

bool LoteEtiquetas::ExisteUltimaCompra()
{
    return ExisteProcedimiento(m_base, m_lectura, S("GET_ULTCOM_ART"));
}

void LoteEtiquetas::preparaArticulo()
{
    Consulta &q = *m_qArticulo;
    q.limpia();
    // Columns 0 to 7 are read by number in agregaArticuloBd, so these first lines must keep their
    // order. The optional localization, points and price columns are looked up by name after
    // prepara.
    q.agrega(S("  SELECT a.nombre, a.estatus, a.unidad_venta,c.clave_articulo,"));
    q.agrega(S("    (select descuento FROM TLV_GET_DSCTO_ART(0,a.articulo_id,current_date,current_time,0)),"));
    // Sin el procedimiento de la última compra, lo que guarda el artículo
    if (m_conUltimaCompra) {
        q.agrega(S("    (select costo_ultima_compra from get_ultcom_art(a.articulo_id)),"));
        q.agrega(S("    (select fecha_ultima_compra from get_ultcom_art(a.articulo_id))"));
    } else {
        // La tabla de artículos del ERP no guarda la fecha de la última compra: sin fecha
        q.agrega(S("    a.costo_ultima_compra,"));
        q.agrega(S("    cast(null as date)"));
    }
    q.agrega(S(",a.NOTAS_VENTAS"));
    // El almacén va como parámetro, nunca pegado al texto
    if (!EstaVacio(sAlmacenLoc))
        q.agrega(S("    ,(select localizacion from niveles_articulos where articulo_id = a.articulo_id and almacen_id "
                   "= :alm) loc"));
    if (ConPuntos)
        q.agrega(S("  ,l.valor_puntos"));
    const int N = int(tIDPrecio.size());
    for (int n = 1; n <= N; ++n)
        q.agrega(S(", p%1.precio as precio%1").arg(n));
    q.agrega(S("  FROM articulos a"));
    const QString margen(50, QLatin1Char(' '));
    // Each list adds a join aliased pN, filtered by :prN and the currency. Two lists give joins p1
    // and p2 and output columns precio1 and precio2.
    for (int n = 1; n <= N; ++n) {
        q.agrega(S("    LEFT JOIN precios_articulos p%1 on (p%1.articulo_id=a.articulo_id)").arg(n));
        q.agrega(margen + S("and (p%1.precio_empresa_id=:pr%1)").arg(n));
        q.agrega(margen + S("and (p%1.moneda_id= :monId)").arg(n));
    }
    q.agrega(S("    LEFT JOIN libres_articulos l on l.articulo_id = a.articulo_id"));
    q.agrega(S("    LEFT JOIN claves_articulos c on c.articulo_id = a.articulo_id and c.rol_clave_art_id+0 = :rol"));
    q.agrega(QString());
    q.agrega(S("  WHERE a.articulo_id=:id "));
    q.prepara();
    // -1 marks a column that was not selected.
    m_colLoc = EstaVacio(sAlmacenLoc) ? -1 : q.indiceCampo(S("loc"));
    m_colPuntos = ConPuntos ? q.indiceCampo(S("valor_puntos")) : -1;
    m_colPrecio.clear();
    m_nombresPr.clear();
    for (int n = 1; n <= N; ++n) {
        m_colPrecio.push_back(q.indiceCampo(S("precio%1").arg(n)));
        m_nombresPr.push_back(S("pr%1").arg(n));
    }

    // Posiciones de los campos del renglón en la estructura actual
    const MemTable &t = *m_mArt;
    // Caching field positions avoids a lookup by name per row. They stay valid until the structure
    // changes, and every such change clears m_articuloListo.
    CamposRenglon &c = m_campos;
    c.id = t.indiceCampo(S("ID"));
    c.clave = t.indiceCampo(S("clave"));
    c.articulo = t.indiceCampo(S("articulo"));
    c.imprimir = t.indiceCampo(S("imprimir"));
    c.cantidad = t.indiceCampo(S("cantidad"));
    c.dscto = t.indiceCampo(S("dscto"));
    c.costo = t.indiceCampo(S("Costo_ultima_compra"));
    c.fecha = t.indiceCampo(S("Fecha_ultima_compra"));
    c.notas = t.indiceCampo(S("Notas_Ventas"));
    c.localizacion = t.indiceCampo(S("Localizacion"));
    c.puntos = t.indiceCampo(S("Puntos"));
    c.precio.clear();
    c.precioSN.clear();
    c.claveRol.clear();
    c.empaque.clear();
    for (int n = 1; n <= N; ++n) {
        c.precio.push_back(t.indiceCampo(S("Precio%1").arg(n)));
        c.precioSN.push_back(t.indiceCampo(S("PrecioSN%1").arg(n)));
    }
    for (int n = 1; n <= tIDClaves.size(); ++n) {
        c.claveRol.push_back(t.indiceCampo(S("Clave%1").arg(n)));
        c.empaque.push_back(t.indiceCampo(S("Contenido_Empaque%1").arg(n)));
    }
    m_articuloListo = true;
}

// With an unsupported parameter count the price is zero and the notice is stored once.
// tomaAvisoPrecio hands it out and clears it.
Moneda LoteEtiquetas::precioConImpuesto(int id, Moneda precio)
{
    if (m_paramsPrecio < 9 || m_paramsPrecio > 12) {
        // Versión del ERP que este programa no sabe llamar: sin precio, y se avisa una vez
        if (!m_avisoPrecio) {
            m_avisoPrecio = true;
            // A negative count means the procedure was not found.
            const QString causa = m_paramsPrecio < 0 ? S("no existe en la base de la empresa")
                                                     : S("declara %1 parámetros").arg(m_paramsPrecio);
            m_avisoPrecioPendiente = S("El procedimiento de precios del ERP (PRECIO_CON_IMPTO_SI) es de una versión "
                                       "no soportada: %1. Las etiquetas quedarán sin precio.")
                                         .arg(causa);
        }
        return Moneda();
    }
    Consulta &q = *m_qPrecio;
    auto p = [&](int i, const QVariant &v) { q.asigna(m_nombresP[size_t(i)], v); };
    const QVariant cero(qint64(0));
    p(0, qint64(id));
    p(1, QVariant::fromValue(precio));
    p(2, S("S"));
    // Every layout starts with id, price and "S". The 10- and 11-parameter layouts add suc_id, and
    // the 11-parameter one adds a final zero.
    if (m_paramsPrecio == 12) {
        p(3, qint64(kClientePrecio12));
        p(4, qint64(iMoneda1));
        p(5, QDate::currentDate());
        p(6, S("P"));
        p(7, cero);
        p(8, cero);
        p(9, cero);
        p(10, S("N"));
        p(11, S("S"));
    } else {
        p(3, S("P"));
        p(4, cero);
        p(5, cero);
        p(6, cero);
        p(7, S("N"));
        p(8, S("S"));
        if (m_paramsPrecio >= 10)
            p(9, qint64(suc_id));
        if (m_paramsPrecio == 11)
            p(10, cero);
    }
    q.ejecuta();
    // No result row gives a zero price.
    const Moneda r = q.eof() ? Moneda() : q.campo(0).moneda();
    q.cierra();
    return r;
}

qint64 LoteEtiquetas::almacenLocalizacion() const
{
    // An empty setting means no warehouse. A non-numeric one throws before any query runs.
    if (EstaVacio(sAlmacenLoc))
        return 0;
    bool ok = false;
    const qint64 almacen = sAlmacenLoc.trimmed().toLongLong(&ok);
    if (!ok)
        throw ErrorEtiquetas(S("El almacén para la localización (ajuste \"AlmacenLocalizacion\") no es un "
                               "número entero: \"%1\". Corríjalo en la configuración.")
                                 .arg(sAlmacenLoc));
    return almacen;
}

void LoteEtiquetas::agregaArticuloBd(int id, int cantidad)
{
    // Both settings are checked before the article query, so a bad setting stops the add before
    // anything is read or written.
    const int rol = rolClave();
    const qint64 almacen = almacenLocalizacion();
    if (!m_articuloListo)
        preparaArticulo();

    Consulta &q = *m_qArticulo;
    const int N = int(tIDPrecio.size());
    for (int n = 1; n <= N; ++n)
        q.asigna(m_nombresPr[size_t(n - 1)], qint64(tIDPrecio[n - 1].toLongLong()));
    if (N > 0)
        q.asigna(S("monId"), qint64(iMoneda1));
    q.asigna(S("rol"), qint64(rol));
    q.asigna(S("id"), qint64(id));
    // The :alm parameter exists only when a warehouse is set, and m_colLoc is non-negative only in
    // that case too.
    if (m_colLoc >= 0 || !EstaVacio(sAlmacenLoc))
        q.asigna(S("alm"), almacen);
    q.ejecuta();
    if (q.eof())
        throw ErrorEtiquetas(S("No fue posible encontrar el artículo"));

    RenglonLote r;
    r.id = id;
    r.nombre = q.campo(0).texto();
    r.clave = q.campo(3).texto();
    r.descuento = Extendido(q.campo(4));
    r.costo = q.campo(5).moneda();
    r.fecha = q.campo(6).esNulo() ? kFechaCero : q.campo(6).fecha();
    r.notas = q.campo(7).texto();
    r.loc = m_colLoc >= 0 ? q.campo(m_colLoc).texto() : QString();
    r.puntos = m_colPuntos >= 0 ? q.campo(m_colPuntos).entero() : 0;
    std::vector<Moneda> listas;
    listas.reserve(size_t(N));
    for (int n = 0; n < N; ++n)
        listas.push_back(q.campo(m_colPrecio[size_t(n)]).moneda());
    q.cierra();

    r.precios.reserve(size_t(N));
    bool baja = false;
    for (int n = 0; n < N; ++n) {
        const Moneda conImpuesto = precioConImpuesto(id, listas[size_t(n)]);
        // A negative price from the procedure in any list marks the article as discontinued, which
        // AvisoPrecio reports. CalculaPrecioEtiqueta turns that price into zero.
        baja = baja || conImpuesto < Moneda();
        r.precios.push_back(CalculaPrecioEtiqueta(conImpuesto, r.descuento, precSP));
    }
    if (baja)
        m_descontinuados.insert(id);
    else
        m_descontinuados.remove(id);

    const int M = int(tIDClaves.size());
    // An article with no key in a role gets an empty key and "0". Contents use up to 15
    // significant digits, so 12.0 gives "12" and 0.5 gives "0.5".
    for (int n = 0; n < M; ++n) {
        Consulta &c = *m_qClave;
        c.asigna(S("ID"), qint64(tIDClaves[n].toLongLong()));
        c.asigna(S("IDArt"), qint64(id));
        c.ejecuta();
        if (c.eof()) {
            r.claves << QString();
            r.contenidos << S("0");
        } else {
            r.claves << c.campo(0).texto();
            r.contenidos << QString::number(c.campo(1).real(), 'g', 15);
        }
        c.cierra();
    }
    escribeRenglon(r, cantidad);
}

void LoteEtiquetas::escribeRenglon(const RenglonLote &r, int cantidad)
{
    if (!m_articuloListo)
        preparaArticulo();
    const int N = int(tIDPrecio.size());
    const int M = int(tIDClaves.size());
    // Con todo leído se escribe el renglón; si algo falla no queda a medias
    MemTable &t = *m_mArt;
    const CamposRenglon &c = m_campos;
    t.agrega();
    try {
        t.asigna(c.id, r.id);
        t.asigna(c.clave, r.clave);
        t.asigna(c.articulo, r.nombre);
        t.asigna(c.imprimir, true);
        t.asigna(c.cantidad, cantidad);
        t.asigna(c.dscto, double(r.descuento));
        t.asigna(c.costo, QVariant::fromValue(r.costo));
        t.asigna(c.fecha, r.fecha);
        t.asigna(c.notas, r.notas);
        // Localization and points are written only when their columns were part of the query.
        if (!EstaVacio(sAlmacenLoc))
            t.asigna(c.localizacion, r.loc);
        if (ConPuntos)
            t.asigna(c.puntos, r.puntos);
        // Each loop stops at the shorter of the configured count and the values read, so missing
        // entries leave those fields empty.
        for (int n = 0; n < N && size_t(n) < r.precios.size(); ++n) {
            const PrecioEtiqueta &p = r.precios[size_t(n)];
            t.asigna(c.precio[size_t(n)], QVariant::fromValue(p.Precio));
            // PrecioSN is written as null when CalculaPrecioEtiqueta returned none, which happens
            // for a negative price.
            t.asigna(c.precioSN[size_t(n)], p.PrecioSN ? QVariant::fromValue(*p.PrecioSN) : QVariant());
        }
        for (int n = 0; n < M && n < r.claves.size(); ++n) {
            t.asigna(c.claveRol[size_t(n)], r.claves[n]);
            t.asigna(c.empaque[size_t(n)], r.contenidos.value(n));
        }
        t.graba();
    } catch (...) {
        t.cancela();
        throw;
    }
}

// A quantity below 1 becomes 1, and an id of 0 is looked up by key. An existing row has the
// quantity added, so 3 plus 2 gives 5. Otherwise the article is read from the database. Firebird
// errors give an error notice, setting errors give a plain one, and both return false.
bool LoteEtiquetas::AgregaArticulo(const QString &clave, int id, int cantidad, Aviso *aviso)
{
    const auto falla = [aviso](const QString &texto, bool esError) {
        if (aviso)
            *aviso = {texto, esError};
        return false;
    };
    if (cantidad < 1)
        cantidad = 1;
    try {
        if (id == 0)
            id = BuscaIdPorClave(clave);
        if (id == 0)
            return falla(S("No fue posible encontrar el artículo"), false);
        MemTable &t = *m_mArt;
        if (t.busca(S("ID"), id)) {
            t.edita();
            t.asigna(S("cantidad"), t.entero(S("cantidad")) + cantidad);
            t.graba();
            return true;
        }
        agregaArticuloBd(id, cantidad);
        return true;
    } catch (const ErrorFb &e) {
        if (m_mArt->estado() == MemTable::Estado::Insertando)
            m_mArt->cancela();
        return falla(S("No se pudo agregar el artículo.\r") + e.texto(), true);
    } catch (const ErrorEtiquetas &e) {
        return falla(e.texto(), false);
    }
}

// Swapping hands out the pending notice and leaves it empty, so each notice is shown once.
QString LoteEtiquetas::tomaAvisoPrecio()
{
    QString r;
    r.swap(m_avisoPrecioPendiente);
    return r;
}

bool LoteEtiquetas::AgregaNoRegistrado(const QString &clave, const QString &nombre, const QString &extra,
                                       const QString &cantidad, Aviso *aviso)
{
    const auto falla = [aviso](const QString &texto) {
        if (aviso)
            *aviso = {texto, false};
        return false;
    };
    if (EstaVacio(nombre))
        return falla(S("El artículo con clave ") + clave + S(" no tiene nombre."));
    // The quantity is used as parsed, without the 1 to 9999 clamp that AgregaNoRegistrados
    // applies.
    bool ok = false;
    const int n = cantidad.trimmed().toInt(&ok);
    if (!ok)
        return falla(S("\"%1\" no es un número entero válido.").arg(cantidad));
    MemTable &t = *m_mArt;
    t.agrega();
    t.asigna(S("clave"), clave);
    t.asigna(S("articulo"), nombre);
    t.asigna(S("imprimir"), true);
    t.asigna(S("cantidad"), n);
    t.asigna(S("Localizacion"), extra);
    t.graba();
    return true;
}

// Returns empty in the unregistered mode, for a closed table, a row out of range or a row without
// an id. A list counts as missing when its price is invalid, null or 0 or less. With lists General
// and Mayoreo and Precio2 = 0, the message names Mayoreo. The discontinued message takes priority.
QString LoteEtiquetas::AvisoPrecio(int fila) const
{
    const MemTable &t = *m_mArt;
    if (sinRegistro() || !t.activa() || fila < 0 || fila >= t.cantidad())
        return {};
    const int id = t.valorEn(fila, S("ID")).toInt();
    if (id <= 0)
        return {};
    QStringList sin;
    for (int n = 1; n <= tIDPrecio.size(); ++n) {
        const QVariant v = t.valorEn(fila, S("Precio%1").arg(n));
        if (!v.isValid() || v.isNull() || v.value<Moneda>() <= Moneda())
            sin << tNomPrecio.value(n - 1);
    }
    if (sin.isEmpty())
        return {};
    if (m_descontinuados.contains(id))
        return S("Artículo descontinuado: su etiqueta saldría con precio $0.00");
    return S("Sin precio en la lista %1: su etiqueta saldría con precio $0.00").arg(sin.join(S(", ")));
}

QStringList LoteEtiquetas::ArticulosPrecioCero() const
{
    QStringList r;
    const MemTable &t = *m_mArt;
    if (sinRegistro() || !t.activa())
        return r;
    // Only rows marked for printing are checked.
    for (int i = 0; i < t.cantidad(); ++i)
        if (t.valorEn(i, S("imprimir")).toBool() && !AvisoPrecio(i).isEmpty())
            r << t.valorEn(i, S("articulo")).toString();
    return r;
}

// Returns 0 when no key matches. A truncation error on :CLAVE_ARTICULO becomes a setting-style
// error that includes the key length, and any other Firebird error is rethrown.
int LoteEtiquetas::BuscaIdPorClave(const QString &clave)
{
    Consulta &q = *m_qBusca;
    int id = 0;
    try {
        q.asigna(S("clave_articulo"), clave);
        q.ejecuta();
        id = q.eof() ? 0 : int(q.campo(0).entero());
        q.cierra();
    } catch (const ErrorFb &e) {
        // Más larga que la columna del ERP: ningún artículo tiene esa clave
        if (e.codigo() != CodigoFb::Truncado || !e.texto().contains(S(":CLAVE_ARTICULO"), Qt::CaseInsensitive))
            throw;
        throw ErrorEtiquetas(S("La clave \"%1\" tiene %2 caracteres, más de los que admite una clave de artículo. "
                               "Revise la lectura y vuelva a escanear.")
                                 .arg(clave)
                                 .arg(clave.size()));
    }
    return id;
}

// Reads the ID of the current mArt row and writes each chosen field into the current mArtImp row.
// Without an id, every field gets null. For list fields the stored list id is replaced by its
// display value, or by null when no entry matches.
void LoteEtiquetas::LlenaCamposParticulares()
{
    if (!conCampPart)
        return;
    const QVariant idArt = m_mArt->valor(S("ID"));
    for (int i = 0; i < tCampPart.size(); ++i) {
        const QString &campo = tCampPart[i];
        QVariant v;
        if (idArt.isValid() && !idArt.isNull()) {
            Consulta &q = *m_qParticulares[size_t(i)];
            q.asigna(S("art"), idArt.toLongLong());
            q.ejecuta();
            if (!q.eof())
                v = q.campo(0).variante();
            q.cierra();
            const int c = m_mArt->indiceCampo(campo);
            if (c >= 0 && m_mArt->campos()[c].marcaLista) {
                // El valor es el id de un elemento de la lista del atributo
                Consulta &l = *m_qLista;
                l.asigna(S("atrib"), qint64(tIDCampPart[i].toLongLong()));
                l.asigna(S("lista"), v);
                l.ejecuta();
                v = l.eof() ? QVariant() : l.campo(0).variante();
                l.cierra();
            }
        }
        m_mArtImp->asigna(campo, v);
    }
}

// bModifP1 allows every price. Otherwise ModificaPrecio is required, and then only a zero price is
// editable. A missing column, a closed table or no current row counts as zero.
bool LoteEtiquetas::PrecioEditable(int n) const
{
    if (bModifP1)
        return true;
    if (!ModificaPrecio)
        return false;
    const MemTable &t = *m_mArt;
    const int c = t.indiceCampo(S("Precio%1").arg(n));
    if (c < 0 || !t.activa() || (t.recno() < 0 && t.estado() == MemTable::Estado::Navegando))
        return true; // sin renglón el precio cuenta como cero
    return t.moneda(c).esCero();
}
