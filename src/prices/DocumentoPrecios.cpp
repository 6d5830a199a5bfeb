/*
 * Keeps a price-change document in the in-memory table m_mCamb: one row per article, with the
 * fixed columns added in the constructor and four more columns for each price list in m_listas.
 * nuevo starts an empty pending document, and abre loads a saved one, its list snapshot and its
 * lines. Articles enter through AgregaArticulo, AgregaFiltro and AgregaArticulos, which fetch
 * names, costs and calcula's current prices and percentages in batches of kIdsPorSentencia ids,
 * and then aplicaCalculo writes suggested prices. The editing methods find the row with irAFila,
 * edit it, write it and set m_modificado. ponListas rebuilds the per-list columns and empties the
 * rows, so it must run before rows are loaded.
 */
#include "prices/DocumentoPrecios.h"
#include "prices/DocumentoPreciosInterno.h"

#include "app/Sesion.h"
#include "common/Util.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbGenerador.h"
#include "db/fbTransaccion.h"
#include "platform/ArchivoIni.h"
#include "prices/CalculoPrecios.h"
#include "prices/ReglasListas.h"

#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>

using namespace CalculoPrecios;

using namespace DocumentoPreciosInterno;

namespace EstatusCambio {
// Maps a status letter to its display word; any other value gives an empty string.
QString Texto(const QString &letra)
{
    if (letra == Pendiente)
        return QStringLiteral("Pendiente");
    if (letra == Aplicada)
        return QStringLiteral("Aplicada");
    if (letra == Cancelada)
        return QStringLiteral("Cancelada");
    return {};
}
QString Leyenda(const QString &letra)
{
    // An unknown letter gives an empty legend, so no "Estatus:" label appears for it.
    const QString t = Texto(letra);
    return t.isEmpty() ? QString() : QStringLiteral("  Estatus: ") + t;
}
} // namespace EstatusCambio

// Every non-empty word must occur in the uppercased text. Each match is removed before the next
// word is checked, so a repeated word needs as many occurrences: for "caja caja roja",
// ["CAJA","CAJA"] passes and ["CAJA","CAJA","CAJA"] fails. Only the text is uppercased; the words
// are used as given.
bool PasaBusqueda(const QString &texto, const QStringList &palabras)
{
    QString t = texto.toUpper();
    for (const QString &p : palabras) {
        // Empty words are ignored, so a list made only of empty words always passes.
        if (p.isEmpty())
            continue;
        const qsizetype i = t.indexOf(p);
        if (i < 0)
            return false;
        t.remove(i, p.size());
    }
    return true;
}

DocumentoPrecios::DocumentoPrecios(Sesion &sesion) : m_s(sesion)
{
    m_mCamb.agregaCampo(kSeleccionado, TipoCampo::Booleano);
    m_mCamb.agregaCampo(kArticulo, TipoCampo::Entero);
    m_mCamb.agregaCampo(kClave, TipoCampo::Texto, 99);
    m_mCamb.agregaCampo(kNombre, TipoCampo::Texto, 250);
    m_mCamb.agregaCampo(kLinea, TipoCampo::Texto, 30);
    m_mCamb.agregaCampo(kCosto, TipoCampo::Moneda);
    m_mCamb.agregaCampo(kExist, TipoCampo::Real);
    m_mCamb.agregaCampo(kCant, TipoCampo::Entero);
    m_mCamb.abre();
    m_mCamb.creaIndice(kArticulo);
    m_fecha = QDateTime::currentDateTime();
}

DocumentoPrecios::~DocumentoPrecios() = default;

void DocumentoPrecios::leeAjustes()
{
    // A flag is true only when its setting is exactly "S"; any other value, including an empty
    // one, is false.
    const auto si = [this](const char *k) { return m_s.ajuste(QString::fromUtf8(k)) == QLatin1String("S"); };
    m_aj.markup = si("UsarMarckup");
    m_aj.aumentarMarkup = si("AumentarMarckup");
    m_aj.actMarkup = si("ActualizarMarckup");
    m_aj.descCostoCero = si("DescArtsCostoCero");
    bool ok = false;
    const int rol = m_s.ajuste(QStringLiteral("Rol_clave_etiquetas")).trimmed().toInt(&ok);
    // rolClave stays 0 unless the setting parses as a positive integer: " 3 " gives 3, and "x" or
    // "-2" give 0. It is later bound as the :rol parameter for choosing article keys.
    m_aj.rolClave = ok && rol > 0 ? rol : 0;
}

QString DocumentoPrecios::folioVisible() const { return FolioNormal(m_folio); }

QString DocumentoPrecios::campoInc(int n) const
{
    // The column name carries the list's inc flag as well as its index, e.g. list 2 with inc false
    // gives "incN2". An index outside the lists uses 'S'.
    const bool inc = n >= 0 && n < C() ? m_listas[std::size_t(n)].inc : true;
    return QStringLiteral("inc%1%2").arg(inc ? QLatin1Char('S') : QLatin1Char('N')).arg(n);
}

QStringList DocumentoPrecios::PreciosID() const
{
    QStringList r;
    for (const auto &l : m_listas)
        r << QString::number(l.precioEmpresaId);
    return r;
}

void DocumentoPrecios::vaciaRenglones()
{
    m_mCamb.vacia();
    // The tax cache is cleared together with the rows.
    m_impuestos.clear();
}

