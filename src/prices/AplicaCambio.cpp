/*
 * Applies, cancels and deletes the price-change documents kept in tlv_cambio_precios under a
 * nine-character folio, and reads the price audit trail. Each public entry opens its own
 * transaction under a GuardaTransaccion and calls confirma only when the whole operation succeeds.
 * AplicaPrecios wraps Aplica, which claims a pending document by switching its status from P to A,
 * finds the local currency, builds the set of lists whose markup is negated, and splits the rows
 * into article ranges. Each range then runs through one prepared EXECUTE BLOCK, with an audit
 * insert spliced in when the audit table exists. A lock held by another connection is reported as
 * EnUso or Bloqueado instead of being thrown.
 */
#include "prices/AplicaCambio.h"

#include "common/Util.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"

#include <QSet>

namespace {

// Turns a UTF-8 literal into a QString; every SQL text and parameter name goes through it.
QString S(const char *t) { return QString::fromUtf8(t); }

// Folio en su forma guardada de nueve caracteres
QString Fol(const QString &folio) { return FolioRelleno(QuitaBlancos(folio), 9); }

// Letra de estatus de un renglón cualquiera del folio, dentro de la transacción dada
QString LeeEstatus(Conexion &bd, Transaccion &t, const QString &fol)
{
    // Only the first row is read. A folio with no rows yields an empty string, which PorEstatus
    // turns into NoExiste.
    Consulta q(bd, t);
    q.setSql(S("SELECT FIRST 1 estatus FROM tlv_cambio_precios WHERE folio = :fol"));
    q.asigna(S("fol"), fol);
    q.ejecuta();
    if (q.eof())
        return {};
    return q.campo(0).texto().trimmed();
}

// Explains why a status-guarded statement touched no rows: A gives YaAplicado, C gives Cancelado,
// and any other value, including the empty string for a missing folio, gives NoExiste.
ResultadoCambio PorEstatus(const QString &estatus)
{
    if (estatus == QLatin1String("A"))
        return ResultadoCambio::YaAplicado;
    if (estatus == QLatin1String("C"))
        return ResultadoCambio::Cancelado;
    return ResultadoCambio::NoExiste;
}

// Escritura de los precios de un tramo de artículos, en orden de artículo y lista.
// Un precio bloqueado por otra conexión no es un error aquí: devuelve el artículo y la
// lista para que el llamador deshaga todo y avise.
const char *const kBloque = R"(EXECUTE BLOCK (fol CHAR(9) = :fol, desde INTEGER = :desde, hasta INTEGER = :hasta,
  mon INTEGER = :mon, conmk SMALLINT = :conmk, resta VARCHAR(4000) = :resta, usr VARCHAR(31) = :usr,
  est VARCHAR(63) = :est)
RETURNS (escritos INTEGER, insertados INTEGER, bloq_art INTEGER, bloq_lst INTEGER)
AS
DECLARE art INTEGER;
DECLARE lst INTEGER;
DECLARE pre NUMERIC(18,6);
DECLARE mk NUMERIC(18,6);
DECLARE ant NUMERIC(18,6);
BEGIN
  escritos = 0;
  insertados = 0;
  BEGIN
  FOR SELECT c.articulo_id, c.precio_empresa_id, c.precio, COALESCE(c.utilidad, 0)
      FROM tlv_cambio_precios c
      WHERE c.folio = :fol AND c.articulo_id BETWEEN :desde AND :hasta AND c.precio > 0
      ORDER BY c.articulo_id, c.precio_empresa_id
      INTO :art, :lst, :pre, :mk DO
  BEGIN
    IF (POSITION(',' || lst || ',' IN resta) > 0) THEN
      mk = -mk;
    ant = NULL;
    IF (conmk = 1) THEN
      UPDATE precios_articulos SET precio = :pre, markup = :mk, fecha_hora_ult_modif = CURRENT_TIMESTAMP
      WHERE articulo_id = :art AND precio_empresa_id = :lst AND moneda_id = :mon
      RETURNING OLD.precio INTO :ant;
    ELSE
      UPDATE precios_articulos SET precio = :pre, fecha_hora_ult_modif = CURRENT_TIMESTAMP
      WHERE articulo_id = :art AND precio_empresa_id = :lst AND moneda_id = :mon
      RETURNING OLD.precio INTO :ant;
    IF (ROW_COUNT = 0) THEN
    BEGIN
      IF (conmk = 0) THEN
        mk = 0;
      INSERT INTO precios_articulos
        (precio_articulo_id, articulo_id, precio_empresa_id, precio, moneda_id, margen, markup, fecha_hora_ult_modif)
      VALUES (-1, :art, :lst, :pre, :mon, 0, :mk, CURRENT_TIMESTAMP);
      insertados = insertados + 1;
    END
    /*AUDITA*/
    escritos = escritos + 1;
  END
  WHEN ANY DO
  BEGIN
    IF (GDSCODE IN (335544345, 335544336, 335544451, 335544878)) THEN
    BEGIN
      bloq_art = art;
      bloq_lst = lst;
    END
    ELSE
      EXCEPTION;
  END
  END
  SUSPEND;
