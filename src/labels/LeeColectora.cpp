// "Colectora" de la ventana de etiquetas: el conteo de la colectora reemplaza el lote
#include "labels/col_Cenefa.h"

#include "collectors/Colectora.h"
#include "common/Mensaje.h"
#include "db/MemTable.h"
#include "db/fbError.h"

#include <QApplication>
#include <QHash>

#include <vector>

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
    try {
        const ResultadoDescarga d = DescargaColectora(l.cfg.ptComExe, l.cfg.Puerto, l.cfg.Address, this);
        if (!d.ok) {
            Mensaje(S("No fue posible leer los artículos en la colectora\r") + d.error +
                        S("\rLa lista de artículos no cambió."),
                    S("Error"), MsjError);
            return;
        }

        // Un renglón por artículo: las cantidades de sus claves se suman (máximo 9999)
        struct Contado
        {
            QString clave;
            int id = 0;
            int cantidad = 0;
        };
        std::vector<Contado> articulos;
        QHash<int, std::size_t> posicion;
        QStringList sinArticulo;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct Restaura
            {
                ~Restaura() { QApplication::restoreOverrideCursor(); }
            } restaura;
            for (const LineaConteo &c : d.conteo.lineas) {
                const int id = l.BuscaIdPorClave(c.clave);
                if (id == 0) {
                    sinArticulo << c.clave;
                    continue;
                }
                auto it = posicion.find(id);
                if (it == posicion.end()) {
                    posicion.insert(id, articulos.size());
                    articulos.push_back({c.clave, id, c.cantidad});
                } else {
                    Contado &a = articulos[*it];
                    a.cantidad = qMin(kMaxEtiquetas, a.cantidad + c.cantidad);
                }
            }
        }

        QStringList avisos;
        if (!d.conteo.malas.isEmpty())
            avisos << S("Renglones del conteo que no se tomaron:\r") + Resumen(d.conteo.malas);
        if (!sinArticulo.isEmpty())
            avisos << S("Claves que no son de ningún artículo:\r") + Resumen(sinArticulo);

        if (articulos.empty()) {
            QString texto = S("El conteo de la colectora no tiene artículos que se puedan cargar; la lista de "
                              "artículos no cambió.");
            if (!avisos.isEmpty())
                texto += S("\r\r") + avisos.join(S("\r\r"));
            Mensaje(texto, TituloAviso(), MsjInformacion);
            return;
        }

        // El conteo reemplaza el lote
        MemTable &t = mArt();
        int cargados = 0;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        t.suspendeAvisos();
        try {
            t.cierra();
            t.abre();
            for (const Contado &a : articulos)
                if (l.AgregaArticulo(a.clave, a.id, a.cantidad))
                    ++cargados;
        } catch (...) {
            t.reanudaAvisos();
            QApplication::restoreOverrideCursor();
            throw;
        }
        t.reanudaAvisos();
        t.primero();
        QApplication::restoreOverrideCursor();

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