void DocumentoPrecios::ponListas(std::vector<ListaDocumento> listas)
{
    // Sin listas repetidas; el orden dado se respeta
    std::vector<ListaDocumento> unicas;
    // Duplicate precioEmpresaId values keep only their first occurrence, e.g. ids [5, 3, 5] become
    // [5, 3].
    QSet<int> vistas;
    for (auto &l : listas)
        if (!vistas.contains(l.precioEmpresaId)) {
            vistas.insert(l.precioEmpresaId);
            unicas.push_back(std::move(l));
        }
    // The filter and search words go first, then the rows, then every column after the fixed ones,
    // removed from the last. m_listas is replaced before creaCampos because the column names come
    // from it.
    m_mCamb.quitaFiltro();
    m_palabras.clear();
    vaciaRenglones();
    while (m_mCamb.numCampos() > kCamposFijos)
        m_mCamb.quitaCampo(m_mCamb.campos().last().nombre);
    m_listas = std::move(unicas);
    creaCampos();
}

void DocumentoPrecios::creaCampos()
{
    // Adds four columns per list in the order price, current, percentage and inc, so three lists
    // add twelve columns.
    for (int n = 0; n < C(); ++n) {
        m_mCamb.agregaCampo(campoPrecio(n), TipoCampo::Moneda);
        m_mCamb.agregaCampo(campoActual(n), TipoCampo::Moneda);
        m_mCamb.agregaCampo(campoPorcentaje(n), TipoCampo::Moneda);
        m_mCamb.agregaCampo(campoInc(n), TipoCampo::Booleano);
    }
}

std::vector<ListaDocumento> DocumentoPrecios::listasActuales()
{
    Consulta q(m_s.fbDatabase, m_s.fbViewTrans);
    // Configured lists are read ordered by suggested margin and then id. inc is true only for "S",
    // and the rule member is filled afterwards by ponReglas.
    q.setSql(QStringLiteral("SELECT precio_empresa_id, nombre, ut_sugerida, posicion, inc\n"
                            "FROM tlv_cmp_precios\n"
                            "ORDER BY 3, 1"));
    std::vector<ListaDocumento> r;
    for (q.ejecuta(); !q.eof(); q.siguiente())
        r.push_back({int(q.campo(0).entero()), q.campo(1).texto().trimmed(), q.campo(2).moneda(),
                     q.campo(4).texto().trimmed() == QLatin1String("S"), {}});
    q.cierra();
    ponReglas(r);
    return r;
}

void DocumentoPrecios::ponReglas(std::vector<ListaDocumento> &listas)
{
    // Siempre las de la configuración actual, también para un documento guardado
    const QHash<int, ReglaPrecio> reglas = ReglasListas::Lee(m_s.fbDatabase, m_s.fbViewTrans);
    // A list without a rule in the configuration gets a default ReglaPrecio from QHash::value.
    for (ListaDocumento &l : listas)
        l.regla = reglas.value(l.precioEmpresaId);
}

void DocumentoPrecios::nuevo()
{
    // The folio comes from the session setting, else from the Etiquetas section of the INI file.
    // If FolioValido rejects it, a folio built by FolioRelleno from "CP1" and width 9 is used.
    QString folio = m_s.ajuste(QStringLiteral("FolioCambioPrecios"));
    if (EstaVacio(folio))
        folio = ArchivoIni(RutaIni()).leeTexto(QStringLiteral("Etiquetas"), QStringLiteral("FolioCambioPrecios"));
    const QString valido = FolioValido(folio);
    m_folio = valido.isEmpty() ? FolioRelleno(QStringLiteral("CP1"), 9) : valido;
    m_nuevo = true;
    m_estatus = EstatusCambio::Pendiente;
    m_fecha = QDateTime::currentDateTime();
    m_version = 0;
    m_conImpuestos = false;
    ponListas(listasActuales());
    // Cleared last, so building the columns does not count as a change.
    m_modificado = false;
}