END)";

// Renglón de auditoría: el precio exacto que se reemplazó (nulo si no había fila)
const char *const kAudita = R"(INSERT INTO tlv_auditoria_precios (auditoria_id, folio, articulo_id, precio_empresa_id,
      moneda_id, precio_anterior, precio_nuevo, usuario, estacion, fecha_hora)
    VALUES (NEXT VALUE FOR gen_tlv_auditoria_precios, :fol, :art, :lst, :mon, :ant, :pre,
      COALESCE(NULLIF(:usr, ''), CURRENT_USER), :est, CURRENT_TIMESTAMP);)";

// Inclusive range of article ids bound as desde/hasta in the block. Both ends are articles that
// occur in the document.
struct Tramo
{
    qint64 desde, hasta;
};

} // namespace

// These four codes must match the GDSCODE list in kBloque's WHEN ANY handler. Both paths then
// treat the same errors as another connection's lock and not as failures.
bool EsErrorBloqueo(const ErrorFb &e)
{
    switch (e.codigo()) {
    case 335544345: // lock_conflict
    case 335544336: // deadlock
    case 335544451: // update_conflict
    case 335544878: // concurrent update
        return true;
    default:
        return false;
    }
}

// In markup mode the choice is global, taken from aumentaMarkup. Otherwise a list subtracts when
// its inc flag is N after trimming and upper-casing, so " n" also counts.
bool ListaResta(const OpcionesAplica &op, const QString &inc)
{
    if (op.modoMarkup)
        return !op.aumentaMarkup;
    return inc.trimmed().toUpper() == QLatin1String("N");
}

// Opens a transaction only for reading and never confirms it.
QString EstatusGuardado(Conexion &bd, const QString &folio)
{
    Transaccion t(bd);
    GuardaTransaccion g(t);
    return LeeEstatus(bd, t, Fol(folio));
}

