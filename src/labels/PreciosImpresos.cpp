/*
 * Records, for each article and price list, the price shown on each printed label, and later finds
 * the articles whose ERP price no longer matches that record. EtiquetasMarcadas turns the checked
 * rows of a label batch into EtiquetaImpresa values. AnotaImpresion maps the batch's price-list
 * ids and passes both to PreciosImpresos::anota, which packs them into comma-separated chunks and
 * runs a generated EXECUTE BLOCK once per chunk inside one write transaction. cambiados builds a
 * query over the same table that compares stored and current prices. Both generated statements
 * number their list parameters :pr1..:prN in the order of the 'listas' argument, so that order
 * must match the order of each label's precios.
 */
#include "labels/PreciosImpresos.h"

#include "db/MemTable.h"
#include "db/fbError.h"
#include "db/fbConsulta.h"
#include "db/fbTransaccion.h"
#include "labels/LoteEtiquetas.h"

namespace {

// Builds a QString from a UTF-8 literal; used for every SQL fragment and parameter name in this
// file.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// "IN (:pr1, :pr2, ...)" de las listas
QString ParametrosListas(int listas)
{
    // Builds the placeholder list for an IN clause: 3 lists give ":pr1, :pr2, :pr3". Zero lists
    // would give an empty string, which cambiados avoids by returning early.
    QStringList p;
    for (int n = 1; n <= listas; ++n)
        p << S(":pr%1").arg(n);
    return p.join(S(", "));
}

void AsignaListas(Consulta &q, const QList<int> &listas)
{
    // Binds each list id to its prN parameter, 1-based: listas {4, 7} sets pr1=4 and pr2=7. The
    // count must be the same one used to build the statement.
    for (int n = 1; n <= listas.size(); ++n)
        q.asigna(S("pr%1").arg(n), qint64(listas[n - 1]));
}

} // namespace

PreciosImpresos::PreciosImpresos(Conexion &base, Transaccion &lectura) : m_base(base), m_lectura(lectura) {}

PreciosImpresos::~PreciosImpresos() = default;

bool PreciosImpresos::existeTabla()
{
    Consulta q(m_base, m_lectura);
    // COUNT(*) always returns exactly one row, so field 0 is read below without an eof check.
    q.setSql(S("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :t"));
    q.asigna(S("t"), kTablaPreciosImpresos);
    q.ejecuta();
    const bool hay = q.campo(0).entero() > 0;
    q.cierra();
    return hay;
}

// The block walks the data text one field at a time, and k is the position within a record of
// listas+2 fields: k=0 is the article, k=1 the label count, and k=2..listas+1 are the prices. For
// listas=2 a record is "15,3,12.5000,". The CASE maps k=2 to pr1 and k=3 to pr2, and k returns to
// 0 after the fourth field.
QString PreciosImpresos::sentenciaAnota(int listas)
{
    // Los datos llegan en un texto "art,etiquetas,precio1,...,precioN,art,..." (precio vacío: nulo)
    QStringList entrada = {S("datos VARCHAR(%1) = :datos").arg(kLargoDatos), S("mon INTEGER = :mon")};
    for (int n = 1; n <= listas; ++n)
        entrada << S("pr%1 INTEGER = :pr%1").arg(n);
    QStringList casos;
    for (int n = 1; n <= listas; ++n)
        casos << S("WHEN %1 THEN pr%2").arg(n + 1).arg(n);
    QStringList s;
    s << S("EXECUTE BLOCK (") + entrada.join(S(", ")) + S(")");
    s << S("AS");
    s << S("DECLARE i INTEGER; DECLARE j INTEGER; DECLARE n INTEGER; DECLARE k INTEGER;");
    s << S("DECLARE art INTEGER; DECLARE cant INTEGER; DECLARE lista INTEGER; DECLARE v VARCHAR(40);");
    s << S("DECLARE ahora TIMESTAMP;");
    s << S("BEGIN");
    s << S("  ahora = CURRENT_TIMESTAMP; n = CHAR_LENGTH(datos); i = 1; k = 0;");
    s << S("  WHILE (i <= n) DO");
    s << S("  BEGIN");
    s << S("    j = POSITION(',', datos, i);");
    // The last field has no trailing comma, so its end is taken as one past the text.
    s << S("    IF (j = 0) THEN j = n + 1;");
    s << S("    v = SUBSTRING(datos FROM i FOR j - i);");
    s << S("    i = j + 1;");
    s << S("    IF (k = 0) THEN art = CAST(v AS INTEGER);");
    s << S("    ELSE IF (k = 1) THEN cant = CAST(v AS INTEGER);");
    s << S("    ELSE");
    s << S("    BEGIN");
    // Each price field is written as soon as it is read. MATCHING on article and list keeps one
    // row per pair, and each new print overwrites the earlier one.
    s << S("      lista = CASE k ") + casos.join(S(" ")) + S(" END;");
    // El precio de la lista en el ERP al imprimir es el que se compara después
    s << S("      UPDATE OR INSERT INTO TLV_ULTIMOS_PRECIOS_IMPRESOS (ARTICULO_ID, PRECIO_EMPRESA_ID, MONEDA_ID,");
    s << S("          PRECIO, PRECIO_ETIQUETA, ETIQUETAS, FECHA_HORA, USUARIO)");
    s << S("        VALUES (:art, :lista, :mon,");
    s << S("          (SELECT FIRST 1 p.PRECIO FROM PRECIOS_ARTICULOS p WHERE p.ARTICULO_ID = :art");
    s << S("             AND p.PRECIO_EMPRESA_ID = :lista AND p.MONEDA_ID = :mon),");
    // An empty price field stores NULL as the label price instead of failing the cast.
    s << S("          IIF(:v = '', NULL, CAST(:v AS NUMERIC(18,4))), :cant, :ahora, CURRENT_USER)");
    s << S("        MATCHING (ARTICULO_ID, PRECIO_EMPRESA_ID);");
    s << S("    END");
    s << S("    k = k + 1;");
    // Must equal the number of fields per record built in anota; otherwise articles, counts and
    // prices would shift.
    s << S("    IF (k = %1) THEN k = 0;").arg(listas + 2);
    s << S("  END");
    s << S("END");
    return s.join(QLatin1Char('\n'));
}