void DocumentoPrecios::abre(const QString &folioDado)
{
    // The given folio is normalized the same way as stored folios: blanks removed, uppercased and
    // passed through FolioRelleno with width 9.
    const QString folio = FolioRelleno(QuitaBlancos(folioDado).toUpper(), 9);
    Consulta q(m_s.fbDatabase, m_s.fbViewTrans);
    // The aggregate query returns one row even when no line matches, so COUNT(*) = 0 is what
    // detects a missing document. MAX(tlv_camb_pre_id) becomes the document's version.
    q.setSql(QStringLiteral("SELECT MAX(fecha), MAX(estatus), MAX(tlv_camb_pre_id), COUNT(*)\n"
                            "FROM tlv_cambio_precios\n"
                            "WHERE folio = :fol"));
    q.asigna(QStringLiteral("fol"), folio);
    q.ejecuta();
    if (q.campo(3).entero() == 0) {
        q.cierra();
        throw ErrorDocumento(QStringLiteral("No existe el documento %1; pudo haberlo eliminado otra estación.")
                                 .arg(FolioNormal(folio)));
    }
    const QDate fecha = q.campo(0).fecha();
    const QString estatus = q.campo(1).texto().trimmed();
    const qint64 version = q.campo(2).entero();
    q.cierra();
    const bool cerrado = estatus == EstatusCambio::Aplicada || estatus == EstatusCambio::Cancelada;

    // Bandas: la instantánea del documento por posición y lista; pendiente, con el sentido
    // actual de cada lista cuando sigue configurada
    Consulta qc(m_s.fbDatabase, m_s.fbViewTrans);
    // An applied or cancelled document uses its stored snapshot as it is. A pending one takes each
    // list's inc from the current configuration when the list still exists, and keeps the
    // snapshot's value otherwise.
    if (cerrado)
        qc.setSql(QStringLiteral("SELECT precio_empresa_id, nombre, ut_sugerida, posicion, inc\n"
                                 "FROM tlv_camp_config\n"
                                 "WHERE folio = :fol\n"
                                 "ORDER BY 4, 1"));
    else
        qc.setSql(QStringLiteral("SELECT ecc.precio_empresa_id, ecc.nombre, ecc.ut_sugerida, ecc.posicion,\n"
                                 "  COALESCE(ecp.inc, ecc.inc)\n"
                                 "FROM tlv_camp_config ecc\n"
                                 "LEFT JOIN tlv_cmp_precios ecp on ecp.precio_empresa_id = ecc.precio_empresa_id\n"
                                 "WHERE ecc.folio = :fol\n"
                                 "ORDER BY 4, 1"));
    qc.asigna(QStringLiteral("fol"), folio);
    std::vector<ListaDocumento> listas;
    for (qc.ejecuta(); !qc.eof(); qc.siguiente())
        listas.push_back({int(qc.campo(0).entero()), qc.campo(1).texto().trimmed(), qc.campo(2).moneda(),
                          qc.campo(4).texto().trimmed() == QLatin1String("S"), {}});
    qc.cierra();
    // With no snapshot rows, the current configuration is used; listasActuales already attaches
    // the rules.
    if (listas.empty())
        listas = listasActuales();
    else
        ponReglas(listas);

    m_folio = folio;
    m_nuevo = false;
    m_estatus = estatus;
    m_fecha = QDateTime(fecha, QTime(0, 0));
    m_version = version;
    m_conImpuestos = false;
    // ponListas empties the rows, so lines are loaded only afterwards. indiceLista maps each list
    // id to its column index.
    ponListas(std::move(listas));
    QHash<int, int> indiceLista;
    for (int n = 0; n < C(); ++n)
        indiceLista.insert(m_listas[std::size_t(n)].precioEmpresaId, n);

    Consulta qr(m_s.fbDatabase, m_s.fbViewTrans);
    // The key prefers the article's key in role :rol and otherwise takes its first key by id.
    // Column 9 is today's price of that list for the article, taken from the lowest moneda_id.
    qr.setSql(QStringLiteral(
        "SELECT e.precio_empresa_id, e.articulo_id, e.precio, e.precioa, e.costo_ultima_compra, e.utilidad,\n"
        "  COALESCE((SELECT FIRST 1 c.clave_articulo FROM claves_articulos c\n"
        "            WHERE c.articulo_id = e.articulo_id AND c.rol_clave_art_id + 0 = :rol\n"
        "            ORDER BY c.clave_articulo_id + 0),\n"
        "           (SELECT FIRST 1 c.clave_articulo FROM claves_articulos c\n"
        "            WHERE c.articulo_id = e.articulo_id ORDER BY c.clave_articulo_id + 0)),\n"
        "  a.nombre, l.nombre,\n"
        "  (SELECT FIRST 1 p.precio FROM precios_articulos p\n"
        "   WHERE p.articulo_id = e.articulo_id AND p.precio_empresa_id = e.precio_empresa_id\n"
        "   ORDER BY p.moneda_id + 0)\n"
        "FROM tlv_cambio_precios e\n"
        "JOIN articulos a on a.articulo_id = e.articulo_id\n"
        "LEFT JOIN lineas_articulos l on l.linea_articulo_id = a.linea_articulo_id\n"
        "WHERE e.folio = :fol\n"
        "ORDER BY e.tlv_camb_pre_id"));
    qr.asigna(QStringLiteral("rol"), m_aj.rolClave);
    qr.asigna(QStringLiteral("fol"), folio);
    // Notices are muted during the bulk load. The catch block closes the query and resumes notices
    // before rethrowing, so the table is not left muted.
    m_mCamb.suspendeAvisos();
    try {
        for (qr.ejecuta(); !qr.eof(); qr.siguiente()) {
            const auto it = indiceLista.constFind(int(qr.campo(0).entero()));
            // Lines for lists that are not columns of this document are skipped.
            if (it == indiceLista.cend())
                continue;
            const int n = it.value();
            const int art = int(qr.campo(1).entero());
            const std::optional<Moneda> costo =
                qr.campo(4).esNulo() ? std::nullopt : std::optional<Moneda>(qr.campo(4).moneda());
            // Each saved line fills one list's columns, so an article with lines for two lists
            // becomes one row. The first line creates the row with the fixed fields and the inc of
            // every list, and the second line only edits it.
            if (irAArticulo(art)) {
                m_mCamb.edita();
            } else {
                m_mCamb.agrega();
                m_mCamb.asigna(kSeleccionado, true);
                m_mCamb.asigna(kArticulo, art);
                m_mCamb.asigna(kClave, qr.campo(6).texto());
                m_mCamb.asigna(kNombre, qr.campo(7).texto());
                m_mCamb.asigna(kLinea, qr.campo(8).texto());
                m_mCamb.asigna(kCosto, Valor(costo));
                m_mCamb.asigna(kCant, 1);
                for (int k = 0; k < C(); ++k)
                    m_mCamb.asigna(campoInc(k), m_listas[std::size_t(k)].inc);
            }
            m_mCamb.asigna(campoPrecio(n), qr.campo(2).esNulo() ? QVariant() : Valor(qr.campo(2).moneda()));
            // A null stored percentage is loaded as zero, while a null price stays null.
            m_mCamb.asigna(campoPorcentaje(n), qr.campo(5).esNulo() ? Valor(Moneda()) : Valor(qr.campo(5).moneda()));
            // A closed document shows the stored previous price. A pending one shows today's
            // rounded price only when the line has a cost, and zero otherwise.
            Moneda actual;
            if (cerrado)
                actual = qr.campo(3).esNulo() ? Moneda() : qr.campo(3).moneda();
            else if (costo && !qr.campo(9).esNulo())
                actual = RedondeaPrecio(qr.campo(9).moneda()); // precio de hoy
            m_mCamb.asigna(campoActual(n), Valor(actual));
            m_mCamb.graba();
        }
    } catch (...) {
        qr.cierra();
        m_mCamb.reanudaAvisos();
        throw;
    }
    qr.cierra();
    m_mCamb.reanudaAvisos();
    m_mCamb.primero();
    // Loading is not a user change, so the document starts unmodified.
    m_modificado = false;
}

