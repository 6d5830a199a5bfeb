/*
 * Reads the label rows for many articles at once from the Firebird database and writes them into a
 * LoteEtiquetas batch. sentencia builds an EXECUTE BLOCK that takes a comma-separated list of ids,
 * with output types that tiposSalida reads from the system tables. prepara compiles that block
 * again only when its text changes. carga resolves and merges the requested articles, runs the
 * block for each group of bloque ids and keeps each returned row by its position in the group.
 * Only after every group has been read does it write the batch, with notifications suspended.
 * Reading rows depends on the m_conPrecio and m_salidasPrecio values that sentencia sets during
 * prepara.
 */
#include "labels/CargaMasiva.h"

#include "common/Util.h"
#include "db/MemTable.h"
#include "db/fbConsulta.h"
#include "labels/LoteEtiquetas.h"

#include <QHash>

#include <cstdlib>

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

const QDate kFechaCero(1899, 12, 30);

// Tipo SQL de un campo de RDB$FIELDS (para declarar en el bloque lo mismo que da el servidor)
QString TipoSql(int tipo, int subtipo, int escala, int precision, int largo, int largoCar)
{
    // With a negative scale the numeric types are declared as NUMERIC, or as DECIMAL when the
    // subtype is 2, using the default precision when the stored one is 0. For example, type 8 with
    // scale -2 and precision 0 gives NUMERIC(9,2). With no negative scale the plain integer name
    // is used.
    auto numerico = [&](const char *entero, int precisionOmision) {
        if (escala < 0)
            return S("%1(%2,%3)")
                .arg(subtipo == 2 ? S("DECIMAL") : S("NUMERIC"))
                .arg(precision > 0 ? precision : precisionOmision)
                .arg(-escala);
        return S(entero);
    };
    switch (tipo) {
    case 7: return numerico("SMALLINT", 4);
    case 8: return numerico("INTEGER", 9);
    case 16: return numerico("BIGINT", 18);
    case 10: return S("FLOAT");
    // DOUBLE PRECISION with a negative scale goes through numerico, so precision 0 and scale -2
    // give NUMERIC(15,2).
    case 27: return escala < 0 ? numerico("DOUBLE PRECISION", 15) : S("DOUBLE PRECISION");
    case 12: return S("DATE");
    case 13: return S("TIME");
    case 35: return S("TIMESTAMP");
    case 23: return S("BOOLEAN");
    // Character types use the character length and fall back to the byte length when that is 0.
    case 14: return S("CHAR(%1)").arg(largoCar > 0 ? largoCar : largo);
    case 37: return S("VARCHAR(%1)").arg(largoCar > 0 ? largoCar : largo);
    case 261: return S("BLOB SUB_TYPE %1").arg(subtipo);
    // Any other type code is declared as VARCHAR(100).
    default: return S("VARCHAR(100)");
    }
}

// Reads a field as a long double by parsing its trimmed text with strtold. A null field gives 0,
// and so does text that strtold can't convert; characters after the number are ignored.
long double Extendido(const CampoFb &c)
{
    if (c.esNulo())
        return 0;
    const QByteArray t = c.texto().trimmed().toLatin1();
    return std::strtold(t.constData(), nullptr);
}

} // namespace

CargaMasiva::CargaMasiva(LoteEtiquetas &lote) : m_lote(lote) {}

CargaMasiva::~CargaMasiva() = default;