bool PreciosImpresos::anota(const std::vector<EtiquetaImpresa> &impresas, const QList<int> &listas, int moneda)
{
    // With nothing to write, the result only reports whether the table exists.
    if (impresas.empty() || listas.isEmpty())
        return existeTabla();
    if (!existeTabla())
        return false;

    // Renglones de datos en tramos que caben en el parámetro
    QStringList tramos;
    QString actual;
    for (const EtiquetaImpresa &e : impresas) {
        // Non-positive ids are dropped, and label counts are clamped to 1..9999 before they are
        // sent.
        if (e.articuloId <= 0)
            continue;
        QStringList campos{QString::number(e.articuloId), QString::number(qBound(1, e.etiquetas, 9999))};
        for (int n = 0; n < listas.size(); ++n) {
            // A label with fewer prices than lists gets empty fields for the rest, so every record
            // keeps listas+2 fields.
            const std::optional<Moneda> p = size_t(n) < e.precios.size() ? e.precios[size_t(n)] : std::nullopt;
            // The block reads this text back as NUMERIC(18,4).
            campos << (p ? p->texto(4) : QString());
        }
        const QString renglon = campos.join(QLatin1Char(','));
        // A new chunk starts when the separator plus this record would exceed kLargoDatos; a
        // record is never split. Example: actual at 7990 chars and a 15-char record gives
        // 7990+1+15=8006 > 8000, so actual is stored and the record starts the next chunk.
        if (!actual.isEmpty() && actual.size() + 1 + renglon.size() > kLargoDatos) {
            tramos << actual;
            actual.clear();
        }
        actual += (actual.isEmpty() ? QString() : S(",")) + renglon;
    }
    if (!actual.isEmpty())
        tramos << actual;
    // Every article was skipped, so this returns true without opening a transaction.
    if (tramos.isEmpty())
        return true;

    // Every chunk runs in this one transaction, and confirma comes only after the loop, so an
    // ErrorFb from any ejecuta skips the commit.
    Transaccion t(m_base);
    GuardaTransaccion guarda(t);
    Consulta q(m_base, t);
    // Prepared once; every parameter is rebound for each chunk.
    q.setSql(sentenciaAnota(int(listas.size())));
    q.prepara();
    for (const QString &datos : tramos) {
        q.asigna(S("datos"), datos);
        q.asigna(S("mon"), qint64(moneda));
        AsignaListas(q, listas);
        q.ejecuta();
    }
    guarda.confirma();
    return true;
}

QString PreciosImpresos::sentenciaCambiados(int listas)
{
    // Finds articles not marked 'B' that have a stored row in one of the lists whose current ERP
    // price differs. IS DISTINCT FROM also catches a price that was added or removed. With
    // :sin_etiqueta=1 it also includes articles with no stored row in those lists. The second
    // column is the label count of the most recent print in those lists.
    const QString en = ParametrosListas(listas);
    QStringList s;
    s << S("SELECT a.ARTICULO_ID,");
    s << S("  (SELECT FIRST 1 u.ETIQUETAS FROM TLV_ULTIMOS_PRECIOS_IMPRESOS u");
    s << S("     WHERE u.ARTICULO_ID = a.ARTICULO_ID AND u.PRECIO_EMPRESA_ID IN (%1)").arg(en);
    s << S("     ORDER BY u.FECHA_HORA DESC)");
    s << S("FROM ARTICULOS a");
    s << S("WHERE a.ESTATUS IS DISTINCT FROM 'B' AND (");
    s << S("  EXISTS (SELECT 1 FROM TLV_ULTIMOS_PRECIOS_IMPRESOS u");
    // LEFT JOIN, so a stored row whose ERP price row is gone compares NULL against the stored
    // price and counts as changed.
    s << S("    LEFT JOIN PRECIOS_ARTICULOS p ON p.ARTICULO_ID = u.ARTICULO_ID");
    s << S("      AND p.PRECIO_EMPRESA_ID = u.PRECIO_EMPRESA_ID AND p.MONEDA_ID = u.MONEDA_ID");
    s << S("    WHERE u.ARTICULO_ID = a.ARTICULO_ID AND u.PRECIO_EMPRESA_ID IN (%1)").arg(en);
    s << S("      AND p.PRECIO IS DISTINCT FROM u.PRECIO)");
    s << S("  OR (:sin_etiqueta = 1 AND NOT EXISTS (SELECT 1 FROM TLV_ULTIMOS_PRECIOS_IMPRESOS u");
    s << S("    WHERE u.ARTICULO_ID = a.ARTICULO_ID AND u.PRECIO_EMPRESA_ID IN (%1))))").arg(en);
    s << S("ORDER BY a.NOMBRE, a.ARTICULO_ID");
    return s.join(QLatin1Char('\n'));
}

