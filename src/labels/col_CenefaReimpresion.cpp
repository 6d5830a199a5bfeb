// Ventana de etiquetas: "Precios cambiados" (etiquetas con precio viejo) y los artículos de un
// cambio de precios recién aplicado
#include "labels/col_Cenefa.h"

#include "app/Main.h"
#include "app/Modulos.h"
#include "app/Permisos.h"
#include "common/Mensaje.h"
#include "db/MemTable.h"
#include "db/fbError.h"
#include "labels/PreciosImpresos.h"

#include <QApplication>
#include <QCheckBox>

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

constexpr int kModuloEtiquetas = 90;

const QString kNoRegistrados = QStringLiteral("Tiene activa la configuración para articulos no registrados.");

} // namespace

void Tfcol_Cenefa::Inicia()
{
    if (!m_iniciada) {
        m_iniciada = true;
        FormShow();
    }
}

void Tfcol_Cenefa::CargaPreciosCambiados()
{
    LoteEtiquetas &l = *m_lote;
    if (l.sinRegistro()) {
        Mensaje(kNoRegistrados, TituloAviso(), MsjInformacion);
        return;
    }
    if (l.tIDPrecio.isEmpty()) {
        Mensaje(S("Seleccione al menos una lista de precios: sus precios se comparan con los de las últimas "
                  "etiquetas impresas."),
                TituloAviso(), MsjInformacion);
        return;
    }
    QList<int> listas;
    for (const QString &id : l.tIDPrecio)
        listas << id.toInt();
    try {
        bool hayTabla = false;
        QList<PedidoArticulo> pedidos;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            l.rolClave(); // un rol inválido detiene todo antes de leer
            PreciosImpresos p(l.conexion(), l.lectura());
            hayTabla = p.existeTabla();
            if (hayTabla)
                pedidos = p.cambiados(listas, chSinEtiqueta->isChecked());
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        if (!hayTabla) {
            Mensaje(S("Esta empresa todavía no guarda los precios de las etiquetas impresas. Actualice la base de "
                      "datos en la pestaña Sistema; desde entonces cada impresión queda anotada."),
                    TituloAviso(), MsjInformacion);
            return;
        }
        if (pedidos.isEmpty()) {
            Mensaje(chSinEtiqueta->isChecked()
                        ? S("No hay artículos con precio cambiado ni sin etiqueta impresa; el lote quedó como estaba.")
                        : S("Ningún artículo cambió de precio desde que se imprimió su etiqueta; el lote quedó como "
                            "estaba."),
                    TituloAviso(), MsjInformacion);
            return;
        }
        // La lectura termina antes de tocar el lote: si falla o se cancela, queda el que había
        const ResultadoCarga r = CargaPedidos(pedidos, true);
        if (r.cancelado) {
            Mensaje(S("Se canceló la carga; el lote quedó como estaba."), TituloAviso(), MsjInformacion);
            return;
        }
        QString texto = r.agregados == 1 ? S("Se agregó un artículo para volver a imprimir su etiqueta.")
                                         : S("Se agregaron %1 artículos para volver a imprimir su etiqueta.")
                                               .arg(r.agregados);
        Mensaje(texto, S("Precios cambiados"), MsjInformacion);
        InformaFallos(r, S("Precios cambiados"));
    } catch (const ErrorFb &e) {
        Mensaje(S("No se pudieron leer los precios cambiados; el lote quedó como estaba. Revise la conexión con la "
                  "base de datos e intente de nuevo.\r") +
                    e.texto(),
                TituloAviso(), MsjError);
    } catch (const ErrorEtiquetas &e) {
        Mensaje(e.texto(), TituloAviso(), MsjInformacion);
    }
}

void Tfcol_Cenefa::AgregaArticulosDeCambio(const QList<PedidoArticulo> &pedidos)
{
    if (m_lote->sinRegistro()) {
        Mensaje(kNoRegistrados, TituloAviso(), MsjInformacion);
        return;
    }
    try {
        const ResultadoCarga r = CargaPedidos(pedidos, false);
        if (r.cancelado) {
            Mensaje(S("Se canceló la carga; no se agregó ningún artículo."), TituloAviso(), MsjInformacion);
            return;
        }
        InformaFallos(r, TituloAviso());
    } catch (const ErrorFb &e) {
        Mensaje(S("No se pudieron agregar los artículos del cambio de precios. Revise la conexión con la base de "
                  "datos e intente de nuevo.\r") +
                    e.texto(),
                TituloAviso(), MsjError);
    } catch (const ErrorEtiquetas &e) {
        Mensaje(e.texto(), TituloAviso(), MsjInformacion);
    }
}

bool PuedeAbrirEtiquetas()
{
    TfMain *m = TfMain::Actual();
    const DefModulo *def = BuscaModulo(kModuloEtiquetas);
    return m && def && !def->provisional && PermisoModulo(m->sesion(), kModuloEtiquetas) != 0;
}

bool AbreEtiquetasConArticulos(const QList<PedidoArticulo> &pedidos)
{
    TfMain *m = TfMain::Actual();
    if (!m)
        return false;
    // El mismo camino que el botón de la cinta (pide el rol de la clave si falta)
    m->AbreModulo(kModuloEtiquetas);
    Tfcol_Cenefa *w = nullptr;
    for (TMForm *f : m->ventanas())
        if (auto *c = qobject_cast<Tfcol_Cenefa *>(f)) {
            w = c;
            break;
        }
    if (!w)
        return false;
    w->Inicia();
    w->AgregaArticulosDeCambio(pedidos);
    return true;
}