QStringList CargaMasiva::tiposSalida(const QString &procedimiento)
{
    // The metadata query is built once and reused, and only the procedure name changes between
    // calls.
    if (!m_qAux) {
        m_qAux = std::make_unique<Consulta>(m_lote.conexion(), m_lote.lectura());
        m_qAux->agrega(S("SELECT f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_SCALE, f.RDB$FIELD_PRECISION,"));
        m_qAux->agrega(S("       f.RDB$FIELD_LENGTH, f.RDB$CHARACTER_LENGTH, TRIM(pp.RDB$PARAMETER_NAME)"));
        m_qAux->agrega(S("FROM RDB$PROCEDURE_PARAMETERS pp"));
        m_qAux->agrega(S("  JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = pp.RDB$FIELD_SOURCE"));
        // Parameter type 1 selects output parameters. Ordering by parameter number makes each list
        // index equal to the output position.
        m_qAux->agrega(S("WHERE pp.RDB$PROCEDURE_NAME = :proc AND pp.RDB$PARAMETER_TYPE = 1"));
        // Only procedures outside any package are matched.
        m_qAux->agrega(S("  AND pp.RDB$PACKAGE_NAME IS NULL"));
        m_qAux->agrega(S("ORDER BY pp.RDB$PARAMETER_NUMBER"));
    }
    Consulta &q = *m_qAux;
    // Names are compared in upper case, since the system tables store unquoted names that way.
    q.asigna(S("proc"), procedimiento.toUpper());
    QStringList r;
    // An unknown procedure gives an empty list, so callers fall back to default types.
    for (q.ejecuta(); !q.eof(); q.siguiente())
        r << TipoSql(int(q.campo(0).entero()), int(q.campo(1).entero()), int(q.campo(2).entero()),
                     int(q.campo(3).entero()), int(q.campo(4).entero()), int(q.campo(5).entero()));
    q.cierra();
    return r;
}

QString CargaMasiva::tipoSalida(const QString &procedimiento, int posicion)
{
    // A missing position falls back to NUMERIC(18,6).
    return tiposSalida(procedimiento).value(posicion, S("NUMERIC(18,6)"));
}

