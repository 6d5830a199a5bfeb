// Guardado de un documento de cambio de precios: folio, versión, renglones e instantánea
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

#include <QThread>

#include <algorithm>

using namespace CalculoPrecios;
using namespace DocumentoPreciosInterno;

// ------------------------------------------------------------------ guardado

void DocumentoPrecios::GuardaDocumento(Transaccion *externa)
{
    // Checks made before any transaction: an applied or cancelled document, one with no price
    // lists, or one with no rows to save is refused; renglonesMarcados counts every saved row,
    // even those the search hides.
    if (m_estatus == EstatusCambio::Aplicada)
        throw ErrorDocumento(QStringLiteral("El documento está aplicado, no es posible guardar cambios."));
    if (m_estatus == EstatusCambio::Cancelada)
        throw ErrorDocumento(QStringLiteral("El documento está cancelado."));
    if (m_listas.empty())
        throw ErrorDocumento(QStringLiteral("El documento no tiene listas de precios; configúrelas en \"Lista de "
                                            "precios\" antes de guardar."));
    if (renglonesMarcados() == 0)
        throw ErrorDocumento(QStringLiteral("No hay datos para guardar."));

    // A conflict in its own transaction is retried, waiting 100 ms more each time: intento 0 waits
    // 100 ms and intento 4 waits 500 ms, so a conflict on intento 5 reaches the user message. With
    // an external transaction there is no retry, because the caller owns that transaction.
    for (int intento = 0;; ++intento) {
        try {
            if (externa) {
                guardaEn(*externa);
            } else {
                // Each attempt opens a new Transaccion that lives only in this iteration, so a
                // retry never reuses the failed one.
                Transaccion t(m_s.fbDatabase);
                guardaEn(t);
            }
            return;
        } catch (const ErrorFb &e) {
            if (EsConflicto(e) && !externa && intento < 5) {
                QThread::msleep(100 + 100 * intento);
                continue;
            }
            // Messages are chosen in this order: a conflict (retries used up, or an external
            // transaction), then a lost connection, then any other server error. Each message
            // carries the server text as its second argument.
            if (EsConflicto(e))
                throw ErrorDocumento(QStringLiteral("Otra estación está guardando o aplicando este documento o el "
                                                    "folio; no se guardó nada. Intente de nuevo en unos segundos."),
                                     e.texto());
            if (e.conexionPerdida())
                throw ErrorDocumento(QStringLiteral("Se perdió la conexión con el servidor mientras se guardaba; el "
                                                    "documento no se guardó. Vuelva a conectarse e inténtelo de "
                                                    "nuevo."),
                                     e.texto());
            throw ErrorDocumento(QStringLiteral("Error al guardar los precios:"), e.texto());
        }
    }
}

void DocumentoPrecios::guardaEn(Transaccion &t)
{
    // El nodo del folio se crea (si falta) antes, fuera de la transacción del guardado
    int registroId = 0;
    // Only a new document needs the folio node. Its registroId is the row that folioParaGuardar
    // locks and advances.
    if (m_nuevo) {
        QString sinUso;
        registroId = m_s.registro().ValorRegistro(QStringLiteral("Etiquetas"), {}, {},
                                                  QStringLiteral("FolioCambioPrecios"), sinUso, true);
    }
    // Nothing in t is confirmed until g.confirma() runs after the last insert.
    GuardaTransaccion g(t);
    QString folio = m_folio;
    // A new document takes a folio. A saved one first passes compruebaVersion and then loses its
    // old rows and snapshot, so the inserts below rewrite the whole document under the same folio.
    if (m_nuevo) {
        QString siguiente;
        folio = folioParaGuardar(t, registroId, &siguiente);
    } else {
        compruebaVersion(t);
        Consulta d(m_s.fbDatabase, t);
        d.setSql(QStringLiteral("DELETE FROM tlv_cambio_precios\nWHERE folio = :folio"));
        d.asigna(QStringLiteral("folio"), folio);
        d.ejecuta();
        d.setSql(QStringLiteral("DELETE FROM tlv_camp_config\nWHERE FOLIO = :FOLIO"));
        d.asigna(QStringLiteral("FOLIO"), folio);
        d.ejecuta();
    }
    // m_folio is set before inserting because insertaRenglones and insertaInstantanea read it. On
    // any exception it goes back to its earlier value, so a failed first save leaves the
    // document's folio as it was.
    const QString anterior = m_folio;
    m_folio = folio;
    qint64 version = 0;
    try {
        insertaRenglones(t);
        insertaInstantanea(t);
        // The new version is the highest tlv_camb_pre_id under the folio after the inserts. The
        // rows just inserted take fresh generator ids, and compruebaVersion compares this maximum
        // on the next save.
        Consulta v(m_s.fbDatabase, t);
        v.setSql(QStringLiteral("SELECT MAX(tlv_camb_pre_id) FROM tlv_cambio_precios WHERE folio = :fol"));
        v.asigna(QStringLiteral("fol"), folio);
        v.ejecuta();
        version = v.campo(0).entero();
        v.cierra();
        g.confirma();
    } catch (...) {
        m_folio = anterior;
        throw;
    }
    // The document's state changes only after confirma returns. It stops being new, has status
    // Pendiente and is no longer marked as modified.
    m_nuevo = false;
    m_version = version;
    m_estatus = EstatusCambio::Pendiente;
    m_modificado = false;
}