// ------------------------------------------------------------------ artículos

bool DocumentoPrecios::irAArticulo(int articuloId)
{
    // El índice busca también entre las filas que oculta la búsqueda; sólo interesan las visibles
    return m_mCamb.localiza(kArticulo, articuloId);
}

void DocumentoPrecios::irAFila(int fila)
{
    // The error shows the row 1-based, e.g. fila 4 is reported as "renglón 5".
    if (!m_mCamb.irAFila(fila))
        throw ErrorDocumento(QStringLiteral("El renglón %1 no existe.").arg(fila + 1));
}

QString DocumentoPrecios::expresionCosto()
{
    // Whether GET_ULTCOM_ART exists is checked once and cached in m_hayProcCosto. The returned SQL
    // fragment refers to the alias a, so callers must name articulos that way.
    if (!m_hayProcCosto)
        m_hayProcCosto = ExisteProcedimiento(m_s.fbDatabase, m_s.fbViewTrans, QStringLiteral("GET_ULTCOM_ART"));
    return *m_hayProcCosto
               ? QStringLiteral("(select costo_ultima_compra from get_ultcom_art(a.articulo_id))")
               : QStringLiteral("a.costo_ultima_compra");
}

int DocumentoPrecios::BuscaClave(const QString &clave)
{
    Consulta q(m_s.fbDatabase, m_s.fbViewTrans);
    q.setSql(QStringLiteral("SELECT articulo_id\nFROM claves_articulos\nWHERE clave_articulo = :clave_articulo"));
    q.asigna(QStringLiteral("clave_articulo"), clave);
    q.ejecuta();
    // Returns the first matching article id, or 0 when the key is not found; AgregaArticulo treats
    // 0 as not found.
    const int id = q.eof() ? 0 : int(q.campo(0).entero());
    q.cierra();
    return id;
}

QHash<int, DocumentoPrecios::Calculo> DocumentoPrecios::calcula(const QList<int> &ids)
{
    QHash<int, Calculo> r;
    // An empty id list returns an empty result without querying.
    if (ids.isEmpty())
        return r;
    // Result columns: 0 is the article id, 1 the cost, and 2+2n and 3+2n are list n's price and
    // percentage. With two lists, columns 2 and 3 belong to list 0 and columns 4 and 5 to list 1.
    QString sql = QStringLiteral("SELECT a.articulo_id, ") + expresionCosto();
    for (int n = 0; n < C(); ++n) {
        sql += QStringLiteral("\n, (SELECT FIRST 1 precio FROM precios_articulos p\n"
                              "   WHERE p.precio_empresa_id = :l%1 AND p.articulo_id = a.articulo_id\n"
                              "   ORDER BY p.moneda_id + 0) pre_%1")
                   .arg(n);
        // With markup enabled, the percentage is the article's markup on that list; otherwise it
        // is the list's suggested margin.
        if (m_aj.markup)
            sql += QStringLiteral("\n, (SELECT FIRST 1 markup FROM precios_articulos p\n"
                                  "   WHERE p.articulo_id = a.articulo_id AND p.precio_empresa_id = :l%1\n"
                                  "   ORDER BY p.moneda_id + 0) u_%1")
                       .arg(n);
        else
            sql += QStringLiteral("\n, (SELECT ut_sugerida FROM tlv_cmp_precios\n"
                                  "   WHERE precio_empresa_id = :l%1) u_%1")
                       .arg(n);
    }
    sql += QStringLiteral("\nFROM articulos a\nWHERE a.articulo_id IN ") + ParametrosIds(kIdsPorSentencia);
    Consulta q(m_s.fbDatabase, m_s.fbViewTrans);
    q.setSql(sql);
    // List ids are bound once. Article ids are bound per batch of kIdsPorSentencia starting at
    // desde, so 250 ids with a batch of 100 run three times.
    for (int n = 0; n < C(); ++n)
        q.asigna(QStringLiteral("l%1").arg(n), m_listas[std::size_t(n)].precioEmpresaId);
    for (qsizetype desde = 0; desde < ids.size(); desde += kIdsPorSentencia) {
        AsignaIds(q, ids, desde);
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            Calculo c;
            c.hayCosto = !q.campo(1).esNulo();
            c.costo = c.hayCosto ? q.campo(1).moneda() : Moneda();
            for (int n = 0; n < C(); ++n) {
                const int i = 2 + 2 * n;
                c.precioActual.push_back(q.campo(i).esNulo() ? std::nullopt
                                                             : std::optional<Moneda>(q.campo(i).moneda()));
                c.porcentaje.push_back(q.campo(i + 1).esNulo() ? Moneda() : q.campo(i + 1).moneda());
            }
            // Ids that are not in articulos have no entry in the result, and callers skip them.
            r.insert(int(q.campo(0).entero()), std::move(c));
        }
        q.cierra();
    }
    return r;
}

