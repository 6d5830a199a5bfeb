// Fuentes de artículos de la ventana de etiquetas: "Buscar", "Artículos" e "Inventario"
#include "labels/col_Cenefa.h"

#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "db/ListaCh.h"
#include "db/MemTable.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "labels/addArticulos.h"
#include "labels/DialogoAvance.h"
#include "labels/cmp_buscacompra.h"
#include "platform/Portapapeles.h"

#include <QApplication>

namespace {

// Turns the UTF-8 literals into QString so accented text is kept.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Cursor de espera mientras vive (también si algo lanza)
struct CursorEspera
{
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
    CursorEspera(const CursorEspera &) = delete;
    CursorEspera &operator=(const CursorEspera &) = delete;
};

// Message shared by the sources that look articles up by their registered id; in no-registration
// mode they refuse to run.
const QString kNoRegistrados = QStringLiteral("Tiene activa la configuración para articulos no registrados.");

} // namespace

// The progress dialog and the loader live only inside the block, so the dialog is gone before the
// grid moves. The move to the first row is skipped when the table is closed or empty. The price
// rule is then applied again for whatever row is now current.
ResultadoCarga Tfcol_Cenefa::CargaPedidos(const QList<PedidoArticulo> &pedidos, bool reemplaza)
{
    ResultadoCarga r;
    {
        DialogoAvance avance(this, S("Agregando artículos al lote..."), S("Etiquetas"));
        CargaMasiva carga(*m_lote);
        r = carga.carga(pedidos, reemplaza, avance.funcion());
    }
    if (mArt().activa() && mArt().cantidad() > 0)
        mArt().primero();
    AplicaReglaPrecio();
    return r;
}

// With 3 failures the text reads "No fue posible agregar 3 artículos." and the clipboard gets each
// failure on its own CRLF-terminated line. The notice is added after a blank line, or stands alone
// when nothing failed. When both are empty no message appears.
void Tfcol_Cenefa::InformaFallos(const ResultadoCarga &r, const QString &titulo)
{
    QString texto;
    if (!r.fallos.isEmpty()) {
        texto = r.fallos.size() == 1 ? S("No fue posible agregar un artículo.")
                                     : S("No fue posible agregar %1 artículos.").arg(r.fallos.size());
        texto += S("\r\n\r\nEl detalle está en el portapapeles de Windows");
        PonTextoPortapapeles(r.fallos.join(S("\r\n")) + S("\r\n"));
    }
    if (!r.aviso.isEmpty())
        texto += (texto.isEmpty() ? QString() : S("\r\n\r\n")) + r.aviso;
    if (!texto.isEmpty())
        Mensaje(texto, titulo, MsjInformacion);
}

// Closing and reopening the table empties it, so each call rebuilds the list from scratch. The
// LEFT JOIN keeps articles that have no key for the current role. Every row starts with Activo
// false, so the selection dialog opens with nothing marked.
void Tfcol_Cenefa::CargaListaArticulos()
{
    MemTable &t = mArts();
    const int rol = m_lote->rolClave();
    t.cierra();
    t.abre();
    Consulta q(m_lote->conexion(), m_lote->lectura());
    q.agrega(S("SELECT  clave_articulo,a.nombre, a.articulo_id"));
    q.agrega(S("FROM articulos a"));
    // "+ 0": el índice del rol no se usa (con miles de claves por rol cada artículo lo recorrería)
    q.agrega(S("  LEFT JOIN claves_articulos  c on c.articulo_id = a.articulo_id  and c.rol_clave_art_id + 0 = :rol"));
    q.asigna(S("rol"), qint64(rol));
    // Field positions are looked up once, so the loop assigns by index.
    const int cId = t.indiceCampo(S("id")), cActivo = t.indiceCampo(S("Activo")), cClave = t.indiceCampo(S("Clave")),
              cNombre = t.indiceCampo(S("Nombre"));
    // Notifications stay off during the bulk insert. If a read fails, a pending insert is
    // cancelled and notifications are turned back on before rethrowing, so the table is not left
    // in the middle of an edit.
    t.suspendeAvisos();
    try {
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            t.agrega();
            t.asigna(cId, q.campo(2).entero());
            t.asigna(cActivo, false);
            t.asigna(cClave, q.campo(0).texto());
            t.asigna(cNombre, q.campo(1).texto());
            t.graba();
        }
    } catch (...) {
        if (t.estado() != MemTable::Estado::Navegando)
            t.cancela();
        t.reanudaAvisos();
        throw;
    }
    t.reanudaAvisos();
    q.cierra();
}