QString DocumentoPrecios::folioParaGuardar(Transaccion &t, int registroId, QString *siguiente)
{
    Consulta q(m_s.fbDatabase, t);
    // WITH LOCK holds the folio row until the transaction ends. A second station taking a folio at
    // the same time gets a lock conflict, which GuardaDocumento retries.
    q.setSql(QStringLiteral("SELECT valor FROM tlv_registro WHERE registro_id = :id WITH LOCK"));
    q.asigna(QStringLiteral("id"), registroId);
    q.ejecuta();
    if (q.eof())
        throw ErrorDocumento(QStringLiteral("No se encontró el ajuste del folio de los cambios de precio."));
    QString valor = q.campo(0).texto();
    q.cierra();
    // The folio comes from the first source that yields a valid one: the stored value, the
    // Etiquetas/FolioCambioPrecios entry of the INI file, the document's own folio, then "CP1"
    // padded to nine characters. FolioValido rejects text that is not letters then digits, or
    // letters only, or that does not pad to nine characters.
    if (EstaVacio(valor))
        valor = ArchivoIni(RutaIni()).leeTexto(QStringLiteral("Etiquetas"), QStringLiteral("FolioCambioPrecios"));
    QString folio = FolioValido(valor);
    if (folio.isEmpty())
        folio = FolioValido(m_folio);
    if (folio.isEmpty())
        folio = FolioRelleno(QStringLiteral("CP1"), 9);

    // Se saltan los folios que ya tienen renglones
    Consulta usado(m_s.fbDatabase, t);
    usado.setSql(QStringLiteral("SELECT FIRST 1 1 FROM tlv_cambio_precios WHERE folio = :fol"));
    // The same prepared query is reused, moving to FolioSiguiente while the folio already has
    // rows. A folio that grows past nine characters stops the save.
    for (;;) {
        usado.asigna(QStringLiteral("fol"), folio);
        usado.ejecuta();
        const bool hay = !usado.eof();
        usado.cierra();
        if (!hay)
            break;
        folio = FolioSiguiente(folio, 9);
        if (folio.size() > 9)
            throw ErrorDocumento(QStringLiteral("Se terminaron los folios de nueve caracteres; configure otro "
                                                "prefijo de folio."));
    }
    *siguiente = FolioSiguiente(folio, 9);
    Consulta u(m_s.fbDatabase, t);
    u.setSql(QStringLiteral("UPDATE tlv_registro SET valor = :valor WHERE registro_id = :id"));
    u.asigna(QStringLiteral("valor"), *siguiente);
    u.asigna(QStringLiteral("id"), registroId);
    u.ejecuta();
    return folio;
}