namespace {
// The status claim, the price writes and the audit rows all share one transaction. Every early
// return leaves before guarda.confirma, so nothing is confirmed unless all ranges are written.
ResultadoAplica Aplica(Conexion &bd, const QString &folio, const OpcionesAplica &op)
{
    const QString fol = Fol(folio);
    ResultadoAplica r;
    // Progress callback: 0 after the claim, 1..n after each range and -1 just before confirming.
    // It is skipped when alPaso is empty.
    auto paso = [&op](int n) {
        if (op.alPaso)
            op.alPaso(n);
    };

    Transaccion t(bd);
    GuardaTransaccion guarda(t);

    // 1. Tomar el documento: sólo uno pendiente pasa a aplicado; el bloqueo de sus renglones
    //    detiene a otra estación que intente lo mismo hasta que ésta confirme o deshaga.
    {
        Consulta q(bd, t);
        // The estatus = 'P' guard means only one station can claim the document. A second one
        // either hits the row lock (EnUso) or, after the first confirms, updates nothing and reads
        // A (YaAplicado).
        q.setSql(S("UPDATE tlv_cambio_precios SET estatus = 'A' WHERE folio = :fol AND estatus = 'P'"));
        q.asigna(S("fol"), fol);
        try {
            q.ejecuta();
        } catch (const ErrorFb &e) {
            if (!EsErrorBloqueo(e))
                throw;
            r.estado = ResultadoCambio::EnUso;
            return r;
        }
        // No pending rows were found. The status is read in the same transaction to report why.
        if (q.filasAfectadas() == 0) {
            r.estado = PorEstatus(LeeEstatus(bd, t, fol));
            return r;
        }
    }
    paso(0);

    // 2. Moneda local del ERP
    qint64 moneda = 0;
    {
        Consulta q(bd, t);
        // If several currencies are marked local, the lowest id is used. Without any local
        // currency nothing is written.
        q.setSql(S("SELECT FIRST 1 moneda_id FROM monedas WHERE es_moneda_local = 'S' ORDER BY moneda_id"));
        q.ejecuta();
        if (q.eof()) {
            r.estado = ResultadoCambio::SinMonedaLocal;
            return r;
        }
        moneda = q.campo(0).entero();
    }

    // 3. Listas que restan la utilidad al costo (signo del markup)
    QString resta = S(",");
    if (op.actualizaMarkup) {
        Consulta q(bd, t);
        q.setSql(S("SELECT precio_empresa_id, inc FROM tlv_camp_config WHERE folio = :fol"));
        q.asigna(S("fol"), fol);
        q.ejecuta();
        // The document has no saved list snapshot, so the current configuration is used instead.
        if (q.eof()) {
            // Documento sin configuración guardada: la actual
            q.cierra();
            q.setSql(S("SELECT precio_empresa_id, inc FROM tlv_cmp_precios"));
            q.ejecuta();
        }
        for (; !q.eof(); q.siguiente())
            if (ListaResta(op, q.campo(1).texto()))
                resta += QString::number(q.campo(0).entero()) + QLatin1Char(',');
        q.cierra();
        // ListaResta is already true for every configured list here. This adds the document's
        // unconfigured lists as well. A repeated id does no harm, because POSITION only tests
        // whether the id is present.
        if (op.modoMarkup && !op.aumentaMarkup) {
            // En modo markup todas las listas del documento restan, estén o no configuradas
            Consulta ql(bd, t);
            ql.setSql(S("SELECT DISTINCT precio_empresa_id FROM tlv_cambio_precios WHERE folio = :fol"));
            ql.asigna(S("fol"), fol);
            for (ql.ejecuta(); !ql.eof(); ql.siguiente())
                resta += QString::number(ql.campo(0).entero()) + QLatin1Char(',');
        }
    }

    // 4. Renglones en orden de artículo: precios que no se pueden escribir y tramos
    std::vector<Tramo> tramos;
    {
        Consulta q(bd, t);
        q.agrega(S("SELECT c.articulo_id, c.precio_empresa_id, c.precio,"));
        // Names are fetched only for rows with a missing or non-positive price, which are the only
        // rows that need them for the report.
        q.agrega(S("  CASE WHEN c.precio IS NULL OR c.precio <= 0 THEN a.nombre END,"));
        q.agrega(S("  CASE WHEN c.precio IS NULL OR c.precio <= 0 THEN pe.nombre END"));
        q.agrega(S("FROM tlv_cambio_precios c"));
        q.agrega(S("LEFT JOIN articulos a ON a.articulo_id = c.articulo_id"));
        q.agrega(S("LEFT JOIN precios_empresa pe ON pe.precio_empresa_id = c.precio_empresa_id"));
        q.agrega(S("WHERE c.folio = :fol"));
        q.agrega(S("ORDER BY c.articulo_id, c.precio_empresa_id"));
        q.asigna(S("fol"), fol);
        // Splitting into ranges: a range closes once it holds at least max(1, bloque) rows and the
        // article changes, so one article's rows are never split. With bloque 2 and articles
        // 5,5,7,9 the ranges are [5,5] and [7,9]. Invalid rows count toward the size too.
        int enTramo = 0;
        qint64 ultimo = 0;
        bool hay = false;
        int validos = 0;
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            const qint64 art = q.campo(0).entero();
            ++r.renglones;
            const bool nulo = q.campo(2).esNulo();
            const Moneda precio = nulo ? Moneda() : q.campo(2).moneda();
            if (nulo || precio <= Moneda()) {
                PrecioInvalido p;
                p.articuloId = art;
                p.articulo = q.campo(3).texto();
                p.listaId = q.campo(1).entero();
                p.lista = q.campo(4).texto();
                if (!nulo)
                    p.precio = precio;
                r.invalidos.push_back(std::move(p));
            } else {
                ++validos;
            }
            // Un tramo nuevo sólo empieza con un artículo nuevo
            if (!hay || (art != ultimo && enTramo >= std::max(1, op.bloque))) {
                tramos.push_back({art, art});
                enTramo = 0;
            }
            tramos.back().hasta = art;
            ultimo = art;
            hay = true;
            ++enTramo;
        }
        // Invalid prices stop the operation unless omiteInvalidos is set. The invalid list is
        // returned in either case, so it can be shown.
        if (!r.invalidos.empty() && !op.omiteInvalidos) {
            r.estado = ResultadoCambio::PreciosInvalidos;
            return r;
        }
        // A folio with no rows at all is NoExiste. One whose rows are all invalid is
        // SinPreciosValidos.
        if (validos == 0) {
            r.estado = r.renglones == 0 ? ResultadoCambio::NoExiste : ResultadoCambio::SinPreciosValidos;
            return r;
        }
    }