// Sobre la fila actual (en edición): porcentajes, sentido, precio actual y sugerido de cada lista
void DocumentoPrecios::aplicaCalculo(const Calculo &c, bool usarCostoRenglon)
{
    // Cost source: the row's own cost when usarCostoRenglon is set, otherwise the cost from
    // calcula. With neither, only the percentage and inc are written and the price stays
    // untouched.
    std::optional<Moneda> costo;
    if (usarCostoRenglon)
        costo = MonedaDe(m_mCamb.valor(kCosto));
    else if (c.hayCosto)
        costo = c.costo;
    for (int n = 0; n < C(); ++n) {
        const auto &l = m_listas[std::size_t(n)];
        const Moneda u = c.porcentaje[std::size_t(n)];
        m_mCamb.asigna(campoPorcentaje(n), Valor(u));
        m_mCamb.asigna(campoInc(n), l.inc);
        if (costo) {
            // PrecioSugeridoConRegla may return nothing. In that case the price is cleared and a
            // warning is queued in m_avisos for tomaAvisos.
            const auto sug = PrecioSugeridoConRegla(*costo, u, Aumenta(m_aj.markup, m_aj.aumentarMarkup, l.inc), l.regla);
            if (sug) {
                m_mCamb.asigna(campoPrecio(n), Valor(sug->precio));
                m_mCamb.asigna(campoPorcentaje(n), Valor(sug->porcentaje));
            } else {
                m_mCamb.asigna(campoPrecio(n), QVariant());
                m_avisos << QStringLiteral("%1, lista %2: con %3 % el precio quedaría en cero o negativo.")
                                .arg(m_mCamb.texto(kNombre), l.nombre, u.texto(2));
            }
        }
        const auto &actual = c.precioActual[std::size_t(n)];
        // The current price is shown only when there is a cost, and zero otherwise, the same rule
        // abre uses for pending documents.
        m_mCamb.asigna(campoActual(n), Valor(costo && actual ? RedondeaPrecio(*actual) : Moneda()));
    }
}

std::optional<PrecioBajoMargen> DocumentoPrecios::bajoMargenEn(int fila, int n)
{
    // Does not check fila; bajoMargen validates it before calling here.
    if (n < 0 || n >= C())
        return std::nullopt;
    const auto &l = m_listas[std::size_t(n)];
    if (!l.regla.margenMinimo)
        return std::nullopt;
    const auto precio = MonedaDe(m_mCamb.valorEn(fila, campoPrecio(n)));
    const auto costo = MonedaDe(m_mCamb.valorEn(fila, kCosto));
    // A result is returned only when the list has a minimum margin, the row has both a price and a
    // cost, and BajoMargenMinimo reports the price as below that minimum.
    if (!precio || !costo || !BajoMargenMinimo(*precio, *costo, l.regla.margenMinimo))
        return std::nullopt;
    PrecioBajoMargen r;
    r.articuloId = int(m_mCamb.valorEn(fila, kArticulo).toLongLong());
    r.clave = m_mCamb.valorEn(fila, kClave).toString();
    r.articulo = m_mCamb.valorEn(fila, kNombre).toString();
    r.lista = l.nombre;
    r.precio = *precio;
    r.costo = *costo;
    // The margin falls back to zero when MargenSobreCosto gives none.
    r.margen = MargenSobreCosto(*precio, *costo).value_or(Moneda());
    r.minimo = *l.regla.margenMinimo;
    return r;
}

std::optional<PrecioBajoMargen> DocumentoPrecios::bajoMargen(int fila, int n)
{
    if (fila < 0 || fila >= m_mCamb.cantidad())
        return std::nullopt;
    return bajoMargenEn(fila, n);
}

std::vector<PrecioBajoMargen> DocumentoPrecios::preciosBajoMargen(bool visibles)
{
    std::vector<PrecioBajoMargen> r;
    bool hayMinimo = false;
    // Without any list minimum, no row can fall below it, so the row scan is skipped.
    for (const auto &l : m_listas)
        hayMinimo = hayMinimo || l.regla.margenMinimo.has_value();
    if (!hayMinimo)
        return r;
    SinBusqueda sb(*this);
    const int cSel = m_mCamb.indiceCampo(kSeleccionado);
    const int cBusca = m_mCamb.indiceCampo(sb.campo());
    for (int i = 0; i < m_mCamb.cantidad(); ++i) {
        const bool marcado = m_mCamb.valorEn(i, cSel).toBool();
        // A row is checked when it is marked or, with visibles set, when it matches the current
        // search words on sb.campo(). One row can yield one entry per list, e.g. a marked row
        // below the minimum on two lists gives two entries.
        const bool visible = visibles && PasaBusqueda(m_mCamb.valorEn(i, cBusca).toString(), sb.palabras());
        if (!marcado && !visible)
            continue;
        for (int n = 0; n < C(); ++n)
            if (auto b = bajoMargenEn(i, n))
                r.push_back(std::move(*b));
    }
    return r;
}

QStringList DocumentoPrecios::tomaAvisos()
{
    QStringList r;
    // Swapping hands over the warnings and empties m_avisos, so each warning is delivered once.
    r.swap(m_avisos);
    return r;
}