void DocumentoPrecios::compruebaVersion(Transaccion &t)
{
    // Se bloquea el primer renglón: aplicar, cancelar, eliminar o guardar en otra estación lo tocan
    Consulta q(m_s.fbDatabase, t);
    // Locking the lowest row of the folio makes this save wait for, or conflict with, another
    // station touching it. No row means the document was deleted.
    q.setSql(QStringLiteral("SELECT FIRST 1 tlv_camb_pre_id FROM tlv_cambio_precios\n"
                            "WHERE folio = :fol ORDER BY tlv_camb_pre_id WITH LOCK"));
    q.asigna(QStringLiteral("fol"), m_folio);
    q.ejecuta();
    const bool hay = !q.eof();
    q.cierra();
    if (!hay)
        throw ErrorDocumento(QStringLiteral("Otra estación eliminó este documento desde que lo abrió; no se guardó "
                                            "nada."));
    // MIN and MAX of estatus catch an applied or cancelled row even when the statuses are mixed.
    // The version check then refuses stale data: opened at 120 but now at 135 means another
    // station saved.
    q.setSql(QStringLiteral("SELECT MAX(tlv_camb_pre_id), MIN(estatus), MAX(estatus)\n"
                            "FROM tlv_cambio_precios WHERE folio = :fol"));
    q.asigna(QStringLiteral("fol"), m_folio);
    q.ejecuta();
    const qint64 version = q.campo(0).entero();
    const QString e1 = q.campo(1).texto().trimmed();
    const QString e2 = q.campo(2).texto().trimmed();
    q.cierra();
    if (e1 == EstatusCambio::Aplicada || e2 == EstatusCambio::Aplicada)
        throw ErrorDocumento(QStringLiteral("Otra estación aplicó este documento desde que lo abrió; no se guardaron "
                                            "sus cambios."));
    if (e1 == EstatusCambio::Cancelada || e2 == EstatusCambio::Cancelada)
        throw ErrorDocumento(QStringLiteral("Otra estación canceló este documento desde que lo abrió; no se guardaron "
                                            "sus cambios."));
    if (version != m_version)
        throw ErrorDocumento(QStringLiteral("Otra estación modificó este documento desde que lo abrió; no se guardaron "
                                            "sus cambios. Ciérrelo y vuelva a abrirlo."));
}