    // 5. Precios del ERP, tramo por tramo, con una sola sentencia preparada
    bool audita = false;
    {
        Consulta q(bd, t);
        q.setSql(S("SELECT 1 FROM rdb$relations WHERE rdb$relation_name = 'TLV_AUDITORIA_PRECIOS'"));
        q.ejecuta();
        audita = !q.eof();
        q.cierra();
    }
    // One statement is prepared once and re-bound for each range. cierra releases its single
    // result row before the next execution.
    Consulta bloque(bd, t);
    bloque.setSql(S(kBloque).replace(S("/*AUDITA*/"), audita ? S(kAudita) : QString()));
    int n = 0;
    for (const Tramo &tr : tramos) {
        bloque.asigna(S("fol"), fol);
        bloque.asigna(S("desde"), tr.desde);
        bloque.asigna(S("hasta"), tr.hasta);
        bloque.asigna(S("mon"), moneda);
        bloque.asigna(S("conmk"), op.actualizaMarkup ? 1 : 0);
        bloque.asigna(S("resta"), resta);
        bloque.asigna(S("usr"), op.usuario.left(31));
        bloque.asigna(S("est"), op.estacion.left(63));
        bloque.ejecuta();
        // A non-null bloq_art means the block caught a lock error. The loop stops, and that
        // range's counts are not added.
        if (!bloque.campo(2).esNulo()) {
            r.estado = ResultadoCambio::Bloqueado;
            r.articuloId = bloque.campo(2).entero();
            r.listaId = bloque.campo(3).entero();
            bloque.cierra();
            break;
        }
        r.escritos += int(bloque.campo(0).entero());
        r.insertados += int(bloque.campo(1).entero());
        bloque.cierra();
        paso(++n);
    }

    // deshace undoes the P-to-A claim and the writes of earlier ranges. The names for the message
    // are then read in a separate transaction.
    if (r.estado == ResultadoCambio::Bloqueado) {
        // Nada queda escrito: se deshace antes de leer los nombres para el aviso
        t.deshace();
        Transaccion lectura(bd);
        GuardaTransaccion gl(lectura);
        Consulta q(bd, lectura);
        // Selecting from rdb$database always returns one row, so a missing article or list yields
        // null names instead of no row.
        q.setSql(S("SELECT (SELECT nombre FROM articulos WHERE articulo_id = :art),"
                   " (SELECT nombre FROM precios_empresa WHERE precio_empresa_id = :lst) FROM rdb$database"));
        q.asigna(S("art"), r.articuloId);
        q.asigna(S("lst"), r.listaId);
        q.ejecuta();
        r.articulo = q.campo(0).texto();
        r.lista = q.campo(1).texto();
        return r;
    }

    paso(-1);
    guarda.confirma();
    r.estado = ResultadoCambio::Hecho;
    return r;
}
} // namespace

// Errors are rethrown as they are, unless the connection is found dead while the error itself does
// not say so. In that case a ConexionCerrada error is raised that keeps the original text.
ResultadoAplica AplicaPrecios(Conexion &bd, const QString &folio, const OpcionesAplica &op)
{
    try {
        return Aplica(bd, folio, op);
    } catch (const ErrorFb &e) {
        // Con la conexión caída el cliente a veces informa otro error (p. ej. de un cursor);
        // se nombra la causa real para que el aviso diga qué pasó
        if (e.conexionPerdida() || bd.viva())
            throw;
        bd.lanza(ErrorFb(CodigoFb::ConexionCerrada,
                         S("no se aplicó ningún precio (") + e.texto() + S(")")));
    }
}