void DocumentoPrecios::CalculaArticulo(int articuloId)
{
    SinBusqueda sb(*this);
    const auto calc = calcula({articuloId});
    const auto it = calc.constFind(articuloId);
    // Does nothing when the article is missing from the database or from the document. It uses the
    // database cost, not the row's cost.
    if (it == calc.cend() || !irAArticulo(articuloId))
        return;
    m_mCamb.edita();
    aplicaCalculo(it.value(), false);
    m_mCamb.graba();
    m_modificado = true;
}

void DocumentoPrecios::Recalcula()
{
    SinBusqueda sb(*this);
    QList<int> ids;
    // Ids are collected by row index, and the second loop reads them back by the same index, so
    // the rows must not change between the two loops.
    for (int i = 0; i < m_mCamb.cantidad(); ++i)
        ids << int(m_mCamb.valorEn(i, kArticulo).toLongLong());
    const auto calc = calcula(ids);
    m_mCamb.suspendeAvisos();
    for (int i = 0; i < m_mCamb.cantidad(); ++i) {
        const auto it = calc.constFind(ids[i]);
        // Rows whose article is no longer in articulos keep their values.
        if (it == calc.cend())
            continue;
        m_mCamb.irAFila(i);
        m_mCamb.edita();
        aplicaCalculo(it.value(), false);
        m_mCamb.graba();
    }
    m_mCamb.reanudaAvisos();
    // Set even when nothing was recalculated.
    m_modificado = true;
}

DocumentoPrecios::Alta DocumentoPrecios::AgregaArticulo(const QString &clave, int articuloId,
                                                         std::optional<Moneda> costo, bool importando)
{
    if (articuloId == 0)
        articuloId = BuscaClave(clave);
    if (articuloId == 0)
        return Alta::NoEncontrado;
    // When importing, an explicit zero cost is discarded if descCostoCero is on, before any lookup
    // of the row.
    if (importando && costo && costo->esCero() && m_aj.descCostoCero)
        return Alta::Descartado;
    m_repetido = false;
    {
        SinBusqueda sb(*this);
        if (irAArticulo(articuloId)) {
            m_mCamb.edita();
            // An article already in the document gets quantity 1 when importing and one more
            // otherwise, and returns Repetido.
            m_mCamb.asigna(kCant, importando ? 1 : m_mCamb.entero(kCant) + 1);
            m_mCamb.graba();
            m_repetido = true;
            m_modificado = true;
            return Alta::Repetido;
        }
    }
    // Returns Descartado when AgregaArticulos takes nothing, e.g. a database cost of zero or none
    // with descCostoCero on.
    return AgregaArticulos({{clave, articuloId}}, costo, {}) > 0 ? Alta::Agregado : Alta::Descartado;
}

int DocumentoPrecios::AgregaArticulos(const QList<Entrada> &entradas, std::optional<Moneda> costoGeneral,
                                      const std::function<void(int, int)> &progreso, bool claveDelRol)
{
    struct Datos
    {
        QString nombre, linea, clave;
        std::optional<Moneda> costo;
    };
    // Works in two phases: one batched query for the names, lines, costs and keys of ids not yet
    // present, then one pass over the entries. Progress is reported against 2 × entries: the fetch
    // phase reports the batch start and the row phase reports entries + k every 500 rows. With
    // 1000 entries, the last call is 2000 of 2000.
    SinBusqueda sb(*this);
    // Datos de los artículos que aún no están, en pocas sentencias
    QList<int> nuevos;
    QSet<int> vistos;
    for (const auto &e : entradas)
        if (e.articuloId > 0 && !vistos.contains(e.articuloId) && !irAArticulo(e.articuloId)) {
            vistos.insert(e.articuloId);
            nuevos << e.articuloId;
        }
    QHash<int, Datos> datos;
    if (!nuevos.isEmpty()) {
        Consulta q(m_s.fbDatabase, m_s.fbViewTrans);
        q.setSql(QStringLiteral("SELECT a.articulo_id, a.nombre, l.nombre, ") + expresionCosto() +
                 (claveDelRol ? QStringLiteral(",\n (SELECT FIRST 1 r.clave_articulo FROM claves_articulos r\n"
                                               "  WHERE r.articulo_id = a.articulo_id\n"
                                               "  ORDER BY IIF(r.rol_clave_art_id = :rol, 0, 1), r.clave_articulo_id + 0)")
                              : QString()) +
                 QStringLiteral("\nFROM articulos a\n"
                                "LEFT JOIN lineas_articulos l on l.linea_articulo_id = a.linea_articulo_id\n"
                                "WHERE a.articulo_id IN ") +
                 ParametrosIds(kIdsPorSentencia));
        if (claveDelRol)
            q.asigna(QStringLiteral("rol"), m_aj.rolClave);
        for (qsizetype desde = 0; desde < nuevos.size(); desde += kIdsPorSentencia) {
            AsignaIds(q, nuevos, desde);
            for (q.ejecuta(); !q.eof(); q.siguiente())
                datos.insert(int(q.campo(0).entero()),
                             {q.campo(1).texto(), q.campo(2).texto(), claveDelRol ? q.campo(4).texto() : QString(),
                              q.campo(3).esNulo() ? std::nullopt : std::optional<Moneda>(q.campo(3).moneda())});
            q.cierra();
            if (progreso)
                progreso(int(desde), int(entradas.size()) * 2);
        }
    }
    const auto calc = calcula(nuevos);

    int tomados = 0;
    m_mCamb.suspendeAvisos();
    try {
        for (qsizetype k = 0; k < entradas.size(); ++k) {
            const auto &e = entradas[k];
            // An article already present, including one created earlier in this same loop, gets
            // its quantity raised by one and counts as taken. Entries [7, 7] for a new article 7
            // give one row with quantity 2.
            if (irAArticulo(e.articuloId)) {
                m_mCamb.edita();
                m_mCamb.asigna(kCant, m_mCamb.entero(kCant) + 1);
                m_mCamb.graba();
                m_repetido = true;
                ++tomados;
                continue;
            }
            const auto it = datos.constFind(e.articuloId);
            // Ids not found in articulos are skipped and not counted.
            if (it == datos.cend())
                continue;
            const Datos &d = it.value();
            // descCostoCero discards articles whose database cost is null or not above zero, even
            // when a general cost is given.
            if (m_aj.descCostoCero && (!d.costo || *d.costo <= Moneda()))
                continue;
            m_mCamb.agrega();
            m_mCamb.asigna(kSeleccionado, true);
            m_mCamb.asigna(kArticulo, e.articuloId);
            // The given key is used unless it is empty and claveDelRol is set, in which case the
            // key chosen by role from the query is used.
            m_mCamb.asigna(kClave, e.clave.isEmpty() && claveDelRol ? d.clave : e.clave);
            m_mCamb.asigna(kNombre, d.nombre);
            m_mCamb.asigna(kLinea, d.linea);
            // A general cost replaces the article's own cost, and aplicaCalculo then uses the row
            // cost so the suggested prices follow it.
            m_mCamb.asigna(kCosto, Valor(costoGeneral ? costoGeneral : d.costo));
            m_mCamb.asigna(kCant, 1);
            const auto c = calc.constFind(e.articuloId);
            if (c != calc.cend())
                aplicaCalculo(c.value(), costoGeneral.has_value());
            m_mCamb.graba();
            ++tomados;
            if (progreso && k % 500 == 0)
                progreso(int(entradas.size() + k), int(entradas.size()) * 2);
        }
    } catch (...) {
        // A row left in edit or insert is cancelled and notices are resumed before rethrowing.
        if (m_mCamb.estado() != MemTable::Estado::Navegando)
            m_mCamb.cancela();
        m_mCamb.reanudaAvisos();
        throw;
    }
    m_mCamb.reanudaAvisos();
    // Taxes are loaded for the new ids only when prices are shown with taxes.
    if (m_conImpuestos)
        cargaImpuestos(nuevos);
    if (tomados > 0)
        m_modificado = true;
    if (progreso)
        progreso(int(entradas.size()) * 2, int(entradas.size()) * 2);
    // The count includes both new rows and quantity increases.
    return tomados;
}