void DocumentoPrecios::insertaRenglones(Transaccion &t)
{
    struct Renglon
    {
        int lista, articulo;
        QVariant precio, actual, costo, porcentaje;
    };
    std::vector<Renglon> renglones;
    // The words are kept before quitaFiltro so every marked row is read, hidden or not.
    // ponBusqueda puts the search back before any error is thrown.
    const QStringList palabras = m_palabras;
    m_mCamb.quitaFiltro();
    const int cSel = m_mCamb.indiceCampo(kSeleccionado);
    const int cArt = m_mCamb.indiceCampo(kArticulo);
    const int cCosto = m_mCamb.indiceCampo(kCosto);
    QString error;
    // Rows are gathered list by list, so 3 lists and 40 marked rows give 120 rows, all of list 0
    // first. The first error stops the remaining lists.
    for (int n = 0; n < C() && error.isEmpty(); ++n) {
        const int cPre = m_mCamb.indiceCampo(campoPrecio(n));
        const int cAct = m_mCamb.indiceCampo(campoActual(n));
        const int cUt = m_mCamb.indiceCampo(campoPorcentaje(n));
        for (int i = 0; i < m_mCamb.cantidad(); ++i) {
            if (!m_mCamb.valorEn(i, cSel).toBool())
                continue;
            Renglon r{m_listas[std::size_t(n)].precioEmpresaId, int(m_mCamb.valorEn(i, cArt).toLongLong()),
                      m_mCamb.valorEn(i, cPre), m_mCamb.valorEn(i, cAct), m_mCamb.valorEn(i, cCosto),
                      m_mCamb.valorEn(i, cUt)};
            const auto p = MonedaDe(r.precio);
            // A zero or negative price stops the list at once. An empty price (MonedaDe gives
            // nothing) is kept and sent as it is.
            if (p && *p <= Moneda()) {
                error = QStringLiteral("El precio de %1 en la lista %2 debe ser mayor que cero.")
                            .arg(m_mCamb.valorEn(i, kNombre).toString(), m_listas[std::size_t(n)].nombre);
                break;
            }
            // Each amount must fit NUMERIC(9,2) (±kMaximo). An oversized amount records an error,
            // which is thrown after the search is restored.
            for (const QVariant *v : {&r.precio, &r.actual, &r.costo, &r.porcentaje}) {
                const auto m = MonedaDe(*v);
                if (m && (*m > kMaximo || *m < -kMaximo))
                    error = QStringLiteral("Un importe de %1 es demasiado grande para guardarse.")
                                .arg(m_mCamb.valorEn(i, kNombre).toString());
            }
            renglones.push_back(std::move(r));
        }
    }
    ponBusqueda(m_campoBusqueda, palabras.join(QLatin1Char(' ')));
    if (!error.isEmpty())
        throw ErrorDocumento(error);

    // Bloques de EXECUTE BLOCK: una sentencia por bloque y los ids del generador dentro
    const auto sqlBloque = [](int filas) {
        // Each block declares shared f, d and e plus six parameters per row suffixed k. With filas
        // 2 it declares l0…u0 and l1…u1 and emits two INSERTs, each taking its id from the
        // generator.
        QString cab = QStringLiteral("EXECUTE BLOCK (f CHAR(9) = :f, d DATE = :d, e CHAR(1) = :e");
        QString cuerpo;
        for (int k = 0; k < filas; ++k) {
            cab += QStringLiteral(",\n l%1 INTEGER = :l%1, a%1 INTEGER = :a%1, p%1 NUMERIC(9,2) = :p%1,"
                                  " q%1 NUMERIC(9,2) = :q%1, c%1 NUMERIC(9,2) = :c%1, u%1 NUMERIC(9,2) = :u%1")
                       .arg(k);
            cuerpo += QStringLiteral("  INSERT INTO tlv_cambio_precios (folio,fecha,precio_empresa_id,articulo_id,"
                                     "precio,precioa,costo_ultima_compra,estatus,utilidad,tlv_camb_pre_id)\n"
                                     "  VALUES (:f,:d,:l%1,:a%1,:p%1,:q%1,:c%1,:e,:u%1,"
                                     "NEXT VALUE FOR gen_tlv_camb_prec);\n")
                          .arg(k);
        }
        return cab + QStringLiteral(")\nAS\nBEGIN\n") + cuerpo + QStringLiteral("END");
    };
    // A renglonesPorBloque of zero or less is treated as 1.
    const int porBloque = std::max(1, renglonesPorBloque);
    Consulta q(m_s.fbDatabase, t);
    int bloque = 0;
    int filasPreparadas = 0;
    // With 250 rows and 100 per block, blocks hold 100, 100 and 50 rows. The SQL is built for 100
    // on the first block and again for 50 on the third.
    for (std::size_t desde = 0; desde < renglones.size(); desde += std::size_t(porBloque)) {
        const int filas = int(std::min<std::size_t>(std::size_t(porBloque), renglones.size() - desde));
        // El texto se arma y se prepara una vez; otra vez sólo para el último bloque, si es menor
        if (filas != filasPreparadas) {
            q.setSql(sqlBloque(filas));
            filasPreparadas = filas;
        }
        q.asigna(QStringLiteral("f"), m_folio);
        q.asigna(QStringLiteral("d"), m_fecha.date());
        // Every row is stored as Pendiente with only the date part of m_fecha.
        q.asigna(QStringLiteral("e"), EstatusCambio::Pendiente);
        for (int k = 0; k < filas; ++k) {
            const Renglon &r = renglones[desde + std::size_t(k)];
            q.asigna(QStringLiteral("l%1").arg(k), r.lista);
            q.asigna(QStringLiteral("a%1").arg(k), r.articulo);
            q.asigna(QStringLiteral("p%1").arg(k), r.precio);
            q.asigna(QStringLiteral("q%1").arg(k), r.actual);
            q.asigna(QStringLiteral("c%1").arg(k), r.costo);
            q.asigna(QStringLiteral("u%1").arg(k), r.porcentaje);
        }
        q.ejecuta();
        // The hook receives the zero-based block index after each block executes, still inside the
        // transaction.
        if (alGuardarBloque)
            alGuardarBloque(bloque);
        ++bloque;
    }
}

void DocumentoPrecios::insertaInstantanea(Transaccion &t)
{
    Consulta q(m_s.fbDatabase, t);
    // The snapshot stores one row per list, with its position n. The name is cut to 15 characters
    // and inc is written as S or N.
    q.setSql(QStringLiteral("INSERT INTO tlv_camp_config\n"
                            "(precio_empresa_id, nombre, ut_sugerida, posicion, folio, inc)\n"
                            "VALUES (:precio_empresa_id, :nombre, :ut_sugerida, :posicion, :folio, :inc)"));
    for (int n = 0; n < C(); ++n) {
        const auto &l = m_listas[std::size_t(n)];
        q.asigna(QStringLiteral("precio_empresa_id"), l.precioEmpresaId);
        q.asigna(QStringLiteral("nombre"), l.nombre.left(15));
        q.asigna(QStringLiteral("ut_sugerida"), l.utSugerida);
        q.asigna(QStringLiteral("posicion"), n);
        q.asigna(QStringLiteral("folio"), m_folio);
        q.asigna(QStringLiteral("inc"), l.inc ? QStringLiteral("S") : QStringLiteral("N"));
        q.ejecuta();
    }
}
