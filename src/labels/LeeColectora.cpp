// "Colectora" de la ventana de etiquetas: el conteo de la colectora reemplaza el lote
#include "labels/col_Cenefa.h"

#include "collectors/Colectora.h"
#include "common/Mensaje.h"
#include "db/MemTable.h"
#include "db/fbError.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QHash>


namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Lista para un mensaje: a lo más 'max' renglones y cuántos más hay
QString Resumen(const QStringList &renglones, int max = 20)
{
    QStringList r = renglones.mid(0, max);
    if (renglones.size() > max)
        r << S("... y %1 más").arg(renglones.size() - max);
    return r.join(QLatin1Char('\r'));
}

} // namespace

void Tfcol_Cenefa::LeeColectora()
{
    LoteEtiquetas &l = *m_lote;
    if (l.sinRegistro()) {
        Mensaje(S("Tiene activa la configuración para articulos no registrados."), TituloAviso(), MsjInformacion);
        return;
    }
    if (Mensaje(S("¿Desea cargar los artículos de la colectora?"), S("Colectora"), MsjPregunta) != IDYES)
        return;
    // La ruta viene de los ajustes compartidos: una nueva para esta estación se confirma
    if (RevisaPrograma(l.cfg.ptComExe) == EstadoPrograma::Nuevo && !AutorizaPrograma(l.cfg.ptComExe, S("ptComm")))
        return;
    try {
        const ResultadoDescarga d = DescargaColectora(l.cfg.ptComExe, l.cfg.Puerto, l.cfg.Address, this);
        if (!d.ok) {
            Mensaje(S("No fue posible leer los artículos en la colectora\r") + d.error +
                        S("\rLa lista de artículos no cambió."),
                    S("Error"), MsjError);
            return;
        }

        // Un renglón por artículo: las cantidades de sus claves se suman (máximo 9999).
        // Las claves se buscan por bloques, sin tocar el lote todavía.
        QStringList claves;
        for (const LineaConteo &c : d.conteo.lineas)
            claves << c.clave;
        QHash<QString, int> ids;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct Restaura
            {
                ~Restaura() { QApplication::restoreOverrideCursor(); }
            } restaura;
            ids = l.BuscaIdsPorClave(claves);
        }
        QList<PedidoArticulo> pedidos;
        QHash<int, qsizetype> posicion;
        QStringList sinArticulo;
        for (const LineaConteo &c : d.conteo.lineas) {
            const int id = ids.value(c.clave, 0);
            if (id == 0) {
                sinArticulo << c.clave;
                continue;
            }
            const auto it = posicion.constFind(id);
            if (it == posicion.cend()) {
                posicion.insert(id, pedidos.size());
                pedidos.append({id, qMin(kMaxEtiquetas, c.cantidad), c.clave});
            } else {
                PedidoArticulo &a = pedidos[*it];
                a.cantidad = qMin(kMaxEtiquetas, a.cantidad + c.cantidad);
            }
        }

        QStringList avisos;
        if (!d.conteo.malas.isEmpty())
            avisos << S("Renglones del conteo que no se tomaron:\r") + Resumen(d.conteo.malas);
        if (!sinArticulo.isEmpty())
            avisos << S("Claves que no son de ningún artículo:\r") + Resumen(sinArticulo);

        if (pedidos.isEmpty()) {
            QString texto = S("El conteo de la colectora no tiene artículos que se puedan cargar; la lista de "
                              "artículos no cambió.");
            if (!avisos.isEmpty())
                texto += S("\r\r") + avisos.join(S("\r\r"));
            Mensaje(texto, TituloAviso(), MsjInformacion);
            return;
        }

        // El conteo reemplaza el lote sólo cuando todo se leyó (un error o Cancelar lo dejan como estaba)
        const ResultadoCarga r = CargaPedidos(pedidos, true);
        if (r.cancelado) {
            Mensaje(S("Se canceló la carga; la lista de artículos quedó como estaba."), TituloAviso(),
                    MsjInformacion);
            return;
        }
        const int cargados = r.agregados + r.sumados;
        for (const QString &f : r.fallos)
            avisos << f;
        if (!r.aviso.isEmpty())
            avisos << r.aviso;

        QString texto = cargados == 1 ? S("Se cargó un artículo de la colectora.")
                                      : S("Se cargaron %1 artículos de la colectora.").arg(cargados);
        if (!avisos.isEmpty())
            texto += S("\r\r") + avisos.join(S("\r\r"));
        Mensaje(texto, TituloAviso(), avisos.isEmpty() ? MsjInformacion : MsjAdvertencia);
    } catch (const ErrorFb &e) {
        Mensaje(S("No fue posible leer los artículos en la colectora\r") + e.texto(), S("Error"), MsjError);
    } catch (const std::exception &e) {
        Mensaje(S("No fue posible leer los artículos en la colectora\r") + QString::fromUtf8(e.what()), S("Error"),
                MsjError);
    }
}