QString CargaMasiva::sentencia()
{
    LoteEtiquetas &l = m_lote;
    const int N = int(l.tIDPrecio.size());
    const int M = int(l.tIDClaves.size());
    const bool conLoc = !EstaVacio(l.sAlmacenLoc);
    const bool ultimaCompra = l.ExisteUltimaCompra();
    const int params = l.parametrosPrecio();
    // Prices are computed in the server only when there are price lists and the price procedure
    // takes 9 to 12 parameters. A procedure with no outputs also turns this off below.
    m_conPrecio = N > 0 && params >= 9 && params <= 12;
    const QStringList salidasPrecio = m_conPrecio ? tiposSalida(S("PRECIO_CON_IMPTO_SI")) : QStringList();
    m_salidasPrecio = int(salidasPrecio.size());
    if (m_conPrecio && salidasPrecio.isEmpty())
        m_conPrecio = false;
    // The first output of the price procedure is the price, and its type is used for every p
    // column.
    const QString tipoPrecio = salidasPrecio.value(0, S("NUMERIC(18,6)"));
    const QString tipoDscto = tipoSalida(S("TLV_GET_DSCTO_ART"), 0);
    QString tipoCosto = S("TYPE OF COLUMN ARTICULOS.COSTO_ULTIMA_COMPRA");
    QString tipoFecha = S("TYPE OF COLUMN ARTICULOS.FECHA_ULTIMA_COMPRA");
    // When the last-purchase procedure exists, its first two outputs give the types of costo and
    // fecha. Otherwise, or for a missing output, the ARTICULOS column types are kept.
    if (ultimaCompra) {
        const QStringList t = tiposSalida(S("GET_ULTCOM_ART"));
        tipoCosto = t.value(0, tipoCosto);
        tipoFecha = t.value(1, tipoFecha);
    }

    QStringList s;
    // Cabecera: los ids del bloque en un texto "id,id,..." y los demás valores, todos parámetros
    QStringList entrada = {S("ids VARCHAR(8000) = :ids"), S("rol INTEGER = :rol"), S("alm INTEGER = :alm"),
                           S("mon INTEGER = :mon"), S("suc INTEGER = :suc"), S("hoy DATE = :hoy")};
    // There is one price-list id input per price list and one role id input per extra key,
    // numbered from 1.
    for (int n = 1; n <= N; ++n)
        entrada << S("pr%1 INTEGER = :pr%1").arg(n);
    for (int n = 1; n <= M; ++n)
        entrada << S("cr%1 INTEGER = :cr%1").arg(n);
    s << S("EXECUTE BLOCK (") + entrada.join(S(", ")) + S(")");
    QStringList salida = {S("pos INTEGER"),
                          S("nombre TYPE OF COLUMN ARTICULOS.NOMBRE"),
                          S("clave TYPE OF COLUMN CLAVES_ARTICULOS.CLAVE_ARTICULO"),
                          S("dscto ") + tipoDscto,
                          S("costo ") + tipoCosto,
                          S("fecha ") + tipoFecha,
                          S("notas VARCHAR(4000)"),
                          S("notas_larga BLOB SUB_TYPE TEXT"),
                          S("loc TYPE OF COLUMN NIVELES_ARTICULOS.LOCALIZACION"),
                          S("puntos TYPE OF COLUMN LIBRES_ARTICULOS.VALOR_PUNTOS")};
    // carga depends on this output order: pos, the nine fixed values, then p1..pN, then a cN, eN
    // pair for each key. cPrecio and cClaves follow this layout.
    for (int n = 1; n <= N; ++n)
        salida << S("p%1 %2").arg(n).arg(tipoPrecio);
    for (int n = 1; n <= M; ++n)
        salida << S("c%1 TYPE OF COLUMN CLAVES_ARTICULOS.CLAVE_ARTICULO").arg(n)
               << S("e%1 TYPE OF COLUMN CLAVES_ARTICULOS.CONTENIDO_EMPAQUE").arg(n);
    s << S("RETURNS (") + salida.join(S(", ")) + S(")");
    s << S("AS");
    s << S("DECLARE i INTEGER; DECLARE j INTEGER; DECLARE n INTEGER; DECLARE art INTEGER;");
    s << S("DECLARE x BIGINT; DECLARE q BIGINT; DECLARE r BIGINT; DECLARE pm NUMERIC(18,4);");
    s << S("DECLARE nb BLOB SUB_TYPE TEXT;");
    for (int n = 1; n <= N; ++n)
        s << S("DECLARE lp%1 TYPE OF COLUMN PRECIOS_ARTICULOS.PRECIO;").arg(n);
    // Outputs of the price procedure after the first are received into o1, o2… and are not
    // returned.
    for (int k = 1; k < m_salidasPrecio; ++k)
        s << S("DECLARE o%1 %2;").arg(k).arg(salidasPrecio[k]);
    s << S("BEGIN");
    // The loop takes one id at a time. For "12,7", n is 4 and the first comma is at 3, so art is
    // 12 and i becomes 4. The next POSITION gives 0, so j is 5 and art is 7.
    s << S("  n = CHAR_LENGTH(ids); i = 1; pos = 0;");
    s << S("  WHILE (i <= n) DO");
    s << S("  BEGIN");
    s << S("    j = POSITION(',', ids, i);");
    s << S("    IF (j = 0) THEN j = n + 1;");
    s << S("    art = CAST(SUBSTRING(ids FROM i FOR j - i) AS INTEGER);");
    s << S("    i = j + 1;");
    // pos counts every id in list order, even an id with no article, so carga maps a row back with
    // inicio + pos - 1.
    s << S("    pos = pos + 1;");
    // La misma lectura que la de un artículo
    QStringList campos = {S("a.nombre"), S("c.clave_articulo"),
                          S("(select descuento FROM TLV_GET_DSCTO_ART(0,a.articulo_id,current_date,current_time,0))")};
    // destinos must stay in step with campos, one target for each selected expression.
    QStringList destinos = {S(":nombre"), S(":clave"), S(":dscto")};
    // La última compra con una sola llamada por artículo (el procedimiento da un renglón)
    if (ultimaCompra)
        campos << S("u.costo_ultima_compra") << S("u.fecha_ultima_compra");
    else
        campos << S("a.costo_ultima_compra") << S("a.fecha_ultima_compra");
    destinos << S(":costo") << S(":fecha");
    campos << S("a.notas_ventas");
    destinos << S(":nb");
    if (conLoc) {
        campos << S("(select localizacion from niveles_articulos where articulo_id = a.articulo_id and almacen_id "
                    "= :alm)");
        destinos << S(":loc");
    }
    if (l.ConPuntos) {
        campos << S("l.valor_puntos");
        destinos << S(":puntos");
    }
    for (int n = 1; n <= N; ++n) {
        campos << S("p%1.precio").arg(n);
        destinos << S(":lp%1").arg(n);
    }
    // Outputs are cleared for each id, so values from the previous article don't carry over when a
    // join finds nothing.
    s << S("    nombre = NULL; clave = NULL; dscto = NULL; costo = NULL; fecha = NULL; notas = NULL;");
    s << S("    notas_larga = NULL; loc = NULL; puntos = NULL; nb = NULL;");
    // FIRST 1 keeps one row per article even if a join matches several. If no article matches, the
    // body never runs and no row is returned for that id, which carga then reports as not found.
    s << S("    FOR SELECT FIRST 1 ") + campos.join(S(", "));
    s << S("      FROM articulos a");
    if (ultimaCompra)
        s << S("        LEFT JOIN get_ultcom_art(a.articulo_id) u ON 1 = 1");
    for (int n = 1; n <= N; ++n)
        s << S("        LEFT JOIN precios_articulos p%1 on (p%1.articulo_id=a.articulo_id) and "
               "(p%1.precio_empresa_id=:pr%1) and (p%1.moneda_id=:mon)")
                 .arg(n);
    s << S("        LEFT JOIN libres_articulos l on l.articulo_id = a.articulo_id");
    // "+ 0": el índice del rol (pocos valores, miles de claves cada uno) no se usa; el del artículo sí
    s << S("        LEFT JOIN claves_articulos c on c.articulo_id = a.articulo_id and c.rol_clave_art_id + 0 = :rol");
    s << S("      WHERE a.articulo_id = :art");
    s << S("      INTO ") + destinos.join(S(", "));
    s << S("    DO");
    s << S("    BEGIN");
    // Notas cortas como texto (sin lectura de BLOB en el cliente); las largas como BLOB
    s << S("      IF (nb IS NOT NULL) THEN");
    s << S("        IF (OCTET_LENGTH(nb) <= 4000) THEN notas = CAST(nb AS VARCHAR(4000));");
    s << S("        ELSE notas_larga = nb;");
    for (int n = 1; n <= N; ++n) {
        // Without the price procedure each p stays null, and carga prices from an empty amount.
        s << S("      p%1 = NULL;").arg(n);
        if (!m_conPrecio)
            continue;
        // El precio de la lista pasa a 4 decimales redondeando a la par, como lo manda el cliente
        s << S("      x = CAST(COALESCE(lp%1, 0) * 1000000 AS BIGINT); q = x / 100; r = x - q * 100;").arg(n);
        s << S("      IF (r > 50 OR (r = 50 AND MOD(q, 2) <> 0)) THEN q = q + 1;");
        s << S("      ELSE IF (r < -50 OR (r = -50 AND MOD(q, 2) <> 0)) THEN q = q - 1;");
        s << S("      pm = q * 0.0001;");
        QString args;
        // The argument list depends only on how many parameters the procedure takes; the last
        // branch covers 11, since m_conPrecio limits the count to 9 to 12.
        if (params == 12)
            args = S(":art, :pm, 'S', 654321, :mon, :hoy, 'P', 0, 0, 0, 'N', 'S'");
        else if (params == 9)
            args = S(":art, :pm, 'S', 'P', 0, 0, 0, 'N', 'S'");
        else if (params == 10)
            args = S(":art, :pm, 'S', 'P', 0, 0, 0, 'N', 'S', :suc");
        else
            args = S(":art, :pm, 'S', 'P', 0, 0, 0, 'N', 'S', :suc, 0");
        QStringList ret = {S(":p%1").arg(n)};
        for (int k = 1; k < m_salidasPrecio; ++k)
            ret << S(":o%1").arg(k);
        s << S("      EXECUTE PROCEDURE PRECIO_CON_IMPTO_SI(%1) RETURNING_VALUES %2;").arg(args, ret.join(S(", ")));
    }
    for (int n = 1; n <= M; ++n) {
        // Each extra key is read with its package content for that role; when there is none, both
        // stay null.
        s << S("      c%1 = NULL; e%1 = NULL;").arg(n);
        s << S("      SELECT FIRST 1 ca.Clave_Articulo, ca.contenido_empaque FROM CLAVES_ARTICULOS ca");
        s << S("        JOIN Roles_Claves_Articulos rca on rca.rol_clave_art_id = :cr%1").arg(n);
        s << S("        WHERE ca.rol_clave_art_id + 0 = :cr%1 and ca.Articulo_Id = :art").arg(n);
        s << S("        INTO :c%1, :e%1;").arg(n);
    }
    // SUSPEND inside the FOR SELECT emits one row for each article found.
    s << S("      SUSPEND;");
    s << S("    END");
    s << S("  END");
    s << S("END");
    return s.join(QLatin1Char('\n'));
}