// The wait cursor covers only the database read and is released before the marking dialog waits
// for the user.
void Tfcol_Cenefa::BuscaArticulos()
{
    if (m_lote->sinRegistro()) {
        Mensaje(kNoRegistrados, TituloAviso(), MsjInformacion);
        return;
    }
    try {
        {
            CursorEspera espera;
            CargaListaArticulos();
        }
        // ListaColumnas is shared configuration for ListaMarcas, so it is cleared before the three
        // columns of this list are described.
        ListaColumnas().clear();
        ListaColumnas() << S("Activo,,Activo,50") << S("Clave,,Clave,100") << S("Nombre,,Nombre,450");
        if (ListaMarcas(mArts(), S("Lista de artículos"), {}, 0, -1, true) != 1)
            return;
        QList<PedidoArticulo> pedidos;
        MemTable &t = mArts();
        // Each marked row becomes a request for one label that carries the article id and its key.
        // If no row is marked, the lot is left untouched.
        for (t.primero(); !t.eof(); t.siguiente())
            if (t.booleano(S("Activo")))
                pedidos.append({int(t.entero(S("id"))), 1, t.texto(S("Clave"))});
        if (pedidos.isEmpty())
            return;
        CursorEspera espera;
        const ResultadoCarga r = CargaPedidos(pedidos, false);
        InformaFallos(r, TituloAviso());
    } catch (const ErrorFb &e) {
        Mensaje(S("No se pudo leer la lista de artículos. Revise la conexión con la base de datos e intente de "
                  "nuevo.\r") + e.texto(),
                TituloAviso(), MsjError);
    } catch (const ErrorEtiquetas &e) {
        Mensaje(e.texto(), TituloAviso(), MsjInformacion);
    }
}

// paso records the stage reached, and it is shown in the error title as "Error N" so a report
// tells where it failed. It is 1 while the dialog is built, 2 while it runs, 3 during the role
// check and id query, 4 while loading and 6 while building the summary.
void Tfcol_Cenefa::AgregaPorFiltro()
{
    if (m_lote->sinRegistro()) {
        Mensaje(kNoRegistrados, TituloAviso(), MsjInformacion);
        return;
    }
    int paso = 1;
    try {
        TfAddArticulos d(m_lote->conexion(), m_lote->lectura(), RutaIni(), true, this);
        paso = 2;
        if (EjecutaDialogo(d) != QDialog::Accepted || !d.cargarart)
            return;
        CursorEspera espera;
        paso = 3;
        // The return value is ignored; the call is here only so that an invalid role throws before
        // the filter query runs.
        m_lote->rolClave(); // un rol inválido detiene todo antes de agregar nada
        const QList<int> ids = d.filtro().ids(m_lote->conexion(), m_lote->lectura());
        paso = 4;
        QList<PedidoArticulo> pedidos;
        pedidos.reserve(ids.size());
        for (int id : ids)
            pedidos.append({id, 1, {}});
        const ResultadoCarga r = CargaPedidos(pedidos, false);
        paso = 6;
        if (r.cancelado) {
            Mensaje(S("Se canceló la carga; no se agregó ningún artículo."), TituloAviso(), MsjInformacion);
            return;
        }
        // Rows summed into existing ones count as well: 2 new and 3 summed give "Se agregaron 5
        // artículos".
        const int n = r.agregados + r.sumados;
        QString texto = n == 0   ? S("No se encontraron artículos con el criterio seleccionado")
                        : n == 1 ? S("Se agregó un artículo")
                                 : S("Se agregaron %1 artículos").arg(n);
        if (!r.fallos.isEmpty()) {
            texto += S("\r\n\r\nNo fue posible agregar %1 artículos; el detalle está en el portapapeles de Windows")
                         .arg(r.fallos.size());
            PonTextoPortapapeles(r.fallos.join(S("\r\n")) + S("\r\n"));
        }
        if (!r.aviso.isEmpty())
            texto += S("\r\n\r\n") + r.aviso;
        Mensaje(texto, TituloAviso(), MsjInformacion);
    } catch (const ErrorFb &e) {
        Mensaje(S("No se pudieron agregar los artículos del filtro. Revise la conexión con la base de datos e "
                  "intente de nuevo.\r") + e.texto(),
                S("Error %1").arg(paso), MsjError);
    } catch (const ErrorEtiquetas &e) {
        Mensaje(e.texto(), S("Error %1").arg(paso), MsjError);
    }
}

// Unlike the other sources, this one replaces the lot (reemplaza is true) instead of adding to it.
void Tfcol_Cenefa::ImportaEntrada()
{
    try {
        Tfcmp_buscacompra d(m_lote->conexion(), m_lote->lectura(), this);
        if (EjecutaDialogo(d) != QDialog::Accepted)
            return;
        // Cada renglón con el id de su artículo; 0.5 unidades = 1 etiqueta
        QList<PedidoArticulo> pedidos;
        MemTable &t = d.mDetalle;
        for (t.primero(); !t.eof(); t.siguiente()) {
            // The amount is held in ten-thousandths and the division truncates: 12.75 units is
            // 127500 / 10000 = 12 labels. The result is then clamped to 1..9999, so a large count
            // is capped at 9999.
            const qint64 enteras = t.moneda(S("UNIDADES")).diezmilesimas() / 10000;
            pedidos.append({int(t.entero(S("IDARTICULO"))), int(qBound(qint64(1), enteras, qint64(9999))),
                            t.texto(S("CLAVE"))});
        }
        CursorEspera espera;
        // La lectura termina antes de tocar el lote: si falla, queda el que había
        const ResultadoCarga r = CargaPedidos(pedidos, true);
        if (r.cancelado) {
            Mensaje(S("Se canceló la carga; el lote quedó como estaba."), TituloAviso(), MsjInformacion);
            return;
        }
        InformaFallos(r, TituloAviso());
    } catch (const ErrorFb &e) {
        Mensaje(S("No se pudo cargar la entrada de inventario; el lote quedó como estaba. Revise la conexión con la "
                  "base de datos e intente de nuevo.\r") + e.texto(),
                TituloAviso(), MsjError);
    } catch (const ErrorEtiquetas &e) {
        Mensaje(e.texto(), TituloAviso(), MsjInformacion);
    }
}