int DocumentoPrecios::AgregaFiltro(const FiltroArticulos &f, bool usarCostoGeneral, const QString &costoGeneral,
                                   const std::function<void(int, int)> &progreso)
{
    std::optional<Moneda> costo;
    // The general cost must parse and be above zero; otherwise this throws before any query runs.
    if (usarCostoGeneral) {
        bool ok = false;
        const Moneda c = Moneda::deTexto(costoGeneral.trimmed(), &ok);
        if (!ok || c <= Moneda())
            throw ErrorDocumento(QStringLiteral("Escriba un costo general mayor que cero."));
        costo = c;
    }
    // Un renglón por artículo (no por clave): los ids del filtro en una sentencia
    QList<Entrada> entradas;
    // Entries carry an empty key, so AgregaArticulos with claveDelRol set picks each article's key
    // by role.
    for (int id : f.ids(m_s.fbDatabase, m_s.fbViewTrans))
        entradas.append({QString(), id});
    return AgregaArticulos(entradas, costo, progreso, true);
}

void DocumentoPrecios::cargaImpuestos(const QList<int> &idsDados)
{
    QList<int> ids;
    // Each id is cached with an empty list before querying, so it is not queried again, and an
    // article with no taxes stays cached as empty.
    for (int id : idsDados)
        if (!m_impuestos.contains(id)) {
            m_impuestos.insert(id, {});
            ids << id;
        }
    if (ids.isEmpty())
        return;
    Consulta q(m_s.fbDatabase, m_s.fbViewTrans);
    q.setSql(QStringLiteral("SELECT a.articulo_id, i.pctje_impuesto\n"
                            "FROM impuestos_articulos a\n"
                            "LEFT JOIN impuestos i on i.impuesto_id = a.impuesto_id\n"
                            "WHERE a.articulo_id IN ") +
             ParametrosIds(kIdsPorSentencia) + QStringLiteral("\nORDER BY a.articulo_id, a.impuesto_id"));
    for (qsizetype desde = 0; desde < ids.size(); desde += kIdsPorSentencia) {
        AsignaIds(q, ids, desde);
        // Null percentages are skipped. An article with several taxes gets them appended in
        // impuesto_id order.
        for (q.ejecuta(); !q.eof(); q.siguiente())
            if (!q.campo(1).esNulo())
                m_impuestos[int(q.campo(0).entero())].append(q.campo(1).moneda());
        q.cierra();
    }
}

QList<Moneda> DocumentoPrecios::impuestos(int articuloId)
{
    // Taxes are loaded the first time an article is asked for.
    if (!m_impuestos.contains(articuloId))
        cargaImpuestos({articuloId});
    return m_impuestos.value(articuloId);
}

std::optional<Moneda> DocumentoPrecios::precioMostrado(int fila, int n)
{
    const auto p = MonedaDe(m_mCamb.valorEn(fila, campoPrecio(n)));
    // A null price, or any price when taxes are not shown, is returned as stored.
    if (!p || !m_conImpuestos)
        return p;
    return AgregaImpuestos(*p, impuestos(int(m_mCamb.valorEn(fila, kArticulo).toLongLong())));
}