void CargaMasiva::prepara()
{
    // The text is rebuilt on every load, because the price lists, keys and options of the batch
    // can change between loads. The query text is replaced only when it differs, and the query is
    // then prepared.
    const QString sql = sentencia();
    if (!m_q)
        m_q = std::make_unique<Consulta>(m_lote.conexion(), m_lote.lectura());
    if (sql != m_sql) {
        m_sql = sql;
        m_q->setSql(sql);
    }
    m_q->prepara();
}

ResultadoCarga CargaMasiva::carga(const QList<PedidoArticulo> &pedidos, bool reemplaza, const ProgresoCarga &progreso)
{
    LoteEtiquetas &l = m_lote;
    ResultadoCarga res;
    // Ajustes primero: un ajuste inválido detiene todo antes de leer nada
    const int rol = l.rolClave();
    const qint64 almacen = l.almacenLocalizacion();
    const int N = int(l.tIDPrecio.size());
    const int M = int(l.tIDClaves.size());

    // Un renglón por artículo, en el orden en que llegan; los repetidos suman sus etiquetas
    QList<int> orden;
    QHash<int, int> cantidades;
    QHash<int, QString> claves;
    for (const PedidoArticulo &p : pedidos) {
        int id = p.id;
        // An id of 0 that comes with a key is looked up by that key. If the id is still 0, the
        // article is reported and skipped.
        if (id == 0 && !p.clave.isEmpty())
            id = l.BuscaIdPorClave(p.clave);
        if (id == 0) {
            res.fallos << S("No fue posible encontrar el artículo: %1").arg(p.clave);
            continue;
        }
        // Each request counts 1 to 9999 labels, and the total for a repeated article is capped at
        // 9999: 6000 plus 5000 gives 9999.
        const int cantidad = qBound(1, p.cantidad, 9999);
        // The first occurrence fixes the article's place in orden and the key used in messages.
        if (!cantidades.contains(id)) {
            orden << id;
            cantidades.insert(id, 0);
            claves.insert(id, p.clave);
        }
        cantidades[id] = qMin(cantidades[id] + cantidad, 9999);
    }

    MemTable &t = l.mArt();
    // Los que ya están en el lote sólo suman (salvo que el lote se reemplace)
    QList<int> nuevos;
    // Only articles not yet in an open batch are read; with reemplaza, all of them are read.
    for (int id : orden)
        if (reemplaza || !t.activa() || !t.busca(S("ID"), id))
            nuevos << id;

    const int total = int(nuevos.size());
    // Progress starts at 0 of total, and a false answer cancels before any query runs.
    if (progreso && !progreso(0, total)) {
        res.cancelado = true;
        return res;
    }
    QHash<int, RenglonLote> leidos;
    leidos.reserve(total);
    if (total > 0) {
        prepara();
        Consulta &q = *m_q;
        // The column indices follow the RETURNS order built in sentencia. With N=2 the prices are
        // columns 10 and 11, and the first key pair is columns 12 and 13.
        const int cPos = 0, cNombre = 1, cClave = 2, cDscto = 3, cCosto = 4, cFecha = 5, cNotas = 6, cLarga = 7,
                  cLoc = 8, cPuntos = 9, cPrecio = 10, cClaves = 10 + N;
        // qMax(1, bloque) keeps the loop moving even if bloque is set to 0 or less.
        for (int inicio = 0; inicio < total; inicio += qMax(1, bloque)) {
            const int fin = qMin(total, inicio + qMax(1, bloque));
            QStringList ids;
            for (int k = inicio; k < fin; ++k)
                ids << QString::number(nuevos[k]);
            // Every parameter is bound again for each group.
            q.asigna(S("ids"), ids.join(QLatin1Char(',')));
            q.asigna(S("rol"), qint64(rol));
            q.asigna(S("alm"), almacen);
            q.asigna(S("mon"), qint64(l.iMoneda1));
            q.asigna(S("suc"), qint64(l.suc_id));
            q.asigna(S("hoy"), QDate::currentDate());
            for (int n = 1; n <= N; ++n)
                q.asigna(S("pr%1").arg(n), qint64(l.tIDPrecio[n - 1].toLongLong()));
            for (int n = 1; n <= M; ++n)
                q.asigna(S("cr%1").arg(n), qint64(l.tIDClaves[n - 1].toLongLong()));
            for (q.ejecuta(); !q.eof(); q.siguiente()) {
                // pos is 1-based within the group, and rows whose position falls outside the group
                // are skipped.
                const int k = inicio + int(q.campo(cPos).entero()) - 1;
                if (k < inicio || k >= fin)
                    continue;
                RenglonLote r;
                r.id = nuevos[k];
                r.nombre = q.campo(cNombre).texto();
                r.clave = q.campo(cClave).texto();
                r.descuento = Extendido(q.campo(cDscto));
                r.costo = q.campo(cCosto).moneda();
                // A null purchase date is stored as kFechaCero.
                r.fecha = q.campo(cFecha).esNulo() ? kFechaCero : q.campo(cFecha).fecha();
                // Long notes come back in notas_larga and short ones in notas; the block sets only
                // one of them.
                r.notas = q.campo(cLarga).esNulo() ? q.campo(cNotas).texto() : q.campo(cLarga).texto();
                r.loc = q.campo(cLoc).texto();
                r.puntos = q.campo(cPuntos).esNulo() ? 0 : q.campo(cPuntos).entero();
                r.precios.reserve(size_t(N));
                for (int n = 0; n < N; ++n) {
                    const Moneda conImpuesto = m_conPrecio ? q.campo(cPrecio + n).moneda() : Moneda();
                    // Each label price comes from the price with tax, the discount and precSP
                    // through CalculaPrecioEtiqueta.
                    r.precios.push_back(CalculaPrecioEtiqueta(conImpuesto, r.descuento, l.precSP));
                }
                for (int n = 0; n < M; ++n) {
                    const CampoFb c = q.campo(cClaves + 2 * n);
                    // A missing key gives an empty key with content "0".
                    if (c.esNulo()) {
                        r.claves << QString();
                        r.contenidos << S("0");
                    } else {
                        r.claves << c.texto();
                        r.contenidos << QString::number(q.campo(cClaves + 2 * n + 1).real(), 'g', 15);
                    }
                }
                leidos.insert(r.id, std::move(r));
            }
            q.cierra();
            // Progress is reported after each group with the number of ids done, and cancelling
            // here also returns before the batch is touched.
            if (progreso && !progreso(fin, total)) {
                res.cancelado = true;
                return res;
            }
        }
    }
    // The warning appears only when there are price lists and at least one article was read.
    if (l.parametrosPrecio() < 9 || l.parametrosPrecio() > 12)
        if (N > 0 && total > 0)
            res.aviso = S("El procedimiento de precios del ERP (PRECIO_CON_IMPTO_SI) es de una versión no "
                          "soportada. Las etiquetas quedarán sin precio.");

    // Todo leído: ahora sí se toca el lote, sin avisos por renglón
    if (reemplaza) {
        // The table is closed and reopened only now, after every group has been read, so an
        // exception or a cancel before this point keeps the old contents.
        t.cierra();
        t.abre();
    }
    // Notifications stay suspended for the whole write and are resumed on every exit, including
    // when an exception is rethrown.
    t.suspendeAvisos();
    try {
        for (int id : orden) {
            const int cantidad = cantidades.value(id);
            // Sólo los que ya estaban antes de la carga (los ids no se repiten en 'orden')
            if (!reemplaza && t.busca(S("ID"), id)) {
                t.edita();
                // The quantity of an existing row grows by the requested labels, up to 9999.
                t.asigna(S("cantidad"), qMin(t.entero(S("cantidad")) + cantidad, 9999));
                t.graba();
                ++res.sumados;
                continue;
            }
            const auto r = leidos.constFind(id);
            // Ids with no row read are reported by their key, or as "id N" when they came without
            // one.
            if (r == leidos.constEnd()) {
                res.fallos << S("No fue posible encontrar el artículo: %1")
                                  .arg(claves.value(id).isEmpty() ? S("id %1").arg(id) : claves.value(id));
                continue;
            }
            l.escribeRenglon(*r, cantidad);
            ++res.agregados;
        }
    } catch (...) {
        t.reanudaAvisos();
        throw;
    }
    t.reanudaAvisos();
    return res;
}
