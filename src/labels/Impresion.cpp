/*
 * Turns the marked rows of a label batch into printable data: either one print-table row per label
 * or one BarTender line per marked row. Both walk mArt under a guard that restores its position
 * and notices on exit, errors included. Print rows copy every matching field from the article
 * table. Empty numbers and dates are normalised, package contents are rendered as integers, and
 * the per-article particular fields are fetched only once.
 */
#include "labels/Impresion.h"

#include "common/FechaUtil.h"
#include "common/Moneda.h"
#include "db/MemTable.h"
#include "labels/BarTender.h"
#include "labels/LoteEtiquetas.h"

#include <cmath>

namespace {
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Posición y avisos de mArt se restauran al salir, también tras un error
struct GuardaPosicion
{
    // Remembers the current row and suspends change notices. The destructor returns to that row
    // only if it still exists, and always resumes notices.
    explicit GuardaPosicion(MemTable &t) : tabla(t), marca(t.marca()) { tabla.suspendeAvisos(); }
    ~GuardaPosicion()
    {
        if (tabla.marcaValida(marca))
            tabla.irA(marca);
        tabla.reanudaAvisos();
    }
    MemTable &tabla;
    MemTable::Marca marca;
};

bool marcado(const MemTable &t)
{
    // Invalid, null or false values all mean the row is not marked for printing.
    const QVariant v = t.valor(S("imprimir"));
    return v.isValid() && !v.isNull() && v.toBool();
}
} // namespace

// Trims the text first; empty or unparsable input gives "0". For example, "12" gives "12", "3,0"
// gives "3", and "2,5" becomes 2.5, which is returned through NumeroGeneral with its decimals.
QString ContenidoEntero(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return S("0");
    bool ok = false;
    const qlonglong entero = t.toLongLong(&ok);
    if (ok)
        return QString::number(entero);
    QString n = t;
    n.replace(QLatin1Char(','), QLatin1Char('.'));
    const double d = n.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return S("0");
    // Below 9e15, which is under 2^53, every whole double is an exact integer, so converting to
    // qlonglong keeps the value.
    if (d == std::floor(d) && std::fabs(d) < 9e15)
        return QString::number(qlonglong(d));
    return NumeroGeneral(d);
}

// Empties mArtImp, then adds one row per label for each marked article, repeating the row as many
// times as its "cantidad".
int LlenaImpresion(LoteEtiquetas &lote)
{
    MemTable &art = lote.mArt();
    MemTable &imp = lote.mArtImp();
    GuardaPosicion guarda(art);
    imp.cierra();
    imp.abre();
    imp.suspendeAvisos();

    // Campo de origen de cada campo de la tabla de impresión
    struct Copia
    {
        int destino;
        int origen;
        TipoCampo tipo;
        bool particular;
        bool contenido;
    };
    std::vector<Copia> copias;
    const QList<DefCampo> &campos = imp.campos();
    for (int i = 0; i < campos.size(); ++i) {
        const DefCampo &c = campos[i];
        if (c.tipo == TipoCampo::AutoIncremento)
            continue;
        // The print field "precio" is fed from Precio1. Auto-increment fields, and print fields
        // with no same-named article field, are left out of the copy list.
        const QString origen = c.nombre == QLatin1String("precio") ? S("Precio1") : c.nombre;
        const int o = art.indiceCampo(origen);
        if (o < 0)
            continue;
        copias.push_back({i, o, c.tipo, lote.tCampPart.contains(c.nombre),
                          c.nombre.startsWith(QLatin1String("Contenido_Empaque"))});
    }

    int filas = 0;
    try {
        for (art.primero(); !art.eof(); art.siguiente()) {
            if (!marcado(art))
                continue;
            // A null quantity gives zero labels, so the row is skipped without error.
            const qint64 cantidad = art.esNulo(S("cantidad")) ? 0 : art.entero(S("cantidad"));
            // Los campos particulares se leen del ERP una vez por artículo, no por etiqueta
            QVariantList particulares;
            for (qint64 k = 0; k < cantidad; ++k) {
                imp.agrega();
                for (const Copia &c : copias) {
                    QVariant v = art.valor(c.origen);
                    if (c.contenido) {
                        v = ContenidoEntero(v.toString());
                    } else if (!c.particular && (!v.isValid() || v.isNull())) {
                        // Números y fechas vacíos se imprimen como 0 y la fecha cero
                        switch (c.tipo) {
                        case TipoCampo::Entero:
                            v = qint64(0);
                            break;
                        case TipoCampo::Real:
                            v = 0.0;
                            break;
                        case TipoCampo::Moneda:
                            v = QVariant::fromValue(Moneda());
                            break;
                        case TipoCampo::Fecha:
                            v = FechaCero();
                            break;
                        case TipoCampo::FechaHora:
                            v = QDateTime(FechaCero(), QTime(0, 0));
                            break;
                        default:
                            break;
                        }
                    }
                    imp.asigna(c.destino, v);
                }
                // For the first label of an article, LlenaCamposParticulares fills the pending
                // print row, and those values are kept. Later labels copy the kept values instead
                // of querying again.
                if (k == 0) {
                    lote.LlenaCamposParticulares();
                    for (const QString &campo : lote.tCampPart)
                        particulares << imp.valor(campo);
                } else {
                    for (int i = 0; i < lote.tCampPart.size(); ++i)
                        imp.asigna(lote.tCampPart[i], particulares.value(i));
                }
                imp.graba();
                ++filas;
            }
        }
    } catch (...) {
        // A failure mid-row cancels the unsaved row and resumes notices before rethrowing. Rows
        // already saved stay in the table.
        if (imp.estado() != MemTable::Estado::Navegando)
            imp.cancela();
        imp.reanudaAvisos();
        throw;
    }
    imp.reanudaAvisos();
    imp.primero();
    return filas;
}

// One line per marked row, in table order. It passes the prices Precio1 to PrecioN, where N is the
// number of entries in tIDPrecio.
QStringList LineasBarTender(LoteEtiquetas &lote)
{
    MemTable &art = lote.mArt();
    GuardaPosicion guarda(art);
    QStringList lineas;
    const int n = int(lote.tIDPrecio.size());
    for (art.primero(); !art.eof(); art.siguiente()) {
        if (!marcado(art))
            continue;
        QVariantList precios;
        for (int i = 1; i <= n; ++i)
            precios << art.valor(S("Precio%1").arg(i));
        lineas << LineaBarTender(art.texto(S("clave")), art.esNulo(S("cantidad")) ? 0 : art.entero(S("cantidad")),
                                 precios, art.texto(S("articulo")), lote.sinRegistro(), art.texto(S("Localizacion")));
    }
    return lineas;
}