QList<PedidoArticulo> PreciosImpresos::cambiados(const QList<int> &listas, bool sinEtiqueta)
{
    QList<PedidoArticulo> r;
    // Without lists the IN clause would be empty, so no query is run.
    if (listas.isEmpty())
        return r;
    Consulta q(m_base, m_lectura);
    q.setSql(sentenciaCambiados(int(listas.size())));
    AsignaListas(q, listas);
    q.asigna(S("sin_etiqueta"), qint64(sinEtiqueta ? 1 : 0));
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        // The label-count subquery is NULL for articles that come only from the sin_etiqueta
        // branch; they get one label.
        const qint64 etiquetas = q.campo(1).esNulo() ? 1 : q.campo(1).entero();
        r.append({int(q.campo(0).entero()), int(qBound(qint64(1), etiquetas, qint64(9999))), {}});
    }
    q.cierra();
    return r;
}

std::vector<EtiquetaImpresa> EtiquetasMarcadas(LoteEtiquetas &lote)
{
    std::vector<EtiquetaImpresa> r;
    MemTable &t = lote.mArt();
    // An unregistered batch, an inactive table or a missing ID, imprimir or cantidad column gives
    // an empty result.
    if (lote.sinRegistro() || !t.activa())
        return r;
    const int cId = t.indiceCampo(S("ID")), cImprimir = t.indiceCampo(S("imprimir")),
              cCantidad = t.indiceCampo(S("cantidad"));
    if (cId < 0 || cImprimir < 0 || cCantidad < 0)
        return r;
    std::vector<int> cPrecio;
    // One column index per entry of tIDPrecio. A missing PrecioN column gives -1 and later a null
    // price, so positions stay aligned with the lists.
    for (int n = 1; n <= lote.tIDPrecio.size(); ++n)
        cPrecio.push_back(t.indiceCampo(S("Precio%1").arg(n)));
    for (int i = 0; i < t.cantidad(); ++i) {
        const QVariant marca = t.valorEn(i, cImprimir);
        // Only rows whose imprimir value is valid, non-null and true are taken.
        if (!marca.isValid() || marca.isNull() || !marca.toBool())
            continue;
        EtiquetaImpresa e;
        e.articuloId = t.valorEn(i, cId).toInt();
        e.etiquetas = t.valorEn(i, cCantidad).toInt();
        // Rows with a non-positive id or label count are skipped.
        if (e.articuloId <= 0 || e.etiquetas <= 0)
            continue;
        for (int c : cPrecio) {
            const QVariant v = c >= 0 ? t.valorEn(i, c) : QVariant();
            if (!v.isValid() || v.isNull())
                e.precios.push_back(std::nullopt);
            else if (v.userType() == qMetaTypeId<Moneda>())
                e.precios.push_back(v.value<Moneda>());
            else
                e.precios.push_back(Moneda::deDouble(v.toDouble()));
        }
        r.push_back(std::move(e));
    }
    return r;
}

QString AnotaImpresion(LoteEtiquetas &lote)
{
    // Returns "" on success and when there is nothing to do. The bool from anota is not checked,
    // so a missing table also gives "". Only ErrorFb is turned into text; other exceptions
    // propagate.
    try {
        const std::vector<EtiquetaImpresa> impresas = EtiquetasMarcadas(lote);
        if (impresas.empty() || lote.tIDPrecio.isEmpty())
            return {};
        QList<int> listas;
        // The order of tIDPrecio fixes pr1..prN and matches Precio1..PrecioN; a non-numeric id
        // becomes 0 through toInt.
        for (const QString &id : lote.tIDPrecio)
            listas << id.toInt();
        PreciosImpresos p(lote.conexion(), lote.lectura());
        p.anota(impresas, listas, lote.iMoneda1);
        return {};
    } catch (const ErrorFb &e) {
        return e.texto();
    }
}