namespace {

// Ejecuta una sentencia con :fol en la transacción; un bloqueo de otra estación da EnUso
bool EjecutaPorFolio(Conexion &bd, Transaccion &t, const QString &sql, const QString &fol, int *filas = nullptr)
{
    // Returns false only for the four lock codes. filas is filled only after the statement ran.
    Consulta q(bd, t);
    q.setSql(sql);
    q.asigna(S("fol"), fol);
    try {
        q.ejecuta();
    } catch (const ErrorFb &e) {
        if (!EsErrorBloqueo(e))
            throw;
        return false;
    }
    if (filas)
        *filas = q.filasAfectadas();
    return true;
}

// Cambio de estatus o borrado sólo desde los estatus que la sentencia admite; si no tocó nada,
// el resultado dice por qué (otro estatus o documento inexistente)
ResultadoCambio CambiaPorFolio(Conexion &bd, const QString &folio, QString *estatus, const QString &sql,
                               const QString &sqlDespues = {})
{
    // sqlDespues runs only when the main statement touched rows, and its own row count is ignored.
    // Both statements are confirmed together.
    const QString fol = Fol(folio);
    Transaccion t(bd);
    GuardaTransaccion guarda(t);
    int filas = 0;
    if (!EjecutaPorFolio(bd, t, sql, fol, &filas))
        return ResultadoCambio::EnUso;
    // Nothing matched the allowed statuses. The status found is passed back through estatus when
    // it is non-null.
    if (filas == 0) {
        const QString e = LeeEstatus(bd, t, fol);
        if (estatus)
            *estatus = e;
        return PorEstatus(e);
    }
    if (!sqlDespues.isEmpty() && !EjecutaPorFolio(bd, t, sqlDespues, fol))
        return ResultadoCambio::EnUso;
    guarda.confirma();
    return ResultadoCambio::Hecho;
}

} // namespace

ResultadoCambio CancelaDocumento(Conexion &bd, const QString &folio, QString *estatus)
{
    // Only a pending document can be cancelled. An applied or already cancelled one is reported as
    // YaAplicado or Cancelado.
    return CambiaPorFolio(bd, folio, estatus,
                          S("UPDATE tlv_cambio_precios SET estatus = 'C' WHERE folio = :fol AND estatus = 'P'"));
}

ResultadoCambio EliminaDocumento(Conexion &bd, const QString &folio, QString *estatus)
{
    // El documento y su instantánea de listas se van juntos
    return CambiaPorFolio(bd, folio, estatus,
                          S("DELETE FROM tlv_cambio_precios WHERE folio = :fol AND estatus IN ('P', 'C')"),
                          S("DELETE FROM tlv_camp_config WHERE folio = :fol"));
}

namespace {
std::vector<CambioAuditado> LeeAuditoria(Conexion &bd, const QString &condicion, const QString &orden,
                                         const QString &param, const QVariant &valor)
{
    // condicion and orden are spliced into the SQL text, and only one named parameter is bound.
    // The callers below pass constant fragments.
    std::vector<CambioAuditado> r;
    Transaccion t(bd);
    GuardaTransaccion g(t);
    Consulta q(bd, t);
    q.agrega(S("SELECT a.folio, a.fecha_hora, a.usuario, a.estacion, a.articulo_id, a.precio_empresa_id,"));
    q.agrega(S("  pe.nombre, a.precio_anterior, a.precio_nuevo"));
    q.agrega(S("FROM tlv_auditoria_precios a"));
    q.agrega(S("LEFT JOIN precios_empresa pe ON pe.precio_empresa_id = a.precio_empresa_id"));
    q.agrega(S("WHERE ") + condicion);
    q.agrega(S("ORDER BY ") + orden);
    q.asigna(param, valor);
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        CambioAuditado c;
        c.folio = q.campo(0).texto().trimmed();
        c.fechaHora = q.campo(1).fechaHora();
        c.usuario = q.campo(2).texto();
        c.estacion = q.campo(3).texto();
        c.articuloId = q.campo(4).entero();
        c.listaId = q.campo(5).entero();
        c.lista = q.campo(6).texto();
        // A null previous price means the block inserted the price row, so anterior keeps its
        // default value.
        if (!q.campo(7).esNulo())
            c.anterior = q.campo(7).moneda();
        c.nuevo = q.campo(8).moneda();
        r.push_back(std::move(c));
    }
    return r;
}
} // namespace

std::vector<CambioAuditado> HistorialArticulo(Conexion &bd, qint64 articuloId)
{
    // Newest first. auditoria_id orders changes that share the same timestamp.
    return LeeAuditoria(bd, S("a.articulo_id = :art"), S("a.fecha_hora DESC, a.auditoria_id DESC"), S("art"),
                        articuloId);
}

std::vector<CambioAuditado> CambiosDeDocumento(Conexion &bd, const QString &folio)
{
    // The folio is normalized with Fol so that it matches the nine-character value the block
    // writes into the audit rows.
    return LeeAuditoria(bd, S("a.folio = :fol"), S("a.articulo_id, a.precio_empresa_id"), S("fol"), Fol(folio));
}