// ------------------------------------------------------------------ edición

void DocumentoPrecios::CambiaUtilidad(int fila, int n, Moneda porcentaje)
{
    // An index outside the lists is ignored without an error.
    if (n < 0 || n >= C())
        return;
    // The valid range is 0 to 999 inclusive, with the upper bound built from Moneda's scale.
    if (porcentaje < Moneda() || porcentaje > Moneda::deDiezmilesimas(999 * Moneda::Escala))
        throw ErrorDocumento(QStringLiteral("El porcentaje debe estar entre 0 y 999."));
    irAFila(fila);
    const auto costo = MonedaDe(m_mCamb.valor(kCosto));
    const auto &l = m_listas[std::size_t(n)];
    std::optional<Sugerido> sug;
    if (costo) {
        // El precio que sale del porcentaje lleva la terminación de la lista, y el porcentaje
        // que queda es el del precio final
        sug = PrecioSugeridoConRegla(*costo, porcentaje, Aumenta(m_aj.markup, m_aj.aumentarMarkup, l.inc), l.regla);
        if (!sug)
            throw ErrorDocumento(
                QStringLiteral("Con %1 % el precio de la lista %2 quedaría en cero o negativo; escriba un porcentaje "
                               "menor.")
                    .arg(porcentaje.texto(2), l.nombre));
    }
    // Without a cost, only the percentage is stored and the price stays as it was.
    m_mCamb.edita();
    m_mCamb.asigna(campoPorcentaje(n), Valor(sug ? sug->porcentaje : porcentaje));
    if (sug)
        m_mCamb.asigna(campoPrecio(n), Valor(sug->precio));
    m_mCamb.graba();
    m_modificado = true;
}

void DocumentoPrecios::CambiaPrecio(int fila, int n, Moneda escrito)
{
    if (n < 0 || n >= C())
        return;
    // The written price must be above zero and at most kMaximo. When taxes are shown, it is taken
    // as tax-inclusive and the taxes are removed before storing.
    if (escrito <= Moneda())
        throw ErrorDocumento(QStringLiteral("El precio debe ser mayor que cero."));
    if (escrito > kMaximo)
        throw ErrorDocumento(QStringLiteral("El precio es demasiado grande."));
    irAFila(fila);
    const int art = int(m_mCamb.entero(kArticulo));
    const Moneda neto = m_conImpuestos ? QuitaImpuestos(escrito, impuestos(art)) : escrito;
    if (neto <= Moneda())
        throw ErrorDocumento(QStringLiteral("El precio debe ser mayor que cero."));
    irAFila(fila);
    const auto costo = MonedaDe(m_mCamb.valor(kCosto));
    const auto &l = m_listas[std::size_t(n)];
    m_mCamb.edita();
    m_mCamb.asigna(campoPrecio(n), Valor(neto));
    // The percentage is recalculated from the net price and the cost only when the row has a cost.
    if (costo)
        m_mCamb.asigna(campoPorcentaje(n),
                       Valor(PorcentajeDePrecio(neto, *costo, Aumenta(m_aj.markup, m_aj.aumentarMarkup, l.inc))));
    m_mCamb.graba();
    m_modificado = true;
}

void DocumentoPrecios::ponCantidad(int fila, int cantidad)
{
    irAFila(fila);
    m_mCamb.edita();
    // Quantities below 1 are stored as 1, e.g. 0 or -3 become 1.
    m_mCamb.asigna(kCant, cantidad < 1 ? 1 : cantidad);
    m_mCamb.graba();
    m_modificado = true;
}

void DocumentoPrecios::ponSeleccion(int fila, bool marcado)
{
    irAFila(fila);
    m_mCamb.edita();
    m_mCamb.asigna(kSeleccionado, marcado);
    m_mCamb.graba();
    m_modificado = true;
}

void DocumentoPrecios::quitaRenglones(QList<int> filas)
{
    // The document is marked modified only when at least one row was deleted.
    if (m_mCamb.borraFilas(std::move(filas)) > 0)
        m_modificado = true;
}

void DocumentoPrecios::ponBusqueda(const QString &campo, const QString &texto)
{
    m_campoBusqueda = campo;
    // Words are split on spaces and empty words are removed. With no words, the filter is removed.
    SeparaLista(m_palabras, texto.trimmed(), QStringLiteral(" "));
    m_palabras.removeAll(QString());
    if (m_palabras.isEmpty()) {
        m_mCamb.quitaFiltro();
        return;
    }
    const QStringList palabras = m_palabras;
    const QString c = campo;
    // The filter captures copies of the words and the field, so later changes to m_palabras do not
    // alter it until ponBusqueda runs again.
    m_mCamb.ponFiltro([palabras, c](const FilaMem &f) { return PasaBusqueda(f.valor(c).toString(), palabras); });
}

int DocumentoPrecios::renglonesMarcados()
{
    int r = 0;
    const int col = m_mCamb.indiceCampo(kSeleccionado);
    // Counts marked rows across all rows regardless of the search. The words are saved, the filter
    // is removed for counting, and then the same search is applied again.
    const QStringList palabras = m_palabras;
    m_mCamb.quitaFiltro();
    for (int i = 0; i < m_mCamb.cantidad(); ++i)
        if (m_mCamb.valorEn(i, col).toBool())
            ++r;
    ponBusqueda(m_campoBusqueda, palabras.join(QLatin1Char(' ')));
    return r;
}
